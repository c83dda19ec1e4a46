/*
 * Draws a template page onto a white picture through the Qt canvas and writes it as PNG: the bytes
 * are encoded in memory first, so an encoding failure throws before the file is touched.
 */
#include "report/render/qt/page_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <cmath>

#include "base/error.h"
#include "base/file_name.h"
#include "base/file_replace.h"
#include "base/rounding.h"
#include "base/text.h"
#include "report/model/page.h"
#include "report/render/qt/qt_canvas.h"
#include "report/render/render_view.h"

namespace talven {

std::string EncodePng(const QImage& image, const std::filesystem::path& path, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG", quality)) throw Error("Cannot write " + PathToGbk(path) + ": the picture cannot be encoded");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void WritePngFile(const QImage& image, const std::filesystem::path& path, int quality) {
  WriteFileReplacing(path, EncodePng(image, path, quality));
}

void WriteTemplatePagePng(TfrPage& page, const std::filesystem::path& path, double scale) {
  // The paper size in tenths becomes report units times scale, rounded half to even and never
  // below one pixel.
  const int w = std::max(1, RoundHalfEven(TenthsToUnits(page.PaperWidth) * scale));
  const int h = std::max(1, RoundHalfEven(TenthsToUnits(page.PaperHeight) * scale));
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    // The canvas resolution follows the scale: 96 at scale 1, 192 at scale 2.
    QtCanvas canvas(painter, ProductionMetrics(), RoundHalfEven(96 * scale));
    DrawTemplatePage(page, canvas, scale, scale);
  }
  WritePngFile(image, path);
}

}  // namespace talven
