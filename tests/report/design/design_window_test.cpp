// The designer's window off screen, driven as a user drives it: clicks and
// drags on the page, keys, the tool box, the property grid, the clipboard,
// undo, saving, closing and the preview.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>

#include <QTimer>

#include "base/text.h"
#include "base/ui.h"
#include "qtui/qt_ui.h"
#include "report/design/design_bands.h"
#include "report/design/qt/design_editors.h"
#include "report/design/qt/design_window.h"
#include "report/model/memo_view.h"
#include "report/pages/prepared_pages.h"
#include "report/start/engine_start.h"
#include "report/template/text_form.h"
#include "report/design/same_bytes.h"
#include "support/fixture.h"

namespace talven {
namespace {

using test::ReadFile;

// One QApplication serves the whole test binary: made on first call and never destroyed. argc and
// argv are static because Qt requires them to stay valid while the application lives, and font
// substitutions are installed once with it.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_report_design_window";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    InstallFontSubstitutions();
    return a;
  }();
  return *app;
}

class DesignWindowTest : public ::testing::Test {
 protected:
  // Each test writes a fresh copy of the sheet into its own temp folder, so saves in one test
  // cannot reach another.
  void SetUp() override {
    App();
    StartReportEngine(nullptr);
    EngineState().Reset();
    sheet = folder.File("笔试考场清单打印.frf");
    bytes = BuildTemplate(ReadFile(std::filesystem::path(TALVEN_TEMPLATES) / "笔试考场清单打印.json"));
    std::ofstream(sheet, std::ios::binary) << bytes;
    window = std::make_unique<TfrDesignWindow>();
    window->SetRecoveryFolder(folder.File("recovery"));
    ASSERT_TRUE(window->OpenFile(sheet));
    // Events are processed after showing and again after setting the zoom, so the canvas has its
    // final size and scale before At converts positions.
    window->show();
    QApplication::processEvents();
    window->SetZoom(1.0);
    QApplication::processEvents();
  }
  // A "no" is queued so that, if closing asks about unsaved edits, the window is closed without
  // saving.
  void TearDown() override {
    // Nothing to ask about on the way out.
    ui.answers.push_back(IDNO);
    window.reset();
  }

  TfrDesignDocument& Doc() { return window->Document(); }
  TfrView& Named(const char* name) { return *Doc().Report().ObjectByName(name); }
  // Turns report units into canvas pixels through the canvas's own mapping, at whatever zoom is
  // set.
  QPoint At(double unitsX, double unitsY) { return window->Canvas().ToWidget(QPointF(unitsX, unitsY)).toPoint(); }
  QPoint Centre(const TfrView& v) { return At(v.Left + v.Width / 2.0, v.Top + v.Height / 2.0); }
  // The pointer passes the midpoint before the target, so the canvas sees a drag under way before
  // the release.
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
    QWidget* canvas = &window->Canvas();
    QTest::mousePress(canvas, Qt::LeftButton, keys, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, keys, to);
    QApplication::processEvents();
  }
  // Returns the grid row whose stored field name matches, skipping rows carrying data under
  // UserRole + 3, which are the check-box rows the box lookup uses.
  QTreeWidgetItem* Property(const char* field) {
    auto* grid = window->findChild<QTreeWidget*>(QStringLiteral("propertyGrid"));
    QTreeWidgetItemIterator it(grid);
    for (; *it; ++it)
      if ((*it)->data(0, Qt::UserRole).toString() == QLatin1String(field) && !(*it)->data(0, Qt::UserRole + 3).isValid())
        return *it;
    return nullptr;
  }
  // The same fixed stamp as in the document tests, so the saved bytes do not depend on the time.
  std::string Saved() { return Doc().Bytes(false, 46000.5); }

  test::TempDir folder;
  std::string sheet, bytes;
  RecordingUi ui;
  UiScope scope{ui};
  // Members are destroyed in reverse order, so the window goes before the UI scope and any
  // question it asks on closing still reaches the recorder.
  std::unique_ptr<TfrDesignWindow> window;
};

TEST_F(DesignWindowTest, OpensWithTheTreeTheTitleAndThePage) {
  EXPECT_TRUE(window->windowTitle().contains(QString::fromUtf8("笔试考场清单打印.frf")));
  EXPECT_FALSE(window->isWindowModified());
  auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("objectTree"));
  // One page item with its four bands below it; the third, the data band, holds five cells.
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* page = tree->topLevelItem(0);
  ASSERT_EQ(page->childCount(), 4);
  EXPECT_TRUE(page->child(0)->text(0).startsWith(QString::fromUtf8("页头：PageHeader1")));
  EXPECT_EQ(page->child(2)->childCount(), 5);  // the data band's cells
  // Every registered class in the tool box.
  EXPECT_NE(window->findChild<QAction*>(QStringLiteral("toolTfrMemoView")), nullptr);
  EXPECT_NE(window->findChild<QAction*>(QStringLiteral("toolTfrRichView")), nullptr);
  // The page drawn: not a blank picture.
  const QImage shot = window->grab().toImage();
  std::set<QRgb> colours;
  // Sampling every seventh pixel is enough to tell a drawn page, with more than 20 colours, from a
  // blank one.
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 7) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 20u);
}

TEST_F(DesignWindowTest, ClickSelectsAndADragMovesWithSnappingAndUndoGivesTheBytesBack) {
  const std::string before = Saved();
  QTest::mouseClick(&window->Canvas(), Qt::LeftButton, {}, Centre(Named("Heading")));
  ASSERT_EQ(Doc().Selection().size(), 1u);
  EXPECT_EQ(Doc().Selection()[0]->Name, "Heading");
  ASSERT_NE(Property("Left"), nullptr);
  // The grid shows Left in millimetres rather than report units.
  EXPECT_EQ(Property("Left")->text(1), QStringLiteral("10.0 mm"));
  EXPECT_TRUE(window->statusBar()->findChildren<QLabel*>().size() >= 2);
  // Shift+click adds, Ctrl+click takes away.
  QTest::mouseClick(&window->Canvas(), Qt::LeftButton, Qt::ShiftModifier, Centre(Named("RoomNo")));
  EXPECT_EQ(Doc().Selection().size(), 2u);
  QTest::mouseClick(&window->Canvas(), Qt::LeftButton, Qt::ControlModifier, Centre(Named("RoomNo")));
  EXPECT_EQ(Doc().Selection().size(), 1u);

  // 17 units down: its bottom is caught by the band's middle (140).
  const QPoint from = Centre(Named("Heading"));
  // At zoom 1 the 18-pixel drag moves about 17 units, close enough to the band's middle at 140 for
  // the bottom edge to snap there.
  Drag(from, from + QPoint(0, 18));
  EXPECT_EQ(Named("Heading").Top + Named("Heading").Height, 140);
  EXPECT_TRUE(window->isWindowModified());
  window->Action("undo")->trigger();
  // Without the objects to snap to, the grid (from the margin).
  window->View().Snap.ToObjects = false;
  // The drag is scaled by the canvas's scale, so it covers 18 units whatever the zoom.
  Drag(from, from + QPoint(0, static_cast<int>(18 * window->Canvas().Scale())));
  // The grid starts at the margin, 36, and steps by 9, so the top lands on 36 plus a multiple of
  // 9.
  EXPECT_EQ((Named("Heading").Top - 36) % 9, 0);
  EXPECT_NE(Named("Heading").Top, 86);
  // Alt moves freely.
  const int left = Named("Heading").Left;
  // With Alt held, the 7-pixel drag is not snapped, so the new left is off the grid.
  Drag(At(600, Named("Heading").Top + 4), At(600, Named("Heading").Top + 4) + QPoint(7, 0), Qt::AltModifier);
  EXPECT_NE(Named("Heading").Left, left);
  EXPECT_NE((Named("Heading").Left - 36) % 9, 0);
  // Two undos: the Alt drag, then the grid drag.
  window->Action("undo")->trigger();
  window->Action("undo")->trigger();
  EXPECT_TRUE(SameBytes(Saved(), before));
  EXPECT_FALSE(window->isWindowModified());
  // Redo brings back the grid drag, so Heading is off its original 86 again.
  window->Action("redo")->trigger();
  EXPECT_NE(Named("Heading").Top, 86);
}

TEST_F(DesignWindowTest, RubberBandKeysAndTheClipboard) {
  // A rubber band over the column captions.
  Drag(At(30, 167), At(262, 198));
  ASSERT_EQ(Doc().Selection().size(), 3u);
  // Arrow keys move by the grid, Ctrl+arrow by one unit, Shift+arrow resizes.
  const int left = Named("Caption1").Left, width = Named("Caption1").Width;
  QTest::keyClick(&window->Canvas(), Qt::Key_Right);
  // A plain arrow moves by one grid step of 9, Ctrl+Left then takes back one unit, leaving left +
  // 8.
  EXPECT_EQ(Named("Caption1").Left, left + 9);
  QTest::keyClick(&window->Canvas(), Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(Named("Caption1").Left, left + 8);
  QTest::keyClick(&window->Canvas(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Named("Caption1").Width, width + 9);
  // Copy puts readable JSON on the clipboard; paste makes new objects.
  window->Action("copy")->trigger();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.contains(QStringLiteral("\"class\": \"TfrMemoView\"")));
  EXPECT_TRUE(copied.contains(QString::fromUtf8("序号")));
  const std::size_t count = Doc().Page(0).ObjectList.size();
  // Paste adds the three copied captions and selects them, so delete removes just those.
  window->Action("paste")->trigger();
  EXPECT_EQ(Doc().Page(0).ObjectList.size(), count + 3);
  window->Action("delete")->trigger();
  EXPECT_EQ(Doc().Page(0).ObjectList.size(), count);
  window->Action("selectAll")->trigger();
  EXPECT_EQ(Doc().Selection().size(), 20u);
  // Five undos, one for each of: right, Ctrl+left, Shift+right, paste, delete.
  for (int i = 0; i < 5; ++i) window->Action("undo")->trigger();
    EXPECT_FALSE(Doc().Modified());
  EXPECT_TRUE(SameBytes(Doc().Bytes(false), bytes));
}

TEST_F(DesignWindowTest, TheToolBoxInsertsAndThePropertyGridEdits) {
  window->Action("toolTfrMemoView")->trigger();
  EXPECT_EQ(window->Canvas().InsertTool(), "TfrMemoView");
  // The drag from (36, 260) to (100, 280) makes the memo with its left at 36 and a width of 63.
  Drag(At(36, 260), At(100, 280));
  ASSERT_EQ(Doc().Selection().size(), 1u);
  TfrView& made = *Doc().Selection()[0];
  EXPECT_STREQ(made.ClassName(), "TfrMemoView");
  EXPECT_EQ(made.Left, 36);
  EXPECT_EQ(made.Width, 63);
  // The tool is cleared after one insert.
  EXPECT_TRUE(window->Canvas().InsertTool().empty());
  // The text typed into the grid, in millimetres.
  QTreeWidgetItem* left = Property("Left");
  ASSERT_NE(left, nullptr);
  // Typed as 20 mm, the left becomes 72 units, twice the 36 of the 10 mm margin.
  left->setText(1, QStringLiteral("20"));
  EXPECT_EQ(Doc().Selection()[0]->Left, 72);
  QApplication::processEvents();
  // Rows are looked up again after events are processed, rather than holding one item across
  // edits.
  QTreeWidgetItem* visible = Property("Visible");
  ASSERT_NE(visible, nullptr);
  visible->setCheckState(1, Qt::Unchecked);
  EXPECT_FALSE(Doc().Selection()[0]->Visible);
  QApplication::processEvents();
  // A value the field does not take is refused and changes nothing.
  const std::string before = Saved();
  ui.boxes.clear();
  // A value the field cannot take raises one message box and leaves the bytes as they were.
  Property("GapX")->setText(1, QStringLiteral("many"));
  EXPECT_TRUE(SameBytes(Saved(), before));
  ASSERT_EQ(ui.boxes.size(), 1u);
  QApplication::processEvents();
  // A band from the tool box, with a click where it goes.
  window->Canvas().SetInsertTool("band:" + std::to_string(btColumnHeader));
  QTest::mouseClick(&window->Canvas(), Qt::LeftButton, {}, At(300, 196));
  EXPECT_EQ(Doc().Selection().size(), 1u);
  EXPECT_EQ(BandOf(Doc().Page(0), Named("Cell1"))->Name, "MasterData1");
}

TEST_F(DesignWindowTest, ABandGrowsByItsLowerEdge) {
  TfrView& band = Named("MasterData1");
  const int footer = Named("PageFooter1").Top;
  // Dragging the data band's lower edge 18 down puts it on the grid from the margin: 243 − 36 =
  // 207 = 23 × 9; the footer below is pushed down by the same 18.
  Drag(At(700, band.Top + band.Height), At(700, band.Top + band.Height + 18));
  EXPECT_EQ(Named("MasterData1").Height, 43);  // its edge on the grid from the margin (243)
  EXPECT_EQ(Named("PageFooter1").Top, footer + 18);
}

TEST_F(DesignWindowTest, SavingClosingAndThePreview) {
  Doc().Select({&Named("memo5")});
  Doc().MoveSelection(0, 18);
  // Refresh lets the window pick up edits made on the document directly.
  window->Refresh();
  // Closing asks; cancel keeps the window.
  ui.answers = {IDCANCEL};
  // Cancel to the question about unsaved edits keeps the window open, after exactly one box.
  EXPECT_FALSE(window->close());
  EXPECT_EQ(ui.boxes.size(), 1u);
  // The preview prepares the template as it stands.
  int pages = 0;
  // The hook replaces showing the preview and counts the prepared pages; with 60 rows the sheet
  // runs to at least two, and no box means no error.
  window->ShowPreview = [&pages](TfrReport& report) { pages = PreparedPagesOf(report).PageCount(); };
  window->PreviewRows = 60;
  ui.boxes.clear();
  window->Action("preview")->trigger();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_GE(pages, 2);
  // A recovery copy of what is not saved.
  window->WriteRecoveryCopy();
  EXPECT_TRUE(std::filesystem::exists(window->RecoveryPath()));
  const std::string json = folder.File("sheet.json");
  ASSERT_TRUE(window->SaveTo(json));
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_FALSE(std::filesystem::exists(window->RecoveryPath()));
  TfrDesignDocument again;
  again.Open(json);
  // 40 + 18 = 58, the move as saved.
  EXPECT_EQ(again.Report().ObjectByName("memo5")->Top, 58);
  ui.boxes.clear();
  // After saving there is nothing to ask, so close succeeds with no box.
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DesignWindowTest, ARecoveryCopyIsOfferedWhenTheFileIsOpenedAgain) {
  Doc().Select({&Named("memo5")});
  Doc().MoveSelection(0, 36);
  window->WriteRecoveryCopy();
  // The window went down without saving.
  ui.answers = {IDNO};
  window.reset();
  window = std::make_unique<TfrDesignWindow>();
  window->SetRecoveryFolder(folder.File("recovery"));
  // The sheet's time is set an hour back, which makes the recovery copy newer than the file.
  std::filesystem::last_write_time(sheet,
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  ui.boxes.clear();
  ui.answers = {IDYES};
  ASSERT_TRUE(window->OpenFile(sheet));
  ASSERT_EQ(ui.boxes.size(), 1u);
  // Accepting the offer brings back the unsaved move, 40 + 36, and marks the window modified.
  EXPECT_EQ(Named("memo5").Top, 40 + 36);
  EXPECT_TRUE(window->isWindowModified());
}

TEST_F(DesignWindowTest, ADamagedTemplateWarnsAndIsNotSavedSilently) {
  const std::string cut = folder.File("cut.frf");
  // Only the first half of the bytes, so the template is cut off.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  ASSERT_TRUE(window->OpenFile(cut));
  ASSERT_EQ(ui.boxes.size(), 1u);  // the warning
  EXPECT_TRUE(Doc().Load().Incomplete);
  // Answering "no" to the warning keeps the save from happening, and the file keeps its cut bytes.
  ui.answers = {IDNO};
  EXPECT_FALSE(window->SaveTo(cut));
  EXPECT_EQ(ReadFile(cut), bytes.substr(0, bytes.size() / 2));
  ASSERT_FALSE(ui.boxes.empty());
  // Message texts are held in GBK, so the last one is converted to UTF-8 before searching.
  EXPECT_NE(GbkToUtf8(ui.boxes.back().text).str().find("cut off"), std::string::npos);
}

TEST_F(DesignWindowTest, ADoubleClickEditsTheTextWithTheNamesToInsert) {
  QStringList offered;
  // The zero-delay timer fires once the editor's modal loop is running: it gathers the offered
  // names, types two lines and accepts.
  QTimer::singleShot(0, [&offered] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(w);
      if (dialog == nullptr || dialog->objectName() != QLatin1String("memoEditor")) continue;
      QTreeWidgetItemIterator it(dialog->findChild<QTreeWidget*>());
      for (; *it; ++it) offered << (*it)->text(0);
      dialog->findChild<QPlainTextEdit*>()->setPlainText(QString::fromUtf8("准考证：[zkzh]\n第二行"));
      dialog->accept();
    }
  });
  QTest::mouseDClick(&window->Canvas(), Qt::LeftButton, {}, Centre(Named("Cell2")));
  // The text is stored one line to each entry, in GBK.
  EXPECT_EQ(Named("Cell2").Memo, (TfrStrings{Utf8ToGbk(Utf8("准考证：[zkzh]")), Utf8ToGbk(Utf8("第二行"))}));
  // The template's names and the engine's.
  EXPECT_TRUE(offered.contains(QStringLiteral("kch")));
  EXPECT_TRUE(offered.contains(QStringLiteral("PAGE#")));
  window->Action("undo")->trigger();
  EXPECT_EQ(Named("Cell2").Memo, TfrStrings{"[zkzh]"});
}

TEST_F(DesignWindowTest, FlagsSidesAndStylesAreCheckBoxesForTheWholeSelection) {
  Doc().Select({&Named("Cell1"), &Named("Heading")});
  window->Refresh();
  auto* grid = window->findChild<QTreeWidget*>(QStringLiteral("propertyGrid"));
  // Finds a check-box row by its caption, among rows carrying data under UserRole + 3.
  const auto box = [grid](const char* caption) -> QTreeWidgetItem* {
    QTreeWidgetItemIterator it(grid);
    for (; *it; ++it)
      if ((*it)->text(0) == QString::fromUtf8(caption) && (*it)->data(0, Qt::UserRole + 3).isValid()) return *it;
    return nullptr;
  };
  ASSERT_NE(box("左框线"), nullptr);
  // One of the two has no left side, so the row shows unchecked.
  EXPECT_EQ(box("左框线")->checkState(1), Qt::Unchecked);  // the heading has no frame
  // Checking it gives every selected object the left side: Cell1 already had it and stays 15,
  // while Heading gains only frbLeft.
  box("左框线")->setCheckState(1, Qt::Checked);
  EXPECT_EQ(Named("Cell1").FrameTyp, 15);
  EXPECT_EQ(Named("Heading").FrameTyp, frbLeft);
  QApplication::processEvents();
  // The word-wrap row is offered because both selected objects are memos.
  ASSERT_NE(box("自动换行"), nullptr);  // both are memos
  box("自动换行")->setCheckState(1, Qt::Checked);
  EXPECT_TRUE(Named("Cell1").Flags & flWordWrap);
  QApplication::processEvents();
  box("粗体")->setCheckState(1, Qt::Checked);
  EXPECT_TRUE(Doc().FieldsOf(Named("Heading"))["Font"]["Style"].get<int>() & fsBoldBit);
  // The alignment's parts by name.
  QApplication::processEvents();
  QTreeWidgetItem* across = nullptr;
  QTreeWidgetItemIterator it(grid);
  for (; *it; ++it)
    if ((*it)->text(0) == QString::fromUtf8("水平对齐")) across = *it;
  ASSERT_NE(across, nullptr);
  // The horizontal alignment row opens an input dialog on double-click; this answer picks one part
  // by its name.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QInputDialog*>(w)) {
        dialog->setTextValue(QString::fromUtf8("右"));
        dialog->accept();
      }
  });
  emit grid->itemDoubleClicked(across, 1);
  // The alignment edit leaves the frame alone and changes only the horizontal bits: Cell1 keeps
  // frtaMiddle.
  EXPECT_EQ(Named("Cell1").FrameTyp, 15);
  EXPECT_EQ(Doc().FieldsOf(Named("Cell1"))["Alignment"].get<int>(), frtaMiddle | frtaRight);
  EXPECT_EQ(Doc().FieldsOf(Named("Heading"))["Alignment"].get<int>() & 3, frtaRight);
  // Four undos: the left side, word wrap, bold and the alignment.
  for (int i = 0; i < 4; ++i) window->Action("undo")->trigger();
  EXPECT_TRUE(SameBytes(Doc().Bytes(false), bytes));
}

TEST_F(DesignWindowTest, ANewReportAfterAskingAndAnInsertFromTheMenu) {
  Doc().Select({&Named("memo5")});
  Doc().DeleteSelection();
  window->Refresh();
  // The deletion is unsaved, so "new" asks once; "no" drops it.
  ui.answers = {IDNO};  // do not save the deletion
  window->Action("new")->trigger();
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(window->windowTitle().startsWith(QString::fromUtf8("未命名")));
  EXPECT_EQ(Doc().Page(0).ObjectList.size(), 0u);
  // The file on disk is untouched by the new report.
  EXPECT_EQ(ReadFile(sheet), bytes);
  // The canvas and the rulers work on the new report.
  window->Action("toolTfrLineView")->trigger();
  Drag(At(40, 40), At(200, 40));
  ASSERT_EQ(Doc().Selection().size(), 1u);
  EXPECT_STREQ(Doc().Selection()[0]->ClassName(), "TfrLineView");
  // A horizontal drag with the line tool makes a line of height 0.
  EXPECT_EQ(Doc().Selection()[0]->Height, 0);
  // Grabbing the window paints it, with its rulers, on the new report.
  window->grab();
  // Undoing the only insert leaves the new report unmodified.
  window->Action("undo")->trigger();
  EXPECT_FALSE(window->isWindowModified());
}

TEST(DesignEditors, ScriptErrorsComeAtTheirLines) {
  StartReportEngine(nullptr);
  EXPECT_TRUE(CompileErrors({"begin", "  a := 1;", "end"}).empty());
  const std::vector<std::string> errors = CompileErrors({"begin", "  a := 1;", "  b := (2;", "end"});
  ASSERT_FALSE(errors.empty());
  EXPECT_TRUE(errors[0].starts_with("Line 3/")) << errors[0];
}

// The dialog of the object name as it opens, given to `answer`.
void Answer(const char* name, std::function<void(QDialog&)> answer) {
  // Call it before the action that opens the dialog: the zero-delay timer then runs inside the
  // dialog's modal loop, hands the first visible dialog with that object name to answer, and
  // records a failure if none is open.
  QTimer::singleShot(0, [name, answer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(w); dialog != nullptr && dialog->isVisible() &&
                                                    dialog->objectName() == QLatin1String(name))
        return answer(*dialog);
    ADD_FAILURE() << "no dialog " << name;
  });
}

TEST_F(DesignWindowTest, PagesTheirFieldsScriptAndSetupAndTheFontDialog) {
  // Without a selection the grid edits the page.
  Doc().Select({});
  window->Refresh();
  ASSERT_NE(Property("Columns"), nullptr);
  Property("Columns")->setText(1, QStringLiteral("2"));
  EXPECT_EQ(Doc().Page(0).Columns, 2);
  QApplication::processEvents();
  ASSERT_NE(Property("LeftMargin"), nullptr);
  EXPECT_EQ(Property("LeftMargin")->text(1), QStringLiteral("10.0 mm"));

  // The page script: one that does not compile keeps the editor open with
  // its error; then a good one.
  int rounds = 0;
  // The first text does not compile, so OK leaves the dialog open and the cursor on the error's
  // line, the second (block 1); the second text compiles and closes it.
  Answer("scriptEditor", [&rounds](QDialog& d) {
    auto* edit = d.findChild<QPlainTextEdit*>();
    QPushButton* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    edit->setPlainText(QStringLiteral("begin\n  x := ;\nend"));
    ok->click();
    rounds += d.isVisible() ? 1 : 0;
    EXPECT_EQ(edit->textCursor().blockNumber(), 1);  // at the error's line
    edit->setPlainText(QStringLiteral("begin\n  x := 1;\nend"));
    ok->click();
  });
  window->Action("pageScript")->trigger();
  EXPECT_EQ(rounds, 1);
  EXPECT_EQ(Doc().Page(0).PageScript, (TfrStrings{"begin", "  x := 1;", "end"}));

  // The page setup dialog of the preview, with the page's columns.
  Answer("pageSetup", [](QDialog& d) {
    auto* paper = d.findChild<QComboBox*>(QStringLiteral("paper"));
    paper->setCurrentIndex(paper->findText(QStringLiteral("A3"), Qt::MatchStartsWith));
    EXPECT_EQ(d.findChild<QSpinBox*>(QStringLiteral("columns"))->value(), 2);
    d.findChild<QSpinBox*>(QStringLiteral("columns"))->setValue(1);
    d.accept();
  });
  window->Action("pageSetup")->trigger();
  // The page takes the chosen paper size and one column.
  EXPECT_EQ(Doc().Page(0).Size, 8);
  EXPECT_EQ(Doc().Page(0).Columns, 1);

  // A page inserted after this one, and deleted without asking (it is
  // empty); the sheet's page asks first.
  window->Action("insertPage")->trigger();
  EXPECT_EQ(Doc().PageCount(), 2);
  EXPECT_EQ(Doc().CurrentPage(), 1);
  EXPECT_EQ(window->findChild<QTabBar*>()->count(), 2);
  const std::size_t asked = ui.boxes.size();
  // The new page is empty, so it is deleted without a box; with one page left, deleting is
  // disabled.
  window->Action("deletePage")->trigger();
  EXPECT_EQ(ui.boxes.size(), asked);
  EXPECT_EQ(Doc().PageCount(), 1);
  EXPECT_FALSE(window->Action("deletePage")->isEnabled());

  // The title's font by name and size (Ctrl+D).
  Doc().Select({&Named("memo5")});
  window->Refresh();
  // The font dialog sets a name and a size for the selected title.
  Answer("fontEditor", [](QDialog& d) {
    d.findChild<QComboBox*>(QStringLiteral("fontName"))->setEditText(QString::fromUtf8("黑体"));
    d.findChild<QSpinBox*>(QStringLiteral("fontSize"))->setValue(16);
    d.accept();
  });
  window->Action("font")->trigger();
  const TfrJson font = Doc().FieldsOf(Named("memo5"))["Font"];
  EXPECT_EQ(font["Name"], "黑体");
  EXPECT_EQ(font["Size"], 16);

  while (Doc().CanUndo()) window->Action("undo")->trigger();
  EXPECT_TRUE(SameBytes(Doc().Bytes(false), bytes));
}

TEST(DesignMemoNames, TheDatasetsAndFieldsATemplateNames) {
  App();
  StartReportEngine(nullptr);
  TfrDesignDocument doc;
  // Each insert selects what it made, so DataSource goes to the new band and Memo to the new memo.
  doc.InsertBand(btMasterData);
  doc.SetField("DataSource", "Rooms");
  doc.InsertObject("TfrMemoView", {40, 300, 140, 330});
  doc.SetField("Memo", TfrJson::array({"[Rooms.\"kch\"] [Rooms.\"rs\"] [total]"}));
  // Names in brackets are gathered: Rooms with its fields kch and rs, each with the text that
  // inserts it, and total as a field on its own.
  const TfrMemoNames names = ReportNames(doc.Report());
  ASSERT_EQ(names.Datasets.size(), 1u);
  EXPECT_EQ(names.Datasets[0].Name, "Rooms");
  ASSERT_EQ(names.Datasets[0].Fields.size(), 2u);
  EXPECT_EQ(names.Datasets[0].Fields[1], (std::pair<std::string, std::string>{"rs", "[Rooms.\"rs\"]"}));
  EXPECT_EQ(names.Fields, std::vector<std::string>{"total"});
}

}  // namespace
}  // namespace talven
