/*
 * Starts the linked parts in one call: the rich text engine, picture output, metafile player,
 * workbook writer, ODBC route and barcode encoder.
 */
#include "host/linked_parts.h"

#include "data/qt_sql_connection.h"
#include "report/addins/zint/zint_encoder.h"
#include "report/export/xlsx/workbook_writer.h"
#include "report/output/qt/prepared_png.h"
#include "report/render/metafile/metafile_player.h"
#include "report/rich/rich_render.h"

namespace talven {

void StartLinkedParts() {
  StartRichEngine();
  InstallPictureOutput();
  InstallMetafilePlayer();
  InstallWorkbookWriter();
  InstallOdbcRoute();
  InstallBarcodeEncoder();
}

}  // namespace talven
