// The metafile part (talven_metafile.so): the player of WMF and EMF
// pictures, with libuemf's record checks. The program opens it for the
// first metafile it draws (base/parts.h).
#include "app/parts/part_entry.h"
#include "report/render/metafile/metafile_player.h"

TALVEN_PART_START() { talven::InstallMetafilePlayer(); }
