/*
 * Draws a ring in the highlight colour around whichever listed control, or a widget inside it,
 * holds focus. It follows the application's focusChanged signal and reparents itself into the
 * marked control so it sits over that control's contents. It masks itself to a kWidth-pixel band.
 * An event filter on the marked control refits the ring on resize or when a child is added. When
 * focus leaves the listed controls it hides and returns to the window.
 */
#include "host/focus_marker.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QRegion>

namespace talven {

// Each control is held as a QPointer, so a destroyed control becomes null and never matches.
FocusMarker::FocusMarker(QWidget* window, std::vector<QWidget*> controls) : QWidget(window), home_(window) {
  setObjectName(QStringLiteral("FocusMarker"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  for (QWidget* c : controls) controls_.emplace_back(c);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

void FocusMarker::Follow(QWidget* focus) {
  QWidget* control = nullptr;
  // The control itself, or the control a part of it belongs to (a view's
  // viewport).
  for (QWidget* w = focus; w != nullptr && control == nullptr; w = w->isWindow() ? nullptr : w->parentWidget())
    for (const QPointer<QWidget>& c : controls_)
      if (c == w) control = w;
  if (control == marked_) {
    if (control != nullptr) Fit();
    return;
  }
  if (marked_) marked_->removeEventFilter(this);
  marked_ = control;
  if (control == nullptr) {
    hide();
    setParent(home_);
    return;
  }
  // A child of the control, over its contents and its frame.
  setParent(control);
  control->installEventFilter(this);
  Fit();
  show();
}

void FocusMarker::Fit() {
  if (!marked_) return;
  setGeometry(marked_->rect());
  const QRect outer = rect();
  // Example: on a 100×30 control, the inner 96×26 region is cut out and only the outer 2-pixel
  // band is painted.
  setMask(QRegion(outer).subtracted(QRegion(outer.adjusted(kWidth, kWidth, -kWidth, -kWidth))));
  // raise keeps the ring above the control's children; ChildAdded refits so a later child does not
  // cover it.
  raise();
}

bool FocusMarker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == marked_ && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) Fit();
  return QWidget::eventFilter(watched, event);
}

void FocusMarker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Highlight));
}

}  // namespace talven
