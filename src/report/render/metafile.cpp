#include "report/render/metafile.h"

#include "base/parts.h"

namespace talven {

MetafilePlayerEntry& MetafilePlayer() {
  static MetafilePlayerEntry player = nullptr;
  return player;
}

void PlayMetafile(Canvas& canvas, const TfrRect& area, const TfrGraphic& metafile) {
  // A metafile too short for a header is nothing to play, and opens nothing.
  if (metafile.Bytes().size() < 16) return;
  PartEntry(MetafilePlayer(), "metafile")(canvas, area, metafile);
}

}  // namespace talven
