// talven printers: the printers the report engine sees, with their papers
// and bins.
#include <cstdio>
#include <string>

#include "app/command.h"
#include "app/gui_app.h"
#include "base/text.h"
#include "report/print/printer.h"
#include "report/print/qt/printing.h"
#include "report/start/qt/start_printing.h"
#include "report/print/qt/qt_printer_system.h"

namespace talven::app {
namespace {

// Pairs names with codes from index from, stopping at the shorter list, e.g. "A4 (9), Letter (1)";
// when nothing is left it gives "-".
std::string Joined(const std::vector<std::string>& names, const std::vector<int>& codes, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < names.size() && i < codes.size(); ++i)
    out += (out.empty() ? "" : ", ") + GbkToUtf8(names[i]).str() + " (" + std::to_string(codes[i]) + ")";
  return out.empty() ? "-" : out;
}

int RunPrinters(const Options&) {
  const auto app = MakeGuiApp();

  QtPrinterSystem& system = StartPrinting();
  TfrPrinter& printer = Printer();
  // The real printers take the indices below VirtualIndex, so 0 means there are none and only the
  // virtual printer is left.
  if (printer.VirtualIndex() == 0) {
    std::printf("no printers: reports are laid out for the virtual printer %s\n",
                GbkToUtf8(VirtualPrinterName()).c_str());
    return 0;
  }
  const int defaultPrinter = system.DefaultPrinter();
  const std::vector<std::string> names = printer.PrinterNames();
  for (int i = 0; i < printer.VirtualIndex(); ++i) {
    printer.SelectIndex(i);
    // The default mark compares with the system's default index; -1 (no default) marks no printer.
    std::printf("%s%s\n", GbkToUtf8(names[static_cast<std::size_t>(i)]).c_str(), i == defaultPrinter ? "  (default)" : "");
    // Selecting can fail to take: when the printer is not the one asked for, its papers and bins
    // are not listed.
    if (printer.PrinterIndex() != i) {
      std::printf("  cannot be read\n");
      continue;
    }
    std::printf("  papers: %s\n", Joined(printer.PaperNames(), printer.PaperCodes(), 0).c_str());
    // Bins are listed from the second entry on, while papers start from the first.
    std::printf("  bins: %s\n", Joined(printer.BinNames(), printer.BinCodes(), 1).c_str());
  }
  return 0;
}

}  // namespace

TALVEN_COMMAND(printers, .name = "printers", .summary = "list the printers with their papers and bins",
               .syntax = {.usage = "printers"}, .run = RunPrinters);

}  // namespace talven::app
