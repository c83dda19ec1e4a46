/*
 * Encodes barcode requests with libzint into the module-unit shapes of BarcodeSymbol, and
 * InstallBarcodeEncoder puts Encode in the BarcodeEncoder() entry that EncodeBarcode calls. Encode
 * rejects empty data and maps the symbology, checking the lengths of the article-number forms. It
 * then sets up a zint symbol for vector output with quiet zones and no drawn text, applies the
 * check-digit and error-level options, encodes, and copies out the shapes and text. Encoding
 * failures come back in the symbol's Error, and the zint symbol is freed on every return.
 */
#include "report/addins/zint/zint_encoder.h"

#include <zint.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "report/addins/barcode_symbol.h"
#include "report/addins/barcode_view.h"

namespace talven {

namespace {

struct SymbolDeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

bool AllDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Bytes are compared as unsigned, so every byte of a multibyte UTF-8 sequence (0x80 and up) fails.
bool Ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The symbology of the library for ours; for the article numbers, the form
// that takes the data with its check digit when it is given whole, and a
// reason when the data's length makes a different symbol of the family.
int LibrarySymbology(const BarcodeRequest& r, std::string& error) {
  // error must come in empty, because the caller tests it for non-emptiness, and once it is set
  // the returned code is not used. For EAN-13, 13 digits give the _CHK form, 12 the plain form,
  // and 10 give an error.
  const std::size_t n = r.Data.size();
  switch (r.Symbology) {
    case bcCode128: return BARCODE_CODE128;
    case bcCode39: return BARCODE_CODE39;
    case bcEan13:
      if ((n != 12 && n != 13) || !AllDigits(r.Data)) error = "EAN-13 takes 12 digits (or 13 with the check digit)";
      return n == 13 ? BARCODE_EANX_CHK : BARCODE_EANX;
    case bcEan8:
      if ((n != 7 && n != 8) || !AllDigits(r.Data)) error = "EAN-8 takes 7 digits (or 8 with the check digit)";
      return n == 8 ? BARCODE_EANX_CHK : BARCODE_EANX;
    case bcUpcA:
      if ((n != 11 && n != 12) || !AllDigits(r.Data)) error = "UPC-A takes 11 digits (or 12 with the check digit)";
      return n == 12 ? BARCODE_UPCA_CHK : BARCODE_UPCA;
    case bcInterleaved2of5: return BARCODE_C25INTER;
    case bcQrCode: return BARCODE_QRCODE;
    case bcDataMatrix: return BARCODE_DATAMATRIX;
    case bcPdf417: return BARCODE_PDF417;
    case bcCode93: return BARCODE_CODE93;
    case bcCodabar: return BARCODE_CODABAR;
    case bcAztec: return BARCODE_AZTEC;
    // An unknown code gives 0 with an error, so Encode stops before creating a zint symbol.
    default: error = "unknown symbology " + std::to_string(r.Symbology); return 0;
  }
}

BarcodeSymbol Encode(const BarcodeRequest& r) {
  BarcodeSymbol out;
  if (r.Data.empty()) {
    out.Error = "no data";
    return out;
  }
  const int symbology = LibrarySymbology(r, out.Error);
  if (!out.Error.empty()) return out;
  std::unique_ptr<zint_symbol, SymbolDeleter> s(ZBarcode_Create());
  if (!s) {
    out.Error = "out of memory";
    return out;
  }
  s->symbology = symbology;
  s->input_mode = UNICODE_MODE;
  // Quiet zones are part of the vector, so Width and Height include them; show_hrt 0 keeps the
  // human-readable text out of the drawn shapes.
  s->output_options = BARCODE_QUIET_ZONES;
  s->show_hrt = 0;
  s->scale = 0.5f;  // one unit a module
  switch (r.Symbology) {
    case bcCode39:
    case bcInterleaved2of5: s->option_2 = r.CheckDigit ? 1 : 0; break;
    case bcQrCode:
    case bcAztec:
      // Levels outside 1–4 leave option_1 unset so the library chooses, which is how ErrorLevel 0
      // means the default.
      if (r.ErrorLevel >= 1 && r.ErrorLevel <= 4) s->option_1 = r.ErrorLevel;
      break;
    case bcPdf417:
      // PDF417 levels are one lower in the library: ErrorLevel 1 becomes 0, and 9 becomes 8.
      if (r.ErrorLevel >= 1 && r.ErrorLevel <= 9) s->option_1 = r.ErrorLevel - 1;
      break;
    default: break;
  }
  // Text beyond ASCII in a two-dimensional symbol goes as UTF-8 and says so
  // (ECI 26), so that a reader shows it as written.
  if (IsTwoDimensional(r.Symbology) && !Ascii(r.Data)) s->eci = 26;
  // The length is capped at 1 << 20 bytes before the cast, so the int cannot overflow; bytes past
  // the cap are not passed.
  const int length = static_cast<int>(std::min<std::size_t>(r.Data.size(), 1 << 20));
  // The last argument is the rotation angle, so the vector is made unrotated.
  const int result = ZBarcode_Encode_and_Buffer_Vector(
      s.get(), reinterpret_cast<const unsigned char*>(r.Data.data()), length, 0);
  // Results below ZINT_ERROR are warnings and still give a symbol; a missing vector counts as a
  // failure too.
  if (result >= ZINT_ERROR || s->vector == nullptr) {
    out.Error = s->errtxt[0] != '\0' ? std::string(s->errtxt) : "cannot be encoded";
    return out;
  }
  const zint_vector& v = *s->vector;
  out.Width = v.width;
  out.Height = v.height;
  // The library's shapes are linked lists, and they are copied in list order.
  for (const zint_vector_rect* p = v.rectangles; p != nullptr; p = p->next)
    out.Boxes.push_back({p->x, p->y, p->width, p->height});
  for (const zint_vector_hexagon* p = v.hexagons; p != nullptr; p = p->next)
    out.Hexagons.push_back({p->x, p->y, p->diameter});
  for (const zint_vector_circle* p = v.circles; p != nullptr; p = p->next)
    out.Circles.push_back({p->x, p->y, p->diameter, p->colour != 0});
  out.Text = reinterpret_cast<const char*>(s->text);
  return out;
}

}  // namespace

void InstallBarcodeEncoder() { BarcodeEncoder() = &Encode; }

}  // namespace talven
