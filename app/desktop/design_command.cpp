// talven design: the template designer. Without a display, or with
// --screenshot, the window is drawn off screen with the file open and a
// picture of it is saved, as the window and the preview do.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <unistd.h>

#include "app/desktop/desktop_app.h"
#include "app/command.h"
#include "app/home_option.h"
#include "base/error.h"
#include "base/file_name.h"
#include "base/file_replace.h"
#include "base/text.h"
#include "data/dataset.h"
#include "data/host_connection.h"
#include "data/paths.h"
#include "host/headless_print.h"
#include "qtui/qt_translation.h"
#include "qtui/qt_ui.h"
#include "report/design/qt/design_window.h"
#include "report/print/qt/printing.h"
#include "report/start/qt/start_printing.h"
#include "rooms/room_list.h"
#include "sheets/collection.h"
#include "sheets/memtable.h"
#include "sheets/sheet_data.h"
#include "sheets/sheet_templates.h"

namespace talven::app {
namespace {

// Whether the file is one of the sign-in sheet templates, and which.
std::optional<bool> SheetTemplateKind(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name == GbkToPath(SheetTemplateFileName(true))) return true;
  if (name == GbkToPath(SheetTemplateFileName(false))) return false;
  return std::nullopt;
}

// The six datasets the print collects the sheets through, with their
// fields: the room list, the candidates of a room and its merged rooms as
// the installation's database gives them (left out without one), and the
// three candidate tables. The fields of the two tables the sheets walk are
// inserted as the variables that print them.
void AddSheetDatasets(TfrMemoNames& names) {
  const auto listed = [&names](const char* name, const std::vector<std::string>& fields, bool printed) {
    TfrMemoDataset set{name, {}};
    for (const std::string& field : fields) {
      const std::string variable = printed ? SheetVariableOfField(field) : std::string();
      set.Fields.emplace_back(field, variable.empty() ? std::string() : "[" + variable + "]");
    }
    names.Datasets.push_back(std::move(set));
  };
  const std::string db = HostExeDir().string() + "exam.db";
  if (std::filesystem::exists(db)) {
    try {
      auto connection = HostConnection::Open("sqlite:" + db);
      const auto fieldsOf = [&connection](const std::string& sql) {
        DataSet set(connection.get());
        set.SetCommandText(sql);
        set.Open();
        std::vector<std::string> fields;
        for (const std::string& name : set.FieldNames()) fields.push_back(GbkToUtf8(name).str());
        return fields;
      };
      listed("List_Set", fieldsOf(RoomListQuery(3)), false);
      listed("Report_Set", fieldsOf(CandidateQuery()), false);
      listed("Temp_Set", fieldsOf(MergedRoomQuery("", "")), false);
    } catch (const std::exception&) {
      // An installation whose database cannot answer: the tables alone.
      names.Datasets.clear();
    }
  }
  std::vector<std::string> candidate;
  for (const TMemFieldDef& f : kCandidateFields) candidate.emplace_back(f.name);
  listed("Temp_Mem", candidate, false);
  listed("MemTable1", candidate, true);
  listed("MemTable2", candidate, true);
}

// F5 on a sign-in sheet template: the sheets of a centre and a range of its
// rooms, collected from the installation as 打印 collects them, printed
// with the template as it stands in the designer.
class SheetPreview {
 public:
  bool Show(QWidget* parent, const std::filesystem::path& path, const std::string& bytes,
            const std::function<void(TfrReport&)>& show) {
    const std::optional<bool> kind = SheetTemplateKind(path);
    if (!kind) return false;
    const bool photos = *kind;
    if (!printer_) {
      const std::string db = HostExeDir().string() + "exam.db";
      if (!std::filesystem::exists(db))
        throw Error(Utf8ToGbk(Utf8("预览签到表需要考试数据库 " + db + "（用 --home 指定安装目录）")));
      connection_ = HostConnection::Open("sqlite:" + db);
      printer_ = std::make_unique<HeadlessPrinter>(connection_.get());
      try {
        centre_ = GbkToUtf8(printer_->OwnCentre()).str();
      } catch (const Error&) {
        // The installation's own unit is no test centre: the user names one.
      }
    }
    if (!Ask(parent)) return true;
    // The template as it stands, in a file of its own for the print run.
    char folder[] = "/tmp/talven-design-XXXXXX";
    if (mkdtemp(folder) == nullptr) throw Error("cannot make a temporary folder");
    const std::string file = std::string(folder) + "/preview.frf";
    struct Cleanup {
      std::string folder;
      ~Cleanup() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
      }
    } cleanup{folder};
    WriteFileReplacing(file, bytes);
    HeadlessPrintOptions options;
    options.Template = options.PhotoTemplate = file;
    options.Centre = Utf8ToGbk(Utf8(centre_));
    options.From = Utf8ToGbk(Utf8(from_));
    options.To = Utf8ToGbk(Utf8(to_));
    options.Photos = photos;
    printer_->Print(options, show);
    return true;
  }

 private:
  bool Ask(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("sheetPreview"));
    dialog.setWindowTitle(QString::fromUtf8("预览签到表"));
    auto* form = new QFormLayout(&dialog);
    auto* centre = new QLineEdit(QString::fromStdString(centre_), &dialog);
    auto* from = new QLineEdit(QString::fromStdString(from_), &dialog);
    auto* to = new QLineEdit(QString::fromStdString(to_), &dialog);
    from->setPlaceholderText(QString::fromUtf8("第一个"));
    to->setPlaceholderText(QString::fromUtf8("最后一个"));
    form->addRow(QString::fromUtf8("考点代码："), centre);
    form->addRow(QString::fromUtf8("从第几个考场："), from);
    form->addRow(QString::fromUtf8("到第几个考场："), to);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("预览"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    centre_ = centre->text().trimmed().toStdString();
    from_ = from->text().trimmed().toStdString();
    to_ = to->text().trimmed().toStdString();
    return true;
  }

  std::unique_ptr<HostConnection> connection_;
  std::unique_ptr<HeadlessPrinter> printer_;
  std::string centre_, from_, to_;
};

int RunDesign(const Options& options) {
  std::string screenshot = options.Value("--screenshot");
  const std::string home = options.Value("--home");
  std::string file = options.Operands().empty() ? std::string() : options.Operands()[0];
  if (!home.empty()) UseHome(home);
  if (!file.empty() && !std::filesystem::exists(file)) return UsageError("design: no file " + file);
  if (DrawOffScreenWithoutDisplay() && screenshot.empty()) screenshot = "talven-design.png";
  DesktopApplication app;
  InstallFontSubstitutions();
  QtTranslationScope translation;
  StartPrinting();
  SheetPreview sheets;
  return RunDesigner(file, screenshot, [&sheets](TfrDesignWindow& window) {
    window.StartFolder = HostExeDir() / "报表";
    window.ProgramNames = [](const std::filesystem::path& path, TfrMemoNames& names) {
      if (!SheetTemplateKind(path)) return;
      AddSheetDatasets(names);
      // The names the sheets answer are variables, ahead of the engine's.
      std::vector<std::string> answered;
      for (const std::string& name : SheetVariableNames()) answered.push_back(GbkToUtf8(name).str());
      const auto isAnswered = [&answered](const std::string& n) {
        return std::find(answered.begin(), answered.end(), n) != answered.end();
      };
      std::erase_if(names.Fields, isAnswered);
      std::erase_if(names.Variables, isAnswered);
      names.Variables.insert(names.Variables.begin(), answered.begin(), answered.end());
    };
    window.PreviewWithData = [&sheets, &window](const std::filesystem::path& path, const std::string& bytes) {
      return sheets.Show(&window, path, bytes, window.ShowPreview);
    };
  });
}

const char kHelp[] =
    "Opens the template designer on a template file (.frf, or the text form .json), or on an\n"
    "empty A4 report. Without a display the window is drawn off screen and saved as\n"
    "talven-design.png.\n";

}  // namespace

TALVEN_COMMAND(design, .name = "design", .summary = "open the template designer on a template (or a new report)",
               .syntax = {.usage = "design [FILE.frf|FILE.json] [--home DIR] [--screenshot OUT.png]",
                          .options = {kHomeOption,
                                      {"--screenshot", "OUT.png",
                                       "save a picture of the designer with the file open, and close it",
                                       OptionKind::Value, Completion::File, "png"}},
                          .operands = {"FILE.frf", 1, Completion::File, "frf json"}},
               .run = RunDesign, .help = kHelp);

}  // namespace talven::app
