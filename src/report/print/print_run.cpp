/*
 * Prints a report's prepared pages on the selected system printer, and switches the report's
 * printer. PrintPrepared builds a PrintRun and runs its Job either directly or inside the modal
 * progress window. Job walks the selected pages once per collated copy, and PrintPage puts each
 * one on paper. A print job is opened lazily and closed whenever a page needs other paper, because
 * the adapter cannot change paper during a job. Any failure or cancel goes through Abandon, which
 * drops an open job, and PrinterTargetRect maps a page onto the job canvas in device pixels.
 */
#include "report/print/print_run.h"

#include <exception>
#include <vector>

#include "base/error.h"
#include "base/rounding.h"
#include "base/text.h"
#include "base/ui.h"
#include "report/engine/progress.h"
#include "report/model/prepare_state.h"
#include "report/model/run_context.h"
#include "report/model/report.h"
#include "report/pages/page_list.h"
#include "report/pages/prepared_pages.h"
#include "report/print/printer.h"

namespace talven {

namespace {

// Every template page takes its own paper again from the selected printer.
void ApplyPagePapers(TfrReport& report, TfrPrinter& printer) {
  // Code -1 matches no page's code, so nothing remembered from the previous printer makes the
  // pages' new paper look already set.
  printer.ForgetPaper();
  for (const auto& page : report.TemplatePages)
    page->SetPaper(page->Size, page->PaperWidth, page->PaperHeight, page->PaperSource, page->Orientation);
}

void SelectForReport(TfrReport& report, TfrPrinter& printer, int index) {
  printer.SelectIndex(index);
  // SelectIndex returns quietly for an index out of range and falls back to the virtual printer
  // when the system refuses; either way the index differs and the switch counts as failed.
  if (printer.PrinterIndex() != index) throw Error("the printer cannot be read");
  report.PrinterName = printer.PrinterNames().at(static_cast<std::size_t>(index));
  ApplyPagePapers(report, printer);
}

std::int32_t Scaled(std::int32_t margin, std::int32_t dev, std::int32_t units) {
  // Example: a margin of 36 units, with 4800 printable pixels over 720 units, gives 240 pixels; a
  // zero unit count yields 0 instead of dividing by zero.
  return units != 0 ? RoundHalfEven(static_cast<double>(margin) * dev / units) : 0;
}

class PrintRun {
 public:
  // Fewer than one copy is taken as one.
  PrintRun(TfrReport& report, const std::string& pageList, int copies, int oddEven, bool collate)
      : report_(report), pages_(PreparedPagesOf(report)), printer_(Printer()), pageList_(pageList),
        copies_(copies < 1 ? 1 : copies), oddEven_(oddEven), collate_(collate) {}

  void Job();
  // Drops an open job after a failure; the printer is free again.
  void Abandon() noexcept;

 private:
  void BeginJob();
  void EndJob();
  void PrintPage(int index);
  void Progress(int n);

  TfrReport& report_;
  TfrEMFPages& pages_;
  TfrPrinter& printer_;
  PrinterSystem* system_ = nullptr;
  std::string pageList_;
  int copies_, oddEven_;
  bool collate_;
  std::string title_;
  // Copies of each page that the run prints itself, when the printer cannot.
  int ownCopies_ = 1;
  // True from BeginJob until EndJob or Abandon; PrintPage uses it to choose between a new sheet
  // and a new job.
  bool jobOpen_ = false;
};

void PrintRun::Job() {
  // The first test refuses runs on the virtual printer; Attach then re-reads the printer list from
  // the system and may itself fall back to the virtual printer, hence the second test.
  if (printer_.IsVirtual() || printer_.System() == nullptr) throw Error("没有可用的打印机"_gbk);
  printer_.Attach(printer_.System());
  system_ = printer_.System();
  if (printer_.IsVirtual()) throw Error("没有可用的打印机"_gbk);
  const std::vector<bool> selected = SelectedPages(pageList_, pages_.PageCount());
  // Nothing prepared: nothing to put on paper.
  if (pages_.PageCount() == 0) return;

  TfrPreparedPage& first = pages_.PageAt(0);
  // The first page's paper is forced onto the printer and its metrics filled before OnPrintReport
  // runs, so the handler sees the printer as the run will begin.
  printer_.SetPaper(first.SheetCode, first.SheetWidth, first.SheetHeight, first.SheetBin, first.SheetOrientation,
                    true);
  printer_.FillMetrics(first.Metrics);
  title_ = report_.Title.empty() ? std::string(kUntitled) : report_.Title;
  if (report_.OnPrintReport) report_.OnPrintReport();
  const int printerCopies = collate_ ? 1 : copies_;
  // With collation the printer makes one copy and Job repeats the whole selection; without it the
  // printer is asked for all copies, and if it refuses, PrintPage repeats each page itself.
  // Example: 3 uncollated copies on a refusing printer give ownCopies_ 3 and one pass; collated
  // they give 3 passes of one copy each.
  ownCopies_ = system_->SetCopies(printerCopies) ? 1 : printerCopies;

  const int passes = collate_ ? copies_ : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int i = 0; i < pages_.PageCount(); ++i) {
      if (!selected[static_cast<std::size_t>(i)]) continue;
      PrintPage(i);
      // Checked after each page, once its events have been processed; a cancel drops the open job
      // instead of ending it.
      if (report_.Cancelled) {
        Abandon();
        return;
      }
    }
  }
  // A selection that skipped every page never opened a job, so there is nothing to end.
  if (jobOpen_) EndJob();
}

// A job begins with the first sheet that goes into it, so that a selection
// that prints nothing hands the printer no job, and no blank sheet.
void PrintRun::BeginJob() {
  system_->BeginJob(title_);
  // Set only after the system's BeginJob returns, so a refused job leaves jobOpen_ false.
  jobOpen_ = true;
  SetPrinterCanvas(system_->JobCanvas());
}

void PrintRun::EndJob() {
  // The canvas is cleared and jobOpen_ reset before the system closes the job, so both hold even
  // when EndJob throws.
  SetPrinterCanvas(nullptr);
  jobOpen_ = false;
  system_->EndJob();
}

void PrintRun::Abandon() noexcept {
  // AbortJob is only called while the system reports a job printing, and its errors are swallowed
  // because Abandon runs inside catch handlers.
  SetPrinterCanvas(nullptr);
  jobOpen_ = false;
  try {
    if (system_ != nullptr && system_->Printing()) system_->AbortJob();
  } catch (...) {
  }
}

void PrintRun::PrintPage(int index) {
  const int number = index + 1;
  // Parity is that of the 1-based page number: with oeOdd, index 1 (page 2) is skipped.
  if (oddEven_ == oeOdd && number % 2 == 0) return;
  if (oddEven_ == oeEven && number % 2 == 1) return;

  TfrPreparedPage& p = pages_.PageAt(index);
  // ownCopies_ is 1 unless the printer refused to make the copies itself.
  for (int copy = 0; copy < ownCopies_; ++copy) {
    if (printer_.PaperMatches(p.SheetCode, p.SheetWidth, p.SheetHeight, p.SheetBin, p.SheetOrientation)) {
      if (jobOpen_) {
        system_->NewPage();
        SetPrinterCanvas(system_->JobCanvas());
      } else {
        BeginJob();
      }
    } else {
      // The adapter's SetPaper does nothing while a job is printing, so the open job must end
      // before the new paper is set; the page then starts a job of its own.
      if (jobOpen_) EndJob();
      printer_.SetPaper(p.SheetCode, p.SheetWidth, p.SheetHeight, p.SheetBin, p.SheetOrientation, true);
      BeginJob();
    }
    Canvas* canvas = PrinterCanvas();
    if (canvas == nullptr) throw Error("the print job has no canvas");
    // Metrics are refreshed for the paper now on the printer, because PrinterTargetRect reads
    // them.
    printer_.FillMetrics(p.Metrics);
    p.InView = true;
    pages_.DrawPage(index, *canvas, PrinterTargetRect(p));
    p.InView = false;
    pages_.DrawPage(index, *canvas, TfrRect{});
  }
  Progress(number);
  // Events are handled after every page, before Job checks Cancelled.
  CurrentProgressWindow().ProcessEvents();
}

void PrintRun::Progress(int n) {
  // A report handler takes the progress in place of the window; the label is only updated when
  // ShowProgress is set.
  if (report_.OnProgress) report_.OnProgress(n);
  else if (report_.ShowProgress) CurrentProgressWindow().SetLabel("正在打印页:"_gbk + " " + std::to_string(n));
}

}  // namespace

bool SwitchPrinter(TfrReport& report, int oldIndex, int newIndex) {
  TfrPrinter& printer = Printer();
  try {
    SelectForReport(report, printer, newIndex);
    return true;
  } catch (const std::exception&) {
    // On failure the user is told, the previous printer is selected again, and false is returned;
    // PrinterName changes only on a selection that succeeded.
    CurrentUi().MessageBox("所选打印机错误"_gbk, "错误"_gbk, MB_OK | MB_ICONERROR);
    try {
      SelectForReport(report, printer, oldIndex);
    } catch (const std::exception&) {
      // The old printer was usable a moment ago; if it no longer is, the
      // adapter stays where it fell back to.
    }
    return false;
  }
}

void PrintPrepared(TfrReport& report, const std::string& pageList, int copies, int oddEven, bool collate) {
  TfrRunScope scope(&report);
  EngineState().CurrentReport = &report;
  EngineState().MasterReport = &report;
  // Cleared so that a cancel left from an earlier run does not stop this one at its first page.
  report.Cancelled = false;
  PrintRun run(report, pageList, copies, oddEven, collate);
  // Any exception from Job drops the open job before it propagates.
  const auto guarded = [&run] {
    try {
      run.Job();
    } catch (...) {
      run.Abandon();
      throw;
    }
  };
  // A report with its own progress handler, or with progress hidden, runs without the window.
  if (report.OnProgress || !report.ShowProgress) return guarded();

  TfrProgressWindow& window = CurrentProgressWindow();
  std::string caption = "正在准备报表"_gbk;
  if (!report.Title.empty()) caption += " - " + report.Title;
  window.SetCaption(caption);
  window.SetLabel("正在打印页:"_gbk);
  // The job runs inside the window's loop; its error comes out after the
  // window has closed.
  std::exception_ptr failure;
  window.RunModal([&] {
    try {
      guarded();
    } catch (...) {
      failure = std::current_exception();
    }
    // A cancelled run closes as the cancel button left it.
    window.Close(failure == nullptr && !report.Cancelled);
  });
  // The caller gets the job's exception only after the modal loop has returned.
  if (failure) std::rethrow_exception(failure);
}

TfrRect PrinterTargetRect(const TfrPreparedPage& p) {
  const TfrPrinterMetrics& m = p.Metrics;
  // The canvas origin sits at the printable area's corner, so the whole sheet starts at minus the
  // offset: an offset of 100 on a 5000-pixel sheet gives left -100 and right 4900. Otherwise the
  // margins, in report units, are scaled into the printable area.
  if (p.KeepMargins)
    return {-m.OffsetXDev, -m.OffsetYDev, m.PaperWidthDev - m.OffsetXDev, m.PaperHeightDev - m.OffsetYDev};
  return {Scaled(p.Margins.Left, m.PrintWidthDev, m.PrintWidthUnits),
          Scaled(p.Margins.Top, m.PrintHeightDev, m.PrintHeightUnits),
          m.PrintWidthDev - Scaled(p.Margins.Right, m.PrintWidthDev, m.PrintWidthUnits),
          m.PrintHeightDev - Scaled(p.Margins.Bottom, m.PrintHeightDev, m.PrintHeightUnits)};
}

}  // namespace talven
