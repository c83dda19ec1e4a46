// Playing the records of a WMF, placeable (its frame in the placeable
// header) or not (a frame of 1000 × 1000): each record by what it does
// (drawing state, objects, shapes, text, bitmaps). The window maps straight
// onto the area.
#include "report/render/images.h"
#include "report/render/metafile/gdi_player.h"

namespace talven::metafile {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

// One record being played: its function and its parameter words.
struct WmfRecord {
  std::uint16_t function;
  Bytes r;
  std::size_t params;  // parameter words the record holds
  std::int16_t P16(std::size_t i) const { return r.I16(6 + i * 2); }  // the i-th parameter word
};

// The frame, the object table, and where the first record starts.
std::size_t ReadWmfHeader(Player& pl, std::string_view d) {
  Bytes h{d};
  std::size_t at = 0;
  pl.windowToArea = true;
  if (h.U32(0) == kPlaceableKey) {
    pl.SetFrame(h.I16(6), h.I16(8), h.I16(10), h.I16(12));
    at = 22;
  } else {
    pl.SetFrame(0, 0, 1000, 1000);
  }
  // The standard header: type, header size in words, version, size, objects.
  const std::size_t headerWords = h.U16(at + 2);
  const std::uint16_t objectCount = h.U16(at + 10);
  pl.objects.assign(objectCount, GdiObject{});
  pl.Reset();
  return at + std::max<std::size_t>(headerWords, 9) * 2;
}

// Window, saved states, colours and modes.
bool PlayWmfState(Player& pl, const WmfRecord& w) {
  switch (w.function) {
    case 0x020B: pl.map.winOrgY = w.P16(0); pl.map.winOrgX = w.P16(1); return true;
    case 0x020C:
      pl.map.winExtY = w.P16(0) != 0 ? w.P16(0) : 1;
      pl.map.winExtX = w.P16(1) != 0 ? w.P16(1) : 1;
      pl.map.windowSet = true;
      return true;
    case 0x001E: pl.Save(); return true;
    case 0x0127: pl.Restore(w.P16(0)); return true;
    case 0x0209: pl.textColor = ColorOf(w.r.U32(6)); return true;
    case 0x0201: pl.bkColor = ColorOf(w.r.U32(6)); return true;
    case 0x0102: pl.opaque = w.r.U16(6) == 2; return true;
    case 0x012E: pl.textAlign = w.r.U16(6); return true;
    default: return false;
  }
}

// A created object goes into the first free slot of the table.
void Place(Player& pl, const GdiObject& o) {
  for (GdiObject& slot : pl.objects)
    if (slot.kind == GdiObject::None) {
      slot = o;
      return;
    }
}

// The object a create record describes; none for a record that creates
// nothing.
std::optional<GdiObject> CreatedObject(const WmfRecord& w) {
  const Bytes& r = w.r;
  GdiObject o;
  switch (w.function) {
    case 0x02FA:
      o.kind = GdiObject::Pen;
      o.pen = CanvasPen{ColorOf(r.U32(12)), w.P16(1), PenStyleOf(r.U16(6))};
      return o;
    case 0x02FC:
      o.kind = GdiObject::Brush;
      o.brush = CanvasBrush{ColorOf(r.U32(8)), r.U16(6) == 1};
      return o;
    case 0x02FB: {
      o.kind = GdiObject::Font;
      o.fontHeight = w.P16(0);
      o.font.Escapement = w.P16(2) == 900 ? 900 : 0;
      o.font.Style = static_cast<std::uint16_t>((w.P16(4) >= 600 ? 2 : 0) | (r.U8(16) ? 1 : 0) | (r.U8(17) ? 4 : 0) |
                                                (r.U8(18) ? 8 : 0));
      o.font.Charset = r.U8(19);
      const std::string_view face = r.d.substr(std::min<std::size_t>(24, r.d.size()));
      o.font.Name = std::string(face.substr(0, std::min(face.find('\0'), std::size_t{32})));
      return o;
    }
    case 0x00F7:  // palette, region and pattern brushes: kept as slots only
    case 0x06FF:
    case 0x01F9:
    case 0x0142:
      o.kind = GdiObject::Other;
      return o;
    default: return std::nullopt;
  }
}

// Objects created, selected and deleted.
bool PlayWmfObject(Player& pl, const WmfRecord& w) {
  if (const std::optional<GdiObject> created = CreatedObject(w)) {
    Place(pl, *created);
    return true;
  }
  switch (w.function) {
    case 0x012D: {
      const std::uint16_t index = w.r.U16(6);
      if (index < pl.objects.size()) pl.Select(pl.objects[index]);
      return true;
    }
    case 0x01F0: {
      const std::uint16_t index = w.r.U16(6);
      if (index < pl.objects.size()) pl.objects[index] = GdiObject{};
      return true;
    }
    default: return false;
  }
}

// Polylines and polygons: a point count, then the points.
void PlayWmfPoly(Player& pl, const WmfRecord& w) {
  const std::size_t n = static_cast<std::uint16_t>(w.P16(0));
  if (1 + 2 * n > w.params) return;
  std::vector<CanvasPoint> pts;
  for (std::size_t i = 0; i < n; ++i) pts.push_back(pl.P(w.P16(1 + 2 * i), w.P16(2 + 2 * i)));
  pl.Poly(pts, w.function == 0x0324);
}

// Several polygons: their point counts, then their points.
void PlayWmfPolyPolygon(Player& pl, const WmfRecord& w) {
  const std::size_t polys = static_cast<std::uint16_t>(w.P16(0));
  if (1 + polys > w.params) return;
  std::size_t next = 1 + polys;
  for (std::size_t k = 0; k < polys; ++k) {
    const std::size_t n = static_cast<std::uint16_t>(w.P16(1 + k));
    if (next + 2 * n > w.params) break;
    std::vector<CanvasPoint> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back(pl.P(w.P16(next + 2 * i), w.P16(next + 2 * i + 1)));
    pl.Poly(pts, true);
    next += 2 * n;
  }
}

// Lines, polylines, polygons, rectangles and ellipses (parameters come last
// first).
bool PlayWmfShape(Player& pl, const WmfRecord& w) {
  switch (w.function) {
    case 0x0214: pl.curY = w.P16(0); pl.curX = w.P16(1); return true;
    case 0x0213: pl.LineTo(w.P16(1), w.P16(0)); return true;
    case 0x0325:
    case 0x0324: PlayWmfPoly(pl, w); return true;
    case 0x0538: PlayWmfPolyPolygon(pl, w); return true;
    case 0x041B: pl.Rectangle(w.P16(3), w.P16(2), w.P16(1), w.P16(0)); return true;
    case 0x061C:  // corners first
      pl.RoundRect(w.P16(5), w.P16(4), w.P16(3), w.P16(2), w.P16(1), w.P16(0));
      return true;
    case 0x0418: pl.Ellipse(w.P16(3), w.P16(2), w.P16(1), w.P16(0)); return true;
    default: return false;
  }
}

// Text, on an opaque rectangle when the options ask for one.
bool PlayWmfText(Player& pl, const WmfRecord& w) {
  const Bytes& r = w.r;
  switch (w.function) {
    case 0x0521: {
      const std::size_t n = static_cast<std::uint16_t>(w.P16(0));
      const std::size_t words = (n + 1) / 2;
      if (1 + words + 2 > w.params) return true;
      const std::string text(r.d.substr(8, n));
      pl.Text(w.P16(1 + words + 1), w.P16(1 + words), text, nullptr);
      return true;
    }
    case 0x0A32: {
      const int y = w.P16(0), x = w.P16(1);
      const std::size_t n = static_cast<std::uint16_t>(w.P16(2));
      const std::uint16_t options = r.U16(12);
      std::size_t textAt = 14;
      TfrRect opaqueRect;
      const bool hasRect = (options & 6) != 0;
      if (hasRect) {
        opaqueRect = pl.R(r.I16(14), r.I16(16), r.I16(18), r.I16(20));
        textAt += 8;
      }
      if (textAt + n > r.d.size()) return true;
      pl.Text(x, y, std::string(r.d.substr(textAt, n)), hasRect && (options & 2) ? &opaqueRect : nullptr);
      return true;
    }
    default: return false;
  }
}

// Device-independent bitmaps stretched or copied into a rectangle.
bool PlayWmfBitmap(Player& pl, const WmfRecord& w) {
  const std::string_view rec = w.r.d;
  switch (w.function) {
    case 0x0F43: {  // StretchDIB: rop, usage, src h, w, y, x, dest h, w, y, x, bitmap
      if (w.params < 11) return true;
      const TfrRect dest = pl.R(w.P16(10), w.P16(9), w.P16(10) + w.P16(8), w.P16(9) + w.P16(7));
      pl.Image(dest, DecodeDib(rec.substr(28)), w.P16(6), w.P16(5), w.P16(4), w.P16(3));
      return true;
    }
    case 0x0B41: {  // DIBStretchBlt: rop, src h, w, y, x, dest h, w, y, x, bitmap
      if (w.params < 10 || rec.size() <= 26) return true;
      const TfrRect dest = pl.R(w.P16(9), w.P16(8), w.P16(9) + w.P16(7), w.P16(8) + w.P16(6));
      pl.Image(dest, DecodeDib(rec.substr(26)), w.P16(5), w.P16(4), w.P16(3), w.P16(2));
      return true;
    }
    case 0x0940: {  // DIBBitBlt: rop, src y, x, h, w, dest y, x, bitmap
      if (w.params < 8 || rec.size() <= 22) return true;
      const TfrRect dest = pl.R(w.P16(7), w.P16(6), w.P16(7) + w.P16(5), w.P16(6) + w.P16(4));
      pl.Image(dest, DecodeDib(rec.substr(22)), w.P16(3), w.P16(2), w.P16(5), w.P16(4));
      return true;
    }
    default: return false;
  }
}

}  // namespace

void PlayWmf(Player& pl, std::string_view d) {
  std::size_t at = ReadWmfHeader(pl, d);
  const Bytes h{d};
  while (at + 6 <= d.size()) {
    const std::uint64_t words = h.U32(at);
    const std::uint16_t function = h.U16(at + 4);
    if (words < 3 || words * 2 > d.size() - at) break;
    const Bytes r{d.substr(at, static_cast<std::size_t>(words * 2))};
    at += static_cast<std::size_t>(words * 2);
    if (function == 0x0000) return;  // end
    const WmfRecord w{function, r, (r.d.size() - 6) / 2};
    // Anything else is not drawn here.
    if (!PlayWmfState(pl, w) && !PlayWmfObject(pl, w) && !PlayWmfShape(pl, w) && !PlayWmfText(pl, w))
      PlayWmfBitmap(pl, w);
  }
}

}  // namespace talven::metafile
