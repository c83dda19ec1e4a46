/*
 * Stores the quiet flag and command name that the library message filters read.
 */
#include "base/library_messages.h"

#include <cstdio>

namespace talven {

namespace {

bool quiet = false;
std::string running;

}  // namespace

void QuietLibraryMessages(std::string command) {
  quiet = true;
  running = std::move(command);
}

bool LibraryMessagesQuiet() { return quiet; }

void TellFatalLibraryMessage(std::string_view utf8) {
  // The %.*s form prints the view by its length, so it needs no terminating null.
  std::fprintf(stderr, "talven %s: %.*s\n", running.c_str(), static_cast<int>(utf8.size()), utf8.data());
}

}  // namespace talven
