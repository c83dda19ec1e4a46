// Finding text in the preview: the find dialog, the search from the first
// or the current page, F3, and the match brought into view.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include "base/rounding.h"
#include "base/ui.h"
#include "qtui/qt_ui.h"
#include "report/preview/preview_form.h"
#include "report/preview/preview_search_form.h"

namespace talven {

void TfrPreviewForm::FindBtnClick() {
  if (report_ == nullptr) return;
  TfrPreviewSearchForm form(this);
  if (!AskFind(form)) return;
  RunShowingErrors([&] { StartFind(FromQt(form.Edit1->text()), form.CB1->isChecked(), form.RB1->isChecked()); });
}

bool TfrPreviewForm::AskFind(TfrPreviewSearchForm& form) { return form.exec() == QDialog::Accepted; }

// ---- find

void TfrPreviewForm::StartFind(const std::string& text, bool caseSensitive, bool fromFirstPage) {
  if (text.empty() || !pages_) return;
  const int lastPage = search_.Page, lastRecord = search_.Record;
  search_.SetText(text, caseSensitive);
  if (!fromFirstPage) {
    // From the current page; on the page of the last search, after its
    // match.
    search_.Page = currentPage_ - 1;
    search_.Record = lastPage == currentPage_ - 1 ? lastRecord : 0;
  }
  paintAllowed_ = false;
  bool found = false;
  try {
    BusyCursor busy;
    found = FindNext(*pages_, search_);
  } catch (...) {
    paintAllowed_ = true;
    PBox->update();
    throw;
  }
  paintAllowed_ = true;
  if (found) ShowMatch();
  PBox->update();
}

void TfrPreviewForm::FindNextText() {
  if (search_.Text.empty() || !pages_) return;
  if (search_.Page != currentPage_ - 1) {
    search_.Page = currentPage_ - 1;
    search_.Record = 0;
  }
  paintAllowed_ = false;
  bool found = false;
  RunShowingErrors([&] {
    BusyCursor busy;
    found = FindNext(*pages_, search_);
  });
  paintAllowed_ = true;
  if (found) ShowMatch();
  PBox->update();
}

void TfrPreviewForm::ShowMatch() {
  currentPage_ = search_.FoundPage + 1;
  UpdateStatus();
  const TfrRect& page = pages_->PageAt(search_.FoundPage).LayoutRect;
  const TfrRect& b = search_.Bounds;
  const int h = RoundHalfEven((b.Bottom - b.Top) * factor_), w = RoundHalfEven((b.Right - b.Left) * factor_);
  const int ty = RoundHalfEven(b.Top * factor_) + 10, tx = RoundHalfEven(b.Left * factor_) + 10;
  keepCurrent_ = true;
  // The match comes into view at 10 pixels from the page's top and left, or
  // at the bottom and right of the area when it lies further in.
  VScrollBar->setValue(AreaHeight() - h < ty ? page.Top + ty + h - AreaHeight() - 10 : page.Top - 10);
  HScrollBar->setValue(AreaWidth() - w < tx ? page.Left + tx + w - AreaWidth() - 10 : page.Left - 10);
  keepCurrent_ = false;
  highlight_ = true;
  highlightPage_ = search_.FoundPage;
  highlightBounds_ = b;
}

}  // namespace talven
