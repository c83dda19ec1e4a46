// The band engine over reports built in code: data loops and their dataset
// calls, band columns, page footers, Suppress, groups, page breaks and
// splitting, two passes, errors, the event order of a sign-in sheet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine_fixture.h"
#include "report/expr/parser.h"
#include "report/pages/report_actions.h"
#include "report/template/template.h"

namespace talven {
namespace {

using testing::BandEngineTest;
using testing::PrintedObject;

using Strings = std::vector<std::string>;

// Splits the text at every '|' and keeps empty pieces, so n bars always give n + 1 parts: "a||b"
// gives {"a", "", "b"}, and text with no bar comes back as a single piece.
Strings SplitBars(const std::string& text) {
  Strings parts;
  std::size_t start = 0;
  // Each found bar ends one piece, and the next search starts just past it.
  for (std::size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
    parts.push_back(text.substr(start, bar - start));
  // The piece after the last bar is pushed even when empty, so a trailing bar yields a trailing
  // "".
  parts.push_back(text.substr(start));
  return parts;
}

// Adds a program-side row counter that the dataset's hooks move, so tests can answer variables per
// record without a real table.
class BandEngine : public BandEngineTest {
 protected:
  // The program's table row, moved by the dataset's hooks.
  void TrackRows() {
    // First sets the counter to 1, making it 1-based: later tests index values[row - 1] and
    // compute groups as (row - 1) / 3 from it.
    data.OnFirst = [this](TfrDataset&) { row = 1; };
    data.OnNext = [this](TfrDataset&) { ++row; };
    data.OnPrior = [this](TfrDataset&) { --row; };
  }
  // The program's row number as the variable "V".
  void AnswerRowAsV() {
    TrackRows();
    // Only the name "V" is answered; every other name leaves the value untouched, so the engine's
    // own variables still resolve.
    report.OnGetValue = [this](const std::string& name, Variant& value) {
      if (name == "V") value = Variant(row);
    };
  }
  // Stays 0 until the dataset's First hook runs.
  int row = 0;
};

TEST_F(BandEngine, DataBandsWalkTheirDatasetsWithTheProgramsHooks) {
  // The source is either a dataset name or a plain number of records. The count is what the user
  // dataset reports, prints is the expected number of rows, and firsts and nexts are the expected
  // hook calls.
  struct Case {
    std::string source;
    int count;
    int prints, firsts, nexts;
  } cases[] = {
      {"frUserDataset1", 0, 0, 1, 0},
      {"frUserDataset1", 3, 3, 1, 2},
      {"5", 0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + std::to_string(c.count));
    // Clears the previous case's prepared pages so each case's page count starts from nothing.
    report.ClearPages();
    pages.Clear();
    AddBand(btMasterHeader, "MasterHeader1", 20, 20);
    AddMemo("Head", 0, 20, 100, 20, {"Header"});
    AddBand(btMasterData, "MasterData1", 60, 20, c.source);
    AddMemo("Row", 0, 60, 100, 20, {"[LINE#]"});
    AddBand(btMasterFooter, "MasterFooter1", 100, 20);
    AddMemo("Foot", 0, 100, 100, 20, {"Footer"});
    // Sets how many records the user dataset reports; a numeric source such as "5" does not use
    // it.
    data.RangeEndCount = c.count;
    int firsts = 0, nexts = 0;
    // These counters replace any earlier hooks. With a numeric source the expected counts are
    // zero, because no dataset is walked.
    data.OnFirst = [&](TfrDataset&) { ++firsts; };
    data.OnNext = [&](TfrDataset&) { ++nexts; };

    EXPECT_TRUE(Prepare());
    ASSERT_EQ(pages.PageCount(), 1);
    Strings expected;
    // With LINE#, the rows are expected to read "1" to prints, e.g. "1", "2", "3" for three
    // records.
    for (int i = 1; i <= c.prints; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(Texts(0, "Row"), expected);
    // The header and footer print once when at least one row prints and not at all on an empty
    // dataset, as in the first case.
    EXPECT_EQ(Texts(0, "Head").size(), c.prints > 0 ? 1u : 0u);
    EXPECT_EQ(Texts(0, "Foot").size(), c.prints > 0 ? 1u : 0u);
    EXPECT_EQ(firsts, c.firsts);
    EXPECT_EQ(nexts, c.nexts);
  }
}

// Five columns 100 wide with a gap of 20 give a pitch of 120. Record i lands at ((i % 5) * 120, (i
// / 5) * 20), so the seventh record (i = 6) sits at (120, 20).
TEST_F(BandEngine, BandColumnsLayRecordsAcrossAndTheNextBandStartsBelowTheLastRow) {
  TfrBandView& band = AddBand(btMasterData, "MasterData1", 20, 20, "12");
  band.Columns = 5;
  band.ColumnWidth = 100;
  band.ColumnGap = 20;
  AddMemo("Cell", 0, 20, 100, 20, {"[LINE#]"});
  AddBand(btReportSummary, "Summary1", 60, 20);
  AddMemo("After", 0, 60, 100, 20, {"end"});

  ASSERT_TRUE(Prepare());
  std::vector<std::pair<int, int>> cells;
  int afterTop = -1;
  for (const PrintedObject& o : Objects(0)) {
    if (o.name == "Cell") cells.emplace_back(o.left, o.top);
    if (o.name == "After") afterTop = o.top;
  }
  std::vector<std::pair<int, int>> expected;
  // Twelve records fill rows of 5, 5 and 2, at tops 0, 20 and 40.
  for (int i = 0; i < 12; ++i) expected.emplace_back((i % 5) * 120, (i / 5) * 20);
  EXPECT_EQ(cells, expected);
  // The third row ends at 40 + 20 = 60, so the summary starts right below the last row, even
  // though that row is only partly filled.
  EXPECT_EQ(afterTop, 60);
}

TEST_F(BandEngine, PageFooterWithoutOnFirstPageSkipsTheFirstPage) {
  TfrBandView& footer = AddBand(btPageFooter, "PageFooter1", 340, 20);
  // Assigning the flag replaces all flags, so flBandOnFirstPage is off and only the last page gets
  // the footer.
  footer.Flags = flBandOnLastPage;
  AddMemo("Foot", 0, 340, 100, 20, {"page [PAGE#]"});
  AddBand(btMasterData, "MasterData1", 20, 100, "5");
  AddMemo("Row", 0, 20, 100, 20, {"[LINE#]"});
  RecordEvents();

  ASSERT_TRUE(Prepare());
  ASSERT_EQ(pages.PageCount(), 2);
  // Rows 100 high fit three to a page with the footer's room kept, so five records split 3 and 2.
  EXPECT_EQ(CountPerPage("Row"), (std::vector<int>{3, 2}));
  EXPECT_TRUE(Texts(0, "Foot").empty());
  EXPECT_EQ(Texts(1, "Foot"), Strings{"page 2"});
  // Counts "EndPage 0" events recorded before the second page begins and expects none.
  const auto second = std::find(events.begin(), events.end(), "BeginPage 1");
  ASSERT_NE(second, events.end());
  EXPECT_EQ(std::count(events.begin(), second, "EndPage 0"), 0);
}

TEST_F(BandEngine, SuppressPrintsAValueOnlyWhenItChanges) {
  const Strings values = {"A", "A", "B", "B", "A"};
  TrackRows();
  report.OnGetValue = [&](const std::string& name, Variant& value) {
    // Row r reads values[r - 1], so the five records see A, A, B, B, A.
    if (name == "v") value = Variant(values[static_cast<std::size_t>(row - 1)]);
  };
  AddBand(btMasterData, "MasterData1", 20, 20, "frUserDataset1");
  AddMemo("Value", 0, 20, 100, 20, {"[v]"}).SetFlag(flSuppress, true);
  data.RangeEndCount = 5;

  ASSERT_TRUE(Prepare());
  // Rows 2 and 4 repeat the row before them and are left out. Row 5's A prints again because
  // Suppress compares only with the previous value, not with all earlier ones.
  EXPECT_EQ(Texts(0, "Value"), (Strings{"A", "B", "A"}));
}

TEST_F(BandEngine, GroupFootersPrintOnTheLastRecordOfEachGroup) {
  TrackRows();
  report.OnGetValue = [&](const std::string& name, Variant& value) {
    // (row - 1) / 3 maps rows 1–3 to 0, 4–6 to 1 and 7 to 2: three groups, the last with one
    // record.
    if (name == "G") value = Variant((row - 1) / 3);
    if (name == "row") value = Variant(row);
  };
  AddBand(btGroupHeader, "GroupHeader1", 20, 20, "G");
  AddMemo("Head", 0, 20, 100, 20, {"group of [row]"});
  AddBand(btMasterData, "MasterData1", 60, 20, "frUserDataset1");
  AddMemo("Row", 0, 60, 100, 20, {"[row]/[LINE#]"});
  AddBand(btGroupFooter, "GroupFooter1", 100, 20);
  AddMemo("Foot", 0, 100, 100, 20, {"end [row]"});
  data.RangeEndCount = 7;

  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Texts(0, "Head"), (Strings{"group of 1", "group of 4", "group of 7"}));
  // Each footer shows the last row of its group (3, 6, 7), so it is evaluated while the dataset
  // still sits on that record, before it moves to the next group.
  EXPECT_EQ(Texts(0, "Foot"), (Strings{"end 3", "end 6", "end 7"}));
  // LINE# counts within the group.
  EXPECT_EQ(Texts(0, "Row"), (Strings{"1/1", "2/2", "3/3", "4/1", "5/2", "6/3", "7/1"}));
  std::vector<std::string> order;
  for (const PrintedObject& o : Objects(0)) order.push_back(o.name);
  // Objects come back in print order: each header, then its rows, then its footer.
  EXPECT_EQ(order, (Strings{"Head", "Row", "Row", "Row", "Foot", "Head", "Row", "Row", "Row", "Foot", "Head", "Row",
                            "Foot"}));
}

TEST_F(BandEngine, ABandTallerThanAPageIsSplitInsteadOfLooping) {
  // The band is 500 high, taller than a page, with a record count of "1".
  AddBand(btMasterData, "MasterData1", 0, 500, "1");
  // The memos are not stretched, so each keeps its 20-unit height and the split depends only on
  // their tops.
  AddMemo("Top", 0, 0, 100, 20, {"top"}).SetFlag(flStretched, false);
  AddMemo("Low", 0, 400, 100, 20, {"low"}).SetFlag(flStretched, false);

  ASSERT_TRUE(Prepare());
  ASSERT_EQ(pages.PageCount(), 2);
  EXPECT_EQ(Texts(0, "Top"), Strings{"top"});
  ASSERT_EQ(Objects(1).size(), 1u);
  EXPECT_EQ(Objects(1)[0].name, "Low");
  // The first page took the band's top 358 units, so "Low", designed at 400, starts 400 - 358 = 42
  // from the top of page 2.
  EXPECT_EQ(Objects(1)[0].top, 400 - 358);
}

// A band that fits on no page (a page header taller than the sheet, or a
// top margin below the sheet's end) used to start a new page whose header
// started the next one, until the stack ran out: it is printed once, cut at
// the page's end, named in a warning, and the records still print.
TEST_F(BandEngine, ABandThatFitsOnNoPageIsCutOnceAndTheReportGoesOn) {
  struct Case {
    const char* what;
    int headerHeight, topMargin;
    const char* warned;
    int headsOnFirstPage;  // what starts below the page's end is cut off
  } cases[] = {{"page header taller than the page", 500, 0, "\"PageHeader1\"", 1},
               {"top margin below the sheet", 20, 3000, "\"PageHeader1\"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    report.TemplatePages.Clear();
    // TemplatePages was cleared above, so this is a fresh first page whose top margin comes from
    // the case.
    AddPage().TopMargin = c.topMargin;
    // The file name is expected to appear in the warning, as checked below.
    report.TemplateFileName = "sheet.frf";
    AddBand(btPageHeader, "PageHeader1", 0, c.headerHeight).SetFlag(flBandOnFirstPage, true);
    AddMemo("Head", 0, 0, 100, c.headerHeight - 10, {"head"}).SetFlag(flStretched, false);
    AddBand(btMasterData, "MasterData1", c.headerHeight + 10, 20, "frUserDataset1");
    AddMemo("Row", 0, c.headerHeight + 10, 100, 20, {"[LINE#]"});
    data.RangeEndCount = 3;

    // On failure, the message shows the first box's text converted from GBK to UTF-8.
    ASSERT_TRUE(Prepare()) << (ui.boxes.empty() ? "" : GbkToUtf8(ui.boxes[0].text).str());
    EXPECT_GE(pages.PageCount(), 1);
    // Three records give an upper bound of one page per record, plus the first.
    EXPECT_LE(pages.PageCount(), 4) << "a page a record at most";
    // A header 500 high still prints once, cut off. A header starting below the sheet prints zero
    // times.
    EXPECT_EQ(CountPerPage("Head")[0], c.headsOnFirstPage) << "the header prints once on its page, or not at all";
    ASSERT_FALSE(report.PrepareWarnings.empty());
    EXPECT_NE(report.PrepareWarnings[0].find(c.warned), std::string::npos) << report.PrepareWarnings[0];
    EXPECT_NE(report.PrepareWarnings[0].find("sheet.frf"), std::string::npos);
    // Every printed object must start above 360, taken here as the page's end.
    for (int i = 0; i < pages.PageCount(); ++i)
      for (const PrintedObject& o : Objects(i)) EXPECT_LT(o.top, 360) << o.name << " beyond the end of page " << i;
  }
}

TEST_F(BandEngine, ALongMemoInABreakedBandContinuesOverThreePages) {
  Strings lines;
  for (int i = 1; i <= 60; ++i) lines.push_back("line " + std::to_string(i));
  // A single record; the band breaks across pages and stretches with its memo.
  TfrBandView& band = AddBand(btMasterData, "MasterData1", 0, 30, "1");
  band.SetFlag(flBandBreaked, true);
  band.SetFlag(flStretched, true);
  // Sixty lines in a memo designed 30 high need three pages once the memo is stretched.
  AddMemo("Long", 0, 0, 300, 30, lines);

  ASSERT_TRUE(Prepare()) << (ui.boxes.empty() ? "" : GbkToUtf8(ui.boxes[0].text).str());
  ASSERT_EQ(pages.PageCount(), 3);
  Strings printed;
  for (int page = 0; page < 3; ++page) {
    const std::vector<PrintedObject> objects = Objects(page);
    ASSERT_EQ(objects.size(), 1u) << "page " << page;
    if (page > 0) {
      // Continuation parts start at the page top instead of at the band's designed position.
      EXPECT_EQ(objects[0].top, 0) << "continues at the top of page " << page;
    }
    // Laid-out lines end their paragraph with the character 1.
    for (std::string line : SplitBars(objects[0].text)) {
      if (!line.empty() && line.back() == '\x01') line.pop_back();
      // Empty pieces from the split are skipped, so only real lines count.
      if (!line.empty()) printed.push_back(line);
    }
  }
  // Every line appears exactly once and in order across the three pages.
  EXPECT_EQ(printed, lines);
}

TEST_F(BandEngine, TwoPassesShowTheFinalPageCountOnEveryPage) {
  report.TwoPass = true;
  TfrBandView& footer = AddBand(btPageFooter, "PageFooter1", 340, 20);
  (void)footer;
  AddMemo("Foot", 0, 340, 100, 20, {"[PAGE#]/[TOTALPAGES]"});
  AddBand(btMasterData, "MasterData1", 20, 100, "frUserDataset1");
  AddMemo("Row", 0, 20, 100, 20, {"[LINE#]"});
  // Seven rows 100 high fill pages of 3, 3 and 1, so the total is 3.
  data.RangeEndCount = 7;
  int firsts = 0;
  data.OnFirst = [&](TfrDataset&) { ++firsts; };

  ASSERT_TRUE(Prepare());
  ASSERT_EQ(pages.PageCount(), 3);
  // [TOTALPAGES] is known only after a first pass, yet even page 1 shows the final count of 3.
  EXPECT_EQ(Texts(0, "Foot"), Strings{"1/3"});
  EXPECT_EQ(Texts(1, "Foot"), Strings{"2/3"});
  EXPECT_EQ(Texts(2, "Foot"), Strings{"3/3"});
  // The dataset is walked at least once per pass, so First runs at least twice.
  EXPECT_GE(firsts, 2);
}

TEST_F(BandEngine, AnErrorInABracketNamesMemoReportAndObjectAndLeavesNoPages) {
  AddBand(btMasterData, "MasterData1", 20, 20, "3");
  // [Nope] names no variable the report knows, so evaluating the memo fails.
  AddMemo("Memo1", 0, 20, 100, 20, {"before", "[Nope]"});

  EXPECT_FALSE(Prepare());
  // A failed preparation leaves no pages behind.
  EXPECT_EQ(pages.PageCount(), 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  // The caption and the message headings are GBK-encoded strings, written with the _gbk literal.
  EXPECT_EQ(ui.boxes[0].caption, "错误"_gbk);
  // The message holds a heading, then the memo's lines joined by \r, then the report name and the
  // object name, with \r\r separating the blocks.
  const std::string prefix = "计算时发生错误"_gbk + "\r\rbefore\r[Nope]\r\r" + "报表:"_gbk + " frReport1\r" +
                             "对象:"_gbk + " Memo1\r\r";
  EXPECT_EQ(ui.boxes[0].text.substr(0, prefix.size()), prefix);
  EXPECT_NE(ui.boxes[0].text.find("Nope"), std::string::npos);
}

TEST_F(BandEngine, AnErrorOutsideObjectsRestoresTheTemplateAndIsReported) {
  AddBand(btMasterData, "MasterData1", 20, 20, "frUserDataset1");
  TfrMemoView& memo = AddMemo("Memo1", 10, 20, 100, 20, {"x"});
  // The page script moves Memo1 during the run; the restore below must undo this.
  PageAt(0).PageScript = {"Memo1.Left := 300"};
  data.RangeEndCount = 2;
  // The failure comes from the program's hook, outside any object, so no memo or object is named
  // in the message.
  data.OnFirst = [](TfrDataset&) { throw Error("table closed"); };

  EXPECT_FALSE(Prepare());
  EXPECT_EQ(pages.PageCount(), 0);
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].caption, "错误"_gbk);
  EXPECT_NE(ui.boxes[0].text.find("\r\rtable closed"), std::string::npos);
  // After the failure, the engine is back in design mode.
  EXPECT_EQ(EngineState().DocMode, TfrDocMode::Designing);
  // The template came back from its copy: the page script's change is gone.
  (void)memo;
  // Memo1 is looked up again by name rather than through memo, since a run may give the report new
  // objects.
  auto* restored = dynamic_cast<TfrMemoView*>(report.ObjectByName("Memo1"));
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->Left, 10);
}

TEST_F(BandEngine, SignInSheetEventOrder) {
  AddBand(btPageHeader, "PageHeader1", 0, 40);
  AddMemo("Title", 0, 0, 300, 40, {"[dwmc]"});
  // A band 150 high with three records: after a 40-unit header, two rows fit on the first page and
  // the third does not.
  AddBand(btMasterData, "MasterData1", 60, 150, "frUserDataset1");
  AddMemo("Name", 0, 60, 100, 20, {"[xm]"});
  data.RangeEndCount = 3;
  RecordEvents();
  // Each lookup is recorded in the event list and answered with the variable's own name, so the
  // title reads "dwmc".
  report.OnGetValue = [this](const std::string& name, Variant& value) {
    events.push_back("Get " + name);
    value = Variant(name);
  };

  ASSERT_TRUE(Prepare());
  // Events for unnamed band slots carry an empty name after "BeginBand " and "EndBand ".
  const Strings placeholder = {"BeginBand ", "EndBand "};
  Strings expected = {"BeginDoc", "BeginPage 0"};
  auto add = [&expected](const Strings& more) { expected.insert(expected.end(), more.begin(), more.end()); };
  add(placeholder);  // overlay
  add(placeholder);  // objects outside bands
  add(placeholder);  // report title
  add({"BeginBand PageHeader1", "Get dwmc", "EndBand PageHeader1"});
  add(placeholder);  // column header
  add({"First"});
  add({"BeginBand MasterData1", "Get xm", "EndBand MasterData1", "Next"});
  add({"BeginBand MasterData1", "Get xm", "EndBand MasterData1", "Next"});
  // The third record's band begins on page 0 but is moved to page 1, so its value is fetched only
  // after the new page's header.
  add({"BeginBand MasterData1"});
  add(placeholder);  // column footer
  add({"BeginPage 1"});
  add(placeholder);  // overlay
  add({"BeginBand PageHeader1", "Get dwmc", "EndBand PageHeader1"});
  add(placeholder);  // column header
  add({"Get xm", "EndBand MasterData1"});
  add(placeholder);  // column footer
  add(placeholder);  // report summary
  // There is no third "Next" and no "EndPage 0" event in the expected order.
  add({"EndPage 1", "EndDoc"});
  EXPECT_EQ(events, expected);
}

TEST_F(BandEngine, AggregatesSumCountInvisibleRecordsOnlyWithTheFlag) {
  AnswerRowAsV();
  // The same report runs once with a visible data band and once with an invisible one; V answers 1
  // to 4.
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible ? "visible" : "invisible");
    report.ClearPages();
    pages.Clear();
    AddBand(btMasterData, "MasterData1", 20, 20, "frUserDataset1").Visible = visible;
    AddMemo("Row", 0, 20, 100, 20, {"[V]"});
    AddBand(btMasterFooter, "MasterFooter1", 60, 20);
    AddMemo("Sum", 0, 60, 100, 20, {"[SUM(V)]"});
    AddMemo("All", 100, 60, 100, 20, {"[SUM(V, MasterData1, 1)]"});
    AddMemo("Avg", 200, 60, 100, 20, {"[AVG(V)]"});
    data.RangeEndCount = 4;

    ASSERT_TRUE(Prepare());
    // With V from 1 to 4, SUM is 10 and AVG is 2.5 while the band is visible. Plain SUM and AVG
    // give 0 over an invisible band.
    EXPECT_EQ(Texts(0, "Sum"), Strings{visible ? "10" : "0"});
    // The third argument 1 makes SUM count invisible records too, so it is 10 in both runs.
    EXPECT_EQ(Texts(0, "All"), Strings{"10"});
    EXPECT_EQ(Texts(0, "Avg"), Strings{visible ? "2.5" : "0"});
  }
}

TEST_F(BandEngine, TwoPassesCountEveryRecordOnce) {
  AnswerRowAsV();
  report.TwoPass = true;
  AddBand(btMasterData, "MasterData1", 20, 20, "frUserDataset1");
  AddBand(btReportSummary, "Summary1", 60, 20);
  AddMemo("Sum", 0, 60, 100, 20, {"[SUM(V)]"});
  AddMemo("Min", 100, 60, 100, 20, {"[MIN(V)]"});
  data.RangeEndCount = 4;

  ASSERT_TRUE(Prepare());
  // Two passes still give 10, not 20, so the totals start again between passes.
  EXPECT_EQ(Texts(0, "Sum"), Strings{"10"});
  EXPECT_EQ(Texts(0, "Min"), Strings{"1"});
}

TEST_F(BandEngine, AggregatesOverNoRecord) {
  AddBand(btMasterData, "MasterData1", 20, 20, "frUserDataset1");
  AddBand(btReportSummary, "Summary1", 60, 20);
  AddMemo("Avg", 0, 60, 100, 20, {"[AVG([V])]"});
  AddMemo("Min", 100, 60, 100, 20, {"[MIN([V])]"});
  AddMemo("Count", 200, 60, 100, 20, {"[COUNT(MasterData1)]"});
  data.RangeEndCount = 0;

  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Texts(0, "Avg"), Strings{"0"});
  // Over no record, MIN prints 1E300: the starting value shows when no record lowers it.
  EXPECT_EQ(Texts(0, "Min"), Strings{"1E300"});
  EXPECT_EQ(Texts(0, "Count"), Strings{"0"});
}

TEST_F(BandEngine, AFooterSumStartsAgainForEachRunOfItsData) {
  AnswerRowAsV();
  // Detail rows under two master records: the detail footer sums each run.
  AddBand(btMasterData, "MasterData1", 20, 20, "2");
  AddBand(btDetailData, "DetailData1", 60, 20, "frUserDataset1");
  AddBand(btDetailFooter, "DetailFooter1", 100, 20);
  AddMemo("Sum", 0, 100, 100, 20, {"[SUM(V)]"});
  data.RangeEndCount = 3;

  ASSERT_TRUE(Prepare());
  // Each run of V is 1 + 2 + 3 = 6, because First resets row to 1. The second footer also reads 6,
  // not 12, so the sum restarts with each run.
  EXPECT_EQ(Texts(0, "Sum"), (Strings{"6", "6"}));
}

TEST_F(BandEngine, ASubReportContinuesOnTheNextPagesAndThePageGoesOnBelowIt) {
  AddPage();
  AddPage();
  AddBand(btReportTitle, "Title1", 0, 40);
  AddBand(btMasterData, "MasterData1", 50, 40, "1");
  // The subreport's last argument, like AddBand's below, points at template page 1, where SubData1
  // and its memo live.
  AddSubReport(50, 40, 1);
  AddBand(btReportSummary, "Summary1", 100, 20);
  AddMemo("After", 0, 100, 100, 20, {"after"});
  AddBand(btMasterData, "SubData1", 0, 20, "40", 1);
  AddMemo("SubRow", 0, 0, 100, 20, {"[LINE#]"}, 1);

  ASSERT_TRUE(Prepare());
  ASSERT_EQ(pages.PageCount(), 3);
  // Forty rows 20 high split 16, 18, 6: page 1 loses room to the title and the master row, and a
  // full page holds 18 rows (360 / 20).
  EXPECT_EQ(CountPerPage("SubRow"), (std::vector<int>{16, 18, 6}));
  Strings rows;
  for (int page = 0; page < 3; ++page)
    for (const std::string& t : Texts(page, "SubRow")) rows.push_back(t);
  // Rows run 1 to 40 in order across the pages, with none repeated or lost.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)], std::to_string(i + 1));
  ASSERT_EQ(Objects(2).back().name, "After");
  // The summary follows the subreport's last six rows, at 6 * 20 = 120 on page 3.
  EXPECT_EQ(Objects(2).back().top, 6 * 20);
}

TEST_F(BandEngine, ASubReportRowThatCanNeverFitIsCutAndNamed) {
  AddPage();
  AddBand(btPageHeader, "PageHeader1", 0, 20);
  AddBand(btMasterData, "MasterData1", 30, 40, "1");
  AddSubReport(30, 40, 1);
  // Two subreport records 400 high, taller than any page, so each row must be cut.
  AddBand(btMasterData, "Huge", 0, 400, "2", 1);
  AddMemo("HugeText", 0, 0, 100, 390, {"huge"}, 1).SetFlag(flStretched, false);

  ASSERT_TRUE(Prepare()) << (ui.boxes.empty() ? "" : GbkToUtf8(ui.boxes[0].text).str());
  // A row that cannot fit gives one warning naming the band, not a message box, and the run still
  // succeeds.
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_GE(pages.PageCount(), 1);
  EXPECT_LE(pages.PageCount(), 3) << "a page for each row at most";
  ASSERT_EQ(report.PrepareWarnings.size(), 1u);
  EXPECT_NE(report.PrepareWarnings[0].find("\"Huge\""), std::string::npos) << report.PrepareWarnings[0];
  int texts = 0;
  for (int i = 0; i < pages.PageCount(); ++i) texts += static_cast<int>(Texts(i, "HugeText").size());
  EXPECT_GE(texts, 1);
}

TEST_F(BandEngine, APageWithPrintToPrevPageContinuesOnTheSameOutputPage) {
  AddBand(btMasterData, "MasterData1", 20, 20, "3");
  AddMemo("First", 0, 20, 100, 20, {"a[LINE#]"});
  // The second template page continues on the first page's output instead of starting a new sheet.
  AddPage().PrintToPrevPage = true;
  AddBand(btMasterData, "MasterData2", 20, 20, "2", 1);
  AddMemo("Second", 0, 20, 100, 20, {"b[LINE#]"}, 1);

  ASSERT_TRUE(Prepare());
  ASSERT_EQ(pages.PageCount(), 1);
  std::vector<std::string> placed;
  for (const PrintedObject& o : Objects(0)) placed.push_back(o.text + "@" + std::to_string(o.top));
  // b1 follows a3 directly: three rows 20 high end at 60.
  EXPECT_EQ(placed, (Strings{"a1@0", "a2@20", "a3@40", "b1@60", "b2@80"}));
}

TEST_F(BandEngine, ThePreviewPreparesAgainThroughTheReportActions) {
  AddBand(btMasterData, "MasterData1", 20, 20, "2");
  AddMemo("Row", 0, 20, 100, 20, {"[LINE#]"});
  // Installs the band engine, which fills the global PrepareReport action checked next.
  StartBandEngine();
  ASSERT_TRUE(ReportActions().PrepareReport);
  // Routes message boxes and progress to the test's own objects for the direct call below.
  UiScope uiScope(ui);
  ProgressWindowScope progressScope(quiet);
  EXPECT_TRUE(ReportActions().PrepareReport(report));
  EXPECT_EQ(Texts(0, "Row"), (Strings{"1", "2"}));
  // Clears the global action again, so it does not outlast this test.
  ReportActions().PrepareReport = nullptr;
}

TEST_F(BandEngine, AManualBuildPrintsTheBandsItShowsByName) {
  AddBand(btReportTitle, "Title1", 0, 20);
  AddMemo("Title", 0, 0, 100, 20, {"title"});
  AddBand(btMasterData, "Lines", 40, 20);
  AddMemo("Line", 0, 40, 100, 20, {"line"});
  // In a manual build the program decides what prints. Only the "Lines" band appears in the
  // expected output, and the title band is absent.
  report.OnManualBuild = [](TfrPage*) {
    // "LINES" finds the band named "Lines", so the name match ignores case here.
    for (int i = 0; i < 3; ++i) ShowBandByName("LINES");
  };

  ASSERT_TRUE(Prepare());
  std::vector<std::string> placed;
  for (const PrintedObject& o : Objects(0)) placed.push_back(o.text + "@" + std::to_string(o.top));
  EXPECT_EQ(placed, (Strings{"line@0", "line@20", "line@40"}));
}

TEST_F(BandEngine, WithoutPrintIfEmptyAnEmptyDatasetMakesNoPage) {
  report.PrintIfEmpty = false;
  AddBand(btPageHeader, "PageHeader1", 0, 20);
  AddMemo("Head", 0, 0, 100, 20, {"head"});
  AddBand(btMasterData, "MasterData1", 40, 20, "frUserDataset1");
  data.RangeEndCount = 0;

  ASSERT_TRUE(Prepare());
  // With no records and PrintIfEmpty off, not even the page header makes a page.
  EXPECT_EQ(pages.PageCount(), 0);
  report.PrintIfEmpty = true;
  ASSERT_TRUE(Prepare());
  EXPECT_EQ(Texts(0, "Head"), Strings{"head"});
}

TEST_F(BandEngine, CrossTabRowsPrintTheirCellsPerColumnAndContinueToTheRight) {
  AddBand(btMasterData, "MasterData1", 20, 20, "2");
  AddMemo("RowHead", 0, 20, 100, 20, {"row [LINE#]"});
  // Eight columns, each 100 wide, starting at left 100.
  TfrBandView& columns = AddBand(btCrossData, "CrossData1", 0, 360, "8");
  columns.Left = 100;
  columns.Width = 100;
  AddMemo("Cell", 100, 20, 100, 20, {"[COLUMN#]:[LINE#]"});

  ASSERT_TRUE(Prepare());
  ASSERT_EQ(pages.PageCount(), 2);
  std::vector<std::string> first, second;
  for (const PrintedObject& o : Objects(0))
    if (o.name == "Cell") first.push_back(o.text + "@" + std::to_string(o.left) + "," + std::to_string(o.top));
  for (const PrintedObject& o : Objects(1))
    second.push_back(o.name + " " + o.text + "@" + std::to_string(o.left) + "," + std::to_string(o.top));
  // Columns at lefts 100 to 600 fit on the first page; columns 7 and 8 continue on page 2 from
  // left 0, for both rows.
  EXPECT_EQ(first, (Strings{"1:1@100,0", "2:1@200,0", "3:1@300,0", "4:1@400,0", "5:1@500,0", "6:1@600,0",
                            "1:2@100,20", "2:2@200,20", "3:2@300,20", "4:2@400,20", "5:2@500,20", "6:2@600,20"}));
  // Page 2 holds only cells: the row heads print on the first page alone.
  EXPECT_EQ(second, (Strings{"Cell 7:1@0,0", "Cell 8:1@100,0", "Cell 7:2@0,20", "Cell 8:2@100,20"}));
  EXPECT_EQ(Texts(0, "RowHead"), (Strings{"row 1", "row 2"}));
}

// A progress window that answers as a person would: it records the labels
// and presses cancel at a given label.
class PressingProgress : public TfrProgressWindow {
 public:
  // Records every caption and label, and can set the report's Cancelled flag either at one exact
  // label or after too many event calls in a row.
  explicit PressingProgress(TfrReport& report) : report_(report) {}
  void SetCaption(const std::string& caption) override { captions.push_back(caption); }
  void SetLabel(const std::string& label) override {
    // A new label starts the event count again, so only event calls between labels are counted.
    labels.push_back(label);
    eventsSinceLabel = 0;
    if (label == cancelAt) report_.Cancelled = true;
  }
  // Runs the job synchronously and returns whatever Close set during it; the result stays true if
  // Close is never called.
  bool RunModal(const std::function<void()>& job) override {
    ++modalRuns;
    ok_ = true;
    job();
    return ok_;
  }
  void Close(bool ok) override { ok_ = ok; }
  void ProcessEvents() override {
    // The engine lets events run once or twice per progress report; more
    // in a row come from a script at work.
    if (cancelInScript && ++eventsSinceLabel > 3) report_.Cancelled = pressedInScript = true;
  }

  Strings captions, labels;
  std::string cancelAt;
  // pressedInScript tells the test that the cancel came from ProcessEvents rather than from a
  // label.
  bool cancelInScript = false, pressedInScript = false;
  int modalRuns = 0, eventsSinceLabel = 0;

 private:
  TfrReport& report_;
  bool ok_ = true;
};

TEST_F(BandEngine, ProgressWindowShowsPassesAndItsCancelStopsThePreparation) {
  report.ShowProgress = true;
  report.TwoPass = true;
  report.Title = "Sheet";
  AddBand(btMasterData, "MasterData1", 0, 100, "7");
  PressingProgress progress(report);
  {
    ProgressWindowScope scope(progress);
    UiScope uiScope(ui);
    ASSERT_TRUE(PrepareReport(report));
  }
  // Both passes run inside a single modal window.
  EXPECT_EQ(progress.modalRuns, 1);
  EXPECT_EQ(progress.captions, Strings{"正在准备报表 - Sheet"_gbk});
  EXPECT_EQ(progress.labels.front(), "进行第一次处理: 1"_gbk);
  // The second pass reports pages out of the total, 3 for seven rows 100 high.
  EXPECT_NE(std::find(progress.labels.begin(), progress.labels.end(), "正在处理页: 2 从 3"_gbk), progress.labels.end());

  report.TwoPass = false;
  // Changes the first template object, the band added above, before the single-pass run.
  report.TemplatePages[0].ObjectList[0]->DisplayFormatText = "20";
  progress.labels.clear();
  // The run is cancelled when it reports page 2, and the preparation then returns false.
  progress.cancelAt = "正在处理页: 2"_gbk;
  {
    ProgressWindowScope scope(progress);
    UiScope uiScope(ui);
    EXPECT_FALSE(PrepareReport(report));
  }
  // Three pages are kept: the cancel takes effect at the next check, not at the label itself.
  EXPECT_EQ(pages.PageCount(), 3) << "stops at the next check after the cancel";
}

TEST_F(BandEngine, TheProgressWindowsCancelStopsARunawayScript) {
  report.ShowProgress = true;
  AddBand(btMasterData, "MasterData1", 0, 100, "3");
  // The script never ends by itself, so only ProcessEvents' cancel can stop it.
  PageAt(0).PageScript = {"begin i := 0; while 1 = 1 do i := i + 1 end"};
  PressingProgress progress(report);
  progress.cancelInScript = true;
  {
    ProgressWindowScope scope(progress);
    UiScope uiScope(ui);
    EXPECT_FALSE(PrepareReport(report));
  }
  // The cancel came from the event count, with no label in between.
  EXPECT_TRUE(progress.pressedInScript);
}

TEST_F(BandEngine, ARunLeavesEveryHookAsItFoundIt) {
  AddBand(btMasterData, "MasterData1", 20, 20, "frUserDataset1");
  AddMemo("Row", 0, 20, 100, 20, {"[LINE#]"});
  data.RangeEndCount = 30;
  ASSERT_TRUE(Prepare());  // the engine's parts have started and installed theirs

  // Hooks of the test's own where a run installs its own; after each run,
  // however it ended, every slot holds what it held before.
  auto showBand = [](TfrBand&) {};
  auto processMessages = [] {};
  auto dataSourceChanged = [](TfrBand&, const std::string&) {};
  auto getValue = [](const std::string&, Variant&) {};
  auto function = [](const std::string&, const std::string&, const std::string&, const std::string&, Variant&) {};
  ReportHooks().ShowBand = showBand;
  ReportHooks().ProcessMessages = processMessages;
  Hooks().BandDataSourceChanged = dataSourceChanged;
  EngineParser().OnGetValue = getValue;
  EngineParser().OnFunction = function;
  // Takes the type name of each engine, report and parser slot as a snapshot to compare after
  // every run.
  auto slots = [] {
    const TfrReportHooks& r = ReportHooks();
    const EngineHooks& e = Hooks();
    const TfrParser& p = EngineParser();
    return std::vector<std::string>{r.ShowBand.target_type().name(),  r.MemoWidth.target_type().name(),
                                    r.ProcessMessages.target_type().name(), e.Evaluate.target_type().name(),
                                    e.ToPostfix.target_type().name(), e.Height.target_type().name(),
                                    e.BandDataSourceChanged.target_type().name(),
                                    p.OnGetValue.target_type().name(), p.OnFunction.target_type().name()};
  };
  const std::vector<std::string> before = slots();

  const struct {
    const char* run;
    std::function<void()> arrange;
  } runs[] = {
      {"whole", [] {}},
      {"cancelled", [this] { data.OnNext = [this](TfrDataset&) { report.Cancelled = true; }; }},
      // A run may give the report new objects: the memo is found by name.
      {"an error in an object", [this] { report.ObjectByName("Row")->Memo = {"[Nope]"}; }},
      {"an error outside objects", [this] { data.OnFirst = [](TfrDataset&) { throw Error("table closed"); }; }},
  };
  // Each run ends in a different way (whole, cancelled, failing in an object, failing outside
  // objects), and after each one the slots must match the snapshot taken before.
  for (const auto& r : runs) {
    SCOPED_TRACE(r.run);
    r.arrange();
    Prepare();
    EXPECT_EQ(slots(), before);
  }
  // Empties the global slots so the test's hooks do not outlast it.
  ReportHooks().ShowBand = nullptr;
  ReportHooks().ProcessMessages = nullptr;
  Hooks().BandDataSourceChanged = nullptr;
  EngineParser().OnGetValue = nullptr;
  EngineParser().OnFunction = nullptr;
}

}  // namespace
}  // namespace talven
