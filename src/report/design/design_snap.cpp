/*
 * Works out where a dragged rectangle or a lone edge should land, in report units. SnapMove runs
 * SnapAxis once per axis. Each axis first tries the objects: NearestLine compares the moved
 * rectangle's left, right and centre lines (or top, bottom and middle) with the same lines of
 * every other rectangle. Only if nothing is within reach does it fall back to the grid, which
 * aligns just the left or top edge. SnapEdge follows the same order for a single edge. A guide is
 * recorded only when an object line was hit.
 */
#include "report/design/design_snap.h"

#include <cmath>
#include <cstdlib>

namespace talven {
namespace {

// The lines an axis offers: left, right and centre (top, bottom, middle).
std::vector<int> Lines(const TfrRect& r, bool vertical) {
  // Integer division rounds the centre toward zero, so Left 0 and Right 5 give a centre of 2.
  if (vertical) return {r.Left, r.Right, (r.Left + r.Right) / 2};
  return {r.Top, r.Bottom, (r.Top + r.Bottom) / 2};
}

// The smallest shift that puts one of `mine` on one of the others' lines,
// within reach; the line is where it lands.
std::optional<std::pair<int, int>> NearestLine(const std::vector<int>& mine, const std::vector<TfrRect>& others,
                                               bool vertical, int reach) {
  std::optional<std::pair<int, int>> best;
  for (const TfrRect& other : others)
    for (int line : Lines(other, vertical))
      for (int edge : mine) {
        const int shift = line - edge;
        if (std::abs(shift) > reach) continue;
        // The comparison is strict, so on a tie in size the first pair found is kept.
        if (!best || std::abs(shift) < std::abs(best->first)) best = std::make_pair(shift, line);
      }
  return best;
}

int ToGrid(int value, int origin, int size) {
  // A size of zero or less turns grid snapping off and leaves the value unchanged.
  if (size <= 0) return value;
  // The value rounds to the nearest step from the origin. For example, origin 5, size 9 and value
  // 20 give 15/9 = 1.67, which rounds to 2, so the result is 23.
  const double steps = std::round(static_cast<double>(value - origin) / size);
  return origin + static_cast<int>(steps) * size;
}

// One axis of a move: the shift snapped, and the guide it took.
int SnapAxis(const TfrRect& moving, int delta, bool vertical, const std::vector<TfrRect>& others,
             const TfrSnapSettings& settings, std::vector<int>& guides) {
  TfrRect moved = moving;
  if (vertical) {
    moved.Left += delta;
    moved.Right += delta;
  } else {
    moved.Top += delta;
    moved.Bottom += delta;
  }
  // An object hit wins over the grid. The hit's shift is added on top of the raw delta.
  if (settings.ToObjects)
    if (auto hit = NearestLine(Lines(moved, vertical), others, vertical, settings.Reach)) {
      guides.push_back(hit->second);
      return delta + hit->first;
    }
  if (settings.ToGrid) {
    const int edge = vertical ? moved.Left : moved.Top;
    // Only the leading edge is put on the grid. The returned delta is the raw delta plus the gap
    // from that edge to its grid point.
    return delta + ToGrid(edge, vertical ? settings.OriginX : settings.OriginY, settings.GridSize) - edge;
  }
  return delta;
}

}  // namespace

TfrSnap SnapMove(const TfrRect& moving, int dx, int dy, const std::vector<TfrRect>& others,
                 const TfrSnapSettings& settings) {
  TfrSnap snap;
  snap.Dx = SnapAxis(moving, dx, true, others, settings, snap.GuideX);
  snap.Dy = SnapAxis(moving, dy, false, others, settings, snap.GuideY);
  return snap;
}

int SnapEdge(int value, bool vertical, const std::vector<TfrRect>& others, const TfrSnapSettings& settings,
             std::optional<int>* guide) {
  if (settings.ToObjects)
    if (auto hit = NearestLine({value}, others, vertical, settings.Reach)) {
      if (guide != nullptr) *guide = hit->second;
      // A lone edge returns the line itself rather than a shifted delta.
      return hit->second;
    }
  if (settings.ToGrid) return ToGrid(value, vertical ? settings.OriginX : settings.OriginY, settings.GridSize);
  return value;
}

}  // namespace talven
