#include "report/output/qt/prepared_png.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

#include "base/error.h"
#include "base/file_replace.h"
#include "base/format.h"
#include "base/rounding.h"
#include "report/model/printer_adapter.h"
#include "report/output/output_formats.h"
#include "report/output/prepared_output.h"
#include "report/pages/prepared_pages.h"
#include "report/render/qt/gui_application.h"
#include "report/render/qt/page_files.h"
#include "report/render/qt/qt_canvas.h"

namespace talven {

namespace {

// The sheet of a page in device pixels at `factor` to the report unit.
TfrRect SheetRect(const TfrPreparedPage& p, double factor) {
  return {0, 0, std::max(1, RoundHalfEven(SheetWidthUnits(p) * factor)),
          std::max(1, RoundHalfEven(SheetHeightUnits(p) * factor))};
}

// Qt's PNG quality 80 is zlib's fastest level: page pictures of text and
// lines compress nearly as well as at the default, several times faster.
constexpr int kPngQuality = 80;

}  // namespace

void PaintPreparedPage(TfrEMFPages& pages, int index, QPainter& painter, int resolution) {
  const double factor = resolution / kReportUnitsPerInch;
  QtCanvas canvas(painter, ProductionMetrics(), resolution);
  DrawPreparedSheet(pages, index, canvas, SheetRect(pages.PageAt(index), factor), factor);
}

std::vector<std::filesystem::path> WritePreparedPng(TfrEMFPages& pages, const std::vector<int>& indices,
                                                    const std::filesystem::path& path, int dpi) {
  EnsureGuiApplication();
  // All the pages or none: each is put in place only once every one is
  // written.
  ReplacingFileSet set;
  std::vector<std::filesystem::path> written;
  for (int index : indices) {
    const TfrRect sheet = SheetRect(pages.PageAt(index), dpi / kReportUnitsPerInch);
    QImage image(sheet.Right, sheet.Bottom, QImage::Format_RGB32);
    if (image.isNull()) throw Error(Format("Page %d is too large a picture at %d dpi", {index + 1, dpi}));
    image.setDotsPerMeterX(RoundHalfEven(dpi / 0.0254));
    image.setDotsPerMeterY(RoundHalfEven(dpi / 0.0254));
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      PaintPreparedPage(pages, index, painter, dpi);
    }
    const std::filesystem::path file = NumberedPngPath(path, index + 1, pages.PageCount());
    set.Write(file, EncodePng(image, file, kPngQuality));
    written.push_back(file);
  }
  set.Commit();
  return written;
}

void InstallPictureOutput() {
  PictureOutput().WritePages = &WritePreparedPng;
  PictureOutput().WriteTemplatePage = [](TfrPage& page, const std::filesystem::path& path, double scale) {
    EnsureGuiApplication();
    WriteTemplatePagePng(page, path, scale);
  };
}

}  // namespace talven
