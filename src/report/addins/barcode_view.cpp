/*
 * Gives the barcode object one list of its own fields, Fields, and routes property access, the
 * editor's property list and the stream record through it by handing it different visitors. Get
 * and set pass a TfrFieldProperty that picks out the named field, and they fall back to TfrView
 * when no field of this class matches. RegisterProperties passes a PropertyTable that turns each
 * field into a property entry. The stream methods pass a field reader or writer after the common
 * record, framed by an end position, so a field added to Fields shows up in all of these at once.
 */
#include "report/addins/barcode_view.h"

#include <functional>
#include <utility>

#include "base/text.h"
#include "report/model/factory.h"
#include "report/model/text_fields.h"

namespace talven {

TALVEN_ADDIN_CLASS(TfrBarcodeView, "");

namespace {

// The property list of editing tools, from the same fields.
class PropertyTable final : public TfrFieldVisitor {
 public:
  using Add = std::function<void(std::string, TfrPropKind)>;
  using AddEnum = std::function<void(std::string, std::vector<std::string>, std::vector<int>)>;
  PropertyTable(Add add, AddEnum addEnum) : add_(std::move(add)), addEnum_(std::move(addEnum)) {}
  // Every integer width maps to the one Integer kind; the field's size is not passed on to the
  // property list.
  void Int(const char* n, std::int32_t&) override { add_(n, TfrPropKind::Integer); }
  void Word(const char* n, std::uint16_t&) override { add_(n, TfrPropKind::Integer); }
  void Byte(const char* n, std::uint8_t&) override { add_(n, TfrPropKind::Integer); }
  void Colour(const char* n, std::int32_t&) override { add_(n, TfrPropKind::Colour); }
  void Text(const char* n, std::string&) override { add_(n, TfrPropKind::Text); }
  void Bytes(const char* n, std::string&) override { add_(n, TfrPropKind::Text); }
  // A choice's values are its positions in the names list, so names {"Code128", "Code39", …} give
  // 0, 1, …, which is the code the uint8_t field holds.
  void Choice(const char* n, std::uint8_t&, const std::vector<std::string>& names) override {
    std::vector<int> values;
    for (std::size_t i = 0; i < names.size(); ++i) values.push_back(static_cast<int>(i));
    addEnum_(n, names, values);
  }
  void Font(const char* n, TfrFont&) override { add_(n, TfrPropKind::Font); }
  void Picture(const char* n, TfrGraphic&) override { add_(n, TfrPropKind::Picture); }

 private:
  Add add_;
  AddEnum addEnum_;
};

}  // namespace

// Each name stands at its code's position in TfrBarcodeSymbology, and Choice numbers names by
// position, so a new symbology needs its name at the same place.
const std::vector<std::string>& BarcodeSymbologyNames() {
  static const std::vector<std::string> names = {"Code128", "Code39",     "EAN13",  "Interleaved2of5",
                                                 "QRCode",  "DataMatrix", "PDF417", "EAN8",
                                                 "UPCA",    "Code93",     "Codabar", "Aztec"};
  return names;
}

bool IsTwoDimensional(std::uint8_t symbology) {
  return symbology == bcQrCode || symbology == bcDataMatrix || symbology == bcPdf417 || symbology == bcAztec;
}

TfrBarcodeView::TfrBarcodeView() {
  NameStem = "Barcode";
  TypeCode = gtAddIn;
  Font.Size = 9;
}

// Records hold the fields in this order, so a new field belongs at the end; older records then
// read with it at its default.
void TfrBarcodeView::Fields(TfrFieldVisitor& f) {
  f.Text("Data", Data);
  f.Choice("Symbology", Symbology, BarcodeSymbologyNames());
  f.Int("ModuleWidth", ModuleWidth);
  f.Word("Rotation", Rotation);
  f.Byte("ShowText", ShowText);
  f.Font("Font", Font);
  f.Byte("CheckDigit", CheckDigit);
  f.Byte("ErrorLevel", ErrorLevel);
  f.Colour("BarColor", BarColor);
}

// A name that matches a field of this class is set here and hides any base property of that name;
// any other name goes to TfrView.
void TfrBarcodeView::SetPropertyValue(std::string_view name, const Variant& value) {
  TfrFieldProperty access(name, &value);
  Fields(access);
  if (!access.Found()) TfrView::SetPropertyValue(name, value);
}

Variant TfrBarcodeView::GetPropertyValue(std::string_view name) {
  TfrFieldProperty access(name, nullptr);
  Fields(access);
  return access.Found() ? access.Value() : TfrView::GetPropertyValue(name);
}

void TfrBarcodeView::RegisterProperties() {
  TfrView::RegisterProperties();
  PropertyTable table([this](std::string n, TfrPropKind k) { AddProperty(std::move(n), k); },
                    [this](std::string n, std::vector<std::string> names, std::vector<int> values) {
                      AddEnumProperty(std::move(n), std::move(names), std::move(values));
                    });
  Fields(table);
}

// The record's fields in the template stream and prepared pages, after the
// common record: an end position, then the fields in the order Fields lists
// them. A reader stops at the end position, so a record written with more
// fields reads, and the fields it lacks keep their defaults.
void TfrBarcodeView::ReadFromStream(TfrStream& s) {
  TfrView::ReadFromStream(s);
  const std::size_t end = ReadEndPosition(s);
  TfrStreamFieldReader reader(s, end);
  Fields(reader);
  // Seeking to the written end, rather than relying on where the reader stopped, leaves the stream
  // at the next record whether this record held more fields or fewer.
  s.Seek(end);
}

void TfrBarcodeView::WriteToStream(TfrStream& s) {
  TfrView::WriteToStream(s);
  // The end position is an absolute stream position patched in after the fields: a placeholder at
  // 200 followed by 40 bytes of fields gives 200 + 4 + 40 = 244.
  const std::size_t placeholder = s.Position();
  s.WriteI32(0);
  TfrStreamFieldWriter writer(s);
  Fields(writer);
  s.PatchI32(placeholder, static_cast<std::int32_t>(s.Position()));
}

}  // namespace talven
