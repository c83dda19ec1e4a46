// Snapping while objects are moved or resized: an edge or centre that comes
// within reach of another object's edge or centre goes there and shows a
// guide line; otherwise the moving edge goes to the grid. Everything is in
// report units; nothing here knows the screen.
#pragma once

#include <optional>
#include <vector>

#include "report/model/view.h"

namespace talven {

struct TfrSnapSettings {
  bool ToGrid = true;
  bool ToObjects = true;
  int GridSize = 9;  // report units (2.5 mm)
  int Reach = 4;     // how near an edge must come to be caught, report units
  // Where the grid starts (the page's margin corner).
  int OriginX = 0, OriginY = 0;
};

// Where a snapped move or resize went, and the guide lines it lines up on
// (x of vertical guides, y of horizontal ones).
struct TfrSnap {
  int Dx = 0, Dy = 0;
  std::vector<int> GuideX, GuideY;
};

// A move of the rectangle by (dx, dy), snapped: its left, right or centre to
// the others' (and then its top, bottom or middle), or its left and top to
// the grid.
TfrSnap SnapMove(const TfrRect& moving, int dx, int dy, const std::vector<TfrRect>& others,
                 const TfrSnapSettings& settings);

// One edge that moves alone (resizing): the x (vertical = false: the y) it
// comes to, snapped to the others' edges or centres, or to the grid.
// `guide` gets the guide line's place when it snapped to an object.
int SnapEdge(int value, bool vertical, const std::vector<TfrRect>& others, const TfrSnapSettings& settings,
             std::optional<int>* guide = nullptr);

// Report units and millimetres (18 units to 5 mm).
inline double UnitsToMm(double units) { return units * 5.0 / 18.0; }
inline double MmToUnits(double mm) { return mm * 18.0 / 5.0; }

}  // namespace talven
