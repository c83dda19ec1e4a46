// A sheet author's session in the designer, off screen: open the plain
// sign-in sheet of an installation, add a 座位号 column, move the heading
// 5 mm down, set the title to 黑体 16 and save; the sheets then print with
// the new column on every page and the heading lower; undoing everything
// and saving again gives the file back byte for byte.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>

#include "base/text.h"
#include "base/ui.h"
#include "data/host_connection.h"
#include "data/paths.h"
#include "host/headless_print.h"
#include "host/module_state.h"
#include "qtui/qt_ui.h"
#include "report/design/qt/design_window.h"
#include "report/engine/progress.h"
#include "report/output/output_formats.h"
#include "report/start/engine_start.h"
#include "sheets/sheet_templates.h"
#include "support/exam_fixture.h"
#include "support/fixture.h"

namespace talven {
namespace {

using test::ReadFile;

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_design_trial";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    InstallFontSubstitutions();
    return a;
  }();
  return *app;
}

// The words of a PDF with their page and top (pdftotext -bbox).
struct Word {
  int page;
  double x, y;
};
std::multimap<std::string, Word> Words(const std::string& pdf) {
  std::multimap<std::string, Word> words;
  FILE* pipe = popen(("pdftotext -bbox '" + pdf + "' -").c_str(), "r");
  if (pipe == nullptr) return words;
  std::string html;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) html.append(buffer, n);
  pclose(pipe);
  const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  // Page by page: what stands before the first page is the header.
  int pageNo = -1;
  std::size_t at = html.find("<page ");
  while (at != std::string::npos) {
    const std::size_t next = html.find("<page ", at + 6);
    const std::string part = html.substr(at, (next == std::string::npos ? html.size() : next) - at);
    ++pageNo;
    for (auto it = std::sregex_iterator(part.begin(), part.end(), word); it != std::sregex_iterator(); ++it)
      words.insert({(*it)[3], Word{pageNo, std::stod((*it)[1]), std::stod((*it)[2])}});
    at = next;
  }
  return words;
}

class DesignTrial : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    StartReportEngine(nullptr);
    EngineState().Reset();
    Module() = ModuleState{};
    SetHostExeDir(dir.path());
    WriteSheetTemplates(dir.path());
    test::MakeExamFixture(dir.File("exam.db"), {});
    sheet = SheetTemplatePath(false).string();
  }
  void TearDown() override { SetHostExeDir({}); }

  // The sheets of the installation's own centre as a PDF, and its words.
  std::multimap<std::string, Word> Print(const std::string& pdf, int* pages, std::string* heading = nullptr) {
    auto connection = HostConnection::Open(test::SqliteUrl(dir.File("exam.db")));
    HeadlessPrinter printer(connection.get());
    HeadlessPrintOptions options;
    printer.Print(options, [&](TfrReport& report) {
      FindOutputFormat(pdf)->WritePages(report, pdf, TfrOutputOptions{});
    });
    TMemTable& table = printer.SignIn().Sheets.MemTable1;
    table.First();
    if (heading != nullptr) *heading = GbkToUtf8(table.FieldByName("dwmc").AsString()).str();
    const auto words = Words(pdf);
    *pages = 0;
    for (const auto& [text, w] : words) *pages = std::max(*pages, w.page + 1);
    return words;
  }

  HeadlessProgress quiet{true};
  ProgressWindowScope progressScope{quiet};
  test::TempDir dir;
  std::string sheet;
  RecordingUi ui;
  UiScope scope{ui};
};

TEST_F(DesignTrial, ANewColumnAMovedHeadingAndABiggerTitlePrintAndUndoGivesTheFileBack) {
  const std::string original = ReadFile(sheet);
  int pagesBefore = 0;
  std::string heading;
  const auto before = Print(dir.File("before.pdf"), &pagesBefore, &heading);
  ASSERT_GT(pagesBefore, 1);

  TfrDesignWindow window;
  ASSERT_TRUE(window.OpenFile(sheet));
  window.show();
  QApplication::processEvents();
  TfrDesignDocument& doc = window.Document();
  TfrDesignCanvas& canvas = window.Canvas();
  const auto at = [&](double x, double y) { return canvas.ToWidget(QPointF(x, y)).toPoint(); };
  const auto named = [&](const char* name) { return doc.Report().ObjectByName(name); };

  // Room for the column: 签名 and its cells 54 units (15 mm) narrower, by
  // Shift+Left on both.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, at(640, 180));
  QTest::mouseClick(&canvas, Qt::LeftButton, Qt::ShiftModifier, at(640, 212));
  ASSERT_EQ(doc.Selection().size(), 2u);
  for (int i = 0; i < 6; ++i) QTest::keyClick(&canvas, Qt::Key_Left, Qt::ShiftModifier);
  ASSERT_EQ(named("Caption5")->Width, 154 - 54);
  // A memo in the column header and one in the data band, from the tool box.
  for (const auto& [top, bottom, text] : {std::tuple{168, 196, "座位号"}, std::tuple{200, 225, "[LINE#]"}}) {
    window.Action("toolTfrMemoView")->trigger();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, at(667, top));
    QTest::mouseMove(&canvas, at(700, bottom));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, at(720, bottom));
    ASSERT_EQ(doc.Selection().size(), 1u);
    EXPECT_EQ(doc.Selection()[0]->Left, 666);
    doc.SetField("Memo", TfrJson::array({text}));
    doc.SetField("FrameTyp", 15);
    doc.SetField("Alignment", 10);  // centred, as the other cells
  }
  // The heading 5 mm (18 units) down, one unit a Ctrl+Down.
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, at(300, 100));
  ASSERT_EQ(doc.Selection()[0]->Name, "Heading");
  for (int i = 0; i < 18; ++i) QTest::keyClick(&canvas, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(named("Heading")->Top, 86 + 18);
  // The title 黑体 16.
  doc.Select({named("memo5")});
  TfrJson font = TfrDesignDocument::FieldsOf(*named("memo5"))["Font"];
  font["Name"] = "黑体";
  font["Size"] = 16;
  doc.SetField("Font", font);
  window.Refresh();
  ASSERT_TRUE(window.SaveTo(sheet));
  EXPECT_NE(ReadFile(sheet), original);

  int pagesAfter = 0;
  const auto after = Print(dir.File("after.pdf"), &pagesAfter);
  EXPECT_EQ(pagesAfter, pagesBefore);
  // 座位号 on every page, right of 签名's column start.
  std::set<int> withColumn;
  for (auto [it, end] = after.equal_range("座位号"); it != end; ++it) withColumn.insert(it->second.page);
  EXPECT_EQ(static_cast<int>(withColumn.size()), pagesAfter);
  // The heading's words 5 mm (14.2 pt) lower on the first page.
  const auto firstTop = [](const std::multimap<std::string, Word>& words, const std::string& text) {
    for (auto [it, end] = words.equal_range(text); it != end; ++it)
      if (it->second.page == 0) return it->second.y;
    return -1.0;
  };
  double movedBy = -1;
  for (const auto& [text, w] : before)
    if (w.page == 0 && text.starts_with(heading)) movedBy = firstTop(after, text) - w.y;
  // The room's line below it stays.
  for (const auto& [text, w] : before)
    if (w.page == 0 && text.starts_with("考场号")) {
      EXPECT_NEAR(firstTop(after, text), w.y, 0.5);
    }
  EXPECT_NEAR(movedBy, 5 / 25.4 * 72, 1.0) << heading;

  // Everything undone and saved: the file as it was.
  while (doc.CanUndo()) window.Action("undo")->trigger();
  ASSERT_TRUE(window.SaveTo(sheet));
  EXPECT_TRUE(ReadFile(sheet) == original);
  ui.answers.push_back(IDNO);
}

}  // namespace
}  // namespace talven
