#include "app/desktop_part.h"

#include <dlfcn.h>

#include <cstdio>

#include "base/own_folder.h"

namespace talven::app {
namespace {

const SystemPrinting* systemPrinting = nullptr;
int savedArgc = 0;
char** savedArgv = nullptr;

}  // namespace

const SystemPrinting* SystemPrinters() { return systemPrinting; }

void InstallSystemPrinters(const SystemPrinting* printing) { systemPrinting = printing; }

void RememberCommandLine(int argc, char** argv) {
  savedArgc = argc;
  savedArgv = argv;
}

int RunInDesktopPart() {
  // The part stays loaded until the program ends: its Qt objects and the
  // handlers it installs may be used until then.
  const std::string path = OwnFolder() + "talven_desktop.so";
  void* part = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (part == nullptr) {
    std::fprintf(stderr, "talven: cannot load %s: %s\n", path.c_str(), dlerror());
    return 1;
  }
  using Main = int (*)(int, char**);
  auto run = reinterpret_cast<Main>(dlsym(part, "TalvenDesktopMain"));
  if (run == nullptr) {
    std::fprintf(stderr, "talven: %s has no entry TalvenDesktopMain\n", path.c_str());
    return 1;
  }
  return run(savedArgc, savedArgv);
}

}  // namespace talven::app
