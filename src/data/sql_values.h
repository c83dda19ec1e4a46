// Values from the database as both routes of the host connection hand them
// out. Only the data layer sees this.
#pragma once

#include <optional>
#include <string_view>

#include "base/datetime.h"
#include "base/variant.h"
#include "data/host_connection.h"

namespace talven {

// The kind of a column from the type SQLite declares for it, by SQLite's own
// affinity rules; nullopt when the column has no declared type.
std::optional<FieldKind> KindOfDeclared(const char* declared);
// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (or with "T").
std::optional<TDateTime> ParseIsoDateTime(std::string_view s);
// A date and a time of day as one date-time (before 1899-12-30 the time
// counts away from the date, as the runtime keeps it).
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
// Gives every value of a column the form of its kind.
Variant Coerce(Variant v, FieldKind kind);
// Every SQLite connection of the process starts without Bloom filters (see
// the definition); called before one is opened.
void SetUpSqliteConnections();

// The same fault says the same on both routes: a lock wait that ran out,
// and a file whose pages do not hold together.
inline constexpr char kDatabaseLockedMessage[] = "database is locked";
inline constexpr char kDatabaseDamagedMessage[] = "the exam database is damaged";

}  // namespace talven
