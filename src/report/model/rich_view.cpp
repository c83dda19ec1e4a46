/*
 * Gives the rich-text object its property access, its property list and its stream form, each
 * layered on TfrStretcheable's. The stream form is the base part, a flag byte, an end position and
 * then the raw rich-text bytes.
 */
#include "report/model/rich_view.h"

#include "base/text.h"
#include "report/model/property_names.h"
#include "report/model/text_fields.h"

namespace talven {

namespace {

using props::Is;

}  // namespace

TfrRichView::TfrRichView() {
  NameStem = "Rich";
  TypeCode = gtAddIn;
}

void TfrRichView::SetPropertyValue(std::string_view name, const Variant& value) {
  // "Lines" replaces the whole rich text with the value's text, while TextOnly toggles only its
  // own bit in Flags.
  if (Is(name, "Lines")) RichText = value.AsText();
  else if (Is(name, "TextOnly")) SetFlag(flRichTextOnly, value.AsBoolean());
  else TfrStretcheable::SetPropertyValue(name, value);
}

Variant TfrRichView::GetPropertyValue(std::string_view name) {
  if (Is(name, "Lines")) return RichText;
  if (Is(name, "TextOnly")) return (Flags & flRichTextOnly) != 0;
  return TfrStretcheable::GetPropertyValue(name);
}

void TfrRichView::RegisterProperties() {
  TfrStretcheable::RegisterProperties();
  AddProperty("Lines", TfrPropKind::Lines);
  AddProperty("TextOnly", TfrPropKind::Boolean);
}

void TfrRichView::ReadFromStream(TfrStream& s) {
  TfrStretcheable::ReadFromStream(s);
  // The flag byte is 1 only when the written text was non-empty; the bytes up to the end position
  // are taken only then, and Seek(end) skips anything else in the block.
  std::uint8_t hasText = s.ReadU8();
  std::size_t end = ReadEndPosition(s);
  RichText = hasText == 1 ? s.ReadBytes(end - s.Position()) : std::string();
  s.Seek(end);
}

void TfrRichView::TextFields(TfrFieldVisitor& fields) { fields.Bytes("RichText", RichText); }

void TfrRichView::WriteToStream(TfrStream& s) {
  TfrStretcheable::WriteToStream(s);
  s.WriteU8(RichText.empty() ? 0 : 1);
  // The end position is known only after the text is written, so a zero placeholder is patched
  // afterwards. For example, a placeholder at 100 and 10 text bytes put 114 there.
  std::size_t placeholder = s.Position();
  s.WriteI32(0);
  s.WriteBytes(RichText);
  s.PatchI32(placeholder, static_cast<std::int32_t>(s.Position()));
}

}  // namespace talven
