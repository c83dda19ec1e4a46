// The full check of an exam database file: SQLite's quick check of every
// page and record, on a file of any size. Opening a connection checks only
// files small enough to check in a fraction of a second; `talven db check`
// checks the rest on demand.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/text.h"

namespace talven {

// What the check found: sound, or the first problem SQLite names.
struct DatabaseCheck {
  bool sound = false;
  Utf8 problem;  // empty when sound
};

// Checks the SQLite file at `path`, opened read-only: its size a
// whole number of its pages, SQLite's full integrity check (every page,
// record and index entry), and the tables and views an exam database has.
// Throws Error when the file cannot be opened or is locked beyond the wait
// of a connection; a file that is empty, not a database at all, damaged, or
// another program's database is reported as not sound.
DatabaseCheck CheckDatabaseFile(const std::filesystem::path& path);

// The tables and views of an exam database that the program reads.
extern const char* const kExamDatabaseTables[];

// The files that passed the check are remembered in the user's cache folder
// by their device, inode, size and times of last modification and status
// change: a file unchanged since it passed need not be checked again when a
// connection opens it. Every write to a file moves its status-change time,
// which no one can set back, so a file written since is checked again; so is
// one with a journal or write-ahead log beside it, whose pages are not yet
// in the file. Without a cache folder nothing is remembered.
bool PassedCheckBefore(const std::string& path);
void RememberPassedCheck(const std::string& path);

}  // namespace talven
