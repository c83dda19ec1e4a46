// File names are std::filesystem::path, the bytes the system calls take
// (UTF-8), from the command line or a dialog to the call that opens the file.
// A name that arrives as the program's text (a script, a template, the ini
// file, the database) becomes a path here, and a path is said in a message
// as the program's text here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace talven {

std::filesystem::path GbkToPath(std::string_view gbk);
std::string PathToGbk(const std::filesystem::path& path);

}  // namespace talven
