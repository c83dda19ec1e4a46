// The preview's page area: the pages painted at the zoom with the match
// of the last search, and the mouse: links followed, the pages dragged, the
// wheel.
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "base/convert.h"
#include "base/error.h"
#include "base/file_name.h"
#include "base/rounding.h"
#include "base/ui.h"
#include "qtui/qt_ui.h"
#include "report/preview/preview_form.h"
#include "report/preview/preview_form_parts.h"
#include "report/render/canvas.h"
#include "report/render/qt/qt_canvas.h"

namespace talven {

using preview::Text;

namespace {

// Pages whose top lies this far below the top of the page area count as out
// of view without asking the region to paint.
constexpr int kViewDepth = 2000;

// The mouse cursors a report's hover event may choose (the engine's cursor
// numbers).
Qt::CursorShape CursorShape(int cursor) {
  switch (cursor) {
    case -1: return Qt::BlankCursor;
    case -3: return Qt::CrossCursor;
    case -4: return Qt::IBeamCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: return Qt::SizeHorCursor;
    case -10: return Qt::UpArrowCursor;
    case -11: return Qt::WaitCursor;
    case -12: return Qt::DragCopyCursor;
    case -13: case -18: return Qt::ForbiddenCursor;
    case -14: return Qt::SplitHCursor;
    case -15: return Qt::SplitVCursor;
    case -19: return Qt::BusyCursor;
    case -20: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case -22: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

QRect ToQRect(const TfrRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

TfrRect Offset(const TfrRect& r, int dx, int dy) {
  return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

}  // namespace

std::optional<int> LinkPage(const std::string& hint) {
  const std::size_t at = hint.find('@');
  if (at == std::string::npos || at + 1 >= hint.size()) return std::nullopt;
  const std::string digits = hint.substr(at + 1);
  // A decimal number only: what follows the at sign is not read as
  // hexadecimal or anything else.
  std::size_t i = 0;
  while (i < digits.size() && digits[i] == ' ') ++i;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) ++i;
  if (i == digits.size()) return std::nullopt;
  for (std::size_t j = i; j < digits.size(); ++j)
    if (digits[j] < '0' || digits[j] > '9') return std::nullopt;
  const std::optional<std::int32_t> n = TryStrToInt(digits);
  if (!n) return std::nullopt;
  return std::max(*n, 1);
}

// ---- the page area

TfrPBox::TfrPBox(TfrPreviewForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(QStringLiteral("PBox"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TfrPBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  form_.PaintPages(painter, event->region());
}

void TfrPBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  form_.PageAreaResized();
}

void TfrPBox::mousePressEvent(QMouseEvent* event) { form_.MouseDown(*this, *event); }
void TfrPBox::mouseMoveEvent(QMouseEvent* event) { form_.MouseMove(*this, *event); }
void TfrPBox::mouseReleaseEvent(QMouseEvent*) { form_.MouseUp(*this); }
void TfrPBox::mouseDoubleClickEvent(QMouseEvent*) { form_.DoubleClick(*this); }

void TfrPBox::wheelEvent(QWheelEvent* event) {
  wheelRest_ += event->angleDelta().y();
  const int notches = wheelRest_ / 120;
  wheelRest_ -= notches * 120;
  if (notches != 0) form_.WheelNotches(notches);
  event->accept();
}

// ---- painting

void TfrPreviewForm::PaintPages(QPainter& painter, const QRegion& region) {
  if (!paintAllowed_) return;
  if (!pages_ || pages_->PageCount() == 0) {
    painter.fillRect(region.boundingRect(), palette().color(QPalette::Button));
    return;
  }
  PaintSheets(painter, region);
  PaintPageContents(painter, region);
  painter.setClipRegion(region);
  PaintMatch(painter);
}

// Which pages are in view, the grey around them and each page's blank sheet
// with its border and shadow.
void TfrPreviewForm::PaintSheets(QPainter& painter, const QRegion& region) {
  const int count = pages_->PageCount();
  QRegion grey = region;
  for (int i = 0; i < count; ++i) {
    TfrPreparedPage& p = pages_->PageAt(i);
    const TfrRect r = Offset(p.LayoutRect, offsetX_, offsetY_);
    p.InView = !(r.Top > kViewDepth || r.Bottom < 0) && region.intersects(ToQRect(r));
    if (p.InView) grey -= ToQRect(r).adjusted(1, 1, -1, -1);
  }
  painter.setClipRegion(grey);
  painter.fillRect(region.boundingRect(), QColor(128, 128, 128));
  painter.setClipRegion(region);

  for (int i = 0; i < count; ++i) {
    const TfrPreparedPage& p = pages_->PageAt(i);
    if (!p.InView) continue;
    const TfrRect r = Offset(p.LayoutRect, offsetX_, offsetY_);
    const QRect q = ToQRect(r);
    painter.fillRect(q, Qt::white);
    painter.fillRect(QRect(q.left(), q.top(), q.width(), 1), Qt::black);
    painter.fillRect(QRect(q.left(), r.Bottom - 1, q.width(), 1), Qt::black);
    painter.fillRect(QRect(q.left(), q.top(), 1, q.height()), Qt::black);
    painter.fillRect(QRect(r.Right - 1, q.top(), 1, q.height()), Qt::black);
    // The shadow under and right of the page.
    painter.fillRect(QRect(r.Left + 1, r.Bottom, r.Right - r.Left - 1, 1), Qt::black);
    painter.fillRect(QRect(r.Right, r.Top + 2, 1, r.Bottom - r.Top - 1), Qt::black);
  }
}

// What the pages in view hold, each clipped to its sheet; the pages out of
// view let go of their objects.
void TfrPreviewForm::PaintPageContents(QPainter& painter, const QRegion& region) {
  const QRect exposed = region.boundingRect();
  QtCanvas canvas(painter, ProductionMetrics(), std::max(1, RoundHalfEven(96 * factor_)));
  for (int i = 0; i < pages_->PageCount(); ++i) {
    TfrPreparedPage& p = pages_->PageAt(i);
    if (!p.InView) {
      pages_->DrawPage(i, canvas, TfrRect{});
      continue;
    }
    const TfrRect r = Offset(p.LayoutRect, offsetX_, offsetY_);
    const QRect inside = ToQRect(r).adjusted(1, 1, -1, -1).intersected(exposed);
    canvas.SetClipRect(TfrRect{inside.left(), inside.top(), inside.right() + 1, inside.bottom() + 1});
    try {
      pages_->DrawPage(i, canvas, PageDrawRect(p, r, factor_));
    } catch (const std::exception& e) {
      ReportPaintError(i + 1, e);
    }
  }
  canvas.SetClipRect(std::nullopt);
}

// The match of the last search, inverted.
void TfrPreviewForm::PaintMatch(QPainter& painter) {
  if (!highlight_ || highlightPage_ < 0 || highlightPage_ >= pages_->PageCount() ||
      !pages_->PageAt(highlightPage_).InView)
    return;
  const TfrRect& page = pages_->PageAt(highlightPage_).LayoutRect;
  const TfrRect& b = highlightBounds_;
  const int x = page.Left + offsetX_ + RoundHalfEven(b.Left * factor_);
  const int y = page.Top + offsetY_ + RoundHalfEven(b.Top * factor_);
  const int w = RoundHalfEven((b.Right - b.Left) * factor_), h = RoundHalfEven((b.Bottom - b.Top) * factor_);
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.fillRect(QRect(x, y, w, h + 1), Qt::white);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TfrPreviewForm::ReportPaintError(int page, const std::exception& e) {
  // A damaged page draws what could be read; the message is shown once,
  // after the paint.
  if (paintErrorShown_) return;
  paintErrorShown_ = true;
  const std::string message = PageErrorText(page, PathToGbk(shownFile_), MessageOf(e));
  QMetaObject::invokeMethod(this, [message] { ShowErrorBox(message); }, Qt::QueuedConnection);
}

// ---- the mouse

void TfrPreviewForm::MouseDown(TfrPBox& box, QMouseEvent& event) {
  if (event.button() == Qt::RightButton) {
    ProcMenu->popup(event.globalPosition().toPoint());
    return;
  }
  if (event.button() != Qt::LeftButton || !pages_) return;
  highlight_ = false;
  const QPoint pos = event.position().toPoint();
  const int x = pos.x() - offsetX_, y = pos.y() - offsetY_;
  box.LastClickedPage = currentPage_;
  for (int i = 0; i < pages_->PageCount(); ++i) {
    const TfrPreparedPage& p = pages_->PageAt(i);
    if (!LayoutHolds(p, x, y)) continue;
    box.LastClickedPage = i + 1;
    const int px = RoundHalfEven((x - p.LayoutRect.Left) / factor_);
    const int py = RoundHalfEven((y - p.LayoutRect.Top) / factor_);
    std::string hint;
    int cursor = 0;
    bool hit = false;
    try {
      hit = pages_->HitTest(i, px, py, true, hint, cursor);
    } catch (const std::exception& e) {
      ShowErrorBox(PageErrorText(i + 1, PathToGbk(shownFile_), MessageOf(e)));
      return;
    }
    if (hit) {
      // A link to a page of the report jumps there; one past the end, or
      // one that names no page, does nothing.
      if (const std::optional<int> target = LinkPage(hint); target && *target <= pages_->PageCount())
        ShowPage(*target);
      PBox->update();
      return;
    }
  }
  box.Dragging = true;
  box.LastMouse = pos;
  currentPage_ = box.LastClickedPage;
  UpdateStatus();
  PBox->update();
}

void TfrPreviewForm::MouseMove(TfrPBox& box, QMouseEvent& event) {
  const QPoint pos = event.position().toPoint();
  if (box.Dragging) {
    HScrollBar->setValue(HScrollBar->value() + box.LastMouse.x() - pos.x());
    VScrollBar->setValue(VScrollBar->value() + box.LastMouse.y() - pos.y());
    box.LastMouse = pos;
    return;
  }
  if (!pages_) return;
  const int x = pos.x() - offsetX_, y = pos.y() - offsetY_;
  int cursor = 0;
  std::string hint;
  for (int i = 0; i < pages_->PageCount(); ++i) {
    const TfrPreparedPage& p = pages_->PageAt(i);
    if (!LayoutHolds(p, x, y)) continue;
    const int px = RoundHalfEven((x - p.LayoutRect.Left) / factor_);
    const int py = RoundHalfEven((y - p.LayoutRect.Top) / factor_);
    try {
      if (!pages_->HitTest(i, px, py, false, hint, cursor)) cursor = 0;
    } catch (const std::exception&) {
      // A damaged page has no links; its error shows when it is drawn.
      hint.clear();
      cursor = 0;
    }
    break;
  }
  box.setCursor(CursorShape(cursor));
  if (hint.find('@') != std::string::npos) {
    const std::optional<int> page = LinkPage(hint);
    Label2->setText(page ? Text("页") + QLatin1Char(' ') + QString::number(*page) : QString());
  } else {
    Label2->setText(ToQt(hint));
  }
}

void TfrPreviewForm::MouseUp(TfrPBox& box) { box.Dragging = false; }

void TfrPreviewForm::DoubleClick(TfrPBox& box) {
  box.Dragging = false;
  if (box.LastClickedPage >= 1 && pages_ && box.LastClickedPage <= pages_->PageCount()) {
    currentPage_ = box.LastClickedPage;
    UpdateStatus();
  }
}

void TfrPreviewForm::WheelNotches(int notches) {
  VScrollBar->setValue(VScrollBar->value() - notches * VScrollBar->singleStep() * wheelStep_);
}

}  // namespace talven
