// PDF files through the PDF canvas, checked with the PDF tools: a valid
// file, fonts embedded as subsets, the texts given back, photographs as
// their own JPEG data (each once in the file, damaged ones left out), every
// page of its own size, the document information, and failures that leave
// nothing broken behind.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/error.h"
#include "base/text.h"
#include "pdf_fixture.h"
#include "report/model/printer_adapter.h"
#include "report/render/pdf/jpeg_data.h"
#include "support/error_of.h"

namespace talven {
namespace {

// A sign-in sheet's kinds of content: a bold title, ruled cells of Chinese
// and Latin text, dashed and double frames with fills, turned, italic and
// underlined text, and photographs (one of them twice).
struct SampleSheet {
  std::vector<std::string> texts;  // UTF-8, as pdftotext should give them back
  std::string photo1, photo2;
};

SampleSheet WriteSample(const std::string& path, const std::string& title) {
  SampleSheet s;
  s.photo1 = PhotoJpeg(90, 120, 200);
  s.photo2 = PhotoJpeg(90, 120, 40);
  PdfDocument pdf(path, title);
  Objects page;
  auto text = [&](TfrMemoView& m, const std::string& utf8) {
    s.texts.push_back(utf8);
    return &m;
  };
  TfrMemoView* t = text(AddMemo(page, 40, 30, 680, 40, "笔试考场签到表"_gbk), "笔试考场签到表");
  t->Font.Size = 18;
  t->Font.Style = fsBoldBit;
  t->Alignment = frtaCenter;
  const char* names[] = {"张三", "李四", "王小明", "欧阳娜娜"};
  for (int row = 0; row < 4; ++row) {
    TfrMemoView& no = AddMemo(page, 40, 90 + row * 30, 200, 30, Utf8ToGbk(Utf8("准考证号 1101" + std::to_string(row))));
    no.FrameTyp = 15;
    s.texts.push_back("准考证号 1101" + std::to_string(row));
    TfrMemoView& name = AddMemo(page, 240, 90 + row * 30, 160, 30, Utf8ToGbk(Utf8(names[row])));
    name.FrameTyp = 15;
    name.Alignment = frtaCenter | frtaMiddle;
    s.texts.push_back(names[row]);
    AddPicture(page, 420 + row * 70, 90, 60, 80, row == 2 ? s.photo2 : s.photo1).FrameTyp = 15;
  }
  // A Latin face without Chinese glyphs: those come from the Song face.
  TfrMemoView& dashed = AddMemo(page, 40, 230, 300, 40, "Room 12, 第一教学楼"_gbk);
  dashed.Font.Name = "Arial";
  dashed.FrameTyp = 15;
  dashed.FrameStyle = psDash;
  dashed.FrameWidth = 2;
  s.texts.push_back("Room 12, 第一教学楼");
  TfrMemoView& bold = AddMemo(page, 360, 290, 300, 30, "考生须知"_gbk);
  bold.Font.Style = fsBoldBit;
  s.texts.push_back("考生须知");
  TfrMemoView& twice = AddMemo(page, 360, 230, 300, 40, "考场地点：第一教学楼"_gbk);
  twice.FrameTyp = 15;
  twice.FrameStyle = psDouble;
  twice.FrameWidth = 2;
  twice.FillColor = 0xCCFFFF;  // light yellow
  s.texts.push_back("考场地点：第一教学楼");
  TfrMemoView& italic = AddMemo(page, 40, 290, 300, 30, "监考教师签名"_gbk);
  italic.Font.Style = fsItalicBit | fsUnderlineBit;
  italic.Font.Color = 0xAA0000;  // dark blue
  s.texts.push_back("监考教师签名");
  TfrMemoView& up = AddMemo(page, 680, 290, 30, 200, "竖排文字"_gbk);
  up.Alignment = frtaVertical;
  up.FrameTyp = 15;
  s.texts.push_back("竖排文字");
  DrawObjects(pdf, 2100, 2970, page);

  Objects landscape;
  TfrMemoView& second = AddMemo(landscape, 40, 40, 400, 30, "第二页 横向"_gbk);
  second.FrameTyp = 8;
  s.texts.push_back("第二页 横向");
  DrawObjects(pdf, 2970, 2100, landscape);
  pdf.Finish();
  return s;
}


// The colour of one pixel of a page at 72 pixels per inch.
Rgb PixelAt(const std::string& pdf, int page, double xPoints, double yPoints) {
  const Ran r = Shell("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -x " +
                    std::to_string(int(xPoints)) + " -y " + std::to_string(int(yPoints)) + " -W 1 -H 1 '" + pdf + "'");
  // "P6\n1 1\n255\n" and three bytes
  if (r.Code != 0 || r.Out.size() < 3) return Rgb{};
  const std::string& o = r.Out;
  return Rgb{std::uint8_t(o[o.size() - 3]), std::uint8_t(o[o.size() - 2]), std::uint8_t(o[o.size() - 1])};
}

bool Near(Rgb a, Rgb b, int tolerance = 12) {
  return std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance && std::abs(a.B - b.B) <= tolerance;
}

std::string Show(Rgb c) {
  return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B);
}

CanvasFont FontOf(const std::string& name, int pixels) {
  CanvasFont font;
  font.Name = name;
  font.PixelHeight = pixels;
  return font;
}

TEST_F(PdfTest, ASheetIsAValidFileWithSubsetFontsThatGivesItsTextsBack) {
  const std::string file = dir.File("签到表.pdf");
  const SampleSheet sheet = WriteSample(file, "笔试考场签到表"_gbk);
  const Ran check = Shell("qpdf --check '" + file + "'");
  EXPECT_EQ(check.Code, 0) << check.Out;  // warnings count as failures too

  const Ran fonts = Shell("pdffonts '" + file + "'");
  ASSERT_EQ(fonts.Code, 0) << fonts.Out;
  const auto lines = SplitLines(fonts.Out);
  ASSERT_GT(lines.size(), 3u) << fonts.Out;
  bool song = false, latin = false;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    // name+subset-tag, type, encoding, emb, sub, uni, object
    EXPECT_TRUE(std::regex_search(lines[i], std::regex("^[A-Z]{6}\\+\\S+ .* yes +yes +yes +\\d+ +\\d+$")))
        << lines[i];
    song = song || lines[i].find("UMingCN") != std::string::npos;
    latin = latin || lines[i].find("LiberationSans") != std::string::npos;
  }
  EXPECT_TRUE(song && latin) << fonts.Out;
  // The same sheet again in this process takes the subsets made for the
  // first file (as a batch worker does): the same fonts, a sound file.
  const std::string again = dir.File("again.pdf");
  WriteSample(again, "笔试考场签到表"_gbk);
  EXPECT_EQ(Shell("qpdf --check '" + again + "'").Code, 0);
  EXPECT_EQ(Shell("pdffonts '" + again + "'").Out, fonts.Out);
  EXPECT_EQ(Shell("pdftotext '" + again + "' -").Out, Shell("pdftotext '" + file + "' -").Out);

  // Every text once, exactly (a synthetic bold is drawn twice over itself,
  // and still reads once).
  const Ran text = Shell("pdftotext '" + file + "' -");
  ASSERT_EQ(text.Code, 0) << text.Out;
  std::vector<std::string> got;
  for (std::string line : SplitLines(text.Out)) {
    std::erase(line, '\f');  // page breaks
    if (!line.empty()) got.push_back(line);
  }
  std::vector<std::string> want = sheet.texts;
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want) << text.Out;
}

TEST_F(PdfTest, PhotographsGoInAsTheirOwnJpegDataAndAreShownAsThemselves) {
  const std::string file = dir.File("photos.pdf");
  const std::string a = PhotoJpeg(90, 120, 200), b = PhotoJpeg(90, 120, 40);
  {
    PdfDocument pdf(file, "photos");
    Objects one, two;
    AddPicture(one, 40, 40, 90, 120, a);
    AddPicture(one, 150, 40, 90, 120, b);
    AddPicture(one, 260, 40, 90, 120, a);  // again on the same page
    AddPicture(two, 40, 40, 90, 120, a);   // and on the next one
    // A damaged header that asks for 60000 × 60000 pixels draws nothing,
    // nor does a photograph cut off half way.
    std::string huge = b;
    const std::size_t sof = huge.find("\xFF\xC0", 2);
    huge.replace(sof + 5, 4, "\xEA\x60\xEA\x60");
    AddPicture(two, 150, 40, 90, 120, huge);
    const std::string cut = PhotoJpeg(90, 120, 120);
    AddPicture(two, 260, 40, 90, 120, cut.substr(0, cut.size() * 2 / 3));
    DrawObjects(pdf, 2100, 2970, one);
    DrawObjects(pdf, 2100, 2970, two);
    pdf.Finish();
  }
  EXPECT_EQ(Shell("qpdf --check '" + file + "'").Code, 0);
  const Ran list = Shell("pdfimages -list '" + file + "'");
  ASSERT_EQ(list.Code, 0) << list.Out;
  const auto rows = SplitLines(list.Out);
  ASSERT_EQ(rows.size(), 6u) << list.Out;
  std::vector<std::string> objects;
  for (std::size_t i = 2; i < rows.size(); ++i) {
    std::istringstream row(rows[i]);
    std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
    row >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object;
    EXPECT_EQ(enc, "jpeg") << rows[i];
    EXPECT_EQ(width + "x" + height, "90x120") << rows[i];
    objects.push_back(object);
  }
  // A photograph drawn again, on its page or the next, is the one image
  // already in the file.
  EXPECT_NE(objects[0], objects[1]);
  EXPECT_EQ(objects[0], objects[2]);
  EXPECT_EQ(objects[0], objects[3]);
  EXPECT_EQ(Shell("qpdf --show-npages '" + file + "'").Out, "2\n");
  EXPECT_EQ(Shell("pdfimages -list '" + file + "' | grep -c ' jpeg '").Out, "4\n");

  // Extracted, the photographs are byte for byte the data given.
  ASSERT_EQ(Shell("cd '" + dir.path() + "' && pdfimages -j photos.pdf img").Code, 0);
  EXPECT_EQ(test::ReadFile(dir.File("img-000.jpg")), a);
  EXPECT_EQ(test::ReadFile(dir.File("img-001.jpg")), b);
  EXPECT_EQ(test::ReadFile(dir.File("img-003.jpg")), a);

  // And shown as their pixels (red 200 or 40 at the left edge, green rising
  // to the right, blue downward).
  const double unit = 72 / kReportUnitsPerInch;
  EXPECT_TRUE(Near(PixelAt(file, 1, 42 * unit, 100 * unit), Rgb{200, 6, 127}, 30))
      << Show(PixelAt(file, 1, 42 * unit, 100 * unit));
  EXPECT_TRUE(Near(PixelAt(file, 1, 152 * unit, 100 * unit), Rgb{40, 6, 127}, 30))
      << Show(PixelAt(file, 1, 152 * unit, 100 * unit));
}

// Photographs of one length that differ in a single header byte are two
// pictures of the file, each its own data.
TEST_F(PdfTest, PhotographsThatDifferInOneByteAreTwoImages) {
  const std::string file = dir.File("twins.pdf");
  const std::string a = PhotoJpeg(90, 120, 200);
  std::string c = a;
  const std::size_t jfif = c.find(std::string("JFIF\0", 5));
  ASSERT_NE(jfif, std::string::npos);
  c[jfif + 9] = static_cast<char>(c[jfif + 9] ^ 1);  // the horizontal density
  {
    PdfDocument pdf(file, "twins");
    Objects page;
    AddPicture(page, 40, 40, 90, 120, a);
    AddPicture(page, 150, 40, 90, 120, c);
    DrawObjects(pdf, 2100, 2970, page);
    pdf.Finish();
  }
  ASSERT_EQ(Shell("cd '" + dir.path() + "' && pdfimages -j twins.pdf twin").Code, 0);
  EXPECT_EQ(test::ReadFile(dir.File("twin-000.jpg")), a);
  EXPECT_EQ(test::ReadFile(dir.File("twin-001.jpg")), c);
}

TEST_F(PdfTest, PagesKeepTheirOwnPaperAndTheDocumentItsInformation) {
  const std::string file = dir.File("info.pdf");
  WriteSample(file, "笔试考场签到表"_gbk);
  const Ran info = Shell("pdfinfo -f 1 -l 2 -isodates '" + file + "'");
  ASSERT_EQ(info.Code, 0) << info.Out;
  EXPECT_NE(info.Out.find("Title:           笔试考场签到表\n"), std::string::npos) << info.Out;
  EXPECT_NE(info.Out.find("Author:          talven\n"), std::string::npos) << info.Out;
  char year[8];
  const std::time_t now = std::time(nullptr);
  std::strftime(year, sizeof year, "%Y", std::localtime(&now));
  EXPECT_TRUE(std::regex_search(info.Out, std::regex(std::string("CreationDate: +") + year + "-\\d\\d-\\d\\dT")))
      << info.Out;
  EXPECT_NE(info.Out.find("Page    1 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << info.Out;
  EXPECT_NE(info.Out.find("Page    2 size:  841.89 x 595.276 pts (A4)"), std::string::npos) << info.Out;
}

TEST_F(PdfTest, GlyphsStandWhereTheLayoutPlacedThem) {
  const std::string file = dir.File("glyphs.pdf");
  const CanvasFont song = FontOf("宋体"_gbk, 180), arial = FontOf("Arial", 150);
  std::vector<PlacedText> placed;
  {
    PdfDocument pdf(file, "glyphs");
    Canvas& c = pdf.BeginPage(TenthsToPoints(2100), TenthsToPoints(2970));
    const struct {
      CanvasFont font;
      int charExtra;
      const char* text;
    } lines[] = {{song, 0, "考场 签到表 准考证号"}, {arial, 0, "Room 12, Building A"},
                 {song, 60, "监考 教师 签名"}, {arial, 25, "wide iiii WWWW"}};
    int y = 600;
    for (const auto& l : lines) {
      c.SetFont(l.font);
      c.SetCharExtra(l.charExtra);
      placed.push_back(c.Place(900, y, Utf8ToGbk(Utf8(l.text))));
      c.TextOut(900, y, Utf8ToGbk(Utf8(l.text)));
      y += 400;
    }
    pdf.EndPage();
    pdf.Finish();
  }
  // Each word's start, as the reader finds it, against the position of its
  // first character. Within a run a reader advances by the font's widths,
  // which the file holds in thousandths of an em: a word may drift by that
  // much for every character before it (here 0.06 point at most), while
  // the spacing of the lines with extra character spacing is 1.5 to 3.6
  // points a character.
  const Ran words = Shell("pdftotext -bbox '" + file + "' -");
  ASSERT_EQ(words.Code, 0) << words.Out;
  const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([^<]*)</word>");
  std::vector<std::pair<double, std::string>> found;
  for (auto it = std::sregex_iterator(words.Out.begin(), words.Out.end(), word); it != std::sregex_iterator(); ++it)
    found.emplace_back(std::stod((*it)[1]), (*it)[2]);
  std::vector<std::pair<double, std::string>> want;
  for (const PlacedText& t : placed) {
    bool inWord = false;
    for (std::size_t i = 0, k = 0; i < t.Text.size(); ++k) {
      const std::size_t n = CharLength(t.Text, i);
      if (t.Text[i] == ' ') {
        inWord = false;
      } else {
        if (!inWord) want.emplace_back(t.Chars[k].X * 72 / PdfDocument::kResolution, "");
        inWord = true;
        want.back().second += t.Text.substr(i, n);
      }
      i += n;
    }
  }
  ASSERT_EQ(found.size(), want.size()) << words.Out;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(found[i].second, GbkToUtf8(want[i].second).str());
    EXPECT_NEAR(found[i].first, want[i].first, 0.1) << found[i].second;
  }
}

// The canvas finds each character's face and glyph once: texts that mix
// faces, drawn again in another font and on a later page, and a control
// character inside a text (no glyph, its advance kept: a reader sees a
// gap) read back as they were.
TEST_F(PdfTest, TextsThatMixFacesReadTheSameEveryTimeTheyAreDrawn) {
  const std::string file = dir.File("again.pdf");
  const CanvasFont song = FontOf("宋体"_gbk, 120), arial = FontOf("Arial", 100);
  const std::string texts[] = {Utf8ToGbk(Utf8("Room 12 考场 A")), Utf8ToGbk(Utf8("考场\t签到 Room"))};
  {
    PdfDocument pdf(file, "again");
    for (int page = 0; page < 2; ++page) {
      Canvas& c = pdf.BeginPage(TenthsToPoints(2100), TenthsToPoints(2970));
      int y = 600;
      for (const CanvasFont& font : {arial, song, arial}) {
        c.SetFont(font);
        for (const std::string& text : texts) {
          c.TextOut(600, y, text);
          y += 300;
        }
      }
      pdf.EndPage();
    }
    pdf.Finish();
  }
  for (int page = 1; page <= 2; ++page) {
    const Ran text = Shell("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + file +
                           "' -");
    ASSERT_EQ(text.Code, 0) << text.Out;
    std::vector<std::string> got;
    for (std::string line : SplitLines(text.Out)) {
      std::erase(line, '\f');
      if (!line.empty()) got.push_back(line);
    }
    ASSERT_EQ(got.size(), 6u) << text.Out;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i], i % 2 == 0 ? "Room 12 考场 A" : "考场 签到 Room") << "page " << page << ", line " << i;
  }
}

TEST(JpegData, PassesThroughOnlyWhatAPdfShowsAsItIsAndNothingDamaged) {
  const std::string rgb = PhotoJpeg(30, 20, 100);
  RgbImage grey;
  grey.width = 30;
  grey.height = 20;
  grey.pixels.assign(30 * 20 * 3, 128);
  const std::string gray = EncodeJpeg(grey, 80, true);
  // The frame header of the baseline image: its marker, precision and
  // number of components, changed one at a time.
  const std::size_t sof = rgb.find("\xFF\xC0", 2);
  ASSERT_NE(sof, std::string::npos);
  auto with = [&](std::size_t at, char value) {
    std::string j = rgb;
    j[at] = value;
    return j;
  };
  using V = JpegVerdict;
  const struct {
    const char* what;
    std::string data;
    int width, height;
    V verdict;
  } cases[] = {
      {"baseline", rgb, 30, 20, V::PassesThrough},
      {"greyscale", gray, 30, 20, V::PassesThrough},
      {"progressive", with(sof + 1, '\xC2'), 30, 20, V::PassesThrough},
      {"fill bytes before the end", rgb.substr(0, rgb.size() - 2) + "\xFF\xFF\xD9", 30, 20, V::PassesThrough},
      {"lossless", with(sof + 1, '\xC3'), 30, 20, V::Decode},
      {"arithmetic", with(sof + 1, '\xC9'), 30, 20, V::Decode},
      {"12-bit", with(sof + 4, 12), 30, 20, V::Decode},
      {"another size", rgb, 20, 30, V::Decode},
      {"cut before its frame", rgb.substr(0, sof + 4), 30, 20, V::Damaged},
      {"cut in its data", rgb.substr(0, rgb.size() - 40), 30, 20, V::Damaged},
      {"without its end", rgb.substr(0, rgb.size() - 2), 30, 20, V::Damaged},
      {"a segment longer than the file", with(sof + 3, '\x7F'), 30, 20, V::Damaged},
      {"no frame", rgb.substr(0, 2) + "\xFF\xD9", 30, 20, V::Damaged},
      {"no JPEG", "BM" + rgb.substr(2), 30, 20, V::Damaged},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckJpeg(c.data, c.width, c.height), c.verdict) << c.what;
    EXPECT_EQ(JpegPassesThrough(c.data, c.width, c.height), c.verdict == V::PassesThrough) << c.what;
  }
}

// Writes the sample sheet over the file with room for 8 KiB only: 0 when
// the failure names the file and the earlier file stays as it was.
int WriteOnAFullDisk(const std::string& file) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{8192, 8192};
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string message;
  try {
    WriteSample(file, "");
  } catch (const Error& e) {
    message = e.message();
  }
  const bool untouched = test::ReadFile(file) == "earlier" && !std::filesystem::exists(file + ".part");
  return message == Utf8ToGbk(Utf8("Cannot write " + file + ": File too large")) && untouched ? 0 : 1;
}

TEST_F(PdfTest, FailuresNameTheFileAndLeaveAnEarlierFileAsItWas) {
  const std::string missing = dir.File("no/such/folder/签到表.pdf");
  EXPECT_EQ(ErrorOf([&] { PdfDocument pdf(missing, ""); }),
            Utf8ToGbk(Utf8("Cannot write " + missing + ": No such file or directory")));

  const std::string file = dir.File("earlier.pdf");
  { std::ofstream(file) << "earlier"; }
  {
    // A run that stops half way.
    PdfDocument pdf(file, "");
    Objects page;
    AddMemo(page, 10, 10, 100, 20, "半途"_gbk);
    DrawObjects(pdf, 2100, 2970, page);
  }
  EXPECT_EQ(test::ReadFile(file), "earlier");
  {
    PdfDocument pdf(file, "");
    EXPECT_EQ(ErrorOf([&] { pdf.Finish(); }), "No pages to write to \"" + Utf8ToGbk(Utf8(file)) + "\"");
  }
  EXPECT_EQ(test::ReadFile(file), "earlier");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // nothing beside it

  // A disk that fills up while the file is written.
  EXPECT_EXIT(std::_Exit(WriteOnAFullDisk(file)), ::testing::ExitedWithCode(0), "");
}


TEST_F(PdfTest, TurnedAndItalicTextLeavesTheSharedFacesMeasuresAlone) {
  CanvasFont song;
  song.Name = "宋体"_gbk;
  const FontMeasure& before = ProductionMetrics().MeasureFor(song, 40);
  const std::int32_t a = before.Advance64('A'), zhong = before.Advance64(0xD6D0);
  const std::string file = dir.File("turned.pdf");
  {
    PdfDocument pdf(file, "");
    Canvas& canvas = pdf.BeginPage(200, 200);
    CanvasFont turned = song;
    turned.PixelHeight = 400;
    turned.Escapement = 900;
    turned.Style = fsItalicBit;
    canvas.SetFont(turned);
    canvas.TextOut(1000, 3000, "AB中文"_gbk);
    pdf.Finish();
  }
  EXPECT_EQ(Shell("pdftotext '" + file + "' - | tr -d '\\n\\f'").Out, "AB中文");
  // A style measured for the first time after the drawing reads the same
  // face again.
  song.Style = fsBoldBit;
  const FontMeasure& after = ProductionMetrics().MeasureFor(song, 40);
  EXPECT_EQ(after.Advance64('A'), a);
  EXPECT_EQ(after.Advance64(0xD6D0), zhong);
}

// Underlined text turned every way whose cell reaches the coordinates' end
// (a damaged object): written without overflow (the sanitizer build
// checks), into a file that holds together.
TEST_F(PdfTest, TurnedTextAtTheCoordinatesEndIsWritten) {
  const std::string file = dir.File("far.pdf");
  {
    PdfDocument pdf(file, "");
    Canvas& canvas = pdf.BeginPage(200, 200);
    for (const int escapement : {0, 900, 1800, 2700}) {
      CanvasFont font;
      font.Name = "宋体"_gbk;
      font.PixelHeight = 1 << 16;
      font.Escapement = escapement;
      font.Style = fsUnderlineBit | fsStrikeOutBit;
      canvas.SetFont(font);
      canvas.TextOut(INT32_MIN + 10, INT32_MIN + 10, "AB中文"_gbk, TfrRect{0, 0, 100, 100});
      canvas.TextOut(INT32_MAX - 10, INT32_MAX - 10, "AB中文"_gbk, TfrRect{0, 0, 100, 100});
    }
    pdf.Finish();
  }
  EXPECT_EQ(Shell("qpdf --check '" + file + "'").Code, 0);
}

CanvasImage Solid(int w, int h, Rgb c, std::uint8_t alpha = 255) {
  CanvasImage image{w, h, {}};
  for (int i = 0; i < w * h; ++i) image.Rgba.insert(image.Rgba.end(), {c.R, c.G, c.B, alpha});
  return image;
}

TEST_F(PdfTest, PixelPicturesKeepTheirColoursAndTransparency) {
  const Rgb red{220, 30, 40};
  const std::string file = dir.File("pixels.pdf");
  {
    PdfDocument pdf(file, "");
    Canvas& c = pdf.BeginPage(200, 200);
    c.StretchImage({0, 0, 1000, 1000}, Solid(4, 4, red));
    c.StretchImage({1000, 0, 2000, 1000}, Solid(4, 4, red, 128));  // half over white
    c.StretchImage({0, 2000, 1000, 3000}, Solid(4, 4, red));       // the same picture again
    pdf.Finish();
  }
  EXPECT_EQ(Shell("qpdf --check '" + file + "'").Code, 0);
  EXPECT_TRUE(Near(PixelAt(file, 1, 30, 30), red)) << Show(PixelAt(file, 1, 30, 30));
  EXPECT_TRUE(Near(PixelAt(file, 1, 90, 30), Rgb{237, 142, 147})) << Show(PixelAt(file, 1, 90, 30));
  EXPECT_TRUE(Near(PixelAt(file, 1, 30, 150), red)) << Show(PixelAt(file, 1, 30, 150));
  // Two pictures (the second with its mask), not three.
  const Ran list = Shell("pdfimages -list '" + file + "'");
  std::set<std::string> images, masks;
  for (const std::string& line : SplitLines(list.Out)) {
    std::istringstream row(line);
    std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
    row >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object;
    if (type == "image") images.insert(object);
    if (type == "smask") masks.insert(object);
  }
  EXPECT_EQ(images.size(), 2u) << list.Out;
  EXPECT_EQ(masks.size(), 1u) << list.Out;
}

// A CMYK photograph as an Adobe program stores it: every ink inverted.
std::string CmykJpeg(int w, int h, const std::uint8_t cmyk[4]) {
  jpeg_compress_struct c{};
  jpeg_error_mgr e{};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(std::size_t(w) * 4);
  for (int x = 0; x < w; ++x)
    for (int k = 0; k < 4; ++k) row[x * 4 + k] = static_cast<unsigned char>(255 - cmyk[k]);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string data(reinterpret_cast<char*>(out), size);
  std::free(out);
  return data;
}

TEST_F(PdfTest, CmykAndHugePhotographsPassThroughUndecoded) {
  const std::uint8_t cyan[4] = {255, 0, 0, 0};
  const std::string cmyk = CmykJpeg(40, 40, cyan);
  // A header of 10000 × 10000 pixels over a small picture's data: were it
  // decoded, it would take 300 MB.
  std::string huge = PhotoJpeg(90, 120, 200);
  const std::size_t sof = huge.find("\xFF\xC0", 2);
  huge.replace(sof + 5, 4, "\x27\x10\x27\x10");
  const std::string file = dir.File("cmyk.pdf");
  {
    PdfDocument pdf(file, "");
    Canvas& c = pdf.BeginPage(200, 200);
    ASSERT_TRUE(c.StretchJpeg({0, 0, 1000, 1000}, cmyk, 40, 40));
    ASSERT_TRUE(c.StretchJpeg({1000, 0, 2000, 1000}, huge, 10000, 10000));
    pdf.Finish();
  }
  EXPECT_EQ(Shell("qpdf --check '" + file + "'").Code, 0);
  const Ran list = Shell("pdfimages -list '" + file + "'");
  EXPECT_NE(list.Out.find("40    40  cmyk    4   8  jpeg"), std::string::npos) << list.Out;
  EXPECT_NE(list.Out.find("10000 10000  rgb     3   8  jpeg"), std::string::npos) << list.Out;
  const Rgb at = PixelAt(file, 1, 30, 30);
  EXPECT_TRUE(at.R < 80 && at.G > 140 && at.B > 180) << Show(at);
}

// On an A4 page and on a page far larger than any sheet (whose lines the
// canvas orders another way).
TEST_F(PdfTest, RuledLinesOfATableBecomeOneLineARowAndAColumn) {
  for (const int height : {2970, 200000}) {
    SCOPED_TRACE(height);
    const std::string file = dir.File("table" + std::to_string(height) + ".pdf");
    {
      PdfDocument pdf(file, "");
      Objects cells;
      for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
          AddMemo(cells, 40 + column * 100, 40 + row * 30, 100, 30, "格"_gbk).FrameTyp = 15;
      DrawObjects(pdf, 2100, height, cells);
      pdf.Finish();
    }
    ASSERT_EQ(Shell("qpdf --qdf --object-streams=disable '" + file + "' '" + file + ".qdf'").Code, 0);
    const std::string stream = test::ReadFile(file + ".qdf");
    auto count = [&](const std::string& what) {
      std::size_t n = 0;
      for (std::size_t at = 0; (at = stream.find(what, at)) != std::string::npos; ++at) ++n;
      return n;
    };
    EXPECT_EQ(count(" re\n") - count("W n\n"), 4u + 4u);  // of 36 frame lines drawn
    EXPECT_EQ(Shell("pdftotext '" + file + "' - | grep -o 格 | wc -l").Out, "9\n");
  }
}

// Glyph numbers are given out as glyphs are first drawn: past 256 of them,
// some have bytes a string must escape (a parenthesis, a backslash, a line
// end) or a zero byte, and every one reads back as drawn.
TEST_F(PdfTest, ManyGlyphsReadBackWhateverBytesTheirNumbersHave) {
  const std::string file = dir.File("many.pdf");
  // GBK lines: the printable ASCII, forth (glyph numbers 1 to 94) and back
  // (a closing parenthesis before its opening one), then the first 300
  // ideographs of the GB 2312 area, 50 a line.
  std::vector<std::string> lines(2);
  for (char c = '!'; c <= '~'; ++c) lines[0] += c;
  lines[1].assign(lines[0].rbegin(), lines[0].rend());
  for (int i = 0; i < 300; ++i) {
    if (i % 50 == 0) lines.emplace_back();
    lines.back() += static_cast<char>(0xB0 + i / 94);
    lines.back() += static_cast<char>(0xA1 + i % 94);
  }
  {
    PdfDocument pdf(file, "");
    Canvas& c = pdf.BeginPage(TenthsToPoints(2970), TenthsToPoints(2100));
    // A face of its own for the ASCII.
    int y = 200;
    for (const std::string& line : lines) {
      c.SetFont(FontOf(&line < &lines[2] ? "Arial" : "宋体"_gbk, 60));
      c.TextOut(200, y += 100, line);
    }
    pdf.EndPage();
    pdf.Finish();
  }
  std::string want;
  for (const std::string& line : lines) want += GbkToUtf8(line).str();
  const Ran text = Shell("pdftotext -raw '" + file + "' -");
  ASSERT_EQ(text.Code, 0);
  std::string got = text.Out;
  std::erase_if(got, [](char c) { return c == '\n' || c == '\f'; });
  EXPECT_EQ(got, want);
}

TEST_F(PdfTest, LinesHeldBackStillLieUnderWhatIsDrawnOverThem) {
  // Device pixels of 1200 to the inch, 50 of them to a unit here; read
  // back at 72 to the inch.
  const std::string file = dir.File("under.pdf");
  constexpr int k = 50;
  {
    PdfDocument pdf(file, "");
    Canvas& c = pdf.BeginPage(300, 300);
    c.SetPen(CanvasPen{clBlack, 3 * k, PenStyle::Solid});
    c.Line(10 * k, 20 * k, 90 * k, 20 * k);
    c.Line(10 * k, 60 * k, 90 * k, 60 * k);
    c.SetPen(CanvasPen{0x0000FF, 3 * k, PenStyle::Solid});  // red across both
    c.Line(50 * k, 10 * k, 50 * k, 90 * k);
    c.SetBrush(CanvasBrush{0x00FF00, false});  // green over the lower crossing
    c.FillRect({45 * k, 55 * k, 55 * k, 65 * k});
    c.SetPen(CanvasPen{clBlack, 1, PenStyle::Dash});  // dashes over the red line
    for (int i = 0; i < 2 * k; ++i) c.Line(40 * k, 40 * k + i, 60 * k, 40 * k + i);
    pdf.Finish();
  }
  auto at = [&](int x, int y) { return PixelAt(file, 1, x * k * 0.06, y * k * 0.06); };
  EXPECT_TRUE(Near(at(30, 20), Rgb{0, 0, 0})) << Show(at(30, 20));
  EXPECT_TRUE(Near(at(50, 20), Rgb{255, 0, 0})) << Show(at(50, 20));
  EXPECT_TRUE(Near(at(50, 60), Rgb{0, 255, 0})) << Show(at(50, 60));
  EXPECT_TRUE(Near(at(70, 60), Rgb{0, 0, 0})) << Show(at(70, 60));
  EXPECT_TRUE(Near(at(50, 30), Rgb{255, 0, 0})) << Show(at(50, 30));
  EXPECT_EQ(Shell("qpdf --check '" + file + "'").Code, 0);
}

}  // namespace
// A damaged file's geometry may put a text's clip or a filled box across more
// than an int spans: the page is still written, and holds together.
TEST_F(PdfTest, GeometryWiderThanAnIntSpansIsStillAValidPage) {
  const std::string file = dir.File("wide.pdf");
  {
    PdfDocument pdf(file, "");
    Canvas& canvas = pdf.BeginPage(TenthsToPoints(2100), TenthsToPoints(2970));
    const TfrRect huge{-2000000000, -2000000000, 2000000000, 2000000000};
    canvas.TextOut(100, 100, "考场"_gbk, huge);
    canvas.SetClipRect(huge);
    canvas.SetBrush(CanvasBrush{0xCCFFFF, false});
    canvas.FillRect(huge);
    canvas.SetClipRect(std::nullopt);
    pdf.EndPage();
    pdf.Finish();
  }
  EXPECT_EQ(Shell("qpdf --check '" + file + "' >/dev/null").Code, 0);
  EXPECT_EQ(Shell("pdftotext '" + file + "' - | grep -c 考场").Out, "1\n");
}

}  // namespace talven
