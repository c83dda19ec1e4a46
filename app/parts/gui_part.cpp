// The gui part (talven_gui.so): what draws or lays text out through Qt Gui,
// the rich-text object and PNG pictures. The program opens it for the first
// rich-text object or picture (base/parts.h).
#include "app/parts/part_entry.h"
#include "base/qt/qt_messages.h"
#include "report/output/qt/prepared_png.h"
#include "report/rich/rich_render.h"

TALVEN_PART_START() {
  talven::InstallQtMessageFilter();
  talven::StartRichEngine();
  talven::InstallPictureOutput();
}
