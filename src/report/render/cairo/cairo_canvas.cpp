/*
 * Draws report pages onto a cairo context for screen, print and PDF targets. Thin solid lines
 * parallel to an axis are not drawn at once but queued as rectangles ("bands"), indexed by
 * horizontal strips; side-by-side thin dashed lines build up into one pending wide stroke. Every
 * other drawing call first puts down the pending dashes and any queued bands it would cover, so
 * what was drawn first stays underneath; NewPage, a clip change and destruction put everything
 * down. RGBA images, JPEG pass-through surfaces (PDF only) and scaled fonts are cached for the
 * canvas's lifetime. Text is shown as glyph runs, one per face, with synthetic italic and bold
 * where the face has none.
 */
#include "report/render/cairo/cairo_canvas.h"

#include <cairo-ft.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/text.h"
#include "report/model/memo_view.h"
#include "report/render/font_faces.h"

namespace talven::viacairo {

namespace {

// The cairo face of a FreeType face, made once for the process: faces live
// as long as the process does (font_faces.h), and so do these.
cairo_font_face_t* CairoFace(FT_Face face) {
  // Shared by every canvas and never emptied, so each FreeType face gets exactly one cairo face.
  static std::map<FT_Face, cairo_font_face_t*> faces;
  auto it = faces.find(face);
  if (it != faces.end()) return it->second;
  cairo_font_face_t* f = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  return faces.emplace(face, f).first->second;
}

// Encodes one code point as 1 to 4 UTF-8 bytes chosen by its range; e.g. U+4E2D (below 0x10000)
// gives E4 B8 AD.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The normalised rectangle of r, and whether it runs right to left or
// bottom up (a mirrored picture).
struct Target {
  double x, y, w, h;
  bool flipX, flipY;
};

// Example: Left 100, Right 40 gives x 40, w 60, flipX true.
Target TargetOf(const TfrRect& r) {
  return Target{double(std::min(r.Left, r.Right)), double(std::min(r.Top, r.Bottom)),
                double(std::abs(r.Right - r.Left)), double(std::abs(r.Bottom - r.Top)), r.Right < r.Left,
                r.Bottom < r.Top};
}

// As many pixels as the decoding takes (256 MiB of 8-bit RGB).
constexpr std::int64_t kMaxJpegPixels = (256LL << 20) / 3;

// The destroy callback cairo calls for attached JPEG data; it matches the new[] in AttachJpeg.
void FreeBytes(void* data) { delete[] static_cast<unsigned char*>(data); }

// Attaches a copy of JPEG data to a surface.
bool AttachJpeg(cairo_surface_t* surface, const unsigned char* data, std::size_t size) {
  // cairo keeps the pointer for as long as the surface lives, so the data is copied; when
  // attaching fails cairo owns nothing and the copy is freed here.
  auto* copy = new unsigned char[size];
  std::memcpy(copy, data, size);
  if (cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, copy, size, FreeBytes, copy) == CAIRO_STATUS_SUCCESS)
    return true;
  delete[] copy;
  return false;
}

// Another picture surface with the same pixels and JPEG data.
cairo_surface_t* CopyPicture(cairo_surface_t* s) {
  // The same format and width give the same stride, so the whole pixel block is copied in one go;
  // flush before and mark_dirty after are needed because the data is written behind cairo's back.
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  cairo_surface_t* t = cairo_image_surface_create(cairo_image_surface_get_format(s), w, h);
  cairo_surface_flush(t);
  std::memcpy(cairo_image_surface_get_data(t), cairo_image_surface_get_data(s),
              std::size_t(cairo_image_surface_get_stride(s)) * h);
  cairo_surface_mark_dirty(t);
  const unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Without JPEG data, jpeg stays null and only the pixels are copied.
  cairo_surface_get_mime_data(s, CAIRO_MIME_TYPE_JPEG, &jpeg, &size);
  if (jpeg != nullptr) AttachJpeg(t, jpeg, size);
  return t;
}

}  // namespace

// Walks the markers from the start-of-image, skipping segments by their length, until the first
// frame header; true only for a Huffman-coded baseline, extended or progressive frame (C0 to C2)
// with 8-bit samples, 1 or 3 components and exactly the expected width and height.
bool JpegPassesThrough(std::string_view jpeg, int width, int height) {
  const auto* p = reinterpret_cast<const unsigned char*>(jpeg.data());
  const std::size_t n = jpeg.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  std::size_t i = 2;
  // Each step needs the two marker bytes and the two length bytes.
  while (i + 4 <= n) {
    if (p[i] != 0xFF) return false;
    const unsigned marker = p[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    // TEM and restart markers carry no length field.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
    // The big-endian length counts its own two bytes, so the next marker is at i + 2 + length; a
    // 3-component frame header has length 8 + 3 * 3 = 17.
    const std::size_t length = std::size_t{p[i + 2]} << 8 | p[i + 3];
    if (length < 2 || i + 2 + length > n) return false;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (marker > 0xC2 || length < 8) return false;  // lossless, hierarchical or arithmetic coding
      // length >= 8 guarantees that bytes i+4 through i+9 lie inside the segment.
      const unsigned precision = p[i + 4];
      const int h = p[i + 5] << 8 | p[i + 6];
      const int w = p[i + 7] << 8 | p[i + 8];
      const unsigned components = p[i + 9];
      return precision == 8 && (components == 1 || components == 3) && w == width && h == height && w > 0 && h > 0;
    }
    i += 2 + length;
  }
  // The data ran out before any frame header.
  return false;
}

// Whether the target is a PDF surface is decided once here; only then does StretchJpeg pass JPEG
// data through.
CairoCanvas::CairoCanvas(cairo_t* cr, TextMetrics& metrics, int resolution)
    : Canvas(metrics),
      cr_(cr),
      resolution_(resolution),
      pdf_(cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_PDF),
      options_(cairo_font_options_create()) {
  cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
  // Glyphs keep grey antialiasing while shapes (below) get none.
  cairo_font_options_set_antialias(options_, CAIRO_ANTIALIAS_GRAY);
  // Shapes are placed pixel for pixel by the frame rules.
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

// Queued bands and dashes go down before the caches are released.
CairoCanvas::~CairoCanvas() {
  Flush();
  for (auto& [key, font] : fonts_) cairo_scaled_font_destroy(font);
  for (auto& [key, s] : jpegs_) cairo_surface_destroy(s);
  for (auto& [key, s] : images_) cairo_surface_destroy(s);
  cairo_font_options_destroy(options_);
}

void CairoCanvas::SetColor(TColor color) {
  const Rgb c = ColorToRgb(color);
  cairo_set_source_rgb(cr_, c.R / 255.0, c.G / 255.0, c.B / 255.0);
}

// Queued drawing was made under the old clip, so it is put down before the clip changes; an empty
// optional leaves no clip at all.
void CairoCanvas::SetClipRect(const std::optional<TfrRect>& clip) {
  Flush();
  Canvas::SetClipRect(clip);
  cairo_reset_clip(cr_);
  if (clip) {
    cairo_rectangle(cr_, clip->Left, clip->Top, clip->Right - clip->Left, clip->Bottom - clip->Top);
    cairo_clip(cr_);
  }
}

// Thin dashed lines along an axis are merged: each next line with the same pen and span, one pixel
// further down (or right), widens the pending stroke. Example: horizontal lines from x 5 to 50 at
// y 10, 11 and 12 become one stroke with Count 3.
void CairoCanvas::Line(int x1, int y1, int x2, int y2) {
  const CanvasPen& pen = Pen();
  if (pen.Style == PenStyle::Clear || pen.Color == clNone) return;
  const bool horizontal = y1 == y2, vertical = !horizontal && x1 == x2;
  // A pen width of 0 counts as 1.
  if ((horizontal || vertical) && pen.Style != PenStyle::Solid && pen.Width <= 1) {
    PendingLine& p = pending_;
    const bool beside =
        p.Count > 0 && p.Pen == pen &&
        (horizontal ? p.Y1 == p.Y2 && p.X1 == x1 && p.X2 == x2 && y1 == p.Y1 + p.Count
                    : p.X1 == p.X2 && p.Y1 != p.Y2 && p.Y1 == y1 && p.Y2 == y2 && x1 == p.X1 + p.Count);
    // A point (x1 == x2, y1 == y2) is treated as horizontal; the vertical test needs Y1 != Y2 so a
    // pending point is never extended sideways.
    if (!beside) {
      PutDashes();
      p = PendingLine{x1, y1, x2, y2, 0, pen};
    }
    ++p.Count;
    return;
  }
  // Any other line ends the dash run first so drawing order is kept.
  PutDashes();
  const int w = std::max(1, pen.Width);
  if ((horizontal || vertical) && pen.Style == PenStyle::Solid) {
    // An axis-parallel line is a band w pixels across, centred on the line,
    // its ends squared off so that frame corners close.
    const int lo = (w - 1) / 2, ext = w > 1 ? w / 2 : 0;
    if (horizontal) {
      const int a = std::min(x1, x2) - ext, b = std::max(x1, x2) + ext + (w > 1 ? 1 : 0);
      // max(1, b - a) keeps a zero-length line one pixel long.
      AddBand(TfrRect{a, y1 - lo, a + std::max(1, b - a), y1 - lo + w}, pen.Color);
    } else {
      const int a = std::min(y1, y2) - ext, b = std::max(y1, y2) + ext + (w > 1 ? 1 : 0);
      AddBand(TfrRect{x1 - lo, a, x1 - lo + w, a + std::max(1, b - a)}, pen.Color);
    }
    return;
  }
  // Diagonal and thick dashed lines are stroked now; bands within the pen's reach of their box go
  // down first so the stroke lands on top.
  BandsUnder(TfrRect{std::min(x1, x2) - w, std::min(y1, y2) - w, std::max(x1, x2) + w, std::max(y1, y2) + w});
  // Pixel centres: a 1-pixel line at x covers the pixel column x.
  const double d = (w % 2) ? 0.5 : 0.0;
  // Even widths sit on pixel edges, odd ones on pixel centres.
  StrokeLine(x1 + d, y1 + d, x2 + d, y2 + d, w, pen);
}

namespace {

// Strict comparisons: rectangles that only touch do not overlap.
bool Overlap(const TfrRect& a, const TfrRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

// Queues a band. While every queued band has one colour (oneColor_) and it is this colour, nothing
// needs checking; otherwise a queued band of another colour overlapping this one forces the queue
// down, so the older band stays below.
void CairoCanvas::AddBand(const TfrRect& box, TColor color) {
  if (!bands_.empty() && (!oneColor_ || bands_.front().Color != color)) {
    // Over a band of another colour: the one below goes down first.
    for (int s = box.Top / kStrip - (box.Top < 0); s * kStrip < box.Bottom; ++s) {
      auto it = strips_.find(s);
      if (it == strips_.end()) continue;
      for (std::size_t i : it->second)
        if (bands_[i].Color != color && Overlap(bands_[i].Box, box)) {
          PutBands();
          break;
        }
      if (bands_.empty()) break;
    }
    // After a flush this band will be the only one; otherwise the colours are no longer known to
    // agree.
    oneColor_ = bands_.empty();
  }
  // strips_ holds positions in bands_, so the two are always cleared together.
  for (int s = box.Top / kStrip - (box.Top < 0); s * kStrip < box.Bottom; ++s) strips_[s].push_back(bands_.size());
  bands_.push_back(Band{box, color});
}

// Puts down the whole queue if any queued band overlaps box, so whatever is drawn next covers it.
void CairoCanvas::BandsUnder(const TfrRect& box) {
  if (bands_.empty()) return;
  for (int s = box.Top / kStrip - (box.Top < 0); s * kStrip < box.Bottom; ++s) {
    auto it = strips_.find(s);
    if (it == strips_.end()) continue;
    for (std::size_t i : it->second)
      if (Overlap(bands_[i].Box, box)) {
        PutBands();
        return;
      }
  }
}

void CairoCanvas::PutBands() {
  if (bands_.empty()) return;
  // By colour; in a colour the bands that lie along a row, then those along
  // a column, each run of touching or overlapping ones as one rectangle
  // (filled one by one: a path of many rectangles is written longer).
  std::stable_sort(bands_.begin(), bands_.end(), [](const Band& a, const Band& b) { return a.Color < b.Color; });
  std::vector<TfrRect> rows, columns;
  for (std::size_t i = 0; i < bands_.size();) {
    const TColor color = bands_[i].Color;
    rows.clear();
    columns.clear();
    for (; i < bands_.size() && bands_[i].Color == color; ++i) {
      const TfrRect& r = bands_[i].Box;
      (r.Right - r.Left >= r.Bottom - r.Top ? rows : columns).push_back(r);
    }
    // Sorting by top, bottom, then left puts bands of one row next to each other, ready to merge.
    std::sort(rows.begin(), rows.end(), [](const TfrRect& a, const TfrRect& b) {
      return std::tie(a.Top, a.Bottom, a.Left) < std::tie(b.Top, b.Bottom, b.Left);
    });
    std::sort(columns.begin(), columns.end(), [](const TfrRect& a, const TfrRect& b) {
      return std::tie(a.Left, a.Right, a.Top) < std::tie(b.Left, b.Right, b.Top);
    });
    SetColor(color);
    for (std::size_t k = 0; k < rows.size();) {
      TfrRect run = rows[k++];
      // Same top and bottom, starting at or before the run's right edge: e.g. x 0..10 and 10..20
      // on y 5..6 become one rectangle x 0..20.
      while (k < rows.size() && rows[k].Top == run.Top && rows[k].Bottom == run.Bottom && rows[k].Left <= run.Right)
        run.Right = std::max(run.Right, rows[k++].Right);
      cairo_rectangle(cr_, run.Left, run.Top, run.Right - run.Left, run.Bottom - run.Top);
      cairo_fill(cr_);
    }
    for (std::size_t k = 0; k < columns.size();) {
      TfrRect run = columns[k++];
      while (k < columns.size() && columns[k].Left == run.Left && columns[k].Right == run.Right &&
             columns[k].Top <= run.Bottom)
        run.Bottom = std::max(run.Bottom, columns[k++].Bottom);
      cairo_rectangle(cr_, run.Left, run.Top, run.Right - run.Left, run.Bottom - run.Top);
      cairo_fill(cr_);
    }
  }
  // The queue is empty again, so the next band starts a one-colour queue.
  bands_.clear();
  strips_.clear();
  oneColor_ = true;
}

void CairoCanvas::Flush() {
  // PutDashes itself puts down any bands under the dashes before stroking them; the rest follow.
  PutDashes();
  PutBands();
}

void CairoCanvas::PutDashes() {
  PendingLine& p = pending_;
  if (p.Count == 0) return;
  const bool horizontal = p.Y1 == p.Y2;
  // The box covers every pixel the merged stroke paints, e.g. Count 3 from y 10 covers rows 10 to
  // 12.
  BandsUnder(horizontal ? TfrRect{std::min(p.X1, p.X2), p.Y1, std::max(p.X1, p.X2) + 1, p.Y1 + p.Count}
                        : TfrRect{p.X1, std::min(p.Y1, p.Y2), p.X1 + p.Count, std::max(p.Y1, p.Y2) + 1});
  // n lines of one pixel side by side cover n pixels from the first one on.
  const double across = p.Count / 2.0;
  // Example: Count 3 at Y1 10 gives a centre of 11.5 and width 3, covering y 10 to 13.
  if (horizontal) StrokeLine(p.X1 + 0.5, p.Y1 + across, p.X2 + 0.5, p.Y2 + across, p.Count, p.Pen);
  else StrokeLine(p.X1 + across, p.Y1 + 0.5, p.X2 + across, p.Y2 + 0.5, p.Count, p.Pen);
  p.Count = 0;
}

// Butt caps make the stroke end exactly at its end points; a dash pattern, when set, is cleared
// afterwards so later strokes start undashed.
void CairoCanvas::StrokeLine(double x1, double y1, double x2, double y2, int width, const CanvasPen& pen) {
  SetColor(pen.Color);
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  const std::vector<double> dashes = DashPattern(pen.Style, resolution_);
  cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
  cairo_move_to(cr_, x1, y1);
  cairo_line_to(cr_, x2, y2);
  cairo_stroke(cr_);
  if (!dashes.empty()) cairo_set_dash(cr_, nullptr, 0, 0);
}

// Fills the current path with the brush, strokes it with the pen on top (square caps, so corners
// close), then discards the path.
void CairoCanvas::FillAndStroke() {
  const CanvasBrush& brush = Brush();
  if (!brush.Clear && brush.Color != clNone) {
    SetColor(brush.Color);
    cairo_fill_preserve(cr_);
  }
  const CanvasPen& pen = Pen();
  if (pen.Style != PenStyle::Clear && pen.Color != clNone) {
    SetColor(pen.Color);
    cairo_set_line_width(cr_, std::max(1, pen.Width));
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
    const std::vector<double> dashes = DashPattern(pen.Style, resolution_);
    cairo_set_dash(cr_, dashes.data(), static_cast<int>(dashes.size()), 0);
    cairo_stroke_preserve(cr_);
    if (!dashes.empty()) cairo_set_dash(cr_, nullptr, 0, 0);
  }
  cairo_new_path(cr_);
}

void CairoCanvas::Polygon(const std::vector<CanvasPoint>& points) {
  // Fewer than two points draw nothing; the polygon's extent is not computed, so every queued band
  // goes down first.
  if (points.size() < 2) return;
  Flush();
  // Outlines on pixel centres, as lines are.
  const double d = (std::max(1, Pen().Width) % 2) ? 0.5 : 0.0;
  cairo_move_to(cr_, points[0].X + d, points[0].Y + d);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].X + d, points[i].Y + d);
  cairo_close_path(cr_);
  FillAndStroke();
}

void CairoCanvas::Ellipse(const TfrRect& r) {
  if (r.Right == r.Left || r.Bottom == r.Top) return;
  Flush();
  const double d = (std::max(1, Pen().Width) % 2) ? 0.5 : 0.0;
  // The unit circle is drawn scaled, but the path survives cairo_restore and is stroked under the
  // restored matrix, so the pen width is not stretched; abs handles reversed rectangles.
  cairo_save(cr_);
  cairo_translate(cr_, (r.Left + r.Right) / 2.0 + d, (r.Top + r.Bottom) / 2.0 + d);
  cairo_scale(cr_, std::abs(r.Right - r.Left) / 2.0, std::abs(r.Bottom - r.Top) / 2.0);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(cr_);
  FillAndStroke();
}

void CairoCanvas::NewPage() {
  Flush();
  // A picture painted first on the next page is painted from its cached surface again.
  onPage_.clear();
}

void CairoCanvas::FillRect(const TfrRect& r) {
  const CanvasBrush& brush = Brush();
  // Empty or inverted rectangles draw nothing.
  if (brush.Clear || brush.Color == clNone || r.Right <= r.Left || r.Bottom <= r.Top) return;
  PutDashes();
  BandsUnder(r);
  SetColor(brush.Color);
  cairo_rectangle(cr_, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  cairo_fill(cr_);
}

void CairoCanvas::PaintPicture(const TfrRect& r, cairo_surface_t* surface) {
  PutDashes();
  const Target t = TargetOf(r);
  BandsUnder(TfrRect{int(t.x), int(t.y), int(t.x + t.w), int(t.y + t.h)});
  // A surface already painted on this page is painted from a temporary copy, destroyed after use.
  const bool again = !onPage_.insert(surface).second;
  if (again) surface = CopyPicture(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  cairo_save(cr_);
  // A mirrored side is drawn from its far edge with a negative scale: r Left 100, Right 40 and an
  // image 200 wide give a translation to 100 and a scale of -0.3, so pixel 0 lands at 100 and
  // pixel 200 at 40.
  cairo_translate(cr_, t.flipX ? t.x + t.w : t.x, t.flipY ? t.y + t.h : t.y);
  cairo_scale(cr_, (t.flipX ? -t.w : t.w) / w, (t.flipY ? -t.h : t.h) / h);
  cairo_set_source_surface(cr_, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_paint(cr_);
  cairo_restore(cr_);
  if (again) cairo_surface_destroy(surface);
}

void CairoCanvas::StretchImage(const TfrRect& r, const CanvasImage& image) {
  if (image.Width <= 0 || image.Height <= 0 || r.Right == r.Left || r.Bottom == r.Top) return;
  const std::size_t pixels = std::size_t(image.Width) * image.Height;
  if (image.Rgba.size() < pixels * 4) return;
  // The key is width, height and every RGBA byte, so identical images share one surface, which is
  // kept until the canvas is destroyed.
  std::string key;
  key.reserve(8 + pixels * 4);
  key.append(reinterpret_cast<const char*>(&image.Width), sizeof image.Width);
  key.append(reinterpret_cast<const char*>(&image.Height), sizeof image.Height);
  key.append(reinterpret_cast<const char*>(image.Rgba.data()), pixels * 4);
  cairo_surface_t*& surface = images_[key];
  if (surface == nullptr) {
    bool opaque = true;
    // RGB24 only when every alpha byte is 255.
    for (std::size_t i = 0; i < pixels && opaque; ++i) opaque = image.Rgba[i * 4 + 3] == 255;
    surface = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, image.Width, image.Height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.Height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
      const std::uint8_t* src = image.Rgba.data() + std::size_t(y) * image.Width * 4;
      for (int x = 0; x < image.Width; ++x, src += 4) {
        // Premultiplied, native-endian 0xAARRGGBB.
        const std::uint32_t a = src[3];
        // Example: RGBA (200, 100, 0, 128) becomes 0x80643200 (200*128/255 = 100, 100*128/255 =
        // 50).
        const std::uint32_t rr = src[0] * a / 255, g = src[1] * a / 255, b = src[2] * a / 255;
        row[x] = a << 24 | rr << 16 | g << 8 | b;
      }
    }
    cairo_surface_mark_dirty(surface);
  }
  PaintPicture(r, surface);
}

// Zeroed memory that only grows: a larger request allocates a new buffer and keeps the older ones,
// since surfaces made earlier still point into them; smaller requests share the last, largest one.
unsigned char* CairoCanvas::Blank(std::size_t bytes) {
  if (bytes > blankSize_) {
    blanks_.push_back(std::make_unique<unsigned char[]>(bytes));
    blankSize_ = bytes;
  }
  return blanks_.back().get();
}

// False tells the caller to decode the JPEG itself: a non-PDF target, an unsupported header, too
// many pixels, or attaching failed. The surface's pixels stay blank; the PDF target embeds the
// attached JPEG instead.
bool CairoCanvas::StretchJpeg(const TfrRect& r, std::string_view jpeg, int width, int height) {
  if (!pdf_ || !JpegPassesThrough(jpeg, width, height)) return false;
  // A header asking for more pixels than a picture may have is damage: the
  // decoding refuses it.
  if (std::int64_t{width} * height > kMaxJpegPixels) return false;
  // An empty target counts as drawn.
  if (r.Right == r.Left || r.Bottom == r.Top) return true;
  auto found = jpegs_.find(jpeg);
  cairo_surface_t* surface = found != jpegs_.end() ? found->second : nullptr;
  if (surface == nullptr) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    surface = cairo_image_surface_create_for_data(Blank(std::size_t(stride) * height), CAIRO_FORMAT_RGB24, width,
                                                  height, stride);
    if (!AttachJpeg(surface, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size())) {
      cairo_surface_destroy(surface);
      return false;
    }
    // Cached by the JPEG bytes, so the same picture reuses its surface.
    jpegs_.emplace(std::string(jpeg), surface);
  }
  PaintPicture(r, surface);
  return true;
}

// Fonts are cached by face, pixel height, orientation and synthetic italic; a font that failed is
// cached as null and not tried again.
cairo_scaled_font_t* CairoCanvas::ScaledFont(const FaceInfo& face, int pixelHeight, bool upward, bool italic) {
  FT_Face ft = OpenFace(face.File, face.Index);
  if (ft == nullptr) return nullptr;
  auto key = std::make_tuple(static_cast<const void*>(ft), pixelHeight, upward, italic);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  const double h = std::max(1, pixelHeight);
  // Glyph space to the canvas: the em at the pixel height, sheared for a
  // synthetic italic (the top leans right by a fifth of the height), turned
  // so that the text runs upward.
  cairo_matrix_t matrix{h, 0, italic ? -0.2 * h : 0, h, 0, 0};
  if (upward) {
    cairo_matrix_t turn;
    cairo_matrix_init_rotate(&turn, -std::numbers::pi / 2);
    // Multiplying matrix by turn applies the glyph matrix first, then the quarter turn.
    cairo_matrix_multiply(&matrix, &matrix, &turn);
  }
  cairo_matrix_t ctm;
  cairo_get_matrix(cr_, &ctm);
  // Only the context's scale and rotation shape the glyphs; its translation is dropped.
  ctm.x0 = ctm.y0 = 0;
  cairo_scaled_font_t* font = cairo_scaled_font_create(CairoFace(ft), &matrix, &ctm, options_);
  if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
    cairo_scaled_font_destroy(font);
    font = nullptr;
  }
  fonts_.emplace(key, font);
  return font;
}

void CairoCanvas::DrawText(const PlacedText& text) {
  if (text.Chars.empty() || text.Measure == nullptr) return;
  const FaceSet& faces = text.Measure->Faces();
  // An escapement of 900 tenths of a degree means text running upward.
  const bool upward = text.Font.Escapement == 900;
  const bool bold = (text.Font.Style & fsBoldBit) != 0, italic = (text.Font.Style & fsItalicBit) != 0;
  const int pixelHeight = text.Font.PixelHeight;
  {
    // Where the ink may go: the text's cell (its face's ascent and descent
    // hold every glyph), widened along the text for glyphs that reach past
    // their advance, a slant and a doubled bold run.
    PutDashes();
    // Example: pixelHeight 24, italic and bold gives 3 + 6 + 2 = 11 pixels on each end.
    const int along = pixelHeight / 8 + (italic ? pixelHeight / 4 : 0) + (bold ? pixelHeight / 24 + 1 : 0);
    TfrRect ink = text.Bounds;
    if (upward) {
      ink.Top -= along;
      ink.Bottom += along;
      --ink.Left, ++ink.Right;
    } else {
      ink.Left -= along;
      ink.Right += along;
      --ink.Top, ++ink.Bottom;
    }
    if (text.Clip) {
      ink.Left = std::max(ink.Left, text.Clip->Left);
      ink.Top = std::max(ink.Top, text.Clip->Top);
      ink.Right = std::min(ink.Right, text.Clip->Right);
      ink.Bottom = std::min(ink.Bottom, text.Clip->Bottom);
    }
    BandsUnder(ink);
  }
  // The save keeps the clip and the underline's translate and rotate to this call.
  cairo_save(cr_);
  if (text.Clip) {
    const TfrRect& c = *text.Clip;
    cairo_rectangle(cr_, c.Left, c.Top, c.Right - c.Left, c.Bottom - c.Top);
    cairo_clip(cr_);
  }
  SetColor(text.Font.Color);
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string utf8;
  glyphs.reserve(text.Chars.size());
  clusters.reserve(text.Chars.size());
  // Runs of characters drawn by the same face.
  for (std::size_t i = 0; i < text.Chars.size();) {
    // Each pass takes at least one character, since character i always matches its own face.
    const std::uint8_t face = faces.Lookup(text.Chars[i].Code).Face;
    glyphs.clear();
    clusters.clear();
    utf8.clear();
    std::size_t j = i;
    for (; j < text.Chars.size(); ++j) {
      const PlacedChar& pc = text.Chars[j];
      const FaceSet::Glyph& g = faces.Lookup(pc.Code);
      if (g.Face != face) break;
      const char32_t cp = GbkCharToUnicode(pc.Code);
      // Control characters get no glyph but do not end the run.
      if (cp < 0x20) continue;
      const std::size_t before = utf8.size();
      AppendUtf8(utf8, cp);
      glyphs.push_back(cairo_glyph_t{g.Index, pc.X, pc.Y});
      // Each glyph is tied to its character's UTF-8 bytes, which a PDF target records as the text.
      clusters.push_back(cairo_text_cluster_t{static_cast<int>(utf8.size() - before), 1});
    }
    const FaceInfo& info = faces.Faces()[face];
    cairo_scaled_font_t* font =
        glyphs.empty() ? nullptr : ScaledFont(info, pixelHeight, upward, italic && info.SyntheticItalic);
    // A run whose font could not be made is skipped.
    if (font != nullptr) {
      cairo_set_scaled_font(cr_, font);
      const int n = static_cast<int>(glyphs.size());
      cairo_show_text_glyphs(cr_, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(), n, clusters.data(), n,
                             cairo_text_cluster_flags_t{});
      if (bold && info.SyntheticBold) {
        // A bold the face has not: the run once more, a little further on.
        const double shift = std::max(1.0, pixelHeight / 24.0);
        // Upward text advances towards smaller y, so the copy moves up.
        for (cairo_glyph_t& g : glyphs) (upward ? g.y : g.x) += upward ? -shift : shift;
        cairo_show_glyphs(cr_, glyphs.data(), n);
      }
    }
    i = j;
  }
  // Lines are drawn in a frame at the first glyph's origin, turned for upward text, with width the
  // text's length along its direction.
  if (text.Font.Style & (fsUnderlineBit | fsStrikeOutBit)) {
    const int width = upward ? text.Bounds.Bottom - text.Bounds.Top : text.Bounds.Right - text.Bounds.Left;
    const double h = pixelHeight;
    const double thick = std::max(1.0, std::round(h / 16));
    cairo_translate(cr_, text.Chars[0].X, text.Chars[0].Y);
    if (upward) cairo_rotate(cr_, -std::numbers::pi / 2);
    // With pixelHeight 32: thickness 2, underline 3 below the origin, strike-out 9 above it
    // (round(8.96)).
    if (text.Font.Style & fsUnderlineBit) cairo_rectangle(cr_, 0, std::max(1.0, std::round(h / 10)), width, thick);
    if (text.Font.Style & fsStrikeOutBit) cairo_rectangle(cr_, 0, -std::round(h * 0.28), width, thick);
    cairo_fill(cr_);
  }
  // Undoes the clip and the underline frame.
  cairo_restore(cr_);
}

}  // namespace talven::viacairo
