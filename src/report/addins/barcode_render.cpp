// Drawing and emitting the barcode object: the symbol's bars and modules as
// filled rectangles through the canvas, a whole number of device pixels a
// module (so that on a raster device no narrow bar merges with its
// neighbour, and in a PDF every edge is exact), turned by the object's
// rotation; the human-readable text through the canvas with a memo's font,
// turned with the bars; data the symbology cannot hold as a crossed box with
// the reason (through the memo's text path), and a warning while the report
// is prepared.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "base/rounding.h"
#include "base/text.h"
#include "report/addins/barcode_symbol.h"
#include "report/addins/barcode_view.h"
#include "report/expr/resolver.h"
#include "report/model/memo_view.h"
#include "report/model/prepare_state.h"
#include "report/render/memo_layout.h"
#include "report/render/paint.h"
#include "report/render/render_view.h"

namespace talven {

namespace {

constexpr TColor kRed = 0x0000FF;

BarcodeRequest RequestOf(const TfrBarcodeView& b) {
  BarcodeRequest r;
  r.Symbology = b.Symbology;
  r.Data = GbkToUtf8(b.Data).str();
  r.CheckDigit = b.CheckDigit != 0;
  r.ErrorLevel = b.ErrorLevel;
  return r;
}

std::string SymbologyName(std::uint8_t code) {
  const std::vector<std::string>& names = BarcodeSymbologyNames();
  return code < names.size() ? names[code] : "symbology " + std::to_string(code);
}

int QuarterTurns(std::uint16_t rotation) { return ((rotation + 45) / 90) % 4; }

// A text laid out and drawn by the memo's text path, wrapped and centred in
// a rectangle of report units of the object's page (the object's drawing
// scale and offset).
void DrawText(TfrBarcodeView& b, Canvas& c, const std::string& gbk, const TfrRect& units, const TfrFont& font) {
  TfrView* current = EngineState().CurrentObject;
  {
    TfrMemoView memo;
    memo.Memo = {gbk};
    memo.Font = font;
    memo.Alignment = frtaCenter | frtaMiddle;
    memo.SetFlag(flWordWrap, true);
    memo.SetFlag(flStretched, false);
    memo.GapX = memo.GapY = 0;
    memo.Left = units.Left;
    memo.Top = units.Top;
    memo.Width = units.Right - units.Left;
    memo.Height = units.Bottom - units.Top;
    memo.DrawScaleX = b.DrawScaleX;
    memo.DrawScaleY = b.DrawScaleY;
    memo.DrawOffsetX = b.DrawOffsetX;
    memo.DrawOffsetY = b.DrawOffsetY;
    memo.Printing = b.Printing;
    RenderMemo(memo, c);
  }
  EngineState().CurrentObject = current;
}

// The human-readable text's font on the canvas, sized as a memo's.
void SetDrawingFont(const TfrBarcodeView& b, Canvas& c) {
  TfrMemoView memo;
  memo.Font = b.Font;
  memo.DrawScaleX = b.DrawScaleX;
  memo.DrawScaleY = b.DrawScaleY;
  memo.Printing = b.Printing;
  talven::SetDrawingFont(memo, c, false);
}

// The object's box crossed, with the reason inside.
void DrawCrossed(TfrBarcodeView& b, Canvas& c, const std::string& reason) {
  const TfrRect& r = b.DrawRect;
  c.SetPen(CanvasPen{kRed, 1, PenStyle::Solid});
  c.Line(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
  c.Line(r.Left, r.Bottom - 1, r.Right - 1, r.Top);
  c.Polyline({{r.Left, r.Top},
              {r.Right - 1, r.Top},
              {r.Right - 1, r.Bottom - 1},
              {r.Left, r.Bottom - 1},
              {r.Left, r.Top}});
  TfrFont font;
  font.Size = 7;
  font.Color = kRed;
  const TfrView::PaintState& k = b.Kept;
  DrawText(b, c, Utf8ToGbk(Utf8(reason)), {k.Left, k.Top, k.Left + k.Width, k.Top + k.Height}, font);
}

void RenderBarcode(TfrBarcodeView& b, Canvas& c) {
  SettleBandAlign(b, c);
  BeginPaint(b);
  PaintBackground(b, c);
  // A measuring canvas, or the measuring pass, shows nothing: no encoding.
  if (EngineState().PreparatoryPass || !c.WantsImages()) {
    PaintFrame(b, c);
    EndPaint(b);
    return;
  }
  const BarcodeSymbol symbol = EncodeBarcode(RequestOf(b));
  if (!symbol.Error.empty() || symbol.Width <= 0 || symbol.Height <= 0) {
    DrawCrossed(b, c, symbol.Error.empty() ? std::string("empty symbol") : symbol.Error);
    PaintFrame(b, c);
    EndPaint(b);
    return;
  }
  const int turns = QuarterTurns(b.Rotation);
  const bool sideways = turns % 2 == 1;
  // Inside the object's gaps, as a memo's text.
  const TfrRect area{b.DrawRect.Left + std::max(b.GapX, 0), b.DrawRect.Top + std::max(b.GapY, 0),
                     std::max(b.DrawRect.Right - std::max(b.GapX, 0), b.DrawRect.Left + std::max(b.GapX, 0)),
                     std::max(b.DrawRect.Bottom - std::max(b.GapY, 0), b.DrawRect.Top + std::max(b.GapY, 0))};
  const int areaW = area.Right - area.Left, areaH = area.Bottom - area.Top;
  // The symbol's own frame: x along the bars' run, y across it.
  const int frameW = sideways ? areaH : areaW, frameH = sideways ? areaW : areaH;
  const bool twoD = IsTwoDimensional(b.Symbology);
  const double unitsToPx = sideways ? b.DrawScaleX : b.DrawScaleY;
  // The text's strip under the bars: its line height in report units (18
  // to 5 mm; 1 pt = 25.4 / 72 mm).
  const bool text = b.ShowText != 0 && !twoD && !symbol.Text.empty();
  const double textUnits = text ? b.Font.Size * 1.25 * (25.4 / 72.0) * (18.0 / 5.0) + 2.0 : 0.0;
  const int textPx = text ? std::min(frameH / 2, static_cast<int>(std::ceil(textUnits * unitsToPx))) : 0;
  const int barsH = frameH - textPx;

  // The module: a whole number of pixels that fits (or the width asked
  // for, when it fits), fractional only where not even one pixel does.
  double fit = frameW / symbol.Width;
  if (twoD) fit = std::min(fit, barsH / symbol.Height);
  double module = fit >= 1.0 ? std::floor(fit) : fit;
  if (b.ModuleWidth > 0 && fit >= 1.0) {
    const double pxPerMm = (sideways ? b.DrawScaleY : b.DrawScaleX) * 18.0 / 5.0;
    module = std::clamp(std::round(b.ModuleWidth / 100.0 * pxPerMm), 1.0, module);
  }
  const double symbolW = symbol.Width * module;
  const double symbolH = twoD ? symbol.Height * module : barsH;
  const double scaleY = twoD ? module : barsH / symbol.Height;
  const double originX = std::floor((frameW - symbolW) / 2);
  const double originY = twoD ? std::floor((barsH - symbolH) / 2) : 0;

  // A rectangle of the frame onto the device, turned.
  const auto place = [&](double fx, double fy, double fw, double fh) {
    const int x0 = RoundHalfEven(originX + fx * module), x1 = RoundHalfEven(originX + (fx + fw) * module);
    const int y0 = RoundHalfEven(originY + fy * scaleY), y1 = RoundHalfEven(originY + (fy + fh) * scaleY);
    switch (turns) {
      case 1: return TfrRect{area.Left + y0, area.Bottom - x1, area.Left + y1, area.Bottom - x0};
      case 2: return TfrRect{area.Right - x1, area.Bottom - y1, area.Right - x0, area.Bottom - y0};
      case 3: return TfrRect{area.Right - y1, area.Top + x0, area.Right - y0, area.Top + x1};
      default: return TfrRect{area.Left + x0, area.Top + y0, area.Left + x1, area.Top + y1};
    }
  };
  c.SetBrush(CanvasBrush{b.BarColor, false});
  for (const BarcodeSymbol::Box& box : symbol.Boxes) {
    const TfrRect r = place(box.X, box.Y, box.Width, box.Height);
    if (r.Right > r.Left && r.Bottom > r.Top) c.FillRect(r);
  }
  c.SetPen(CanvasPen{b.BarColor, 1, PenStyle::Clear});
  for (const BarcodeSymbol::Hexagon& h : symbol.Hexagons) {
    std::vector<CanvasPoint> points;
    for (int i = 0; i < 6; ++i) {
      const double a = M_PI / 3 * i + M_PI / 6;
      const TfrRect p = place(h.X + h.Diameter / 2 * std::cos(a), h.Y + h.Diameter / 2 * std::sin(a), 0, 0);
      points.push_back({p.Left, p.Top});
    }
    c.Polygon(points);
  }
  for (const BarcodeSymbol::Circle& ci : symbol.Circles) {
    c.SetBrush(CanvasBrush{ci.Background ? (b.FillColor == clNone ? clWhite : b.FillColor) : b.BarColor, false});
    c.Ellipse(place(ci.X - ci.Diameter / 2, ci.Y - ci.Diameter / 2, ci.Diameter, ci.Diameter));
  }
  if (text) {
    // One line centred in the strip under the bars, turned with them: its
    // own top left in the symbol's frame onto the device as the bars go.
    SetDrawingFont(b, c);
    CanvasFont font = c.Font();
    font.Escapement = turns * 900;
    c.SetFont(font);
    const std::string gbk = Utf8ToGbk(Utf8(symbol.Text));
    const MeasuredText measured = c.MeasureText(gbk);
    const int fx = (frameW - measured.Width) / 2, fy = barsH + (textPx - c.FontPixelHeight()) / 2;
    CanvasPoint at{area.Left + fx, area.Top + fy};
    TfrRect strip = area;
    switch (turns) {
      case 1: at = {area.Left + fy, area.Bottom - fx}, strip.Left += barsH; break;
      case 2: at = {area.Right - fx, area.Bottom - fy}, strip.Bottom -= barsH; break;
      case 3: at = {area.Right - fy, area.Top + fx}, strip.Right -= barsH; break;
      default: strip.Top += barsH; break;
    }
    c.TextOut(at.X, at.Y, measured, strip);
    c.SetCharExtra(0);
  }
  PaintFrame(b, c);
  EndPaint(b);
}

// Emitting into a prepared page: the data evaluated for this record (or the
// bound field's bytes) is what the page keeps; data the symbology cannot
// hold is said once here, while the page is made.
void EmitBarcode(TfrBarcodeView& b, const std::function<void()>& write) {
  std::string own = std::move(b.Data);
  const bool bound = b.BoundData.has_value();
  b.Data = bound ? *b.BoundData : own;
  b.BoundData.reset();
  const auto restore = [&] { b.Data = std::move(own); };
  try {
    TfrResolver* resolver = ActiveResolver();
    if (!bound && resolver != nullptr && b.Data.find('[') != std::string::npos) b.Data = resolver->ExpandBrackets(b.Data);
    const BarcodeSymbol symbol = EncodeBarcode(RequestOf(b));
    if (!symbol.Error.empty()) {
      EngineWarning(b.Name + " (page " + std::to_string(EngineState().PageIndex + 1) + "): " +
                    SymbologyName(b.Symbology) + " cannot hold \"" + b.Data + "\": " + Utf8ToGbk(Utf8(symbol.Error)));
    }
    write();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace

TALVEN_VIEW_RENDERER(TfrBarcodeView, {[](TfrView& v, Canvas& c) { RenderBarcode(static_cast<TfrBarcodeView&>(v), c); },
                                      {},
                                      [](TfrView& v, const std::function<void()>& write) {
                                        EmitBarcode(static_cast<TfrBarcodeView&>(v), write);
                                      }});

}  // namespace talven
