// The preview window itself: its pages in and out, its keys and the
// toolbar's plain buttons, and where it opens. The other parts of the
// window are listed in preview_form_parts.h.
#include "report/preview/preview_form.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QToolButton>
#include <QWhatsThis>

#include <algorithm>

#include "qtui/qt_ui.h"
#include "report/preview/preview_form_parts.h"
#include "report/preview/qt_shell.h"

namespace talven {

using preview::kLargeChange;
using preview::kSmallChange;
using preview::PreviewSettings;
using preview::Text;

namespace {

const char* const kPositionGroup = "Form/TfrPreviewForm";

// The frame a window manager will put around a window that has not been
// shown yet: that of the owner when it has one, and a title bar of at least
// kTitleBarAllowance pixels.
constexpr int kTitleBarAllowance = 20;

QMargins FrameAllowance(const QWidget* owner) {
  QMargins frame;
  if (owner != nullptr && owner->window()->isVisible()) {
    const QRect outer = owner->window()->frameGeometry(), inner = owner->window()->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  frame.setTop(std::max(frame.top(), kTitleBarAllowance));
  return frame;
}

bool FitsOnAScreen(const QRect& client, const QMargins& frame) {
  const QRect outer = client.marginsAdded(frame);
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(outer)) return true;
  return false;
}

}  // namespace

std::unique_ptr<QSettings> preview::PreviewSettings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvelin"));
}

QString PreviewCaption(const TfrReport& report) {
  QString caption = Text("预览");
  if (!report.Title.empty()) caption += QStringLiteral(" - ") + ToQt(report.Title);
  return caption;
}

// ---- the window

TfrPreviewForm::TfrPreviewForm(QWidget* owner) : QDialog(owner) {
  BuildControls();
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

TfrPreviewForm::~TfrPreviewForm() {
  // Closing frees the pages the window holds; the report keeps its empty
  // list.
  pages_.reset();
}

// ---- pages in and out

void TfrPreviewForm::Connect(TfrReport& report) {
  report_ = &report;
  setWindowTitle(PreviewCaption(report));
  // A click on a link opens its target on the desktop, unless someone (a
  // test) has put a shell of their own in place.
  if (!shellScope_ && dynamic_cast<HeadlessShell*>(&CurrentShell()) != nullptr) {
    shell_ = std::make_unique<QtShell>();
    shellScope_ = std::make_unique<ShellScope>(*shell_);
  }
  TakePages();
  ApplyButtons();
  ResetView(true);
  const QSignalBlocker h(HScrollBar), v(VScrollBar);
  HScrollBar->setValue(0);
  VScrollBar->setValue(0);
  offsetX_ = offsetY_ = prevX_ = prevY_ = 0;
}

void TfrPreviewForm::PresentReport(TfrReport& report) {
  Connect(report);
  const bool maximized = RestorePosition();
  setWindowState(maximized ? Qt::WindowMaximized : Qt::WindowNoState);
  if (report.ModalPreview) {
    exec();
  } else {
    show();
  }
}

void TfrPreviewForm::TakePages() {
  if (report_ == nullptr) return;
  pages_.reset();
  pages_ = report_->PreparedPages ? report_->PreparedPages : std::make_shared<TfrEMFPages>(report_);
  report_->PreparedPages = std::make_shared<TfrEMFPages>(report_);
}

void TfrPreviewForm::ReturnPages() {
  if (report_ == nullptr) return;
  report_->PreparedPages = pages_ ? pages_ : std::make_shared<TfrEMFPages>(report_);
  pages_.reset();
}

// ---- the keyboard

bool TfrPreviewForm::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
  const auto move = [](QScrollBar* bar, int by) { bar->setValue(bar->value() + by); };
  switch (key) {
    case Qt::Key_Up: move(VScrollBar, -kSmallChange); return true;
    case Qt::Key_Down: move(VScrollBar, kSmallChange); return true;
    case Qt::Key_Left: move(HScrollBar, -kSmallChange); return true;
    case Qt::Key_Right: move(HScrollBar, kSmallChange); return true;
    case Qt::Key_PageUp:
      if (ctrl) PrevPage();
      else move(VScrollBar, -kLargeChange);
      return true;
    case Qt::Key_PageDown:
      if (ctrl) NextPage();
      else move(VScrollBar, kLargeChange);
      return true;
    case Qt::Key_Space: ZoomBtnClick(); return true;
    case Qt::Key_Escape: ExitBtnClick(); return true;
    case Qt::Key_Home:
      if (!ctrl) return false;
      VScrollBar->setValue(0);
      return true;
    case Qt::Key_End:
      if (!ctrl || !pages_) return false;
      ShowPage(pages_->PageCount());
      return true;
    case Qt::Key_F3:
      if (ctrl || search_.Text.empty()) return false;
      FindNextText();
      return true;
    case Qt::Key_O:
      if (!ctrl) return false;
      LoadBtnClick();
      return true;
    case Qt::Key_S:
      if (!ctrl) return false;
      SaveBtnClick();
      return true;
    case Qt::Key_F:
      if (!ctrl) return false;
      FindBtnClick();
      return true;
    case Qt::Key_P:
      if (!ctrl || !PrintBtn->isEnabled()) return false;
      PrintBtnClick();
      return true;
    default: return false;
  }
}

bool TfrPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  // The window sees every key before its controls, and dialog navigation
  // (Tab) moves nothing.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return true;
    if (HandleKey(key->key(), key->modifiers())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrPreviewForm::keyPressEvent(QKeyEvent* event) {
  if (HandleKey(event->key(), event->modifiers())) return;
  // Escape and Enter are the window's keys, not the dialog's.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

// ---- the toolbar

void TfrPreviewForm::ZoomBtnClick() {
  ProcMenu->exec(ZoomBtn->mapToGlobal(QPoint(0, ZoomBtn->height())));
}

void TfrPreviewForm::HelpBtnClick() { QWhatsThis::enterWhatsThisMode(); }

void TfrPreviewForm::ExitBtnClick() {
  if (report_ != nullptr && !report_->ModalPreview) close();
  else accept();
}

// ---- the window's position

void TfrPreviewForm::done(int result) {
  if (isVisible()) SavePosition();
  QDialog::done(result);
}

void TfrPreviewForm::SavePosition() {
  const bool maximized = isMaximized();
  const QRect g = maximized ? normalGeometry() : geometry();
  std::unique_ptr<QSettings> settings = PreviewSettings();
  settings->beginGroup(QString::fromLatin1(kPositionGroup));
  settings->setValue(QStringLiteral("XPosition"), g.x());
  settings->setValue(QStringLiteral("YPosition"), g.y());
  settings->setValue(QStringLiteral("Width"), g.width());
  settings->setValue(QStringLiteral("Height"), g.height());
  settings->setValue(QStringLiteral("Maximized"), maximized);
  settings->endGroup();
  settings->sync();
}

bool TfrPreviewForm::RestorePosition() {
  std::unique_ptr<QSettings> settings = PreviewSettings();
  settings->beginGroup(QString::fromLatin1(kPositionGroup));
  QRect g = geometry();
  const auto read = [&](const char* key, int fallback) {
    bool ok = false;
    const int v = settings->value(QString::fromLatin1(key)).toInt(&ok);
    return ok ? v : fallback;
  };
  const int x = read("XPosition", g.x()), y = read("YPosition", g.y());
  const int w = read("Width", g.width()), h = read("Height", g.height());
  if (w > 0 && h > 0) g = QRect(x, y, w, h);
  const bool maximized = settings->value(QStringLiteral("Maximized"), true).toBool();
  // A position that would put the title bar, or any part of the window, off
  // every screen (stored on another monitor, or at 0,0 where the window
  // manager's frame goes above the screen) opens maximised instead.
  if (!FitsOnAScreen(g, FrameAllowance(parentWidget()))) return true;
  setGeometry(g);
  return maximized;
}

}  // namespace talven
