// talven print: the print action of the sign-in sheet window without the
// window, its result written to a file.
#include <cstdio>
#include <memory>
#include <string>

#include "app/command.h"
#include "app/gui_app.h"
#include "app/print_output.h"
#include "app/home_option.h"
#include "base/error.h"
#include "base/text.h"
#include "data/host_connection.h"
#include "data/paths.h"
#include "host/headless_print.h"
#include "report/engine/progress.h"
#include "report/output/output_formats.h"
#include "report/pages/prepared_pages.h"
#include "report/pages/report_actions.h"
#include "report/print/qt/printing.h"

namespace talven::app {

namespace {

const char kPrintHelp[] =
    "  --centre CODE            the test centre (default: the installation's own unit)\n"
    "  --from N --to M          the record range of its room list (default: every room)\n"
    "  --photos                 the photo sheet (含相片); --plain-order: slots room after room\n"
    "  --out FILE | --printer NAME\n"
    "\n"
    "Many centres at once, one file per centre named by its code and name:\n"
    "  print (--centres CODE[,CODE...] | --city CODE | --province CODE | --all) [--photos] [--plain-order]\n"
    "        --out-dir DIR [--format pdf|frp|xlsx] [--jobs N] [--skip-existing] [--home DIR] [--db URL]\n"
    "  --jobs N                 worker processes (default: the number of cores)\n"
    "  --skip-existing          keep files newer than the database (resumes an interrupted run)\n"
    "A centre without candidates gets no file; a centre that fails is reported and the others go on;\n"
    "the exit status is 1 when any centre failed.\n";

int RunPrint(const Args& args) {
  if (IsBatchPrint(args)) return RunBatchPrint(args);
  std::string url, out, home, printer;
  bool toPrinter = false;
  HeadlessPrintOptions options;
  bool quiet = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw Error(a + " needs a value");
      return args[++i];
    };
    if (a == "--db") url = value();
    else if (a == "--home") home = value();
    else if (a == "--centre") options.Centre = Utf8ToGbk(value());
    else if (a == "--from") options.From = Utf8ToGbk(value());
    else if (a == "--to") options.To = Utf8ToGbk(value());
    else if (a == "--photos") options.Photos = true;
    else if (a == "--plain-order") options.SeatOrder = false;
    else if (a == "--out") out = value();
    else if (a == "--printer") printer = Utf8ToGbk(value());
    else if (a == "--quiet") quiet = true;
    else return UsageError("print: unknown option " + a);
    if (a == "--printer") toPrinter = true;
  }
  if (out.empty() == !toPrinter) return UsageError("print: --out or --printer is needed, not both");
  const TfrOutputFormat* format = toPrinter ? nullptr : FindOutputFormat(out);
  if (!toPrinter && format == nullptr)
    return UsageError("print: --out must name a " + OutputFormatList(TfrOutputUse::Pages) + " file");
  // The installation: the program's own folder unless given, where the
  // templates (报表/), the ini file with the photo folder and, by default,
  // the exam database are.
  if (!home.empty()) UseHome(home);
  if (url.empty()) url = "sqlite:" + GbkToUtf8(HostExeDir()) + "exam.db";

  std::unique_ptr<HostConnection> connection = HostConnection::Open(url);
  HeadlessProgress progress(true);
  ProgressWindowScope progressScope(progress);
  // On a printer the sheets are laid out for its paper: the engine starts on
  // the system's printers before the templates are read. A file is laid out
  // for the virtual printer's paper, the same on every machine, and needs
  // neither the printer system nor, unless it is drawn through Qt, a GUI
  // application.
  std::unique_ptr<QGuiApplication> app;
  if (toPrinter || format->NeedsGui) app = MakeGuiApp();
  if (toPrinter) StartPrinting();
  const HeadlessPrintTimes times = PrintHeadless(connection.get(), options, [&](TfrReport& report) {
    if (!toPrinter) {
      format->WritePages(report, out, {});
      return;
    }
    TfrPrintTarget target;
    target.PrinterName = printer;
    PrintReportTo(report, TfrPrintChoice{}, target);
    if (report.Cancelled) throw Error("打印已取消"_gbk);
  });
  if (toPrinter) out = "printer " + GbkToUtf8(printer);
  // The sheets are valid without what is missing, so these warn only.
  for (const std::string& warning : times.Warnings)
    std::fprintf(stderr, "talven print: %s\n", GbkToUtf8(warning).c_str());
  if (!quiet)
    std::fprintf(stderr,
                 "talven print: %s: %d candidates, %d pages (collection %.3f s, preparation %.3f s, output %.3f s)\n",
                 out.c_str(), times.Candidates, times.Pages, times.Collection, times.Preparation, times.Output);
  return 0;
}

}  // namespace

TALVEN_COMMAND(print, "print",
               "print [--home DIR] [--db URL] [--centre CODE] [--from N --to M] [--photos] [--plain-order] [--quiet] "
               "--out OUT.pdf|OUT.frp|OUT.xlsx",
               "print the sign-in sheets of a test centre's rooms as the window's 打印 does, into a file",
               RunPrint, kPrintHelp);

}  // namespace talven::app
