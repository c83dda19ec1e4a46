/*
 * Writes a PDF file through cairo's PDF surface: the surface streams its bytes through the static
 * Write callback into a ReplacingFile, and a CairoCanvas draws on a context scaled so that one
 * user unit is one pixel at kResolution. Calls go: the constructor, then BeginPage and EndPage for
 * each page (BeginPage ends an open page itself), then Finish, which puts the file in place with
 * Commit. Discard, which the destructor and every failure path call, tears things down in a set
 * order: the canvas, then the context, then the surface, then the file.
 */
#include "report/render/cairo/pdf_document.h"

#include <cairo-pdf.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/error.h"
#include "base/file_replace.h"
#include "base/rounding.h"
#include "base/text.h"
#include "report/model/page.h"
#include "report/model/printer_adapter.h"
#include "report/render/render_view.h"

namespace talven {

namespace {

// The time of creation as the document information holds it:
// local time with its offset from UTC.
std::string CreationDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is in seconds, so this gives minutes: +5:30 is 330 and prints "+05:30"; -300 prints
  // "-05:00".
  const int offset = static_cast<int>(local.tm_gmtoff / 60) % (24 * 60);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60, std::abs(offset) % 60);
  return std::string(text) + zone;
}

}  // namespace

double TenthsToPoints(double tenths) { return tenths / 254.0 * 72.0; }
double UnitsToPoints(double units) { return units / kReportUnitsPerInch * 72.0; }

PdfDocument::PdfDocument(const std::string& fileName, const std::string& title, TextMetrics& metrics)
    : fileName_(fileName), path_(GbkToUtf8(fileName)) {
  file_ = std::make_unique<ReplacingFile>(path_);
  // A4 until the first page says otherwise.
  surface_ = cairo_pdf_surface_create_for_stream(&PdfDocument::Write, this, 595.28, 841.89);
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    Discard();
    throw Error("Cannot create file \"" + fileName_ + "\"");
  }
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, GbkToUtf8(title).c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_AUTHOR, "talven");
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "talven");
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, CreationDate().c_str());
  // The same pixel scale BeginPage sets again for each page; this one only holds until the first
  // page.
  cairo_scale(cr_, 72.0 / kResolution, 72.0 / kResolution);
  canvas_ = std::make_unique<CairoCanvas>(cr_, metrics, kResolution);
}

PdfDocument::~PdfDocument() { Discard(); }

void PdfDocument::Discard() {
  // The canvas goes first because it draws through cr_ and flushes what it holds back, so the
  // context must still be alive.
  canvas_.reset();
  if (cr_ != nullptr) cairo_destroy(cr_);
  cr_ = nullptr;
  if (surface_ != nullptr) {
    // Whatever cairo still writes goes nowhere.
    writeFailed_ = true;
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  surface_ = nullptr;
  // The file is released here without Commit.
  file_.reset();
}

cairo_status_t PdfDocument::Write(void* closure, const unsigned char* data, unsigned int length) {
  auto* self = static_cast<PdfDocument*>(closure);
  // Once a write has failed, or after Discard, every later write from cairo is refused, so a
  // partial stream never picks up again after a gap.
  if (self->writeFailed_ || self->file_ == nullptr) return CAIRO_STATUS_WRITE_ERROR;
  if (!self->file_->Stream().write(reinterpret_cast<const char*>(data), length)) {
    self->writeFailed_ = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

Canvas& PdfDocument::BeginPage(double widthPoints, double heightPoints, int originX, int originY) {
  if (inPage_) EndPage();
  // The old page is ended before this, because the new size applies to the page that starts next.
  cairo_pdf_surface_set_size(surface_, widthPoints, heightPoints);
  // The page in device pixels, shifted so that user coordinate (-originX, -originY) is the sheet's
  // top left corner.
  pageRect_ = TfrRect{-originX, -originY, RoundHalfEven(widthPoints * kResolution / 72.0) - originX,
                      RoundHalfEven(heightPoints * kResolution / 72.0) - originY};
  canvas_->NewPage();
  // The matrix is rebuilt from identity so that the previous page's translation does not add up
  // with this one.
  cairo_identity_matrix(cr_);
  cairo_scale(cr_, 72.0 / kResolution, 72.0 / kResolution);
  cairo_translate(cr_, originX, originY);
  // Drops any clip left over from the previous page.
  canvas_->SetClipRect(std::nullopt);
  inPage_ = true;
  return *canvas_;
}

void PdfDocument::EndPage() {
  if (!inPage_) return;
  // Held-back bands and dashes must reach the surface before cairo_show_page closes the page.
  canvas_->Flush();
  cairo_show_page(cr_);
  inPage_ = false;
  ++pages_;
}

void PdfDocument::Finish() {
  if (surface_ == nullptr) return;
  EndPage();
  if (pages_ == 0) {
    Discard();
    throw Error("No pages to write to \"" + fileName_ + "\"");
  }
  // The canvas is reset before the context is destroyed, for the same reason as in Discard.
  canvas_.reset();
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  const cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  // A write failure is not turned into an error here. The file is still committed so that Commit
  // can report the failure.
  if (status != CAIRO_STATUS_SUCCESS && !writeFailed_) {
    file_.reset();
    throw Error("Cannot write file \"" + fileName_ + "\"");
  }
  // A failed write says its reason (a full disk) when the file is put in place.
  std::unique_ptr<ReplacingFile> file = std::move(file_);
  file->Commit();
}

void WriteTemplatePagePdf(TfrPage& page, const std::string& fileName, const std::string& title) {
  PdfDocument pdf(fileName, title);
  Canvas& canvas = pdf.BeginPage(TenthsToPoints(page.PaperWidth), TenthsToPoints(page.PaperHeight));
  // Converts report units to device pixels of the PDF canvas.
  const double scale = PdfDocument::kResolution / kReportUnitsPerInch;
  DrawTemplatePage(page, canvas, scale, scale);
  pdf.EndPage();
  pdf.Finish();
}

}  // namespace talven
