/*
 * Finds the program's cache folder: XDG_CACHE_HOME when it is an absolute path, else HOME/.cache,
 * then makes a talven subfolder and returns it with a trailing slash, or empty on any failure.
 */
#include "base/user_cache.h"

#include <cstdlib>
#include <filesystem>

namespace talven {

std::string UserCacheFolder() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    base = std::filesystem::path(home) / ".cache";
  else
    return {};
  const std::filesystem::path folder = base / "talven";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Checked after the attempt, since creation can fail or the name can already exist as a plain
  // file.
  if (!std::filesystem::is_directory(folder, ec)) return {};
  return folder.string() + "/";
}

}  // namespace talven
