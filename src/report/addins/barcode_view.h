// TfrBarcodeView: a barcode or a two-dimensional symbol, an add-in object
// class. Its data is a text with [expressions] like a memo's, evaluated per
// record; the symbol comes from the barcode encoder (barcode_symbol.h) and is
// drawn through the canvas (barcode_render.cpp).
//
// Its fields are listed once (Fields): that list is the record of the
// template stream and of prepared pages, the fields of the text form and the
// script properties ("Barcode1.Data", "Barcode1.Symbology" …).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/model/memo_view.h"
#include "report/model/view.h"

namespace talven {

class TfrFieldVisitor;

// The symbologies, by the code the Symbology field holds.
enum TfrBarcodeSymbology : std::uint8_t {
  bcCode128,
  bcCode39,
  bcEan13,
  bcInterleaved2of5,
  bcQrCode,
  bcDataMatrix,
  bcPdf417,
  bcEan8,
  bcUpcA,
  bcCode93,
  bcCodabar,
  bcAztec,
};

// The symbologies' names ("Code128", "QRCode" …), indexed by code.
const std::vector<std::string>& BarcodeSymbologyNames();
// A two-dimensional symbol (modules in both directions, square) rather than
// bars whose height follows the box.
bool IsTwoDimensional(std::uint8_t symbology);

class TfrBarcodeView : public TfrView {
 public:
  TfrBarcodeView();
  const char* ClassName() const override { return "TfrBarcodeView"; }

  std::string Data;                  // with [expressions]
  std::uint8_t Symbology = bcCode128;
  std::int32_t ModuleWidth = 0;      // 1/100 mm; 0: the symbol fits the box
  std::uint16_t Rotation = 0;        // 0, 90, 180, 270 degrees
  std::uint8_t ShowText = 1;         // the human-readable text under the bars
  TfrFont Font;
  std::uint8_t CheckDigit = 0;       // Code 39, Interleaved 2 of 5: add one
  std::uint8_t ErrorLevel = 0;       // QR 1-4 (L M Q H), PDF417 1-9 (0-8), Aztec 1-4; 0 the default
  TColor BarColor = clBlack;

  // Run-time: the bytes of the field the object is bound to, for this
  // record (LoadBlob).
  std::optional<std::string> BoundData;

  // Every field of the class's own, in the order of the stream.
  void Fields(TfrFieldVisitor& fields);

  void SetPropertyValue(std::string_view name, const Variant& value) override;
  Variant GetPropertyValue(std::string_view name) override;
  void ReadFromStream(TfrStream& s) override;
  void WriteToStream(TfrStream& s) override;
  void TextFields(TfrFieldVisitor& fields) override { Fields(fields); }
  void LoadBlob(std::string_view data) override { BoundData = std::string(data); }

 protected:
  void RegisterProperties() override;
};

}  // namespace talven
