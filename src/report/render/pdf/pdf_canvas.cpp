#include "report/render/pdf/pdf_canvas.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>

#include "base/text.h"
#include "report/model/memo_view.h"
#include "report/render/font_faces.h"
#include "report/render/pdf/jpeg_data.h"
#include "report/render/pdf/pdf_file.h"

namespace talven {

namespace {

bool Overlap(const TfrRect& a, const TfrRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// What of a box lies within a page's reach (PdfCanvas::Reach): the page in
// device pixels and as much again on every side (the canvas's origin may
// lie inside the page). A band further out shows nothing, so a line of a
// damaged object, however long, costs what a line across the page costs.
TfrRect NearPage(TfrRect box, std::int64_t w, std::int64_t h) {
  auto clamp = [](std::int32_t v, std::int64_t lo, std::int64_t hi) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, lo, hi));
  };
  box.Left = clamp(box.Left, -w, 2 * w);
  box.Right = clamp(box.Right, -w, 2 * w);
  box.Top = clamp(box.Top, -h, 2 * h);
  box.Bottom = clamp(box.Bottom, -h, 2 * h);
  return box;
}

// A two-byte code in a literal string: the bytes as they are, but for those
// a string must escape (and the line ends, which a reader may change).
char* PutCode(char* out, unsigned v) {
  const auto plain = [](unsigned b) {
    return b > ')' ? b != '\\' : b != '(' && b != ')' && b != '\r' && b != '\n';
  };
  if (plain(v >> 8) && plain(v & 0xFF)) {
    // Neither byte escaped (nearly every code, a zero high byte too).
    *out++ = static_cast<char>(v >> 8);
    *out++ = static_cast<char>(v & 0xFF);
    return out;
  }
  for (const unsigned char b : {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v & 0xFF)}) {
    switch (b) {
      case '(': case ')': case '\\': *out++ = '\\'; *out++ = static_cast<char>(b); break;
      case '\r': *out++ = '\\'; *out++ = 'r'; break;
      case '\n': *out++ = '\\'; *out++ = 'n'; break;
      default: *out++ = static_cast<char>(b);
    }
  }
  return out;
}

// std::lround of a value well within a long (an adjustment within a
// hundred thousand), without the library call: halves away from zero.
long RoundHalfAway(double v) {
  const long whole = static_cast<long>(v);  // toward zero; v - whole is exact
  const double rest = v - static_cast<double>(whole);
  return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

// Four Bézier curves draw a quarter of a circle each: the control points
// lie this far along the tangents, in radii.
constexpr double kKappa = 0.5522847498;

}  // namespace

PdfCanvas::PdfCanvas(PdfFile& file, TextMetrics& metrics, int resolution)
    : Canvas(metrics), file_(file), resolution_(resolution) {
  SetReach();
}

void PdfCanvas::SetReach() {
  reachX_ = static_cast<std::int64_t>(pageWidth_ * resolution_ / 72.0) + 1;
  reachY_ = static_cast<std::int64_t>(pageHeight_ * resolution_ / 72.0) + 1;
  // Every strip a box near the page touches, from the one above -reachY_.
  firstStrip_ = static_cast<int>(-reachY_ / kStrip) - 1;
  strips_.resize(static_cast<std::size_t>(2 * reachY_ / kStrip - firstStrip_ + 2));
}

PdfCanvas::~PdfCanvas() = default;

void PdfCanvas::BeginPage(double widthPoints, double heightPoints, int originX, int originY) {
  content_.clear();
  fonts_.clear();
  images_.clear();
  bands_.clear();
  for (auto& strip : strips_) strip.clear();
  oneColor_ = true;
  pending_.Count = 0;
  pageWidth_ = widthPoints;
  pageHeight_ = heightPoints;
  SetReach();
  clipped_ = false;
  Canvas::SetClipRect(std::nullopt);
  // Device pixels, top down, from the origin.
  const double s = 72.0 / resolution_;
  content_ += "q ";
  AppendNumber(content_, s);
  content_ += " 0 0 ";
  AppendNumber(content_, -s);
  content_ += ' ';
  AppendNumber(content_, originX * s);
  content_ += ' ';
  AppendNumber(content_, heightPoints - originY * s);
  content_ += " cm\n";
  Restore();
}

void PdfCanvas::EndPage() {
  Flush();
  EndText();
  if (clipped_) content_ += "Q\n";
  clipped_ = false;
  content_ += "Q\n";
  const int contents = file_.Reserve();
  file_.WriteStream(contents, "", content_, PdfFile::Packing::Content);
  const int page = file_.Reserve();
  std::string out = "<</Type/Page/Parent ";
  AppendInt(out, file_.PagesObject());
  out += " 0 R/MediaBox[0 0 ";
  AppendNumber(out, pageWidth_);
  out += ' ';
  AppendNumber(out, pageHeight_);
  out += "]/Resources ";
  // Pages with the same fonts and pictures share one resource dictionary.
  std::string resources = "<<";
  if (!fonts_.empty()) {
    resources += "/Font<<";
    for (int slot : fonts_) {
      resources += "/F";
      AppendInt(resources, slot);
      resources += ' ';
      AppendInt(resources, file_.Font(slot).Object);
      resources += " 0 R";
    }
    resources += ">>";
  }
  if (!images_.empty()) {
    resources += "/XObject<<";
    for (int object : images_) {
      resources += "/I";
      AppendInt(resources, object);
      resources += ' ';
      AppendInt(resources, object);
      resources += " 0 R";
    }
    resources += ">>";
  }
  resources += ">>";
  AppendInt(out, file_.Resources(resources));
  out += " 0 R/Contents ";
  AppendInt(out, contents);
  out += " 0 R>>\n";
  file_.BeginObject(page);
  file_.Write(out);
  file_.EndObject();
  file_.AddPage(page);
  content_.clear();
}

void PdfCanvas::EndText() {
  if (!inText_) return;
  content_ += "ET\n";
  inText_ = false;
}

void PdfCanvas::Restore() { Restore(Tracked{}); }

PdfCanvas::Tracked PdfCanvas::Current() const { return set_; }

void PdfCanvas::Restore(const Tracked& state) { set_ = state; }

void PdfCanvas::Color(TColor color, std::int64_t& current, const char* grey, const char* rgb) {
  const Rgb c = ColorToRgb(color);
  const std::int64_t key = c.R << 16 | c.G << 8 | c.B;
  if (key == current) return;
  current = key;
  AppendNumber(content_, c.R / 255.0);
  if (c.R == c.G && c.G == c.B) {
    content_ += grey;
    return;
  }
  content_ += ' ';
  AppendNumber(content_, c.G / 255.0);
  content_ += ' ';
  AppendNumber(content_, c.B / 255.0);
  content_ += rgb;
}

void PdfCanvas::FillColor(TColor color) { Color(color, set_.Fill, " g\n", " rg\n"); }

void PdfCanvas::StrokeColor(TColor color) { Color(color, set_.Stroke, " G\n", " RG\n"); }

void PdfCanvas::LineWidth(double width) {
  if (width == set_.LineWidth) return;
  set_.LineWidth = width;
  AppendNumber(content_, width);
  content_ += " w\n";
}

void PdfCanvas::LineCap(int cap) {
  if (cap == set_.Cap) return;
  set_.Cap = cap;
  AppendInt(content_, cap);
  content_ += " J\n";
}

void PdfCanvas::Dash(PenStyle style) {
  const std::vector<double> dashes = DashPattern(style, resolution_);
  const int key = dashes.empty() ? 0 : static_cast<int>(style) + 1;
  if (key == set_.Dash) return;
  set_.Dash = key;
  content_ += '[';
  for (std::size_t i = 0; i < dashes.size(); ++i) {
    if (i > 0) content_ += ' ';
    AppendNumber(content_, dashes[i]);
  }
  content_ += "]0 d\n";
}

// In doubles: a damaged file's geometry may span more than an int holds.
void PdfCanvas::Rect(const TfrRect& r) {
  // Whole numbers, as AppendNumber writes them, without its rounding, in
  // one buffer.
  EndText();
  char buffer[4 * 21 + 8];
  char* end = buffer;
  for (const std::int64_t v : {std::int64_t{r.Left}, std::int64_t{r.Top}, std::int64_t{r.Right} - r.Left,
                               std::int64_t{r.Bottom} - r.Top}) {
    end = std::to_chars(end, end + 21, v).ptr;
    *end++ = ' ';
  }
  content_.append(buffer, end).append("re\n");
}

void PdfCanvas::Rect(double x, double y, double w, double h) {
  EndText();
  AppendNumber(content_, x);
  content_ += ' ';
  AppendNumber(content_, y);
  content_ += ' ';
  AppendNumber(content_, w);
  content_ += ' ';
  AppendNumber(content_, h);
  content_ += " re\n";
}

void PdfCanvas::Point(double x, double y, const char* op) {
  EndText();
  AppendNumber(content_, x);
  content_ += ' ';
  AppendNumber(content_, y);
  content_ += ' ';
  content_ += op;
  content_ += '\n';
}

void PdfCanvas::SetClipRect(const std::optional<TfrRect>& clip) {
  Flush();
  Canvas::SetClipRect(clip);
  EndText();
  if (clipped_) {
    content_ += "Q\n";
    Restore(beforeClip_);
  }
  clipped_ = clip.has_value();
  if (clip) {
    beforeClip_ = Current();
    content_ += "q\n";
    Rect(*clip);
    content_ += "W n\n";
  }
}

void PdfCanvas::Line(int x1, int y1, int x2, int y2) {
  const CanvasPen& pen = Pen();
  if (pen.Style == PenStyle::Clear || pen.Color == clNone) return;
  const bool horizontal = y1 == y2, vertical = !horizontal && x1 == x2;
  if ((horizontal || vertical) && pen.Style != PenStyle::Solid && pen.Width <= 1) {
    PendingLine& p = pending_;
    const bool beside =
        p.Count > 0 && p.Pen == pen &&
        (horizontal ? p.Y1 == p.Y2 && p.X1 == x1 && p.X2 == x2 && y1 == p.Y1 + p.Count
                    : p.X1 == p.X2 && p.Y1 != p.Y2 && p.Y1 == y1 && p.Y2 == y2 && x1 == p.X1 + p.Count);
    if (!beside) {
      PutDashes();
      p = PendingLine{x1, y1, x2, y2, 0, pen};
    }
    ++p.Count;
    return;
  }
  PutDashes();
  const int w = std::max(1, pen.Width);
  if ((horizontal || vertical) && pen.Style == PenStyle::Solid) {
    // An axis-parallel line is a band w pixels across, centred on the line,
    // its ends squared off so that frame corners close.
    const int lo = (w - 1) / 2, ext = w > 1 ? w / 2 : 0;
    if (horizontal) {
      const int a = std::min(x1, x2) - ext, b = std::max(x1, x2) + ext + (w > 1 ? 1 : 0);
      AddBand(TfrRect{a, y1 - lo, a + std::max(1, b - a), y1 - lo + w}, pen.Color);
    } else {
      const int a = std::min(y1, y2) - ext, b = std::max(y1, y2) + ext + (w > 1 ? 1 : 0);
      AddBand(TfrRect{x1 - lo, a, x1 - lo + w, a + std::max(1, b - a)}, pen.Color);
    }
    return;
  }
  BandsUnder(TfrRect{std::min(x1, x2) - w, std::min(y1, y2) - w, std::max(x1, x2) + w, std::max(y1, y2) + w});
  // Pixel centres: a 1-pixel line at x covers the pixel column x.
  const double d = (w % 2) ? 0.5 : 0.0;
  StrokeLine(x1 + d, y1 + d, x2 + d, y2 + d, w, pen);
}

void PdfCanvas::AddBand(const TfrRect& whole, TColor color) {
  const TfrRect box = NearPage(whole, reachX_, reachY_);
  if (box.Left >= box.Right || box.Top >= box.Bottom) return;
  if (!bands_.empty() && (!oneColor_ || bands_.front().Color != color)) {
    // Over a band of another colour: the one below goes down first.
    for (int s = box.Top / kStrip - (box.Top < 0); s * kStrip < box.Bottom; ++s) {
      for (std::size_t i : Strip(s))
        if (bands_[i].Color != color && Overlap(bands_[i].Box, box)) {
          PutBands();
          break;
        }
      if (bands_.empty()) break;
    }
    oneColor_ = bands_.empty();
  }
  for (int s = box.Top / kStrip - (box.Top < 0); s * kStrip < box.Bottom; ++s) Strip(s).push_back(bands_.size());
  bands_.push_back(Band{box, color});
}

void PdfCanvas::BandsUnder(const TfrRect& whole) {
  if (bands_.empty()) return;
  const TfrRect box = NearPage(whole, reachX_, reachY_);
  for (int s = box.Top / kStrip - (box.Top < 0); s * kStrip < box.Bottom; ++s) {
    for (std::size_t i : Strip(s))
      if (Overlap(bands_[i].Box, box)) {
        PutBands();
        return;
      }
  }
}

void PdfCanvas::PutBands() {
  if (bands_.empty()) return;
  // By colour; in a colour the bands that lie along a row, then those along
  // a column, each run of touching or overlapping ones as one rectangle,
  // filled one by one (a reader snaps a lone rectangle to its pixels, so a
  // rule stays sharp on screen).
  if (!oneColor_)
    std::stable_sort(bands_.begin(), bands_.end(), [](const Band& a, const Band& b) { return a.Color < b.Color; });
  // Rows in the order of (top, bottom, left), columns of (left, right,
  // top): the three packed into one number while the page's reach fits
  // them (every page the canvas is made for), compared as they are past
  // that. Bands equal in all three merge into one whatever their order.
  const std::int64_t low = -std::max(reachX_, reachY_);
  const bool packs = -3 * low < (std::int64_t{1} << 21);
  const auto pack = [low](std::int32_t a, std::int32_t b, std::int32_t c) {
    return static_cast<std::uint64_t>(a - low) << 42 | static_cast<std::uint64_t>(b - low) << 21 |
           static_cast<std::uint64_t>(c - low);
  };
  std::vector<SortedBand>& rows = rows_;
  std::vector<SortedBand>& columns = columns_;
  for (std::size_t i = 0; i < bands_.size();) {
    const TColor color = bands_[i].Color;
    rows.clear();
    columns.clear();
    for (; i < bands_.size() && bands_[i].Color == color; ++i) {
      const TfrRect& r = bands_[i].Box;
      if (r.Right - r.Left >= r.Bottom - r.Top) rows.push_back(SortedBand{packs ? pack(r.Top, r.Bottom, r.Left) : 0, r});
      else columns.push_back(SortedBand{packs ? pack(r.Left, r.Right, r.Top) : 0, r});
    }
    if (packs) {
      const auto byKey = [](const SortedBand& a, const SortedBand& b) { return a.Key < b.Key; };
      std::sort(rows.begin(), rows.end(), byKey);
      std::sort(columns.begin(), columns.end(), byKey);
    } else {
      std::sort(rows.begin(), rows.end(), [](const SortedBand& a, const SortedBand& b) {
        return std::tie(a.Box.Top, a.Box.Bottom, a.Box.Left) < std::tie(b.Box.Top, b.Box.Bottom, b.Box.Left);
      });
      std::sort(columns.begin(), columns.end(), [](const SortedBand& a, const SortedBand& b) {
        return std::tie(a.Box.Left, a.Box.Right, a.Box.Top) < std::tie(b.Box.Left, b.Box.Right, b.Box.Top);
      });
    }
    FillColor(color);
    for (std::size_t k = 0; k < rows.size();) {
      TfrRect run = rows[k++].Box;
      while (k < rows.size() && rows[k].Box.Top == run.Top && rows[k].Box.Bottom == run.Bottom &&
             rows[k].Box.Left <= run.Right)
        run.Right = std::max(run.Right, rows[k++].Box.Right);
      Rect(run);
      content_ += "f\n";
    }
    for (std::size_t k = 0; k < columns.size();) {
      TfrRect run = columns[k++].Box;
      while (k < columns.size() && columns[k].Box.Left == run.Left && columns[k].Box.Right == run.Right &&
             columns[k].Box.Top <= run.Bottom)
        run.Bottom = std::max(run.Bottom, columns[k++].Box.Bottom);
      Rect(run);
      content_ += "f\n";
    }
  }
  bands_.clear();
  // The strips stay, emptied, with their room: a page puts its bands down
  // many times (before every text over them).
  for (auto& strip : strips_) strip.clear();
  oneColor_ = true;
}

void PdfCanvas::Flush() {
  PutDashes();
  PutBands();
}

void PdfCanvas::PutDashes() {
  PendingLine& p = pending_;
  if (p.Count == 0) return;
  const bool horizontal = p.Y1 == p.Y2;
  BandsUnder(horizontal ? TfrRect{std::min(p.X1, p.X2), p.Y1, std::max(p.X1, p.X2) + 1, p.Y1 + p.Count}
                        : TfrRect{p.X1, std::min(p.Y1, p.Y2), p.X1 + p.Count, std::max(p.Y1, p.Y2) + 1});
  // n lines of one pixel side by side cover n pixels from the first one on.
  const double across = p.Count / 2.0;
  const int count = p.Count;
  p.Count = 0;
  if (horizontal) StrokeLine(p.X1 + 0.5, p.Y1 + across, p.X2 + 0.5, p.Y2 + across, count, p.Pen);
  else StrokeLine(p.X1 + across, p.Y1 + 0.5, p.X2 + across, p.Y2 + 0.5, count, p.Pen);
}

void PdfCanvas::StrokeLine(double x1, double y1, double x2, double y2, int width, const CanvasPen& pen) {
  StrokeColor(pen.Color);
  LineWidth(width);
  LineCap(0);
  Dash(pen.Style);
  Point(x1, y1, "m");
  Point(x2, y2, "l S");
}

void PdfCanvas::FillAndStroke() {
  const CanvasBrush& brush = Brush();
  const bool fill = !brush.Clear && brush.Color != clNone;
  const CanvasPen& pen = Pen();
  const bool stroke = pen.Style != PenStyle::Clear && pen.Color != clNone;
  if (fill) FillColor(brush.Color);
  if (stroke) {
    StrokeColor(pen.Color);
    LineWidth(std::max(1, pen.Width));
    LineCap(2);
    Dash(pen.Style);
  }
  content_ += fill && stroke ? "b\n" : fill ? "h f\n" : stroke ? "s\n" : "n\n";
}

void PdfCanvas::Polygon(const std::vector<CanvasPoint>& points) {
  if (points.size() < 2) return;
  Flush();
  // Outlines on pixel centres, as lines are.
  const double d = (std::max(1, Pen().Width) % 2) ? 0.5 : 0.0;
  Point(points[0].X + d, points[0].Y + d, "m");
  for (std::size_t i = 1; i < points.size(); ++i) Point(points[i].X + d, points[i].Y + d, "l");
  FillAndStroke();
}

void PdfCanvas::Ellipse(const TfrRect& r) {
  if (r.Right == r.Left || r.Bottom == r.Top) return;
  Flush();
  const double d = (std::max(1, Pen().Width) % 2) ? 0.5 : 0.0;
  const double cx = (r.Left + r.Right) / 2.0 + d, cy = (r.Top + r.Bottom) / 2.0 + d;
  const double rx = std::abs(r.Right - r.Left) / 2.0, ry = std::abs(r.Bottom - r.Top) / 2.0;
  const double kx = rx * kKappa, ky = ry * kKappa;
  auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    for (double v : {x1, y1, x2, y2, x3}) {
      AppendNumber(content_, v);
      content_ += ' ';
    }
    AppendNumber(content_, y3);
    content_ += " c\n";
  };
  Point(cx + rx, cy, "m");
  curve(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  curve(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  curve(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  curve(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  FillAndStroke();
}

void PdfCanvas::FillRect(const TfrRect& r) {
  const CanvasBrush& brush = Brush();
  if (brush.Clear || brush.Color == clNone || r.Right <= r.Left || r.Bottom <= r.Top) return;
  PutDashes();
  BandsUnder(r);
  FillColor(brush.Color);
  Rect(r);
  content_ += "f\n";
}

void PdfCanvas::PaintImage(const TfrRect& r, int object) {
  PutDashes();
  const double x = std::min(r.Left, r.Right), y = std::min(r.Top, r.Bottom);
  const double w = std::abs(r.Right - r.Left), h = std::abs(r.Bottom - r.Top);
  BandsUnder(TfrRect{int(x), int(y), int(x + w), int(y + h)});
  images_.insert(object);
  EndText();
  // The image's unit square, its first row at the top: mirrored by a
  // rectangle given right to left or bottom up.
  const bool flipX = r.Right < r.Left, flipY = r.Bottom < r.Top;
  content_ += "q ";
  AppendNumber(content_, flipX ? -w : w);
  content_ += " 0 0 ";
  AppendNumber(content_, flipY ? h : -h);
  content_ += ' ';
  AppendNumber(content_, flipX ? x + w : x);
  content_ += ' ';
  AppendNumber(content_, flipY ? y : y + h);
  content_ += " cm/I";
  AppendInt(content_, object);
  content_ += " Do Q\n";
}

void PdfCanvas::StretchImage(const TfrRect& r, const CanvasImage& image) {
  if (image.Width <= 0 || image.Height <= 0 || r.Right == r.Left || r.Bottom == r.Top) return;
  const int object = file_.PixelImage(image);
  if (object != 0) PaintImage(r, object);
}

bool PdfCanvas::StretchJpeg(const TfrRect& r, std::string_view jpeg, int width, int height) {
  JpegFacts facts;
  switch (CheckJpeg(jpeg, width, height, &facts)) {
    case JpegVerdict::Damaged:
      return true;  // nothing of it is shown
    case JpegVerdict::Decode:
      return false;
    case JpegVerdict::PassesThrough:
      break;
  }
  if (r.Right == r.Left || r.Bottom == r.Top) return true;
  PaintImage(r, file_.JpegImage(jpeg, width, height, facts.Components, facts.Adobe));
  return true;
}

namespace {

// Where the ink of a text may go: its cell (its face's ascent and descent
// hold every glyph), widened along the text for glyphs that reach past
// their advance, a slant and a bold outline.
TfrRect InkBox(const PlacedText& text) {
  const TextTurn turn = TurnOf(text.Font.Escapement);
  const bool bold = (text.Font.Style & fsBoldBit) != 0, italic = (text.Font.Style & fsItalicBit) != 0;
  const int pixelHeight = text.Font.PixelHeight;
  const int along = pixelHeight / 8 + (italic ? pixelHeight / 4 : 0) + (bold ? pixelHeight / 24 + 1 : 0);
  // A text whose cell reaches the coordinates' end (a damaged object)
  // keeps its ink there.
  const auto widen = [](int& low, int& high, int by) {
    low = static_cast<int>(std::max<std::int64_t>(std::int64_t{low} - by, INT32_MIN));
    high = static_cast<int>(std::min<std::int64_t>(std::int64_t{high} + by, INT32_MAX));
  };
  TfrRect ink = text.Bounds;
  widen(turn.Sideways() ? ink.Top : ink.Left, turn.Sideways() ? ink.Bottom : ink.Right, along);
  widen(turn.Sideways() ? ink.Left : ink.Top, turn.Sideways() ? ink.Right : ink.Bottom, 1);
  return ink;
}

bool Contains(const TfrRect& outer, const TfrRect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

}  // namespace

bool PdfCanvas::ClearUnderText(const PlacedText& text) {
  PutDashes();
  TfrRect ink = InkBox(text);
  // A clip that holds all the ink changes nothing.
  const bool needsClip = text.Clip && !Contains(*text.Clip, ink);
  if (text.Clip) {
    ink.Left = std::max(ink.Left, text.Clip->Left);
    ink.Top = std::max(ink.Top, text.Clip->Top);
    ink.Right = std::min(ink.Right, text.Clip->Right);
    ink.Bottom = std::min(ink.Bottom, text.Clip->Bottom);
  }
  BandsUnder(ink);
  return needsClip;
}

void PdfCanvas::BeginTextObject() {
  // Texts one after another share one text object.
  if (inText_) return;
  content_ += "BT\n";
  inText_ = true;
  lineLevel_ = false;  // the text matrix starts anew
}

void PdfCanvas::SetRunFont(const PlacedText& text, int slot, bool embolden) {
  if (embolden) {
    // A bold the face has not: the outline stroked as well as filled.
    StrokeColor(text.Font.Color);
    LineWidth(std::max(1.0, text.Font.PixelHeight / 24.0));
  }
  if ((embolden ? 2 : 0) != set_.Render) {
    set_.Render = embolden ? 2 : 0;
    content_ += embolden ? "2 Tr\n" : "0 Tr\n";
  }
  // The em is the pixel height; the text matrix then only places and
  // turns.
  const double h = std::max(1, text.Font.PixelHeight);
  if (slot != set_.Font || h != set_.FontSize) {
    set_.Font = slot;
    set_.FontSize = h;
    content_ += "/F";
    AppendInt(content_, slot);
    content_ += ' ';
    AppendInt(content_, static_cast<std::int64_t>(h));  // whole, as AppendNumber writes it
    content_ += " Tf\n";
  }
}

void PdfCanvas::StartGlyphLine(const PlacedChar& at, bool slant, const TextTurn& turn) {
  // Text space to the page: sheared for a synthetic italic (the top leans
  // right by a fifth of the height), turned the text's way.
  // A tenth of a pixel (1/12000 inch) is finer than any reader shows.
  const long x = std::lround(at.X * 10), y = std::lround(at.Y * 10);
  if (!slant && turn.Quarters == 0 && lineLevel_) {
    // From the start of the line before: the text space's y runs up.
    char buffer[2 * kTenthsRoom + 8];
    char* end = PutTenths(buffer, x - lineX_);
    *end++ = ' ';
    end = PutTenths(end, lineY_ - y);
    content_.append(buffer, end).append(" Td[(");
  } else {
    // The text space's x runs along the text, its y up the glyphs (against
    // the cell's way down), leaning along the text.
    const double sh = slant ? 0.2 : 0;
    const double matrix[] = {double(turn.AlongX), double(turn.AlongY), sh * turn.AlongX - turn.DownX,
                             sh * turn.AlongY - turn.DownY};
    if (!slant && turn.Quarters == 0) {
      content_ += "1 0 0 -1 ";  // the matrix of level text, as the loop below writes it
    } else {
      for (double v : matrix) {
        AppendNumber(content_, v);
        content_ += ' ';
      }
    }
    AppendTenths(content_, x);
    content_ += ' ';
    AppendTenths(content_, y);
    content_ += " Tm[(";
  }
  lineLevel_ = !slant && turn.Quarters == 0;
  lineX_ = x;
  lineY_ = y;
}

int PdfCanvas::SlotOf(FaceSetUse& use, const FaceSet& faces, std::uint8_t face) {
  if (use.Slots.size() <= face) use.Slots.resize(std::size_t{face} + 1, -2);
  int& slot = use.Slots[face];
  if (slot == -2) {
    const FaceInfo& info = faces.Faces()[face];
    slot = file_.FontFor(info.File, info.Index);
  }
  return slot;
}

PdfCanvas::GlyphUse PdfCanvas::Resolve(FaceSetUse& use, const FaceSet& faces, std::uint32_t code) {
  GlyphUse g;
  const FaceSet::Glyph& glyph = faces.Lookup(code);
  g.Face = glyph.Face;
  const int slot = SlotOf(use, faces, g.Face);
  const char32_t cp = CharCodeToUnicode(code);
  if (slot < 0) g.State = GlyphUse::NoFont;
  else if (cp < 0x20) g.State = GlyphUse::Skipped;
  else {
    g.State = GlyphUse::Drawn;
    g.Cid = file_.Cid(slot, glyph.Index, cp);
  }
  return g;
}

PdfCanvas::GlyphUse PdfCanvas::NewUse(const FaceSet& faces, std::uint32_t code) {
  if (&faces != lastFaces_) {
    lastFaces_ = &faces;
    lastUse_ = &faceSets_[&faces];
    if (lastUse_->BlockOf.empty()) lastUse_->BlockOf.assign(256, 0);
  }
  FaceSetUse& use = *lastUse_;
  // Four-byte codes are rare: they are resolved every time.
  if (code > 0xFFFF) return Resolve(use, faces, code);
  std::int32_t& block = use.BlockOf[code >> 8];
  if (block == 0) {
    use.Blocks.emplace_back();
    block = static_cast<std::int32_t>(use.Blocks.size());
  }
  GlyphUse& g = use.Blocks[static_cast<std::size_t>(block - 1)][code & 0xFF];
  if (g.State == GlyphUse::Unknown) g = Resolve(use, faces, code);
  return g;
}

void PdfCanvas::PutGlyphRun(const PlacedText& text, std::size_t from, std::size_t to, int slot, bool slant) {
  const PdfFont& font = file_.Font(slot);
  const TextTurn turn = TurnOf(text.Font.Escapement);
  const bool level = turn.Quarters == 0;
  const double h = std::max(1, text.Font.PixelHeight);
  // The glyphs go straight into room made for them at the content's end,
  // cut back to what was written: a glyph takes at most kGlyphRoom bytes
  // (an adjustment, its code escaped), a run's end 5 more.
  constexpr std::size_t kGlyphRoom = 24;
  std::size_t at0 = content_.size();
  content_.resize(at0 + (to - from) * kGlyphRoom + 8);
  char* out = content_.data() + at0;
  // Every glyph's advance is corrected to the layout's position.
  bool open = false;
  double pen = 0, across = 0;  // along the baseline, where the next glyph goes
  for (std::size_t k = from; k < to; ++k) {
    const PlacedChar& pc = text.Chars[k];
    const GlyphUse g = uses_[k];
    if (g.State != GlyphUse::Drawn) continue;
    const std::uint16_t cid = g.Cid;
    // Level text runs along x and lies across y: the products below with
    // their zero terms left out.
    const double at = level ? pc.X : pc.X * turn.AlongX + pc.Y * turn.AlongY;
    const double off = level ? pc.Y : pc.X * turn.DownX + pc.Y * turn.DownY;
    const double gap = (at - pen) * 1000.0 / h;  // thousandths of an em to move on
    if (!open || off != across || std::abs(gap) > 100000) {
      if (open) out = std::copy_n(")]TJ\n", 5, out);
      content_.resize(static_cast<std::size_t>(out - content_.data()));
      StartGlyphLine(pc, slant, turn);
      at0 = content_.size();
      content_.resize(at0 + (to - k) * kGlyphRoom + 8);
      out = content_.data() + at0;
      open = true;
      pen = at;
      across = off;
    } else {
      const long adjust = RoundHalfAway(-gap);
      if (adjust != 0) {
        *out++ = ')';
        out = std::to_chars(out, out + 8, adjust).ptr;
        *out++ = '(';
      }
      pen -= adjust * h / 1000.0;
    }
    out = PutCode(out, font.Cff ? font.Glyphs[cid] : cid);
    pen += font.Widths[cid] * h / 1000.0;
  }
  if (open) out = std::copy_n(")]TJ\n", 5, out);
  content_.resize(static_cast<std::size_t>(out - content_.data()));
}

void PdfCanvas::PutTextBars(const PlacedText& text) {
  if (!(text.Font.Style & (fsUnderlineBit | fsStrikeOutBit))) return;
  const TextTurn turn = TurnOf(text.Font.Escapement);
  const double h = std::max(1, text.Font.PixelHeight);
  const double width = turn.Sideways() ? double(text.Bounds.Bottom) - text.Bounds.Top
                                       : double(text.Bounds.Right) - text.Bounds.Left;
  const double thick = std::max(1.0, std::round(h / 16));
  const double x0 = text.Chars[0].X, y0 = text.Chars[0].Y;
  auto bar = [&](double offset) {
    // From the baseline's start along the text, and from offset to
    // offset + thick down its cell.
    const double ax = x0 + offset * turn.DownX, ay = y0 + offset * turn.DownY;
    const double bx = ax + width * turn.AlongX + thick * turn.DownX, by = ay + width * turn.AlongY + thick * turn.DownY;
    Rect(std::min(ax, bx), std::min(ay, by), std::abs(bx - ax), std::abs(by - ay));
  };
  if (text.Font.Style & fsUnderlineBit) bar(std::max(1.0, std::round(h / 10)));
  if (text.Font.Style & fsStrikeOutBit) bar(-std::round(h * 0.28));
  content_ += "f\n";
}

void PdfCanvas::DrawText(const PlacedText& text) {
  if (text.Chars.empty() || text.Measure == nullptr) return;
  const bool local = ClearUnderText(text);
  const Tracked before = Current();
  if (local) {
    EndText();
    content_ += "q\n";
    Rect(*text.Clip);
    content_ += "W n\n";
  }
  FillColor(text.Font.Color);
  BeginTextObject();
  // Runs of characters drawn by the same face along one baseline.
  const FaceSet& faces = text.Measure->Faces();
  const bool bold = (text.Font.Style & fsBoldBit) != 0, italic = (text.Font.Style & fsItalicBit) != 0;
  uses_.clear();
  for (const PlacedChar& pc : text.Chars) uses_.push_back(Use(faces, pc.Code));
  for (std::size_t i = 0; i < text.Chars.size();) {
    const GlyphUse first = uses_[i];
    std::size_t j = i + 1;
    while (j < text.Chars.size() && uses_[j].Face == first.Face) ++j;
    const FaceInfo& info = faces.Faces()[first.Face];
    const int slot = first.State == GlyphUse::NoFont ? -1 : SlotOf(*lastUse_, faces, first.Face);
    if (slot >= 0) {
      fonts_.insert(slot);
      SetRunFont(text, slot, bold && info.SyntheticBold);
      PutGlyphRun(text, i, j, slot, italic && info.SyntheticItalic);
    }
    i = j;
  }
  PutTextBars(text);
  if (local) {
    EndText();
    content_ += "Q\n";
    Restore(before);
  }
}

}  // namespace talven
