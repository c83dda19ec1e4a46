// The barcode part (talven_barcode.so): the barcode encoder on libzint. The
// program opens it for the first barcode it draws (base/parts.h).
#include "app/parts/part_entry.h"
#include "report/addins/zint/zint_encoder.h"

TALVEN_PART_START() { talven::InstallBarcodeEncoder(); }
