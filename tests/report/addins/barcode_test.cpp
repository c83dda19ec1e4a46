#include <zint.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "report/addins/barcode_symbol.h"
#include "report/addins/barcode_view.h"
#include "report/addins/zint/zint_encoder.h"
#include "report/export/pixel_canvas.h"
#include "report/model/factory.h"
#include "report/model/page.h"
#include "report/pages/prepared_pages.h"
#include "report/render/recording_canvas.h"
#include "report/render/render_view.h"
#include "report/start/engine_start.h"
#include "report/template/text_form.h"

namespace talven {
namespace {

class BarcodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartReportEngine();
    InstallBarcodeEncoder();
  }
};

// A test program that names no add-in still has them all, each once: the
// add-in library is linked whole.
TEST_F(BarcodeTest, EveryProgramSeesTheAddInsOnce) {
  int rich = 0, barcode = 0;
  for (const TfrObjectClass& c : ObjectClasses()) {
    rich += c.ClassName == "TfrRichView";
    barcode += c.ClassName == "TfrBarcodeView";
  }
  EXPECT_EQ(rich, 1);
  EXPECT_EQ(barcode, 1);
  std::unique_ptr<TfrView> view = MakeObject(gtAddIn, "TfrBarcodeView");
  ASSERT_NE(dynamic_cast<TfrBarcodeView*>(view.get()), nullptr);
  EXPECT_EQ(view->TypeCode, gtAddIn);
  EXPECT_NE(FindViewRenderer("TfrBarcodeView"), nullptr);
  EXPECT_NE(FindViewRenderer("TfrRichView"), nullptr);
}

const char* const kTemplate = R"({"format": "talven-template", "pages": [{"Name": "Page1", "Size": 9, "objects": [
  {"class": "TfrBarcodeView", "Name": "Barcode1", "Left": 36, "Top": 40, "Width": 200, "Height": 60,
   "Data": "准考证 [zkzh]", "Symbology": 4, "ModuleWidth": 35, "Rotation": 90, "ShowText": 0,
   "Font": {"Name": "宋体", "Size": 8, "Style": 2, "Color": "0x00FF0000", "Charset": 134},
   "CheckDigit": 1, "ErrorLevel": 3, "BarColor": "0x00800000", "FillColor": "0x00FFFFFF"}]}]})";

// The text form and the template stream carry every field, both ways,
// byte for byte.
TEST_F(BarcodeTest, TextFormAndTemplateStreamRoundTrip) {
  const std::string bytes = BuildTemplate(kTemplate);
  const std::string json = DumpTemplate(bytes);
  EXPECT_NE(json.find("\"Symbology\": 4"), std::string::npos) << json;
  EXPECT_NE(json.find("准考证 [zkzh]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"ErrorLevel\": 3"), std::string::npos) << json;
  const std::string again = BuildTemplate(json);
  EXPECT_EQ(again, bytes);
  EXPECT_EQ(DumpTemplate(again), json);
}

// A prepared page keeps the object as written, and a record with fields
// beyond those this program knows still reads.
TEST_F(BarcodeTest, PreparedPageRoundTrip) {
  TfrBarcodeView b;
  b.Name = "Barcode1";
  b.Data = Utf8ToGbk(Utf8("考场 01"));
  b.Symbology = bcDataMatrix;
  b.Rotation = 270;
  b.BarColor = 0x112233;
  b.Font.Size = 12;
  TfrStream s;
  s.WriteU8(25);
  WritePreparedObject(s, b);
  TfrPage page(9, 0, 0, 0, 0);
  ReadPreparedObjects(s, page);
  ASSERT_EQ(page.ObjectList.size(), 1u);
  auto* read = dynamic_cast<TfrBarcodeView*>(page.ObjectList[0].get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Data, b.Data);
  EXPECT_EQ(read->Symbology, bcDataMatrix);
  EXPECT_EQ(read->Rotation, 270);
  EXPECT_EQ(read->BarColor, 0x112233);
  EXPECT_EQ(read->Font.Size, 12);
  TfrStream again;
  again.WriteU8(25);
  WritePreparedObject(again, *read);
  EXPECT_EQ(again.Bytes(), s.Bytes());
}

// Scripts reach the same fields by name: the symbology also by its name,
// the font by its parts; editing tools list them, the symbology with its
// names.
TEST_F(BarcodeTest, PropertiesAreTheFields) {
  TfrBarcodeView b;
  b.SetPropertyValue("SYMBOLOGY", Variant("qrcode"));
  EXPECT_EQ(b.Symbology, bcQrCode);
  b.SetPropertyValue("Symbology", Variant(6));
  EXPECT_EQ(b.Symbology, bcPdf417);
  b.SetPropertyValue("Symbology", Variant(200));
  EXPECT_EQ(b.Symbology, bcPdf417);
  b.SetPropertyValue("Data", Variant("12345"));
  EXPECT_EQ(b.Data, "12345");
  b.SetPropertyValue("Font.Size", Variant(14));
  EXPECT_EQ(b.Font.Size, 14);
  b.SetPropertyValue("Left", Variant(77));
  EXPECT_EQ(b.Left, 77);
  EXPECT_EQ(b.GetPropertyValue("ModuleWidth").AsInteger(), 0);
  EXPECT_EQ(b.GetPropertyValue("Font.Size").AsInteger(), 14);
  EXPECT_EQ(b.GetPropertyValue("data").AsText(), "12345");
  const TfrProperty* symbology = b.FindProperty("Symbology");
  ASSERT_NE(symbology, nullptr);
  EXPECT_EQ(symbology->Kind, TfrPropKind::Enumeration);
  EXPECT_EQ(symbology->EnumNames, BarcodeSymbologyNames());
  for (const char* name : {"Data", "ModuleWidth", "Rotation", "ShowText", "Font", "CheckDigit", "ErrorLevel",
                           "BarColor", "FillColor", "Name"})
    EXPECT_TRUE(b.HasProperty(name)) << name;
}

// The encoder's own raster of the data: one pixel a module (rows of bits).
struct Raster {
  int Width = 0, Height = 0;
  std::vector<bool> Dark;
};

Raster ZintRaster(int symbology, const std::string& utf8, int option1 = -1, int eci = 0) {
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
  s->symbology = symbology;
  s->input_mode = UNICODE_MODE;
  s->output_options = BARCODE_QUIET_ZONES;
  s->show_hrt = 0;
  s->scale = 0.5f;
  s->option_1 = option1;
  s->eci = eci;
  EXPECT_LT(ZBarcode_Encode_and_Buffer(s.get(), reinterpret_cast<const unsigned char*>(utf8.data()),
                                       static_cast<int>(utf8.size()), 0),
            ZINT_ERROR)
      << s->errtxt;
  Raster r{s->bitmap_width, s->bitmap_height, {}};
  for (int i = 0; i < r.Width * r.Height; ++i) r.Dark.push_back(s->bitmap[3 * i] < 128);
  return r;
}

struct Case {
  std::uint8_t Symbology;
  int Library;
  const char* Data;
  int Option1 = -1;
  int Eci = 0;
};

// The drawing holds the encoder's symbol module for module, at every
// rotation: each module's centre on the canvas has the raster's colour.
// This is the check for the symbologies a reader cannot read back here
// (Data Matrix, PDF417, Aztec), and for every other one besides.
TEST_F(BarcodeTest, DrawingMatchesTheEncodersRaster) {
  const Case cases[] = {
      {bcCode128, BARCODE_CODE128, "1511010100123"},
      {bcCode39, BARCODE_CODE39, "CODE 39"},
      {bcEan13, BARCODE_EANX, "690123456789"},
      {bcInterleaved2of5, BARCODE_C25INTER, "12345678"},
      {bcQrCode, BARCODE_QRCODE, "考场 01 Room", -1, 26},
      {bcDataMatrix, BARCODE_DATAMATRIX, "数据矩阵 DM", -1, 26},
      {bcPdf417, BARCODE_PDF417, "PDF417 stacked"},
      {bcAztec, BARCODE_AZTEC, "Aztec 2D"},
      {bcCodabar, BARCODE_CODABAR, "A123456B"},
      {bcCode93, BARCODE_CODE93, "CODE93"},
  };
  constexpr int kModule = 3;
  for (const Case& c : cases) {
    const Raster raster = ZintRaster(c.Library, c.Data, c.Option1, c.Eci);
    BarcodeRequest request;
    request.Symbology = c.Symbology;
    request.Data = c.Data;
    const BarcodeSymbol symbol = EncodeBarcode(request);
    ASSERT_TRUE(symbol.Error.empty()) << c.Data << ": " << symbol.Error;
    ASSERT_EQ(static_cast<int>(symbol.Width), raster.Width) << c.Data;
    for (std::uint16_t rotation : {0, 90, 180, 270}) {
      const bool sideways = rotation % 180 != 0;
      const int w = raster.Width * kModule, h = raster.Height * kModule;
      TfrBarcodeView b;
      b.Symbology = c.Symbology;
      b.Data = Utf8ToGbk(Utf8(c.Data));
      b.ShowText = 0;
      b.Rotation = rotation;
      b.GapX = b.GapY = 0;
      b.Width = sideways ? h : w;
      b.Height = sideways ? w : h;
      PixelCanvas canvas(ProductionMetrics(), b.Width + 1, b.Height + 1);
      RenderView(b, canvas);
      const CanvasImage& image = canvas.Image();
      int wrong = 0;
      for (int y = 0; y < raster.Height; ++y)
        for (int x = 0; x < raster.Width; ++x) {
          // The module's centre in the symbol's frame, turned as drawn
          // (90: counter-clockwise).
          const int fx = x * kModule + kModule / 2, fy = y * kModule + kModule / 2;
          int px = fx, py = fy;
          if (rotation == 90) px = fy, py = w - 1 - fx;
          else if (rotation == 180) px = w - 1 - fx, py = h - 1 - fy;
          else if (rotation == 270) px = h - 1 - fy, py = fx;
          const bool dark = image.Rgba[4 * (py * image.Width + px)] < 128;
          wrong += dark != raster.Dark[y * raster.Width + x];
        }
      EXPECT_EQ(wrong, 0) << c.Data << " at " << rotation;
    }
  }
}

bool DrewBars(const RecordingCanvas& canvas) {
  for (const RecordedFill& f : canvas.Fills())
    if (f.Brush.Color == clBlack) return true;
  return false;
}

// Data the symbology cannot hold draws a crossed box with the reason, and
// stops nothing.
TEST_F(BarcodeTest, BadDataDrawsACrossedBoxWithTheReason) {
  TfrBarcodeView b;
  b.Symbology = bcEan13;
  b.Data = "12AB";
  b.Width = 300;
  b.Height = 80;
  RecordingCanvas canvas(ProductionMetrics());
  RenderView(b, canvas);
  EXPECT_GE(canvas.Lines().size(), 2u);
  std::string text;
  for (const PlacedText& t : canvas.Texts()) text += t.Text;
  EXPECT_NE(text.find("EAN-13 takes 12 digits"), std::string::npos) << text;
  EXPECT_FALSE(DrewBars(canvas));

  b.Symbology = bcQrCode;
  b.ErrorLevel = 4;
  b.Data = std::string(5000, '7');
  canvas.Clear();
  RenderView(b, canvas);
  text.clear();
  for (const PlacedText& t : canvas.Texts()) text += t.Text;
  EXPECT_NE(text.find("too long"), std::string::npos) << text;
  EXPECT_FALSE(DrewBars(canvas));
}

}  // namespace
}  // namespace talven
