// The barcode encoder on libzint: the barcode part's code (app/parts), which
// the program opens for the first barcode it draws.
#pragma once

namespace talven {

// Fills the barcode encoder entry (BarcodeEncoder); idempotent.
void InstallBarcodeEncoder();

}  // namespace talven
