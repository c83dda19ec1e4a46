/*
 * Gives the designer's modal editors and the helpers behind them. ReportNames scans a template's
 * bands, memo texts, dictionary and the installed function libraries into a TfrMemoNames. EditMemo
 * shows those names as a tree whose double-click inserts text at the cursor. EditScript recompiles
 * the text through CompileErrors until it compiles or is cancelled, and EditFont edits a font
 * object in place. The template holds GBK text, so each helper converts to and from UTF-8 at its
 * edges. The Edit* functions give nullopt (or false) when cancelled and otherwise the edited
 * lines, cut back into lines by SplitLines.
 */
#include "report/design/qt/design_editors.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "base/error.h"
#include "base/text.h"
#include "report/design/design_bands.h"
#include "report/expr/functions.h"
#include "report/model/memo_view.h"
#include "report/expr/interpreter.h"
#include "report/template/text_form.h"

namespace talven {
namespace {

// The std::string overload takes UTF-8 bytes; the const char* overload keeps literals from binding
// to a temporary std::string.
QString U(const std::string& s) { return QString::fromStdString(s); }
QString U(const char* s) { return QString::fromUtf8(s); }

QStringList LinesList(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << U(line);
  return list;
}

// Splits the editor's text back into lines. "a\nb\n" splits into a, b and an empty tail, which is
// dropped, giving two lines. An empty text and a lone "\n" both end as no lines at all, so an
// emptied editor stores an empty list, not one blank line.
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
  // The buttons are parented to the dialog, which owns them; each caller connects accepted and
  // rejected itself, because the script editor's OK first has to compile.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(U("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(U("取消"));
  return buttons;
}

// Line and column are 1-based, as the compiler's messages give them; values of 0 or less are
// clamped to the first line and column.
void ShowCursorLine(QPlainTextEdit* edit, int line, int column) {
  QTextCursor cursor(edit->document()->findBlockByNumber(std::max(0, line - 1)));
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, std::max(0, column - 1));
  edit->setTextCursor(cursor);
  edit->setFocus();
}

}  // namespace

// Collects what a memo may name, as UTF-8. The data sources come first, then the names in brackets
// in every object's Memo lines, then the dictionary's variables, the engine's specials and the
// functions. Any name is listed once across Fields and Variables.
TfrMemoNames ReportNames(TfrReport& report) {
  TfrMemoNames names;
  static const char* const specials[] = {"PAGE#",   "TOTALPAGES", "LINE#",      "LINETHROUGH#", "DATE",
                                         "TIME",    "COLUMN#",    "CURRENT#",   "REPORTNAME",   "REPORTDATE"};
  // The specials go into seen first, so a bracket such as [PAGE#] in a text or a dictionary
  // variable of the same name is not listed a second time. They are appended to Variables at the
  // end.
  std::set<std::string> seen(std::begin(specials), std::end(specials));
  // Finds a dataset by name or appends an empty one. The reference it returns is used at once,
  // before the next append can move the vector.
  const auto dataset = [&names](const std::string& name) -> TfrMemoDataset& {
    for (TfrMemoDataset& d : names.Datasets)
      if (d.Name == name) return d;
    names.Datasets.push_back({name, {}});
    return names.Datasets.back();
  };
  // The datasets the bands walk (a number is a count of rows, no dataset).
  for (const auto& page : report.TemplatePages)
    for (const auto& object : page->ObjectList)
      if (auto* band = dynamic_cast<TfrBandView*>(object.get())) {
        const std::string source = GbkToUtf8(band->DataSource()).str();
        // A source made only of digits and spaces, such as "10", counts rows and is skipped, as is
        // an empty one or one holding a bracketed expression. "Orders" becomes a dataset even if
        // no text names its fields.
        if (!source.empty() && source.find_first_not_of("0123456789 ") != std::string::npos &&
            source.find('[') == std::string::npos)
          dataset(source);
      }
  // The names the template's texts put in brackets: a dataset's field
  // (Dataset."field"), or a name its data gives or a variable (the
  // engine's own are listed apart).
  const std::regex bracket("\\[([^\\[\\]]+)\\]");
  // The bracket pattern takes innermost brackets only, so [a[b]] yields b. The field pattern
  // splits Orders."Qty" into dataset Orders and field Qty. The insert text keeps the whole
  // bracket, [Orders."Qty"], and a second mention of Qty in Orders adds nothing.
  const std::regex field("^\\s*([^.\"]+)\\.\"([^\"]+)\"\\s*$");
  for (const auto& page : report.TemplatePages)
    for (const auto& object : page->ObjectList)
      for (const std::string& gbk : object->Memo) {
        const std::string line = GbkToUtf8(gbk).str();
        for (auto it = std::sregex_iterator(line.begin(), line.end(), bracket); it != std::sregex_iterator(); ++it) {
          const std::string name = (*it)[1];
          std::smatch m;
          if (std::regex_match(name, m, field)) {
            TfrMemoDataset& d = dataset(m[1]);
            const std::string text = "[" + name + "]";
            if (std::find_if(d.Fields.begin(), d.Fields.end(), [&](const auto& f) { return f.first == m[2]; }) ==
                d.Fields.end())
              d.Fields.emplace_back(m[2], text);
          } else if (seen.insert(name).second) {
            names.Fields.push_back(name);
          }
        }
      }
  for (int i = 0; i < report.Dictionary.VariableList.Count(); ++i) {
    std::string name = GbkToUtf8(report.Dictionary.VariableList.NameAt(i)).str();
    // Dictionary names beginning with a space are left out, as are names already taken.
    if (!name.empty() && name[0] != ' ' && seen.insert(name).second) names.Variables.push_back(name);
  }
  for (const char* special : specials) names.Variables.push_back(special);
  // Installed functions come with their descriptions. Only when none are installed is each
  // library's bare name list used, with empty descriptions.
  for (const TfrInstalledFunction& f : FunctionLibraries().Installed())
    names.Functions.emplace_back(GbkToUtf8(f.name).str(), GbkToUtf8(f.description).str());
  if (names.Functions.empty())
    for (std::size_t i = 0; i < FunctionLibraries().Count(); ++i)
      for (const std::string& name : FunctionLibraries().At(i).List()) names.Functions.emplace_back(GbkToUtf8(name).str(), "");
  return names;
}

// Modal text editor on the left, a name tree on the right. Each leaf keeps its insert text in
// Qt::UserRole, and branch nodes keep none, so double-clicking a caption inserts nothing.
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
  // Adds a top node with one leaf per item, inserting "[name]", or "name()" when function is set.
  // The functions group is created empty here and filled below with its own "[name()]" texts and
  // tooltips.
  auto group = [&](const char* caption, const std::vector<std::string>& items, bool function) {
    auto* top = new QTreeWidgetItem(tree, {U(caption)});
    for (const std::string& item : items) {
      auto* child = new QTreeWidgetItem(top, {U(item)});
      child->setData(0, Qt::UserRole, function ? U(item + "()") : U("[" + item + "]"));
    }
    return top;
  };
  if (!names.Datasets.empty()) {
    auto* top = new QTreeWidgetItem(tree, {U("数据集")});
    top->setExpanded(true);
    for (const TfrMemoDataset& d : names.Datasets) {
      auto* set = new QTreeWidgetItem(top, {U(d.Name)});
      for (const auto& [name, text] : d.Fields) {
        auto* child = new QTreeWidgetItem(set, {U(name)});
        // A field with an empty text is listed but disabled, so it cannot be inserted. Its tooltip
        // explains why.
        if (text.empty()) {
          child->setDisabled(true);
          child->setToolTip(0, U("报表打印时不提供这个字段"));
        } else {
          child->setData(0, Qt::UserRole, U(text));
          child->setToolTip(0, U("插入 ") + U(text));
        }
      }
    }
  }
  if (!names.Fields.empty()) group("数据字段", names.Fields, false)->setExpanded(true);
  group("变量", names.Variables, false)->setExpanded(true);
  QTreeWidgetItem* functions = group("函数", {}, true);
  for (const auto& [name, description] : names.Functions) {
    auto* child = new QTreeWidgetItem(functions, {U(name)});
    child->setToolTip(0, U(description));
    child->setData(0, Qt::UserRole, U("[" + name + "()]"));
  }
  // Inserts at the editor's cursor, replacing any selected text, then gives the focus back so
  // typing can go on.
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, edit, [edit](QTreeWidgetItem* item) {
    const QString text = item->data(0, Qt::UserRole).toString();
    if (!text.isEmpty()) edit->insertPlainText(text);
    edit->setFocus();
  });
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  layout->addWidget(split, 1);
  layout->addWidget(new QLabel(U("双击右边的名称把它插入到光标处；方括号中的内容在打印时求值。Ctrl+Enter 确定。"), &dialog));
  // Both Return and the keypad's Enter, with Ctrl, accept the dialog, like OK.
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
    QObject::connect(new QShortcut(keys, &dialog), &QShortcut::activated, &dialog, &QDialog::accept);
  QDialogButtonBox* buttons = OkCancel(dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return SplitLines(edit->toPlainText());
}

// The engine's compiler takes GBK lines. Its compiled output is thrown away; only the error texts
// are converted back and returned.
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
  // Recompiles the current text and refills the list. On success the list holds a single success
  // line, so the error list's first row is only an error after a failed check. Gives whether the
  // text compiled.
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
    // After a failed check, jumps to the first error by emitting the list's own double-click
    // signal, which reuses the handler above.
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

// Edits font's Name, Size and Style in place and leaves its other keys alone. Missing keys start
// as the first listed name, 10 points and no style.
bool EditFont(QWidget* parent, TfrJson& font) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("fontEditor"));
  dialog.setWindowTitle(U("字体"));
  auto* form = new QFormLayout(&dialog);
  auto* family = new QComboBox(&dialog);
  family->setObjectName(QStringLiteral("fontName"));
  family->setEditable(true);
  family->setInsertPolicy(QComboBox::NoInsert);
  // The names the sign-in sheets and older templates use first; the
  // program draws them with the fonts it has for them.
  QStringList names = {U("宋体"), U("黑体"), U("楷体"), U("仿宋"), U("隶书"), U("幼圆"), U("微软雅黑")};
  // The fixed names stay at the top; system families follow, without repeating a name already in
  // the list.
  for (const QString& f : QFontDatabase::families())
    if (!names.contains(f)) names << f;
  family->addItems(names);
  family->setEditText(U(font.value("Name", std::string("宋体"))));
  auto* size = new QSpinBox(&dialog);
  size->setObjectName(QStringLiteral("fontSize"));
  size->setRange(1, 400);
  size->setSuffix(U(" 磅"));
  size->setValue(font.value("Size", 10));
  // The style read at opening is kept, so only the three edited bits change when it is written
  // back.
  const int style = font.value("Style", 0);
  auto* bold = new QCheckBox(U("粗体(&B)"), &dialog);
  auto* italic = new QCheckBox(U("斜体(&I)"), &dialog);
  auto* underline = new QCheckBox(U("下划线(&U)"), &dialog);
  bold->setChecked(style & fsBoldBit);
  italic->setChecked(style & fsItalicBit);
  underline->setChecked(style & fsUnderlineBit);
  auto* styles = new QHBoxLayout;
  styles->addWidget(bold);
  styles->addWidget(italic);
  styles->addWidget(underline);
  form->addRow(U("字体(&F)："), family);
  form->addRow(U("字号(&S)："), size);
  form->addRow(U("字形："), styles);
  QDialogButtonBox* buttons = OkCancel(dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  family->setFocus();
  family->lineEdit()->selectAll();
  if (dialog.exec() != QDialog::Accepted) return false;
  const std::string name = family->currentText().trimmed().toStdString();
  // A name cleared to blanks keeps the old Name rather than storing an empty one.
  if (!name.empty()) font["Name"] = name;
  font["Size"] = size->value();
  // Clears the bold, italic and underline bits, then sets those that are checked. Any other bit
  // already set in Style survives the edit.
  font["Style"] = (style & ~(fsBoldBit | fsItalicBit | fsUnderlineBit)) | (bold->isChecked() ? fsBoldBit : 0) |
                  (italic->isChecked() ? fsItalicBit : 0) | (underline->isChecked() ? fsUnderlineBit : 0);
  return true;
}

// The file must both open and decode as an image, or an Error is thrown with the path in its text.
TfrJson PictureJson(const std::string& path) {
  QFile file(U(path));
  if (!file.open(QIODevice::ReadOnly)) throw Error(Utf8ToGbk(Utf8("Cannot read " + path)));
  const QByteArray bytes = file.readAll();
  QImage image;
  if (!image.loadFromData(bytes)) throw Error(Utf8ToGbk(Utf8(path + " is no picture")));
  // A file starting with the JPEG marker bytes is stored as read, and so is a BMP, which starts
  // with "BM". Anything else Qt can decode, such as a PNG, is re-encoded as a 24-bit BMP in
  // memory.
  const bool jpeg = bytes.startsWith("\xFF\xD8");
  QByteArray data = bytes;
  if (!jpeg && !bytes.startsWith("BM")) {
    data.clear();
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
  }
  // The picture goes into the form's JSON as its kind ("jpeg" or "bitmap") and the file bytes in
  // Base64.
  return TfrJson{{"kind", jpeg ? "jpeg" : "bitmap"},
                 {"data", Base64Encode(std::string_view(data.constData(), static_cast<std::size_t>(data.size())))}};
}

}  // namespace talven
