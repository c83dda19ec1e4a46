#include "data/paths.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/text.h"
#include "data/ini_file.h"

namespace talven {
namespace {

std::optional<std::string>& ExeDirOverride() {
  static std::optional<std::string> dir;
  return dir;
}

}  // namespace

std::string HostExeDir() {
  if (ExeDirOverride()) return *ExeDirOverride();
  if (const char* home = std::getenv(kHostHomeVariable); home != nullptr && *home != 0)
    return AddTrailingBackslash(Utf8ToGbk(Utf8(home)));
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return AddTrailingBackslash(ec ? std::string("/") : Utf8ToGbk(Utf8(exe.parent_path().string())));
}

void SetHostExeDir(std::string_view dir) {
  if (dir.empty())
    ExeDirOverride().reset();
  else
    ExeDirOverride() = AddTrailingBackslash(dir);
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string AddTrailingBackslash(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string ResolveAgainstExeDir(std::string_view path) {
  if (IsAbsolutePath(path)) return AddTrailingBackslash(path);
  return AddTrailingBackslash(HostExeDir() + std::string(path));
}

std::string GetPhotoPath() {
  IniFile ini(HostExeDir() + kHostIniName);
  // A text no ini line can hold tells a missing key from a stored one.
  static const std::string kAbsent("\n");
  const std::string stored = ini.ReadString("setting", "PhotoPath", kAbsent);
  const std::string value = stored == kAbsent ? "相片"_gbk : stored;
  std::string result = ResolveAgainstExeDir(value);
  // Written only when the file does not hold it yet, so that a read-only
  // installation prints photographs.
  if (stored == kAbsent) ini.WriteString("setting", "PhotoPath", value);
  return result;
}

}  // namespace talven
