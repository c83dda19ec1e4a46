// Opening, saving and exporting in the preview: the file dialogs, the
// folder they open in, and the messages for files that cannot be read or
// written.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <filesystem>

#include "base/error.h"
#include "base/file_name.h"
#include "base/text.h"
#include "base/ui.h"
#include "qtui/qt_ui.h"
#include "report/output/output_formats.h"
#include "report/preview/preview_form.h"
#include "report/preview/preview_form_parts.h"

namespace talven {

using preview::PreviewSettings;
using preview::Text;

namespace {

// The folder where the file dialogs open: the one a file was last saved in
// or opened from, kept in the user's settings; at first, the user's
// documents folder, or home.
const char* const kFilesGroup = "Files";

QString LastFolder() {
  std::unique_ptr<QSettings> settings = PreviewSettings();
  const QString kept = settings->value(QString::fromLatin1(kFilesGroup) + QStringLiteral("/Folder")).toString();
  if (!kept.isEmpty() && QFileInfo(kept).isDir()) return kept;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

void KeepFolder(const QString& fileName) {
  std::unique_ptr<QSettings> settings = PreviewSettings();
  settings->setValue(QString::fromLatin1(kFilesGroup) + QStringLiteral("/Folder"), QFileInfo(fileName).absolutePath());
  settings->sync();
}

// A save-dialog entry: the filter's description, with its mask unless the
// description shows it already.
QString FilterEntry(const std::string& description, const std::string& mask) {
  const QString text = ToQt(description);
  const QString pattern = ToQt(mask);
  if (text.contains(QLatin1Char('(') + pattern + QLatin1Char(')'))) return text;
  return text + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

// The engine's file messages, as the window says them.
struct Said {
  const char* engine;  // the message, or its start
  const char* window;
};

std::string SaidInTheWindow(const std::string& message) {
  static const Said said[] = {
      {"Stream read error", "数据不完整或已损坏：内容在应有的结尾之前就断了"},
      {kPreparedFileChanged, "报表文件在打开后被修改或截短了，请重新打开"},
      {"Invalid end position", "数据已损坏：一段记录的长度超出了它所在的数据"},
      {"Cannot open file", "文件不存在或不能读取"},
      {"A prepared report cannot be larger than 2 GB", "报表文件不能大于 2 GB"},
      {"Cannot write ", "不能写入"},
  };
  static const Said reasons[] = {
      {"No such file or directory", "文件夹不存在"},
      {"Permission denied", "没有写入的权限"},
      {"No space left on device", "磁盘已满"},
      {"Read-only file system", "文件系统是只读的"},
  };
  for (const Said& s : said) {
    if (message.rfind(s.engine, 0) != 0) continue;
    std::string detail = Utf8ToGbk(Utf8(s.window));
    // A write error ends with the system's reason.
    const std::size_t colon = message.rfind(": ");
    if (std::string_view(s.engine) == "Cannot write " && colon != std::string::npos) {
      const std::string reason = message.substr(colon + 2);
      std::string why = reason;
      for (const Said& r : reasons)
        if (reason == r.engine) why = Utf8ToGbk(Utf8(r.window));
      detail += "："_gbk + why;
    }
    return detail;
  }
  return message;
}

}  // namespace

std::string FileErrorText(bool saving, const std::string& fileName, const std::string& message) {
  // A message that names the file already (the workbook saved that the
  // desktop cannot open) is shown as it is.
  const std::size_t slash = fileName.find_last_of('/');
  const std::string base = ChangeFileExt(slash == std::string::npos ? fileName : fileName.substr(slash + 1), "");
  if (!base.empty() && message.find(base) != std::string::npos && message.rfind("Cannot ", 0) != 0) return message;
  return (saving ? "不能保存文件“"_gbk : "不能打开报表文件“"_gbk) + fileName + "”。"_gbk + SaidInTheWindow(message);
}

std::string PageErrorText(int page, const std::string& fileName, const std::string& message) {
  const std::string where = fileName.empty() ? std::string() : "报表文件“"_gbk + fileName + "”的"_gbk;
  if (message == kPreparedFileChanged)
    return where + "第 "_gbk + std::to_string(page) + " 页读不出：文件在打开后被修改或截短了。"_gbk +
           "已显示的页保留；要看其余的页，请重新打开文件。"_gbk;
  return where + "第 "_gbk + std::to_string(page) + " 页已损坏，只显示了能读出的部分。"_gbk + SaidInTheWindow(message);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || dot < start) return fileName + extension;
  return fileName.substr(0, dot) + extension;
}

QString SuggestedFileName(const TfrReport& report, const std::string& mask) {
  QString name = ToQt(report.Title).trimmed();
  // Characters a file name cannot hold, or that would make it a path.
  for (QChar& c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) c = QLatin1Char('_');
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  if (name.isEmpty()) return {};
  return name + (mask.size() > 1 ? ToQt(mask.substr(1)) : QString());
}

QString TfrPreviewForm::AskOpenFileName(const QString& filter) {
  return QFileDialog::getOpenFileName(this, QString(), LastFolder(), filter);
}

bool TfrPreviewForm::AskSaveFileName(const QStringList& filters, int& entry, QString& fileName) {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  if (entry >= 0 && entry < filters.size()) dialog.selectNameFilter(filters[entry]);
  if (!fileName.isEmpty()) {
    const QFileInfo suggested(fileName);
    dialog.setDirectory(suggested.absolutePath());
    dialog.selectFile(suggested.fileName());
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().front();
  entry = std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
  return true;
}

void TfrPreviewForm::LoadBtnClick() {
  if (report_ == nullptr) return;
  const QString file = AskOpenFileName(Text("Report 文件") + QStringLiteral(" (*.frp)"));
  if (file.isEmpty()) return;
  KeepFolder(file);
  RunShowingErrors([&] {
    const std::filesystem::path path = file.toStdString();
    try {
      LoadFile(path);
    } catch (const std::exception& e) {
      throw Error(FileErrorText(false, PathToGbk(path), MessageOf(e)));
    }
  });
}

void TfrPreviewForm::LoadFile(const std::filesystem::path& path) {
  if (report_ == nullptr) return;
  std::shared_ptr<TfrEMFPages> shown = std::move(pages_);
  std::exception_ptr failure;
  try {
    LoadPrepared(*report_, path);
  } catch (...) {
    failure = std::current_exception();
  }
  // A file that gave no page at all leaves the pages shown as they were;
  // otherwise the window shows what was read.
  if (failure && PreparedPagesOf(*report_).PageCount() == 0) {
    pages_ = std::move(shown);
    std::rethrow_exception(failure);
  }
  shown.reset();
  TakePages();
  shownFile_ = path;
  currentPage_ = 1;
  highlight_ = false;
  search_.Page = 0;
  search_.Record = 0;
  search_.Found = false;
  paintErrorShown_ = false;
  RelayoutPages();
  UpdateStatus();
  ScrollToCurrentPage();
  RemovePageItem->setEnabled(pages_->PageCount() > 1);
  PBox->update();
  if (failure) std::rethrow_exception(failure);
}

void TfrPreviewForm::SaveBtnClick() {
  if (report_ == nullptr) return;
  QStringList filters;
  int entry = -1;
  const std::vector<TfrSaveEntry> entries = SaveDialogEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    filters << FilterEntry(entries[i].Description, entries[i].Mask);
    if (entry < 0 && entries[i].Default) entry = static_cast<int>(i);
  }
  if (entry < 0) entry = 0;
  // The dialog opens where the user saved last, with a name made of the
  // report's title.
  QString file = QDir(LastFolder()).filePath(SuggestedFileName(*report_, entries[static_cast<std::size_t>(entry)].Mask));
  if (!AskSaveFileName(filters, entry, file) || file.isEmpty()) return;
  KeepFolder(file);
  RunShowingErrors([&] {
    const std::filesystem::path path = file.toStdString();
    try {
      SaveAs(path, entry);
    } catch (const std::exception& e) {
      throw Error(FileErrorText(true, PathToGbk(path), MessageOf(e)));
    }
  });
}

void TfrPreviewForm::SaveAs(const std::filesystem::path& path, int entry) {
  if (report_ == nullptr) return;
  const std::vector<TfrSaveEntry> entries = SaveDialogEntries();
  if (entry < 0 || entry >= static_cast<int>(entries.size())) return;
  const TfrSaveEntry& chosen = entries[static_cast<std::size_t>(entry)];
  // "*.xls" gives ".xls", whatever extension the name was typed with.
  const std::string extension = chosen.Mask.size() > 1 ? chosen.Mask.substr(1) : std::string();
  {
    Handover handover(*this);
    chosen.Write(*report_, std::filesystem::path(ChangeFileExt(path.string(), extension)));
  }
  ResetView(false);
}

}  // namespace talven
