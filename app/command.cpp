// The command registry and the dispatch of a command line, the same in the
// program and in its desktop part.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include <QString>
#include <QtGlobal>

#include "app/command.h"
#include "app/desktop_part.h"
#include "base/error.h"
#include "base/text.h"
#include "base/version.h"

namespace talven::app {
namespace {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

bool verbose = false;
const char* runningCommand = nullptr;

// Without --verbose the warnings Qt and its plug-ins raise on their way (no
// runtime folder, a font or a device they could not use) stay off stderr:
// what a command has to say it says in its own words. A fatal error, which
// ends the program, is still said, in the program's form.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) return;
  std::fprintf(stderr, "talven %s: %s\n", runningCommand != nullptr ? runningCommand : "", message.toUtf8().constData());
}

void PrintHelp(std::FILE* out) {
  std::fprintf(out,
               "usage: talven [--version] [--help] [--verbose] <command> [arguments]\n"
               "\n"
               "Prints the sign-in sheets of written-exam rooms; also the tools around them.\n"
               "\n"
               "commands:\n");
  std::size_t width = std::strlen("--version");
  for (const Command& c : Commands()) width = std::max(width, std::strlen(c.name));
  for (const Command& c : Commands()) std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), c.name, c.summary);
  std::fprintf(out, "\n  %-*s  print the module's version\n", static_cast<int>(width), "--version");
  std::fprintf(out, "  %-*s  (before or after a command) let Qt's and the libraries' messages through on stderr\n",
               static_cast<int>(width), "--verbose");
  std::fprintf(out, "\n\"talven <command> --help\" shows the command's usage and options.\n");
}

}  // namespace

const std::vector<Command>& Commands() { return Registry(); }

bool Verbose() { return verbose; }

CommandRegistration::CommandRegistration(Command command) {
  auto& list = Registry();
  auto at = std::lower_bound(list.begin(), list.end(), command,
                             [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  list.insert(at, command);
}

bool AsksForHelp(const Args& args) {
  if (!args.empty() && args[0] == "-h") return true;
  for (const std::string& a : args) {
    if (a == "--") return false;
    if (a == "--help") return true;
  }
  return false;
}

std::string CommandHelp(const Command& command) {
  std::string text = std::string("usage: talven ") + command.usage + "\n\n" + command.summary + "\n";
  if (command.help != nullptr && *command.help != 0) text += std::string("\n") + command.help;
  text += "\n  --verbose  let Qt's and the libraries' messages through on stderr\n";
  return text;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "talven: %s\n(see talven --help)\n", message.c_str());
  return 2;
}

}  // namespace talven::app

namespace talven::app {

int RunCommandLine(int argc, char** argv) {
  RememberCommandLine(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--verbose") == 0) {
    verbose = true;
    --argc;
    ++argv;
  }
  // The list of commands is the desktop part's, which has them all.
  const bool desktop = SystemPrinters() != nullptr;
  if (argc < 2) {
    if (!desktop) return RunInDesktopPart();
    PrintHelp(stderr);
    return 2;
  }
  std::string first = argv[1];
  if (first == "--version" || first == "-v") {
    std::printf("%s\n", kModuleVersion);
    return 0;
  }
  if (first == "--help" || first == "-h" || first == "help") {
    if (!desktop) return RunInDesktopPart();
    PrintHelp(stdout);
    return 0;
  }
  for (const Command& c : Commands()) {
    if (first != c.name) continue;
    Args args;
    bool options = true;
    for (int i = 2; i < argc; ++i) {
      if (options && std::strcmp(argv[i], "--") == 0) options = false;
      if (options && std::strcmp(argv[i], "--verbose") == 0) verbose = true;
      else args.emplace_back(argv[i]);
    }
    if (AsksForHelp(args)) {
      std::fputs(CommandHelp(c).c_str(), stdout);
      return 0;
    }
    runningCommand = c.name;
    if (!verbose) qInstallMessageHandler(QuietQtMessages);
    try {
      return c.run(args);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "talven %s: %s\n", c.name, GbkToUtf8(MessageOf(e)).c_str());
      return 1;
    }
  }
  // A command that shows a window or talks to the printers lives in the
  // desktop part.
  if (!desktop) return RunInDesktopPart();
  return UsageError("unknown command '" + first + "'");
}

}  // namespace talven::app
