#include "report/preview/show_prepared.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "base/error.h"
#include "base/text.h"
#include "qtui/qt_ui.h"
#include "report/pages/prepared_pages.h"
#include "report/preview/preview_form.h"

namespace talven {

namespace {

// The warnings of the preparation (a template read only in part, a band
// cut at the page's end, data a barcode cannot hold) in a note over the
// preview that stops nothing: it shows once the preview is up, and the
// preview can be used while it is open.
void NoteWarnings(TfrPreviewForm& preview, const std::vector<std::string>& warnings) {
  if (warnings.empty()) return;
  constexpr std::size_t kListed = 10;
  std::string text = "报表已生成，但有 "_gbk + std::to_string(warnings.size()) + " 条警告："_gbk;
  std::string all;
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (i < kListed) text += "\n" + warnings[i];
    all += (i > 0 ? "\n" : "") + warnings[i];
  }
  if (warnings.size() > kListed) text += "\n…"_gbk;
  auto* note = new QMessageBox(QMessageBox::Warning, ToQt("警告"_gbk), ToQt(text), QMessageBox::Ok, &preview);
  note->setObjectName(QStringLiteral("WarningsNote"));
  note->setWindowModality(Qt::NonModal);
  note->setAttribute(Qt::WA_DeleteOnClose);
  if (warnings.size() > kListed) note->setDetailedText(ToQt(all));
  QTimer::singleShot(0, note, [note] { note->show(); });
}

}  // namespace

void ShowPrepared(TfrReport& report, QWidget* owner) {
  if (!report.PreparedPages || report.PreparedPages->PageCount() == 0) return;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    throw Error("The preview needs a window system");
  if (owner == nullptr) owner = OwnerWindow();
  if (report.ModalPreview) {
    TfrPreviewForm form(owner);
    NoteWarnings(form, report.PrepareWarnings);
    form.PresentReport(report);
    return;
  }
  auto* form = new TfrPreviewForm(owner);
  form->setAttribute(Qt::WA_DeleteOnClose);
  NoteWarnings(*form, report.PrepareWarnings);
  form->PresentReport(report);
  QCoreApplication::processEvents();
}

}  // namespace talven
