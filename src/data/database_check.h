// The full check of an exam database file: SQLite's quick check of every
// page and record, on a file of any size. Opening a connection checks only
// files small enough to check in a fraction of a second; `talven db check`
// checks the rest on demand.
#pragma once

#include <string>
#include <string_view>

namespace talven {

// What the check found: sound, or the first problem SQLite names.
struct DatabaseCheck {
  bool sound = false;
  std::string problem;  // UTF-8; empty when sound
};

// Checks the SQLite file at `path` (UTF-8), opened read-only. Throws Error
// when the file cannot be opened or is locked beyond the wait of a
// connection; a file that is not a database at all, or is damaged, is
// reported as not sound.
DatabaseCheck CheckDatabaseFile(std::string_view path);

}  // namespace talven
