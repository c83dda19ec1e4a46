#include "report/preview/show_prepared.h"

#include <QApplication>

#include "base/error.h"
#include "qtui/qt_ui.h"
#include "report/pages/prepared_pages.h"
#include "report/preview/preview_form.h"

namespace talven {

void ShowPrepared(TfrReport& report, QWidget* owner) {
  if (!report.PreparedPages || report.PreparedPages->PageCount() == 0) return;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    throw Error("The preview needs a window system");
  if (owner == nullptr) owner = OwnerWindow();
  if (report.ModalPreview) {
    TfrPreviewForm form(owner);
    form.PresentReport(report);
    return;
  }
  auto* form = new TfrPreviewForm(owner);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->PresentReport(report);
  QCoreApplication::processEvents();
}

}  // namespace talven
