/*
 * Finds a template page's bands among its objects by dynamic_cast and decides which band holds
 * each object, working from current positions with nothing cached. PageBands sorts the bands for
 * display. BandOf first tries vertical bands that span the object's whole width, then horizontal
 * bands kind by kind by their vertical span. BandObjects runs BandOf over every object and scans
 * the bands again for each one.
 */
#include "report/design/design_bands.h"

#include <algorithm>

#include "base/text.h"

namespace talven {
namespace {

// Both ends count: a band at Top 100 with Height 40 holds an object whose top is 140.
bool Within(int value, int low, int high) { return value >= low && value <= high; }

std::vector<TfrBandView*> AllBands(const TfrPage& page) {
  std::vector<TfrBandView*> bands;
  for (const auto& object : page.ObjectList)
    if (auto* band = dynamic_cast<TfrBandView*>(object.get())) bands.push_back(band);
  return bands;
}

}  // namespace

std::vector<TfrBandView*> PageBands(const TfrPage& page) {
  std::vector<TfrBandView*> bands = AllBands(page);
  std::stable_sort(bands.begin(), bands.end(), [](const TfrBandView* a, const TfrBandView* b) {
    const bool va = IsVerticalBand(a->BandType()), vb = IsVerticalBand(b->BandType());
    // When exactly one is vertical, a comes first only if b is the vertical one, so all horizontal
    // bands sort ahead; stable_sort keeps list order for full ties.
    if (va != vb) return vb;
    if (va) return a->Left < b->Left;
    if (a->Top != b->Top) return a->Top < b->Top;
    return a->BandType() < b->BandType();
  });
  return bands;
}

TfrBandView* BandOf(const TfrPage& page, const TfrView& view) {
  if (dynamic_cast<const TfrBandView*>(&view) != nullptr) return nullptr;
  const std::vector<TfrBandView*> bands = AllBands(page);
  // The vertical bands take the objects that lie wholly inside them first.
  for (TfrBandView* band : bands)
    if (IsVerticalBand(band->BandType()) && view.Left >= band->Left &&
        view.Left + view.Width <= band->Left + band->Width)
      return band;
  // Then the horizontal ones, kind by kind, each kind in list order.
  for (int kind = 0; kind < kBandKindCount; ++kind) {
    // Kind order, not position, settles overlaps: an object whose top lies in two horizontal bands
    // goes to the band with the lower kind number.
    if (IsVerticalBand(kind) || kind == btNone) continue;
    for (TfrBandView* band : bands)
      if (band->BandType() == kind && Within(view.Top, band->Top, band->Top + band->Height)) return band;
  }
  return nullptr;
}

std::vector<TfrView*> BandObjects(const TfrPage& page, const TfrBandView& band) {
  std::vector<TfrView*> objects;
  for (const auto& object : page.ObjectList)
    if (BandOf(page, *object) == &band) objects.push_back(object.get());
  return objects;
}

std::vector<int> InsertableBandKinds() {
  std::vector<int> kinds;
  for (int kind = 0; kind < kBandKindCount; ++kind)
    if (kind != btNone) kinds.push_back(kind);
  return kinds;
}

Utf8 BandKindCaption(int kind) { return GbkToUtf8(BandKindName(kind)); }

}  // namespace talven
