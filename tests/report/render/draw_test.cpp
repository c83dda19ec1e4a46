// Drawing report objects onto the recording canvas: the geometry step,
// frames, text placement, pictures, lines, BandAlign positions, the export
// hook and memo evaluation while measuring.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "base/text.h"
#include "render_fixture.h"
#include "report/expr/report_scope.h"
#include "report/model/export_filter.h"
#include "report/model/line_view.h"
#include "report/model/page.h"
#include "report/model/picture_view.h"
#include "report/model/report.h"
#include "report/model/variables.h"
#include "report/render/images.h"
#include "report/render/memo_layout.h"
#include "report/render/paint.h"

namespace talven {
namespace {

using Draw = FixedLayout;
using Lines = std::vector<std::string>;

// BeginPaint scales the geometry and EndPaint puts the unscaled values back. In the third case the
// expected values fit Left = 10 × 1.5 + 5 = 20 and Top = 20 × 1.5 + 5 = 35. DrawRect reaches one
// unit past the object's right and bottom edges when the frame is 1 wide, and stops on them when
// it is 2 wide.
TEST_F(Draw, BeginPaintScalesTheGeometryAndPutsDrawRectInsideTheFrame) {
  struct Case {
    float frameWidth;
    double scale;
    int offset;
    std::int32_t left, top, gapX, gapY;
    TfrRect drawRect;
  };
  const Case cases[] = {
      {1, 1.0, 0, 10, 20, 2, 1, {10, 20, 111, 71}},
      {2, 1.0, 0, 10, 20, 3, 1, {10, 20, 110, 70}},
      {3, 1.5, 5, 20, 35, 5, 3, {22, 37, 169, 109}},
  };
  EngineState().DocMode = TfrDocMode::Printing;
  for (const Case& c : cases) {
    TfrMemoView m;
    Place(m, 10, 20, 100, 50);
    m.FrameTyp = 15;
    m.FrameWidth = c.frameWidth;
    m.DrawScaleX = m.DrawScaleY = c.scale;
    m.DrawOffsetX = m.DrawOffsetY = c.offset;
    BeginPaint(m);
    EXPECT_EQ(m.Left, c.left);
    EXPECT_EQ(m.Top, c.top);
    EXPECT_EQ(m.GapX, c.gapX);
    EXPECT_EQ(m.GapY, c.gapY);
    EXPECT_EQ(m.DrawRect, c.drawRect) << c.frameWidth << " at " << c.scale;
    EndPaint(m);
    EXPECT_EQ(m.Left, 10);
    EXPECT_EQ(m.GapY, 1);
    EXPECT_EQ(m.FrameWidth, c.frameWidth);
  }
}

TEST_F(Draw, FrameLinesComeRightLeftBottomTop) {
  EngineState().DocMode = TfrDocMode::Printing;
  TfrMemoView m;
  Place(m, 10, 20, 100, 50);
  m.FrameTyp = 15;
  RenderMemo(m, canvas);
  const CanvasPen pen{clBlack, 1, PenStyle::Solid};
  // The right side lies at Left + Width = 110 and the bottom at Top + Height = 70, so the frame
  // sits on the object's edges and not on DrawRect.
  EXPECT_EQ(canvas.Lines(), (std::vector<RecordedLine>{{110, 20, 110, 70, pen},
                                                        {10, 20, 10, 70, pen},
                                                        {10, 70, 110, 70, pen},
                                                        {10, 20, 110, 20, pen}}));
  EXPECT_TRUE(canvas.Fills().empty());  // no fill colour: nothing painted
}

TEST_F(Draw, DoubleAndDashedFramesDrawParallelLines) {
  EngineState().DocMode = TfrDocMode::Printing;
  TfrMemoView m;
  Place(m, 10, 20, 100, 50);
  m.FrameTyp = frbRight;
  m.FrameWidth = 2;
  m.FrameStyle = psDouble;
  m.FrameColor = 0x0000FF;
  m.FillColor = 0x00FF00;
  RenderMemo(m, canvas);
  // A double frame 2 wide draws three lines FrameWidth apart: the outer two in the frame colour
  // and the middle one in the fill colour, all at the full width.
  EXPECT_EQ(canvas.Lines(), (std::vector<RecordedLine>{{108, 20, 108, 70, {0x0000FF, 2, PenStyle::Solid}},
                                                        {110, 20, 110, 70, {0x00FF00, 2, PenStyle::Solid}},
                                                        {112, 20, 112, 70, {0x0000FF, 2, PenStyle::Solid}}}));
  canvas.Clear();
  m.FrameStyle = psDash;
  m.FrameWidth = 3;
  m.FrameTyp = frbTop;
  RenderMemo(m, canvas);
  const CanvasPen thin{0x0000FF, 1, PenStyle::Dash};
  // A dashed frame 3 wide becomes three one-unit dashed lines, one step apart, centred on the
  // side.
  EXPECT_EQ(canvas.Lines(),
            (std::vector<RecordedLine>{{10, 19, 110, 19, thin}, {10, 20, 110, 20, thin}, {10, 21, 110, 21, thin}}));
}

TEST_F(Draw, JustifiedLinesSpreadOverTheBlanksButNotTheLastLineOfAParagraph) {
  EngineState().DocMode = TfrDocMode::Printing;
  TfrMemoView m;
  Place(m, 0, 0, 14, 100);  // limit 10
  m.Alignment = 3;
  m.Memo = {"aa bb cc dd ee"};
  RenderMemo(m, canvas);
  const auto texts = canvas.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].Text, "aa bb cc");
  // 11 units inside the gaps, 8 used: 3 more over the two blanks (2 and 1).
  EXPECT_EQ(texts[0].Chars[3].X, 2 + 3 + 2);
  // Each character advances one unit here. The c at byte 7 gains both blanks' extra 2 + 1 = 3,
  // while the last line, "dd ee", keeps plain spacing.
  EXPECT_EQ(texts[0].Chars.back().X, 2 + 7 + 3);
  EXPECT_EQ(texts[1].Text, "dd ee");
  EXPECT_EQ(texts[1].Chars.back().X, 2 + 4);
  // Nothing carries over to the next object.
  TfrMemoView next;
  Place(next, 0, 100, 100, 20);
  next.Memo = {"x y"};
  RenderMemo(next, canvas);
  EXPECT_EQ(canvas.Texts().back().Chars.back().X, 2 + 2);
}

TEST_F(Draw, AMeasuredTextIsPlacedByTheWidthsOfItsPrefixes) {
  struct Case {
    std::string text;
    int charExtra;
    int escapement;
  };
  // Double-byte characters, a lead byte cut off at the end, a four-byte
  // character, character spacing both ways, text turned by each right angle.
  const Case cases[] = {
      {"ab cd", 0, 0},
      {"a\xD6\xD0 b\xB9\xFA", 2, 0},
      {"x \x81\x30\x81\x30 y \xD6", -1, 0},
      {"up \xD6\xD0 go", 1, 900},
      {"down \xD6\xD0", 0, 2700},
      {"over \xB9\xFA", 1, 1800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CanvasFont font;
    font.PixelHeight = 10;
    font.Escapement = c.escapement;
    canvas.SetFont(font);
    canvas.SetCharExtra(c.charExtra);
    // Each case is measured once by MeasureText. The line measure must agree with it, and every
    // placed character must agree with the width of the text before it.
    const MeasuredText measured = canvas.MeasureText(c.text);
    EXPECT_EQ(measured.Width, canvas.TextWidth(c.text));
    // The canvas's own measure, after a longer text has left its room.
    canvas.MeasureLine(c.text + c.text + "tail");
    const MeasuredText& line = canvas.MeasureLine(c.text);
    EXPECT_EQ(line.Width, measured.Width);
    ASSERT_EQ(line.Chars.size(), measured.Chars.size());
    for (std::size_t i = 0; i < line.Chars.size(); ++i) {
      EXPECT_EQ(line.Chars[i].Code, measured.Chars[i].Code);
      EXPECT_EQ(line.Chars[i].Advance64, measured.Chars[i].Advance64);
    }
    canvas.Clear();
    canvas.TextOut(7, 50, measured, TfrRect{0, 0, 40, 60});
    const auto texts = canvas.Texts();
    ASSERT_EQ(texts.size(), 1u);
    const PlacedText& t = texts[0];
    EXPECT_EQ(t.Text, c.text);
    EXPECT_EQ(t.Clip, (TfrRect{0, 0, 40, 60}));
    // The cell runs from the reference point along the text and down its
    // line, turned counter-clockwise: upward, leftward above it, downward
    // left of it.
    const int cell = t.Bounds.Right - t.Bounds.Left + t.Bounds.Bottom - t.Bounds.Top - measured.Width;
    const TfrRect cells[] = {{7, 50, 7 + measured.Width, 50 + cell},
                             {7, 50 - measured.Width, 7 + cell, 50},
                             {7 - measured.Width, 50 - cell, 7, 50},
                             {7 - cell, 50, 7, 50 + measured.Width}};
    // Escapements 0, 900, 1800 and 2700 index the four expected rectangles 0 to 3.
    EXPECT_EQ(t.Bounds, cells[c.escapement / 900]);
    const TextTurn turn = TurnOf(c.escapement);
    const double ascent = canvas.Measure().Ascent64() / 64.0;
    std::size_t at = 0;
    for (const PlacedChar& pc : t.Chars) {
      const int before = canvas.TextWidth(std::string_view(c.text).substr(0, at));
      // Projected onto the turned axes, each character's offset from the reference point is its
      // prefix width along the text and the font's ascent down the line.
      EXPECT_EQ((pc.X - 7) * turn.AlongX + (pc.Y - 50) * turn.AlongY, before) << "at byte " << at;
      EXPECT_EQ((pc.X - 7) * turn.DownX + (pc.Y - 50) * turn.DownY, ascent) << "at byte " << at;
      std::size_t len = 1;
      EXPECT_EQ(pc.Code, CharCodeAt(c.text, at, &len));
      at += len;
    }
    // The walk by CharCodeAt must use up every byte, including a lone lead byte at the end.
    EXPECT_EQ(at, c.text.size());
  }
  canvas.SetCharExtra(0);
}

// Objects taking turns with more fonts than the canvas keeps the measures
// of: each font still measures at its own size.
TEST_F(Draw, FontsTakingTurnsKeepTheirOwnMeasures) {
  for (int round = 0; round < 3; ++round) {
    for (int height = 5; height < 11; ++height) {
      CanvasFont font;
      font.Name = height % 2 ? "Arial" : "Song";
      font.PixelHeight = height;
      canvas.SetFont(font);
      EXPECT_EQ(canvas.Measure().PixelHeight(), height);
      // The canvas hands out the very measure that the metrics hold for this font and height, so
      // switching back and forth never leaves a measure of another size in use.
      EXPECT_EQ(&canvas.Measure(), &metrics.MeasureFor(font, height));
      // The fixture's metrics give "abc" a width of 3 at every height and name used here.
      EXPECT_EQ(canvas.TextWidth("abc"), 3);
    }
  }
}

// A class whose drawing a test follows.
class CountedView : public TfrView {
 public:
  // The registry looks renderers up by this name.
  const char* ClassName() const override { return "TestCountedView"; }
};

// Drawing finds an object's renderer again after another class was drawn,
// and a renderer registered later for the class replaces the one before.
TEST_F(Draw, ARendererRegisteredAgainReplacesTheOneBefore) {
  int first = 0, second = 0;
  RegisterViewRenderer("TestCountedView", {[&](TfrView&, Canvas&) { ++first; }, {}});
  CountedView counted;
  TfrMemoView memo;
  Place(memo, 0, 0, 50, 20);
  // Drawing a memo between the two counted draws checks that the renderer is found again by class
  // and not only kept from the last draw.
  RenderView(counted, canvas);
  RenderView(memo, canvas);
  RenderView(counted, canvas);
  EXPECT_EQ(first, 2);
  RegisterViewRenderer("TestCountedView", {[&](TfrView&, Canvas&) { ++second; }, {}});
  RenderView(counted, canvas);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
  // After this empty registration, neither counter moves when the object is drawn.
  RegisterViewRenderer("TestCountedView", {});
  RenderView(counted, canvas);
  EXPECT_EQ(second, 1);
}

// Counts how often each code is resolved.
class CountingFaceSet : public FaceSet {
 public:
  // Mutable, because Resolve is const.
  mutable std::map<std::uint32_t, int> resolved;

 protected:
  // The glyph is a fixed function of the code. For 0x41 that is index 0x42, 3 units and face 2, so
  // any lookup can be checked against its own code.
  Glyph Resolve(std::uint32_t code) const override {
    ++resolved[code];
    return Glyph{code + 1, static_cast<std::int32_t>(code % 7 + 1), static_cast<std::uint8_t>(code % 3)};
  }
};

TEST(FaceSet, ResolvesACodeOnceAndOnlyTheCodesMet) {
  CountingFaceSet faces;
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t code : {0x41u, 0x42u, 0xD6D0u, 0xD6D1u, 0x81308130u}) {
      const FaceSet::Glyph& g = faces.Lookup(code);
      EXPECT_EQ(g.Index, code + 1);
      EXPECT_EQ(g.Units, static_cast<std::int32_t>(code % 7 + 1));
      EXPECT_EQ(g.Face, code % 3);
    }
  }
  const std::map<std::uint32_t, int> once{{0x41, 1}, {0x42, 1}, {0xD6D0, 1}, {0xD6D1, 1}, {0x81308130, 1}};
  // Each code was looked up twice over the two rounds but resolved once, and no other code was
  // resolved.
  EXPECT_EQ(faces.resolved, once);
}

TEST_F(Draw, VerticalAlignmentCentresOrBottomsTheBlockOfLines) {
  EngineState().DocMode = TfrDocMode::Printing;
  struct Case {
    std::int32_t alignment;
    int firstTop;
  };
  // DrawRect 101 high, three lines 47: centred starts at (101 - 47) / 2 + 1.
  for (const Case& c : {Case{8, 27 + 1}, Case{16, 101 - 47 - 1 + 1}, Case{24, 1}, Case{0, 1}}) {
    canvas.Clear();
    TfrMemoView m;
    Place(m, 0, 0, 100, 100);
    m.Alignment = c.alignment;
    m.Memo = {"a", "b", "c"};
    RenderMemo(m, canvas);
    ASSERT_EQ(canvas.Texts().size(), 3u);
    // Lines are 15 apart and three of them take 47. Alignment 8 starts them at (101 − 47) / 2 + 1
    // = 28, alignment 16 starts them at 54, and 24 and 0 both start them at the top.
    EXPECT_EQ(canvas.Texts()[0].Y, c.firstTop) << c.alignment;
    EXPECT_EQ(canvas.Texts()[1].Y, c.firstTop + 15) << c.alignment;
  }
}

TEST_F(Draw, TurnedTextRunsUpwardFromTheBottom) {
  EngineState().DocMode = TfrDocMode::Printing;
  TfrMemoView m;
  Place(m, 10, 10, 40, 100);
  m.Alignment = frtaVertical;
  m.Memo = {"abc", "de"};
  RenderMemo(m, canvas);
  const auto texts = canvas.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].Font.Escapement, 900);
  EXPECT_EQ(texts[0].X, 10 + 2);
  // Turned text starts at the bottom of DrawRect (111) less GapY. Its characters step upward, one
  // unit each, and the second line moves one line step (15) to the right.
  EXPECT_EQ(texts[0].Y, 111 - 1);  // DrawRect bottom less GapY
  EXPECT_EQ(texts[0].Chars[1].Y, texts[0].Chars[0].Y - 1);
  EXPECT_EQ(texts[1].X, 10 + 2 + 15);
}

TEST_F(Draw, ClippedTextKeepsInsideTheFrame) {
  EngineState().DocMode = TfrDocMode::Printing;
  TfrMemoView m;
  Place(m, 0, 0, 10, 20);
  m.Flags = flStretched;
  m.Memo = {"a very long line"};
  RenderMemo(m, canvas);
  ASSERT_EQ(canvas.Texts().size(), 1u);
  // The clip runs inside the memo's 10 units of width, one unit in from each side, and keeps the
  // full height.
  EXPECT_EQ(canvas.Texts()[0].Clip, (TfrRect{1, 0, 9, 20}));
}

// A 24-bit bitmap file of the given size, all grey.
std::string GreyBmp(int w, int h) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 3 gives 9 bytes and a stride of 12.
  const int stride = (w * 3 + 3) & ~3;
  // A 14-byte file header and a 40-byte info header come first; every other byte is 0x80 grey.
  std::string f(54 + static_cast<std::size_t>(stride) * h, '\x80');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<std::uint32_t>(f.size()));
  put32(6, 0);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  // A positive height makes the bitmap bottom-up.
  put32(22, static_cast<std::uint32_t>(h));
  // Planes (1) and bits per pixel (24) are written as two 16-bit halves of one little-endian word.
  put32(26, 1 | 24 << 16);
  // Compression and the remaining header fields are zero.
  for (std::size_t i = 30; i < 54; ++i) f[i] = 0;
  return f;
}

TEST_F(Draw, PicturesKeepTheirAspectAndCentre) {
  EngineState().DocMode = TfrDocMode::Printing;
  struct Case {
    std::uint16_t flags;
    TfrRect area;
  };
  // The 200 × 100 image in a 101 × 101 area: keeping the ratio gives a height of 50, centred from
  // 25 to 75. Stretching without the ratio fills the area. Without stretching, the image keeps its
  // own size, centred at (101 − 200) / 2, rounded to −49.
  const Case cases[] = {
      {flStretched | flPictRatio | flPictCenter, {0, 25, 101, 75}},
      {flStretched | flPictRatio, {0, 0, 101, 50}},
      {flStretched | flPictCenter, {0, 0, 101, 101}},
      {flPictCenter, {-49, 0, 151, 100}},
  };
  for (const Case& c : cases) {
    canvas.Clear();
    TfrPictureView p;
    Place(p, 0, 0, 100, 100);
    p.Flags = c.flags;
    p.Picture = TfrGraphic::FromBytes(TfrGraphicKind::Bitmap, GreyBmp(200, 100));
    RenderView(p, canvas);
    ASSERT_EQ(canvas.Images().size(), 1u);
    EXPECT_EQ(canvas.Images()[0].Rect, c.area) << c.flags;
    EXPECT_EQ(canvas.Images()[0].Width, 200);
  }
}

TEST_F(Draw, ABitmapDecodesToItsPixels) {
  auto image = DecodeBmp(GreyBmp(3, 2));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width, 3);
  EXPECT_EQ(image->Height, 2);
  EXPECT_EQ(image->Rgba[0], 0x80);
  // Decoded pixels come out as RGBA with full alpha.
  EXPECT_EQ(image->Rgba[3], 0xFF);
  EXPECT_FALSE(DecodeBmp("BM and nothing else"));
  // Damaged bitmaps decode to something or nothing, never past their bytes.
  const std::string good = GreyBmp(5, 3);
  std::uint32_t seed = 7;
  for (int round = 0; round < 300; ++round) {
    std::string bad = good;
    // A fixed seed makes the damage repeat from run to run. Each round changes one byte among
    // header offsets 2 to 41.
    seed = seed * 1664525 + 1013904223;
    bad[2 + seed % 40] = static_cast<char>(seed >> 24);
    DecodeBmp(bad);
  }
}

TEST_F(Draw, AnIconKeepsItsMaskAsTransparency) {
  // 2 × 2, 32 bits without alpha, the AND mask clearing the bottom left
  // pixel (the first row of a bottom-up bitmap).
  std::string ico;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) ico += static_cast<char>(v >> (8 * i));
  };
  // The icon directory: a reserved word, type 1 and one entry. The entry gives 2 × 2, 32 bits, a
  // data size of 40 + 16 + 8 and a data offset of 22.
  put(0, 2), put(1, 2), put(1, 2);
  put(2, 1), put(2, 1), put(0, 1), put(0, 1), put(1, 2), put(32, 2), put(40 + 16 + 8, 4), put(22, 4);
  // The info header gives a height of 4, because an icon's height covers the colour rows and the
  // mask rows together.
  put(40, 4), put(2, 4), put(4, 4), put(1, 2), put(32, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);
  // Every pixel's bytes are 99 66 33 00 in blue, green, red and alpha order, so red is 0x33 and
  // the alpha byte is 0.
  for (int i = 0; i < 4; ++i) put(0x00336699, 4);
  // The mask rows are padded to 4 bytes. The first (bottom) row sets its leftmost bit, and that
  // pixel is the transparent one at output row 1.
  put(0x80, 4), put(0, 4);
  auto image = DecodeIcon(ico);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width, 2);
  EXPECT_EQ(image->Height, 2);
  EXPECT_EQ(image->Rgba[(1 * 2 + 0) * 4 + 3], 0);
  EXPECT_EQ(image->Rgba[(0 * 2 + 0) * 4 + 3], 255);
  EXPECT_EQ(image->Rgba[0], 0x33);
}

TEST_F(Draw, ALineObjectWithEqualSidesIsVertical) {
  EngineState().DocMode = TfrDocMode::Printing;
  TfrLineView line;
  Place(line, 10, 10, 30, 30);
  RenderView(line, canvas);
  ASSERT_EQ(canvas.Lines().size(), 1u);
  // With equal sides the line runs down the left side, from top 10 to 10 + 30. The view itself is
  // rewritten to Width 0 with a left frame.
  EXPECT_EQ(canvas.Lines()[0], (RecordedLine{10, 10, 10, 40, {clBlack, 1, PenStyle::Solid}}));
  EXPECT_EQ(line.Width, 0);
  EXPECT_EQ(line.FrameTyp, frbLeft);
}

// Ruled memos draw a rule a line step apart down their height; a memo made
// absurdly tall (a damaged prepared file) draws only the rules that can show
// instead of running for minutes and filling the memory.
TEST_F(Draw, UnderlinesRuleTheMemoAndOnlyWhereTheyCanShow) {
  EngineState().DocMode = TfrDocMode::Printing;
  const auto rules = [&](std::int32_t height, const std::optional<TfrRect>& clip) {
    TfrMemoView m;
    Place(m, 10, 20, 100, height);
    m.Flags |= flUnderlines;
    canvas.Clear();
    canvas.SetClipRect(clip);
    RenderMemo(m, canvas);
    std::vector<RecordedLine> lines = canvas.Lines();
    // Every rule spans the memo's width, from 10 to 109.
    for (const RecordedLine& l : lines) EXPECT_EQ(std::pair(l.X1, l.X2), std::pair(10, 109));
    return lines;
  };
  const std::vector<RecordedLine> ruled = rules(100, std::nullopt);
  ASSERT_GE(ruled.size(), 2u);
  // The step comes from the first two rules of a normal memo and is the grid that all later checks
  // use.
  const int step = ruled[1].Y1 - ruled[0].Y1;
  ASSERT_GT(step, 0);
  EXPECT_EQ(static_cast<int>(ruled.size()), 100 / step);
  for (std::size_t i = 1; i < ruled.size(); ++i) EXPECT_EQ(ruled[i].Y1 - ruled[i - 1].Y1, step);

  struct Case {
    std::optional<TfrRect> clip;
    std::int64_t top, bottom;  // the rules between them, and all of them
  };
  const Case cases[] = {
      {std::nullopt, ruled[0].Y1, kMaxDevicePixels},
      {TfrRect{0, 500, 300, 700}, 500, 699},
  };
  for (const Case& c : cases) {
    // A height of 1 << 30 must yield only the rules inside the bounds.
    const std::vector<RecordedLine> tall = rules(1 << 30, c.clip);
    ASSERT_FALSE(tall.empty());
    // The rules stay on the normal memo's grid: the first lies within one step below the top bound
    // and the last within one step above the bottom bound, with no rule missing between them.
    EXPECT_EQ((tall.front().Y1 - ruled[0].Y1) % step, 0);
    EXPECT_LE(c.top, tall.front().Y1);
    EXPECT_LT(tall.front().Y1 - step, c.top);
    EXPECT_GE(c.bottom, tall.back().Y1);
    EXPECT_GT(tall.back().Y1 + step, c.bottom);
    EXPECT_EQ(static_cast<std::int64_t>(tall.size()), (tall.back().Y1 - tall.front().Y1) / step + 1);
  }
}

// A damaged file may give an object any geometry, and its page's margins
// any offset on the device: drawing it must not overflow anywhere (the
// sanitizer build checks). The frame still lies on the object's sides, each
// pulled within the device's reach, and the text drawn is the memo's own,
// whole characters in order.
TEST_F(Draw, ExtremeGeometryDrawsTheFrameAndTextWithinReach) {
  EngineState().DocMode = TfrDocMode::Printing;
  constexpr std::int32_t kMax = INT32_MAX, kMin = INT32_MIN;
  static constexpr std::int64_t kReach = 1 << 28;
  // Every expected coordinate is clamped to ±2^28, the reach that the frame's sides are pulled
  // into.
  const auto reach = [](std::int64_t v) { return static_cast<int>(std::clamp(v, -kReach, kReach)); };
  struct Case {
    std::int32_t left, top, width, height, gap, spacing;
    float frame;
    std::int32_t offset = 0;
  };
  const Case cases[] = {
      {kMax, kMax, kMax, kMax, 0, 0, 1},        {kMin, kMin, kMax, kMax, kMax, kMax, 1e30f},
      {10, 20, 100, 50, kMin, kMin, -1e30f},   {10, 20, kMin, kMin, kMax, kMin, 1},
      {1 << 30, 0, 1 << 30, 1 << 30, 1 << 29, 1 << 29, 1 << 20},
      {10, 20, 100, 50, 0, 0, 3, kMax},         {kMin, 20, 100, 50, 0, 0, 3, kMin},
  };
  const Lines memo = {"第一行 a b c"_gbk, "second"};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << " x " << c.height);
    TfrMemoView m;
    Place(m, c.left, c.top, c.width, c.height);
    m.DrawOffsetX = m.DrawOffsetY = c.offset;
    m.GapX = m.GapY = c.gap;
    m.LineSpacing = m.CharSpacing = c.spacing;
    m.FrameWidth = c.frame;
    m.FrameTyp = frbLeft | frbTop | frbRight | frbBottom;
    m.Flags |= flWordWrap;
    m.Memo = memo;
    canvas.Clear();
    RenderMemo(m, canvas);

    // Right, left, bottom, top, as for any frame.
    const std::int64_t x = std::int64_t{c.left} + c.offset, y = std::int64_t{c.top} + c.offset;
    const int l = reach(x), t = reach(y);
    const int r = reach(x + c.width), b = reach(y + c.height);
    const std::vector<RecordedLine> lines = canvas.Lines();
    ASSERT_EQ(lines.size(), 4u);
    const std::vector<std::array<int, 4>> expected = {{r, t, r, b}, {l, t, l, b}, {l, b, r, b}, {l, t, r, t}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ((std::array<int, 4>{lines[i].X1, lines[i].Y1, lines[i].X2, lines[i].Y2}), expected[i]) << "side " << i;
      // Even a frame width of ±1e30 must come out as a pen width within reach.
      EXPECT_LE(std::abs(std::int64_t{lines[i].Pen.Width}), kReach);
    }

    // Each text drawn is a run of whole characters of one memo line, after
    // the runs before it.
    const auto boundary = [](const std::string& s, std::size_t at) {
      std::size_t i = 0;
      while (i < at) i += static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1;
      return i == at;
    };
    std::size_t line = 0, from = 0;
    ASSERT_FALSE(canvas.Texts().empty());
    for (const PlacedText& text : canvas.Texts()) {
      if (text.Text.empty()) continue;
      std::size_t at = std::string::npos;
      // Looks for the run in the current memo line after the previous run, and moves on to later
      // lines only, so runs out of order fail.
      while (line < memo.size() && (at = memo[line].find(text.Text, from)) == std::string::npos) {
        ++line;
        from = 0;
      }
      ASSERT_NE(at, std::string::npos) << "not the memo's, or out of order: " << text.Text;
      from = at + text.Text.size();
      EXPECT_TRUE(boundary(memo[line], at) && boundary(memo[line], from)) << text.Text;
    }
  }
  // A font of any size at any scale on the screen: no larger than a canvas
  // takes.
  TfrMemoView m;
  Place(m, 10, 20, 100, 50);
  m.Font.Size = 1 << 30;
  m.DrawScaleX = m.DrawScaleY = 1e3;
  m.Memo = {"big"};
  canvas.Clear();
  RenderMemo(m, canvas);
  // A font size of 1 << 30 at a scale of 1000 must still be capped at kMaxFontPixels.
  for (const PlacedText& t : canvas.Texts()) EXPECT_LE(t.Font.PixelHeight, kMaxFontPixels);
}

TEST_F(Draw, BandAlignSettlesAgainstNeighboursAndMargins) {
  TfrReport report;
  TfrPage& page = report.TemplatePages.Add(256, 2100, 2970, -1, 0);
  page.LeftMargin = 20;
  page.RightMargin = 20;
  EngineState().CurrentReport = &report;
  auto add = [&](int left, int top, int width, std::uint8_t align) -> TfrView& {
    auto v = std::make_unique<TfrMemoView>();
    Place(*v, left, top, width, 10);
    v->BandAlign = align;
    return page.Add(std::move(v));
  };
  const int r = page.RightLimit();
  TfrView& a = add(50, 0, 30, baLeft);
  TfrView& b = add(90, 0, 40, baLeft);
  TfrView& c = add(400, 0, 50, baRight);
  TfrView& rest = add(200, 0, 10, baRest);
  TfrView& centre = add(0, 50, 100, baCenter);
  TfrView& wide = add(0, 80, 10, baWidth);
  // Objects settle in this order, and each one sees where its neighbours have already moved.
  for (TfrView* v : {&a, &b, &c, &rest, &centre, &wide}) SettleBandAlign(*v, canvas);
  // Margins are 20. a moves to the left margin, and b follows a's right edge at 20 + 30. c moves
  // against the right limit, less its 50 width. rest fills the gap from b's right edge (90) to c's
  // left edge.
  EXPECT_EQ(a.Left, 20);
  EXPECT_EQ(b.Left, 50);
  EXPECT_EQ(c.Left, r - 50);
  EXPECT_EQ(rest.Left, 90);
  EXPECT_EQ(rest.Width, r - 50 - 90);
  // The centred object sits midway between the margins, and the width-aligned one spans from one
  // margin to the other.
  EXPECT_EQ(centre.Left, 20 + (r - 20 - 100) / 2);
  EXPECT_EQ(wide.Left, 20);
  EXPECT_EQ(wide.Width, r - 20);
  // CurrentObject is left at the last object settled.
  EXPECT_EQ(EngineState().CurrentObject, &wide);
}

class LineCollector : public TfrExportFilter {
 public:
  // Records each object export as name@x,y and each text line as text@y/frame bits.
  void ExportObject(std::int32_t x, std::int32_t y, TfrView& view) override {
    lines.push_back(view.Name + "@" + std::to_string(x) + "," + std::to_string(y));
  }
  void ExportTextLine(const TfrRect&, std::int32_t, std::int32_t y, const std::string& text, std::uint16_t bits,
                      TfrMemoView&) override {
    lines.push_back(text + "@" + std::to_string(y) + "/" + std::to_string(bits));
  }
  Lines lines;
};

TEST_F(Draw, ExportingHandsEveryLineToTheFilterWithItsFrameBits) {
  EngineState().DocMode = TfrDocMode::Printing;
  LineCollector filter;
  SetCurrentExportFilter(&filter);
  TfrMemoView m;
  Place(m, 0, 0, 100, 100);
  m.FrameTyp = 15;
  m.FillColor = clWhite;
  m.Exporting = true;
  m.Memo = {"a", "b", "c"};
  RenderMemo(m, canvas);
  // Lines sit 15 apart from the top gap of 1. The first, middle and last lines each carry only
  // part of the frame's 15, while a one-line memo carries all of it.
  EXPECT_EQ(filter.lines, (Lines{"a@1/13", "b@16/5", "c@31/7"}));
  EXPECT_TRUE(canvas.Items().empty());  // nothing drawn
  m.Memo = {"one"};
  m.Name = "Memo1";
  filter.lines.clear();
  m.Exporting = false;
  // Hands the object to the filter at its position, then its text lines, and leaves Exporting
  // false afterwards.
  ExportView(m);
  EXPECT_EQ(filter.lines, (Lines{"Memo1@0,0", "one@1/15"}));
  EXPECT_FALSE(m.Exporting);
  SetCurrentExportFilter(nullptr);
}

class Measuring : public FixedLayout {
 protected:
  // Engine variables are cleared on both sides of each test. memo points at the object that the
  // template page now owns.
  Measuring() {
    EngineVariables().Clear();
    form.Insert(report);
    EngineState().CurrentReport = &report;
    EngineState().DocMode = TfrDocMode::Printing;
    report.TemplatePages.Add();
    auto m = std::make_unique<TfrMemoView>();
    m->Name = "Memo1";
    Place(*m, 0, 0, 100, 20);
    memo = static_cast<TfrMemoView*>(&report.TemplatePages[0].Add(std::move(m)));
  }
  ~Measuring() override { EngineVariables().Clear(); }

  TfrComponentOwner form{"Form1"};
  TfrReport report;
  TfrMemoView* memo = nullptr;
};

TEST_F(Measuring, ContentHeightExpandsBracketsAndLeavesTheLaidOutText) {
  TfrReportBinding binding(report);
  memo->Memo = {"[1+2] rooms", "[COPY('abcdef', 1, 3)]"};
  // The brackets are evaluated while measuring: two lines at 15 each plus 2.
  EXPECT_EQ(memo->ContentHeight(), 2 * 15 + 2);
  EXPECT_EQ(Shown(memo->OutputText), (Lines{"3 rooms|", "abc|"}));
  EXPECT_EQ(memo->EvalState, 1);
}

TEST_F(Measuring, AHandlerThatChangesTheTextKeepsItUnexpanded) {
  TfrReportBinding binding(report);
  report.OnBeforePrint = [](TfrStrings& text, TfrView*) { text = {"[not expanded]"}; };
  memo->Memo = {"[1+2]"};
  // Text that the handler replaces is laid out as given, brackets and all. A handler that leaves
  // the text alone lets [1+2] expand to 3.
  PrepareMemoText(*memo, false);
  EXPECT_EQ(memo->OutputText, (Lines{"[not expanded]"}));
  report.OnBeforePrint = [](TfrStrings&, TfrView*) {};
  PrepareMemoText(*memo, false);
  EXPECT_EQ(memo->OutputText, (Lines{"3"}));
}

TEST_F(Measuring, TheHighlightFontIsMeasuredAndPutBackAndABadConditionIsIgnored) {
  TfrReportBinding binding(report);
  memo->Memo = {"x"};
  memo->HighlightCondition = "1 = 1";
  memo->HighlightFontStyle = fsBoldBit;
  // Measuring applies the highlight font and then puts the memo's own style back.
  memo->ContentHeight();
  EXPECT_EQ(memo->Font.Style, 0);
  memo->HighlightCondition = "(((";
  // A condition that fails to parse applies nothing and returns false instead of throwing.
  EXPECT_FALSE(ApplyHighlight(*memo));
  memo->HighlightCondition = "1";
  EXPECT_TRUE(ApplyHighlight(*memo));
  EXPECT_EQ(memo->Font.Style, fsBoldBit);
}

TEST_F(Measuring, SuppressedRepeatsMeasureNothing) {
  TfrReportBinding binding(report);
  memo->Flags |= flSuppress;
  memo->Memo = {"same"};
  memo->LastPrintedText = "same\x01";
  // Text matching LastPrintedText as set here takes no height, while other text measures one line:
  // 15 + 2.
  EXPECT_EQ(memo->ContentHeight(), 0);
  memo->Memo = {"other"};
  EXPECT_EQ(memo->ContentHeight(), 17);
}

}  // namespace
}  // namespace talven
