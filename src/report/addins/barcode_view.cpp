#include "report/addins/barcode_view.h"

#include <functional>
#include <utility>

#include "base/text.h"
#include "report/model/factory.h"
#include "report/model/property_names.h"
#include "report/model/text_fields.h"

namespace talven {

TALVEN_ADDIN_CLASS(TfrBarcodeView, "");

namespace {

using props::Is;

// The record's fields in the template stream and prepared pages, after the
// common record: an end position, then the fields in the order Fields lists
// them. A reader stops at the end position, so a record written with more
// fields reads, and the fields it lacks keep their defaults.
class StreamWriter final : public TfrFieldVisitor {
 public:
  explicit StreamWriter(TfrStream& s) : s_(s) {}
  void Int(const char*, std::int32_t& v) override { s_.WriteI32(v); }
  void Word(const char*, std::uint16_t& v) override { s_.WriteU16(v); }
  void Byte(const char*, std::uint8_t& v) override { s_.WriteU8(v); }
  void Colour(const char*, std::int32_t& v) override { s_.WriteI32(v); }
  void Text(const char*, std::string& v) override { WriteStreamString(s_, v); }
  void Bytes(const char*, std::string& v) override { WriteStreamString(s_, v); }
  void Font(const char*, TfrFont& f) override {
    WriteStreamString(s_, f.Name);
    s_.WriteI32(f.Size);
    s_.WriteU16(f.Style);
    s_.WriteI32(f.Color);
    s_.WriteU8(f.Charset);
  }
  void Picture(const char*, TfrGraphic&) override {}

 private:
  TfrStream& s_;
};

class StreamReader final : public TfrFieldVisitor {
 public:
  StreamReader(TfrStream& s, std::size_t end) : s_(s), end_(end) {}
  void Int(const char*, std::int32_t& v) override {
    if (More()) v = s_.ReadI32();
  }
  void Word(const char*, std::uint16_t& v) override {
    if (More()) v = s_.ReadU16();
  }
  void Byte(const char*, std::uint8_t& v) override {
    if (More()) v = s_.ReadU8();
  }
  void Colour(const char*, std::int32_t& v) override {
    if (More()) v = s_.ReadI32();
  }
  void Text(const char*, std::string& v) override {
    if (More()) v = ReadStreamString(s_);
  }
  void Bytes(const char*, std::string& v) override {
    if (More()) v = ReadStreamString(s_);
  }
  void Font(const char*, TfrFont& f) override {
    if (!More()) return;
    f.Name = ReadStreamString(s_);
    f.Size = s_.ReadI32();
    f.Style = s_.ReadU16();
    f.Color = s_.ReadI32();
    f.Charset = s_.ReadU8();
  }
  void Picture(const char*, TfrGraphic&) override {}

 private:
  TfrStream& s_;
  std::size_t end_;
  bool More() const { return s_.Position() < end_; }
};

// Script properties: one field by name (any letter case), the font also by
// its parts ("Font.Name", "Font.Size", "Font.Style", "Font.Color").
class PropertyAccess final : public TfrFieldVisitor {
 public:
  PropertyAccess(std::string_view name, const Variant* set) : name_(name), set_(set) {}
  bool Found() const { return found_; }
  const Variant& Value() const { return value_; }

  void Int(const char* n, std::int32_t& v) override { Number(n, v); }
  void Word(const char* n, std::uint16_t& v) override { Number(n, v); }
  void Byte(const char* n, std::uint8_t& v) override { Number(n, v); }
  void Colour(const char* n, std::int32_t& v) override { Number(n, v); }
  void Text(const char* n, std::string& v) override {
    if (!Is(name_, n)) return;
    found_ = true;
    if (set_ != nullptr) v = set_->AsText();
    else value_ = v;
  }
  void Bytes(const char* n, std::string& v) override { Text(n, v); }
  void Choice(const char* n, std::uint8_t& v, const std::vector<std::string>& names) override {
    if (!Is(name_, n)) return;
    found_ = true;
    if (set_ == nullptr) {
      value_ = static_cast<int>(v);
      return;
    }
    // A name of the list (any letter case) or its number.
    if (set_->type() == VarType::Text) {
      const std::string text = set_->AsText();
      for (std::size_t i = 0; i < names.size(); ++i)
        if (SameText(text, names[i])) {
          v = static_cast<std::uint8_t>(i);
          return;
        }
    }
    const std::int64_t i = set_->AsInteger();
    if (i >= 0 && i < static_cast<std::int64_t>(names.size())) v = static_cast<std::uint8_t>(i);
  }
  void Font(const char* n, TfrFont& f) override {
    const std::string base = n;
    if (Is(name_, base)) {
      found_ = true;
      if (set_ != nullptr) f = FontFromText(set_->AsText(), f);
      else value_ = FontToText(f);
    } else if (Is(name_, base + ".Name")) {
      Text(name_.data(), f.Name);
    } else if (Is(name_, base + ".Size")) {
      Number(name_.data(), f.Size);
    } else if (Is(name_, base + ".Style")) {
      Number(name_.data(), f.Style);
    } else if (Is(name_, base + ".Color")) {
      Number(name_.data(), f.Color);
    }
  }
  void Picture(const char*, TfrGraphic&) override {}

 private:
  std::string_view name_;
  const Variant* set_;
  bool found_ = false;
  Variant value_;

  template <class T>
  void Number(std::string_view n, T& v) {
    if (!Is(name_, n)) return;
    found_ = true;
    if (set_ != nullptr) v = static_cast<T>(set_->AsInteger());
    else value_ = static_cast<std::int64_t>(v);
  }
};

// The property list of editing tools, from the same fields.
class PropertyTable final : public TfrFieldVisitor {
 public:
  using Add = std::function<void(std::string, TfrPropKind)>;
  using AddEnum = std::function<void(std::string, std::vector<std::string>, std::vector<int>)>;
  PropertyTable(Add add, AddEnum addEnum) : add_(std::move(add)), addEnum_(std::move(addEnum)) {}
  void Int(const char* n, std::int32_t&) override { add_(n, TfrPropKind::Integer); }
  void Word(const char* n, std::uint16_t&) override { add_(n, TfrPropKind::Integer); }
  void Byte(const char* n, std::uint8_t&) override { add_(n, TfrPropKind::Integer); }
  void Colour(const char* n, std::int32_t&) override { add_(n, TfrPropKind::Colour); }
  void Text(const char* n, std::string&) override { add_(n, TfrPropKind::Text); }
  void Bytes(const char* n, std::string&) override { add_(n, TfrPropKind::Text); }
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

void TfrBarcodeView::SetPropertyValue(std::string_view name, const Variant& value) {
  PropertyAccess access(name, &value);
  Fields(access);
  if (!access.Found()) TfrView::SetPropertyValue(name, value);
}

Variant TfrBarcodeView::GetPropertyValue(std::string_view name) {
  PropertyAccess access(name, nullptr);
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

void TfrBarcodeView::ReadFromStream(TfrStream& s) {
  TfrView::ReadFromStream(s);
  const std::size_t end = ReadEndPosition(s);
  StreamReader reader(s, end);
  Fields(reader);
  s.Seek(end);
}

void TfrBarcodeView::WriteToStream(TfrStream& s) {
  TfrView::WriteToStream(s);
  const std::size_t placeholder = s.Position();
  s.WriteI32(0);
  StreamWriter writer(s);
  Fields(writer);
  s.PatchI32(placeholder, static_cast<std::int32_t>(s.Position()));
}

}  // namespace talven
