/*
 * Converts a report object's stored geometry to device pixels for one paint and back, and draws
 * the parts every object shares. BeginPaint saves the geometry fields into Kept and overwrites
 * them with scaled values, adding Kept.Right, Kept.Bottom and DrawRect. PaintBackground and
 * PaintFrame read that scaled state, and EndPaint puts the saved fields back. Outside document
 * mode the scale is forced to 1 and the offset to 0. SettleBandAlign moves an object against the
 * page margins, neighbouring objects with the same Top, or the band beneath it.
 */
#include "report/render/paint.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/rounding.h"
#include "report/model/band.h"
#include "report/model/band_view.h"
#include "report/model/page.h"
#include "report/model/report.h"

namespace talven {

namespace {
// Every device coordinate and size is clamped to ±2^28, so sums of a few of them stay far inside
// an int.
constexpr double kDeviceReach = 1 << 28;
}  // namespace

// BeginPaint passes the view's own GapX and GapY as the outputs, so both results are worked out
// from the view before either is written. The frame width read here is still the unscaled one.
void DeviceGaps(const TfrView& v, double sx, double sy, std::int32_t& gapX, std::int32_t& gapY) {
  const auto device = [](double d) { return RoundHalfEven(std::clamp(d, -kDeviceReach, kDeviceReach)); };
  const double w = v.FrameWidth;
  const std::int32_t x = device(v.GapX * sx) + device(w * sx / 2);
  gapY = device(v.GapY * sy) + device(w * sy / 2) / 2;
  gapX = x;
}

bool DocumentMode() { return EngineState().DocMode == TfrDocMode::Printing; }

void BeginPaint(TfrView& v) {
  TfrView::PaintState& k = v.Kept;
  k.Left = v.Left;
  k.Top = v.Top;
  k.Width = v.Width;
  k.Height = v.Height;
  k.FrameWidth = v.FrameWidth;
  k.GapX = v.GapX;
  k.GapY = v.GapY;
  if (!DocumentMode()) {
    v.DrawScaleX = v.DrawScaleY = 1.0;
    v.DrawOffsetX = v.DrawOffsetY = 0;
  }
  const double sx = v.DrawScaleX, sy = v.DrawScaleY;
  const int ox = v.DrawOffsetX, oy = v.DrawOffsetY;
  const double w = k.FrameWidth;
  // Geometry read from a damaged file may hold any values: on the device
  // every coordinate and size stays within reach of the sums made of them.
  // The page's offset on the device (a damaged template's margins may put
  // it anywhere) is kept to the same reach.
  const auto device = [](double v) { return RoundHalfEven(std::clamp(v, -kDeviceReach, kDeviceReach)); };
  // Adds the device offset in 64 bits and clamps the sum, so a position at the reach plus a large
  // offset cannot overflow an int.
  const auto offset = [](int at, int by) {
    const auto reach = static_cast<std::int64_t>(kDeviceReach);
    return static_cast<int>(std::clamp(std::int64_t{at} + by, -reach, reach));
  };
  v.Left = offset(device(k.Left * sx), ox);
  v.Top = offset(device(k.Top * sy), oy);
  v.Width = device(k.Width * sx);
  v.Height = device(k.Height * sy);
  DeviceGaps(v, sx, sy, v.GapX, v.GapY);  // before the frame width is scaled
  v.FrameWidth = static_cast<float>(std::clamp(w * sx, -kDeviceReach, kDeviceReach));
  // Right and Bottom come from the unscaled edge in doubles, so Left + Width cannot overflow an
  // int before scaling.
  k.Right = device((double(k.Left) + k.Width) * sx + ox);
  k.Bottom = device((double(k.Top) + k.Height) * sy + oy);
  // DrawRect is inset by half the frame line on framed sides, and its right and bottom are made
  // exclusive. With w 3 at scale 1, a framed left moves in by RoundHalfEven(1) = 1, and a framed
  // right becomes Right - 2 + 1.
  v.DrawRect.Left = (v.FrameTyp & frbLeft) ? v.Left + device((w * sx - 1) / 2) : v.Left;
  v.DrawRect.Top = (v.FrameTyp & frbTop) ? v.Top + device((w * sy - 1) / 2) : v.Top;
  v.DrawRect.Right = ((v.FrameTyp & frbRight) ? k.Right - device(w * sx / 2) : k.Right) + 1;
  v.DrawRect.Bottom = ((v.FrameTyp & frbBottom) ? k.Bottom - device(w * sy / 2) : k.Bottom) + 1;
}

// Only meaningful after BeginPaint on the same view. Kept.Right, Kept.Bottom, DrawRect and the
// draw scale and offset stay as BeginPaint set them.
void EndPaint(TfrView& v) {
  const TfrView::PaintState& k = v.Kept;
  v.Left = k.Left;
  v.Top = k.Top;
  v.Width = k.Width;
  v.Height = k.Height;
  v.FrameWidth = k.FrameWidth;
  v.GapX = k.GapX;
  v.GapY = k.GapY;
}

void PaintBackground(TfrView& v, Canvas& c) {
  if (EngineState().PreparatoryPass) return;
  c.SetOpaque(true);
  // Document mode fills the whole outer box and skips an object with no colour. The design view
  // fills inside the frame lines, in white when there is no colour.
  c.SetBrush(CanvasBrush{v.FillColor == clNone ? clWhite : v.FillColor, false});
  if (DocumentMode()) {
    if (v.FillColor == clNone) return;
    c.FillRect(TfrRect{v.Left, v.Top, v.Kept.Right, v.Kept.Bottom});
  } else {
    c.FillRect(v.DrawRect);
  }
}

namespace {

PenStyle PenStyleOf(std::uint16_t frameStyle) {
  switch (frameStyle) {
    case psDash: return PenStyle::Dash;
    case psDot: return PenStyle::Dot;
    case psDashDot: return PenStyle::DashDot;
    case psDashDotDot: return PenStyle::DashDotDot;
    default: return PenStyle::Solid;
  }
}

}  // namespace

void DrawFrameLine(TfrView& v, Canvas& c, int x1, int y1, int x2, int y2) {
  const bool horizontal = y1 == y2;
  // Shifts the line across itself: down for a horizontal line, right for any other.
  auto across = [&](int d) {
    if (horizontal) c.Line(x1, y1 + d, x2, y2 + d);
    else c.Line(x1 + d, y1, x2 + d, y2);
  };
  CanvasPen pen = c.Pen();
  if (v.FrameStyle >= psDash && v.FrameStyle <= psDashDotDot) {
    CanvasBrush brush = c.Brush();
    brush.Color = v.FillColor;
    c.SetBrush(brush);
    // A pen thinner than half a pixel still draws its one line. A dashed
    // frame is drawn as thin lines side by side, at most kMaxDashedLines of
    // them (a frame 2 cm wide at 1200 dpi): a damaged width of millions of
    // pixels would otherwise cost a line each.
    constexpr int kMaxDashedLines = 1024;
    // Offsets start at -n/2, so a 4-pixel pen draws lines at -2, -1, 0 and 1. The caller's pen is
    // put back afterwards.
    const int n = pen.Width > 0 ? std::min(pen.Width, kMaxDashedLines) : 1;
    CanvasPen thin = pen;
    thin.Width = 1;
    c.SetPen(thin);
    for (int i = 0; i < n; ++i) across(i - n / 2);
    c.SetPen(pen);
  } else if (v.FrameStyle == psDouble) {
    // Three lines at -d, 0 and +d, each in the pen's full width, with the middle one in the erase
    // colour. The pen is left in FrameColor.
    const int d = RoundHalfEven(v.FrameWidth);
    across(-d);
    CanvasPen erase = pen;
    // The middle is erased to the fill, or to the paper when there is none.
    erase.Color = v.FillColor == clNone ? clWhite : v.FillColor;
    c.SetPen(erase);
    across(0);
    CanvasPen outer = pen;
    outer.Color = v.FrameColor;
    c.SetPen(outer);
    across(d);
  } else {
    across(0);
  }
}

void PaintFrame(TfrView& v, Canvas& c) {
  if (EngineState().PreparatoryPass) return;
  // Only the low four frame bits count here. In document mode an object with none of them set
  // draws nothing and leaves the brush as it was.
  if (DocumentMode() && (v.FrameTyp & 0xF) == 0) return;
  CanvasBrush brush = c.Brush();
  brush.Clear = false;
  c.SetBrush(brush);
  if (!DocumentMode() && v.Width > 0 && v.Height > 0) {
    // Corner marks of the design view.
    c.SetPen(CanvasPen{clBlack, 1, PenStyle::Solid});
    // Four-pixel ticks at each corner of the outer box, drawn before the frame lines so those
    // paint over them.
    const int l = v.Left, t = v.Top, r = v.Kept.Right, b = v.Kept.Bottom;
    c.Line(l, t, l + 4, t);
    c.Line(l, t, l, t + 4);
    c.Line(r, t, r - 4, t);
    c.Line(r, t, r, t + 4);
    c.Line(l, b, l + 4, b);
    c.Line(l, b, l, b - 4);
    c.Line(r, b, r - 4, b);
    c.Line(r, b, r, b - 4);
  }
  c.SetPen(CanvasPen{v.FrameColor, RoundHalfEven(v.FrameWidth),
                     v.FrameStyle == psDouble ? PenStyle::Solid : PenStyleOf(v.FrameStyle)});
  // The lines run along the outer box's edges with the pen centred on them.
  const int l = v.Left, t = v.Top, r = v.Kept.Right, b = v.Kept.Bottom;
  if (v.FrameTyp & frbRight) DrawFrameLine(v, c, r, t, r, b);
  if (v.FrameTyp & frbLeft) DrawFrameLine(v, c, l, t, l, b);
  if (v.FrameTyp & frbBottom) DrawFrameLine(v, c, l, b, r, b);
  if (v.FrameTyp & frbTop) DrawFrameLine(v, c, l, t, r, t);
}

namespace {

TfrPage* PageOf(const TfrView& view) {
  const PrepareState& state = EngineState();
  // A view on the current page wins. Otherwise the template pages of the current report, then the
  // master report, are searched. Failing all, the current page is returned even though it does not
  // hold the view, and it may be null.
  if (state.CurrentPage != nullptr && state.CurrentPage->IndexOf(&view) >= 0) return state.CurrentPage;
  for (TfrReport* report : {state.CurrentReport, state.MasterReport}) {
    if (report == nullptr) continue;
    for (const auto& page : report->TemplatePages)
      if (page->IndexOf(&view) >= 0) return page.get();
  }
  return state.CurrentPage;
}

bool IsBand(const TfrView& v) { return v.TypeCode == gtBand; }

// Positions of damaged objects (a width of -2^31) are worked out wide and
// kept within the coordinates' range.
using Wide = std::int64_t;
int Saturated(Wide value) {
  return static_cast<int>(std::clamp<Wide>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
Wide End(Wide start, Wide size) { return start + size; }

}  // namespace

void SettleBandAlign(TfrView& v, Canvas&) {
  // Set before any early return, so even an object with baNone becomes the current object.
  EngineState().CurrentObject = &v;
  if (v.BandAlign == baNone) return;
  TfrPage* page = PageOf(v);
  if (page == nullptr) return;
  const bool doc = DocumentMode();
  const TfrBand* band = doc ? EngineState().CurrentBand : nullptr;
  const int l = page->LeftMargin, r = page->RightLimit();

  std::vector<TfrView*> others;
  if (band != nullptr) {
    others = band->Objects;
  } else {
    for (const auto& o : page->ObjectList) others.push_back(o.get());
  }
  const TfrView* leftN = nullptr;
  const TfrView* rightN = nullptr;
  // leftN ends as the left-aligned object nearest on the left, the largest Left below v.Left.
  // rightN ends as the right-aligned object nearest on the right. Bands and objects with another
  // Top are skipped.
  for (const TfrView* o : others) {
    if (o == &v || IsBand(*o) || o->Top != v.Top) continue;
    if (o->BandAlign == baLeft && o->Left < v.Left && (leftN == nullptr || o->Left > leftN->Left)) leftN = o;
    if (o->BandAlign == baRight && o->Left > v.Left && (rightN == nullptr || o->Left < rightN->Left)) rightN = o;
  }
  // The band object under the object (design view).
  auto bandUnder = [&](bool vertical) -> const TfrView* {
    for (const auto& o : page->ObjectList) {
      if (!IsBand(*o) || IsVerticalBand(o->FrameTyp) != vertical) continue;
      if (vertical ? (v.Left >= o->Left && v.Left < End(o->Left, o->Width))
                   : (v.Top >= o->Top && v.Top < End(o->Top, o->Height)))
        return o.get();
    }
    return nullptr;
  };

  switch (v.BandAlign) {
    case baLeft: v.Left = leftN ? Saturated(End(leftN->Left, leftN->Width)) : l; break;
    case baRight: v.Left = Saturated(rightN ? Wide{rightN->Left} - v.Width - 1 : Wide{r} - v.Width); break;
    // With margins l 20 and r 220 and width 50: Left = 20 + (200 - 50) / 2 = 95.
    case baCenter: v.Left = Saturated(l + (Wide{r} - l - v.Width) / 2); break;
    case baWidth:
      if (doc) {
        // In document mode an object inside a band keeps its position and width.
        if (EngineState().CurrentBand != nullptr) break;
        v.Left = l;
        v.Width = Saturated(Wide{r} - l - 1);
      } else if (const TfrView* vb = bandUnder(true)) {
        v.Left = vb->Left;
        v.Width = vb->Width;
      } else {
        v.Left = l;
        v.Width = Saturated(Wide{r} - l);
      }
      break;
    case baRest:
      v.Left = leftN ? Saturated(End(leftN->Left, leftN->Width)) : l;
      // Spans from the left neighbour's end, or the margin, up to the right neighbour's Left, or
      // r.
      v.Width = Saturated(Wide{rightN ? rightN->Left : r} - v.Left);
      break;
    case baBottom:
    case baTop:
      // Top and bottom alignment happens only in the design view, against the horizontal band
      // under the object's Top.
      if (!doc) {
        if (const TfrView* hb = bandUnder(false))
          v.Top = v.BandAlign == baTop ? hb->Top : Saturated(End(hb->Top, hb->Height) - v.Height);
      }
      break;
    default: break;
  }
}

}  // namespace talven
