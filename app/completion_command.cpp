// talven completion: what the shell and the manual page know of the command
// line, written from the commands' option tables, and the organisation codes
// the completion offers for --centre, --city and --province.
#include <cstdio>
#include <memory>
#include <string>

#include "app/command.h"
#include "app/desktop_part.h"
#include "app/home_option.h"
#include "base/text.h"
#include "data/host_connection.h"
#include "data/paths.h"
#include "host/headless_print.h"
#include "tree/org_tree.h"

namespace talven::app {
namespace {

int WriteText(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// The script and the manual name every command, so they are written where
// every command is registered: in the desktop part.
int RunBash(const Options&) {
  if (SystemPrinters() == nullptr) return RunInDesktopPart();
  return WriteText(BashCompletion(Commands()));
}

int RunManual(const Options&) {
  if (SystemPrinters() == nullptr) return RunInDesktopPart();
  return WriteText(ManualOptions(Commands()));
}

// The codes of the test centres, cities or provinces in the installation's
// organisation tree, one a line, in tree order.
int RunCodes(const Options& options) {
  const std::string kind = options.Operands().empty() ? std::string() : options.Operands()[0];
  const int level = kind == "centre" ? 3 : kind == "city" ? 2 : kind == "province" ? 1 : 0;
  if (level == 0) return UsageError("completion codes: centre, city or province?");
  if (auto home = options.Find("--home")) UseHome(*home);
  const std::string url = options.Value("--db", "sqlite:" + HostExeDir().string() + "exam.db");
  std::unique_ptr<HostConnection> connection = HostConnection::Open(url);
  HeadlessPrinter printer(connection.get());
  for (const OrgNode* node : printer.Tree().InTreeOrder()) {
    if (node->level != level) continue;
    // A city's text starts with its own two characters, after its province's.
    std::string code = level == 3 ? CentreCode(*node, printer.CodeLength()) : node->text.substr(0, 2);
    if (level == 2 && node->parent != nullptr) code = node->parent->text.substr(0, 2) + code;
    std::printf("%s\n", GbkToUtf8(code).c_str());
  }
  return 0;
}

}  // namespace

TALVEN_COMMAND(
    completion, .name = "completion",
    .summary = "write the bash completion script or the manual page's options, or list organisation codes",
    .help = "The package installs the bash completion script; from a build folder:\n"
            "  source <(build/dev/home/talven completion bash)\n",
    .verbs = {{"bash", "write the bash completion script of every command", {.usage = "completion bash"}, RunBash},
              {"man", "write the manual page's section of every command's options, in roff",
               {.usage = "completion man"}, RunManual},
              {"codes", "list the codes of the installation's test centres, cities or provinces",
               {.usage = "completion codes centre|city|province [--home DIR] [--db URL]",
                .options = {kHomeOption, kDbOption},
                .operands = {"centre|city|province", 1, Completion::Choice, "centre city province"}},
               RunCodes}});

}  // namespace talven::app
