// The progress window: the preparation runs inside its modal loop, its
// labels show the pages, and its cancel button stops the preparation.
#include "report/print/qt/progress_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "base/text.h"
#include "base/ui.h"
#include "qtui/qt_ui.h"
#include "report/engine/band_engine.h"
#include "report/pages/prepared_pages.h"
#include "report/model/band_view.h"
#include "report/model/prepare_state.h"
#include "report/model/report.h"

namespace talven {
namespace {

// Creates one QApplication on the first call and never deletes it, so every test in the binary
// shares it; argc and argv are static because QApplication keeps referring to them for as long as
// it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

TEST(ProgressForm, PreparationRunsInsideAndCancelStopsIt) {
  App();
  // Engine state is global, so resetting it here and again at the end keeps other tests' reports
  // and settings out of this one.
  EngineState().Reset();
  TfrReport report;
  report.Title = "Sheet";
  TfrPage& page = report.TemplatePages.Add(256, 2000, 1000, 65535, 0);
  auto band = std::make_unique<TfrBandView>();
  band->SetBandType(btMasterData);
  band->Name = "MasterData1";
  band->Height = 100;
  band->DisplayFormatText = "20";
  page.Add(std::move(band));

  TfrProgressForm form;
  QString caption, labelOnSecondPage;
  bool shownWhilePreparing = false;
  // Runs as each page begins during PrepareReport. Pages count from 0, so at n == 1 the label
  // still names page 1, the page just finished, and the click cancels before a third page starts.
  report.OnBeginPage = [&](int n) {
    shownWhilePreparing = form.isVisible();
    caption = form.windowTitle();
    if (n == 1) {
      labelOnSecondPage = form.Label1->text();
      form.Button1->click();
    }
  };
  // Any message box that the cancel raised would be recorded here, and the test expects none.
  RecordingUi ui;
  UiScope uiScope(ui);
  ProgressWindowScope scope(form);
  // A cancelled preparation returns false, and the form is hidden again by the time it returns.
  EXPECT_FALSE(PrepareReport(report));
  TfrEMFPages& pages = PreparedPagesOf(report);
  EXPECT_TRUE(shownWhilePreparing);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(caption, ToQt("正在准备报表 - Sheet"_gbk));
  EXPECT_EQ(labelOnSecondPage, ToQt("正在处理页: 1"_gbk)) << "the page just finished";
  EXPECT_EQ(pages.PageCount(), 2) << "nothing more after the cancel";
  EXPECT_TRUE(ui.boxes.empty());
  EngineState().Reset();
}

}  // namespace
}  // namespace talven
