// The sheets of PDF files are reckoned from the program's own tables; they
// must be the sheets the system's printers lay the same papers out on, or
// a file and a printed page would differ.
#include <gtest/gtest.h>

#include <QPageLayout>

#include <algorithm>
#include <string>

#include "base/error.h"
#include "report/print/file/paper_sheet.h"
#include "report/print/printer.h"
#include "report/model/printer_adapter.h"
#include "report/print/qt/qt_paper.h"

namespace talven {
namespace {

constexpr int kResolution = 1200;

// The same paper through Qt's page layout, with the file page's border.
FileSheet QtSheet(const PrinterDeviceSettings& s) {
  // The 5 mm border in points: 50 / 254 × 72 = 14.17.
  const double border = 50.0 / 254 * 72;
  const QPageLayout layout(TablePageSize(s), SheetIsLandscape(s) ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(border, border, border, border), QPageLayout::Point);
  FileSheet sheet;
  sheet.Geometry = GeometryOf(layout, kResolution, s);
  sheet.WidthPoints = layout.fullRectPoints().width();
  sheet.HeightPoints = layout.fullRectPoints().height();
  return sheet;
}

void ExpectSameSheet(const PrinterDeviceSettings& s, const std::string& what) {
  // The program's own sheet and Qt's layout of the same paper are built at the same resolution and
  // compared field by field.
  const FileSheet own = FileSheetOf(s, kResolution), qt = QtSheet(s);
  const PrinterPageGeometry &a = own.Geometry, &b = qt.Geometry;
  // Custom papers compare only the device geometry, not the point sizes.
  if (!IsCustomPaper(s)) {
    EXPECT_EQ(own.WidthPoints, qt.WidthPoints) << what;
    EXPECT_EQ(own.HeightPoints, qt.HeightPoints) << what;
  }
  EXPECT_EQ(a.DpiX, b.DpiX) << what;
  EXPECT_EQ(a.PhysicalWidth, b.PhysicalWidth) << what;
  EXPECT_EQ(a.PhysicalHeight, b.PhysicalHeight) << what;
  EXPECT_EQ(a.OffsetX, b.OffsetX) << what;
  EXPECT_EQ(a.OffsetY, b.OffsetY) << what;
  EXPECT_EQ(a.PrintableWidth, b.PrintableWidth) << what;
  EXPECT_EQ(a.PrintableHeight, b.PrintableHeight) << what;
}

TEST(FileSheet, EveryPaperOfTheTableAsQtLaysItOut) {
  for (const TPaperInfo& paper : PaperTable()) {
    // Entries without a width of their own have no sheet to compare.
    if (paper.Width <= 0) continue;
    for (const bool portrait : {true, false}) {
      PrinterDeviceSettings s;
      s.PaperCode = paper.Code;
      s.Portrait = portrait;
      ExpectSameSheet(s, std::string(paper.Name) + (portrait ? " portrait" : " landscape"));
    }
  }
}

TEST(FileSheet, CustomSizesDownToSheetsSmallerThanTheBorder) {
  const int sizes[][2] = {{2100, 2970}, {2970, 2100}, {1000, 50},  {300, 200}, {100, 100},
                          {18, 500},    {3, 500},     {1, 500},    {1, 1},     {0, 0}};
  for (const auto& size : sizes) {
    PrinterDeviceSettings s;
    s.PaperCode = kCustomPaper;
    s.PaperWidth = size[0];
    s.PaperLength = size[1];
    ExpectSameSheet(s, std::to_string(size[0]) + " x " + std::to_string(size[1]));
    // A size of 0 is taken as 1 tenth of a millimetre, so the width is at least 72 / 254 points.
    EXPECT_DOUBLE_EQ(FileSheetOf(s, kResolution).WidthPoints, std::max(1, size[0]) * 72.0 / 254);
  }
}

TEST(FileSheet, RefusesACodeTheTableLacks) {
  PrinterDeviceSettings s;
  // Code 48 is missing from the table.
  s.PaperCode = 48;
  EXPECT_THROW(FileSheetOf(s, kResolution), Error);
}

}  // namespace
}  // namespace talven
