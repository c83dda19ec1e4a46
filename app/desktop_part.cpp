/*
 * Keeps the process's printing hooks and the saved command line in plain globals: the desktop part
 * sets the hooks, the program saves its argv, and RunInDesktopPart looks up TalvenDesktopMain in
 * the desktop part and hands it that line.
 */
#include "app/desktop_part.h"

#include <cstdio>

#include "base/error.h"
#include "base/parts.h"
#include "base/text.h"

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
  using Main = int (*)(int, char**);
  Main run = nullptr;
  try {
    run = reinterpret_cast<Main>(PartSymbol("desktop", "TalvenDesktopMain"));
  } catch (const Error& e) {
    std::fprintf(stderr, "talven: %s\n", GbkToUtf8(e.message()).c_str());
    return 1;
  }
  // Before RememberCommandLine has run, this passes argc 0 and a null argv.
  return run(savedArgc, savedArgv);
}

}  // namespace talven::app
