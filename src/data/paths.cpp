/*
 * Finds the host's folder and the photo folder. HostExeDir tries, in turn, a folder set through
 * SetHostExeDir, a non-empty TALVEN_HOME, and the folder of /proc/self/exe. It falls back to "/"
 * when that link cannot be read. GetPhotoPath reads the ini file in that folder and resolves its
 * setting against the same folder.
 */
#include "data/paths.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/file_name.h"
#include "base/text.h"
#include "data/ini_file.h"

namespace talven {
namespace {

std::optional<std::filesystem::path>& ExeDirOverride() {
  static std::optional<std::filesystem::path> dir;
  return dir;
}

std::filesystem::path WithTrailingSlash(const std::filesystem::path& dir) {
  return AddTrailingBackslash(dir.native());
}

}  // namespace

std::filesystem::path HostExeDir() {
  if (ExeDirOverride()) return *ExeDirOverride();
  if (const char* home = std::getenv(kHostHomeVariable); home != nullptr && *home != 0)
    return WithTrailingSlash(home);
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return WithTrailingSlash(ec ? std::filesystem::path("/") : exe.parent_path());
}

void SetHostExeDir(const std::filesystem::path& dir) {
  // The override is stored with its trailing slash, so HostExeDir returns it unchanged.
  if (dir.empty())
    ExeDirOverride().reset();
  else
    ExeDirOverride() = WithTrailingSlash(dir);
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string AddTrailingBackslash(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string ResolveAgainstExeDir(std::string_view path) {
  if (IsAbsolutePath(path)) return AddTrailingBackslash(path);
  // HostExeDir already ends in "/", so a relative path is appended directly: photos under
  // /opt/host/ becomes /opt/host/photos/.
  return AddTrailingBackslash(PathToGbk(HostExeDir()) + std::string(path));
}

std::filesystem::path GetPhotoPath() {
  IniFile ini(HostExeDir() / kHostIniName);
  // A text no ini line can hold tells a missing key from a stored one.
  static const std::string kAbsent("\n");
  const std::string stored = ini.ReadString("setting", "PhotoPath", kAbsent);
  // An empty stored value is kept as it is and resolves to HostExeDir itself.
  const std::string value = stored == kAbsent ? "相片"_gbk : stored;
  std::filesystem::path result = GbkToPath(ResolveAgainstExeDir(value));
  // Written only when the file does not hold it yet, so that a read-only
  // installation prints photographs.
  if (stored == kAbsent) ini.WriteString("setting", "PhotoPath", value);
  return result;
}

}  // namespace talven
