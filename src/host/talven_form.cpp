/*
 * Builds the sign-in sheet window by hand and connects each widget's signal to a handler that
 * forwards to the TMainWindowLogic the window creates and owns. The window is also that logic's
 * MainWindowView: the logic reads and sets the range boxes and photo check boxes, fills the status
 * panels and the tree, and shows the filter text through it. Tree items and OrgNodes are mapped
 * both ways in nodes_ and items_, which ShowTree rebuilds. quietTree_ keeps selections made by the
 * program from running TreeView1Change. TreeView1Change and BitBtn9Click run the logic inside
 * RunShowingErrors.
 */
#include "host/talven_form.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/error.h"
#include "base/text.h"
#include "base/ui.h"
#include "host/digit_filter.h"
#include "host/focus_marker.h"
#include "qtui/qt_ui.h"
#include "host/room_grid.h"
#include "host/tree_images.h"
#include "report/engine/progress.h"
#include "report/preview/show_prepared.h"
#include "report/print/qt/progress_form.h"
#include "report/print/qt/printing.h"
#include "report/start/qt/start_printing.h"
#include "rooms/qt/filter_form.h"

namespace talven {
namespace {

// Places the label at a fixed position and sizes it to its text; the window uses no layout below
// the splitter panel.
QLabel* LabelAt(QWidget* parent, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// A sunken panel 20 px high, 2 px narrower than its slot so neighbours keep a gap: the slot at 150
// with width 100 covers x 150 to 247.
QLabel* StatusPanel(QWidget* parent, int x, int width) {
  auto* panel = new QLabel(parent);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setGeometry(x, 2, width - 2, 20);
  panel->setIndent(2);
  return panel;
}

}  // namespace

TTALVEN_Form::TTALVEN_Form(QWidget* owner, HostConnection* connection) : QDialog(owner) {
  // The logic must exist before BuildControls, because DBGrid1 is built on logic_->List_Set and
  // logic_->Sorting.
  logic_ = std::make_unique<TMainWindowLogic>(connection, *this);
  // 打印 ends in the modal preview; the report's pages go with it.
  logic_->OnShowPrepared = [this](TfrReport& report) { ShowPrepared(report, this); };
  logic_->StartEngine = [] { StartPrinting(); };
  BuildControls();
}

TTALVEN_Form::~TTALVEN_Form() {
  // The grid's model observes List_Set, which the logic owns: let the
  // widgets go first.
  delete FilterDialog;
  delete Panel1;
}

void TTALVEN_Form::BuildControls() {
  setObjectName(QStringLiteral("TTALVEN_Form"));
  setWindowTitle(QString::fromUtf8("笔试考场签到表打印"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
  // All geometry below is absolute within this fixed 610 by 354 client area: the splitter panel
  // takes y 0 to 298, the controls row about 303 to 328, the status bar 331 to 354.
  setFixedSize(610, 354);
  setFont(QFont(QString::fromUtf8("宋体"), 9));

  Panel1 = new QFrame(this);
  Panel1->setGeometry(0, 0, 610, 298);
  auto* panelLayout = new QHBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Horizontal, Panel1);
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(false);
  panelLayout->addWidget(Splitter1);

  GroupBox1 = new QGroupBox(QString::fromUtf8("机构列表"), Splitter1);
  auto* groupLayout = new QVBoxLayout(GroupBox1);
  groupLayout->setContentsMargins(2, 2, 2, 2);
  TreeView1 = new QTreeWidget(GroupBox1);
  TreeView1->setHeaderHidden(true);
  TreeView1->setIndentation(19);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setMouseTracking(true);  // hot tracking
  TreeView1->setAttribute(Qt::WA_Hover);
  TreeView1->setIconSize(QSize(16, 16));
  ShowTipsForCutCells(*TreeView1);
  groupLayout->addWidget(TreeView1);

  DBGrid1 = new RoomGrid(logic_->List_Set, logic_->Sorting, Splitter1);
  Splitter1->addWidget(GroupBox1);
  Splitter1->addWidget(DBGrid1);
  // The tree gets 184 px and the grid the rest, 610 - 184 - 3 = 423, the 3 being the handle width;
  // stretch factor 1 gives later width changes to the grid.
  Splitter1->setSizes({184, 610 - 184 - 3});
  Splitter1->setStretchFactor(1, 1);

  Label6 = LabelAt(this, "从", 2, 311);
  Edit2 = new QLineEdit(this);
  Edit2->setGeometry(22, 307, 42, 20);
  Label7 = LabelAt(this, "到", 72, 311);
  Edit3 = new QLineEdit(this);
  Edit3->setGeometry(93, 307, 42, 20);
  Label8 = LabelAt(this, "条记录", 143, 311);
  // One event filter and one validator, both children of the window, serve both range boxes.
  auto* digits = new DigitOnlyFilter(this);
  auto* digitsOnly = new DigitsOnly(this);
  for (QLineEdit* box : {Edit2, Edit3}) {
    box->installEventFilter(digits);
    box->setValidator(digitsOnly);
  }

  CheckBox2 = new QCheckBox(QString::fromUtf8("按座位顺序的S型打印"), this);
  CheckBox2->setGeometry(206, 308, 134, 17);
  // Starts checked and hidden; only SetSeatOrderVisible shows it.
  CheckBox2->setChecked(true);
  CheckBox2->hide();
  CheckBox1 = new QCheckBox(QString::fromUtf8("含相片"), this);
  CheckBox1->setGeometry(349, 308, 57, 17);

  BitBtn9 = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QString::fromUtf8("打印"), this);
  BitBtn9->setGeometry(413, 303, 65, 25);
  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), QString::fromUtf8("过滤"), this);
  BitBtn1->setGeometry(478, 303, 65, 25);
  SpeedButton1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString::fromUtf8("退出"), this);
  SpeedButton1->setFlat(true);
  SpeedButton1->setGeometry(543, 303, 65, 25);
  // None of them is a default button that Return in another control would
  // press: Return presses the button that has the focus (keyPressEvent).
  for (QPushButton* b : {BitBtn9, BitBtn1, SpeedButton1}) b->setAutoDefault(false);

  auto* statusBar = new QFrame(this);
  // The three panels take 150 + 100 + 360 = 610 px, the full width.
  statusBar->setGeometry(0, 331, 610, 23);
  StatusPanel0 = StatusPanel(statusBar, 0, 150);
  StatusPanel1 = StatusPanel(statusBar, 150, 100);
  FilterPanel = StatusPanel(statusBar, 250, 360);

  // The design names, so that the window's parts can be found by name.
  const std::pair<QWidget*, const char*> names[] = {
      {Panel1, "Panel1"},       {GroupBox1, "GroupBox1"}, {TreeView1, "TreeView1"},     {Splitter1, "Splitter1"},
      {DBGrid1, "DBGrid1"},     {Edit2, "Edit2"},         {Edit3, "Edit3"},             {CheckBox1, "CheckBox1"},
      {CheckBox2, "CheckBox2"}, {BitBtn9, "BitBtn9"},     {BitBtn1, "BitBtn1"},         {SpeedButton1, "SpeedButton1"},
      {StatusPanel0, "StatusPanel0"}, {StatusPanel1, "StatusPanel1"}, {FilterPanel, "FilterPanel"}};
  for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));

  // Tab order: where the user starts, the tree; then the range and its
  // options, 过滤, the grid it narrows, and the buttons. Tab leaves the grid
  // (the arrow keys walk its cells); hidden and disabled check boxes are
  // passed over.
  QWidget* order[] = {TreeView1, Edit2, Edit3, CheckBox1, CheckBox2, BitBtn1, DBGrid1, BitBtn9, SpeedButton1};
  // Chains each widget to the next; stopping at i + 1 keeps the last pair inside the array.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  for (QWidget* w : order) w->setFocusPolicy(Qt::StrongFocus);
  DBGrid1->setTabKeyNavigation(false);
  TreeView1->setTabKeyNavigation(false);
  new FocusMarker(this, std::vector<QWidget*>(std::begin(order), std::end(order)));  // the window owns it

  connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] {
    if (!quietTree_) TreeView1Change();
  });
  // toggled fires only on a real change, which is why SetPhotosChecked calls CheckBox1Click
  // itself.
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { logic_->CheckBox1Click(); });
  connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

void TTALVEN_Form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // shown_ lets FormShow and the initial focus run on the first show only, not each time the
  // window is shown again.
  if (shown_) return;
  shown_ = true;
  TreeView1->setFocus();  // where the user starts
  logic_->FormShow();
}

void TTALVEN_Form::keyPressEvent(QKeyEvent* event) {
  // Only a bare Escape closes; Escape with a modifier goes on to QDialog's own handling.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    SpeedButton1Click();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    // Return or Enter is accepted even when the focus is on no button, so it never reaches
    // QDialog's default-button handling; a button of another window or a disabled one is not
    // pressed.
    if (button != nullptr && button->window() == this && button->isEnabled()) button->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TTALVEN_Form::TreeView1Change() {
  auto it = nodes_.find(TreeView1->currentItem());
  // A current item with no node, such as none after the tree is cleared, runs nothing.
  if (it == nodes_.end()) return;
  RunShowingErrors([&] { logic_->TreeView1Change(it->second); });
}

void TTALVEN_Form::BitBtn1Click() {
  // The filter dialog is created once, as the window's child, and reused; a second 过滤 brings the
  // same dialog forward.
  if (!FilterDialog) FilterDialog = new TFilter_Form(this);
  // The logic gets the dialog's model before it is shown or raised, and releases it after.
  logic_->PrepareFilterDialog(FilterDialog->Model());
  if (FilterDialog->isVisible()) {
    FilterDialog->raise();
    FilterDialog->activateWindow();
  } else {
    // Centred on the main window.
    FilterDialog->move(geometry().center() - FilterDialog->rect().center());
    FilterDialog->show();
  }
  logic_->ReleaseFilterDialog(FilterDialog->Model());
}

void TTALVEN_Form::BitBtn9Click() {
  // The preparation runs inside the progress window, whose 取消 stops it.
  TfrProgressForm progress(this);
  ProgressWindowScope progressScope(progress);
  RunShowingErrors([&] { logic_->BitBtn9Click(); });
}

void TTALVEN_Form::SpeedButton1Click() { close(); }

std::string TTALVEN_Form::Edit2Text() const { return FromQt(Edit2->text()); }
void TTALVEN_Form::SetEdit2Text(const std::string& text) { Edit2->setText(ToQt(text)); }
std::string TTALVEN_Form::Edit3Text() const { return FromQt(Edit3->text()); }
void TTALVEN_Form::SetEdit3Text(const std::string& text) { Edit3->setText(ToQt(text)); }

void TTALVEN_Form::SetStatusText(int panel, const std::string& text) {
  (panel == 0 ? StatusPanel0 : StatusPanel1)->setText(ToQt(text));
}

void TTALVEN_Form::ShowFilter(const std::string& filterText) {
  // An empty filter clears both the panel and its tooltip.
  const QString text = filterText.empty() ? QString() : QString::fromUtf8("已过滤：") + ToQt(filterText);
  // The room for text is the contents width less the indent on both sides (2 + 2 px); longer text
  // ends in an ellipsis, and the tooltip keeps it whole.
  const int room = FilterPanel->contentsRect().width() - 2 * FilterPanel->indent();
  FilterPanel->setText(FilterPanel->fontMetrics().elidedText(text, Qt::ElideRight, room));
  FilterPanel->setToolTip(text);
}

void TTALVEN_Form::ShowTree(const OrgTree& tree) {
  // Images are built once for the whole tree; at throws if a node asks for an index beyond them.
  const std::vector<QPixmap> images = MakeTreeImages();
  // quietTree_ stays set across clear and rebuild, so the current-item changes they cause run no
  // handler.
  quietTree_ = true;
  TreeView1->clear();
  // Both maps are cleared with the tree because clear deletes every item; the stored OrgNode
  // pointers must stay valid as long as the tree is shown.
  nodes_.clear();
  items_.clear();
  // std::function lets the lambda call itself for each child, depth first, so children follow
  // their parent in the widget.
  std::function<void(const OrgNode&, QTreeWidgetItem*)> add = [&](const OrgNode& node, QTreeWidgetItem* parent) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
    item->setText(0, ToQt(node.text));
    QIcon icon(images.at(static_cast<std::size_t>(node.ImageIndex())));
    icon.addPixmap(images.at(static_cast<std::size_t>(node.SelectedIndex())), QIcon::Selected);
    item->setIcon(0, icon);
    nodes_[item] = &node;
    items_[&node] = item;
    for (const auto& child : node.children) add(*child, item);
  };
  for (const auto& root : tree.Roots()) add(*root, nullptr);
  // After a rebuild no node is selected.
  TreeView1->setCurrentItem(nullptr);
  quietTree_ = false;
}

void TTALVEN_Form::ShowSelectedNode(const OrgNode& node) {
  auto it = items_.find(&node);
  // A node not in the shown tree is ignored.
  if (it == items_.end()) return;
  quietTree_ = true;
  // Every ancestor is expanded so the item can be made current and scrolled into view; quietTree_
  // keeps this from running the handler.
  for (QTreeWidgetItem* p = it->second->parent(); p; p = p->parent()) p->setExpanded(true);
  TreeView1->setCurrentItem(it->second);
  TreeView1->scrollToItem(it->second);
  quietTree_ = false;
}

bool TTALVEN_Form::PhotosChecked() const { return CheckBox1->isChecked(); }

void TTALVEN_Form::SetPhotosChecked(bool checked) {
  CheckBox1->setChecked(checked);
  logic_->CheckBox1Click();  // also when the state did not change
}

void TTALVEN_Form::SetPhotosEnabled(bool enabled) { CheckBox1->setEnabled(enabled); }
bool TTALVEN_Form::SeatOrderChecked() const { return CheckBox2->isChecked(); }
void TTALVEN_Form::SetSeatOrderVisible(bool visible) { CheckBox2->setVisible(visible); }

}  // namespace talven
