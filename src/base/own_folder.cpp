#include "base/own_folder.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>

namespace talven {

std::filesystem::path OwnFolder() {
  std::filesystem::path binary;
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OwnFolder), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] == '/') {
    binary = map->l_name;  // a shared object: the path it was loaded from
  } else {
    // The program itself, whose loader entry has no name.
    std::error_code ec;
    binary = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "/";
  }
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::weakly_canonical(binary, ec);
  std::string dir = (ec ? binary : real).parent_path().string();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace talven
