// What the EMF and WMF players share: little-endian record fields, the GDI
// objects of a metafile's table, and Player, the drawing state of a
// metafile being played (mapping, selected objects, saved states) with what
// both formats draw through it. Only for the files of this folder.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rounding.h"
#include "base/text.h"
#include "report/render/canvas.h"

namespace talven::metafile {

// Little-endian fields of a record; reading past the end gives 0.
struct Bytes {
  std::string_view d;
  std::uint32_t U32(std::size_t at) const {
    if (at + 4 > d.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
  std::uint16_t U16(std::size_t at) const {
    if (at + 2 > d.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
  }
  std::int16_t I16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
  std::uint8_t U8(std::size_t at) const { return at < d.size() ? static_cast<std::uint8_t>(d[at]) : 0; }
};

// A GDI object of the metafile's table.
struct GdiObject {
  // Other: an object this player does not draw with (a palette, a region,
  // a pattern brush) that still takes its place in the table.
  enum Kind { None, Pen, Brush, Font, Other } kind = None;
  CanvasPen pen;
  CanvasBrush brush;
  CanvasFont font;
  int fontHeight = 0;  // logical: negative the em height, positive the cell
};

inline PenStyle PenStyleOf(std::uint32_t style) {
  switch (style & 0xF) {
    case 1: return PenStyle::Dash;
    case 2: return PenStyle::Dot;
    case 3: return PenStyle::DashDot;
    case 4: return PenStyle::DashDotDot;
    case 5: return PenStyle::Clear;
    default: return PenStyle::Solid;
  }
}

// Colour references: 0x00BBGGRR; palette and system forms are taken as
// their low three bytes.
inline TColor ColorOf(std::uint32_t ref) { return static_cast<TColor>(ref & 0xFFFFFF); }

// UTF-16 text of a record in the program's encoding; a surrogate without
// its partner becomes "?".
inline std::string Utf16ToGbk(std::string_view bytes, std::size_t count) {
  std::string gbk;
  Bytes b{bytes};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t c = b.U16(i * 2);
    if (c == 0) break;
    std::uint32_t cp = c;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
      const std::uint32_t low = b.U16((i + 1) * 2);
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    const std::uint32_t code = cp >= 0xD800 && cp < 0xE000 ? 0 : UnicodeToCharCode(cp);
    if (code == 0) gbk += '?';
    else AppendCharCode(gbk, code);
  }
  return gbk;
}

// The drawing state of a metafile being played and what both formats do
// with it: mapping logical coordinates into the area, the selected objects,
// text.
class Player {
 public:
  Player(Canvas& canvas, const TfrRect& area) : c_(canvas), area_(area) {}

  // The logical rectangle that fills the area unless the metafile sets its
  // own window (WMF) or mapping (EMF).
  void SetFrame(double left, double top, double right, double bottom) {
    frameL_ = left;
    frameT_ = top;
    frameW_ = right - left;
    frameH_ = bottom - top;
    if (frameW_ == 0) frameW_ = 1;
    if (frameH_ == 0) frameH_ = 1;
  }

  // ---- mapping
  struct Mapping {
    int mode = 1;  // MM_TEXT
    double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
    double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
    bool windowSet = false;
  };
  Mapping map;
  // WMF: the window maps straight onto the area.
  bool windowToArea = false;
  // EMF: reference-device pixels per millimetre.
  double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;

  double DevX(double x) const {
    double d;
    if (windowToArea) {
      d = map.windowSet ? (x - map.winOrgX) / map.winExtX : (x - frameL_) / frameW_;
      return area_.Left + d * (area_.Right - area_.Left);
    }
    d = ToReference(x, true);
    return area_.Left + (d - frameL_) / frameW_ * (area_.Right - area_.Left);
  }
  double DevY(double y) const {
    double d;
    if (windowToArea) {
      d = map.windowSet ? (y - map.winOrgY) / map.winExtY : (y - frameT_) / frameH_;
      return area_.Top + d * (area_.Bottom - area_.Top);
    }
    d = ToReference(y, false);
    return area_.Top + (d - frameT_) / frameH_ * (area_.Bottom - area_.Top);
  }
  // Device pixels per logical unit (for widths and font heights).
  double ScaleX() const { return std::abs(DevX(1) - DevX(0)); }
  double ScaleY() const { return std::abs(DevY(1) - DevY(0)); }
  int X(double x) const { return RoundHalfEven(DevX(x)); }
  int Y(double y) const { return RoundHalfEven(DevY(y)); }
  CanvasPoint P(double x, double y) const { return CanvasPoint{X(x), Y(y)}; }
  TfrRect R(double l, double t, double r, double b) const { return TfrRect{X(l), Y(t), X(r), Y(b)}; }

  // ---- objects
  std::vector<GdiObject> objects;
  GdiObject pen, brush, font;
  TColor textColor = clBlack, bkColor = clWhite;
  bool opaque = true;
  std::uint32_t textAlign = 0;
  double curX = 0, curY = 0;

  struct Saved {
    Mapping map;
    GdiObject pen, brush, font;
    TColor textColor, bkColor;
    bool opaque;
    std::uint32_t textAlign;
  };
  std::vector<Saved> stack;

  void Reset() {
    pen = GdiObject{};
    pen.kind = GdiObject::Pen;
    brush = GdiObject{};
    brush.kind = GdiObject::Brush;
    font = GdiObject{};
    font.kind = GdiObject::Font;
    font.font.Name = "Arial";
    font.fontHeight = -12;
  }
  void Save() { stack.push_back(Saved{map, pen, brush, font, textColor, bkColor, opaque, textAlign}); }
  void Restore(int relative) {
    // relative < 0: that many levels back.
    int n = relative < 0 ? -relative : 1;
    while (n-- > 1 && !stack.empty()) stack.pop_back();
    if (stack.empty()) return;
    const Saved s = stack.back();
    stack.pop_back();
    map = s.map;
    pen = s.pen;
    brush = s.brush;
    font = s.font;
    textColor = s.textColor;
    bkColor = s.bkColor;
    opaque = s.opaque;
    textAlign = s.textAlign;
  }
  void Select(const GdiObject& o) {
    if (o.kind == GdiObject::Pen) pen = o;
    else if (o.kind == GdiObject::Brush) brush = o;
    else if (o.kind == GdiObject::Font) font = o;
  }
  // Stock objects (EMF indexes with the high bit set).
  void SelectStock(std::uint32_t index) {
    GdiObject o;
    switch (index & 0x7FFFFFFF) {
      case 0: o.kind = GdiObject::Brush; o.brush = {clWhite, false}; break;
      case 1: o.kind = GdiObject::Brush; o.brush = {0xC0C0C0, false}; break;
      case 2: o.kind = GdiObject::Brush; o.brush = {0x808080, false}; break;
      case 3: o.kind = GdiObject::Brush; o.brush = {0x404040, false}; break;
      case 4: o.kind = GdiObject::Brush; o.brush = {clBlack, false}; break;
      case 5: o.kind = GdiObject::Brush; o.brush = {clWhite, true}; break;
      case 6: o.kind = GdiObject::Pen; o.pen = {clWhite, 1, PenStyle::Solid}; break;
      case 7: o.kind = GdiObject::Pen; o.pen = {clBlack, 1, PenStyle::Solid}; break;
      case 8: o.kind = GdiObject::Pen; o.pen = {clBlack, 1, PenStyle::Clear}; break;
      default: return;
    }
    Select(o);
  }

  // ---- drawing
  void UsePen() {
    CanvasPen p = pen.pen;
    p.Width = std::max(1, RoundHalfEven(pen.pen.Width * ScaleX()));
    c_.SetPen(p);
  }
  void UseShapeTools() {
    UsePen();
    c_.SetBrush(brush.brush);
  }
  void LineTo(double x, double y) {
    UsePen();
    c_.Line(X(curX), Y(curY), X(x), Y(y));
    curX = x;
    curY = y;
  }
  void Poly(const std::vector<CanvasPoint>& pts, bool closed) {
    if (pts.size() < 2) return;
    if (closed) {
      UseShapeTools();
      c_.Polygon(pts);
    } else {
      UsePen();
      c_.Polyline(pts);
    }
  }
  void Rectangle(double l, double t, double r, double b) {
    UseShapeTools();
    const TfrRect rect = R(l, t, r, b);
    c_.Polygon({{rect.Left, rect.Top}, {rect.Right, rect.Top}, {rect.Right, rect.Bottom}, {rect.Left, rect.Bottom}});
  }
  void Ellipse(double l, double t, double r, double b) {
    UseShapeTools();
    c_.Ellipse(R(l, t, r, b));
  }
  // A rectangle whose corners are quarters of an ellipse cw × ch (logical
  // units), as a polygon of short chords; no rounding is a plain rectangle.
  void RoundRect(double l, double t, double r, double b, double cw, double ch) {
    TfrRect rect = R(l, t, r, b);
    if (rect.Left > rect.Right) std::swap(rect.Left, rect.Right);
    if (rect.Top > rect.Bottom) std::swap(rect.Top, rect.Bottom);
    const double rx = std::min(std::abs(cw) * ScaleX(), static_cast<double>(rect.Right - rect.Left)) / 2;
    const double ry = std::min(std::abs(ch) * ScaleY(), static_cast<double>(rect.Bottom - rect.Top)) / 2;
    if (rx < 1 || ry < 1) {
      Rectangle(l, t, r, b);
      return;
    }
    UseShapeTools();
    constexpr int kChords = 8;  // per corner
    const double pi = std::acos(-1.0);
    // Corner centres clockwise from the top right, each with its quarter.
    const double cx[4] = {rect.Right - rx, rect.Right - rx, rect.Left + rx, rect.Left + rx};
    const double cy[4] = {rect.Top + ry, rect.Bottom - ry, rect.Bottom - ry, rect.Top + ry};
    std::vector<CanvasPoint> pts;
    for (int corner = 0; corner < 4; ++corner)
      for (int i = 0; i <= kChords; ++i) {
        const double a = -pi / 2 + (corner + static_cast<double>(i) / kChords) * pi / 2;
        pts.push_back({RoundHalfEven(cx[corner] + rx * std::cos(a)), RoundHalfEven(cy[corner] + ry * std::sin(a))});
      }
    c_.Polygon(pts);
  }
  void Text(double x, double y, const std::string& text, const TfrRect* opaqueRect) {
    if (opaqueRect) {
      c_.SetBrush(CanvasBrush{bkColor, false});
      c_.FillRect(*opaqueRect);
    }
    if (text.empty()) return;
    CanvasFont f = font.font;
    f.Color = textColor;
    const double h = std::abs(font.fontHeight) * ScaleY();
    if (font.fontHeight > 0) {
      // A cell height: the em is the cell less what the face puts around it.
      c_.SetFont(f);
      const FaceSet& faces = c_.Measure().Faces();
      const double cell = faces.AscenderUnits() + faces.DescenderUnits();
      f.PixelHeight = std::max(1, RoundHalfEven(h * faces.UnitsPerEm() / (cell > 0 ? cell : faces.UnitsPerEm())));
    } else {
      f.PixelHeight = std::max(1, RoundHalfEven(h == 0 ? 12 * ScaleY() : h));
    }
    c_.SetFont(f);
    c_.SetOpaque(false);
    c_.SetCharExtra(0);
    int px = X(x), py = Y(y);
    const int width = c_.TextWidth(text);
    const int ascent = Round64(c_.Measure().Ascent64());
    const int cell = Round64(std::int64_t{c_.Measure().Ascent64()} + c_.Measure().Descent64());
    if (f.Escapement != 900) {
      if ((textAlign & 6) == 6) px -= width / 2;
      else if (textAlign & 2) px -= width;
      if ((textAlign & 24) == 24) py -= ascent;
      else if (textAlign & 8) py -= cell;
    }
    c_.TextOut(px, py, text);
  }
  void Image(const TfrRect& dest, std::optional<CanvasImage> image, int xSrc, int ySrc, int cxSrc, int cySrc) {
    if (!image || !c_.WantsImages()) return;
    // Only the source rectangle (counted from the bottom row of the bitmap)
    // is shown.
    if (cxSrc > 0 && cySrc > 0 && (xSrc != 0 || ySrc != 0 || cxSrc != image->Width || cySrc != image->Height)) {
      const int top = image->Height - ySrc - cySrc;
      if (xSrc < 0 || top < 0 || xSrc + cxSrc > image->Width || top + cySrc > image->Height) return;
      CanvasImage part;
      part.Width = cxSrc;
      part.Height = cySrc;
      part.Rgba.resize(static_cast<std::size_t>(cxSrc) * cySrc * 4);
      for (int row = 0; row < cySrc; ++row)
        std::memcpy(&part.Rgba[static_cast<std::size_t>(row) * cxSrc * 4],
                    &image->Rgba[(static_cast<std::size_t>(top + row) * image->Width + xSrc) * 4],
                    static_cast<std::size_t>(cxSrc) * 4);
      image = std::move(part);
    }
    c_.StretchImage(dest, *image);
  }

  Canvas& canvas() { return c_; }

 private:
  // EMF: logical units to reference-device pixels by the map mode.
  double ToReference(double v, bool horizontal) const {
    const double org = horizontal ? map.winOrgX : map.winOrgY;
    const double vpOrg = horizontal ? map.vpOrgX : map.vpOrgY;
    const double perMm = horizontal ? pxPerMmX : pxPerMmY;
    const double flip = horizontal ? 1 : -1;
    switch (map.mode) {
      case 2: return (v - org) * perMm / 10 * flip + vpOrg;     // LOMETRIC
      case 3: return (v - org) * perMm / 100 * flip + vpOrg;    // HIMETRIC
      case 4: return (v - org) * perMm * 0.254 * flip + vpOrg;  // LOENGLISH
      case 5: return (v - org) * perMm * 0.0254 * flip + vpOrg; // HIENGLISH
      case 6: return (v - org) * perMm * 25.4 / 1440 * flip + vpOrg;  // TWIPS
      case 7:
      case 8: {
        const double wExt = horizontal ? map.winExtX : map.winExtY;
        const double vExt = horizontal ? map.vpExtX : map.vpExtY;
        return (v - org) * (wExt != 0 ? vExt / wExt : 1) + vpOrg;
      }
      default: return v - org + vpOrg;
    }
  }

  Canvas& c_;
  TfrRect area_;
  double frameL_ = 0, frameT_ = 0, frameW_ = 1, frameH_ = 1;
};

// The records of an EMF (emf_records.cpp) and of a WMF, placeable or not
// (wmf_records.cpp), played into the player.
void PlayEmf(Player& pl, std::string_view d);
void PlayWmf(Player& pl, std::string_view d);

}  // namespace talven::metafile
