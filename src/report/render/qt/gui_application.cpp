/*
 * Starts one QGuiApplication for the process on first call, using the offscreen platform when no
 * display is set.
 */
#include "report/render/qt/gui_application.h"

#include <QGuiApplication>

#include <cstdlib>

namespace talven {

void EnsureGuiApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Static, as Qt keeps argc and argv for the application's whole lifetime.
  static int argc = 1;
  static char name[] = "talven";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

}  // namespace talven
