#include "report/design/qt/design_editors.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <regex>
#include <set>

#include "base/error.h"
#include "base/text.h"
#include "report/design/design_bands.h"
#include "report/expr/functions.h"
#include "report/expr/interpreter.h"
#include "report/template/text_form.h"

namespace talven {
namespace {

QString U(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }

QStringList LinesList(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << U(line);
  return list;
}

std::vector<std::string> SplitLines(const QString& text) {
  std::vector<std::string> lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  // The editor's last line break ends the last line; it makes no line.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  if (lines.size() == 1 && lines[0].empty()) lines.clear();
  return lines;
}

// 确定 and 取消 for a dialog.
QDialogButtonBox* OkCancel(QDialog& dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(U("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(U("取消"));
  return buttons;
}

void ShowCursorLine(QPlainTextEdit* edit, int line, int column) {
  QTextCursor cursor(edit->document()->findBlockByNumber(std::max(0, line - 1)));
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::max(0, column - 1));
  edit->setTextCursor(cursor);
  edit->setFocus();
}

}  // namespace

TfrMemoNames ReportNames(TfrReport& report) {
  TfrMemoNames names;
  static const char* const specials[] = {"PAGE#",   "TOTALPAGES", "LINE#",      "LINETHROUGH#", "DATE",
                                         "TIME",    "COLUMN#",    "CURRENT#",   "REPORTNAME",   "REPORTDATE"};
  std::set<std::string> seen(std::begin(specials), std::end(specials));
  // The names the template's texts put in brackets: the fields its data
  // gives and its variables (the engine's own are listed apart).
  const std::regex bracket("\\[([^\\[\\]]+)\\]");
  for (const auto& page : report.TemplatePages)
    for (const auto& object : page->ObjectList)
      for (const std::string& gbk : object->Memo) {
        const std::string line = GbkToUtf8(gbk).str();
        for (auto it = std::sregex_iterator(line.begin(), line.end(), bracket); it != std::sregex_iterator(); ++it) {
          const std::string name = (*it)[1];
          if (seen.insert(name).second) names.Fields.push_back(name);
        }
      }
  for (int i = 0; i < report.Dictionary.VariableList.Count(); ++i) {
    std::string name = GbkToUtf8(report.Dictionary.VariableList.NameAt(i)).str();
    if (!name.empty() && name[0] != ' ' && seen.insert(name).second) names.Variables.push_back(name);
  }
  for (const char* special : specials) names.Variables.push_back(special);
  for (const TfrInstalledFunction& f : FunctionLibraries().Installed())
    names.Functions.emplace_back(GbkToUtf8(f.name).str(), GbkToUtf8(f.description).str());
  if (names.Functions.empty())
    for (std::size_t i = 0; i < FunctionLibraries().Count(); ++i)
      for (const std::string& name : FunctionLibraries().At(i).List()) names.Functions.emplace_back(GbkToUtf8(name).str(), "");
  return names;
}

std::optional<std::vector<std::string>> EditMemo(QWidget* parent, const std::string& title,
                                                 const std::vector<std::string>& lines, const TfrMemoNames& names) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("memoEditor"));
  dialog.setWindowTitle(U("文本 - ") + U(title));
  dialog.resize(760, 460);
  auto* layout = new QVBoxLayout(&dialog);
  auto* split = new QSplitter(&dialog);
  auto* edit = new QPlainTextEdit(split);
  edit->setPlainText(LinesList(lines).join(QLatin1Char('\n')));
  QFont mono = edit->font();
  mono.setPointSize(11);
  edit->setFont(mono);
  auto* tree = new QTreeWidget(split);
  tree->setHeaderLabels({U("插入")});
  auto group = [&](const char* caption, const std::vector<std::string>& items, bool function) {
    auto* top = new QTreeWidgetItem(tree, {U(caption)});
    for (const std::string& item : items) {
      auto* child = new QTreeWidgetItem(top, {U(item)});
      child->setData(0, Qt::UserRole, function ? U(item + "()") : U("[" + item + "]"));
    }
    return top;
  };
  group("数据字段", names.Fields, false)->setExpanded(true);
  group("变量", names.Variables, false)->setExpanded(true);
  QTreeWidgetItem* functions = group("函数", {}, true);
  for (const auto& [name, description] : names.Functions) {
    auto* child = new QTreeWidgetItem(functions, {U(name)});
    child->setToolTip(0, U(description));
    child->setData(0, Qt::UserRole, U("[" + name + "()]"));
  }
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, edit, [edit](QTreeWidgetItem* item) {
    const QString text = item->data(0, Qt::UserRole).toString();
    if (!text.isEmpty()) edit->insertPlainText(text);
    edit->setFocus();
  });
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);
  layout->addWidget(new QLabel(U("双击右边的名称把它插入到光标处；方括号中的内容在打印时求值。"), &dialog));
  QDialogButtonBox* buttons = OkCancel(dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return SplitLines(edit->toPlainText());
}

std::vector<std::string> CompileErrors(const std::vector<std::string>& lines) {
  std::vector<std::string> source, code, errors, result;
  for (const std::string& line : lines) source.push_back(Utf8ToGbk(Utf8(line)));
  EngineInterpreter().CompileScript(source, code, errors);
  for (const std::string& e : errors) result.push_back(GbkToUtf8(e).str());
  return result;
}

std::optional<std::vector<std::string>> EditScript(QWidget* parent, const std::string& title,
                                                   const std::vector<std::string>& lines) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("scriptEditor"));
  dialog.setWindowTitle(U("脚本 - ") + U(title));
  dialog.resize(720, 480);
  auto* layout = new QVBoxLayout(&dialog);
  auto* edit = new QPlainTextEdit(&dialog);
  QFont mono(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSize(11);
  edit->setFont(mono);
  edit->setPlainText(LinesList(lines).join(QLatin1Char('\n')));
  layout->addWidget(edit, 3);
  auto* errors = new QListWidget(&dialog);
  errors->setObjectName(QStringLiteral("scriptErrors"));
  layout->addWidget(errors, 1);
  auto check = [&] {
    errors->clear();
    const std::vector<std::string> found = CompileErrors(SplitLines(edit->toPlainText()));
    if (found.empty()) errors->addItem(U("编译通过，没有错误。"));
    for (const std::string& e : found) errors->addItem(U(e));
    return found.empty();
  };
  QObject::connect(errors, &QListWidget::itemDoubleClicked, edit, [edit](QListWidgetItem* item) {
    // "Line L/C: …"
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+)/(\\d+)")).match(item->text());
    if (m.hasMatch()) ShowCursorLine(edit, m.captured(1).toInt(), m.captured(2).toInt());
  });
  QDialogButtonBox* buttons = OkCancel(dialog);
  QPushButton* compile = buttons->addButton(U("检查(&K)"), QDialogButtonBox::ActionRole);
  QObject::connect(compile, &QPushButton::clicked, &dialog, [&] {
    if (!check() && errors->count() > 0) emit errors->itemDoubleClicked(errors->item(0));
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    // A script that does not compile stays open with its errors shown.
    if (check()) dialog.accept();
    else if (errors->count() > 0) emit errors->itemDoubleClicked(errors->item(0));
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return SplitLines(edit->toPlainText());
}

TfrJson PictureJson(const std::string& path) {
  QFile file(U(path));
  if (!file.open(QIODevice::ReadOnly)) throw Error(Utf8ToGbk(Utf8("Cannot read " + path)));
  const QByteArray bytes = file.readAll();
  QImage image;
  if (!image.loadFromData(bytes)) throw Error(Utf8ToGbk(Utf8(path + " is no picture")));
  const bool jpeg = bytes.startsWith("\xFF\xD8");
  QByteArray data = bytes;
  if (!jpeg && !bytes.startsWith("BM")) {
    data.clear();
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
  }
  return TfrJson{{"kind", jpeg ? "jpeg" : "bitmap"},
                 {"data", Base64Encode(std::string_view(data.constData(), static_cast<std::size_t>(data.size())))}};
}

bool EditPageSetup(QWidget* parent, TfrPageSetup& setup) {
  struct Paper {
    const char* name;
    int code, width, height;  // tenths of a millimetre, portrait
  };
  static const Paper papers[] = {{"A4 (210 × 297 mm)", 9, 2100, 2970},  {"A3 (297 × 420 mm)", 8, 2970, 4200},
                                 {"A5 (148 × 210 mm)", 11, 1480, 2100}, {"B5 (182 × 257 mm)", 13, 1820, 2570},
                                 {"Letter", 1, 2159, 2794},            {"自定义", 256, 0, 0}};
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("pageSetup"));
  dialog.setWindowTitle(U("页面设置"));
  auto* form = new QFormLayout(&dialog);
  auto* paper = new QComboBox(&dialog);
  int current = 5;
  for (int i = 0; i < 6; ++i) {
    paper->addItem(U(papers[i].name));
    if (papers[i].code == setup.Size) current = i;
  }
  paper->setCurrentIndex(current);
  const bool landscape = setup.Orientation == poLandscape;
  auto mmBox = [&](double mm, double max) {
    auto* box = new QDoubleSpinBox(&dialog);
    box->setRange(0, max);
    box->setDecimals(1);
    box->setSuffix(U(" mm"));
    box->setValue(mm);
    return box;
  };
  // The sheet as it stands, portrait.
  const double w = (landscape ? setup.PaperHeight : setup.PaperWidth) / 10.0;
  const double h = (landscape ? setup.PaperWidth : setup.PaperHeight) / 10.0;
  auto* width = mmBox(w, 2000);
  auto* height = mmBox(h, 2000);
  auto* portraitButton = new QRadioButton(U("纵向"), &dialog);
  auto* landscapeButton = new QRadioButton(U("横向"), &dialog);
  (landscape ? landscapeButton : portraitButton)->setChecked(true);
  auto* orientation = new QHBoxLayout;
  orientation->addWidget(portraitButton);
  orientation->addWidget(landscapeButton);
  auto* left = mmBox(UnitsToMm(setup.LeftMargin), 500), *top = mmBox(UnitsToMm(setup.TopMargin), 500);
  auto* right = mmBox(UnitsToMm(setup.RightMargin), 500), *bottom = mmBox(UnitsToMm(setup.BottomMargin), 500);
  auto* columns = new QSpinBox(&dialog);
  columns->setRange(1, 20);
  columns->setValue(setup.Columns);
  auto* gap = mmBox(UnitsToMm(setup.ColumnGap), 500);
  const auto paperChanged = [&](int i) {
    const bool custom = papers[i].code == 256;
    width->setEnabled(custom);
    height->setEnabled(custom);
    if (!custom) {
      width->setValue(papers[i].width / 10.0);
      height->setValue(papers[i].height / 10.0);
    }
  };
  QObject::connect(paper, &QComboBox::currentIndexChanged, &dialog, paperChanged);
  paperChanged(current);
  form->addRow(U("纸张："), paper);
  form->addRow(U("宽度："), width);
  form->addRow(U("高度："), height);
  form->addRow(U("方向："), orientation);
  form->addRow(U("左边距："), left);
  form->addRow(U("上边距："), top);
  form->addRow(U("右边距："), right);
  form->addRow(U("下边距："), bottom);
  form->addRow(U("栏数："), columns);
  form->addRow(U("栏间距："), gap);
  QDialogButtonBox* buttons = OkCancel(dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  const Paper& chosen = papers[paper->currentIndex()];
  const bool across = landscapeButton->isChecked();
  const int pw = static_cast<int>(std::lround(width->value() * 10)), ph = static_cast<int>(std::lround(height->value() * 10));
  setup.Size = chosen.code;
  setup.Orientation = across ? poLandscape : poPortrait;
  setup.PaperWidth = across ? ph : pw;
  setup.PaperHeight = across ? pw : ph;
  auto units = [](QDoubleSpinBox* box) { return static_cast<std::int32_t>(std::lround(MmToUnits(box->value()))); };
  setup.LeftMargin = units(left);
  setup.TopMargin = units(top);
  setup.RightMargin = units(right);
  setup.BottomMargin = units(bottom);
  setup.Columns = columns->value();
  setup.ColumnGap = units(gap);
  return true;
}

}  // namespace talven
