/*
 * Draws the canvas's shapes, pictures and laid-out text with a QPainter. Each drawing call turns
 * the canvas's current pen and brush into Qt tools when it runs; Polygon and Ellipse do this
 * through SetShapeTools. DrawText does not let Qt shape the text. It groups the placed characters
 * into runs that share a face and draws each run as a glyph run at the positions the layout gave,
 * with QRawFonts cached in rawFonts_. SetClipRect keeps the base canvas's clip and the painter's
 * in step.
 */
#include "report/render/qt/qt_canvas.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainterPath>
#include <QVector>

#include <algorithm>

#include "base/text.h"

namespace talven {

QColor ToQColor(TColor color) {
  const Rgb c = ColorToRgb(color);
  return QColor(c.R, c.G, c.B);
}

QtCanvas::QtCanvas(QPainter& painter, TextMetrics& metrics, int resolution)
    : Canvas(metrics), painter_(painter), resolution_(resolution) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Canvas rectangles are edges with Right and Bottom exclusive, so the width is Right minus Left.
// Clearing the clip turns clipping off altogether rather than restoring an earlier clip.
void QtCanvas::SetClipRect(const std::optional<TfrRect>& clip) {
  Canvas::SetClipRect(clip);
  if (clip) painter_.setClipRect(QRect(clip->Left, clip->Top, clip->Right - clip->Left, clip->Bottom - clip->Top));
  else painter_.setClipping(false);
}

namespace {

// A styled pen's dashes in pen widths, as Qt counts them.
QVector<qreal> DashesInWidths(PenStyle style, int resolution, int width) {
  QVector<qreal> dashes;
  // Qt measures dash lengths in pen widths, so each length is divided by the width: a dash of 6 at
  // width 2 becomes 3.
  for (double d : DashPattern(style, resolution)) dashes.push_back(d / width);
  return dashes;
}

}  // namespace

void QtCanvas::Line(int x1, int y1, int x2, int y2) {
  const CanvasPen& pen = Pen();
  if (pen.Style == PenStyle::Clear || pen.Color == clNone) return;
  const QColor colour = ToQColor(pen.Color);
  const int w = std::max(1, pen.Width);
  if ((x1 == x2 || y1 == y2) && pen.Style == PenStyle::Solid) {
    // An axis-parallel line is a filled band w pixels across, centred on
    // the line, its ends squared off so that frame corners close.
    const int lo = (w - 1) / 2, ext = w > 1 ? w / 2 : 0;
    if (y1 == y2) {
      const int a = std::min(x1, x2) - ext, b = std::max(x1, x2) + ext + (w > 1 ? 1 : 0);
      painter_.fillRect(QRect(a, y1 - lo, std::max(1, b - a), w), colour);
    } else {
      const int a = std::min(y1, y2) - ext, b = std::max(y1, y2) + ext + (w > 1 ? 1 : 0);
      painter_.fillRect(QRect(x1 - lo, a, w, std::max(1, b - a)), colour);
    }
    return;
  }
  QPen qpen(colour, w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  if (pen.Style != PenStyle::Solid) {
    qpen.setDashPattern(DashesInWidths(pen.Style, resolution_, w));
  }
  painter_.setPen(qpen);
  // Pixel centres: a 1-pixel line at x covers the pixel column x.
  const double d = (w % 2) ? 0.5 : 0.0;
  painter_.drawLine(QPointF(x1 + d, y1 + d), QPointF(x2 + d, y2 + d));
}

void QtCanvas::FillRect(const TfrRect& r) {
  const CanvasBrush& brush = Brush();
  if (brush.Clear || brush.Color == clNone || r.Right <= r.Left || r.Bottom <= r.Top) return;
  painter_.fillRect(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), ToQColor(brush.Color));
}

void QtCanvas::StretchImage(const TfrRect& r, const CanvasImage& image) {
  if (image.Width <= 0 || image.Height <= 0 || r.Right == r.Left || r.Bottom == r.Top) return;
  const QImage q(image.Rgba.data(), image.Width, image.Height, image.Width * 4, QImage::Format_RGBA8888);
  // A rectangle given right to left or bottom up mirrors the picture.
  QImage shown = q.mirrored(r.Right < r.Left, r.Bottom < r.Top);
  // The target is the normalized rectangle: Left 100 with Right 50 draws mirrored into x 50, 50
  // pixels wide.
  const QRect target(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::abs(r.Right - r.Left),
                     std::abs(r.Bottom - r.Top));
  painter_.drawImage(target, shown);
}

// Unlike Line, shape outlines use square caps. A clear pen or brush becomes Qt's none, so only the
// other one is drawn.
void QtCanvas::SetShapeTools() {
  const CanvasPen& pen = Pen();
  if (pen.Style == PenStyle::Clear || pen.Color == clNone) {
    painter_.setPen(Qt::NoPen);
  } else {
    QPen qpen(ToQColor(pen.Color), std::max(1, pen.Width), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    if (pen.Style != PenStyle::Solid) {
      qpen.setDashPattern(DashesInWidths(pen.Style, resolution_, std::max(1, pen.Width)));
    }
    painter_.setPen(qpen);
  }
  const CanvasBrush& brush = Brush();
  if (brush.Clear || brush.Color == clNone) painter_.setBrush(Qt::NoBrush);
  else painter_.setBrush(ToQColor(brush.Color));
}

void QtCanvas::Polygon(const std::vector<CanvasPoint>& points) {
  // Fewer than two points draw nothing. drawPolygon closes the outline back to the first point.
  if (points.size() < 2) return;
  QPolygon polygon;
  for (const CanvasPoint& p : points) polygon << QPoint(p.X, p.Y);
  SetShapeTools();
  painter_.drawPolygon(polygon);
}

void QtCanvas::Ellipse(const TfrRect& r) {
  SetShapeTools();
  painter_.drawEllipse(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
}

const QRawFont& QtCanvas::RawFont(const FaceInfo& face, int pixelHeight, bool bold, bool italic) {
  // The key joins the family, the pixel height and the two flags as digits, so "Arial|24|10" is
  // bold and upright. A font is built once per key and then reused.
  const QString key = QString::fromStdString(face.Family.str()) + QLatin1Char('|') + QString::number(pixelHeight) +
                      QLatin1Char('|') + QString::number(bold) + QString::number(italic);
  auto it = rawFonts_.find(key);
  if (it != rawFonts_.end()) return *it;
  QFont font(QString::fromStdString(face.Family.str()));
  font.setPixelSize(std::max(1, pixelHeight));
  font.setBold(bold);
  font.setItalic(italic);
  // No kerning, no hinting and no fallback to other faces, so glyphs and advances come from this
  // face alone.
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferMatch));
  return *rawFonts_.insert(key, QRawFont::fromFont(font));
}

void QtCanvas::DrawText(const PlacedText& text) {
  if (text.Chars.empty() || text.Measure == nullptr) return;
  const FaceSet& faces = text.Measure->Faces();
  const TextTurn turn = TurnOf(text.Font.Escapement);
  painter_.save();
  if (text.Clip) {
    const TfrRect& c = *text.Clip;
    painter_.setClipRect(QRect(c.Left, c.Top, c.Right - c.Left, c.Bottom - c.Top), Qt::IntersectClip);
  }
  const QPointF origin(text.Chars[0].X, text.Chars[0].Y);
  // Coordinates become relative to the first character and are turned by the escapement's quarter
  // turns. Each run is then drawn along its own x axis with the baseline at y 0.
  painter_.translate(origin);
  painter_.rotate(-90.0 * turn.Quarters);
  painter_.setPen(ToQColor(text.Font.Color));
  // Runs of characters drawn by the same face.
  std::size_t i = 0;
  while (i < text.Chars.size()) {
    const std::uint8_t face = faces.Lookup(text.Chars[i].Code).Face;
    // The face's own bold or italic variant when it has one; else the
    // regular face, sheared or drawn twice a little apart.
    const FaceInfo info = faces.Faces()[face];
    // Style bit 1 is italic and bit 2 is bold. Bits 4 and 8 (underline and strike-out) are drawn
    // after the runs.
    const bool bold = (text.Font.Style & 2) != 0, italic = (text.Font.Style & 1) != 0;
    const QRawFont& raw =
        RawFont(info, text.Font.PixelHeight, bold && !info.SyntheticBold, italic && !info.SyntheticItalic);
    std::size_t j = i;
    QVector<QChar> chars;
    QVector<qsizetype> at;  // where each of chars' glyphs goes
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    // A run continues while characters keep the face of its first character.
    while (j < text.Chars.size() && faces.Lookup(text.Chars[j].Code).Face == face) {
      const PlacedChar& pc = text.Chars[j];
      const char32_t cp = CharCodeToUnicode(pc.Code);
      // Codes below 0x20 get no glyph and no position. Basic-plane characters are collected for a
      // single glyphIndexesForChars call, and at records which glyph slot each one fills later.
      if (cp >= 0x20 && cp < 0x10000) {
        chars.push_back(QChar(static_cast<char16_t>(cp)));
        at.push_back(glyphs.size());
        glyphs.push_back(0);
      } else if (cp >= 0x10000) {
        // Beyond the BMP a character is a surrogate pair: its glyph on its own.
        const QVector<quint32> g = raw.glyphIndexesForString(QString::fromUcs4(&cp, 1));
        glyphs.push_back(g.isEmpty() ? 0 : g.front());
      }
      if (cp >= 0x20)
        positions.push_back(QPointF((pc.X - origin.x()) * turn.AlongX + (pc.Y - origin.y()) * turn.AlongY, 0));
      ++j;
    }
    if (!glyphs.isEmpty()) {
      QVector<quint32> bmp(chars.size());
      int n = bmp.size();
      raw.glyphIndexesForChars(chars.constData(), chars.size(), bmp.data(), &n);
      for (qsizetype k = 0; k < at.size() && k < n; ++k) glyphs[at[k]] = bmp[k];
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes(glyphs);
      run.setPositions(positions);
      painter_.save();
      // The shear moves each point by -0.2 × y: a point 10 pixels above the baseline (y = -10)
      // moves 2 pixels right.
      if (italic && info.SyntheticItalic) painter_.shear(-0.2, 0);
      painter_.drawGlyphRun(QPointF(0, 0), run);
      if (bold && info.SyntheticBold)
        painter_.drawGlyphRun(QPointF(std::max(1.0, text.Font.PixelHeight / 24.0), 0), run);
      painter_.restore();
    }
    i = j;
  }
  const double width = turn.Sideways() ? double(text.Bounds.Bottom) - text.Bounds.Top
                                       : double(text.Bounds.Right) - text.Bounds.Left;
  const double h = text.Font.PixelHeight;
  // At 32 pixels: thickness round(2) = 2, underline 3 pixels below the baseline, strike-out 9
  // above (round(8.96)).
  const double thick = std::max(1.0, std::round(h / 16));
  if (text.Font.Style & 4)  // underline
    painter_.fillRect(QRectF(0, std::max(1.0, std::round(h / 10)), width, thick), ToQColor(text.Font.Color));
  if (text.Font.Style & 8)  // strike-out
    painter_.fillRect(QRectF(0, -std::round(h * 0.28), width, thick), ToQColor(text.Font.Color));
  painter_.restore();
}

}  // namespace talven
