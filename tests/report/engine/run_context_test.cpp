// Two reports in one process: a preparation started while another is on (a
// second window's action run from the first's progress loop) and a page of
// another report drawn in the middle of a run (a preview painting) leave the
// run they interrupt as they found it, and see none of its state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "report/engine/engine_run.h"
#include "report/model/export_filter.h"
#include "report/model/run_context.h"
#include "report/render/canvas.h"
#include "report/render/memo_layout.h"
#include "report/render/text_metrics.h"

namespace talven {
namespace {

using testing::BandEngineTest;

// What a run sees of the engine's state at one moment.
struct Seen {
  TfrReport* report = nullptr;
  TfrPage* page = nullptr;
  TfrBand* band = nullptr;
  int pageIndex = -1;
  TfrEngineRun* run = nullptr;
  TfrProgressWindow* progress = nullptr;
  TfrExportFilter* filter = nullptr;
  Canvas* scratch = nullptr;
  TfrStrings lines;
  std::vector<std::string> warnings;

  static Seen Now() {
    const PrepareState& s = EngineState();
    return {s.CurrentReport, s.CurrentPage,         s.CurrentBand,          s.PageIndex,
            TfrEngineRun::Active(), &CurrentProgressWindow(), CurrentExportFilter(), &ScratchCanvas(),
            LayoutLines(),   CurrentRun().Warnings};
  }
  bool operator==(const Seen&) const = default;
};

class RunContext : public BandEngineTest {
 protected:
  RunContext() {
    // Report A: three rows of 150 units, two to a page, and a warning.
    report.OnBeginDoc = [] { EngineWarning("A's own warning"); };
    AddBand(btMasterData, "MasterData1", 0, 150, "frUserDataset1");
    AddMemo("Row", 0, 0, 100, 20, {"[LINE#]"});
    data.RangeEndCount = 3;

    // Report B: two rows, one to a page, and a warning of its own.
    formB.Insert(reportB);
    reportB.ShowProgress = false;
    TfrPage& page = reportB.TemplatePages.Add(256, 2000, 1000, 65535, 0);
    auto band = std::make_unique<TfrBandView>();
    band->SetBandType(btMasterData);
    band->Name = "DataB";
    band->Top = 0;
    band->Width = 720;
    band->Height = 300;
    band->DisplayFormatText = "2";
    page.Add(std::move(band));
    auto memo = std::make_unique<TfrMemoView>();
    memo->Name = "RowB";
    memo->Width = 100;
    memo->Height = 60;
    memo->SetFlag(flWordWrap, true);
    memo->Memo = {"B [LINE#] with words enough to take several lines"};
    page.Add(std::move(memo));
    reportB.OnBeginDoc = [] { EngineWarning("B's own warning"); };
  }

  TfrComponentOwner formB{"FormB"};
  TfrReport reportB;
  HeadlessProgress quietB{true};
};

TEST_F(RunContext, AReportPreparedOrDrawnInsideAnothersRunLeavesItsStateAlone) {
  std::vector<std::string> told;
  Hooks().Warning = [&](const std::string& message) { told.push_back(message); };
  struct Untold {
    ~Untold() { Hooks().Warning = nullptr; }
  } untold;
  TfrExportFilter sentinel{"sentinel"};
  Seen beforeB, afterB, insideB, afterDraw;
  bool nestedOk = false;
  report.OnBeginBand = [&](TfrBand* band) {
    if (band == nullptr || EngineState().PageIndex == 0 || beforeB.report != nullptr) return;
    // A's run at its second page, with lines laid out and a filter of its own.
    LayoutLines() = {"A's lines"};
    SetCurrentExportFilter(&sentinel);
    beforeB = Seen::Now();
    reportB.OnBeginBand = [&](TfrBand*) {
      if (insideB.report == nullptr) insideB = Seen::Now();
    };
    {
      ProgressWindowScope progressB(quietB);
      nestedOk = PrepareReport(reportB);
    }
    afterB = Seen::Now();
    // B's preview paints its first page while A's run goes on.
    PreparedPagesOf(reportB).PageAt(0).InView = true;
    MeasuringCanvas canvas(ProductionMetrics());
    PreparedPagesOf(reportB).DrawPage(0, canvas, TfrRect{0, 0, 720, 360});
    afterDraw = Seen::Now();
    SetCurrentExportFilter(nullptr);
  };

  ASSERT_TRUE(Prepare()) << (ui.boxes.empty() ? "" : GbkToUtf8(ui.boxes[0].text).str());
  ASSERT_TRUE(nestedOk) << (ui.boxes.empty() ? "" : GbkToUtf8(ui.boxes[0].text).str());
  ASSERT_EQ(beforeB.report, &report);
  EXPECT_EQ(beforeB.pageIndex, 1);
  EXPECT_EQ(afterB, beforeB) << "B's run left A's state as it found it";
  EXPECT_EQ(afterDraw, beforeB) << "drawing B's page left A's state as it found it";

  // B saw its own run and nothing of A's.
  EXPECT_EQ(insideB.report, &reportB);
  EXPECT_NE(insideB.page, beforeB.page);
  EXPECT_EQ(insideB.pageIndex, 0);
  EXPECT_NE(insideB.run, nullptr);
  EXPECT_NE(insideB.run, beforeB.run);
  EXPECT_EQ(insideB.progress, &quietB);
  EXPECT_EQ(insideB.filter, nullptr);
  EXPECT_NE(insideB.scratch, beforeB.scratch);
  EXPECT_EQ(insideB.warnings, std::vector<std::string>{"B's own warning"});

  // Each report has its own warnings; every one was told as it came.
  EXPECT_EQ(report.PrepareWarnings, std::vector<std::string>{"A's own warning"});
  EXPECT_EQ(reportB.PrepareWarnings, std::vector<std::string>{"B's own warning"});
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(PreparedPagesOf(reportB).PageCount(), 2);
  EXPECT_EQ(pages.PageCount(), 2);
}

// Between runs the state is the process's, as a single run leaves it.
TEST_F(RunContext, ARunAloneLeavesItsStateForItsCaller) {
  EngineWarning("before the run");
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(EngineState().CurrentReport, &report);
  EXPECT_EQ(TfrEngineRun::Active(), nullptr);
  EXPECT_EQ(CurrentRun().Report, nullptr);
  // A run starts with no warnings but its own, a template read in part
  // first, each said once.
  EXPECT_EQ(report.PrepareWarnings, std::vector<std::string>{"A's own warning"});
  EXPECT_EQ(CurrentRun().Warnings, report.PrepareWarnings);
  report.ReadWarning = "read in part";
  report.OnEndDoc = [] { EngineWarning("A's own warning"); };
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(report.PrepareWarnings, (std::vector<std::string>{"read in part", "A's own warning"}));
}

}  // namespace
}  // namespace talven
