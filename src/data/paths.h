// The host program's folder and the photo folder, as paths; the module's
// own path helpers take GBK texts in this platform's form: "/" separates
// folders and a path is absolute when it begins with "/".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace talven {

// The name of the host program's ini file, in the folder of its executable.
inline constexpr const char kHostIniName[] = "qelvane.ini";

// The environment variable that names the host's folder in place of the
// executable's: an installed program's folder is read-only, so a host run
// with --home keeps its ini file, database and photographs elsewhere, and
// the module loaded into it reads the same folder.
inline constexpr const char kHostHomeVariable[] = "TALVEN_HOME";

// The folder of the host program's executable, ending in "/": the folder of
// /proc/self/exe (the module runs inside the host's process), unless set
// here or by TALVEN_HOME.
std::filesystem::path HostExeDir();
// Sets that folder (for tests and tools); an empty path returns to the
// default.
void SetHostExeDir(const std::filesystem::path& dir);

bool IsAbsolutePath(std::string_view path);
// The path ending in "/" (an empty path gives "/"). The name is the one the
// module's callers know.
std::string AddTrailingBackslash(std::string_view path);
// An absolute path as it is, else below HostExeDir; ending in "/".
std::string ResolveAgainstExeDir(std::string_view path);

// The photo folder: key "PhotoPath" of section "setting" in the host's ini
// file (default "相片"), resolved against HostExeDir and ending in "/". A
// missing key is written with the default (the file is created when
// missing; one that cannot be written fails with "Unable to write to %s");
// a stored key is left as it is, so a read-only installation works.
std::filesystem::path GetPhotoPath();

}  // namespace talven
