/*
 * Prints the module's version text, one line on standard output, and exits 0; registered as the
 * version command.
 */
#include <cstdio>

#include "app/command.h"
#include "base/version.h"

namespace talven::app {
namespace {

int RunVersion(const Options&) {
  std::printf("%s\n", kModuleVersion);
  return 0;
}

}  // namespace

TALVEN_COMMAND(version, .name = "version", .summary = "print the module's version", .syntax = {.usage = "version"},
               .run = RunVersion);

}  // namespace talven::app
