/*
 * Draws report shapes, pictures and text into an RGBA pixel buffer and encodes the result as a
 * PNG. Every drawing path ends in Blend, which checks the image bounds and the canvas's clip
 * rectangle and mixes a colour in by an alpha from 0 to 255, so clipping is applied in one place.
 * Polygon and Ellipse fill row spans through FillSpan and then trace their outline with Line under
 * the current pen. DrawText renders each glyph with FreeType and narrows the clip to the text's
 * own rectangle while it draws. EncodePng writes the buffer as an unfiltered, deflated PNG.
 */
#include "report/export/pixel_canvas.h"

#include <ft2build.h>
#include FT_SYNTHESIS_H
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "report/render/font_faces.h"

namespace talven {

// Negative sizes give an empty image. Every pixel's alpha byte starts at 255, and Blend only
// writes the colour bytes, so the image stays opaque.
PixelCanvas::PixelCanvas(TextMetrics& metrics, int width, int height, TColor background) : Canvas(metrics) {
  image_.Width = std::max(width, 0);
  image_.Height = std::max(height, 0);
  image_.Rgba.resize(static_cast<std::size_t>(image_.Width) * image_.Height * 4);
  const Rgb c = ColorToRgb(background);
  // One pixel, then what is filled so far copied onto the rest, doubling.
  std::uint8_t* bytes = image_.Rgba.data();
  const std::size_t size = image_.Rgba.size();
  if (size == 0) return;
  const std::uint8_t pixel[4] = {c.R, c.G, c.B, 255};
  std::memcpy(bytes, pixel, 4);
  // Each pass copies min(done, size - done) bytes from the start, so the source never overlaps the
  // destination; a 3-pixel image of 12 bytes copies 4 bytes (done 8), then 4 more (done 12).
  for (std::size_t done = 4; done < size;) {
    const std::size_t n = std::min(done, size - done);
    std::memcpy(bytes + done, bytes, n);
    done += n;
  }
}

// Right and Bottom of the clip are exclusive, as are the image's Width and Height.
bool PixelCanvas::Inside(int x, int y) const {
  if (x < 0 || y < 0 || x >= image_.Width || y >= image_.Height) return false;
  if (const auto& clip = ClipRect()) return x >= clip->Left && x < clip->Right && y >= clip->Top && y < clip->Bottom;
  return true;
}

// Alpha 255 or more writes the colour outright. Below that each channel is rounded to nearest:
// over 200 on under 100 at alpha 128 gives (25600 + 12700 + 127) / 255 = 150.
void PixelCanvas::Blend(int x, int y, Rgb c, int alpha) {
  if (alpha <= 0 || !Inside(x, y)) return;
  std::uint8_t* p = &image_.Rgba[(static_cast<std::size_t>(y) * image_.Width + x) * 4];
  if (alpha >= 255) {
    p[0] = c.R, p[1] = c.G, p[2] = c.B;
    return;
  }
  auto mix = [alpha](std::uint8_t under, std::uint8_t over) {
    return static_cast<std::uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
  };
  p[0] = mix(p[0], c.R), p[1] = mix(p[1], c.G), p[2] = mix(p[2], c.B);
}

// The rectangle is clamped to the image first so the loops stay short; Blend still applies the
// clip.
void PixelCanvas::FillRect(const TfrRect& r) {
  if (Brush().Clear) return;
  const Rgb c = ColorToRgb(Brush().Color);
  const int x0 = std::max(r.Left, 0), x1 = std::min(r.Right, image_.Width);
  const int y0 = std::max(r.Top, 0), y1 = std::min(r.Bottom, image_.Height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Blend(x, y, c, 255);
}

namespace {

// Dash patterns in pixels, on and off in turn, as the frame styles draw.
const std::vector<int>& PatternOf(PenStyle style) {
  // The solid pattern is empty, which PatternOn treats as always on.
  static const std::vector<int> solid, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PenStyle::Dash: return dash;
    case PenStyle::Dot: return dot;
    case PenStyle::DashDot: return dashDot;
    case PenStyle::DashDotDot: return dashDotDot;
    default: return solid;
  }
}

// `step` counts pixels from the line's start, taken modulo the pattern's period; even entries are
// on. For dashDot (period 24), step 13 leaves 13 - 9 = 4, which falls in the 6 off pixels.
bool PatternOn(const std::vector<int>& pattern, int step) {
  if (pattern.empty()) return true;
  int period = 0;
  for (int v : pattern) period += v;
  int at = step % period;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (at < pattern[i]) return i % 2 == 0;
    at -= pattern[i];
  }
  return true;
}

}  // namespace

void PixelCanvas::Line(int x1, int y1, int x2, int y2) {
  const CanvasPen& pen = Pen();
  if (pen.Style == PenStyle::Clear) return;
  const Rgb c = ColorToRgb(pen.Color);
  // The pen is a square of width by width pixels around each point: width 4 covers x - 1 to x + 2,
  // width 3 covers x - 1 to x + 1.
  const int width = std::max(pen.Width, 1);
  const int before = (width - 1) / 2;
  const std::vector<int>& pattern = PatternOf(pen.Style);
  // Bresenham; the end point is left out, as on every canvas.
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy, x = x1, y = y1;
  // The loop stops on reaching the end point, so a zero-length line draws nothing. The dash step
  // advances once per drawn position, whether the move is straight or diagonal.
  for (int step = 0; x != x2 || y != y2; ++step) {
    if (PatternOn(pattern, step)) {
      for (int oy = 0; oy < width; ++oy)
        for (int ox = 0; ox < width; ++ox) Blend(x - before + ox, y - before + oy, c, 255);
    }
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

// Nearest-neighbour sampling: the source column is (x - Left) * image.Width / w, in 64 bits so
// large sizes cannot overflow; a 200-pixel target over a 100-pixel source maps offset 150 to
// column 75. The source alpha goes to Blend, so transparent source pixels leave the canvas as it
// was.
void PixelCanvas::StretchImage(const TfrRect& given, const CanvasImage& image) {
  // A rectangle given right to left or bottom up mirrors the picture.
  const bool mirrorX = given.Right < given.Left, mirrorY = given.Bottom < given.Top;
  const TfrRect r{std::min(given.Left, given.Right), std::min(given.Top, given.Bottom),
                  std::max(given.Left, given.Right), std::max(given.Top, given.Bottom)};
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  if (w <= 0 || h <= 0 || image.Width <= 0 || image.Height <= 0) return;
  const int x0 = std::max(r.Left, 0), x1 = std::min(r.Right, image_.Width);
  const int y0 = std::max(r.Top, 0), y1 = std::min(r.Bottom, image_.Height);
  for (int y = y0; y < y1; ++y) {
    int sy = static_cast<int>((static_cast<std::int64_t>(y - r.Top) * image.Height) / h);
    if (mirrorY) sy = image.Height - 1 - sy;
    for (int x = x0; x < x1; ++x) {
      int sx = static_cast<int>((static_cast<std::int64_t>(x - r.Left) * image.Width) / w);
      if (mirrorX) sx = image.Width - 1 - sx;
      const std::uint8_t* p = &image.Rgba[(static_cast<std::size_t>(sy) * image.Width + sx) * 4];
      Blend(x, y, Rgb{p[0], p[1], p[2]}, p[3]);
    }
  }
}

// x1 is exclusive, and the span is clamped to the image width.
void PixelCanvas::FillSpan(int y, int x0, int x1) {
  if (Brush().Clear) return;
  const Rgb c = ColorToRgb(Brush().Color);
  for (int x = std::max(x0, 0); x < std::min(x1, image_.Width); ++x) Blend(x, y, c, 255);
}

// Fewer than two points draws nothing. Each row is tested at its centre y + 0.5; an edge counts
// only when its ends lie on opposite sides of that line, which skips horizontal edges and counts a
// shared vertex once. The sorted crossings pair up into spans, and the last point joins the first.
void PixelCanvas::Polygon(const std::vector<CanvasPoint>& points) {
  if (points.size() < 2) return;
  // Even-odd fill through pixel centres, then the outline.
  int top = points[0].Y, bottom = points[0].Y;
  for (const CanvasPoint& p : points) top = std::min(top, p.Y), bottom = std::max(bottom, p.Y);
  std::vector<double> xs;
  for (int y = std::max(top, 0); y < std::min(bottom, image_.Height); ++y) {
    const double cy = y + 0.5;
    xs.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const CanvasPoint& a = points[i];
      const CanvasPoint& b = points[(i + 1) % points.size()];
      if ((a.Y <= cy) == (b.Y <= cy)) continue;
      xs.push_back(a.X + (cy - a.Y) * (b.X - a.X) / static_cast<double>(b.Y - a.Y));
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
      FillSpan(y, static_cast<int>(std::lround(xs[i])), static_cast<int>(std::lround(xs[i + 1])));
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    const CanvasPoint& a = points[i];
    const CanvasPoint& b = points[(i + 1) % points.size()];
    Line(a.X, a.Y, b.X, b.Y);
  }
}

void PixelCanvas::Ellipse(const TfrRect& r) {
  const double cx = (r.Left + r.Right) / 2.0, cy = (r.Top + r.Bottom) / 2.0;
  const double rx = (r.Right - r.Left) / 2.0, ry = (r.Bottom - r.Top) / 2.0;
  if (rx <= 0 || ry <= 0) return;
  for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, image_.Height); ++y) {
    const double dy = (y + 0.5 - cy) / ry;
    if (dy * dy > 1) continue;
    const double half = rx * std::sqrt(1 - dy * dy);
    FillSpan(y, static_cast<int>(std::lround(cx - half)), static_cast<int>(std::lround(cx + half)));
  }
  std::vector<CanvasPoint> outline;
  // The outline takes 2 * (rx + ry) segments, kept between 16 and 720. Its radius is half a pixel
  // smaller so it stays inside the rectangle, and i runs up to steps so the last point meets the
  // first.
  const int steps = std::clamp(static_cast<int>(2 * (rx + ry)), 16, 720);
  for (int i = 0; i <= steps; ++i) {
    const double t = 2 * 3.14159265358979323846 * i / steps;
    outline.push_back({static_cast<int>(std::lround(cx + (rx - 0.5) * std::cos(t))),
                       static_cast<int>(std::lround(cy + (ry - 0.5) * std::sin(t)))});
  }
  for (std::size_t i = 0; i + 1 < outline.size(); ++i)
    Line(outline[i].X, outline[i].Y, outline[i + 1].X, outline[i + 1].Y);
}

// Without a Measure nothing is drawn. Glyphs with index 0, an unknown face, a face that cannot be
// opened or sized, or a failed load or render are skipped. The text's clip is intersected with the
// current one and the saved clip is put back at the end.
void PixelCanvas::DrawText(const PlacedText& text) {
  if (text.Measure == nullptr) return;
  const FaceSet& faces = text.Measure->Faces();
  const Rgb c = ColorToRgb(text.Font.Color);
  const TextTurn turn = TurnOf(text.Font.Escapement);
  std::optional<TfrRect> saved = ClipRect();
  if (text.Clip) {
    TfrRect clip = *text.Clip;
    if (saved) {
      clip.Left = std::max(clip.Left, saved->Left), clip.Top = std::max(clip.Top, saved->Top);
      clip.Right = std::min(clip.Right, saved->Right), clip.Bottom = std::min(clip.Bottom, saved->Bottom);
    }
    SetClipRect(clip);
  }
  for (const PlacedChar& ch : text.Chars) {
    const FaceSet::Glyph& g = faces.Lookup(ch.Code);
    if (g.Index == 0 || g.Face >= faces.Faces().size()) continue;
    const FaceInfo& info = faces.Faces()[g.Face];
    FT_Face face = OpenFace(info.File, info.Index);
    if (face == nullptr || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(text.Measure->PixelHeight())) != 0)
      continue;
    // Turned counter-clockwise (the glyph's y runs up), after the shear of
    // a synthetic italic (about 11°) along the baseline.
    const FT_Fixed shear = info.SyntheticItalic ? 0x3333 : 0;
    const FT_Fixed cosine = turn.AlongX * 0x10000, sine = -turn.AlongY * 0x10000;
    // The matrix is the rotation multiplied by a horizontal shear, so unturned text with no
    // synthetic italic gets the identity.
    FT_Matrix m{cosine, FT_MulFix(cosine, shear) - sine, sine, FT_MulFix(sine, shear) + cosine};
    FT_Set_Transform(face, &m, nullptr);
    const bool loaded = FT_Load_Glyph(face, g.Index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0;
    if (loaded && info.SyntheticBold) FT_GlyphSlot_Embolden(face->glyph);
    const bool rendered = loaded && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
    // The transform is cleared after each glyph, whether rendering worked or not, so the face
    // keeps no transform.
    FT_Set_Transform(face, nullptr, nullptr);
    if (!rendered) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int ox = static_cast<int>(std::lround(ch.X)) + face->glyph->bitmap_left;
    // bitmap_top counts upward from the baseline while canvas y runs down, hence the subtraction.
    // Rows are stepped by pitch, and each coverage byte is used as the alpha.
    const int oy = static_cast<int>(std::lround(ch.Y)) - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row)
      for (unsigned col = 0; col < bm.width; ++col) {
        const int a = bm.buffer[static_cast<std::ptrdiff_t>(row) * bm.pitch + col];
        Blend(ox + static_cast<int>(col), oy + static_cast<int>(row), c, a);
      }
  }
  if (text.Clip) SetClipRect(saved);
}

namespace {

// PNG stores its integers big-endian.
void PutBe32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// The length counts only the data; the CRC covers the type and the data, read back from `out`
// starting at the type.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type, 4);
  out += data;
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  PutBe32(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(out.size() - start))));
}

}  // namespace

// The 13-byte header, one IDAT chunk holding the whole image compressed at level 6 (failure throws
// Error), then an empty IEND. A 2 by 1 image gives 9 raw bytes: one filter byte and 8 pixel bytes.
std::string EncodePng(const CanvasImage& image) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBe32(header, static_cast<std::uint32_t>(image.Width));
  PutBe32(header, static_cast<std::uint32_t>(image.Height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);
  // Each row starts with its filter byte (0, none).
  const std::size_t rowBytes = static_cast<std::size_t>(image.Width) * 4;
  std::string raw;
  raw.reserve((rowBytes + 1) * image.Height);
  for (int y = 0; y < image.Height; ++y) {
    raw.push_back('\0');
    raw.append(reinterpret_cast<const char*>(image.Rgba.data()) + y * rowBytes, rowBytes);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK)
    throw Error("PNG encoding failed");
  packed.resize(size);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace talven
