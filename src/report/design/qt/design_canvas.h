// The designer's page canvas: the page at its zoom with paper, margins,
// grid, bands as labelled strips and every object drawn by the same drawing
// code as the preview; and the mouse and keys that edit it through the
// document. The rulers beside it show millimetres.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/design/design_document.h"

namespace talven {

struct TfrDesignViewState {
  double Zoom = 1.0;  // 1: 100 %
  bool ShowGrid = true;
  TfrSnapSettings Snap;
};

class TfrDesignCanvas : public QWidget {
 public:
  TfrDesignCanvas(TfrDesignDocument& doc, TfrDesignViewState& view, QWidget* parent = nullptr);

  // Screen pixels for one report unit at the zoom.
  double Scale() const;
  // Where the page's corner stands in the widget.
  QPoint PageOrigin() const { return {kGutter, kPad}; }
  // A report-unit point of the page for a widget point, and back.
  QPointF ToUnits(QPointF widget) const;
  QPointF ToWidget(QPointF units) const;
  // Sizes the widget to the page at the zoom.
  void Relayout();

  // The object class (or "band:N") the next drag on the page inserts; empty:
  // selecting.
  void SetInsertTool(const std::string& tool);
  const std::string& InsertTool() const { return tool_; }

  // The cursor's place in report units (none off the page).
  std::optional<QPointF> Cursor() const { return cursor_; }

  // Called after every edit the canvas made, and when the selection or the
  // cursor changed.
  std::function<void()> Edited, SelectionChanged, CursorMoved, ToolDone;
  // A double-click on an object: its editor.
  std::function<void(TfrView&)> EditObject;
  // An edit failed: say why.
  std::function<void(const std::string&)> Failed;

  // Moves (or with resize, grows) the selection by the arrow keys' step.
  void Nudge(int dx, int dy, bool resize, bool fine);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void leaveEvent(QEvent*) override;
  // Tab goes through the objects, not to the next widget.
  bool focusNextPrevChild(bool next) override;

 private:
  static constexpr int kPad = 24;
  // Left of the page: the bands' labels.
  static constexpr int kGutter = 132;
  enum class Drag { None, Move, Resize, BandEdge, Rubber, Insert };
  // Handles 0..7 from the top-left corner clockwise.
  int HandleAt(QPointF widget) const;
  TfrBandView* BandEdgeAt(QPointF widget) const;
  QRectF WidgetRect(const TfrView& v) const;
  // A band's label: its kind and name on a tab at the strip's corner, by
  // which the band is taken.
  QString LabelText(const TfrBandView& band) const;
  QFont LabelFont() const;
  QRectF LabelRect(const TfrBandView& band) const;
  void DrawBands(QPainter& p);
  void DrawSelection(QPainter& p);
  void DrawDrag(QPainter& p);
  // What the drag gives so far, snapped: the moved rectangle of each
  // selected object, and the guides.
  struct DragResult {
    int Dx = 0, Dy = 0;                           // move
    int DLeft = 0, DTop = 0, DRight = 0, DBottom = 0;  // resize
    std::vector<int> GuideX, GuideY;
  };
  DragResult Dragged(Qt::KeyboardModifiers modifiers) const;
  void Run(const std::function<void()>& edit);

  TfrDesignDocument& doc_;
  TfrDesignViewState& view_;
  std::string tool_;
  Drag drag_ = Drag::None;
  int handle_ = -1;
  TfrBandView* band_ = nullptr;
  QPointF pressUnits_, nowUnits_;
  Qt::KeyboardModifiers modifiers_;
  std::optional<QPointF> cursor_;
};

// A ruler in millimetres along the canvas's top or left edge, following its
// scrolling.
class TfrDesignRuler : public QWidget {
 public:
  TfrDesignRuler(Qt::Orientation orientation, TfrDesignCanvas& canvas, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Qt::Orientation orientation_;
  TfrDesignCanvas& canvas_;
};

}  // namespace talven
