#include "app/home_option.h"

#include <cstdlib>
#include <filesystem>

#include "base/error.h"
#include "base/file_name.h"
#include "base/text.h"
#include "data/paths.h"

namespace talven::app {

void UseHome(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(dir, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) throw Error("no folder " + PathToGbk(dir));
  const std::filesystem::path home = folder.lexically_normal();
  SetHostExeDir(home);
  // The module has a HostExeDir of its own: it reads the folder from here.
  setenv(kHostHomeVariable, home.c_str(), 1);
}

}  // namespace talven::app
