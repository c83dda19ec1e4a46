// Prepared pages written to PDF and PNG files (needs the CJK fonts of
// scripts/setup.sh and poppler's pdfinfo, pdftotext and pdfimages).
#include "report/output/prepared_output.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>

#include "base/rounding.h"
#include "report/output/qt/prepared_png.h"
#include "report/pages/pages_fixture.h"
#include "support/fixture.h"

namespace talven {
namespace {

// What a command prints on its standard output.
std::string Output(const std::string& command) {
  // The command runs through the shell; if it cannot be started, the result is an empty string, so
  // the test's find checks fail and print that empty output.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string text;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  pclose(pipe);
  return text;
}

class OutputTest : public PagesTest {
 protected:
  // Qt needs one QGuiApplication in the process before images and fonts are painted, so the suite
  // creates it once.
  static void SetUpTestSuite() {
    // argc and argv are static because the application keeps referring to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "test_report_output";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
  }

  // A4: a title, a framed table row of Chinese texts and a photograph;
  // then A5 turned, with one line of text, fitted inside its margins.
  void SignInPages() {
    pages.AppendPage(TemplatePage());
    TfrMemoView title = Memo("Title", 40, 30, 500, 40, {"笔试考场签到表"_gbk});
    title.Font = {"宋体"_gbk, 18, fsBoldBit, clBlack, 134};
    Emit(title);
    // Cells are 150 wide and x steps by 150, so the row holds boxes at 40, 190 and 340, named
    // Cell40, Cell190 and Cell340.
    int x = 40;
    for (const char* text : {"准考证号", "姓名", "签名"}) {
      TfrMemoView cell = Memo(std::string("Cell") + std::to_string(x), x, 90, 150, 30, {Utf8ToGbk(Utf8(text))});
      cell.FrameTyp = frbLeft | frbTop | frbRight | frbBottom;
      cell.Font = {"宋体"_gbk, 11, 0, clBlack, 134};
      Emit(cell);
      x += 150;
    }
    TfrPictureView photo;
    photo.Name = "Photo";
    photo.Left = 40;
    photo.Top = 150;
    photo.Width = 90;
    photo.Height = 120;
    // 30 × 40 pixels at 3 bytes each, all set to 120; pdfimages later expects an image of exactly
    // this size in rgb.
    RgbImage pixels{30, 40, std::vector<std::uint8_t>(30 * 40 * 3, 120)};
    photo.Picture = TfrGraphic::FromImage(pixels);
    Emit(photo);

    // This is the second page (index 1), whose size both the PDF and PNG tests check.
    pages.AppendPage(TemplatePage(11, 2100, 1480, 1));
    // With KeepMargins off, the page is fitted inside the 20-unit margins; the PNG test relies on
    // this to find its first ink away from the edge.
    pages.PageAt(1).KeepMargins = false;
    pages.PageAt(1).Margins = {20, 20, 20, 20};
    EmitMemo("Second", 0, 0, 400, 30, {"第二页"_gbk});
  }

  test::TempDir dir;
};

TEST_F(OutputTest, APdfHasAPageOfItsOwnPaperForEveryPreparedPageWithTextAndPictures) {
  SignInPages();
  // A4 turned, its paper given upright as a template keeps it.
  pages.AppendPage(TemplatePage(9, 2100, 2970, 1));
  EmitMemo("Third", 40, 40, 400, 30, {"第三页 横向"_gbk});
  const std::string pdf = dir.File("sheets.pdf");
  // The list holds page indices, so all three prepared pages are written, with the last argument
  // as the document title.
  WritePreparedPdf(pages, {0, 1, 2}, pdf, "签到表"_gbk);
  EXPECT_FALSE(pages.PageAt(0).LoadedPage);  // released once written

  // -f and -l make pdfinfo print the size of each page from 1 to 3.
  const std::string info = Output("pdfinfo -f 1 -l 3 '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    1 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  595.276 x 419.528 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 size:  841.89 x 595.276 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           签到表"), std::string::npos) << info;

  const std::string text = Output("pdftotext -enc UTF-8 '" + pdf + "' -");
  for (const char* expected : {"笔试考场签到表", "准考证号", "姓名", "签名", "第二页", "第三页 横向"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  const std::string images = Output("pdfimages -list '" + pdf + "'");
  // The photograph must be embedded once as a 30 × 40 rgb JPEG.
  EXPECT_NE(images.find("image      30    40  rgb     3   8  jpeg"), std::string::npos) << images;
  const std::string fonts = Output("pdffonts '" + pdf + "'");
  // The Chinese texts need an embedded CID TrueType font with Identity-H encoding for pdftotext to
  // read them back.
  EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes"), std::string::npos) << fonts;
}

TEST_F(OutputTest, PngPicturesAreNumberedByPageAtTheirResolution) {
  SignInPages();
  // Index 1 is the second page, so the written file is numbered with the page number, giving
  // page-2.png.
  const std::vector<std::filesystem::path> files = WritePreparedPng(pages, {1}, dir.File("page.png"), 96);
  ASSERT_EQ(files, std::vector<std::filesystem::path>{dir.File("page-2.png")});
  QImage image(QString::fromStdString(files[0].string()));
  ASSERT_FALSE(image.isNull());
  // A5 turned at 96 dpi: its sheet in report units at 96 / 91.63 pixels.
  const TfrPrinterMetrics& m = pages.PageAt(1).Metrics;
  // The expected size is the paper in report units converted at 96 pixels per inch, rounded half
  // to even.
  EXPECT_EQ(image.width(), RoundHalfEven(m.PaperWidthUnits * 96 / kReportUnitsPerInch));
  EXPECT_EQ(image.height(), RoundHalfEven(m.PaperHeightUnits * 96 / kReportUnitsPerInch));
  EXPECT_GT(image.width(), image.height());
  // 96 dpi is 96 / 0.0254 ≈ 3779.5 dots per metre, stored as 3780.
  EXPECT_EQ(image.dotsPerMeterX(), 3780);
  // The text begins inside the printable area and the margin, not at the
  // sheet's corner.
  int firstInk = -1;
  // Columns are scanned left to right over the top quarter; the break only leaves the inner loop,
  // and the outer condition stops once ink is found.
  for (int x = 0; x < image.width() && firstInk < 0; ++x)
    for (int y = 0; y < image.height() / 4; ++y)
      if (qGray(image.pixel(x, y)) < 128) {
        firstInk = x;
        break;
      }
  // 18 is the virtual printer's border and 20 the page's left margin; 38 units at 96 dpi is the
  // least offset the first dark pixel may have.
  EXPECT_GE(firstInk, RoundHalfEven((18 + 20) * 96 / kReportUnitsPerInch));

  const struct {
    const char* path;
    int page, count;
    const char* numbered;
  } names[] = {{"a.png", 7, 12, "a-07.png"}, {"a", 3, 3, "a-3.png"}, {"dir/A.PNG", 1, 100, "dir/A-001.png"}};
  for (const auto& n : names) EXPECT_EQ(NumberedPngPath(n.path, n.page, n.count), n.numbered);
}

TEST_F(OutputTest, FilesThatCannotBeWrittenAreErrors) {
  SignInPages();
  // The folders do not exist, so opening the output fails with the system's "No such file or
  // directory" text.
  const std::string missing = dir.File("no/such/folder/x");
  EXPECT_EQ(ErrorOf([&] { WritePreparedPdf(pages, {0}, missing + ".pdf"); }),
            Utf8ToGbk(Utf8("Cannot write " + missing + ".pdf: No such file or directory")));
  EXPECT_EQ(ErrorOf([&] { WritePreparedPng(pages, {0}, missing + ".png", 30); }),
            Utf8ToGbk(Utf8("Cannot write " + missing + "-1.png: No such file or directory")));
  // An empty page selection is an error that quotes the target path.
  EXPECT_EQ(ErrorOf([&] { WritePreparedPdf(pages, {}, dir.File("none.pdf")); }),
            Utf8ToGbk(Utf8("No pages to write to \"" + dir.File("none.pdf") + "\"")));
}

}  // namespace
}  // namespace talven
