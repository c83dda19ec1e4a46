// The metafile player (metafile.h) itself: code of the metafile part
// (app/parts), which links the EMF record checks of libuemf.
#pragma once

namespace talven {

// Fills the player entry (MetafilePlayer) with this player.
void InstallMetafilePlayer();

}  // namespace talven
