// The barcode data path on any bytes: the first byte picks the symbology,
// the second the check digit, error level and rotation, the rest is the
// data (GB18030, as the engine holds it). The data is converted, encoded
// and drawn onto a small picture and onto a recording canvas, in a box
// that may be too small: no crash, no read past the input, and either a
// symbol or a reason. The object's own record is then read back from the
// bytes as a stream, as a damaged template would hand it over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "report/addins/barcode_symbol.h"
#include "report/addins/barcode_view.h"
#include "report/addins/zint/zint_encoder.h"
#include "report/export/pixel_canvas.h"
#include "report/model/stream.h"
#include "report/render/recording_canvas.h"
#include "report/render/render_view.h"
#include "report/start/engine_start.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talven;
  static const bool started = [] {
    StartReportEngine();
    InstallBarcodeEncoder();
    return true;
  }();
  (void)started;
  if (size < 2 || size > 4096) return 0;
  TfrBarcodeView b;
  b.Symbology = data[0] % 13;  // one beyond the last: an unknown symbology
  b.CheckDigit = data[1] & 1;
  b.ErrorLevel = (data[1] >> 1) & 7;
  b.Rotation = static_cast<std::uint16_t>(90 * ((data[1] >> 4) & 3));
  b.ShowText = (data[1] >> 6) & 1;
  b.Data.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  b.Width = 40 + data[1];
  b.Height = 30 + data[0] / 2;

  BarcodeRequest request;
  request.Symbology = b.Symbology;
  request.Data = GbkToUtf8(b.Data).str();
  const BarcodeSymbol symbol = EncodeBarcode(request);
  if (symbol.Error.empty() && (symbol.Width <= 0 || symbol.Height <= 0)) std::abort();

  PixelCanvas picture(ProductionMetrics(), 320, 320);
  RenderView(b, picture);
  RecordingCanvas recording(ProductionMetrics());
  RenderView(b, recording);

  TfrStream s(std::string(reinterpret_cast<const char*>(data), size));
  TfrBarcodeView read;
  try {
    read.ReadFromStream(s);
  } catch (const Error&) {
  }
  return 0;
}
