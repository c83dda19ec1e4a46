// talven design: the template designer. Without a display, or with
// --screenshot, the window is drawn off screen with the file open and a
// picture of it is saved, as the window and the preview do.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/command.h"
#include "app/home_option.h"
#include "base/error.h"
#include "base/text.h"
#include "qtui/qt_translation.h"
#include "qtui/qt_ui.h"
#include "report/design/qt/design_window.h"
#include "report/print/qt/printing.h"

namespace talven::app {
namespace {

bool HasDisplay() {
  return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

int RunDesign(const Options& options) {
  std::string screenshot = options.Value("--screenshot");
  const std::string home = options.Value("--home");
  std::string file = options.Operands().empty() ? std::string() : options.Operands()[0];
  if (!home.empty()) UseHome(home);
  if (!file.empty() && !std::filesystem::exists(file)) return UsageError("design: no file " + file);
  if (!HasDisplay()) {
    // No display to open the window on: draw it off screen and keep a picture.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (screenshot.empty()) screenshot = "talven-design.png";
  }
  static int argc = 1;
  static char name[] = "talven";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("talven"));
  InstallFontSubstitutions();
  QtTranslationScope translation;
  StartPrinting();
  return RunDesigner(file, screenshot);
}

const char kHelp[] =
    "Opens the template designer on a template file (.frf, or the text form .json), or on an\n"
    "empty A4 report. Without a display the window is drawn off screen and saved as\n"
    "talven-design.png.\n";

}  // namespace

TALVEN_COMMAND(design, .name = "design", .summary = "open the template designer on a template (or a new report)",
               .syntax = {.usage = "design [FILE.frf|FILE.json] [--home DIR] [--screenshot OUT.png]",
                          .options = {kHomeOption,
                                      {"--screenshot", "OUT.png",
                                       "save a picture of the designer with the file open, and close it",
                                       OptionKind::Value, Completion::File, "png"}},
                          .operands = {"FILE.frf", 1, Completion::File, "frf json"}},
               .run = RunDesign, .help = kHelp);

}  // namespace talven::app
