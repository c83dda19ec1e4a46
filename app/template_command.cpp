// talven template dump|build: the text form of report templates.
#include <cstdio>
#include <optional>
#include <string>

#include "app/command.h"
#include "app/command_files.h"
#include "app/output_option.h"
#include "base/error.h"
#include "base/text.h"
#include "base/ui.h"
#include "base/convert.h"
#include "report/model/page.h"
#include "report/model/report.h"
#include "report/start/engine_start.h"
#include "report/output/output_formats.h"
#include "report/template/template.h"
#include "report/template/text_form.h"

#include <cstdlib>

namespace talven::app {
namespace {

// The recording UI shows no box itself, so every box it kept is reported afterwards on stderr,
// with carriage returns as spaces.
void PrintBoxes(const RecordingUi& ui) {
  for (const RecordingUi::Box& box : ui.boxes)
    std::fprintf(stderr, "talven template: %s\n", GbkToUtf8(ReplaceAll(box.text, "\r", " ")).c_str());
}

// Reads the file and turns it into JSON; the read result decides between failure and output. The
// JSON goes to -o or to stdout, and exit code 1 means a read failure or a damaged-template
// warning.
int Dump(const Options& options) {
  const std::optional<std::string> output = options.Find("-o"), password = options.Find("--password");
  if (options.Operands().empty()) return UsageError("template dump: which template file?");
  const std::string* file = &options.Operands()[0];

  RecordingUi ui;
  // The password is queued as the answer to the engine's input box; without --password no answer
  // is queued.
  if (password) ui.inputAnswers.push_back(Utf8ToGbk(Utf8(*password)));
  // In place before the engine starts, so boxes from starting and reading are both recorded.
  UiScope scope(ui);
  StartReportEngine();
  TfrReadResult result;
  std::string json = DumpTemplate(ReadCommandFile(*file), &result);
  // Boxes are printed before the result is judged, so the engine's own messages come before the
  // summary line.
  PrintBoxes(ui);
  switch (result) {
    case TfrReadResult::EmptyStream: std::fprintf(stderr, "talven template: %s is empty\n", file->c_str()); return 1;
    case TfrReadResult::UnsupportedVersion:
    case TfrReadResult::Damaged:
      std::fprintf(stderr, "talven template: %s is not a report template (not one the engine can read)\n",
                   file->c_str());
      return 1;
    // The message depends on whether --password was given: a refused password, or a template that
    // needs one.
    case TfrReadResult::PasswordRefused:
      std::fprintf(stderr, "talven template: %s\n",
                   password ? "wrong password" : "the template is protected by a password (--password)");
      return 1;
    case TfrReadResult::MissingClasses:  // the objects that could be read are dumped
    case TfrReadResult::Loaded: break;
  }
  // Read after the dump; the JSON is still written when it is not empty, but the exit code becomes
  // 1.
  const Utf8 damaged = TemplateReadWarning(*file);
  if (output) WriteCommandFile(*output, json);
  else std::fwrite(json.data(), 1, json.size(), stdout);
  if (!damaged.empty()) std::fprintf(stderr, "talven template: %s\n", damaged.c_str());
  return damaged.empty() ? 0 : 1;
}

int Build(const Options& options) {
  StartReportEngine();
  // The engine is started before the JSON is built into a template.
  return BuildFromJson(options, "template", BuildTemplate);
}

// Draws one page of a template as it stands: document mode, design values,
// brackets shown as written.
int Render(const Options& options) {
  const std::optional<std::string> output = options.Find("--out");
  const std::string* file = options.Operands().empty() ? nullptr : &options.Operands()[0];
  // Pages count from 1; the scale defaults to 1.
  int pageNo = 1;
  double scale = 1.0;
  if (auto value = options.Find("--page")) {
    auto n = TryStrToInt(*value);
    // A page that is no number, or below 1, is refused before anything is loaded.
    if (!n || *n < 1) return UsageError("template render: --page takes a page number from 1");
    pageNo = *n;
  }
  if (auto value = options.Find("--scale")) {
    char* end = nullptr;
    scale = std::strtod(value->c_str(), &end);
    // The whole text must be the number: 2x leaves end on x and fails. 0.05 itself is refused and
    // 20 is allowed; NaN fails because both comparisons are false.
    if (end == nullptr || *end != 0 || !(scale > 0.05 && scale <= 20))
      return UsageError("template render: --scale takes a number from 0.05 to 20");
  }
  // Without --out there is no format; a format with no template-page writer also counts as none.
  const TfrOutputFormat* format = output ? FindOutputFormat(*output) : nullptr;
  if (!file || !format || !format->WriteTemplatePage)
    return UsageError("template render: a template file and --out OUT are needed, OUT a " +
                      OutputFormatList(TfrOutputUse::TemplatePage) + " file");

  // A PDF is drawn without a GUI application (what draws through Qt, in the
  // gui part, starts its own).
  RecordingUi ui;
  UiScope scope(ui);
  StartReportEngine();
  TfrReport report;
  Utf8 damaged;
  try {
    damaged = LoadCommandTemplate(report, *file);
  } catch (const Error&) {
    PrintBoxes(ui);
    throw;
  }
  PrintBoxes(ui);
  // The page count is known only after loading; page N is TemplatePages[N - 1].
  if (pageNo > report.TemplatePages.Count()) {
    std::fprintf(stderr, "talven template: %s has %d page(s)\n", file->c_str(), report.TemplatePages.Count());
    return 1;
  }
  TfrPage& page = report.TemplatePages[pageNo - 1];
  TfrOutputOptions outputOptions;
  outputOptions.Scale = scale;
  // The output's title is the template's file name.
  outputOptions.Title = report.TemplateFileName;
  format->WriteTemplatePage(page, *output, outputOptions);
  // The page is written before the warning, so a damaged template still gives its picture but ends
  // with 1.
  if (!damaged.empty()) std::fprintf(stderr, "talven template: %s\n", damaged.c_str());
  return damaged.empty() ? 0 : 1;
}

const char kHelp[] =
    "dump reads a template (.frf, any stream version) and writes it as JSON with its texts in\n"
    "UTF-8; build writes a version-25 template from such JSON. build of dump gives back every\n"
    "template the engine writes byte for byte. render draws one page of a template as it\n"
    "stands, to a PNG picture or a one-page PDF.\n";

}  // namespace

TALVEN_COMMAND(
    template, .name = "template",
    .summary = "write a report template as JSON, build one from JSON, or draw one of its pages", .help = kHelp,
    .verbs = {{"dump", "write a template as JSON",
               {.usage = "template dump FILE.frf [-o FILE.json] [--password TEXT]",
                .options = {{"-o", "FILE.json", "write to FILE.json instead of the standard output", OptionKind::Value,
                             Completion::File, "json"},
                            {"--password", "TEXT", "the password of a protected template", OptionKind::Value}},
                .operands = {"FILE.frf", 1, Completion::File, "frf"}},
               Dump},
              {"build", "build a version-25 template from JSON",
               {.usage = "template build FILE.json -o FILE.frf",
                .options = {{"-o", "FILE.frf", "the template to write", OptionKind::Value, Completion::File, "frf"}},
                .operands = {"FILE.json", 1, Completion::File, "json"}},
               Build},
              {"render", "draw one page of a template as it stands",
               {.usage = Lasting("template render FILE.frf --out " + OutputUsage(TfrOutputUse::TemplatePage) +
                                 " [--page N] [--scale S]"),
                .options = {OutputOption(TfrOutputUse::TemplatePage),
                            {"--page", "N", "the page, from 1 (default 1)", OptionKind::Value},
                            {"--scale", "S", "pixels per report unit of a PNG (default 1)", OptionKind::Value}},
                .operands = {"FILE.frf", 1, Completion::File, "frf"}},
               Render}});

}  // namespace talven::app
