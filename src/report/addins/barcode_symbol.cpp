#include "report/addins/barcode_symbol.h"

#include <deque>
#include <utility>

#include "base/parts.h"

namespace talven {

BarcodeEncoderEntry& BarcodeEncoder() {
  static BarcodeEncoderEntry entry = nullptr;
  return entry;
}

BarcodeSymbol EncodeBarcode(const BarcodeRequest& request) {
  // A page shows the same symbol in its preview, print and picture: a few
  // kept symbols spare encoding it again (one thread draws).
  static std::deque<std::pair<BarcodeRequest, BarcodeSymbol>> kept;
  for (const auto& [r, symbol] : kept)
    if (r == request) return symbol;
  BarcodeSymbol symbol = PartEntry(BarcodeEncoder(), "barcode")(request);
  if (kept.size() >= 64) kept.pop_front();
  kept.emplace_back(request, std::move(symbol));
  return kept.back().second;
}

}  // namespace talven
