/*
 * Connects Qt's printer support to the engine's report actions, and prints prepared pages to a
 * system printer by name or to a PDF file. InstallSystemPrintActions stores the print dialog, the
 * printer switch, the print run and the page setup in ReportActions(). ShowPageSetup seeds the
 * page-setup dialog from the adapter's paper and the first prepared page's margins, then writes
 * the result into every report page of the template. PrintReportTo either selects a named printer
 * and runs PrintPrepared, or hands the run to the PDF path.
 */
#include "report/print/qt/printing.h"

#include <QApplication>
#include <QCoreApplication>

#include "base/error.h"
#include "base/text.h"
#include "qtui/qt_ui.h"
#include "report/model/report.h"
#include "report/pages/prepared_pages.h"
#include "report/print/print_run.h"
#include "report/print/printer.h"
#include "report/print/qt/page_setup_form.h"
#include "report/print/qt/progress_form.h"
#include "report/print/qt/print_form.h"
#include "report/print/qt/qt_printer_system.h"

namespace talven {

namespace {

// The search checks each adapter name except the virtual printer. After SelectIndex, the adapter's
// index must equal i, otherwise the printer is taken as unusable. Only a selection that succeeds
// is written to the report's PrinterName.
void SelectPrinterNamed(TfrReport& report, const std::string& name) {
  TfrPrinter& printer = Printer();
  const std::vector<std::string>& names = printer.PrinterNames();
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    if (i == printer.VirtualIndex() || names[static_cast<std::size_t>(i)] != name) continue;
    printer.SelectIndex(i);
    if (printer.PrinterIndex() != i) throw Error("打印机无法使用: "_gbk + name);
    report.PrinterName = name;
    return;
  }
  std::string known;
  // The names listed in the error are those before VirtualIndex. For example, with names {A, B,
  // virtual} and VirtualIndex 2 the list is "A, B", and with VirtualIndex 0 the message says there
  // are no printers.
  for (int i = 0; i < printer.VirtualIndex(); ++i) known += (known.empty() ? "" : ", ") + names[static_cast<std::size_t>(i)];
  throw Error("没有这台打印机: "_gbk + name + (known.empty() ? "（系统中没有打印机）"_gbk : "（现有: "_gbk + known + "）"_gbk));
}

}  // namespace

void InstallSystemPrintActions() {
  TfrReportActions& actions = ReportActions();
  // A positive VirtualIndex means at least one real printer name comes before the virtual one.
  actions.HasPrinters = [] { return Printer().VirtualIndex() > 0; };
  actions.PrintDialog = ShowPrintForm;
  actions.SwitchPrinter = SwitchPrinter;
  // Without a QApplication, for example under a bare QCoreApplication, the run prints directly
  // with no progress window.
  actions.PrintPrepared = [](TfrReport& report, const TfrPrintChoice& c) {
    // From a window, the run shows its pages in the progress window, whose
    // cancel button stops it.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
      TfrProgressForm window(OwnerWindow(), &report);
      // The scope lasts for the whole PrintPrepared call, so the run reports to this window and
      // its cancel button for the whole run.
      ProgressWindowScope scope(window);
      return PrintPrepared(report, c.PageList, c.Copies, c.OddEven, c.Collate);
    }
    PrintPrepared(report, c.PageList, c.Copies, c.OddEven, c.Collate);
  };
  actions.PageSetup = ShowPageSetup;
}

bool ShowPageSetup(TfrReport& report) {
  TfrPrinter& printer = Printer();
  TfrEMFPages& pages = PreparedPagesOf(report);
  // The margins come from the first prepared page. With no prepared pages they are all zero.
  const TfrRect m = pages.PageCount() > 0 ? pages.PageAt(0).Margins : TfrRect{};
  TfrPageSetupChoice choice;
  choice.PaperCode = printer.CurPaperCode();
  // The choice holds the sheet upright. In landscape the adapter's width and height are swapped,
  // so a landscape A4 sheet of 2970 × 2100 becomes 2100 × 2970.
  const bool across = printer.CurOrientation() == poLandscape;
  choice.Orientation = across ? poLandscape : poPortrait;
  choice.PaperWidth = across ? printer.CurPaperHeight() : printer.CurPaperWidth();
  choice.PaperHeight = across ? printer.CurPaperWidth() : printer.CurPaperHeight();
  choice.LeftMargin = m.Left;
  choice.TopMargin = m.Top;
  choice.RightMargin = m.Right;
  choice.BottomMargin = m.Bottom;
  if (!ShowPageSetupForm(OwnerWindow(), choice)) return false;

  const bool custom = choice.PaperCode == kCustomPaper;
  const bool chosenAcross = choice.Orientation == poLandscape;
  // For a custom paper the upright size is turned back to the sheet as printed: an upright 2100 ×
  // 2970 in landscape gives a width of 2970 and a height of 2100. A paper from the table passes 0
  // × 0 together with its code.
  const int width = custom ? (chosenAcross ? choice.PaperHeight : choice.PaperWidth) : 0;
  const int height = custom ? (chosenAcross ? choice.PaperWidth : choice.PaperHeight) : 0;
  for (const auto& page : report.TemplatePages) {
    // Only pages of type ptReport take the margins and the paper. The printer's current bin is
    // carried over unchanged.
    if (page->Type != ptReport) continue;
    page->LeftMargin = choice.LeftMargin;
    page->TopMargin = choice.TopMargin;
    page->RightMargin = choice.RightMargin;
    page->BottomMargin = choice.BottomMargin;
    page->SetPaper(choice.PaperCode, width, height, printer.CurBin(), choice.Orientation);
  }
  return true;
}

TfrPdfJobs PrintReportTo(TfrReport& report, const TfrPrintChoice& choice, const TfrPrintTarget& target) {
  // An empty PdfFile means printing to a printer. With an empty printer name the printer already
  // selected is used.
  if (target.PdfFile.empty()) {
    if (!target.PrinterName.empty()) SelectPrinterNamed(report, target.PrinterName);
    PrintPrepared(report, choice.PageList, choice.Copies, choice.OddEven, choice.Collate);
    return {};
  }
  return PrintPreparedToPdf(report, choice, target.PdfFile);
}

}  // namespace talven
