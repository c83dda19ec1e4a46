// The folder of the binary that holds the running code: the module's when
// the code runs inside TALVENDLL.so, the program's otherwise. The files that
// are installed with them (the sheet templates, the translations) are found
// there whatever folder the host works in.
#pragma once

#include <filesystem>

namespace talven {

// Absolute, ending in "/"; "/" when it cannot be told.
std::filesystem::path OwnFolder();

}  // namespace talven
