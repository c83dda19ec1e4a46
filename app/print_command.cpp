// talven print: the print action of the sign-in sheet window without the
// window, its result written to a file.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "app/desktop_part.h"
#include "app/print_batch.h"
#include "app/home_option.h"
#include "app/output_option.h"
#include "base/error.h"
#include "base/text.h"
#include "data/host_connection.h"
#include "data/paths.h"
#include "host/headless_print.h"
#include "report/engine/progress.h"
#include "report/model/prepare_state.h"
#include "report/output/output_formats.h"
#include "report/pages/prepared_pages.h"
#include "report/pages/report_actions.h"

namespace talven::app {

namespace {

int RunPrint(const Options& given) {
  // A print says the warnings of its run with the photographs' once the
  // sheets are out; many centres say them in their summary.
  Hooks().Warning = nullptr;
  if (IsBatchPrint(given)) return RunBatchPrint(given);
  for (const auto& [name, value] : given.Given())
    if (PrintOptionScope(name) == PrintScope::ManyCentres)
      return UsageError("print: " + name + " is for printing many centres (--centres, --city, --province or --all)");
  std::string url = given.Value("--db"), out = given.Value("--out"), home = given.Value("--home");
  const std::optional<std::string> printerName = given.Find("--printer");
  const bool toPrinter = printerName.has_value();
  const std::string printer = Utf8ToGbk(Utf8(printerName.value_or("")));
  HeadlessPrintOptions options;
  if (auto centre = given.Find("--centre")) options.Centre = Utf8ToGbk(Utf8(*centre));
  if (auto from = given.Find("--from")) options.From = Utf8ToGbk(Utf8(*from));
  if (auto to = given.Find("--to")) options.To = Utf8ToGbk(Utf8(*to));
  options.Photos = given.Has("--photos");
  options.SeatOrder = !given.Has("--plain-order");
  if (auto file = given.Find("--template")) options.Template = *file;
  if (auto file = given.Find("--photo-template")) options.PhotoTemplate = *file;
  const bool quiet = given.Has("--quiet");
  if (out.empty() == !toPrinter) return UsageError("print: --out or --printer is needed, not both");
  const TfrOutputFormat* format = toPrinter ? nullptr : FindOutputFormat(out);
  if (!toPrinter && format == nullptr)
    return UsageError("print: --out must name a " + OutputFormatList(TfrOutputUse::Pages) + " file");
  if (toPrinter && SystemPrinters() == nullptr) return RunInDesktopPart();
  // The installation: the program's own folder unless given, where the
  // templates (报表/), the ini file with the photo folder and, by default,
  // the exam database are.
  if (!home.empty()) UseHome(home);
  if (url.empty()) url = "sqlite:" + HostExeDir().string() + "exam.db";

  std::unique_ptr<HostConnection> connection = HostConnection::Open(url);
  HeadlessProgress progress(true);
  ProgressWindowScope progressScope(progress);
  // On a printer the sheets are laid out for its paper: the engine starts on
  // the system's printers before the templates are read. A file is laid out
  // for the virtual printer's paper, the same on every machine, and needs
  // neither the printer system nor, unless it is drawn through Qt (in the
  // gui part, which starts one), a GUI application.
  if (toPrinter) SystemPrinters()->Start();
  const HeadlessPrintTimes times = PrintHeadless(connection.get(), options, [&](TfrReport& report) {
    if (!toPrinter) {
      format->WritePages(report, out, {});
      return;
    }
    SystemPrinters()->Print(report, TfrPrintChoice{}, printer);
    if (report.Cancelled) throw Error("打印已取消"_gbk);
  });
  if (toPrinter) out = "printer " + GbkToUtf8(printer).str();
  // The sheets are valid without what is missing, so these warn only.
  for (const std::string& warning : times.Warnings)
    std::fprintf(stderr, "talven print: %s\n", GbkToUtf8(warning).c_str());
  if (!quiet)
    std::fprintf(stderr,
                 "talven print: %s: %d candidates, %d pages (collection %.3f s, preparation %.3f s, output %.3f s)\n",
                 out.c_str(), times.Candidates, times.Pages, times.Collection, times.Preparation, times.Output);
  // Written, but short of what the template held: no success.
  return times.TemplateIncomplete ? 1 : 0;
}

// print's options, each with the prints it serves.
struct ScopedOption {
  Option option;
  PrintScope scope = PrintScope::Any;
};

const std::vector<ScopedOption>& PrintTable() {
  static const std::vector<ScopedOption> table = {
      {kHomeOption},
      {kDbOption},
      {{"--centre", "CODE", "the test centre (default: the installation's own unit)", OptionKind::Value,
        Completion::Centre},
       PrintScope::OneCentre},
      {{"--from", "N", "the first record of the range of its room list (default: every room)", OptionKind::Value},
       PrintScope::OneCentre},
      {{"--to", "M", "the last record of the range", OptionKind::Value}, PrintScope::OneCentre},
      {{"--photos", nullptr, "the photo sheet (含相片)"}},
      {{"--plain-order", nullptr, "photo cards room after room, not in the S order of the seats"}},
      {{"--template", "FILE.frf",
        "print the sheets through this template instead of 报表's (the same datasets, variables\n"
        "and page setup as 笔试考场清单打印.frf)",
        OptionKind::Value, Completion::File, "frf"}},
      {{"--photo-template", "FILE.frf", "the same for the photo sheet (笔试考场清单打印(相片).frf)",
        OptionKind::Value, Completion::File, "frf"}},
      {{"--quiet", nullptr, "no summary line on stderr"}},
      {OutputOption(TfrOutputUse::Pages), PrintScope::OneCentre},
      {{"--printer", "NAME", "print on this printer instead", OptionKind::Value, Completion::Printer},
       PrintScope::OneCentre},
      {{nullptr, nullptr,
        Lasting("Many centres at once, one file per centre named by its code and name:\n"
                "  print (--centres CODE[,CODE...] | --city CODE | --province CODE | --all)\n"
                "        [--photos] [--plain-order] [--template FILE.frf] [--photo-template FILE.frf]\n"
                "        --out-dir DIR [--format " +
                OutputNames(TfrOutputUse::OneFile, "|") +
                "] [--jobs N]\n"
                "        [--skip-existing] [--home DIR] [--db URL]")}},
      {{"--centres", "CODE[,CODE...]", "these test centres", OptionKind::Value, Completion::Centre},
       PrintScope::ManyRun},
      {{"--city", "CODE", "every test centre of a city", OptionKind::Value, Completion::City}, PrintScope::ManyRun},
      {{"--province", "CODE", "every test centre of a province", OptionKind::Value, Completion::Province},
       PrintScope::ManyRun},
      {{"--all", nullptr, "every test centre"}, PrintScope::ManyRun},
      {{"--out-dir", "DIR", "the folder the files go into (made when missing)", OptionKind::Value,
        Completion::Directory},
       PrintScope::ManyRun},
      {{"--format", Lasting(OutputNames(TfrOutputUse::OneFile, "|")), "the files' format (default pdf)",
        OptionKind::Value, Completion::Choice, Lasting(OutputNames(TfrOutputUse::OneFile))},
       PrintScope::ManyCentres},
      {{"--jobs", "N", "worker processes (default: the number of cores)", OptionKind::Value},
       PrintScope::ManyCentres},
      {{"--skip-existing", nullptr, "keep files newer than the database (resumes an interrupted run)"},
       PrintScope::ManyCentres},
      // One of the worker processes of a print of many centres.
      {{"--worker", nullptr, nullptr}, PrintScope::ManyRun},
      {{nullptr, nullptr,
        "A centre without candidates gets no file; a centre that fails is reported and the others go on;\n"
        "the exit status is 1 when any centre failed or the template was read only in part."}}};
  return table;
}

}  // namespace

const Syntax& PrintSyntax() {
  static const Syntax syntax = [] {
    Syntax s{.usage = Lasting("print [--home DIR] [--db URL] [--centre CODE] [--from N --to M] [--photos] "
                              "[--plain-order] [--template FILE.frf] [--photo-template FILE.frf] [--quiet] "
                              "(--out " +
                              OutputUsage(TfrOutputUse::Pages) + " | --printer NAME)")};
    for (const ScopedOption& o : PrintTable()) s.options.push_back(o.option);
    return s;
  }();
  return syntax;
}

PrintScope PrintOptionScope(std::string_view name) {
  for (const ScopedOption& o : PrintTable())
    if (o.option.name != nullptr && name == o.option.name) return o.scope;
  return PrintScope::Any;
}

TALVEN_COMMAND(print, .name = "print",
               .summary = "print the sign-in sheets of a test centre's rooms as the window's 打印 does, into a file",
               .syntax = PrintSyntax(), .run = RunPrint);

}  // namespace talven::app
