// What the files of the preview window share (preview_form.cpp: the window,
// its keys and its position; preview_form_controls.cpp: building the
// controls and the toolbar's buttons; preview_form_view.cpp: zoom, layout,
// paging and scrolling; preview_form_page_area.cpp: painting the pages and
// the mouse; preview_form_files.cpp: open, save and export;
// preview_form_printing.cpp: printing and page setup; preview_form_find.cpp:
// finding text). Not for use outside the preview.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

#include "report/preview/preview_form.h"

namespace talven {

// Gives the pages back to the report for as long as it lives.
class TfrPreviewForm::Handover {
 public:
  explicit Handover(TfrPreviewForm& form) : form_(form) { form_.ReturnPages(); }
  ~Handover() { form_.TakePages(); }
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

 private:
  TfrPreviewForm& form_;
};

namespace preview {

// The scroll bars' steps, and the arrow and page keys'.
constexpr int kSmallChange = 10;
constexpr int kLargeChange = 200;

inline QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The user's settings of the preview.
std::unique_ptr<QSettings> PreviewSettings();

}  // namespace preview

}  // namespace talven
