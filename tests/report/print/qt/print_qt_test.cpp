// The Qt side of printing without CUPS: the print dialog over a recording
// printing system, and the print run into a PDF file read back with
// poppler's tools. Draws with the installed CJK fonts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/error.h"
#include "base/text.h"
#include "base/ui.h"
#include "report/model/memo_view.h"
#include "report/model/prepare_state.h"
#include "report/pages/prepared_pages.h"
#include "report/print/print_run.h"
#include "report/start/engine_start.h"
#include "report/print/qt/print_form.h"
#include "report/print/qt/page_setup_form.h"
#include "report/print/qt/printing.h"
#include "report/print/printer.h"
#include "report/print/numbered_pages.h"
#include "report/print/recording_printer.h"
#include "report/print/qt/test_app.h"
#include "report/render/pdf/pdf_fixture.h"
#include "support/fixture.h"

namespace talven {
namespace {

// Runs a shell command and returns its standard output, or an empty string if popen fails.
// Standard error is only included where the command itself adds 2>&1.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class PrintQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    StartReportEngine(&system);
    EngineState().Reset();
    report.ShowProgress = false;
  }
  void TearDown() override { StartReportEngine(nullptr); }

  void Prepare(int count, const std::vector<int>& landscape = {}) {
    AppendNumberedPages(report, count, landscape, [](TfrMemoView& memo, int n) {
      memo.Left = 40;
      memo.Top = 40;
      memo.Width = 300;
      memo.Height = 40;
      memo.FrameTyp = 15;
      // The text is built in UTF-8 and converted to GBK, the encoding memo text is kept in.
      memo.OutputText = {Utf8ToGbk(Utf8("第" + std::to_string(n) + "页 PAGE" + std::to_string(n)))};
    });
  }

  FixedTextMetrics metrics;
  RecordingPrinterSystem system{metrics};
  TfrReport report;
  TfrEMFPages& pages = PreparedPagesOf(report);
};

TEST_F(PrintQtTest, APdfFileTakesEveryJobOfTheRunInOrder) {
  test::TempDir dir;
  Prepare(3, {3});
  report.PrinterName = "Label";
  TfrPrintChoice choice;
  choice.Copies = 2;
  choice.Collate = false;
  // Two uncollated copies of three pages, the third landscape. The paper change splits the run
  // into two jobs: pages 1 and 2, twice each, then page 3 twice.
  const TfrPdfJobs jobs = PrintReportTo(report, choice, {"", dir.File("out.pdf")});

  // The file makes no copies: the run prints each page twice in a row.
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].Sheets, 4);
  EXPECT_EQ(jobs[1].Sheets, 2);
  EXPECT_EQ(jobs[0].Title, "Untitled");
  const std::string info = Output("pdfinfo -f 1 -l 6 '" + dir.File("out.pdf") + "' 2>&1");
  EXPECT_NE(info.find("Pages:           6"), std::string::npos) << info;
  // Sheet 4 is page 2's second copy, on A4 portrait; sheet 5 is page 3, lying.
  EXPECT_NE(info.find("Page    4 size:  595 x 842 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    5 size:  842 x 595 pts (A4)"), std::string::npos) << info;
  // grep pulls the page markers out in file order, which gives the sequence the sheets were
  // printed in.
  std::string text = Output("pdftotext '" + dir.File("out.pdf") + "' - | grep -o 'PAGE[0-9]' | tr '\\n' ' '");
  EXPECT_EQ(text, "PAGE1 PAGE1 PAGE2 PAGE2 PAGE3 PAGE3 ");
  EXPECT_NE(Output("pdftotext '" + dir.File("out.pdf") + "' -").find("第1页"), std::string::npos);

  // The engine's printer is the system's again, on the printer it was on.
  EXPECT_EQ(Printer().System(), &system);
  EXPECT_EQ(Printer().PrinterNames()[0], "Office");
  EXPECT_EQ(report.PrinterName, "Label");
}

TEST_F(PrintQtTest, ACancelledRunLeavesTheFileThatWasThere) {
  test::TempDir dir;
  Prepare(2);
  const std::string file = dir.File("kept.pdf");
  std::ofstream(file) << "earlier";
  // Cancelled at the first page, so the run ends without replacing the file.
  report.OnProgress = [this](int) { report.Cancelled = true; };
  PrintReportTo(report, TfrPrintChoice{}, {"", file});
  EXPECT_EQ(test::ReadFile(file), "earlier");
  EXPECT_EQ(Printer().System(), &system);
}

// Where a sheet's ink begins, in device pixels from the paper's top-left
// corner at 1200 dpi (within its first 600 pixels); (-1, -1) for none.
std::pair<int, int> FirstInk(const std::string& pdf, int page, const std::string& root) {
  const std::string n = std::to_string(page);
  // Renders only the top-left 600 × 600 px of one page, greyscale at 1200 dpi, into root.pgm.
  Shell("pdftoppm -r 1200 -gray -singlefile -f " + n + " -l " + n + " -x 0 -y 0 -W 600 -H 600 '" + pdf + "' '" + root + "'");
  const std::string pgm = test::ReadFile(root + ".pgm");
  const std::string header = "P5\n600 600\n255\n";
  // A missing or short image gives (-2, -2), so a failed render is not taken for a blank corner.
  if (pgm.compare(0, header.size(), header) != 0 || pgm.size() < header.size() + 600 * 600) return {-2, -2};
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 600; ++x)
      if (static_cast<unsigned char>(pgm[header.size() + static_cast<std::size_t>(y) * 600 + x]) < 128) return {x, y};
  return {-1, -1};
}

TEST(PdfFilePrinter, EverySheetDrawsFromItsPrintableAreaAndKeepsThePhotographsData) {
  TestApp();
  test::TempDir dir;
  const std::string file = dir.File("sheets.pdf");
  const std::string photo = PhotoJpeg(120, 160, 200);
  PdfFilePrinter printer(file);
  PrinterDeviceSettings a4, a5;
  a5.PaperCode = 11;
  a5.Portrait = false;
  std::vector<PrinterPageGeometry> geometry;
  // Two jobs into one file: A4 portrait, then A5 landscape, with two sheets each.
  for (const PrinterDeviceSettings& paper : {a4, a5}) {
    printer.SetDeviceSettings({}, paper);
    geometry.push_back(printer.PageGeometry());
    printer.BeginJob(paper.Portrait ? "签到表"_gbk : "相片签到表"_gbk);
    for (int sheet = 0; sheet < 2; ++sheet) {
      if (sheet > 0) printer.NewPage();
      Canvas& canvas = *printer.JobCanvas();
      canvas.SetBrush({clBlack});
      // A black square at the canvas origin. The first ink then shows where the origin lies on the
      // sheet.
      canvas.FillRect({0, 0, 100, 100});
      EXPECT_TRUE(canvas.StretchJpeg({1000, 1000, 2200, 2600}, photo, 120, 160));
    }
    printer.EndJob();
  }
  printer.Finish();

  // The printable area's corner, about 5 mm in (the page layout's margins
  // are whole points), is the canvas's origin on every sheet of either paper.
  for (int page = 1; page <= 4; ++page) {
    const PrinterPageGeometry& g = geometry[page <= 2 ? 0 : 1];
    // 5 mm at 1200 dpi is 236.2 px; the layout's whole-point margins move it a few pixels.
    EXPECT_NEAR(g.OffsetX, 236, 4);
    EXPECT_EQ(FirstInk(file, page, dir.File("corner")), std::make_pair(g.OffsetX, g.OffsetY)) << "sheet " << page;
  }

  const std::string info = Shell("pdfinfo -f 1 -l 4 '" + file + "'").Out;
  // The file's title is that of the first job.
  EXPECT_NE(info.find("Title:           签到表"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  595 x 842 pts (A4)"), std::string::npos) << info;
  // The A5 sheet lying is 595 × 420 points.
  EXPECT_NE(info.find("Page    3 size:  595 x 420 pts (A5)"), std::string::npos) << info;
  EXPECT_EQ(Shell("qpdf --check '" + file + "'").Code, 0);
  // The photograph is its own JPEG data on every sheet.
  const std::vector<std::string> images = SplitLines(Shell("pdfimages -list '" + file + "'").Out);
  // Two header lines, then one image per sheet: four in all.
  ASSERT_EQ(images.size(), 6u);
  for (std::size_t i = 2; i < images.size(); ++i) EXPECT_NE(images[i].find(" jpeg "), std::string::npos) << images[i];
  // -j writes the page 3 image as its JPEG data, compared byte for byte with what was drawn.
  ASSERT_EQ(Shell("pdfimages -j -f 3 -l 3 '" + file + "' '" + dir.File("photo") + "'").Code, 0);
  EXPECT_EQ(test::ReadFile(dir.File("photo-000.jpg")), photo);
}

TEST_F(PrintQtTest, ThePrinterListHoldsTheSystemsPrintersAndCancelRestoresTheChoice) {
  Printer().SelectIndex(1);
  {
    TfrPrintForm form;
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("打印"));
    // The list holds the system's printers only.
    ASSERT_EQ(form.CB1->count(), 2);  // not the virtual printer
    EXPECT_EQ(form.CB1->itemText(0), "Office");
    EXPECT_EQ(form.CB1->currentIndex(), 1);
    EXPECT_EQ(form.OldIndex(), 1);
    form.CB1->setCurrentIndex(0);
    // A choice in the list selects the printer at once; reject goes back to OldIndex, while accept
    // keeps the new one.
    EXPECT_EQ(Printer().PrinterIndex(), 0);  // at once
    form.reject();
  }
  EXPECT_EQ(Printer().PrinterIndex(), 1);
  {
    TfrPrintForm form;
    form.CB1->setCurrentIndex(0);
    form.accept();
  }
  EXPECT_EQ(Printer().PrinterIndex(), 0);
}

TEST_F(PrintQtTest, CopiesNeverGoBelowOneAndAreReadAsANumber) {
  RecordingUi ui;
  UiScope scope(ui);
  TfrPrintForm form;
  EXPECT_EQ(form.E1->text(), "1");
  // Copies stop at 1 when going down.
  form.CopiesDown();
  EXPECT_EQ(form.E1->text(), "1");
  form.E1->setText("2");
  form.CopiesUp();
  EXPECT_EQ(form.E1->text(), "3");
  form.CopiesDown();
  EXPECT_EQ(form.E1->text(), "2");
  form.E1->setText("two");
  // Text that is not a number shows a message box and leaves the field as it was.
  form.CopiesUp();
  EXPECT_EQ(form.E1->text(), "two");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "'two' is not a valid integer value.");
  // Choice reads the copies too, so the same text throws ConvertError.
  EXPECT_THROW(form.Choice(1), ConvertError);
}

TEST_F(PrintQtTest, TheChoiceFollowsThePageRangeCollationAndOddEven) {
  TfrPrintForm form;
  EXPECT_TRUE(form.RB1->isChecked());
  EXPECT_TRUE(form.CollateCB->isChecked());
  EXPECT_EQ(form.Choice(4).PageList, "");

  form.RB2->setChecked(true);
  // With RB2 checked, the page list is the current page passed to Choice, here 4.
  EXPECT_EQ(form.Choice(4).PageList, "4");

  form.E2->setText("1,3, 5-12");
  form.RB3->setChecked(true);
  form.E1->setText("3");
  // Index 1 of CB2 gives oeOdd.
  form.CB2->setCurrentIndex(1);
  // A click on the label toggles collation and its picture.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(form.Label3, &press);
  EXPECT_FALSE(form.CollateCB->isChecked());
  // The picture in PB1 follows the collation state.
  EXPECT_FALSE(form.PB1->Collated());
  const TfrPrintChoice c = form.Choice(4);
  EXPECT_EQ(c.PageList, "1,3, 5-12");
  EXPECT_EQ(c.Copies, 3);
  EXPECT_EQ(c.OddEven, oeOdd);
  EXPECT_FALSE(c.Collate);
  EXPECT_EQ(c.PrinterIndex, 0);
}

TEST_F(PrintQtTest, EnteringThePageFieldChoosesPages) {
  TfrPrintForm form;
  // The form must be shown and active for the focus change to reach E2 and check RB3.
  form.show();
  QApplication::setActiveWindow(&form);
  form.E2->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(form.RB3->isChecked());
}

// The page-setup dialog as it opens, by its object name.
QDialog* PageSetupDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("pageSetup") && w->isVisible()) return qobject_cast<QDialog*>(w);
  return nullptr;
}

TEST_F(PrintQtTest, PageSetupWorksWithoutAPrinterOnThePaperTable) {
  // On the virtual printer, the papers are those of the paper table.
  Printer().SelectIndex(Printer().VirtualIndex());
  TfrPage& page = report.TemplatePages.Add(9, 0, 0, -1, poPortrait);
  TfrPage& dialogPage = report.TemplatePages.Add(9, 0, 0, -1, poPortrait);
  dialogPage.Type = ptDialog;
  Prepare(1);
  PreparedPagesOf(report).PageAt(0).Margins = {36, 72, 18, 36};

  // The table's papers and custom; margins too large for the sheet are
  // refused and the dialog stays; then A3 across with a 20 mm left margin.
  bool refused = false;
  QTimer::singleShot(0, [&refused] {
    QDialog* d = PageSetupDialog();
    ASSERT_NE(d, nullptr);
    auto* paper = d->findChild<QComboBox*>(QStringLiteral("paper"));
    EXPECT_EQ(paper->count(), static_cast<int>(PaperTable().size()));
    EXPECT_TRUE(paper->currentText().startsWith(QStringLiteral("A4 (210 × 297 mm)")));
    // The prepared page's top margin of 72 units shows as 20 mm.
    EXPECT_DOUBLE_EQ(d->findChild<QDoubleSpinBox*>(QStringLiteral("topMargin"))->value(), 20.0);
    auto* left = d->findChild<QDoubleSpinBox*>(QStringLiteral("leftMargin"));
    // A 205 mm left margin does not fit on a 210 mm sheet, so OK is refused and the dialog stays
    // open.
    left->setValue(205);
    d->findChild<QRadioButton*>(QStringLiteral("portrait"))->setChecked(true);
    auto* buttons = d->findChild<QDialogButtonBox*>();
    buttons->button(QDialogButtonBox::Ok)->click();
    // This is read right after the first OK, while the refused dialog is still showing.
    refused = d->isVisible() && !d->findChild<QLabel*>(QStringLiteral("refused"))->isHidden();
    left->setValue(20);
    paper->setCurrentIndex(paper->findText(QStringLiteral("A3"), Qt::MatchStartsWith));
    d->findChild<QRadioButton*>(QStringLiteral("landscape"))->setChecked(true);
    buttons->button(QDialogButtonBox::Ok)->click();
  });
  ASSERT_TRUE(ShowPageSetup(report));
  EXPECT_TRUE(refused);
  EXPECT_EQ(page.Size, 8);
  EXPECT_EQ(page.Orientation, poLandscape);
  EXPECT_EQ(page.PaperWidth, 4200);
  // 20 mm is taken back as 72 units; the other margins come from the prepared page as they were.
  EXPECT_EQ(page.LeftMargin, 72);
  EXPECT_EQ(page.TopMargin, 72);
  EXPECT_EQ(page.RightMargin, 18);
  // The dialog page keeps its paper and margins.
  EXPECT_EQ(dialogPage.Size, 9);
  EXPECT_EQ(dialogPage.LeftMargin, 0);

  // Cancel changes nothing.
  QTimer::singleShot(0, [] { PageSetupDialog()->reject(); });
  EXPECT_FALSE(ShowPageSetup(report));
  EXPECT_EQ(page.Size, 8);
}

TEST_F(PrintQtTest, PageSetupOffersThePrintersPapersAndKeepsAPagesOwn) {
  Printer().SelectIndex(0);
  ASSERT_FALSE(Printer().IsVirtual());
  const std::vector<TfrPaperChoice> papers = PageSetupPapers(8);
  std::vector<int> codes;
  for (const TfrPaperChoice& p : papers) codes.push_back(p.Code);
  std::vector<int> expected;
  for (int code : Printer().PaperCodes())
    if (code != kCustomPaper && FindPaper(code) != nullptr) expected.push_back(code);
  // The page's own code, A3, is added if the printer lacks it, and custom comes last.
  if (std::find(expected.begin(), expected.end(), 8) == expected.end()) expected.push_back(8);
  expected.push_back(kCustomPaper);
  EXPECT_EQ(codes, expected);
}

}  // namespace
}  // namespace talven
