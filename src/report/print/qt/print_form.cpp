/*
 * The print dialog: the printer, the page range, the number of copies with collation, and odd or
 * even pages. The constructor fills the printer list from the adapter's names and leaves out the
 * virtual printer. indices_ maps each list row back to its adapter index. Picking a row selects
 * that printer at once, so the properties button acts on it. done() puts back the printer that was
 * selected when the dialog opened, unless the dialog is confirmed. ShowPrintForm seeds the copies
 * and collation from the report, runs the dialog and reads the answer through Choice().
 */
#include "report/print/qt/print_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>

#include "base/convert.h"
#include "base/text.h"
#include "base/ui.h"
#include "qtui/qt_ui.h"
#include "report/model/report.h"
#include "report/print/printer.h"

namespace talven {

namespace {

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
// The adapter's names and the copies text pass between Qt and the engine through these
// conversions, UTF-8 on the Qt side and GBK on the engine's.
QString FromGbk(const std::string& s) { return QString::fromUtf8(GbkToUtf8(s).c_str()); }
std::string ToGbk(const QString& s) { return Utf8ToGbk(Utf8(s.toUtf8().toStdString())); }

// The printer list's rows: the printer picture 2 pixels from the left, the
// name 24 pixels from the left.
class PrinterRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The icon is centred vertically: in a 20-pixel row the 16-pixel icon starts 2 pixels down. The
  // text starts at 24, clear of the 18-pixel icon that ends at pixel 20.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    const QPixmap icon = PrinterIcon();
    painter->drawPixmap(option.rect.left() + 2, option.rect.top() + (option.rect.height() - icon.height()) / 2, icon);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(option.rect.adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      index.data(Qt::DisplayRole).toString());
  }
  // The hint is widened by the 24 pixels the name is shifted. A height of at least 18 leaves the
  // 16-pixel icon a pixel above and below.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    return {size.width() + 24, std::max(size.height(), 18)};
  }
};

// One sheet of the collation picture with its page number.
void DrawSheet(QPainter& p, int x, int y, int number) {
  // The sheet is 21 × 30 pixels. The grey text lines fall at y+12, 16, 20 and 24, because y+28
  // fails the test against y+27. The number sits in a 10 × 11 box at the top left.
  const QRect sheet(x, y, 21, 30);
  p.setPen(QColor(0, 0, 0));
  p.setBrush(Qt::white);
  p.drawRect(sheet);
  p.setPen(QColor(128, 128, 128));
  for (int line = y + 12; line < y + 27; line += 4) p.drawLine(x + 4, line, x + 17, line);
  p.setPen(Qt::black);
  p.drawText(QRect(x + 2, y + 1, 10, 11), Qt::AlignLeft | Qt::AlignTop, QString::number(number));
}

}  // namespace

// One 18 × 16 picture with a transparent background, used both for the combo box items and by the
// row delegate.
QPixmap PrinterIcon() {
  QPixmap icon(18, 16);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(Qt::white);
  p.drawRect(5, 1, 8, 5);  // the paper going in
  p.setBrush(QColor(192, 192, 192));
  p.drawRect(1, 6, 15, 6);  // the body
  p.setBrush(QColor(128, 128, 128));
  p.drawRect(3, 12, 11, 2);  // the tray
  p.setPen(QColor(0, 160, 0));
  p.drawPoint(13, 8);  // the power light
  return icon;
}

// 100 × 61 is large enough for the wider of the two arrangements that paintEvent draws.
TfrCollatePicture::TfrCollatePicture(QWidget* parent) : QWidget(parent) { setFixedSize(100, 61); }

// update() only schedules a repaint, so paintEvent draws the new arrangement on the next paint.
void TfrCollatePicture::SetCollated(bool collated) {
  collated_ = collated;
  update();
}

void TfrCollatePicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Button));
  QFont small = font();
  // A 9-pixel font keeps each page number inside the 10 × 11 box that DrawSheet gives it.
  small.setPixelSize(9);
  p.setFont(small);
  if (collated_) {
    // 74 × 53, 8 pixels from the left: two sets, 1 2 3 each.
    for (int set = 0; set < 2; ++set)
      for (int page = 0; page < 3; ++page) DrawSheet(p, 8 + set * 40 + page * 6, page * 11, page + 1);
  } else {
    // 92 × 40, 8 pixels from the top: the copies of each page together.
    for (int page = 0; page < 3; ++page)
      for (int copy = 0; copy < 2; ++copy) DrawSheet(p, page * 32 + copy * 6, 8 + copy * 9, page + 1);
  }
}

TfrPrintForm::TfrPrintForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text("打印"));

  GroupBox1 = new QGroupBox(Text("打印机"), this);
  Label4 = new QLabel(Text("名称(&N):"), GroupBox1);
  CB1 = new QComboBox(GroupBox1);
  // The delegate draws the icon itself and sets the row height. setIconSize below matches the
  // closed box to the 18 × 16 picture.
  CB1->setItemDelegate(new PrinterRowDelegate(CB1));
  CB1->setIconSize(QSize(18, 16));
  CB1->setMinimumWidth(260);
  Label4->setBuddy(CB1);
  PropButton = new QPushButton(Text("属性"), GroupBox1);
  auto* printerRow = new QHBoxLayout(GroupBox1);
  printerRow->addWidget(Label4);
  printerRow->addWidget(CB1, 1);
  printerRow->addWidget(PropButton);

  GroupBox2 = new QGroupBox(Text("页范围"), this);
  RB1 = new QRadioButton(Text("全部(&A)"), GroupBox2);
  RB2 = new QRadioButton(Text("当前页(&g)"), GroupBox2);
  RB3 = new QRadioButton(Text("页(&P):"), GroupBox2);
  RB1->setChecked(true);
  E2 = new QLineEdit(GroupBox2);
  Label2 = new QLabel(Text("输入页号或页范围,逗号分隔.例如: 1,3,5-12"), GroupBox2);
  Label2->setWordWrap(true);
  auto* pagesBox = new QGridLayout(GroupBox2);
  pagesBox->addWidget(RB1, 0, 0, 1, 2);
  pagesBox->addWidget(RB2, 1, 0, 1, 2);
  pagesBox->addWidget(RB3, 2, 0);
  pagesBox->addWidget(E2, 2, 1);
  pagesBox->addWidget(Label2, 3, 0, 1, 2);

  GroupBox3 = new QGroupBox(Text("打印份数"), this);
  Label1 = new QLabel(Text("打印份数(&c):"), GroupBox3);
  E1 = new QLineEdit(Text("1"), GroupBox3);
  E1->setFixedWidth(48);
  Label1->setBuddy(E1);
  UpButton = new QToolButton(GroupBox3);
  UpButton->setArrowType(Qt::UpArrow);
  DownButton = new QToolButton(GroupBox3);
  DownButton->setArrowType(Qt::DownArrow);
  // Both arrows share one column with no spacing, so together they are 22 pixels high beside the
  // copies field.
  for (QToolButton* b : {UpButton, DownButton}) b->setFixedSize(16, 11);
  auto* upDown = new QVBoxLayout;
  upDown->setSpacing(0);
  upDown->addWidget(UpButton);
  upDown->addWidget(DownButton);
  CollateCB = new QCheckBox(GroupBox3);
  CollateCB->setChecked(true);
  Label3 = new QLabel(Text("对齐(&l)"), GroupBox3);
  Label3->setBuddy(CollateCB);
  // Label3 names the check box but is a separate widget. The event filter turns a press on it into
  // a toggle of CollateCB.
  Label3->installEventFilter(this);
  PB1 = new TfrCollatePicture(GroupBox3);
  auto* copiesBox = new QGridLayout(GroupBox3);
  auto* copiesRow = new QHBoxLayout;
  copiesRow->addWidget(Label1);
  copiesRow->addWidget(E1);
  copiesRow->addLayout(upDown);
  copiesRow->addStretch(1);
  auto* collateRow = new QHBoxLayout;
  collateRow->addWidget(CollateCB);
  collateRow->addWidget(Label3);
  collateRow->addStretch(1);
  copiesBox->addLayout(copiesRow, 0, 0);
  copiesBox->addLayout(collateRow, 1, 0);
  copiesBox->addWidget(PB1, 0, 1, 2, 1);

  Label5 = new QLabel(Text("打印(&r)"), this);
  CB2 = new QComboBox(this);
  CB2->addItems({Text("全部页"), Text("奇数页"), Text("偶数页")});
  CB2->setCurrentIndex(0);
  Label5->setBuddy(CB2);
  OkButton = new QPushButton(Text("确认"), this);
  OkButton->setDefault(true);
  CancelButton = new QPushButton(Text("取消"), this);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(11);
  bottom->addWidget(Label5);
  bottom->addWidget(CB2);
  bottom->addStretch(1);
  bottom->addWidget(OkButton);
  bottom->addWidget(CancelButton);

  auto* middle = new QHBoxLayout;
  middle->addWidget(GroupBox2, 1);
  middle->addWidget(GroupBox3, 1);
  auto* all = new QVBoxLayout(this);
  all->addWidget(GroupBox1);
  all->addLayout(middle);
  all->addLayout(bottom);

  // The system's printers, selected at the adapter's printer.
  TfrPrinter& printer = Printer();
  // Kept so that done() can restore it when the dialog is not confirmed. It is taken before the
  // switch away from the virtual printer below.
  oldIndex_ = printer.PrinterIndex();
  const QPixmap icon = PrinterIcon();
  for (int i = 0; i < static_cast<int>(printer.PrinterNames().size()); ++i) {
    // The virtual printer gets no row. indices_ records the adapter index of every row that is
    // added.
    if (i == printer.VirtualIndex()) continue;
    indices_.push_back(i);
    CB1->addItem(QIcon(icon), FromGbk(printer.PrinterNames()[static_cast<std::size_t>(i)]));
    // The row of the printer already selected becomes current. If none matches, the box stays on
    // its first row.
    if (i == oldIndex_) CB1->setCurrentIndex(CB1->count() - 1);
  }
  // Pages laid out on the virtual printer print on the first real one.
  if (!indices_.empty() && printer.PrinterIndex() == printer.VirtualIndex())
    printer.SelectIndex(indices_[static_cast<std::size_t>(std::max(0, CB1->currentIndex()))]);
  // Choosing a row selects the printer in the adapter straight away. A row outside indices_, such
  // as -1 when the box is emptied, changes nothing.
  connect(CB1, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (row >= 0 && row < static_cast<int>(indices_.size())) Printer().SelectIndex(indices_[static_cast<std::size_t>(row)]);
  });
  // Properties() acts on the printer selected at that moment, so any failure is shown as an error
  // instead of leaving the slot.
  connect(PropButton, &QPushButton::clicked, this, [] { RunShowingErrors([] { Printer().Properties(); }); });
  connect(UpButton, &QToolButton::clicked, this, &TfrPrintForm::CopiesUp);
  connect(DownButton, &QToolButton::clicked, this, &TfrPrintForm::CopiesDown);
  connect(CollateCB, &QCheckBox::toggled, PB1, &TfrCollatePicture::SetCollated);
  // This works together with the event filter: clicking RB3 moves focus to E2, and focusing E2
  // checks RB3, so either way the range choice and its field agree.
  connect(RB3, &QRadioButton::clicked, E2, [this] { E2->setFocus(); });
  E2->installEventFilter(this);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The base result is returned for every event, so the focus event and the label press still reach
// their widgets after the extra action.
bool TfrPrintForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == E2 && event->type() == QEvent::FocusIn) RB3->setChecked(true);
  if (watched == Label3 && event->type() == QEvent::MouseButtonPress) CollateCB->toggle();
  return QDialog::eventFilter(watched, event);
}

void TfrPrintForm::CopiesUp() {
  // Text that is no number makes StrToInt fail. RunShowingErrors reports it, and the field keeps
  // its text.
  RunShowingErrors([this] { E1->setText(QString::number(StrToInt(ToGbk(E1->text())) + 1)); });
}

// The count never goes below 1: "1" gives 0, which is shown as 1, and "5" gives 4.
void TfrPrintForm::CopiesDown() {
  RunShowingErrors([this] {
    const int n = StrToInt(ToGbk(E1->text())) - 1;
    E1->setText(QString::number(n < 1 ? 1 : n));
  });
}

// With RB1 checked, PageList stays as TfrPrintChoice starts it. RB2 gives the current page alone,
// for example "3", and RB3 gives E2's text. Copies are not clamped here.
TfrPrintChoice TfrPrintForm::Choice(int currentPage) const {
  TfrPrintChoice c;
  if (RB2->isChecked()) c.PageList = std::to_string(currentPage);
  else if (RB3->isChecked()) c.PageList = ToGbk(E2->text());
  c.Copies = StrToInt(ToGbk(E1->text()));
  c.OddEven = CB2->currentIndex();
  c.Collate = CollateCB->isChecked();
  // This is read from the adapter, which the combo box has already switched to the chosen row.
  c.PrinterIndex = Printer().PrinterIndex();
  return c;
}

// Cancel, closing the window and Escape all come here with a result other than Accepted. They all
// restore oldIndex_, which also undoes the switch away from the virtual printer.
void TfrPrintForm::done(int result) {
  if (result != QDialog::Accepted) Printer().SelectIndex(oldIndex_);
  QDialog::done(result);
}

bool ShowPrintForm(TfrReport& report, int currentPage, TfrPrintChoice& choice) {
  TfrPrintForm form(OwnerWindow());
  // The report's defaults replace the constructor's values of 1 and checked before the dialog is
  // shown.
  form.E1->setText(QString::number(report.DefaultCopies));
  form.CollateCB->setChecked(report.DefaultCollate);
  if (form.exec() != QDialog::Accepted) return false;
  // A copies field that is no number fails here, before anything prints;
  // the printer chosen stays.
  choice = form.Choice(currentPage);
  return true;
}

}  // namespace talven
