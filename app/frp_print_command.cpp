// talven frp print: a prepared-report file printed headless through the
// print run, on a printer or into a PDF file.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "app/command_files.h"
#include "app/desktop_part.h"
#include "app/frp_print_command.h"
#include "base/convert.h"
#include "base/error.h"
#include "base/text.h"
#include "report/model/report.h"
#include "report/pages/prepared_pages.h"
#include "report/print/file/pdf_file_printer.h"
#include "report/print/print_run.h"
#include "report/start/engine_start.h"

namespace talven::app {

namespace {

// Prints a prepared report headless on a printer (the system's default
// unless named) or into a PDF file, through the print run.
int RunFrpPrint(const Options& options) {
  TfrPrintTarget target;
  TfrPrintChoice choice;
  choice.Collate = options.Has("--collate");
  target.PrinterName = Utf8ToGbk(Utf8(options.Value("--printer")));
  target.PdfFile = options.Value("--out");
  if (auto pages = options.Find("--pages")) choice.PageList = Utf8ToGbk(Utf8(*pages));
  if (auto copies = options.Find("--copies")) choice.Copies = StrToInt(*copies);
  // Of --odd and --even the last one given holds.
  for (const auto& [name, value] : options.Given()) {
    if (name == "--odd") choice.OddEven = oeOdd;
    if (name == "--even") choice.OddEven = oeEven;
  }
  if (options.Operands().empty()) return UsageError("frp print: which prepared-report file?");
  const std::string* file = &options.Operands()[0];
  if (!target.PdfFile.empty() && !target.PrinterName.empty())
    return UsageError("frp print: --printer or --out, not both");

  // A file needs neither a GUI application nor the printer system.
  const bool toFile = !target.PdfFile.empty();
  if (!toFile && SystemPrinters() == nullptr) return RunInDesktopPart();
  const int defaultPrinter = toFile ? -1 : SystemPrinters()->Start();
  if (toFile) StartReportEngine();
  TfrReport report;
  LoadCommandPrepared(report, *file);
  TfrPrinter& printer = Printer();
  // A report laid out on the virtual printer prints on the default one.
  if (!toFile && target.PrinterName.empty() && printer.IsVirtual()) {
    if (printer.VirtualIndex() == 0) throw Error("没有可用的打印机"_gbk);
    printer.SelectIndex(std::max(0, defaultPrinter));
  }
  TfrPdfJobs jobs;
  if (toFile) jobs = PrintPreparedToPdf(report, choice, target.PdfFile);
  else SystemPrinters()->Print(report, choice, target.PrinterName);
  if (report.Cancelled) return 1;
  if (!target.PdfFile.empty()) {
    int sheets = 0;
    for (const auto& job : jobs) sheets += job.Sheets;
    std::printf("%s: %d sheet(s) in %zu job(s)\n", target.PdfFile.c_str(), sheets, jobs.size());
  } else {
    std::printf("sent to %s\n", GbkToUtf8(printer.PrinterNames().at(static_cast<std::size_t>(printer.PrinterIndex()))).c_str());
  }
  return 0;
}

}  // namespace

Verb FrpPrintVerb() {
  return {"print", "print a prepared report on a printer or into a PDF file, through the print run",
          {.usage = "frp print FILE.frp [--printer NAME | --out X.pdf] [--pages LIST] [--copies N] [--collate] "
                    "[--odd|--even]",
           .options = {{"--printer", "NAME", "the printer (default: the system's default printer)",
                        OptionKind::Value, Completion::Printer},
                       {"--out", "X.pdf", "print into this PDF file instead", OptionKind::Value, Completion::File,
                        "pdf"},
                       {"--pages", "LIST", "the pages, as in 1,3,5-12 (default: every page)", OptionKind::Value},
                       {"--copies", "N", "copies of each page (default 1)", OptionKind::Value},
                       {"--collate", nullptr, "whole copies one after the other"},
                       {"--odd", nullptr, "the odd pages only"},
                       {"--even", nullptr, "the even pages only"}},
           .operands = {"FILE.frp", 1, Completion::File, "frp"}},
          RunFrpPrint};
}

}  // namespace talven::app
