/*
 * Shows the page setup dialog for a page, covering paper, orientation, margins and, when asked,
 * columns, and writes the user's choice back only on OK. PageSetupPapers builds the paper list
 * from those of the selected printer's papers that the paper table knows, or from the whole table,
 * always ending with the custom entry. Sizes are edited in millimetres: paper sizes are kept in
 * tenths of a millimetre, and margins and gaps in report units of 5/18 mm. A CheckedDialog keeps
 * OK from closing while the margins leave no printable room.
 */
#include "report/print/qt/page_setup_form.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/text.h"
#include "report/model/page.h"
#include "report/model/printer_adapter.h"
#include "report/print/printer.h"

namespace talven {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// 18 units make 5 mm: 36 units are 10 mm, and 10 mm gives back 36, rounded to the nearest unit.
double UnitsToMillimetres(std::int32_t units) { return units * 5.0 / 18.0; }
std::int32_t MillimetresToUnits(double mm) { return static_cast<std::int32_t>(std::lround(mm * 18.0 / 5.0)); }

std::string PaperLabel(const std::string& name, int width, int height) {
  // A size of zero, as the custom entry has, shows the name alone.
  if (width <= 0 || height <= 0) return name;
  const auto mm = [](int tenths) {
    // One decimal, with ".0" dropped: 2100 tenths show as "210" and 1397 as "139.7".
    QString s = QString::number(tenths / 10.0, 'f', 1);
    if (s.endsWith(QLatin1String(".0"))) s.chop(2);
    return s.toStdString();
  };
  return name + " (" + mm(width) + " × " + mm(height) + " mm)";
}

// A dialog whose OK is refused while its check fails, however it is
// pressed (the button box of a dialog calls accept itself).
class CheckedDialog : public QDialog {
 public:
  using QDialog::QDialog;
  std::function<bool()> Check;
  void accept() override {
    // Without a Check, every OK is accepted.
    if (!Check || Check()) QDialog::accept();
  }
};

}  // namespace

std::vector<TfrPaperChoice> PageSetupPapers(int currentCode) {
  std::vector<TfrPaperChoice> papers;
  const auto add = [&papers](const TPaperInfo& p, const Utf8& name) {
    // The custom entry is left out here and appended once at the end, so it is always last.
    if (p.Code == kCustomPaper) return;
    for (const TfrPaperChoice& have : papers)
      if (have.Code == p.Code) return;
    papers.push_back({p.Code, name, p.Width, p.Height});
  };
  TfrPrinter& printer = Printer();
  // Printer papers unknown to the table are skipped, since they have no size; an empty printer
  // list falls back to the full table.
  if (!printer.IsVirtual() && !printer.PaperCodes().empty()) {
    const std::vector<int>& codes = printer.PaperCodes();
    const std::vector<std::string>& names = printer.PaperNames();
    for (std::size_t i = 0; i < codes.size(); ++i)
      if (const TPaperInfo* p = FindPaper(codes[i]))
        add(*p, i < names.size() && !names[i].empty() ? GbkToUtf8(names[i]) : Utf8(p->Name));
  } else {
    for (const TPaperInfo& p : PaperTable()) add(p, Utf8(p.Name));
  }
  // The page's current paper is added even when the printer does not offer it, so the combo can
  // show it.
  if (const TPaperInfo* p = FindPaper(currentCode)) add(*p, Utf8(p->Name));
  papers.push_back({kCustomPaper, Utf8("自定义"), 0, 0});
  return papers;
}

bool ShowPageSetupForm(QWidget* parent, TfrPageSetupChoice& choice) {
  const std::vector<TfrPaperChoice> papers = PageSetupPapers(choice.PaperCode);
  CheckedDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("pageSetup"));
  dialog.setWindowTitle(U("页面设置"));
  auto* layout = new QVBoxLayout(&dialog);

  auto mmBox = [&dialog](const char* name, double mm, double max) {
    auto* box = new QDoubleSpinBox(&dialog);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, max);
    box->setDecimals(1);
    box->setSuffix(U(" mm"));
    box->setValue(mm);
    return box;
  };

  auto* paperGroup = new QGroupBox(U("纸张"), &dialog);
  auto* paperForm = new QFormLayout(paperGroup);
  auto* paper = new QComboBox(&dialog);
  paper->setObjectName(QStringLiteral("paper"));
  // Defaults to the last entry, custom, when the current code is not in the list.
  int current = static_cast<int>(papers.size()) - 1;
  for (std::size_t i = 0; i < papers.size(); ++i) {
    paper->addItem(QString::fromStdString(PaperLabel(papers[i].Name.str(), papers[i].Width, papers[i].Height)));
    if (papers[i].Code == choice.PaperCode) current = static_cast<int>(i);
  }
  paper->setCurrentIndex(current);
  // The boxes show millimetres from tenths, up to 5000 mm for paper and 1000 mm for margins.
  auto* width = mmBox("paperWidth", choice.PaperWidth / 10.0, 5000);
  auto* height = mmBox("paperHeight", choice.PaperHeight / 10.0, 5000);
  paperForm->addRow(U("大小(&Z)："), paper);
  paperForm->addRow(U("宽度："), width);
  paperForm->addRow(U("高度："), height);
  layout->addWidget(paperGroup);

  auto* orientationGroup = new QGroupBox(U("方向"), &dialog);
  auto* orientation = new QHBoxLayout(orientationGroup);
  auto* portrait = new QRadioButton(U("纵向(&O)"), &dialog);
  auto* landscape = new QRadioButton(U("横向(&A)"), &dialog);
  portrait->setObjectName(QStringLiteral("portrait"));
  landscape->setObjectName(QStringLiteral("landscape"));
  (choice.Orientation == poLandscape ? landscape : portrait)->setChecked(true);
  orientation->addWidget(portrait);
  orientation->addWidget(landscape);
  layout->addWidget(orientationGroup);

  auto* marginGroup = new QGroupBox(U("页边距"), &dialog);
  auto* margins = new QFormLayout(marginGroup);
  auto* left = mmBox("leftMargin", UnitsToMillimetres(choice.LeftMargin), 1000);
  auto* top = mmBox("topMargin", UnitsToMillimetres(choice.TopMargin), 1000);
  auto* right = mmBox("rightMargin", UnitsToMillimetres(choice.RightMargin), 1000);
  auto* bottom = mmBox("bottomMargin", UnitsToMillimetres(choice.BottomMargin), 1000);
  margins->addRow(U("左(&L)："), left);
  margins->addRow(U("上(&T)："), top);
  margins->addRow(U("右(&R)："), right);
  margins->addRow(U("下(&B)："), bottom);
  layout->addWidget(marginGroup);

  QSpinBox* columns = nullptr;
  QDoubleSpinBox* gap = nullptr;
  if (choice.WithColumns) {
    auto* columnGroup = new QGroupBox(U("分栏"), &dialog);
    auto* form = new QFormLayout(columnGroup);
    columns = new QSpinBox(&dialog);
    columns->setObjectName(QStringLiteral("columns"));
    columns->setRange(1, 32);
    // Column counts outside 1 to 32 are clamped for display.
    columns->setValue(std::clamp(choice.Columns, 1, 32));
    gap = mmBox("columnGap", UnitsToMillimetres(choice.ColumnGap), 1000);
    form->addRow(U("栏数(&C)："), columns);
    form->addRow(U("栏间距(&G)："), gap);
    layout->addWidget(columnGroup);
  }

  const auto paperChanged = [&](int i) {
    const TfrPaperChoice& p = papers[static_cast<std::size_t>(i)];
    const bool custom = p.Code == kCustomPaper;
    width->setEnabled(custom);
    height->setEnabled(custom);
    // Only custom paper can be sized by hand; a listed paper writes its portrait size from the
    // table into the boxes, replacing what was typed.
    if (!custom) {
      width->setValue(p.Width / 10.0);
      height->setValue(p.Height / 10.0);
    }
  };
  // Connected before the first direct call, because setCurrentIndex ran before the connection and
  // the boxes still need their initial state.
  QObject::connect(paper, &QComboBox::currentIndexChanged, &dialog, paperChanged);
  paperChanged(current);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(U("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(U("取消"));
  auto* refused = new QLabel(&dialog);
  refused->setObjectName(QStringLiteral("refused"));
  refused->setStyleSheet(QStringLiteral("color: #b00000"));
  refused->hide();
  layout->addWidget(refused);
  dialog.Check = [&] {
    // The margins leave room on the sheet for something to print.
    const bool across = landscape->isChecked();
    // The boxes hold portrait sizes, and landscape swaps them before the margins are compared.
    // Example: A4 landscape is 297 mm across, so left and right margins of 150 mm each are
    // refused.
    const double sheetWidth = across ? height->value() : width->value();
    const double sheetHeight = across ? width->value() : height->value();
    if (sheetWidth <= 0 || sheetHeight <= 0) {
      refused->setText(U("纸张的宽度和高度不能为零。"));
    } else if (left->value() + right->value() >= sheetWidth || top->value() + bottom->value() >= sheetHeight) {
      refused->setText(U("页边距比纸张还大。"));
    } else {
      return true;
    }
    // The message stays visible until an OK succeeds, which closes the dialog.
    refused->show();
    return false;
  };
  // The button box's accepted signal reaches the overridden accept, so the check holds for OK too.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;

  const TfrPaperChoice& chosen = papers[static_cast<std::size_t>(paper->currentIndex())];
  choice.PaperCode = chosen.Code;
  // Tenths of a millimetre, rounded; for listed paper these are the table's portrait sizes.
  choice.PaperWidth = static_cast<std::int32_t>(std::lround(width->value() * 10));
  choice.PaperHeight = static_cast<std::int32_t>(std::lround(height->value() * 10));
  choice.Orientation = landscape->isChecked() ? poLandscape : poPortrait;
  choice.LeftMargin = MillimetresToUnits(left->value());
  choice.TopMargin = MillimetresToUnits(top->value());
  choice.RightMargin = MillimetresToUnits(right->value());
  choice.BottomMargin = MillimetresToUnits(bottom->value());
  // Columns and gap are only written when their group was shown.
  if (columns != nullptr) {
    choice.Columns = columns->value();
    choice.ColumnGap = MillimetresToUnits(gap->value());
  }
  return true;
}

}  // namespace talven
