// F5 in the template designer on the plain sign-in sheet: the template as it
// stands written for the run, the sheets of a whole 100-room demo centre
// (30 candidates a room) collected and prepared by the sign-in print, and
// the preview window open with its first page drawn (off screen). The
// baseline is the same print with the installation's own template and no
// window, what 打印 costs up to its preview; the designer's F5 is reported
// against it. The print's start-up (tree, settings) runs once, before, as
// the designer keeps it for every F5.
//
// Figures on the 2-core development machine, shared and busy, dev (debug)
// build, 99 pages: 418 to 536 ms a preview in wall time (206 to 209 ms of
// processor), of which writing the template 8 to 10 ms and the window with
// its first page 32 to 44 ms; 1.05 to 1.38 times the print alone (0.39 to
// 0.40 s). A release build runs it for figures that count.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/file_replace.h"
#include "base/text.h"
#include "data/host_connection.h"
#include "data/paths.h"
#include "host/headless_print.h"
#include "qtui/qt_ui.h"
#include "report/design/design_document.h"
#include "report/engine/progress.h"
#include "report/pages/prepared_pages.h"
#include "report/preview/preview_form.h"
#include "sheets/sheet_templates.h"
#include "support/fixture.h"

namespace talven {
namespace {

using Clock = std::chrono::steady_clock;

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_design";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* a = new QApplication(argc, argv);
    InstallFontSubstitutions();
    return a;
  }();
  return *app;
}

struct Installation {
  Installation() {
    summary = demo::WriteDemoInstallation(test::DemoSize(dir.path(), 1, 1, 100, 30));
    WriteSheetTemplates(dir.path());
    SetHostExeDir(dir.path());
    connection = HostConnection::Open("sqlite:" + summary.databasePath.string());
    printer = std::make_unique<HeadlessPrinter>(connection.get());
  }
  test::TempDir dir;
  demo::DemoSummary summary;
  std::unique_ptr<HostConnection> connection;
  std::unique_ptr<HeadlessPrinter> printer;
};

Installation& TheInstallation() {
  static Installation installation;
  return installation;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The print up to its prepared pages with the installation's template: the
// median of five runs, seconds.
double BaselineSeconds(Installation& it) {
  static const double seconds = [&] {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
      const Clock::time_point start = Clock::now();
      it.printer->Print(HeadlessPrintOptions{}, [](TfrReport&) {});
      runs.push_back(Seconds(start));
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
  }();
  return seconds;
}

void BM_DesignerPreview(benchmark::State& state) {
  App();
  Installation& it = TheInstallation();
  HeadlessProgress quiet(true);
  ProgressWindowScope progressScope(quiet);
  // The template open in the designer with an edit, so that its bytes are
  // written anew for every F5.
  TfrDesignDocument doc;
  doc.Open(SheetTemplatePath(false).string());
  doc.Select({doc.Report().ObjectByName("Heading")});
  doc.MoveSelection(0, 18);
  const std::string file = it.dir.File("preview.frf");
  const double baseline = BaselineSeconds(it);
  double writing = 0, printing = 0, window = 0, total = 0;
  int pages = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    WriteFileReplacing(file, doc.Bytes(false));
    HeadlessPrintOptions options;
    options.Template = file;
    writing += Seconds(start);
    const Clock::time_point print = Clock::now();
    Clock::time_point shown;
    it.printer->Print(options, [&](TfrReport& report) {
      printing += Seconds(print);
      shown = Clock::now();
      pages = PreparedPagesOf(report).PageCount();
      TfrPreviewForm form;
      form.Connect(report);
      form.resize(1280, 960);
      form.show();
      QApplication::processEvents();
      benchmark::DoNotOptimize(form.grab());
      window += Seconds(shown);
      form.close();
    });
    total += Seconds(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["write_s"] = writing / n;
  state.counters["print_s"] = printing / n;
  state.counters["window_s"] = window / n;
  state.counters["pages"] = pages;
  state.counters["baseline_s"] = baseline;
  state.counters["x_baseline"] = total / n / baseline;
}
BENCHMARK(BM_DesignerPreview)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talven

BENCHMARK_MAIN();
