// One layout for every output: the same memo drawn on the Qt canvas (screen,
// printer) and on the PDF canvas breaks at the same places and
// hands its glyphs the same positions; a text turned by any right angle is
// the level text's ink turned about its reference point on the Qt canvas, in
// the PDF file and on the pixel canvas. Needs the CJK fonts and poppler.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/text.h"
#include "report/export/pixel_canvas.h"
#include "report/model/memo_view.h"
#include "report/model/prepare_state.h"
#include "report/render/memo_layout.h"
#include "report/render/pdf/pdf_canvas.h"
#include "report/render/pdf/pdf_file.h"
#include "report/render/qt/qt_canvas.h"
#include "report/render/render_view.h"
#include "report/render/pdf/pdf_document.h"
#include "support/fixture.h"

namespace talven {
namespace {

// A canvas that keeps every text output it draws.
template <class Base>
class Keeping : public Base {
 public:
  using Base::Base;
  std::vector<PlacedText> drawn;

 protected:
  void DrawText(const PlacedText& text) override {
    drawn.push_back(text);
    Base::DrawText(text);
  }
};

// The text outputs of a wrapping memo of Chinese and Latin text.
template <class Base>
std::vector<PlacedText> Drawn(Keeping<Base>& canvas, std::int32_t alignment, double scale) {
  TfrMemoView m;
  m.Left = 20;
  m.Top = 10;
  m.Width = 150;
  m.Height = 200;
  m.FrameTyp = 15;
  m.Alignment = alignment;
  m.Font.Name = "宋体"_gbk;
  m.Font.Size = 11;
  m.Memo = {"考生须知：请 携带准考证和身份证，Exam room 12 opens at 8:30, 提前三十分钟到达考场。"_gbk};
  m.DrawScaleX = m.DrawScaleY = scale;
  RenderMemo(m, canvas);
  return canvas.drawn;
}

// The Qt canvas draws through a Qt application, one for the program.
void StartGui() {
  static int argc = 1;
  static char name[] = "test_report_render_pdf";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
}

TEST(SameLayout, TheQtAndThePdfCanvasBreakAndPlaceAMemoAlike) {
  StartGui();
  EngineState().Reset();
  EngineState().DocMode = TfrDocMode::Printing;
  StartRenderEngine();
  for (const int resolution : {96, 1200}) {
    const double scale = resolution / 96.0;
    for (const std::int32_t alignment : {frtaLeft, frtaLeft | 3, frtaVertical}) {
      QImage image(400, 400, QImage::Format_RGB32);
      QPainter painter(&image);
      Keeping<QtCanvas> qt(painter, ProductionMetrics(), resolution);
      const auto viaQt = Drawn(qt, alignment, scale);
      painter.end();

      PdfFile file;  // never opened: the page goes nowhere
      Keeping<PdfCanvas> pdf(file, ProductionMetrics(), resolution);
      pdf.BeginPage(300, 300, 0, 0);
      const auto viaPdf = Drawn(pdf, alignment, scale);

      ASSERT_GT(viaQt.size(), 2u) << "the memo wraps";
      ASSERT_EQ(viaQt.size(), viaPdf.size()) << resolution << " " << alignment;
      for (std::size_t i = 0; i < viaQt.size(); ++i) {
        const PlacedText &q = viaQt[i], &c = viaPdf[i];
        EXPECT_EQ(q.Text, c.Text) << "line " << i;
        EXPECT_EQ(q.Font, c.Font) << "line " << i;
        EXPECT_EQ(q.Bounds, c.Bounds) << "line " << i;
        ASSERT_EQ(q.Chars.size(), c.Chars.size());
        for (std::size_t k = 0; k < q.Chars.size(); ++k) {
          EXPECT_EQ(q.Chars[k].X, c.Chars[k].X) << "line " << i << " char " << k;
          EXPECT_EQ(q.Chars[k].Y, c.Chars[k].Y) << "line " << i << " char " << k;
        }
      }
    }
  }
  EngineState().Reset();
}

// A grey picture, rows top to bottom; dark pixels are ink.
struct Grey {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Pixels;
  bool Ink(int x, int y) const {
    return x >= 0 && y >= 0 && x < Width && y < Height && Pixels[std::size_t(y) * Width + x] < 128;
  }
};

constexpr int kSide = 256;  // the pictures' side; the text starts at their centre
constexpr const char* kTurnedText = "Fg7中";

CanvasFont TurnedFont(int escapement, int pixelHeight) {
  CanvasFont font;
  font.Name = "宋体"_gbk;
  font.PixelHeight = pixelHeight;
  font.Escapement = escapement;
  return font;
}

Grey OnQt(int escapement) {
  QImage image(kSide, kSide, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QtCanvas canvas(painter, ProductionMetrics(), 96);
    canvas.SetFont(TurnedFont(escapement, 32));
    canvas.TextOut(kSide / 2, kSide / 2, Utf8ToGbk(Utf8(kTurnedText)));
  }
  Grey g{kSide, kSide, {}};
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) g.Pixels.push_back(static_cast<std::uint8_t>(qGray(image.pixel(x, y))));
  return g;
}

Grey OnPixels(int escapement) {
  PixelCanvas canvas(ProductionMetrics(), kSide, kSide);
  canvas.SetFont(TurnedFont(escapement, 32));
  canvas.TextOut(kSide / 2, kSide / 2, Utf8ToGbk(Utf8(kTurnedText)));
  Grey g{kSide, kSide, {}};
  for (std::size_t i = 0; i < canvas.Image().Rgba.size(); i += 4) g.Pixels.push_back(canvas.Image().Rgba[i]);
  return g;
}

// The PDF file's page (1200 pixels to the inch) rasterised at 96 by poppler.
Grey InPdf(int escapement, const test::TempDir& dir) {
  const std::string file = dir.File("turned" + std::to_string(escapement) + ".pdf");
  {
    PdfDocument pdf(file, "");
    const double scale = PdfDocument::kResolution / 96.0;
    Canvas& canvas = pdf.BeginPage(kSide * 72.0 / 96, kSide * 72.0 / 96);
    canvas.SetFont(TurnedFont(escapement, static_cast<int>(32 * scale)));
    const int middle = static_cast<int>(kSide / 2 * scale);
    canvas.TextOut(middle, middle, Utf8ToGbk(Utf8(kTurnedText)));
    pdf.Finish();
  }
  const std::string stem = dir.File("turned" + std::to_string(escapement));
  EXPECT_EQ(std::system(("pdftoppm -r 96 -gray -singlefile '" + file + "' '" + stem + "'").c_str()), 0);
  std::ifstream in(stem + ".pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  Grey g{width, height, {}};
  g.Pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  EXPECT_EQ(g.Pixels.size(), std::size_t(width) * height);
  g.Pixels.resize(std::size_t(width) * height, 255);
  return g;
}

// The share of the level text's ink that the turned text has where the
// turn about the centre puts it (within a pixel), and the other way round:
// the smaller of the two.
double TurnedAlike(const Grey& level, const Grey& turned, int quarters) {
  const auto turn = [&](int x, int y, int times) {
    double dx = x + 0.5 - kSide / 2, dy = y + 0.5 - kSide / 2;
    for (int i = 0; i < (times % 4 + 4) % 4; ++i) {
      const double along = dy;
      dy = -dx;  // counter-clockwise on the page, whose y runs down
      dx = along;
    }
    return std::pair<int, int>{int(std::floor(kSide / 2 + dx)), int(std::floor(kSide / 2 + dy))};
  };
  const auto near = [](const Grey& g, std::pair<int, int> at) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (g.Ink(at.first + dx, at.second + dy)) return true;
    return false;
  };
  const auto share = [&](const Grey& from, const Grey& to, int times) {
    int ink = 0, met = 0;
    for (int y = 0; y < from.Height; ++y)
      for (int x = 0; x < from.Width; ++x)
        if (from.Ink(x, y)) ++ink, met += near(to, turn(x, y, times));
    return ink < 50 ? 0.0 : double(met) / ink;
  };
  return std::min(share(level, turned, quarters), share(turned, level, -quarters));
}

TEST(SameLayout, TextTurnedByAnyRightAngleIsTheLevelTextTurnedOnEveryDevice) {
  StartGui();
  EngineState().Reset();
  StartRenderEngine();
  test::TempDir dir;
  const std::vector<std::pair<const char*, std::function<Grey(int)>>> devices = {
      {"Qt", OnQt}, {"pixels", OnPixels}, {"PDF", [&](int escapement) { return InPdf(escapement, dir); }}};
  for (const auto& [device, draw] : devices) {
    const Grey level = draw(0);
    for (const int quarters : {1, 2, 3}) {
      const Grey turned = draw(900 * quarters);
      // "F", "g" and "7" look like themselves under no turn but the right one.
      EXPECT_GT(TurnedAlike(level, turned, quarters), 0.95) << device << " turned by " << 90 * quarters;
    }
  }
  EngineState().Reset();
}

}  // namespace
}  // namespace talven
