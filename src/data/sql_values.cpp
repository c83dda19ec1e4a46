#include "data/sql_values.h"

#include <sqlite3.h>

#include <string>

#include "base/convert.h"
#include "base/text.h"

namespace talven {

// The kind of a column from the type SQLite declares for it, by SQLite's own
// affinity rules; nullopt when the column has no declared type.
std::optional<FieldKind> KindOfDeclared(const char* declared) {
  if (declared == nullptr || *declared == 0) return std::nullopt;
  std::string t = UpperCase(declared);
  auto has = [&t](std::string_view part) { return t.find(part) != std::string::npos; };
  if (has("INT")) return FieldKind::Integer;
  if (has("CHAR") || has("CLOB") || has("TEXT"))
    return t[0] == 'N' ? FieldKind::WideString : FieldKind::String;
  if (has("BLOB") || has("BINARY") || has("IMAGE")) return FieldKind::Other;
  if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL") || has("MONEY"))
    return FieldKind::Float;
  if (has("BIT") || has("BOOL")) return FieldKind::Boolean;
  if (has("DATE") || has("TIME")) return FieldKind::DateTime;
  return FieldKind::String;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (or with "T"), as SQLite keeps
// dates in text.
std::optional<TDateTime> ParseIsoDateTime(std::string_view s) {
  auto num = [&s](std::size_t at, std::size_t len) -> std::optional<int> {
    if (at + len > s.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  auto y = num(0, 4), mo = num(5, 2), d = num(8, 2);
  if (!y || !mo || !d || s[4] != '-' || s[7] != '-') return std::nullopt;
  auto date = TryEncodeDate(*y, *mo, *d);
  if (!date) return std::nullopt;
  if (s.size() == 10) return date;
  if (s[10] != ' ' && s[10] != 'T') return std::nullopt;
  auto h = num(11, 2), mi = num(14, 2);
  if (!h || !mi || s[13] != ':') return std::nullopt;
  int sec = 0, ms = 0;
  std::size_t end = 16;
  if (s.size() > 16) {
    auto ss = num(17, 2);
    if (s[16] != ':' || !ss) return std::nullopt;
    sec = *ss;
    end = 19;
    if (s.size() > 19 && s[19] == '.') {
      std::size_t i = 20;
      int scale = 100;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ms += (s[i] - '0') * scale;
        scale /= 10;
        ++i;
      }
      end = i;
    }
  }
  if (end != s.size()) return std::nullopt;
  auto time = TryEncodeTime(*h, *mi, sec, ms);
  if (!time) return std::nullopt;
  return ComposeDateTime(*date, *time);
}

// Gives every value of a column the form of its kind, so that both routes
// hand out the same values whatever storage class a driver reports.
Variant Coerce(Variant v, FieldKind kind) {
  switch (kind) {
    case FieldKind::String:
    case FieldKind::WideString:
      if (v.IsText()) return v;
      return Variant(v.AsText());
    case FieldKind::Integer:
      if (v.IsText())
        if (auto i = TryStrToInt64(v.textValue())) return Variant(*i);
      if (v.type() == VarType::Boolean) return Variant(static_cast<std::int64_t>(v.boolValue() ? 1 : 0));
      return v;
    case FieldKind::Float:
      if (v.type() == VarType::Integer) return Variant(static_cast<double>(v.intValue()));
      if (v.IsText())
        if (auto f = TryStrToFloat(v.textValue())) return Variant(*f);
      return v;
    case FieldKind::Boolean:
      if (v.type() == VarType::Integer) return Variant(v.intValue() != 0);
      return v;
    case FieldKind::DateTime:
      if (v.IsText())
        if (auto dt = ParseIsoDateTime(v.textValue())) return Variant::FromDateTime(*dt);
      return v;
    case FieldKind::Other: return v;
  }
  return v;
}

namespace {

// Text comparisons on SQLite ignore trailing blanks through the RTRIM
// collation (AdaptToSqlite). From version 3.38 SQLite may probe a join
// through a Bloom filter, and up to at least 3.40 (Debian 12's) the filter
// hashes the key's bytes whatever the collation: "1502  " then misses
// "1502" although the comparison says equal, and rows are lost. Such joins
// come with every automatic index and, in databases with statistics, with
// ordinary ones. So every SQLite connection of the process starts with the
// filter switched off: ours, and those the ODBC driver opens with the same
// library. (An optimisation only: results stay, the plans lose the filter.)
int WithoutBloomFilters(sqlite3* db, char**, const sqlite3_api_routines*) {
  constexpr int kBloomFilter = 0x00080000, kBloomPulldown = 0x00100000;  // SQLite's optimisation bits
  sqlite3_test_control(SQLITE_TESTCTRL_OPTIMIZATIONS, db, kBloomFilter | kBloomPulldown);
  return SQLITE_OK;
}

}  // namespace

void SetUpSqliteConnections() {
  static const bool done = [] {
    // Nothing here asks SQLite how much memory it holds: without that count
    // its allocations take no global lock. (Only possible before SQLite
    // starts; when something started it earlier, the count stays.)
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (sqlite3_libversion_number() >= 3038000)
      sqlite3_auto_extension(reinterpret_cast<void (*)()>(WithoutBloomFilters));
    return true;
  }();
  (void)done;
}

}  // namespace talven
