// --home DIR, the folder of an installation of the host: its ini file (with
// the photo folder), its exam database and photographs, and, when it has
// them, its own templates. The program's own folder is the default, but an
// installed program's folder is read-only, so an office keeps its
// installation elsewhere and names it.
#pragma once

#include <string>

namespace talven::app {

// Makes the folder (UTF-8, relative to the working folder or absolute) the
// host's folder for this process and for the module it loads; fails with
// "no folder DIR" when there is none.
void UseHome(const std::string& dir);

}  // namespace talven::app
