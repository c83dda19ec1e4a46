#include "app/home_option.h"

#include <cstdlib>
#include <filesystem>

#include "base/error.h"
#include "base/text.h"
#include "data/paths.h"

namespace talven::app {

void UseHome(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(dir), ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) throw Error(Utf8ToGbk(Utf8("no folder " + dir)));
  const std::string utf8 = folder.lexically_normal().string();
  SetHostExeDir(folder.lexically_normal());
  // The module has a HostExeDir of its own: it reads the folder from here.
  setenv(kHostHomeVariable, utf8.c_str(), 1);
}

}  // namespace talven::app
