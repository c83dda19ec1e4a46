// The ODBC route of the host connection, over Qt SQL's QODBC driver (the
// SQLite route talks to SQLite directly). Only the data layer sees this.
//
// The route is the odbc part's (base/parts.h): HostConnection::Open opens
// the part for an odbc: URL, unless its code is linked in and installed
// (InstallOdbcRoute).
#pragma once

#include <memory>
#include <string_view>

#include "data/host_connection.h"

namespace talven {

// The ODBC connection string, UTF-8.
std::unique_ptr<HostConnection> OpenQtSqlConnection(std::string_view connectionString, SqlDialect dialect);

// The route's entry: empty until the part fills it.
using OdbcRouteEntry = std::unique_ptr<HostConnection> (*)(std::string_view connectionString, SqlDialect dialect);
OdbcRouteEntry& OdbcRoute();
// Fills the entry with OpenQtSqlConnection.
void InstallOdbcRoute();

}  // namespace talven
