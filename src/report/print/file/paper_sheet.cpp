#include "report/print/file/paper_sheet.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/rounding.h"
#include "base/text.h"
#include "report/model/printer_adapter.h"
#include "report/print/printer.h"
#include "report/render/pdf/pdf_document.h"

namespace talven {

namespace {

// Papers whose standard size in whole points is not their size in the
// paper table rounded to points (portrait): the size in points wins, as
// printers know these papers by it.
struct StandardPoints {
  int Code;
  int Width, Height;
};
constexpr StandardPoints kStandardPoints[] = {
    {12, 709, 1001},  // B4 (JIS)
    {15, 610, 780},   // Quarto
    {29, 918, 1296},  // Envelope C3
    {32, 324, 648},   // Envelope C65
    {43, 284, 419},   // Japanese Postcard
    {58, 864, 1380},  // Super B
    {63, 913, 1262},  // A3 Extra
    {64, 492, 668},   // A5 Extra
    {68, 913, 1262},  // A3 Extra Transverse
};

// The border of a file page: 5 mm, taken to whole points (14).
constexpr int kBorderPoints = 14;

// Tenths of a millimetre to whole points (never half-way: 72/254 has no
// tenth that lands on a half).
int TenthsToWholePoints(int tenths) { return static_cast<int>(std::lround(tenths * 72.0 / 254.0)); }

int PointsToPixels(int points, int resolution) {
  return static_cast<int>(std::lround(static_cast<double>(points) * resolution / 72.0));
}

}  // namespace

bool IsCustomPaper(const PrinterDeviceSettings& s) { return s.PaperSizeSet || s.PaperCode == kCustomPaper; }

bool SheetIsLandscape(const PrinterDeviceSettings& s) {
  return IsCustomPaper(s) ? s.PaperWidth > s.PaperLength : !s.Portrait;
}

FileSheet FileSheetOf(const PrinterDeviceSettings& s, int resolution) {
  // The sheet in whole points, portrait first.
  int shortSide = 0, longSide = 0;
  if (IsCustomPaper(s)) {
    const int w = std::max(1, s.PaperWidth), l = std::max(1, s.PaperLength);
    shortSide = TenthsToWholePoints(std::min(w, l));
    longSide = TenthsToWholePoints(std::max(w, l));
  } else {
    const TPaperInfo* row = FindPaper(s.PaperCode);
    if (row == nullptr || row->Width <= 0) throw Error("打印机不支持该纸张: "_gbk + std::to_string(s.PaperCode));
    shortSide = TenthsToWholePoints(std::min(row->Width, row->Height));
    longSide = TenthsToWholePoints(std::max(row->Width, row->Height));
    for (const StandardPoints& p : kStandardPoints)
      if (p.Code == row->Code) shortSide = p.Width, longSide = p.Height;
  }
  int width = shortSide, height = longSide;
  if (SheetIsLandscape(s)) std::swap(width, height);

  FileSheet sheet;
  PrinterPageGeometry& g = sheet.Geometry;
  g.DpiX = g.DpiY = resolution;
  // A sheet too small for the border has it cut to the sheet.
  const int borderX = PointsToPixels(std::min(kBorderPoints, width), resolution);
  const int borderY = PointsToPixels(std::min(kBorderPoints, height), resolution);
  if (IsCustomPaper(s)) {
    sheet.WidthPoints = TenthsToPoints(std::max(1, s.PaperWidth));
    sheet.HeightPoints = TenthsToPoints(std::max(1, s.PaperLength));
    g.PhysicalWidth = RoundHalfEven(s.PaperWidth / 254.0 * resolution);
    g.PhysicalHeight = RoundHalfEven(s.PaperLength / 254.0 * resolution);
  } else {
    sheet.WidthPoints = width;
    sheet.HeightPoints = height;
    g.PhysicalWidth = PointsToPixels(width, resolution);
    g.PhysicalHeight = PointsToPixels(height, resolution);
  }
  g.OffsetX = borderX;
  g.OffsetY = borderY;
  g.PrintableWidth = g.PhysicalWidth - 2 * borderX;
  g.PrintableHeight = g.PhysicalHeight - 2 * borderY;
  return sheet;
}

}  // namespace talven
