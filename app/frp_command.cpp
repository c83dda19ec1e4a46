// talven frp dump|build|render: prepared-report files as text, and drawn.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/command.h"
#include "app/command_files.h"
#include "app/frp_export_command.h"
#include "app/frp_print_command.h"
#include "app/output_option.h"
#include "base/convert.h"
#include "base/error.h"
#include "base/text.h"
#include "report/engine/progress.h"
#include "report/output/output_formats.h"
#include "report/pages/prepared_pages.h"
#include "report/pages/prepared_text_form.h"
#include "report/start/engine_start.h"

namespace talven::app {
namespace {

// The JSON is written unchanged to the -o file, or to stdout with fwrite, which adds no newline.
int Dump(const Options& options) {
  const std::optional<std::string> output = options.Find("-o");
  if (options.Operands().empty()) return UsageError("frp dump: which prepared-report file?");
  // Only the first operand is used.
  const std::string* file = &options.Operands()[0];
  StartReportEngine();
  // The engine must be started before the file is read, as in the other verbs.
  const std::string json = DumpCommandPrepared(*file);
  if (output) WriteCommandFile(*output, json);
  else std::fwrite(json.data(), 1, json.size(), stdout);
  return 0;
}

int Build(const Options& options) {
  StartReportEngine();
  // BuildFromJson reads the JSON and writes the -o file; "frp" names the verb in its messages and
  // BuildPrepared builds the report.
  return BuildFromJson(options, "frp", BuildPrepared);
}

// Draws the pages of a prepared report into a PDF file, or into PNG
// pictures, one a page.
int Render(const Options& options) {
  const std::optional<std::string> output = options.Find("--out");
  // A null pointer here stands for a missing operand and is checked together with the format
  // below.
  const std::string* file = options.Operands().empty() ? nullptr : &options.Operands()[0];
  const std::string list = options.Value("--pages");
  // The default of 150 stands unless --dpi gives a number in 10 to 1200, both ends included.
  int dpi = 150;
  if (auto value = options.Find("--dpi")) {
    const std::optional<std::int32_t> n = TryStrToInt(*value);
    if (!n || *n < 10 || *n > 1200) return UsageError("frp render: --dpi takes a number from 10 to 1200");
    dpi = *n;
  }
  // The format is looked up from the --out name; a missing --out, a format that is not known and a
  // missing file all give the same usage error, which lists the formats for pages.
  const TfrOutputFormat* format = output ? FindOutputFormat(*output) : nullptr;
  if (!file || !format)
    return UsageError("frp render: a prepared-report file and --out OUT are needed, OUT a " +
                      OutputFormatList(TfrOutputUse::Pages) + " file");

  // Pictures are drawn through Qt; PDF files need no Qt.
  StartReportEngine();
  // The progress is built first and then installed by the scope for the rest of the command;
  // --quiet turns its output on stderr off.
  HeadlessProgress progress(options.Has("--quiet"));
  ProgressWindowScope scope(progress);
  TfrReport report;
  LoadCommandPrepared(report, *file);
  TfrOutputOptions outputOptions;
  // An empty --pages gives empty Pages, which the option's help calls every page.
  outputOptions.Pages = Utf8ToGbk(Utf8(list));
  outputOptions.Dpi = dpi;
  // The title is the path as given on the command line, not only the file's name.
  outputOptions.Title = Utf8ToGbk(Utf8(*file));
  const std::vector<std::filesystem::path> written = format->WritePages(report, *output, outputOptions);
  // Pictures are one a page: their names are said.
  if (format->FilePerPage)
    for (const std::filesystem::path& name : written) std::printf("%s\n", name.c_str());
  return 0;
}

}  // namespace

// Dump, build and render are defined here; the export and print verbs come from their own files
// and are listed after them.
TALVEN_COMMAND(
    frp, .name = "frp",
    .summary = "write a prepared report as JSON, build one from JSON, draw its pages to PDF or PNG, export it to a "
               "workbook, or print it",
    .verbs = {{"dump", "write a prepared report as JSON",
               {.usage = "frp dump FILE.frp [-o FILE.json]",
                .options = {{"-o", "FILE.json", "write to FILE.json instead of the standard output", OptionKind::Value,
                             Completion::File, "json"}},
                .operands = {"FILE.frp", 1, Completion::File, "frp"}},
               Dump},
              {"build", "build a version-25 prepared report from JSON",
               {.usage = "frp build FILE.json -o FILE.frp",
                .options = {{"-o", "FILE.frp", "the prepared report to write", OptionKind::Value, Completion::File,
                             "frp"}},
                .operands = {"FILE.json", 1, Completion::File, "json"}},
               Build},
              {"render", "draw the pages of a prepared report into a PDF file or PNG pictures",
               {.usage = Lasting("frp render FILE.frp --out " + OutputUsage(TfrOutputUse::Pages) +
                                 " [--pages LIST] [--dpi N] [--quiet]"),
                .options = {OutputOption(TfrOutputUse::Pages),
                            {"--pages", "LIST", "the pages, as in 1,3,5-12 (default: every page)", OptionKind::Value},
                            {"--dpi", "N", "the resolution of PNG pictures, 10 to 1200 (default 150)",
                             OptionKind::Value},
                            {"--quiet", nullptr, "no progress on stderr"}},
                .operands = {"FILE.frp", 1, Completion::File, "frp"}},
               Render},
              FrpExportVerb(),
              FrpPrintVerb()});

}  // namespace talven::app
