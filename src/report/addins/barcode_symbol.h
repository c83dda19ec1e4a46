// A barcode symbol as the encoder gives it: rectangles (bars, modules),
// hexagons and circles in module units, the human-readable text, or the
// reason the data cannot be encoded. The encoder itself is the barcode
// part's (base/parts.h): the program opens talven_barcode.so for the first
// barcode it draws, so that a run without barcodes loads no encoding
// library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talven {

struct BarcodeRequest {
  std::uint8_t Symbology = 0;  // TfrBarcodeSymbology
  std::string Data;            // UTF-8
  bool CheckDigit = false;
  int ErrorLevel = 0;
  bool operator==(const BarcodeRequest&) const = default;
};

struct BarcodeSymbol {
  // The whole symbol with its quiet zones, in modules (the narrowest bar).
  double Width = 0, Height = 0;
  struct Box {
    double X = 0, Y = 0, Width = 0, Height = 0;
  };
  struct Hexagon {
    double X = 0, Y = 0, Diameter = 0;  // centre
  };
  struct Circle {
    double X = 0, Y = 0, Diameter = 0;  // centre
    bool Background = false;            // drawn in the background colour
  };
  std::vector<Box> Boxes;
  std::vector<Hexagon> Hexagons;
  std::vector<Circle> Circles;
  std::string Text;   // the human-readable text, UTF-8 (with any check digit)
  std::string Error;  // empty: encoded; else why not, UTF-8
};

using BarcodeEncoderEntry = BarcodeSymbol (*)(const BarcodeRequest& request);
// The entry the barcode part fills (InstallBarcodeEncoder).
BarcodeEncoderEntry& BarcodeEncoder();

// Through the entry, opening the part on first need; the last few requests
// are remembered, so that a page drawn again encodes nothing again. Fails
// only when the part cannot be opened.
BarcodeSymbol EncodeBarcode(const BarcodeRequest& request);

}  // namespace talven
