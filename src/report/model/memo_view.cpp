/*
 * Maps a text box's script properties onto its font, alignment, highlight, spacing and flag
 * fields, answers the script's calls on its lines, and reads and writes its stream record. The
 * flag properties come from one table that setting, getting and registering all walk, so the three
 * stay in step. FontToText and FontFromText give the whole font as "Name;Size;Style;Color;Charset"
 * text for the "Font" property. ReadFromStream takes the fields in the order WriteToStream puts
 * them, the highlight fields between alignment and spacing only in design storage.
 */
#include "report/model/memo_view.h"

#include "base/convert.h"
#include "base/text.h"
#include "report/model/property_names.h"
#include "report/model/record.h"
#include "report/model/text_fields.h"

namespace talven {

namespace {

using props::Is;

using props::FlagProperty;
// Each flag property's name with its bit in Flags; adding a row here makes the property settable,
// readable and registered.
constexpr FlagProperty kMemoFlags[] = {
    {"WordWrap", flWordWrap},   {"WordBreak", flWordBreak},   {"AutoWidth", flAutoWidth},
    {"TextOnly", flTextOnly},   {"Suppress", flSuppress},     {"HideZeros", flHideZeros},
    {"Underlines", flUnderlines}, {"RTLReading", flRTLReading},
};

// Turns a script index into a position in a list of count lines, throwing for a negative index or
// one not below count: with 3 lines, index 3 fails as "List index out of bounds (3)", and with no
// lines every index fails.
std::size_t LineIndex(const Variant& index, std::size_t count) {
  std::int64_t i = index.AsInteger();
  if (i < 0 || static_cast<std::size_t>(i) >= count) throw Error("List index out of bounds (" + IntToStr(i) + ")");
  return static_cast<std::size_t>(i);
}

}  // namespace

std::string FontToText(const TfrFont& font) {
  return font.Name + ";" + IntToStr(font.Size) + ";" + IntToStr(font.Style) + ";" + IntToStr(font.Color) + ";" +
         IntToStr(font.Charset);
}

// Starts from a copy of fallback, so a part that is missing or not an integer keeps the fallback's
// value: "Courier;12" gives Courier at 12 points with the fallback's style, colour and charset. An
// empty text still sets the name, to empty. Style and charset keep only their low 16 and 8 bits.
TfrFont FontFromText(std::string_view text, const TfrFont& fallback) {
  TfrFont font = fallback;
  std::size_t start = 0;
  // The test start <= size still visits an empty last part after a closing ';'; parts after the
  // fifth are ignored.
  for (int part = 0; part < 5 && start <= text.size(); ++part) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    if (part == 0) {
      font.Name = std::string(piece);
    } else if (auto n = TryStrToInt(piece)) {
      if (part == 1) font.Size = *n;
      if (part == 2) font.Style = static_cast<std::uint16_t>(*n);
      if (part == 3) font.Color = *n;
      if (part == 4) font.Charset = static_cast<std::uint8_t>(*n);
    }
    start = end + 1;
  }
  return font;
}

TfrMemoView::TfrMemoView() {
  NameStem = "Memo";
  TypeCode = gtMemo;
  Flags = flStretched | flWordWrap;
}

// Flag names are tried first. "Font" parses against the present font, so a text naming only some
// parts changes only those; names not matched here go to the base class.
void TfrMemoView::SetPropertyValue(std::string_view name, const Variant& value) {
  for (const FlagProperty& f : kMemoFlags)
    if (Is(name, f.name)) return SetFlag(f.bit, value.AsBoolean());
  if (Is(name, "Font.Name")) Font.Name = value.AsText();
  else if (Is(name, "Font.Size")) Font.Size = static_cast<std::int32_t>(value.AsInteger());
  else if (Is(name, "Font.Style")) Font.Style = static_cast<std::uint16_t>(value.AsInteger());
  else if (Is(name, "Font.Color")) Font.Color = static_cast<TColor>(value.AsInteger());
  else if (Is(name, "Font")) Font = FontFromText(value.AsText(), Font);
  else if (Is(name, "Alignment")) Alignment = static_cast<std::int32_t>(value.AsInteger());
  else if (Is(name, "DisplayFormat")) DisplayFormat = static_cast<std::int32_t>(value.AsInteger());
  else if (Is(name, "Highlight")) HighlightCondition = value.AsText();
  else if (Is(name, "LineSpacing")) LineSpacing = static_cast<std::int32_t>(value.AsInteger());
  else if (Is(name, "CharSpacing")) CharSpacing = static_cast<std::int32_t>(value.AsInteger());
  else TfrStretcheable::SetPropertyValue(name, value);
}

// Mirrors SetPropertyValue; "Lines.Count" can be read but not set.
Variant TfrMemoView::GetPropertyValue(std::string_view name) {
  for (const FlagProperty& f : kMemoFlags)
    if (Is(name, f.name)) return (Flags & f.bit) != 0;
  if (Is(name, "Font.Name")) return Font.Name;
  if (Is(name, "Font.Size")) return Font.Size;
  if (Is(name, "Font.Style")) return static_cast<int>(Font.Style);
  if (Is(name, "Font.Color")) return Font.Color;
  if (Is(name, "Font")) return FontToText(Font);
  if (Is(name, "Alignment")) return Alignment;
  if (Is(name, "DisplayFormat")) return DisplayFormat;
  if (Is(name, "Highlight")) return HighlightCondition;
  if (Is(name, "LineSpacing")) return LineSpacing;
  if (Is(name, "CharSpacing")) return CharSpacing;
  if (Is(name, "Lines.Count")) return static_cast<int>(Memo.size());
  return TfrStretcheable::GetPropertyValue(name);
}

// The name is upper-cased so matching ignores case; LINES arguments arrive unevaluated and go
// through EvaluateArgument, and an unknown LINES operation gives an empty Variant.
Variant TfrMemoView::CallMethod(std::string_view name, const Variant& p1, const Variant& p2, const Variant& p3) {
  const std::string method = UpperCase(name);
  if (method.starts_with("LINES")) {
    std::string_view op = std::string_view(method).substr(5);
    if (op == ".ADD") {
      Memo.push_back(EvaluateArgument(p1).AsText());
    } else if (op == ".CLEAR") {
      Memo.clear();
    } else if (op == ".DELETE") {
      // LineIndex throws for a bad index before erase could be handed an iterator past the end.
      Memo.erase(Memo.begin() + static_cast<std::ptrdiff_t>(LineIndex(EvaluateArgument(p1), Memo.size())));
    } else if (op == ".INDEXOF") {
      // INDEXOF gives the first line equal to the text regardless of case, or -1.
      std::string text = EvaluateArgument(p1).AsText();
      for (std::size_t i = 0; i < Memo.size(); ++i)
        if (SameText(Memo[i], text)) return static_cast<int>(i);
      return -1;
    }
    return {};
  }
  // The indexed access of SETARRAY and GETARRAY: p1 the property name in
  // upper case, p2 the index, p3 the value, all evaluated already.
  if (method == "SETINDEXPROPERTY" && SameText(p1.AsText(), "LINES")) {
    // Only an existing line can be replaced; an index equal to the count throws rather than
    // appending.
    Memo[LineIndex(p2, Memo.size())] = p3.AsText();
    return {};
  }
  if (method == "GETINDEXPROPERTY" && SameText(p1.AsText(), "LINES")) return Memo[LineIndex(p2, Memo.size())];
  // Everything else, index properties of other names included, is the base class's.
  return TfrStretcheable::CallMethod(name, p1, p2, p3);
}

// Base properties come first; "Lines.Count" is registered just before the "Underlines" flag,
// fixing its place in PropertyList.
void TfrMemoView::RegisterProperties() {
  TfrStretcheable::RegisterProperties();
  AddProperty("Font.Name", TfrPropKind::Text);
  AddProperty("Font.Size", TfrPropKind::Integer);
  AddProperty("Font.Style", TfrPropKind::Integer);
  AddProperty("Font.Color", TfrPropKind::Colour);
  AddProperty("Font", TfrPropKind::Font);
  AddProperty("Alignment", TfrPropKind::Integer);
  AddProperty("DisplayFormat", TfrPropKind::Integer);
  AddProperty("Highlight", TfrPropKind::Text);
  AddProperty("LineSpacing", TfrPropKind::Integer);
  AddProperty("CharSpacing", TfrPropKind::Integer);
  for (const FlagProperty& f : kMemoFlags) {
    if (f.bit == flUnderlines) AddProperty("Lines.Count", TfrPropKind::Integer);
    AddProperty(std::string(f.name), TfrPropKind::Boolean);
  }
}

// A charset is read as 16 bits and keeps the low byte, but streams older than version 23 get
// charset 1; spacing is present only from version 24, and version 21 streams always turn WordWrap
// on.
void TfrMemoView::ReadFromStream(TfrStream& s) {
  TfrStretcheable::ReadFromStream(s);
  const int v = EngineState().StreamVersion;
  ReadStreamStringInto(s, Font.Name);
  Font.Size = s.ReadI32();
  Font.Style = s.ReadU16();
  Font.Color = s.ReadI32();
  Alignment = s.ReadI32();
  std::uint16_t charset = s.ReadU16();
  Font.Charset = v < 23 ? 1 : static_cast<std::uint8_t>(charset & 0xFF);
  if (StorageMode == smDesign) {
    HighlightFontStyle = s.ReadU16();
    HighlightFontColor = s.ReadI32();
    HighlightFillColor = s.ReadI32();
    ReadStreamStringInto(s, HighlightCondition);
  }
  if (v >= 24) {
    LineSpacing = s.ReadI32();
    CharSpacing = s.ReadI32();
  }
  if (v == 21) SetFlag(flWordWrap, true);
}

// Hands each stored field to the visitor under its name; the charset travels inside Font.
void TfrMemoView::TextFields(TfrFieldVisitor& fields) {
  fields.Font("Font", Font);
  fields.Int("Alignment", Alignment);
  fields.Word("HighlightFontStyle", HighlightFontStyle);
  fields.Colour("HighlightFontColor", HighlightFontColor);
  fields.Colour("HighlightFillColor", HighlightFillColor);
  fields.Text("HighlightCondition", HighlightCondition);
  fields.Int("LineSpacing", LineSpacing);
  fields.Int("CharSpacing", CharSpacing);
}

// One record in ReadFromStream's order; the design-only highlight fields are left out otherwise,
// while spacing is always written.
void TfrMemoView::WriteToStream(TfrStream& s) {
  TfrStretcheable::WriteToStream(s);
  const bool design = StorageMode == smDesign;
  WriteRecord(s, [&](auto& out) {
    out.String(Font.Name).I32(Font.Size).U16(Font.Style).I32(Font.Color).I32(Alignment).U16(Font.Charset);
    if (design) out.U16(HighlightFontStyle).I32(HighlightFontColor).I32(HighlightFillColor).String(HighlightCondition);
    out.I32(LineSpacing).I32(CharSpacing);
  });
}

// The bytes are split into lines and replace the output text, not Memo.
void TfrMemoView::LoadBlob(std::string_view data) { OutputText = SplitLines(data); }

}  // namespace talven
