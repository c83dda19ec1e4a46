// Printing from the preview and the page setup, with the pages prepared
// again when the printer or the paper changes.
#include <QToolButton>

#include "base/text.h"
#include "base/ui.h"
#include "report/engine/progress.h"
#include "report/model/printer_adapter.h"
#include "report/pages/report_actions.h"
#include "report/preview/preview_form.h"
#include "report/preview/preview_form_parts.h"
#include "report/print/qt/progress_form.h"

namespace talven {

bool TfrPreviewForm::PrepareAgain() {
  const TfrReportActions& actions = ReportActions();
  if (report_ == nullptr || !actions.PrepareReport) return false;
  // The report prepares into the empty list it holds; the pages shown stay
  // until the new ones are there. Its progress shows in a window over this
  // one unless the program has put a window of its own in place.
  PreparedPagesOf(*report_).Clear();
  std::unique_ptr<TfrProgressForm> progress;
  std::unique_ptr<ProgressWindowScope> progressScope;
  if (dynamic_cast<HeadlessProgress*>(&CurrentProgressWindow()) != nullptr) {
    progress = std::make_unique<TfrProgressForm>(this, report_);
    progressScope = std::make_unique<ProgressWindowScope>(*progress);
  }
  if (!actions.PrepareReport(*report_)) {
    PreparedPagesOf(*report_).Clear();
    return false;
  }
  TakePages();
  shownFile_.clear();
  highlight_ = false;
  search_.Page = 0;
  search_.Record = 0;
  search_.Found = false;
  paintErrorShown_ = false;
  return true;
}

void TfrPreviewForm::PrintBtnClick() {
  if (report_ == nullptr || !PrintBtn->isEnabled()) return;
  const TfrReportActions& actions = ReportActions();
  if (!actions.HasPrinters || !actions.HasPrinters() || !actions.PrintPrepared) return;
  RunShowingErrors([&] {
    const TfrPrinterAdapter* printer = EnginePrinter();
    const int oldIndex = printer != nullptr ? printer->PrinterIndex() : -1;
    TfrPrintChoice choice;
    choice.Copies = report_->DefaultCopies;
    choice.Collate = report_->DefaultCollate;
    choice.PrinterIndex = oldIndex;
    if (report_->ShowPrintDialog) {
      if (!actions.PrintDialog || !actions.PrintDialog(*report_, currentPage_, choice)) return;
    }
    if (report_->RebuildPrinter && choice.PrinterIndex != oldIndex && report_->Rebuildable) {
      if (actions.SwitchPrinter && !actions.SwitchPrinter(*report_, oldIndex, choice.PrinterIndex)) return;
      if (!PrepareAgain()) return;
    }
    {
      Handover handover(*this);
      actions.PrintPrepared(*report_, choice);
    }
    ResetView(false);
  });
}

void TfrPreviewForm::PageSetupBtnClick() {
  if (report_ == nullptr || !PageSetupBtn->isEnabled()) return;
  const TfrReportActions& actions = ReportActions();
  if (!actions.PageSetup) return;
  // Pages read from a file have no template behind them to prepare again
  // from: a new paper or new margins could not reach them. Say so rather
  // than let the dialog change nothing.
  if (!report_->Rebuildable) {
    const std::string why = "这些页是从报表文件打开的，不能按新的纸张和页边距重新生成；"_gbk +
                            "打印时用文件中的纸张和页边距。"_gbk;
    CurrentUi().MessageBox(why, "信息"_gbk, MB_OK | MB_ICONINFORMATION);
    return;
  }
  RunShowingErrors([&] {
    bool changed = false;
    {
      // The dialog starts from the margins of the first prepared page: the
      // report sees the pages while the window keeps showing them, until
      // new pages are ready.
      const std::shared_ptr<TfrEMFPages> empty = report_->PreparedPages;
      report_->PreparedPages = pages_ ? pages_ : empty;
      struct Lent {
        TfrReport& report;
        const std::shared_ptr<TfrEMFPages>& empty;
        ~Lent() { report.PreparedPages = empty ? empty : std::make_shared<TfrEMFPages>(&report); }
      } lent{*report_, empty};
      changed = actions.PageSetup(*report_);
    }
    if (!changed) return;
    PrepareAgain();
    ResetView(true);
  });
}

}  // namespace talven
