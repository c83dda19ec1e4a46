/*
 * Writes prepared pages out as files. DrawPreparedSheet draws one page into the area PageDrawRect
 * fits it to within a sheet, then gives back the page's loaded objects. WritePreparedPdf uses it
 * with one PDF page per index, sized to that page's paper in points, and finishes the document
 * once every page is drawn. NumberedPngPath names each page's picture for the PNG writer.
 */
#include "report/output/prepared_output.h"

#include <algorithm>
#include <utility>

#include "base/error.h"
#include "base/format.h"
#include "base/rounding.h"
#include "base/text.h"
#include "report/model/printer_adapter.h"
#include "report/pages/prepared_pages.h"
#include "report/render/pdf/pdf_document.h"

namespace talven {

namespace {
constexpr double kMaxPdfPagePoints = 14400;
}  // namespace

void DrawPreparedSheet(TfrEMFPages& pages, int index, Canvas& canvas, const TfrRect& sheet, double factor,
                       bool paper) {
  TfrPreparedPage& p = pages.PageAt(index);
  // TfrEMFPages::Draw releases a page that is not InView and draws nothing, so the flag is forced
  // on for this draw and put back afterwards, on failure as well.
  const bool inView = p.InView;
  p.InView = true;
  try {
    if (paper) pages.DrawPageOnPaper(index, canvas, PageDrawRect(p, sheet, factor));
    else pages.DrawPage(index, canvas, PageDrawRect(p, sheet, factor));
  } catch (...) {
    p.InView = inView;
    pages.ReleasePage(index);
    throw;
  }
  p.InView = inView;
  pages.ReleasePage(index);
}

void WritePreparedPdf(TfrEMFPages& pages, const std::vector<int>& indices, const std::filesystem::path& path,
                      const std::string& title) {
  PdfDocument pdf(path, title);
  // Device pixels of the PDF canvas to one report unit, as PageDrawRect expects.
  const double factor = PdfDocument::kResolution / kReportUnitsPerInch;
  for (int index : indices) {
    const TfrPreparedPage& p = pages.PageAt(index);
    // A recorded paper size is in tenths of a millimetre; a page without one takes its sheet's
    // size in report units.
    double width = p.SheetWidth > 0 ? TenthsToPoints(p.SheetWidth) : UnitsToPoints(SheetWidthUnits(p));
    double height = p.SheetHeight > 0 ? TenthsToPoints(p.SheetHeight) : UnitsToPoints(SheetHeightUnits(p));
    if (width <= 0 || height <= 0) throw Error(Format("Page %d has no paper size", {index + 1}));
    // A PDF page is at most 200 inches a side (14,400 points); a damaged
    // template's paper of kilometres would be drawn into bands of its size.
    if (width > kMaxPdfPagePoints || height > kMaxPdfPagePoints)
      throw Error(Format("Page %d is larger than a PDF page can be (%.0f x %.0f mm; at most 5,080 mm a side)",
                         {index + 1, width / 72 * 25.4, height / 72 * 25.4}));
    // The paper's size is kept as it stands upright: a landscape sheet lies
    // as the page was laid out.
    if ((width > height) != (SheetWidthUnits(p) > SheetHeightUnits(p))) std::swap(width, height);
    Canvas& canvas = pdf.BeginPage(width, height);
    // PageRect is the whole PDF page, and the last argument draws as on paper.
    DrawPreparedSheet(pages, index, canvas, pdf.PageRect(), factor, true);
    pdf.EndPage();
  }
  pdf.Finish();
}

std::filesystem::path NumberedPngPath(const std::filesystem::path& path, int pageNo, int pageCount) {
  std::string stem = path.string();
  // Only a final ".png" in any case is cut off, so "OUT.PNG" and "OUT" both give "OUT-7.png" for
  // page 7.
  if (stem.size() >= 4 && SameText(stem.substr(stem.size() - 4), ".png")) stem.resize(stem.size() - 4);
  std::string number = std::to_string(pageNo);
  // A page count of 0 or less still pads to one digit. For page 7 of 120 the width is 3, giving
  // "OUT-007.png"; a number wider than the count is never cut.
  const std::size_t width = std::to_string(std::max(pageCount, 1)).size();
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return std::filesystem::path(stem + "-" + number + ".png");
}

}  // namespace talven
