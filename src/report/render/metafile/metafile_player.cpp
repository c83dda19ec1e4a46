// The metafile player: a metafile's records played onto a canvas inside
// its area (emf_records.cpp, wmf_records.cpp, through the drawing state of
// gdi_player.h).
#include "report/render/metafile/metafile_player.h"

#include <algorithm>
#include <optional>

#include "report/render/metafile.h"
#include "report/render/metafile/gdi_player.h"

namespace talven {

namespace {

using metafile::Bytes;
using metafile::Player;
using metafile::PlayEmf;
using metafile::PlayWmf;

void PlayMetafileRecords(Canvas& canvas, const TfrRect& area, const TfrGraphic& metafile) {
  const std::string& bytes = metafile.Bytes();
  if (bytes.size() < 16) return;
  Player player(canvas, area);
  // Nothing of the metafile reaches outside its area.
  const std::optional<TfrRect> clip = canvas.ClipRect();
  TfrRect inside{std::min(area.Left, area.Right), std::min(area.Top, area.Bottom), std::max(area.Left, area.Right),
                 std::max(area.Top, area.Bottom)};
  if (clip) {
    inside.Left = std::max(inside.Left, clip->Left);
    inside.Top = std::max(inside.Top, clip->Top);
    inside.Right = std::min(inside.Right, clip->Right);
    inside.Bottom = std::min(inside.Bottom, clip->Bottom);
  }
  canvas.SetClipRect(inside);
  const CanvasPen pen = canvas.Pen();
  const CanvasBrush brush = canvas.Brush();
  if (Bytes{bytes}.U32(0) == 1 && Bytes{bytes}.U32(40) == 0x464D4520) PlayEmf(player, bytes);
  else PlayWmf(player, bytes);
  canvas.SetClipRect(clip);
  canvas.SetPen(pen);
  canvas.SetBrush(brush);
}

}  // namespace

void InstallMetafilePlayer() { MetafilePlayer() = &PlayMetafileRecords; }

}  // namespace talven
