// talven preview: a prepared report in the preview window. Without a display,
// or with --screenshot, the window is laid out off screen, the options are
// applied and a picture of it is saved, so that the preview can be looked at
// anywhere.
#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/desktop/desktop_app.h"
#include "app/command.h"
#include "app/command_files.h"
#include "base/convert.h"
#include "base/error.h"
#include "base/text.h"
#include "base/ui.h"
#include "qtui/qt_translation.h"
#include "qtui/qt_ui.h"
#include "report/model/report.h"
#include "report/pages/prepared_pages.h"
#include "report/preview/preview_form.h"
#include "report/preview/preview_layout.h"
#include "report/start/engine_start.h"
#include "report/render/qt/page_files.h"

namespace talven::app {
namespace {

// --zoom: a percentage, or width, page, two.
std::optional<TfrZoomState> ZoomArgument(const std::string& text) {
  // The three keywords must match exactly, case included; each carries a factor of 1.0 with its
  // own mode, and only zmPercent below carries a computed factor.
  if (text == "width") return TfrZoomState{1.0, zmPageWidth};
  if (text == "page") return TfrZoomState{1.0, zmOnePage};
  if (text == "two") return TfrZoomState{1.0, zmTwoPages};
  std::string digits = text;
  // One trailing '%' is dropped, so "150%" and "150" both give 150.
  if (!digits.empty() && digits.back() == '%') digits.pop_back();
  const std::optional<std::int32_t> percent = TryStrToInt(digits);
  // Example: "250" gives a factor of 2.5 with zmPercent, while "0", "1001" or an empty text give
  // nullopt, which the caller reports as a usage error.
  if (!percent || *percent < 1 || *percent > 1000) return std::nullopt;
  return TfrZoomState{*percent / 100.0, zmPercent};
}

// Every option is checked before any Qt object exists, so a usage error returns without starting
// the application or the engine.
int RunPreview(const Options& options) {
  std::optional<std::string> screenshot = options.Find("--screenshot"), find = options.Find("--find");
  std::optional<TfrZoomState> zoom;
  int page = 0;
  if (auto text = options.Find("--zoom")) {
    zoom = ZoomArgument(*text);
    if (!zoom) return UsageError("preview: --zoom takes a percentage (1-1000), width, page or two");
  }
  if (auto text = options.Find("--page")) {
    const std::optional<std::int32_t> n = TryStrToInt(*text);
    if (!n || *n < 1) return UsageError("preview: --page takes a page number");
    page = *n;
  }
  if (options.Operands().empty()) return UsageError("preview: which prepared-report file?");
  const std::string* file = &options.Operands()[0];
  // This must run before DesktopApplication is built, because Qt picks its platform from
  // QT_QPA_PLATFORM when the application is constructed; a --screenshot given by the user keeps
  // its own name.
  if (DrawOffScreenWithoutDisplay() && !screenshot) screenshot = "talven-preview.png";

  DesktopApplication app;
  InstallFontSubstitutions();
  QtTranslationScope translation;
  StartReportEngine();

  TfrReport report;
  // The title is the file's name without folder or extension, so "/tmp/week3.frp" gives "week3",
  // converted to GBK like the rest of the engine's text.
  report.Title = Utf8ToGbk(Utf8(std::filesystem::path(*file).stem().string()));
  // The buttons the sign-in sheet module shows.
  report.PreviewButtons = pbZoom | pbLoad | pbSave | pbPrint | pbFind | pbExit | pbPageSetup;
  QtUi ui;
  UiScope uiScope(ui);
  LoadCommandPrepared(report, *file);
  // A file with no pages stops the command with an error rather than opening an empty window.
  if (PreparedPagesOf(report).PageCount() == 0) throw Error(Utf8ToGbk(Utf8(*file + " holds no pages")));
  // The zoom goes into the engine's zoom state, not onto the form, and is set before the form is
  // built.
  if (zoom) EngineZoomState() = *zoom;

  TfrPreviewForm form;
  ui.SetOwner(&form);
  // The lambda captures by reference and needs the form to hold the report already, so it runs
  // only after Connect or PresentReport.
  const auto applyOptions = [&] {
    if (page > 0) form.ShowPage(page);
    if (find) {
      // From the page asked for, or from the first.
      form.StartFind(Utf8ToGbk(Utf8(*find)), false, page == 0);
      // A text that is not found is only a warning: the exit status stays 0.
      if (!form.Search().Found) std::fprintf(stderr, "talven preview: '%s' is not in the report\n", find->c_str());
    }
  };
  if (!screenshot) {
    // The zero-delay timer fires on the first pass of the event loop, after PresentReport has
    // started, so --page and --find act on the shown report.
    QTimer::singleShot(0, &form, applyOptions);
    form.PresentReport(report);
    return 0;
  }
  // Connect gives the form the report without PresentReport, so control comes back here and the
  // picture can be taken.
  form.Connect(report);
  // The fixed size makes every picture 1280 by 960, whatever the screen.
  form.resize(1280, 960);
  form.show();
  // The first processEvents lets the show and the layout happen before the options act; the second
  // draws their result before the grab.
  QApplication::processEvents();
  applyOptions();
  QApplication::processEvents();
  WritePngFile(form.grab().toImage(), *screenshot);
  // The picture's path is printed only after it has been written.
  std::printf("%s\n", screenshot->c_str());
  form.close();
  return 0;
}

}  // namespace

TALVEN_COMMAND(
    preview, .name = "preview",
    .summary = "show a prepared report in the preview window (off screen: save a picture of it)",
    .syntax = {.usage = "preview FILE.frp [--zoom PERCENT|width|page|two] [--page N] [--find TEXT] "
                        "[--screenshot OUT.png]",
               .options = {{"--zoom", "PERCENT|width|page|two", "the zoom: a percentage (1-1000), the page's width,\n"
                            "the whole page or two pages", OptionKind::Value, Completion::Choice, "width page two"},
                           {"--page", "N", "show page N (from 1)", OptionKind::Value},
                           {"--find", "TEXT", "find the text, from page N or from the first", OptionKind::Value},
                           {"--screenshot", "OUT.png", "save a picture of the window instead of showing it",
                            OptionKind::Value, Completion::File, "png"}},
               .operands = {"FILE.frp", 1, Completion::File, "frp"}},
    .run = RunPreview);

}  // namespace talven::app
