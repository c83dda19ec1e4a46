/*
 * Implements three visitors that an object's TextFields drives over its fields in one fixed order.
 * The stream writer writes each field in binary; the stream reader reads them back while the
 * position is before the block's end, so a block that ends early leaves the remaining fields as
 * they were. The property visitor gets or sets only the field whose name matches, recording in
 * found_ that it did.
 */
#include "report/model/text_fields.h"

#include "base/text.h"
#include "report/model/memo_view.h"
#include "report/model/property_names.h"
#include "report/model/stream.h"

namespace talven {

void TfrStreamFieldWriter::Int(const char*, std::int32_t& v) { s_.WriteI32(v); }
void TfrStreamFieldWriter::Word(const char*, std::uint16_t& v) { s_.WriteU16(v); }
void TfrStreamFieldWriter::Byte(const char*, std::uint8_t& v) { s_.WriteU8(v); }
void TfrStreamFieldWriter::Colour(const char*, std::int32_t& v) { s_.WriteI32(v); }
void TfrStreamFieldWriter::Text(const char*, std::string& v) { WriteStreamString(s_, v); }
void TfrStreamFieldWriter::Bytes(const char*, std::string& v) { WriteStreamString(s_, v); }
// The order is name as a stream string, then size, style, colour and charset; the reader mirrors
// it field for field.
void TfrStreamFieldWriter::Font(const char*, TfrFont& f) {
  WriteStreamString(s_, f.Name);
  s_.WriteI32(f.Size);
  s_.WriteU16(f.Style);
  s_.WriteI32(f.Color);
  s_.WriteU8(f.Charset);
}

// The test is made per field, so a field that starts before end_ is read in full even if it runs
// past it.
bool TfrStreamFieldReader::More() const { return s_.Position() < end_; }
void TfrStreamFieldReader::Int(const char*, std::int32_t& v) {
  if (More()) v = s_.ReadI32();
}
void TfrStreamFieldReader::Word(const char*, std::uint16_t& v) {
  if (More()) v = s_.ReadU16();
}
void TfrStreamFieldReader::Byte(const char*, std::uint8_t& v) {
  if (More()) v = s_.ReadU8();
}
void TfrStreamFieldReader::Colour(const char*, std::int32_t& v) {
  if (More()) v = s_.ReadI32();
}
void TfrStreamFieldReader::Text(const char*, std::string& v) {
  if (More()) v = ReadStreamString(s_);
}
void TfrStreamFieldReader::Bytes(const char*, std::string& v) {
  if (More()) v = ReadStreamString(s_);
}
void TfrStreamFieldReader::Font(const char*, TfrFont& f) {
  // The font is tested once, so all five parts are read once its name starts before the end.
  if (!More()) return;
  f.Name = ReadStreamString(s_);
  f.Size = s_.ReadI32();
  f.Style = s_.ReadU16();
  f.Color = s_.ReadI32();
  f.Charset = s_.ReadU8();
}

bool TfrFieldProperty::Matches(std::string_view n) const { return props::Is(name_, n); }

void TfrFieldProperty::Text(const char* n, std::string& v) {
  if (!Matches(n)) return;
  found_ = true;
  // With a value to set, the field is assigned from it; without one, the field's value is fetched
  // into value_.
  if (set_ != nullptr) v = set_->AsText();
  else value_ = v;
}

void TfrFieldProperty::Choice(const char* n, std::uint8_t& v, const std::vector<std::string>& names) {
  if (!Matches(n)) return;
  found_ = true;
  if (set_ == nullptr) {
    value_ = static_cast<int>(v);
    return;
  }
  // Text is matched against the names in any letter case; for example, names {"Left","Right"} and
  // "right" give 1. Text matching no name falls through to AsInteger, and an out-of-range index
  // leaves v unchanged.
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

void TfrFieldProperty::Font(const char* n, TfrFont& f) {
  // The bare name takes the font's whole text form, and the sub-names ".Name", ".Size", ".Style"
  // and ".Color" take single parts.
  const std::string base = n;
  if (Matches(base)) {
    found_ = true;
    if (set_ != nullptr) f = FontFromText(set_->AsText(), f);
    else value_ = FontToText(f);
  } else if (Matches(base + ".Name")) {
    found_ = true;
    if (set_ != nullptr) f.Name = set_->AsText();
    else value_ = f.Name;
  } else if (Matches(base + ".Size")) {
    // Number is passed name_ itself, so its own name check matches; for example, "Font.Size"
    // reaches f.Size.
    Number(name_, f.Size);
  } else if (Matches(base + ".Style")) {
    Number(name_, f.Style);
  } else if (Matches(base + ".Color")) {
    Number(name_, f.Color);
  }
}

}  // namespace talven
