// The command registry and the dispatch of a command line, the same in the
// program and in its desktop part.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/desktop_part.h"
#include "base/error.h"
#include "base/library_messages.h"
#include "base/text.h"
#include "base/version.h"
#include "report/model/prepare_state.h"

namespace talven::app {
namespace {

std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}

bool verbose = false;
const char* runningCommand = nullptr;
std::vector<std::string> runningUsage;  // of the command (or its verbs) being run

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

int UsageError(const std::string& message) {
  std::fprintf(stderr, "talven: %s\n", message.c_str());
  for (std::size_t i = 0; i < runningUsage.size(); ++i)
    std::fprintf(stderr, "%s talven %s\n", i == 0 ? "usage:" : "      ", runningUsage[i].c_str());
  const std::string command = runningCommand != nullptr ? std::string(runningCommand) + " " : "";
  std::fprintf(stderr, "(see talven %s--help)\n", command.c_str());
  return 2;
}

namespace {

// Runs a command: its verb picked, the command line parsed against the
// table, --help and --version answered, a bad line refused with exit 2.
int RunCommand(const Command& command, const Args& args) {
  runningCommand = command.name;
  const Syntax* syntax = &command.syntax;
  const Verb* verb = nullptr;
  Args rest = args;
  if (!command.verbs.empty()) {
    for (const Verb& v : command.verbs)
      if (!args.empty() && args[0] == v.name) verb = &v;
    if (verb == nullptr) {
      const ParseResult asked = ParseOptions(Syntax{}, args);
      if (asked.outcome == ParseResult::Help) {
        std::fputs(CommandHelp(command).c_str(), stdout);
        return 0;
      }
      if (asked.outcome == ParseResult::Version) {
        std::printf("%s\n", talven::kModuleVersion);
        return 0;
      }
      std::string verbs;
      for (std::size_t i = 0; i < command.verbs.size(); ++i)
        verbs += std::string(i == 0 ? "" : i + 1 == command.verbs.size() ? " or " : ", ") + command.verbs[i].name;
      for (const Verb& v : command.verbs) runningUsage.emplace_back(v.syntax.usage);
      return UsageError(std::string(command.name) + ": expected " + verbs);
    }
    syntax = &verb->syntax;
    rest.erase(rest.begin());
  }
  runningUsage = {syntax->usage};
  const ParseResult parsed = ParseOptions(*syntax, rest);
  switch (parsed.outcome) {
    case ParseResult::Help:
      std::fputs((verb != nullptr ? VerbHelp(command, *verb) : CommandHelp(command)).c_str(), stdout);
      return 0;
    case ParseResult::Version: std::printf("%s\n", talven::kModuleVersion); return 0;
    case ParseResult::Error:
      return UsageError(std::string(command.name) + (verb != nullptr ? std::string(" ") + verb->name : "") + ": " +
                        parsed.error);
    case ParseResult::Parsed: break;
  }
  // Without --verbose the warnings of Qt and its plug-ins (no runtime
  // folder, a font or a device they could not use) stay off stderr: what a
  // command has to say it says in its own words.
  if (!verbose) QuietLibraryMessages(command.name);
  // What the engine says without stopping (data a barcode cannot hold) goes
  // to stderr as the command's own warning.
  Hooks().Warning = [name = command.name](const std::string& message) {
    std::fprintf(stderr, "talven %s: warning: %s\n", name, talven::GbkToUtf8(message).c_str());
  };
  try {
    return verb != nullptr ? verb->run(parsed.options) : command.run(parsed.options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "talven %s: %s\n", command.name, talven::GbkToUtf8(talven::MessageOf(e)).c_str());
    return 1;
  }
}

}  // namespace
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
    std::printf("%s\n", talven::kModuleVersion);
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
    return RunCommand(c, args);
  }
  // A command that shows a window or talks to the printers lives in the
  // desktop part.
  if (!desktop) return RunInDesktopPart();
  return UsageError("unknown command '" + first + "'");
}

}  // namespace talven::app
