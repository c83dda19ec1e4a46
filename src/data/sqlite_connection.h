// The embedded route of the host connection: an SQLite database file
// through SQLite's own interface, each statement prepared once per
// connection and run again with new values. Only the data layer sees this.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "data/host_connection.h"

namespace talven {

// path: the database file; it must exist.
std::unique_ptr<HostConnection> OpenSqliteConnection(const std::filesystem::path& path);

}  // namespace talven
