// The window's widgets, drawn off screen.
#include "host/talven_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QInputDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "base/text.h"
#include "base/ui.h"
#include "data/paths.h"
#include "report/engine/progress.h"
#include "report/pages/prepared_pages.h"
#include "report/pages/report_actions.h"
#include "report/preview/preview_form.h"
#include "sheets/sheet_templates.h"
#include "data/host_connection.h"
#include "host/module_state.h"
#include "host/room_grid.h"
#include "qtui/qt_ui.h"
#include "rooms/qt/filter_form.h"
#include "rooms/filter_text.h"
#include "support/exam_fixture.h"
#include "support/fixture.h"

namespace talven {
namespace {

// One application for the whole program, never destroyed: Qt's SQL
// drivers clean up after it, and static destruction would run them too late.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_host";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

struct Shown {
  Shown() {
    App();
    Module() = ModuleState{};
    test::MakeExamFixture(dir.File("exam.db"));
    connection = HostConnection::Open(test::SqliteUrl(dir.File("exam.db")));
    form = std::make_unique<TTALVEN_Form>(nullptr, connection.get());
    form->show();
  }
  RecordingUi ui;
  UiScope scope{ui};
  test::TempDir dir;
  std::unique_ptr<HostConnection> connection;
  std::unique_ptr<TTALVEN_Form> form;
};

TEST(Form, LayoutAndStartUp) {
  Shown s;
  TTALVEN_Form& f = *s.form;
  EXPECT_EQ(f.size(), QSize(610, 354));
  EXPECT_EQ(f.windowTitle(), QString::fromUtf8("笔试考场签到表打印"));
  EXPECT_EQ(f.Edit2->geometry(), QRect(22, 307, 42, 20));
  EXPECT_EQ(f.Edit3->geometry(), QRect(93, 307, 42, 20));
  EXPECT_EQ(f.BitBtn9->geometry(), QRect(413, 303, 65, 25));
  EXPECT_EQ(f.Panel1->geometry(), QRect(0, 0, 610, 298));
  EXPECT_EQ(f.GroupBox1->width(), 184);
  EXPECT_EQ(f.font().pointSize(), 9);
  EXPECT_TRUE(s.ui.boxes.empty());
  ASSERT_NE(f.TreeView1->currentItem(), nullptr);
  EXPECT_EQ(f.TreeView1->currentItem()->text(0), QString::fromUtf8("110101-一中"));
  EXPECT_TRUE(f.TreeView1->currentItem()->parent()->isExpanded());
  EXPECT_EQ(f.Edit3->text(), "5");
  EXPECT_EQ(f.StatusPanel1->text(), QString::fromUtf8("考场数：1/5"));
  EXPECT_EQ(f.DBGrid1->model()->rowCount(), 5);
  EXPECT_EQ(f.DBGrid1->model()->headerData(4, Qt::Horizontal).toString(), QString::fromUtf8("语言级别"));
  EXPECT_EQ(f.DBGrid1->columnWidth(0), 53);
  EXPECT_EQ(f.DBGrid1->model()->index(2, 2).data().toString(), "14005  ");
  EXPECT_FALSE(f.CheckBox2->isVisible());
  EXPECT_TRUE(f.CheckBox2->isChecked());
}

TEST(Form, SmallHandlers) {
  Shown s;
  TTALVEN_Form& f = *s.form;
  f.Edit2->clear();
  QTest::keyClicks(f.Edit2, "1a- 2");
  EXPECT_EQ(f.Edit2->text(), "12");
  QTest::keyClick(f.Edit2, Qt::Key_Backspace);
  EXPECT_EQ(f.Edit2->text(), "1");
  // Delete and Tab type no character, whatever text the platform gives
  // their key events: Delete edits, Tab goes on to the next box.
  f.Edit2->setCursorPosition(0);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
  QApplication::sendEvent(f.Edit2, &del);
  EXPECT_EQ(f.Edit2->text(), "");
  QApplication::setActiveWindow(&f);
  f.Edit2->setFocus();
  QTest::keyClick(f.Edit2, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.Edit3);
  f.CheckBox2->setChecked(false);
  f.CheckBox1->click();
  EXPECT_TRUE(f.CheckBox2->isVisible());
  EXPECT_FALSE(f.CheckBox2->isChecked());
  f.CheckBox1->click();
  EXPECT_FALSE(f.CheckBox2->isVisible());
  // Grid rows move the list and the status follows.
  f.DBGrid1->selectRow(3);
  EXPECT_EQ(f.Logic().List_Set.RecNo(), 4);
  EXPECT_EQ(f.StatusPanel1->text(), QString::fromUtf8("考场数：4/5"));
  // A title click sorts.
  emit f.DBGrid1->horizontalHeader()->sectionClicked(3);
  EXPECT_EQ(GbkToUtf8(f.Logic().List_Set.Sort()).str(), "考生人数 DESC");
  EXPECT_EQ(f.DBGrid1->model()->headerData(3, Qt::Horizontal).toString(), QString::fromUtf8("考生人数 ▼"));
  EXPECT_EQ(f.DBGrid1->model()->index(0, 3).data().toString(), "28");
  // Another tree node reloads the grid.
  f.TreeView1->setCurrentItem(f.TreeView1->topLevelItem(0));
  EXPECT_EQ(f.Edit3->text(), "7");
  EXPECT_EQ(f.DBGrid1->model()->rowCount(), 7);
}

// Every standard editing key works in the range boxes, which still hold
// digits only: typed non-digits are dropped, pasted text with anything but
// digits (and blanks around them) is refused as a whole.
TEST(Form, TheRangeBoxesTakeEveryEditingKeyAndHoldDigitsOnly) {
  Shown s;
  TTALVEN_Form& f = *s.form;
  QApplication::setActiveWindow(&f);
  QLineEdit* box = f.Edit3;
  box->setFocus();
  QClipboard* clipboard = QApplication::clipboard();
  using Key = std::function<void()>;
  const auto seq = [box](QKeySequence::StandardKey k) { return Key([box, k] { QTest::keySequence(box, k); }); };
  const auto key = [box](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return Key([box, k, m] { QTest::keyClick(box, k, m); });
  };
  const auto type = [box](const char* text) { return Key([box, text] { QTest::keyClicks(box, text); }); };
  const auto copied = [clipboard](const char* text) { return Key([clipboard, text] { clipboard->setText(text); }); };
  struct Case {
    const char* name;
    std::vector<Key> keys;
    const char* text;       // the box afterwards
    const char* clipboard;  // nullptr: not looked at
  } cases[] = {
      {"select all, then a digit", {seq(QKeySequence::SelectAll), type("4")}, "4", nullptr},
      {"select all twice, then a digit", {seq(QKeySequence::SelectAll), type("4"), seq(QKeySequence::SelectAll), type("4")}, "4", nullptr},
      {"Ctrl+A, then a digit", {key(Qt::Key_A, Qt::ControlModifier), type("3")}, "3", nullptr},
      {"copy", {seq(QKeySequence::SelectAll), seq(QKeySequence::Copy)}, "10", "10"},
      {"cut", {seq(QKeySequence::SelectAll), seq(QKeySequence::Cut)}, "", "10"},
      {"paste", {copied("25"), seq(QKeySequence::SelectAll), seq(QKeySequence::Paste)}, "25", nullptr},
      {"Ctrl+V", {copied("7"), key(Qt::Key_End), key(Qt::Key_V, Qt::ControlModifier)}, "107", nullptr},
      {"Shift+Insert", {copied("7"), key(Qt::Key_Home), key(Qt::Key_Insert, Qt::ShiftModifier)}, "710", nullptr},
      {"paste with blanks and a line end", {copied(" 12\n"), seq(QKeySequence::SelectAll), seq(QKeySequence::Paste)}, "12", nullptr},
      {"paste of a range is refused", {copied("3-5"), seq(QKeySequence::SelectAll), seq(QKeySequence::Paste)}, "10", nullptr},
      {"paste of letters and digits is refused", {copied("1a2"), key(Qt::Key_End), seq(QKeySequence::Paste)}, "10", nullptr},
      {"undo", {seq(QKeySequence::SelectAll), type("4"), seq(QKeySequence::Undo)}, "10", nullptr},
      {"redo", {seq(QKeySequence::SelectAll), type("4"), seq(QKeySequence::Undo), seq(QKeySequence::Redo)}, "4", nullptr},
      {"Home, Delete", {key(Qt::Key_Home), key(Qt::Key_Delete)}, "0", nullptr},
      {"End, Backspace", {key(Qt::Key_End), key(Qt::Key_Backspace)}, "1", nullptr},
      {"Home, then a digit", {key(Qt::Key_Home), type("2")}, "210", nullptr},
      {"Left, Shift+Left, a digit", {key(Qt::Key_End), key(Qt::Key_Left), key(Qt::Key_Left, Qt::ShiftModifier), type("5")}, "50", nullptr},
      {"letters, signs and blanks typed", {key(Qt::Key_End), type("a- +.x")}, "10", nullptr},
  };
  for (const Case& c : cases) {
    box->setText("10");
    box->setCursorPosition(2);
    clipboard->clear();
    for (const Key& k : c.keys) k();
    EXPECT_EQ(box->text(), QString::fromUtf8(c.text)) << c.name;
    if (c.clipboard != nullptr) {
      EXPECT_EQ(clipboard->text(), QString::fromUtf8(c.clipboard)) << c.name;
    }
  }
}

// Tab and Shift+Tab visit every control once, in the order a clerk works
// in; Tab leaves the grid; the focus is marked wherever it is.
TEST(Form, TabVisitsTheWindowInOrderAndTheFocusIsMarked) {
  Shown s;
  TTALVEN_Form& f = *s.form;
  f.CheckBox1->setChecked(true);  // 按座位顺序的S型打印 shows
  QApplication::setActiveWindow(&f);
  const std::vector<QWidget*> order = {f.TreeView1, f.Edit2,   f.Edit3,   f.CheckBox1,   f.CheckBox2,
                                       f.BitBtn1,   f.DBGrid1, f.BitBtn9, f.SpeedButton1};
  f.TreeView1->setFocus();
  const auto marked = [&f]() -> QWidget* {
    auto* marker = f.findChild<QWidget*>(QStringLiteral("FocusMarker"));
    return marker != nullptr && marker->isVisible() ? marker->parentWidget() : nullptr;
  };
  for (std::size_t i = 0; i <= order.size(); ++i) {
    QWidget* expected = order[i % order.size()];
    EXPECT_EQ(QApplication::focusWidget(), expected) << "Tab " << i;
    EXPECT_EQ(marked(), expected) << "Tab " << i;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  f.TreeView1->setFocus();
  for (std::size_t i = 0; i <= order.size(); ++i) {
    EXPECT_EQ(QApplication::focusWidget(), order[(order.size() - i) % order.size()]) << "Shift+Tab " << i;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  }
  // Hidden and disabled boxes are passed over.
  f.CheckBox1->setChecked(false);
  f.Edit3->setFocus();
  QTest::keyClick(f.Edit3, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.CheckBox1);
  QTest::keyClick(f.CheckBox1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.BitBtn1);

  // Return presses the focused button and no other.
  f.Edit3->setFocus();
  QTest::keyClick(f.Edit3, Qt::Key_Return);
  EXPECT_EQ(f.FilterDialog, nullptr);
  f.BitBtn1->setFocus();
  QTest::keyClick(f.BitBtn1, Qt::Key_Return);
  ASSERT_NE(f.FilterDialog, nullptr);
  EXPECT_TRUE(f.FilterDialog->isVisible());
  f.FilterDialog->hide();

  // Escape closes the window as 退出 does, wherever the focus is.
  f.DBGrid1->setFocus();
  QTest::keyClick(f.DBGrid1, Qt::Key_Escape);
  EXPECT_FALSE(f.isVisible());
}

TEST(Form, FilterDialogIsOnePerWindowAndRemembersItsFields) {
  Shown s;
  TTALVEN_Form& f = *s.form;
  SavedFieldIndex1() = -1;
  f.BitBtn1->click();
  TFilter_Form* dialog = f.FilterDialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("数据过滤"));
  EXPECT_EQ(dialog->ComboBox1->count(), 5);
  EXPECT_EQ(dialog->ComboBox1->currentIndex(), -1);
  EXPECT_EQ(dialog->ComboBox2->currentText(), QString::fromUtf8("等于"));
  dialog->ComboBox1->setCurrentIndex(2);
  emit dialog->ComboBox1->activated(2);
  EXPECT_EQ(SavedFieldIndex1(), 2);
  dialog->ComboBox2->setCurrentIndex(5);  // 大于
  dialog->ComboBox1->setCurrentIndex(3);  // 考生人数
  dialog->Edit1->setText("3");
  dialog->BitBtn1->click();
  EXPECT_EQ(f.Edit3->text(), "2");
  dialog->BitBtn2->click();
  EXPECT_FALSE(dialog->isVisible());
  f.BitBtn1->click();
  EXPECT_EQ(f.FilterDialog, dialog);
  EXPECT_EQ(dialog->ComboBox1->currentIndex(), 2);
  EXPECT_EQ(dialog->Edit1->text(), "3");  // the dialog keeps its state
  dialog->BitBtn3->click();
  EXPECT_EQ(f.Edit3->text(), "5");
}

// The grid and the tree are ours to shape: numbers right-aligned, the full
// text of a cut cell as its tip, and the filter in force named in a panel
// of the window's own.
TEST(Form, GridAndTreeShowCutTextsAndTheFilterInForce) {
  Shown s;
  TTALVEN_Form& f = *s.form;
  QAbstractItemModel& grid = *f.DBGrid1->model();
  EXPECT_EQ(grid.index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
            Qt::AlignRight);  // 考生人数
  EXPECT_EQ(grid.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
            Qt::AlignLeft);  // 考点名称

  const auto tipAt = [](QAbstractItemView& view, const QModelIndex& index) {
    return CutCellTip(view, view.visualRect(index).center());
  };
  const QModelIndex name = grid.index(0, 1);
  f.DBGrid1->setColumnWidth(1, 20);
  EXPECT_EQ(tipAt(*f.DBGrid1, name), name.data().toString());
  f.DBGrid1->setColumnWidth(1, 400);
  EXPECT_EQ(tipAt(*f.DBGrid1, name), QString());
  QTreeWidgetItem* node = f.TreeView1->currentItem();
  ASSERT_NE(node, nullptr);
  const QModelIndex item = f.TreeView1->model()->index(0, 0);
  f.Splitter1->setSizes({400, 200});
  QApplication::processEvents();
  EXPECT_EQ(tipAt(*f.TreeView1, item), QString());
  f.Splitter1->setSizes({30, 570});
  QApplication::processEvents();
  EXPECT_EQ(tipAt(*f.TreeView1, item), item.data().toString());

  EXPECT_EQ(f.FilterPanel->text(), QString());
  f.BitBtn1->click();
  TFilter_Form& dialog = *f.FilterDialog;
  dialog.ComboBox1->setCurrentIndex(3);  // 考生人数
  dialog.ComboBox2->setCurrentIndex(5);  // 大于
  dialog.Edit1->setText("3");
  dialog.BitBtn1->click();
  EXPECT_EQ(f.FilterPanel->toolTip(), QString::fromUtf8("已过滤：考生人数 > 3"));
  EXPECT_TRUE(f.FilterPanel->text().startsWith(QString::fromUtf8("已过滤")));
  dialog.BitBtn3->click();
  EXPECT_EQ(f.FilterPanel->text(), QString());
}

// The filter dialog stays on top of the modal window; its boxes (an operator
// without a field, a filter the list rejects) open over it, not behind.
TEST(Form, BoxesOfTheFilterDialogOpenOverIt) {
  Shown s;
  TTALVEN_Form& f = *s.form;
  f.hide();
  f.setModal(true);
  f.show();
  QtUi qtUi(&f);
  UiScope qtScope(qtUi);
  f.BitBtn1->click();
  TFilter_Form* dialog = f.FilterDialog;
  ASSERT_NE(dialog, nullptr);
  struct Case {
    int field, op;
    const char* value;
    const char* message;  // the start of the box's text
  } cases[] = {
      {-1, 1, "3", "请选择过滤字段"},
      {3, 5, "abc", ""},  // 考生人数 > abc: the data layer's message
  };
  for (const Case& c : cases) {
    dialog->activateWindow();
    QApplication::processEvents();
    dialog->ComboBox1->setCurrentIndex(c.field);
    dialog->ComboBox2->setCurrentIndex(c.op);
    dialog->Edit1->setText(QString::fromUtf8(c.value));
    QWidget* parent = nullptr;
    QWindow* transientParent = nullptr;
    QString text;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      parent = box->parentWidget();
      transientParent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    dialog->BitBtn1->click();
    EXPECT_EQ(parent, dialog) << c.value;
    EXPECT_EQ(transientParent, dialog->windowHandle()) << c.value;
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.message))) << text.toStdString();
    EXPECT_FALSE(text.isEmpty());
  }

  // The dialog stays on top of the main window that owns it, not of every
  // window: the preview and its dialogs come up over it.
  EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  ASSERT_NE(dialog->windowHandle(), nullptr);
  EXPECT_EQ(dialog->windowHandle()->transientParent(), f.windowHandle());
}

TEST(QtUi, BoxesSpeakChineseAndMaskPasswords) {
  App();
  QtUi ui;
  QString okText, cancelText;
  bool masked = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    okText = dialog->okButtonText();
    cancelText = dialog->cancelButtonText();
    masked = dialog->textEchoMode() == QLineEdit::Password;
    dialog->setTextValue("secret");
    dialog->accept();
  });
  EXPECT_EQ(ui.InputBox("Password", "Enter password for opening report", "", true), std::optional<std::string>("secret"));
  EXPECT_EQ(okText, QString::fromUtf8("确认"));
  EXPECT_EQ(cancelText, QString::fromUtf8("取消"));
  EXPECT_TRUE(masked);
  QString yes;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    yes = box->button(QMessageBox::Yes)->text();
    box->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(ui.MessageBox("q", "c", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(yes, QString::fromUtf8("是(&Y)"));
}

// Presses 打印 and looks at the preview while it shows: look says when it
// has seen enough, and the preview is closed.
void PrintAndLook(Shown& w, const std::function<bool(TfrPreviewForm&)>& look) {
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* preview = dynamic_cast<TfrPreviewForm*>(top);
      if (preview != nullptr && preview->isVisible() && look(*preview)) preview->close();
    }
  });
  poll.start(20);
  w.form->BitBtn9->click();
  poll.stop();
}

// 打印 in the window ends in the preview of the prepared sheets, whose save
// dialog offers the workbook export of the window's frOLEExcelExport1.
// Needs the CJK fonts.
TEST(TalvenForm, PrintingOpensThePreview) {
  App();
  test::TempDir dir;
  SetHostExeDir(dir.path());
  WriteSheetTemplates(dir.path());
  Shown w;
  w.form->Edit2->setText("1");
  w.form->Edit3->setText("3");
  int pages = -1;
  QWidget* owner = nullptr;
  std::vector<std::string> filters;
  PrintAndLook(w, [&](TfrPreviewForm& preview) {
    pages = preview.Pages() ? preview.Pages()->PageCount() : 0;
    owner = preview.parentWidget();
    for (const TfrExportFilterEntry& e : ReportActions().ExportFilters()) filters.push_back(e.Description);
    return true;
  });
  SetHostExeDir({});
  EXPECT_TRUE(w.ui.boxes.empty());
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(owner, w.form.get());  // the window system keeps it over the main window
  EXPECT_NE(std::find(filters.begin(), filters.end(), "Excel file (*.xlsx)"), filters.end());
  EXPECT_EQ(PreparedPagesOf(w.form->Logic().Report.frReport1).PageCount(), 0);  // they went with the preview
}

// The warnings of a print reach the clerk: printed through a template cut
// short on the way, the preview comes up with a note beside it that says
// so, and the preview can be used while the note is open. (Every warning of
// the run takes this path: a band cut at the page's end, data a barcode
// cannot hold.)
TEST(TalvenForm, TheWarningsOfAPrintShowInANoteBesideThePreview) {
  App();
  test::TempDir dir;
  SetHostExeDir(dir.path());
  WriteSheetTemplates(dir.path());
  Shown w;
  const std::string plain = dir.File("报表/笔试考场清单打印.frf");
  std::filesystem::resize_file(plain, std::filesystem::file_size(plain) * 2 / 3);
  w.form->Edit2->setText("1");
  w.form->Edit3->setText("1");
  QString note;
  bool modal = true, previewShown = false;
  PrintAndLook(w, [&](TfrPreviewForm& preview) {
    previewShown = true;
    auto* box = preview.findChild<QMessageBox*>(QStringLiteral("WarningsNote"));
    if (box == nullptr || !box->isVisible()) return false;
    note = box->text();
    modal = box->isModal();
    return true;
  });
  SetHostExeDir({});
  EXPECT_TRUE(w.ui.boxes.empty());
  EXPECT_TRUE(previewShown);
  EXPECT_FALSE(modal);
  EXPECT_TRUE(note.contains(QString::fromStdString("the template " + plain + " is damaged (cut off after")))
      << note.toStdString();
}

}  // namespace
}  // namespace talven
