/*
 * Draws the current page of a design document and turns mouse, key and wheel input into document
 * edits. The canvas draws the paper, band strips and labels, the grid, the objects as the preview
 * renders them, outlines, selection handles, and the drag in progress. Positions are kept in
 * report units and converted with ToUnits and ToWidget around a fixed gutter and pad at the zoom's
 * scale. A press records the press point and chooses a drag kind. Each move updates nowUnits_ and
 * repaints, and Dragged recomputes the snapped result for every paint and for the release. The
 * release applies the result through Run, which reports failures and fires Edited. TfrDesignRuler
 * reads the canvas's scale, page origin and cursor.
 */
#include "report/design/qt/design_canvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/text.h"
#include "qtui/qt_ui.h"
#include "report/design/design_bands.h"
#include "report/render/qt/qt_canvas.h"
#include "report/render/render_view.h"
#include "report/render/text_metrics.h"

namespace talven {
namespace {

// Gives pixels per report unit at zoom 1. That is 96 pixels per 25.4 mm, times 5 mm per 18 units,
// which is about 1.05.
constexpr double kPixelsPerUnitAt100 = 96.0 / 25.4 * 5.0 / 18.0;
const QColor kSelection(0x1e, 0x6f, 0xd9);
const QColor kGuide(0xe0, 0x30, 0x80);

// A light tint per band kind family: titles, headers, data, footers.
QColor BandTint(int kind) {
  switch (kind) {
    case btReportTitle:
    case btReportSummary: return QColor(0xf3, 0xec, 0xfb);
    case btPageHeader:
    case btPageFooter: return QColor(0xea, 0xf2, 0xfb);
    case btMasterData:
    case btDetailData:
    case btSubDetailData:
    case btCrossData: return QColor(0xec, 0xf7, 0xec);
    case btGroupHeader:
    case btGroupFooter: return QColor(0xfd, 0xf3, 0xe4);
    default: return QColor(0xf2, 0xf2, 0xf2);
  }
}

// A null view fails the cast and counts as not a band.
bool IsBandView(const TfrView* v) { return dynamic_cast<const TfrBandView*>(v) != nullptr; }

// Turns a view's position and size into edge form, the same form the snap functions compare.
TfrRect RectOf(const TfrView& v) { return {v.Left, v.Top, v.Left + v.Width, v.Top + v.Height}; }

}  // namespace

TfrDesignCanvas::TfrDesignCanvas(TfrDesignDocument& doc, TfrDesignViewState& view, QWidget* parent)
    : QWidget(parent), doc_(doc), view_(view) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole widget first, so Qt need not clear the background beforehand.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Sizes the widget to the page at the current zoom before the first paint.
  Relayout();
}

double TfrDesignCanvas::Scale() const { return view_.Zoom * kPixelsPerUnitAt100; }

QPointF TfrDesignCanvas::ToUnits(QPointF w) const {
  // This is the inverse of ToWidget. At zoom 1, a point 105 px right of the gutter maps to about
  // 100 units.
  return QPointF((w.x() - kGutter) / Scale(), (w.y() - kPad) / Scale());
}

QPointF TfrDesignCanvas::ToWidget(QPointF u) const { return QPointF(kGutter + u.x() * Scale(), kPad + u.y() * Scale()); }

QSize TfrDesignCanvas::sizeHint() const {
  TfrPage& page = doc_.Page(doc_.CurrentPage());
  // Width is the gutter on the left plus the pad on the right. Height is the pad above and below.
  // Both are rounded up to whole pixels.
  return QSize(kGutter + kPad + static_cast<int>(std::ceil(TenthsToUnits(page.PaperWidth) * Scale())),
               2 * kPad + static_cast<int>(std::ceil(TenthsToUnits(page.PaperHeight) * Scale())));
}

void TfrDesignCanvas::Relayout() {
  // Called again after each zoom change so the widget's size follows the scale.
  resize(sizeHint());
  update();
}

void TfrDesignCanvas::SetInsertTool(const std::string& tool) {
  tool_ = tool;
  // An empty tool means nothing is waiting to be inserted; a crosshair shows that a press will
  // insert.
  setCursor(tool_.empty() ? Qt::ArrowCursor : Qt::CrossCursor);
}

QRectF TfrDesignCanvas::WidgetRect(const TfrView& v) const {
  const QPointF a = ToWidget(QPointF(v.Left, v.Top));
  return QRectF(a, QSizeF(v.Width * Scale(), v.Height * Scale()));
}

// ------------------------------------------------------------------ drawing

void TfrDesignCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xc8, 0xcc, 0xd2));
  TfrPage& page = doc_.Page(doc_.CurrentPage());
  const double s = Scale();
  const QRectF paper(kGutter, kPad, TenthsToUnits(page.PaperWidth) * s, TenthsToUnits(page.PaperHeight) * s);
  // Draws a 3 px shadow under the paper.
  p.fillRect(paper.translated(3, 3), QColor(0x90, 0x94, 0x9a));
  p.fillRect(paper, Qt::white);

  // Margins and grid inside them.
  const QRectF inner(ToWidget(QPointF(page.LeftMargin, page.TopMargin)),
                     ToWidget(QPointF(page.RightLimit(), TenthsToUnits(page.PaperHeight) - page.BottomMargin)));
  // Bands are drawn before the grid and the objects so that their tints lie underneath.
  DrawBands(p);
  // The grid is skipped when its dots would be under 4 px apart. For example, a 9-unit grid at
  // zoom 0.25 is about 2.4 px apart and is not drawn.
  if (view_.ShowGrid && view_.Snap.GridSize * s >= 4) {
    p.setPen(QPen(QColor(0xb8, 0xc0, 0xcc), 1));
    const double step = view_.Snap.GridSize * s;
    // Dots start at the margin corner, the same origin Dragged gives the snap settings.
    for (double y = inner.top(); y <= inner.bottom(); y += step)
      for (double x = inner.left(); x <= inner.right(); x += step) p.drawPoint(QPointF(x, y));
  }
  p.setPen(QPen(QColor(0x9a, 0xa8, 0xbb), 1, Qt::DashLine));
  p.drawRect(inner);

  // The objects, as the preview draws them.
  {
    p.save();
    p.setClipRect(paper);
    p.translate(kGutter, kPad);
    // The renderer draws in page coordinates from the paper's corner, clipped to the paper. It is
    // given 96 times the zoom, rounded, and never less than 1.
    QtCanvas canvas(p, ProductionMetrics(), std::max(1, static_cast<int>(std::lround(96 * view_.Zoom))));
    try {
      // The same scale is passed for both axes.
      DrawTemplatePage(page, canvas, s, s);
    } catch (const std::exception&) {
      // An object that cannot draw itself draws nothing; the rest stand.
    }
    p.restore();
  }
  // Every object's outline, so that an empty text or a frameless object
  // can be found.
  p.setPen(QPen(QColor(0xa0, 0xa8, 0xb4), 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  // Bands are left out here because DrawBands already marks them as strips.
  for (const auto& object : page.ObjectList)
    if (!IsBandView(object.get())) p.drawRect(WidgetRect(*object));

  // Selection and drag feedback are drawn last so they sit on top of everything.
  DrawSelection(p);
  DrawDrag(p);
}

void TfrDesignCanvas::DrawBands(QPainter& p) {
  TfrPage& page = doc_.Page(doc_.CurrentPage());
  const double s = Scale();
  const double paperWidth = TenthsToUnits(page.PaperWidth) * s, paperHeight = TenthsToUnits(page.PaperHeight) * s;
  p.setFont(LabelFont());
  for (TfrBandView* band : PageBands(page)) {
    QRectF strip;
    // A vertical band spans the whole paper height at its Left and Width. A horizontal one spans
    // the whole paper width at its Top and Height.
    if (IsVerticalBand(band->BandType()))
      strip = QRectF(ToWidget(QPointF(band->Left, 0)), QSizeF(band->Width * s, paperHeight));
    else
      strip = QRectF(QPointF(kGutter, ToWidget(QPointF(0, band->Top)).y()), QSizeF(paperWidth, band->Height * s));
    p.fillRect(strip, BandTint(band->BandType()));
    p.setPen(QPen(QColor(0x8c, 0x9c, 0xb4), 1));
    if (IsVerticalBand(band->BandType())) {
      p.drawLine(strip.topLeft(), strip.bottomLeft());
      p.drawLine(strip.topRight(), strip.bottomRight());
    } else {
      p.drawLine(strip.topLeft(), strip.topRight());
      // The lower edge is dashed; it is the edge BandEdgeAt catches for changing a band's height.
      p.setPen(QPen(QColor(0x8c, 0x9c, 0xb4), 1, Qt::DashLine));
      p.drawLine(strip.bottomLeft(), strip.bottomRight());
    }
    // The label: kind and name, a tab at the strip's corner.
    const QString text = LabelText(*band);
    const QRectF tab = LabelRect(*band);
    const bool selected = doc_.IsSelected(band);
    p.fillRect(tab, selected ? QColor(0x1e, 0x6f, 0xd9) : QColor(0x5b, 0x73, 0x94));
    // A 3 px slice in the band's tint joins the tab to its strip.
    p.fillRect(QRectF(tab.right() - 3, tab.top(), 3, tab.height()), BandTint(band->BandType()));
    p.setPen(Qt::white);
    // The label is cut with an ellipsis so it fits inside the tab's padding.
    const QString shown = QFontMetrics(LabelFont()).elidedText(text, Qt::ElideRight, static_cast<int>(tab.width()) - 10);
    p.drawText(tab.adjusted(6, 1, -6, 0), Qt::AlignLeft | Qt::AlignTop, shown);
  }
}

QString TfrDesignCanvas::LabelText(const TfrBandView& band) const {
  // Joins the band kind's caption and the band's name with a full-width colon.
  return QString::fromStdString(BandKindCaption(band.BandType()).str()) + QStringLiteral("：") + ToQt(band.Name);
}

QFont TfrDesignCanvas::LabelFont() const {
  QFont label = font();
  // A fixed pixel size keeps labels the same height at every zoom.
  label.setPixelSize(11);
  return label;
}

QRectF TfrDesignCanvas::LabelRect(const TfrBandView& band) const {
  const QFontMetrics metrics(LabelFont());
  // For a vertical band, the tab sits at the top of its strip, inset 1 px, and is wide enough for
  // the whole label.
  if (IsVerticalBand(band.BandType()))
    return QRectF(ToWidget(QPointF(band.Left, 0)) + QPointF(1, 1),
                  QSizeF(metrics.horizontalAdvance(LabelText(band)) + 10, metrics.height() + 2));
  // In the gutter left of the page, as high as the band (at least a line).
  const double top = ToWidget(QPointF(0, band.Top)).y();
  // For a horizontal band, the tab is at least one text line high, so a very thin band still shows
  // a usable label.
  return QRectF(6, top, kGutter - 8, std::max<double>(metrics.height() + 2, band.Height * Scale()));
}

void TfrDesignCanvas::DrawSelection(QPainter& p) {
  const std::vector<TfrView*>& selection = doc_.Selection();
  const bool single = selection.size() == 1;
  for (TfrView* v : selection) {
    QRectF r = WidgetRect(*v);
    // A horizontal band's selection frame covers the full paper width, matching its strip.
    if (auto* band = dynamic_cast<TfrBandView*>(v); band && !IsVerticalBand(band->BandType())) {
      TfrPage& page = doc_.Page(doc_.CurrentPage());
      r = QRectF(QPointF(kGutter, r.top()), QSizeF(TenthsToUnits(page.PaperWidth) * Scale(), r.height()));
    }
    p.setPen(QPen(kSelection, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    // Handles run clockwise from the top-left corner (0) to the left-middle point (7). HandleAt,
    // Dragged and the cursor shapes all rely on this order.
    const QPointF points[8] = {r.topLeft(),     QPointF(r.center().x(), r.top()),    r.topRight(),
                               QPointF(r.right(), r.center().y()),                  r.bottomRight(),
                               QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
    p.setPen(QPen(kSelection, 1));
    // Handles are hollow when one object is selected, which is the only case HandleAt allows
    // resizing, and filled otherwise.
    p.setBrush(single ? QColor(Qt::white) : kSelection);
    if (IsBandView(v)) {
      // A band shows only its bottom-middle handle, as a marker. Its height changes by dragging
      // its edge, not through HandleAt.
      p.drawRect(QRectF(points[5] - QPointF(3, 3), QSizeF(6, 6)));
      continue;
    }
    for (const QPointF& at : points) p.drawRect(QRectF(at - QPointF(3, 3), QSizeF(6, 6)));
  }
}

void TfrDesignCanvas::DrawDrag(QPainter& p) {
  if (drag_ == Drag::None) return;
  // The snapped result is recomputed from the press and current points, so the preview matches
  // what the release will apply.
  const DragResult r = Dragged(modifiers_);
  const double s = Scale();
  TfrPage& page = doc_.Page(doc_.CurrentPage());
  const double w = TenthsToUnits(page.PaperWidth) * s, h = TenthsToUnits(page.PaperHeight) * s;
  p.setBrush(Qt::NoBrush);
  if (drag_ == Drag::Rubber || drag_ == Drag::Insert) {
    QRectF area(ToWidget(pressUnits_), ToWidget(nowUnits_));
    if (drag_ == Drag::Insert) {
      // An insert preview uses the snapped corner deltas, which are relative to the press point.
      const QPointF a = ToWidget(QPointF(pressUnits_.x() + r.DLeft, pressUnits_.y() + r.DTop));
      const QPointF b = ToWidget(QPointF(pressUnits_.x() + r.DRight, pressUnits_.y() + r.DBottom));
      area = QRectF(a, b);
    }
    p.setPen(QPen(kSelection, 1, Qt::DashLine));
    p.setBrush(QColor(0x1e, 0x6f, 0xd9, 0x20));
    p.drawRect(area.normalized());
  } else {
    p.setPen(QPen(kSelection, 1));
    for (TfrView* v : doc_.Selection()) {
      QRectF q = WidgetRect(*v);
      // A move shifts each selected object. A resize or band-edge drag adjusts edges, and only the
      // deltas that were set differ from zero.
      if (drag_ == Drag::Move) q.translate(r.Dx * s, r.Dy * s);
      else q.adjust(r.DLeft * s, r.DTop * s, r.DRight * s, r.DBottom * s);
      p.drawRect(q);
    }
    if (drag_ == Drag::BandEdge && band_ != nullptr) {
      // Draws the band's new lower edge as a thick line across the paper.
      const double y = ToWidget(QPointF(0, band_->Top + band_->Height + r.DBottom)).y();
      p.setPen(QPen(kSelection, 2));
      p.drawLine(QPointF(kGutter, y), QPointF(kGutter + w, y));
    }
  }
  p.setPen(QPen(kGuide, 1));
  // Guides run the full paper height or width, starting from the page's top or left edge.
  for (int x : r.GuideX) p.drawLine(ToWidget(QPointF(x, 0)), ToWidget(QPointF(x, 0)) + QPointF(0, h));
  for (int y : r.GuideY) p.drawLine(ToWidget(QPointF(0, y)), ToWidget(QPointF(0, y)) + QPointF(w, 0));
}

// ------------------------------------------------------------------ mouse

int TfrDesignCanvas::HandleAt(QPointF at) const {
  const std::vector<TfrView*>& selection = doc_.Selection();
  // Handles exist only for a single selected object that is not a band.
  if (selection.size() != 1 || IsBandView(selection[0])) return -1;
  const QRectF r = WidgetRect(*selection[0]);
  const QPointF points[8] = {r.topLeft(),     QPointF(r.center().x(), r.top()),    r.topRight(),
                             QPointF(r.right(), r.center().y()),                  r.bottomRight(),
                             QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
  for (int i = 0; i < 8; ++i)
    if (std::abs(at.x() - points[i].x()) <= 4 && std::abs(at.y() - points[i].y()) <= 4) return i;
  return -1;
}

TfrBandView* TfrDesignCanvas::BandEdgeAt(QPointF at) const {
  for (TfrBandView* band : PageBands(doc_.Page(doc_.CurrentPage()))) {
    if (IsVerticalBand(band->BandType())) continue;
    const double y = ToWidget(QPointF(0, band->Top + band->Height)).y();
    // A band edge is hit within 3 px; the first horizontal band in PageBands order wins.
    if (std::abs(at.y() - y) <= 3) return band;
  }
  return nullptr;
}

TfrDesignCanvas::DragResult TfrDesignCanvas::Dragged(Qt::KeyboardModifiers modifiers) const {
  DragResult r;
  TfrSnapSettings snap = view_.Snap;
  TfrPage& page = doc_.Page(doc_.CurrentPage());
  snap.OriginX = page.LeftMargin;
  snap.OriginY = page.TopMargin;
  // Reach is about 5 screen pixels converted to units, but never below 2. For example, zoom 1
  // gives 5/1.05, which rounds to 5; zoom 4 gives about 1.2, which is raised to 2.
  snap.Reach = std::max(2, static_cast<int>(std::lround(5 / Scale())));
  // Holding Alt turns off both grid and object snapping, so the raw deltas come through.
  if (modifiers & Qt::AltModifier) snap.ToGrid = snap.ToObjects = false;
  const int dx = static_cast<int>(std::lround(nowUnits_.x() - pressUnits_.x()));
  const int dy = static_cast<int>(std::lround(nowUnits_.y() - pressUnits_.y()));
  // Only unselected objects are targets, so a selection never snaps to itself.
  const std::vector<TfrRect> others = doc_.UnselectedRects();
  switch (drag_) {
    case Drag::Move: {
      // The whole selection snaps as one rectangle. With an empty selection, both deltas stay
      // zero.
      const std::optional<TfrRect> bounds = doc_.SelectionBounds();
      if (!bounds) break;
      const TfrSnap s = SnapMove(*bounds, dx, dy, others, snap);
      r.Dx = s.Dx;
      r.Dy = s.Dy;
      r.GuideX = s.GuideX;
      r.GuideY = s.GuideY;
      break;
    }
    case Drag::Resize: {
      // A resize only starts when HandleAt found a single selection, so index 0 exists.
      const TfrRect o = RectOf(*doc_.Selection()[0]);
      std::optional<int> guide;
      const auto edge = [&](int value, bool vertical, std::vector<int>& guides) {
        // The guide is cleared on each call, so one edge's guide is not pushed again for the next
        // edge.
        guide.reset();
        const int snapped = SnapEdge(value, vertical, others, snap, &guide);
        if (guide) guides.push_back(*guide);
        return snapped;
      };
      // Corner handles move two edges and middle handles move one. For example, handle 1 moves
      // only the top, and handle 6 moves the left and the bottom.
      const bool left = handle_ == 0 || handle_ == 6 || handle_ == 7;
      const bool right = handle_ == 2 || handle_ == 3 || handle_ == 4;
      const bool top = handle_ == 0 || handle_ == 1 || handle_ == 2;
      const bool bottom = handle_ == 4 || handle_ == 5 || handle_ == 6;
      if (left) r.DLeft = edge(o.Left + dx, true, r.GuideX) - o.Left;
      if (right) r.DRight = edge(o.Right + dx, true, r.GuideX) - o.Right;
      if (top) r.DTop = edge(o.Top + dy, false, r.GuideY) - o.Top;
      if (bottom) r.DBottom = edge(o.Bottom + dy, false, r.GuideY) - o.Bottom;
      break;
    }
    case Drag::BandEdge:
      if (band_ != nullptr) {
        std::optional<int> guide;
        const int bottom = band_->Top + band_->Height;
        // No other rectangles are passed, so a band edge snaps to the grid only and shows no
        // guide.
        r.DBottom = SnapEdge(bottom + dy, false, {}, snap, &guide) - bottom;
      }
      break;
    case Drag::Insert: {
      // The rectangle from the press to here, corners on the grid.
      const int x0 = static_cast<int>(std::lround(pressUnits_.x())), y0 = static_cast<int>(std::lround(pressUnits_.y()));
      const int a = SnapEdge(x0, true, others, snap), b = SnapEdge(x0 + dx, true, others, snap);
      const int c = SnapEdge(y0, false, others, snap), d = SnapEdge(y0 + dy, false, others, snap);
      // Each corner snaps on its own, and min and max keep the rectangle positive when dragging up
      // or left. For example, pressing at 50 and dragging -30 gives a = 50 and b = 20, so DLeft is
      // -30 and DRight is 0.
      r.DLeft = std::min(a, b) - x0;
      r.DRight = std::max(a, b) - x0;
      r.DTop = std::min(c, d) - y0;
      r.DBottom = std::max(c, d) - y0;
      break;
    }
    case Drag::Rubber:
    case Drag::None: break;
  }
  return r;
}

void TfrDesignCanvas::Run(const std::function<void()>& edit) {
  try {
    edit();
  } catch (const std::exception& e) {
    // An edit that throws is reported through Failed, and the message is converted to UTF-8.
    if (Failed) Failed(GbkToUtf8(MessageOf(e)).str());
  }
  // Edited and a repaint follow whether the edit succeeded or failed.
  if (Edited) Edited();
  update();
}

void TfrDesignCanvas::mousePressEvent(QMouseEvent* e) {
  setFocus();
  if (e->button() != Qt::LeftButton) return;
  // Both points start equal, so a drag starts with zero deltas.
  pressUnits_ = nowUnits_ = ToUnits(e->position());
  modifiers_ = e->modifiers();
  // A pending insertion tool takes priority over hit-testing and selection.
  if (!tool_.empty()) {
    drag_ = Drag::Insert;
    update();
    return;
  }
  // Handles are checked before band edges, so a handle lying on a band's edge is still a resize.
  handle_ = HandleAt(e->position());
  if (handle_ >= 0) {
    drag_ = Drag::Resize;
    return;
  }
  // A band's lower edge is taken before what lies on it.
  if (TfrBandView* edge = BandEdgeAt(e->position()); edge != nullptr) {
    band_ = edge;
    doc_.Select({edge});
    drag_ = Drag::BandEdge;
    if (SelectionChanged) SelectionChanged();
    update();
    return;
  }
  const int x = static_cast<int>(std::lround(pressUnits_.x())), y = static_cast<int>(std::lround(pressUnits_.y()));
  TfrView* hit = doc_.ObjectAt(x, y);
  // A band is taken by its label; its empty area starts a rubber band.
  if (hit != nullptr && IsBandView(hit)) hit = nullptr;
  for (TfrBandView* band : PageBands(doc_.Page(doc_.CurrentPage())))
    if (LabelRect(*band).contains(e->position())) hit = band;
  if (hit == nullptr) {
    // Without Shift or Ctrl, an empty press clears the selection before the rubber band starts.
    if (!(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) doc_.Select({});
    drag_ = Drag::Rubber;
  } else if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
    doc_.ToggleSelected(hit);
    // Toggling an object off starts no drag.
    drag_ = doc_.IsSelected(hit) ? Drag::Move : Drag::None;
  } else {
    // Pressing an object that is already selected keeps the rest of the selection, so all of it
    // moves together.
    if (!doc_.IsSelected(hit)) doc_.Select({hit});
    drag_ = Drag::Move;
  }
  if (SelectionChanged) SelectionChanged();
  update();
}

void TfrDesignCanvas::mouseMoveEvent(QMouseEvent* e) {
  const QPointF units = ToUnits(e->position());
  TfrPage& page = doc_.Page(doc_.CurrentPage());
  // The cursor position is kept only while it is over the paper; rulers read it after CursorMoved.
  if (units.x() >= 0 && units.y() >= 0 && units.x() <= TenthsToUnits(page.PaperWidth) &&
      units.y() <= TenthsToUnits(page.PaperHeight))
    cursor_ = units;
  else
    cursor_.reset();
  if (CursorMoved) CursorMoved();
  modifiers_ = e->modifiers();
  // During a drag, the point is only recorded and repainted; the cursor shape stays the same.
  if (drag_ != Drag::None) {
    nowUnits_ = units;
    update();
    return;
  }
  // The cursor tells what a press would do.
  if (!tool_.empty()) return;
  const int handle = HandleAt(e->position());
  if (handle >= 0) {
    static const Qt::CursorShape shapes[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                              Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                              Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    setCursor(shapes[handle]);
  } else if (BandEdgeAt(e->position()) != nullptr) {
    setCursor(Qt::SplitVCursor);
  } else {
    setCursor(Qt::ArrowCursor);
  }
}

void TfrDesignCanvas::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || drag_ == Drag::None) return;
  nowUnits_ = ToUnits(e->position());
  modifiers_ = e->modifiers();
  const DragResult r = Dragged(modifiers_);
  const Drag drag = drag_;
  // The drag is cleared before any edit, so the repaint that Run asks for draws no drag feedback.
  drag_ = Drag::None;
  // A press that hardly moved is a click: nothing moves or grows.
  const QPointF moved = (nowUnits_ - pressUnits_) * Scale();
  // Movement is measured in pixels. Under 3 px on both axes counts as a click, which cancels a
  // move, a resize or a band-edge drag.
  const bool click = std::abs(moved.x()) < 3 && std::abs(moved.y()) < 3;
  if (click && (drag == Drag::Move || drag == Drag::Resize || drag == Drag::BandEdge)) {
    band_ = nullptr;
    update();
    return;
  }
  switch (drag) {
    case Drag::Move:
      // A move with zero deltas is skipped, while a resize always runs.
      if (r.Dx != 0 || r.Dy != 0) Run([&] { doc_.MoveSelection(r.Dx, r.Dy); });
      break;
    case Drag::Resize:
      Run([&] { doc_.ResizeSelection(r.DLeft, r.DTop, r.DRight, r.DBottom); });
      break;
    case Drag::BandEdge:
      if (band_ != nullptr && r.DBottom != 0) {
        // The band is copied because band_ is cleared after the switch.
        TfrBandView* band = band_;
        Run([&] { doc_.SetBandHeight(*band, band->Height + r.DBottom); });
      }
      break;
    case Drag::Rubber: {
      const QRectF area = QRectF(pressUnits_, nowUnits_).normalized();
      // A rubber band smaller than 1 unit each way selects nothing, and the press has already set
      // the selection.
      if (area.width() > 1 || area.height() > 1) {
        std::vector<TfrView*> picked = doc_.ObjectsIn(
            {static_cast<int>(area.left()), static_cast<int>(area.top()), static_cast<int>(std::ceil(area.right())),
             static_cast<int>(std::ceil(area.bottom()))});
        if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
          // With Shift or Ctrl, a rubber band only adds to the selection and never removes.
          for (TfrView* v : picked)
            if (!doc_.IsSelected(v)) doc_.ToggleSelected(v);
        } else {
          doc_.Select(picked);
        }
      }
      break;
    }
    case Drag::Insert: {
      const int x0 = static_cast<int>(std::lround(pressUnits_.x())), y0 = static_cast<int>(std::lround(pressUnits_.y()));
      TfrRect bounds{x0 + r.DLeft, y0 + r.DTop, x0 + r.DRight, y0 + r.DBottom};
      const std::string tool = tool_;
      if (tool.starts_with("band:")) {
        const int kind = std::stoi(tool.substr(5));
        // A tool named "band:" followed by a number inserts a band of that kind at the rectangle's
        // top, at least 20 units high.
        Run([&] { doc_.InsertBand(kind, bounds.Top, std::max(20, bounds.Bottom - bounds.Top)); });
      } else {
        // A click without a drag: the class's usual size.
        if (bounds.Right - bounds.Left < 4 && bounds.Bottom - bounds.Top < 4) {
          // A click with no drag gives 108 by 18 units, which is 30 by 5 mm; a line gets zero
          // height.
          bounds.Right = bounds.Left + 108;
          bounds.Bottom = bounds.Top + (tool == "TfrLineView" ? 0 : 18);
        }
        Run([&] { doc_.InsertObject(tool, bounds); });
      }
      // Each tool inserts once, then the tool is cleared and ToolDone is fired.
      SetInsertTool({});
      if (ToolDone) ToolDone();
      break;
    }
    case Drag::None: break;
  }
  band_ = nullptr;
  if (SelectionChanged) SelectionChanged();
  update();
}

void TfrDesignCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPointF u = ToUnits(e->position());
  // A double-click hits any object, bands included.
  TfrView* hit = doc_.ObjectAt(static_cast<int>(std::lround(u.x())), static_cast<int>(std::lround(u.y())));
  if (hit != nullptr && EditObject) EditObject(*hit);
}

void TfrDesignCanvas::Nudge(int dx, int dy, bool resize, bool fine) {
  if (doc_.Selection().empty()) return;
  // With Ctrl, a nudge moves 1 unit; otherwise it moves one grid step, and at least 1 unit even
  // when the grid size is 0.
  const int step = fine ? 1 : std::max(1, view_.Snap.GridSize);
  // A resize nudge moves only the right and bottom edges.
  if (resize) Run([&] { doc_.ResizeSelection(0, 0, dx * step, dy * step); });
  else Run([&] { doc_.MoveSelection(dx * step, dy * step); });
  if (SelectionChanged) SelectionChanged();
}

void TfrDesignCanvas::keyPressEvent(QKeyEvent* e) {
  const bool shift = e->modifiers() & Qt::ShiftModifier, ctrl = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_Left: Nudge(-1, 0, shift, ctrl); return;
    case Qt::Key_Right: Nudge(1, 0, shift, ctrl); return;
    case Qt::Key_Up: Nudge(0, -1, shift, ctrl); return;
    case Qt::Key_Down: Nudge(0, 1, shift, ctrl); return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
      // Through the objects in list order.
      auto& list = doc_.Page(doc_.CurrentPage()).ObjectList;
      if (list.empty()) return;
      const int n = static_cast<int>(list.size());
      int at = doc_.Selection().empty() ? -1 : doc_.Page(doc_.CurrentPage()).IndexOf(doc_.Selection().back());
      // Backtab steps n-1, which is one back modulo n. For example, with n = 5 and at = 0, the
      // next index is 4.
      const int step = e->key() == Qt::Key_Backtab ? n - 1 : 1;
      // With no selection or a negative index, selection starts at the first object.
      at = at < 0 ? 0 : (at + step) % n;
      doc_.Select({list[static_cast<std::size_t>(at)].get()});
      if (SelectionChanged) SelectionChanged();
      update();
      return;
    }
    case Qt::Key_Escape:
      if (!tool_.empty()) {
        SetInsertTool({});
        if (ToolDone) ToolDone();
      } else {
        doc_.Select({});
        if (SelectionChanged) SelectionChanged();
      }
      // Escape also drops a drag in progress without applying it.
      drag_ = Drag::None;
      update();
      return;
    default: QWidget::keyPressEvent(e);
  }
}

// Returning false keeps Tab and Backtab from moving focus, so they reach keyPressEvent.
bool TfrDesignCanvas::focusNextPrevChild(bool) { return false; }

void TfrDesignCanvas::wheelEvent(QWheelEvent* e) {
  if (!(e->modifiers() & Qt::ControlModifier)) {
    // Without Ctrl, the wheel event is ignored so it passes on to the parent.
    e->ignore();
    return;
  }
  // Each wheel event multiplies the zoom by 1.25 or by 0.8, which is its inverse, within 25% to
  // 400%. A zero delta counts as zooming out.
  const double factor = e->angleDelta().y() > 0 ? 1.25 : 0.8;
  view_.Zoom = std::clamp(view_.Zoom * factor, 0.25, 4.0);
  Relayout();
  if (CursorMoved) CursorMoved();
  e->accept();
}

void TfrDesignCanvas::leaveEvent(QEvent*) {
  // Clears the cursor readout once the mouse leaves the canvas.
  cursor_.reset();
  if (CursorMoved) CursorMoved();
}

// ------------------------------------------------------------------ ruler

TfrDesignRuler::TfrDesignRuler(Qt::Orientation orientation, TfrDesignCanvas& canvas, QWidget* parent)
    : QWidget(parent), orientation_(orientation), canvas_(canvas) {}

// Only the ruler's thickness matters; 100 is a nominal length.
QSize TfrDesignRuler::sizeHint() const { return orientation_ == Qt::Horizontal ? QSize(100, 22) : QSize(26, 100); }

void TfrDesignRuler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0xf4, 0xf5, 0xf7));
  p.setPen(QColor(0xa8, 0xae, 0xb8));
  if (orientation_ == Qt::Horizontal) p.drawLine(rect().bottomLeft(), rect().bottomRight());
  else p.drawLine(rect().topRight(), rect().bottomRight());
  // Where the canvas's page corner is, in this ruler's coordinates.
  const QPoint origin = canvas_.mapTo(window(), canvas_.PageOrigin()) - mapTo(window(), QPoint(0, 0));
  // Pixels per millimetre is pixels per unit times 18/5. At zoom 1 that is about 3.78, which gives
  // labels every 20 mm and ticks every 5 mm.
  const double pxPerMm = canvas_.Scale() * 18.0 / 5.0;
  const int major = pxPerMm >= 4 ? 10 : pxPerMm >= 1.5 ? 20 : 50;
  const int minor = pxPerMm >= 4 ? 1 : pxPerMm >= 1.5 ? 5 : 10;
  QFont f = font();
  f.setPixelSize(9);
  p.setFont(f);
  const int length = orientation_ == Qt::Horizontal ? width() : height();
  const int start = orientation_ == Qt::Horizontal ? origin.x() : origin.y();
  // The first tick is the multiple of the minor step at or before the ruler's start.
  const int firstMm = static_cast<int>(std::floor(-start / pxPerMm / minor)) * minor;
  for (int mm = firstMm; start + mm * pxPerMm <= length; mm += minor) {
    const double at = start + mm * pxPerMm;
    // The paper starts at 0.
    if (at < 0 || mm < 0) continue;
    const bool isMajor = mm % major == 0;
    // A tick is 8 px long when labelled, 5 px on every fifth minor step, and 3 px otherwise.
    const int tick = isMajor ? 8 : (mm % (minor * 5) == 0 ? 5 : 3);
    p.setPen(QColor(0x70, 0x76, 0x80));
    if (orientation_ == Qt::Horizontal) {
      p.drawLine(QPointF(at, height() - tick), QPointF(at, height() - 1));
      if (isMajor) p.drawText(QPointF(at + 2, 10), QString::number(mm));
    } else {
      p.drawLine(QPointF(width() - tick, at), QPointF(width() - 1, at));
      if (isMajor) {
        p.save();
        p.translate(10, at + 2);
        // Vertical labels are rotated to read along the ruler.
        p.rotate(90);
        p.drawText(QPointF(0, 0), QString::number(mm));
        p.restore();
      }
    }
  }
  if (std::optional<QPointF> c = canvas_.Cursor()) {
    p.setPen(QColor(0xe0, 0x30, 0x80));
    // The cursor's unit position times the scale, measured from the page corner, gives its place
    // on the ruler.
    const double at = start + (orientation_ == Qt::Horizontal ? c->x() : c->y()) * canvas_.Scale();
    if (orientation_ == Qt::Horizontal) p.drawLine(QPointF(at, 0), QPointF(at, height()));
    else p.drawLine(QPointF(0, at), QPointF(width(), at));
  }
}

}  // namespace talven
