// --home DIR, the folder of an installation of the host: its ini file (with
// the photo folder), its exam database and photographs, and, when it has
// them, its own templates. The program's own folder is the default, but an
// installed program's folder is read-only, so an office keeps its
// installation elsewhere and names it.
#pragma once

#include <filesystem>

#include "app/options.h"

namespace talven::app {

// Makes the folder (relative to the working folder or absolute) the
// host's folder for this process and for the module it loads; fails with
// "no folder DIR" when there is none.
void UseHome(const std::filesystem::path& dir);

// The options that name an installation and its database, alike in every
// command that takes them.
inline constexpr Option kHomeOption{
    "--home", "DIR",
    "the installation's folder: qelvane.ini, exam.db, the photographs and,\n"
    "when it has them, the templates in 报表/ (default: the program's folder;\n"
    "the templates installed with the program serve when DIR has none)",
    OptionKind::Value, Completion::Directory};
inline constexpr Option kDbOption{
    "--db", "URL",
    "sqlite:PATH, or odbc:CONNECTION-STRING[?dialect=mssql|sqlite]\n"
    "(default: sqlite: and exam.db in the installation's folder)",
    OptionKind::Value};

}  // namespace talven::app
