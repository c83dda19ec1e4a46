// The preview window's view: the zoom, laying the pages out for the page
// area, the current page and the scroll bars.
#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

#include "base/rounding.h"
#include "report/preview/preview_form.h"
#include "report/preview/preview_form_parts.h"
#include "report/render/canvas.h"

namespace talven {

using preview::Text;

// ---- the view

void TfrPreviewForm::ResetView(bool reset) {
  // The zoom comes from the engine's shared state; with reset true the scroll bars go to 0 under
  // QSignalBlocker, so VScrolled and HScrolled neither scroll the area nor change the current
  // page.
  const TfrZoomState& zoom = EngineZoomState();
  factor_ = zoom.Factor;
  mode_ = zoom.Mode;
  CheckZoomItem();
  if (reset) {
    currentPage_ = 1;
    offsetX_ = offsetY_ = prevX_ = prevY_ = 0;
    highlight_ = false;
    const QSignalBlocker h(HScrollBar), v(VScrollBar);
    HScrollBar->setValue(0);
    VScrollBar->setValue(0);
  }
  UpdateStatus();
  RelayoutPages();
  if (pages_) {
    // Each page is marked out of view and drawn into an empty rectangle, the same step FindNext
    // takes for a page without a match, so no page stays loaded until it is painted again.
    for (int i = 0; i < pages_->PageCount(); ++i) {
      pages_->PageAt(i).InView = false;
      pages_->DrawPage(i, ScratchCanvas(), TfrRect{});
    }
  }
  RemovePageItem->setEnabled(pages_ && pages_->PageCount() > 1);
  PBox->update();
}

int TfrPreviewForm::AreaWidth() const { return PBox->width(); }
int TfrPreviewForm::AreaHeight() const { return PBox->height(); }

void TfrPreviewForm::CheckZoomItem() {
  // Zoom actions carry 1 to 3 for the fitting modes or a percentage; factor 1.25 in percent mode
  // checks the action tagged 125.
  const int tag = mode_ == zmPercent ? RoundHalfEven(factor_ * 100) : mode_;
  for (QAction* a : ZoomGroup->actions()) a->setChecked(a->data().toInt() == tag);
}

void TfrPreviewForm::RelayoutPages() {
  if (!pages_ || pages_->PageCount() == 0) return;
  paintAllowed_ = false;
  // A current page past the end is brought back into range, e.g. page 7 of 5 becomes 5; in a
  // fitting mode that page decides the factor.
  currentPage_ = std::clamp(currentPage_, 1, pages_->PageCount());
  const TfrPreparedPage& reference = pages_->PageAt(currentPage_ - 1);
  factor_ = ZoomFactorFor(mode_, factor_, AreaWidth(), AreaHeight(), reference);
  CheckZoomItem();
  ZoomBtn->setText(QString::number(RoundHalfEven(factor_ * 100)) + QLatin1Char('%'));
  const TfrLayoutExtent extent = LayoutPages(*pages_, factor_, mode_, AreaWidth());
  {
    // keepCurrent_ stops VScrolled from picking a new current page while setRange moves the value.
    keepCurrent_ = true;
    const int h = ScrollRange(extent.Right, AreaWidth()), v = ScrollRange(extent.Bottom, AreaHeight());
    HScrollBar->setRange(0, h);
    HScrollBar->setEnabled(h > 0);
    VScrollBar->setRange(0, v);
    VScrollBar->setEnabled(v > 0);
    keepCurrent_ = false;
  }
  if (isVisible()) PBox->setFocus();
  ScrollToCurrentPage();
  paintAllowed_ = true;
  PBox->update();
}

void TfrPreviewForm::PageAreaResized() { RelayoutPages(); }

void TfrPreviewForm::UpdateStatus() {
  if (!pages_ || pages_->PageCount() == 0) {
    Label1->clear();
    return;
  }
  Label1->setText(Text("页") + QLatin1Char(' ') + QString::number(currentPage_) + QLatin1Char('/') +
                  QString::number(pages_->PageCount()));
}

void TfrPreviewForm::ScrollToCurrentPage() {
  if (!pages_ || currentPage_ < 1 || currentPage_ > pages_->PageCount()) return;
  keepCurrent_ = true;
  VScrollBar->setValue(pages_->PageAt(currentPage_ - 1).LayoutRect.Top - 10);
  keepCurrent_ = false;
}

void TfrPreviewForm::ShowPage(int page) {
  if (!pages_ || pages_->PageCount() == 0) return;
  currentPage_ = std::clamp(page, 1, pages_->PageCount());
  UpdateStatus();
  ScrollToCurrentPage();
}

void TfrPreviewForm::VScrolled(int position) {
  // Moving down by 30 gives dy -30, shifting the painted pixels up so only the uncovered strip is
  // repainted.
  const int dy = prevY_ - position;
  prevY_ = position;
  offsetY_ = -position;
  if (dy != 0) PBox->scroll(0, dy);
  if (!keepCurrent_ && pages_) {
    // Checking 11 pixels down, one below where ScrollToCurrentPage puts a page's top, keeps the
    // page scrolled to as the current one; a negative result changes nothing.
    const int page = PageCrossing(*pages_, 11 + position);
    if (page >= 0) currentPage_ = page + 1;
  }
  UpdateStatus();
}

void TfrPreviewForm::HScrolled(int position) {
  const int dx = prevX_ - position;
  prevX_ = position;
  offsetX_ = -position;
  if (dx != 0) PBox->scroll(dx, 0);
}

void TfrPreviewForm::ChooseZoom(int tag) {
  if (tag >= 1 && tag <= 3) {
    mode_ = tag;
  } else {
    mode_ = zmPercent;
    // Any tag outside 1 to 3 is a percentage, 150 giving factor 1.5.
    factor_ = tag / 100.0;
  }
  {
    const QSignalBlocker block(HScrollBar);
    HScrollBar->setValue(0);
  }
  offsetX_ = prevX_ = 0;
  CheckZoomItem();
  RelayoutPages();
  // Stored back so ResetView and the next preview start at this zoom.
  EngineZoomState() = {factor_, mode_};
  PBox->update();
}

}  // namespace talven
