/*
 * Lays text out for every canvas and keeps the drawing state that concrete canvases draw with.
 * SetFont resolves a font's pixel height and looks up its FontMeasure, first in a ring of four
 * recent fonts. MeasureInto turns a text into character codes and advances in 1/64 pixel.
 * PlaceInto turns those advances into baseline positions, taking rotation, character spacing and
 * justification into account. TextOut and GlyphsOut then hand the result to the subclass's
 * DrawText. The file also builds the per-run scratch measuring canvas, the dash lengths scaled to
 * a resolution, and the conversion from colour value to RGB.
 */
#include "report/render/canvas.h"

#include <algorithm>
#include <memory>

#include "base/rounding.h"
#include "base/text.h"
#include "report/model/run_context.h"

namespace talven {

// Along is the baseline direction and Down points toward the glyphs' feet. At 900, for example,
// text runs up the screen (0, -1) and its feet lie to the right (1, 0).
TextTurn TurnOf(int escapement) {
  switch (escapement) {
    case 900: return TextTurn{1, 0, -1, 1, 0};
    case 1800: return TextTurn{2, -1, 0, 0, -1};
    case 2700: return TextTurn{3, 0, 1, -1, 0};
    default: return TextTurn{};
  }
}

void Canvas::EnsureMeasure() {
  // The measure is looked up lazily, because a canvas can measure before SetFont is ever called;
  // it then uses the default font at height 13.
  if (measure_ == nullptr) measure_ = &metrics_->MeasureFor(font_, fontHeight_);
}

void Canvas::SetFont(const CanvasFont& font) {
  // Heights beyond any page (a damaged record, a wild script value) are cut
  // to what arithmetic on pixel positions can carry.
  const int asked = font.PixelHeight > 0 ? font.PixelHeight : RoundHalfEven(font.PointSize * ResolutionY() / 72.0);
  const int height = std::clamp(asked, 1, kMaxFontPixels);
  // When nothing changes, FontChanged is not called, so subclasses see only real changes.
  if (measure_ != nullptr && font == font_ && height == fontHeight_) return;
  font_ = font;
  fontHeight_ = height;
  measure_ = &MeasureOf(font_, fontHeight_);
  FontChanged();
}

const FontMeasure& Canvas::MeasureOf(const CanvasFont& font, int height) {
  // An entry whose Measure is null is an empty slot and never matches.
  for (const RecentFont& r : recent_)
    if (r.Measure != nullptr && r.Height == height && r.Font == font) return *r.Measure;
  const FontMeasure& measure = metrics_->MeasureFor(font, height);
  // Slots are overwritten round robin, so the entry replaced is always the oldest one added, not
  // the least recently used.
  recent_[nextRecent_] = RecentFont{font, height, &measure};
  nextRecent_ = (nextRecent_ + 1) % kRecentFonts;
  return measure;
}

void Canvas::SetTextJustification(int extra, int breakCount) {
  justifyExtra_ = breakCount > 0 ? extra : 0;
  justifyCount_ = breakCount > 0 ? breakCount : 0;
}

int Canvas::TextWidth(std::string_view text) const {
  const_cast<Canvas*>(this)->EnsureMeasure();
  return TextWidthOf(*measure_, text, charExtra_);
}

int Canvas::MultiLineWidth(std::string_view text) const {
  int widest = 0;
  std::size_t start = 0;
  // The condition `<=` lets a trailing break produce a final empty line of width 0. "a\r\nbb"
  // splits into "a" and "bb"; a lone \r or \n also breaks the line.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    widest = std::max(widest, TextWidth(text.substr(start, end - start)));
    if (end == text.size()) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return widest;
}

MeasuredText Canvas::MeasureText(std::string_view text) const {
  MeasuredText out;
  MeasureInto(text, out);
  return out;
}

const MeasuredText& Canvas::MeasureLine(std::string_view text) {
  MeasureInto(text, line_);
  return line_;
}

void Canvas::MeasureInto(std::string_view text, MeasuredText& out) const {
  const_cast<Canvas*>(this)->EnsureMeasure();
  const FontMeasure& m = *measure_;
  out.Text = text;
  // Each character takes at least one byte, so text.size() is an upper bound; the vector is cut
  // back to the real count afterwards.
  out.Chars.resize(text.size());
  MeasuredText::Char* chars = out.Chars.data();
  std::size_t count = 0;
  std::int64_t sum = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t code;
    std::int32_t advance;
    if (!IsLeadByte(b)) {
      // A single byte (every character of the numbers and codes a sheet
      // lists): its own code.
      code = b;
      advance = m.Advance64(code);
      ++i;
    } else {
      std::size_t len = 1;
      code = CharCodeAt(text, i, &len);
      // A len of 1 after a lead byte means the character has no trail byte, and it gets the
      // measure's advance for a lone lead byte.
      advance = len == 1 ? m.LoneLead64() : m.Advance64(code);
      i += len;
    }
    chars[count++] = MeasuredText::Char{code, advance};
    sum += advance;
  }
  out.Chars.resize(count);
  out.Width = TextWidthOf(sum, static_cast<int>(count), charExtra_);
}

PlacedText Canvas::Place(int x, int y, std::string_view text) const { return Place(x, y, MeasureText(text)); }

PlacedText Canvas::Place(int x, int y, const MeasuredText& text) const {
  PlacedText out;
  PlaceInto(x, y, text, out);
  return out;
}

void Canvas::PlaceInto(int x, int y, const MeasuredText& text, PlacedText& out) const {
  const_cast<Canvas*>(this)->EnsureMeasure();
  const FontMeasure& m = *measure_;
  out.Text.assign(text.Text);
  out.Measure = measure_;
  out.Font = font_;
  out.Font.PixelHeight = fontHeight_;
  out.X = x;
  out.Y = y;
  // PlaceInto resets Clip and RightToLeft, so callers that reuse `out` must set these after it
  // returns.
  out.Clip.reset();
  out.RightToLeft = false;
  out.Chars.clear();
  const TextTurn turn = TurnOf(font_.Escapement);
  const double ascent = m.Ascent64() / 64.0;
  // Justification: every blank gets the same share, the first ones a pixel
  // more while the surplus does not divide evenly.
  int blanksLeft = justifyCount_;
  int extraLeft = justifyExtra_;
  // The pen position is kept in 1/64 pixel so that rounding does not build up along the text; only
  // each character's start is made a double.
  std::int64_t pen64 = 0;
  out.Chars.resize(text.Chars.size());
  PlacedChar* placed = out.Chars.data();
  const std::int64_t extra64 = std::int64_t{charExtra_} * 64;
  if (turn.Quarters == 0 && blanksLeft == 0) {
    // Level text, not justified (nearly every text): the positions below
    // without the turn's zero terms.
    const double baseline = y + ascent;
    for (const MeasuredText::Char& ch : text.Chars) {
      *placed++ = PlacedChar{ch.Code, x + pen64 / 64.0, baseline};
      pen64 += ch.Advance64 + extra64;
    }
  } else {
    for (const MeasuredText::Char& ch : text.Chars) {
      const std::uint32_t code = ch.Code;
      const double offset = pen64 / 64.0;
      *placed++ = PlacedChar{code, x + offset * turn.AlongX + ascent * turn.DownX,
                             y + offset * turn.AlongY + ascent * turn.DownY};
      pen64 += ch.Advance64 + extra64;
      // The share is added after the blank's own advance, so the extra space follows the blank.
      if ((code == 0x20 || code == 0xA0) && blanksLeft > 0) {
        // The share is rounded away from zero. An extra of 7 over 3 blanks gives 3, 2, 2; an extra
        // of -7 gives -3, -2, -2. In both cases the shares add up exactly to the extra.
        const int share = extraLeft >= 0 ? (extraLeft + blanksLeft - 1) / blanksLeft
                                         : -((-extraLeft + blanksLeft - 1) / blanksLeft);
        pen64 += std::int64_t{share} * 64;
        extraLeft -= share;
        --blanksLeft;
      }
    }
  }
  // Rounds the 1/64 pen position to whole pixels, halves away from zero: 96 (1.5 px) gives 2, and
  // -96 gives -2.
  const std::int64_t width = pen64 >= 0 ? (pen64 + 32) >> 6 : -((-pen64 + 32) >> 6);
  const std::int64_t cell = Round64(std::int64_t{m.Ascent64()} + m.Descent64());
  // The cell spans from the reference point along the text and down its
  // lines.
  const std::int64_t farX = x + width * turn.AlongX + cell * turn.DownX;
  const std::int64_t farY = y + width * turn.AlongY + cell * turn.DownY;
  // min and max give a proper rectangle for every turn. At 900, for example, the cell spans x to x
  // + cell and y - width to y. Saturated32 clips far-off values to 32 bits.
  out.Bounds = TfrRect{Saturated32(std::min<std::int64_t>(x, farX)), Saturated32(std::min<std::int64_t>(y, farY)),
                       Saturated32(std::max<std::int64_t>(x, farX)), Saturated32(std::max<std::int64_t>(y, farY))};
}

void Canvas::TextOut(int x, int y, std::string_view text, const std::optional<TfrRect>& clip, bool rightToLeft) {
  TextOut(x, y, MeasureText(text), clip, rightToLeft);
}

void Canvas::TextOut(int x, int y, const MeasuredText& text, const std::optional<TfrRect>& clip, bool rightToLeft) {
  // One placement reused for every text: drawing many short texts makes
  // no allocation each.
  PlaceInto(x, y, text, placed_);
  placed_.Clip = clip;
  placed_.RightToLeft = rightToLeft;
  DrawText(placed_);
}

void Canvas::GlyphsOut(std::string_view text, std::vector<PlacedChar> chars, const TfrRect& bounds,
                       const std::optional<TfrRect>& clip) {
  EnsureMeasure();
  PlacedText placed;
  placed.Text = std::string(text);
  placed.Measure = measure_;
  placed.Font = font_;
  placed.Font.PixelHeight = fontHeight_;
  // The reference point is taken from the bounds. Character spacing and justification are not
  // applied, because the positions are used exactly as given.
  placed.X = bounds.Left;
  placed.Y = bounds.Top;
  placed.Bounds = bounds;
  placed.Clip = clip;
  placed.Chars = std::move(chars);
  DrawText(placed);
}

// The default canvas takes no JPEG data, so callers fall back to decoding and StretchImage.
bool Canvas::StretchJpeg(const TfrRect&, std::string_view, int, int) { return false; }

void Canvas::Polyline(const std::vector<CanvasPoint>& points) {
  // Each segment leaves out its end point, which is the next segment's start, so each inner vertex
  // is drawn once and the last point is not drawn. Fewer than two points draw nothing.
  for (std::size_t i = 1; i < points.size(); ++i) Line(points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y);
}

namespace {

// This pointer is shared by every run, while each run keeps its own scratch canvas.
TextMetrics* scratchMetrics = nullptr;

}  // namespace

Canvas& ScratchCanvas() {
  std::shared_ptr<Canvas>& scratch = CurrentRun().Scratch;
  // The scratch canvas is created on first use in each run, over whichever metrics are installed
  // at that moment.
  if (!scratch) scratch = std::make_shared<MeasuringCanvas>(scratchMetrics ? *scratchMetrics : ProductionMetrics());
  return *scratch;
}

void SetScratchMetrics(TextMetrics* metrics) {
  scratchMetrics = metrics;
  // Only the current run's scratch canvas is dropped; the next ScratchCanvas call rebuilds it over
  // the new metrics.
  CurrentRun().Scratch.reset();
}

std::vector<double> DashPattern(PenStyle style, int resolution) {
  std::vector<double> dashes;
  switch (style) {
    case PenStyle::Dash: dashes = {18, 6}; break;
    case PenStyle::Dot: dashes = {3, 3}; break;
    case PenStyle::DashDot: dashes = {9, 6, 3, 6}; break;
    case PenStyle::DashDotDot: dashes = {9, 3, 3, 3, 3, 3}; break;
    default: break;
  }
  // The lengths are scaled from 96 dpi: at 300 dpi a Dash becomes 56.25 on and 18.75 off.
  for (double& d : dashes) d = d * resolution / 96.0;
  return dashes;
}

Rgb ColorToRgb(TColor color) {
  if (color == clBtnFace) return Rgb{0xF0, 0xF0, 0xF0};
  const auto c = static_cast<std::uint32_t>(color);
  // The low byte is red, so 0x0000FF gives (255, 0, 0).
  return Rgb{static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>((c >> 8) & 0xFF),
             static_cast<std::uint8_t>((c >> 16) & 0xFF)};
}

}  // namespace talven
