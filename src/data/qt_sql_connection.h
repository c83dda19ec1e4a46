// The ODBC route of the host connection, over Qt SQL's QODBC driver (the
// SQLite route talks to SQLite directly). Only the data layer sees this.
#pragma once

#include <memory>
#include <string_view>

#include "data/host_connection.h"

namespace talven {

// The ODBC connection string, UTF-8.
std::unique_ptr<HostConnection> OpenQtSqlConnection(std::string_view connectionString, SqlDialect dialect);

}  // namespace talven
