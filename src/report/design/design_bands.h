// Bands as the designer shows them: a template page holds its bands as band
// objects among the other objects, and an object belongs to the band whose
// area holds its top (its left for the vertical bands), found in the order
// the band engine takes them, so that what the designer shows in a band is
// what prints in it.
#pragma once

#include <string>
#include <vector>

#include "base/text.h"
#include "report/model/band_view.h"
#include "report/model/page.h"

namespace talven {

// The page's bands in the order they print down the page: the horizontal
// ones by their top (kind, then list order, for equal tops), then the
// vertical ones by their left.
std::vector<TfrBandView*> PageBands(const TfrPage& page);

// The band the engine puts the object in, or none (an object outside every
// band, or a band itself).
TfrBandView* BandOf(const TfrPage& page, const TfrView& view);

// The objects the engine puts in the band, in list order.
std::vector<TfrView*> BandObjects(const TfrPage& page, const TfrBandView& band);

// The band kinds the designer offers, in kind order (every kind but the
// "none" kind).
std::vector<int> InsertableBandKinds();

// "页头" …, for captions.
Utf8 BandKindCaption(int kind);

}  // namespace talven
