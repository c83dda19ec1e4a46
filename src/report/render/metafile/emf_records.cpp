// Playing the records of an EMF: the header's frame and object table, then
// each record by what it does (drawing state, objects, shapes, text,
// bitmaps). Records the EMF checks of libuemf refuse are passed over.
#include <uemf.h>
#include <uemf_safe.h>

#include "report/render/images.h"
#include "report/render/metafile/gdi_player.h"

namespace talven::metafile {

namespace {

// One record being played.
struct EmfRecord {
  std::uint32_t type;
  std::string_view rec;
  Bytes r;
};

// The frame (0.01 mm) in reference-device pixels and the object table the
// header asks for.
void ReadEmfHeader(Player& pl, std::string_view d) {
  Bytes h{d};
  const double devX = h.I32(72), devY = h.I32(76), mmX = h.I32(80), mmY = h.I32(84);
  if (devX > 0 && mmX > 0) pl.pxPerMmX = devX / mmX;
  if (devY > 0 && mmY > 0) pl.pxPerMmY = devY / mmY;
  pl.SetFrame(h.I32(24) * pl.pxPerMmX / 100, h.I32(28) * pl.pxPerMmY / 100, h.I32(32) * pl.pxPerMmX / 100,
              h.I32(36) * pl.pxPerMmY / 100);
  pl.objects.assign(std::min<std::uint32_t>(h.U16(56), 65535), GdiObject{});
  pl.Reset();
}

// Mapping, saved states, colours and modes.
bool PlayEmfState(Player& pl, const EmfRecord& e) {
  const Bytes& r = e.r;
  switch (e.type) {
    case U_EMR_SETMAPMODE: pl.map.mode = r.I32(8); return true;
    case U_EMR_SETWINDOWEXTEX:
      pl.map.winExtX = r.I32(8);
      pl.map.winExtY = r.I32(12);
      pl.map.windowSet = true;
      return true;
    case U_EMR_SETWINDOWORGEX: pl.map.winOrgX = r.I32(8); pl.map.winOrgY = r.I32(12); return true;
    case U_EMR_SETVIEWPORTEXTEX: pl.map.vpExtX = r.I32(8); pl.map.vpExtY = r.I32(12); return true;
    case U_EMR_SETVIEWPORTORGEX: pl.map.vpOrgX = r.I32(8); pl.map.vpOrgY = r.I32(12); return true;
    case U_EMR_SAVEDC: pl.Save(); return true;
    case U_EMR_RESTOREDC: pl.Restore(r.I32(8)); return true;
    case U_EMR_SETTEXTCOLOR: pl.textColor = ColorOf(r.U32(8)); return true;
    case U_EMR_SETBKCOLOR: pl.bkColor = ColorOf(r.U32(8)); return true;
    case U_EMR_SETBKMODE: pl.opaque = r.U32(8) == 2; return true;
    case U_EMR_SETTEXTALIGN: pl.textAlign = r.U32(8); return true;
    default: return false;
  }
}

// The object at the index of the table. A metafile that counts its handles
// short still gets the objects it creates (up to the format's 65535).
GdiObject* ObjectAt(Player& pl, const EmfRecord& e, std::uint32_t index) {
  if (index >= pl.objects.size() && index < 65536 && e.type != U_EMR_SELECTOBJECT && e.type != U_EMR_DELETEOBJECT)
    pl.objects.resize(index + 1);
  return index < pl.objects.size() ? &pl.objects[index] : nullptr;
}

// Pens, brushes and fonts created, selected and deleted.
bool PlayEmfObject(Player& pl, const EmfRecord& e) {
  const Bytes& r = e.r;
  switch (e.type) {
    case U_EMR_CREATEPEN:
      if (GdiObject* o = ObjectAt(pl, e, r.U32(8))) {
        o->kind = GdiObject::Pen;
        o->pen = CanvasPen{ColorOf(r.U32(24)), r.I32(16), PenStyleOf(r.U32(12))};
      }
      return true;
    case U_EMR_EXTCREATEPEN:
      if (GdiObject* o = ObjectAt(pl, e, r.U32(8))) {
        o->kind = GdiObject::Pen;
        o->pen = CanvasPen{ColorOf(r.U32(40)), static_cast<int>(r.U32(32)), PenStyleOf(r.U32(28))};
      }
      return true;
    case U_EMR_CREATEBRUSHINDIRECT:
      if (GdiObject* o = ObjectAt(pl, e, r.U32(8))) {
        o->kind = GdiObject::Brush;
        o->brush = CanvasBrush{ColorOf(r.U32(16)), r.U32(12) == 1};
      }
      return true;
    case U_EMR_EXTCREATEFONTINDIRECTW:
      if (GdiObject* o = ObjectAt(pl, e, r.U32(8))) {
        o->kind = GdiObject::Font;
        o->fontHeight = r.I32(12);
        o->font.Escapement = r.I32(20) == 900 ? 900 : 0;
        o->font.Style = static_cast<std::uint16_t>((r.I32(28) >= 600 ? 2 : 0) | (r.U8(32) ? 1 : 0) |
                                                   (r.U8(33) ? 4 : 0) | (r.U8(34) ? 8 : 0));
        o->font.Charset = r.U8(35);
        o->font.Name = Utf16ToGbk(e.rec.substr(std::min<std::size_t>(40, e.rec.size())), 32);
      }
      return true;
    case U_EMR_SELECTOBJECT: {
      const std::uint32_t index = r.U32(8);
      if (index & 0x80000000u) pl.SelectStock(index);
      else if (GdiObject* o = ObjectAt(pl, e, index)) pl.Select(*o);
      return true;
    }
    case U_EMR_DELETEOBJECT:
      if (GdiObject* o = ObjectAt(pl, e, r.U32(8))) *o = GdiObject{};
      return true;
    default: return false;
  }
}

// `count` points from the offset, 16-bit (small) or 32-bit pairs; none when
// the record is too short for them.
std::vector<CanvasPoint> EmfPoints(const Player& pl, const EmfRecord& e, std::size_t from, bool small,
                                   std::size_t count) {
  std::vector<CanvasPoint> pts;
  const std::size_t step = small ? 4 : 8;
  if (count > (e.rec.size() - std::min(e.rec.size(), from)) / step) return pts;
  pts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t p = from + i * step;
    pts.push_back(small ? pl.P(e.r.I16(p), e.r.I16(p + 2)) : pl.P(e.r.I32(p), e.r.I32(p + 4)));
  }
  return pts;
}

// Several polylines or polygons: their point counts, then their points.
void PlayEmfPolyPoly(Player& pl, const EmfRecord& e) {
  const bool small = e.type == U_EMR_POLYPOLYLINE16 || e.type == U_EMR_POLYPOLYGON16;
  const bool closed = e.type == U_EMR_POLYPOLYGON16 || e.type == U_EMR_POLYPOLYGON;
  const std::uint32_t polys = e.r.U32(24);
  if (polys > e.rec.size() / 4) return;
  std::size_t from = 32 + std::size_t{polys} * 4;
  for (std::uint32_t i = 0; i < polys; ++i) {
    const std::uint32_t n = e.r.U32(32 + std::size_t{i} * 4);
    auto pts = EmfPoints(pl, e, from, small, n);
    if (pts.size() != n) break;
    pl.Poly(pts, closed);
    from += std::size_t{n} * (small ? 4 : 8);
  }
}

// Lines, polylines, polygons, rectangles and ellipses.
bool PlayEmfShape(Player& pl, const EmfRecord& e) {
  const Bytes& r = e.r;
  switch (e.type) {
    case U_EMR_MOVETOEX: pl.curX = r.I32(8); pl.curY = r.I32(12); return true;
    case U_EMR_LINETO: pl.LineTo(r.I32(8), r.I32(12)); return true;
    case U_EMR_POLYLINE16: pl.Poly(EmfPoints(pl, e, 28, true, r.U32(24)), false); return true;
    case U_EMR_POLYGON16: pl.Poly(EmfPoints(pl, e, 28, true, r.U32(24)), true); return true;
    case U_EMR_POLYLINE: pl.Poly(EmfPoints(pl, e, 28, false, r.U32(24)), false); return true;
    case U_EMR_POLYGON: pl.Poly(EmfPoints(pl, e, 28, false, r.U32(24)), true); return true;
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16:
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON: PlayEmfPolyPoly(pl, e); return true;
    case U_EMR_RECTANGLE: pl.Rectangle(r.I32(8), r.I32(12), r.I32(16), r.I32(20)); return true;
    case U_EMR_ROUNDRECT: pl.RoundRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20), r.I32(24), r.I32(28)); return true;
    case U_EMR_ELLIPSE: pl.Ellipse(r.I32(8), r.I32(12), r.I32(16), r.I32(20)); return true;
    default: return false;
  }
}

// Text in UTF-16 or in the program's encoding, on an opaque rectangle when
// the options ask for one.
bool PlayEmfText(Player& pl, const EmfRecord& e) {
  if (e.type != U_EMR_EXTTEXTOUTW && e.type != U_EMR_EXTTEXTOUTA) return false;
  const Bytes& r = e.r;
  const std::uint32_t chars = r.U32(44), offString = r.U32(48), options = r.U32(52);
  const bool wide = e.type == U_EMR_EXTTEXTOUTW;
  if (offString > e.rec.size() || chars > (e.rec.size() - offString) / (wide ? 2 : 1)) return true;
  const std::string text =
      wide ? Utf16ToGbk(e.rec.substr(offString), chars) : std::string(e.rec.substr(offString, chars));
  TfrRect opaqueRect;
  const bool opaque = (options & 2) != 0 && (options & 0x100) == 0;
  if (opaque) opaqueRect = pl.R(r.I32(56), r.I32(60), r.I32(64), r.I32(68));
  pl.Text(r.I32(36), r.I32(40), text, opaque ? &opaqueRect : nullptr);
  return true;
}

// Device-independent bitmaps stretched or copied into a rectangle.
bool PlayEmfBitmap(Player& pl, const EmfRecord& e) {
  const Bytes& r = e.r;
  switch (e.type) {
    case U_EMR_STRETCHDIBITS: {
      const TfrRect dest = pl.R(r.I32(24), r.I32(28), r.I32(24) + r.I32(72), r.I32(28) + r.I32(76));
      pl.Image(dest, DecodeDibParts(e.rec, r.U32(48), r.U32(56)), r.I32(32), r.I32(36), r.I32(40), r.I32(44));
      return true;
    }
    case U_EMR_SETDIBITSTODEVICE: {
      const TfrRect dest = pl.R(r.I32(24), r.I32(28), r.I32(24) + r.I32(40), r.I32(28) + r.I32(44));
      pl.Image(dest, DecodeDibParts(e.rec, r.U32(48), r.U32(56)), r.I32(32), r.I32(36), r.I32(40), r.I32(44));
      return true;
    }
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT: {
      const TfrRect dest = pl.R(r.I32(24), r.I32(28), r.I32(24) + r.I32(32), r.I32(28) + r.I32(36));
      if (r.U32(88) == 0) {
        // No bitmap: the rectangle is filled with the brush.
        pl.canvas().SetBrush(pl.brush.brush);
        pl.canvas().FillRect(dest);
        return true;
      }
      const int cx = e.type == U_EMR_STRETCHBLT ? r.I32(100) : r.I32(32);
      const int cy = e.type == U_EMR_STRETCHBLT ? r.I32(104) : r.I32(36);
      pl.Image(dest, DecodeDibParts(e.rec, r.U32(84), r.U32(92)), r.I32(44), r.I32(48), cx, cy);
      return true;
    }
    default: return false;
  }
}

}  // namespace

void PlayEmf(Player& pl, std::string_view d) {
  ReadEmfHeader(pl, d);
  const Bytes h{d};
  std::size_t at = 0;
  while (at + 8 <= d.size()) {
    const char* record = d.data() + at;
    const std::uint32_t type = h.U32(at), size = h.U32(at + 4);
    if (size < 8 || size % 4 != 0 || size > d.size() - at) break;
    const EmfRecord e{type, d.substr(at, size), Bytes{d.substr(at, size)}};
    at += size;
    if (type == U_EMR_EOF) break;
    // A font record may stop after the plain logical font (92 bytes), which
    // the record check takes for short.
    if (type == U_EMR_EXTCREATEFONTINDIRECTW ? size < 104 : type != U_EMR_HEADER && !U_emf_record_safe(record))
      continue;
    // Anything else is not drawn here.
    if (!PlayEmfState(pl, e) && !PlayEmfObject(pl, e) && !PlayEmfShape(pl, e) && !PlayEmfText(pl, e))
      PlayEmfBitmap(pl, e);
  }
}

}  // namespace talven::metafile
