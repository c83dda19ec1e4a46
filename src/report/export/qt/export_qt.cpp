#include "report/export/qt/export_qt.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "qtui/qt_ui.h"
#include "report/export/excel_export.h"
#include "report/export/qt/options_dialog.h"
#include "report/export/qt/progress_box_qt.h"
#include "report/model/progress_box.h"

namespace talven {

void InstallExportWindows(QWidget* parent) {
  QPointer<QWidget> owner(parent);
  // The export runs from the preview, which is modal over the window: its
  // dialog and progress box belong to the window in use then, not to the
  // host's.
  SetExcelOptionsDialog(
      [owner](TfrExcelDialogFields& fields) { return RunExcelOptionsDialog(fields, OwnerWindow(owner)); });
  SetProgressBoxFactory(
      [owner]() -> std::unique_ptr<TfrProgress> { return std::make_unique<TfrProgressBox>(OwnerWindow(owner)); });
  SetDesktopOpener(
      [](const std::filesystem::path& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string()))); });
}

void RemoveExportWindows() {
  SetExcelOptionsDialog(nullptr);
  SetProgressBoxFactory(nullptr);
  SetDesktopOpener(nullptr);
}

}  // namespace talven
