// What the desktop part's window commands (window, preview, design) share:
// whether a window can be shown, drawing off screen when it cannot, and
// their Qt application.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace talven::app {

// A display to show windows on, or a platform named for Qt to draw on.
inline bool HasDisplay() {
  return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

// Without a display the window is drawn off screen (and the command keeps a
// picture of it): true when that is so.
inline bool DrawOffScreenWithoutDisplay() {
  if (HasDisplay()) return false;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return true;
}

// The window commands' Qt application, named "talven".
class DesktopApplication : public QApplication {
 public:
  DesktopApplication() : QApplication(argc_, argv_) { setApplicationName(QStringLiteral("talven")); }

 private:
  static inline int argc_ = 1;
  static inline char name_[] = "talven";
  static inline char* argv_[] = {name_, nullptr};
};

}  // namespace talven::app
