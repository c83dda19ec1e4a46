/*
 * Gives every report object its common behaviour: the script property interface (set, get, call by
 * name), the lists of properties it registers, its binary record in the template stream and the
 * clip rectangle its frame needs. Reading follows EngineState().StreamVersion and StorageMode and
 * skips the fields an older or printing-form record lacks. Writing always produces the newest
 * layout, with BaseRevision 2. ReadFromStream and WriteToStream must list the same fields in the
 * same order, and the frame width passes between them as an integer code.
 */
#include "report/model/view.h"

#include <cmath>
#include <vector>

#include "base/formatsettings.h"
#include "base/rounding.h"
#include "base/text.h"
#include "report/model/property_names.h"
#include "report/model/record.h"
#include "report/model/report.h"

namespace talven {

namespace {

using props::Is;

std::int32_t AsInt32(const Variant& v) { return static_cast<std::int32_t>(v.AsInteger()); }

// The names are in the order of TfrFrameStyle and TfrBandAlign, so a name's index equals its
// value; kZeroToSeven gives the eight band alignment values.
const std::vector<std::string> kFrameStyleNames = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot",
                                                   "psDouble"};
const std::vector<std::string> kBandAlignNames = {"baNone",  "baLeft", "baRight", "baCenter",
                                                  "baWidth", "baBottom", "baTop", "baRest"};
const std::vector<int> kZeroToSeven = {0, 1, 2, 3, 4, 5, 6, 7};

}  // namespace

// A whole width is stored as itself and any other in thousandths: 2.0 gives 2, 1.5 gives 1500.
std::int32_t FrameWidthCode(float width) {
  double w = width;
  if (w == std::trunc(w)) return RoundHalfEven(w);
  return RoundHalfEven(w * 1000.0);
}

float FrameWidthFromCode(std::int32_t code) {
  double c = code;
  // Codes of 10 or less are whole units, scaled up so that the one division below gives them back:
  // 3 becomes 3000 and then 3.0, while 250 gives 0.25.
  if (code <= 10) c *= 1000.0;
  return static_cast<float>(c / 1000.0);
}

// The decimal separator's character code sits in the low byte above 0x200: with '.' (0x2E) the
// default is 0x22E. The cast through unsigned char keeps a code above 127 from going negative.
TfrView::TfrView() : DisplayFormat(0x200 + static_cast<unsigned char>(Settings().decimalSeparator)) {}

// Drops the engine's pointers to this object so the preparation state holds no pointer to a
// destroyed object.
TfrView::~TfrView() {
  PrepareState& state = EngineState();
  if (state.CurrentObject == this) state.CurrentObject = nullptr;
  std::erase(state.HookObjects, this);
}

void TfrView::SetPropertyValue(std::string_view name, const Variant& value) {
  // Names the list does not know are ignored. Integers are narrowed by cast to each field's width.
  // "Memo" and "DataField" both replace the whole memo with the text split into lines, and
  // "Stretched" sets the flStretched bit of Flags, not a field of its own.
  if (Is(name, "Name")) Name = value.AsText();
  else if (Is(name, "Left")) Left = AsInt32(value);
  else if (Is(name, "Top")) Top = AsInt32(value);
  else if (Is(name, "Width")) Width = AsInt32(value);
  else if (Is(name, "Height")) Height = AsInt32(value);
  else if (Is(name, "Flags")) Flags = static_cast<std::uint16_t>(value.AsInteger());
  else if (Is(name, "FrameTyp")) FrameTyp = static_cast<std::uint16_t>(value.AsInteger());
  else if (Is(name, "FrameWidth")) FrameWidth = static_cast<float>(value.AsFloat());
  else if (Is(name, "FrameColor")) FrameColor = AsInt32(value);
  else if (Is(name, "FrameStyle")) FrameStyle = static_cast<std::uint16_t>(value.AsInteger());
  else if (Is(name, "FillColor")) FillColor = AsInt32(value);
  else if (Is(name, "Tag")) Tag = value.AsText();
  else if (Is(name, "BandAlign")) BandAlign = static_cast<std::uint8_t>(value.AsInteger());
  else if (Is(name, "Visible")) Visible = value.AsBoolean();
  else if (Is(name, "Memo") || Is(name, "DataField")) Memo = SplitLines(value.AsText());
  else if (Is(name, "Restrictions")) Restrictions = static_cast<std::uint16_t>(value.AsInteger());
  else if (Is(name, "GapX")) GapX = AsInt32(value);
  else if (Is(name, "GapY")) GapY = AsInt32(value);
  else if (Is(name, "Stretched")) SetFlag(flStretched, value.AsBoolean());
}

// An unknown name gives an empty Variant. "Memo" joins all lines but "DataField" gives only the
// first, so a DataField set with a line break reads back only up to that break.
Variant TfrView::GetPropertyValue(std::string_view name) {
  if (Is(name, "Name")) return Name;
  if (Is(name, "Left")) return Left;
  if (Is(name, "Top")) return Top;
  if (Is(name, "Width")) return Width;
  if (Is(name, "Height")) return Height;
  if (Is(name, "Flags")) return static_cast<int>(Flags);
  if (Is(name, "FrameTyp")) return static_cast<int>(FrameTyp);
  if (Is(name, "FrameWidth")) return static_cast<double>(FrameWidth);
  if (Is(name, "FrameColor")) return FrameColor;
  if (Is(name, "FrameStyle")) return static_cast<int>(FrameStyle);
  if (Is(name, "FillColor")) return FillColor;
  if (Is(name, "Tag")) return Tag;
  if (Is(name, "BandAlign")) return static_cast<int>(BandAlign);
  if (Is(name, "Visible")) return Visible;
  if (Is(name, "Memo")) return JoinLines(Memo);
  if (Is(name, "Memo.Count")) return static_cast<int>(Memo.size());
  if (Is(name, "Restrictions")) return static_cast<int>(Restrictions);
  if (Is(name, "GapX")) return GapX;
  if (Is(name, "GapY")) return GapY;
  if (Is(name, "Stretched")) return Stretched();
  if (Is(name, "DataField")) return Memo.empty() ? std::string() : Memo.front();
  return {};
}

// Only HIDE and SHOW are known here; the parameters are not used and the result is an empty
// Variant.
Variant TfrView::CallMethod(std::string_view name, const Variant&, const Variant&, const Variant&) {
  if (Is(name, "HIDE")) Visible = false;
  else if (Is(name, "SHOW")) Visible = true;
  return {};
}

void TfrView::RegisterGeometry() {
  AddProperty("Name", TfrPropKind::Text);
  AddProperty("Left", TfrPropKind::Integer);
  AddProperty("Top", TfrPropKind::Integer);
  AddProperty("Width", TfrPropKind::Integer);
  AddProperty("Height", TfrPropKind::Integer);
}

// The short list leaves out frame, fill, tag, gap, band alignment, stretching and data field
// properties.
void TfrView::RegisterShortList() {
  RegisterGeometry();
  AddProperty("Flags", TfrPropKind::Integer);
  AddProperty("Visible", TfrPropKind::Boolean);
  AddProperty("Memo", TfrPropKind::Lines);
  AddProperty("Memo.Count", TfrPropKind::Integer);
  AddProperty("Restrictions", TfrPropKind::Integer);
}

void TfrView::RegisterProperties() {
  RegisterGeometry();
  AddProperty("Flags", TfrPropKind::Integer);
  AddProperty("FrameTyp", TfrPropKind::Integer);
  AddProperty("FrameWidth", TfrPropKind::Float);
  AddProperty("FrameColor", TfrPropKind::Colour);
  AddEnumProperty("FrameStyle", kFrameStyleNames, {0, 1, 2, 3, 4, 5});
  AddProperty("FillColor", TfrPropKind::Colour);
  AddProperty("Tag", TfrPropKind::Text);
  AddEnumProperty("BandAlign", kBandAlignNames, kZeroToSeven);
  AddProperty("Visible", TfrPropKind::Boolean);
  AddProperty("Memo", TfrPropKind::Lines);
  AddProperty("Memo.Count", TfrPropKind::Integer);
  AddProperty("Restrictions", TfrPropKind::Integer);
  AddProperty("GapX", TfrPropKind::Integer);
  AddProperty("GapY", TfrPropKind::Integer);
  AddProperty("Stretched", TfrPropKind::Boolean);
  AddProperty("DataField", TfrPropKind::Text);
}

void TfrView::ReadFromStream(TfrStream& s) {
  const int v = EngineState().StreamVersion;
  const bool design = StorageMode == smDesign;
  // The record holds the name from stream version 24 on, and in version 23 only in design form;
  // otherwise the object gets a generated unique name.
  if (v > 23 || (v == 23 && design)) ReadStreamStringInto(s, Name);
  else MakeUniqueName(*this);
  // Revisions come only from version 24; in older records BaseRevision keeps its value, which
  // decides whether BandAlign is read at the end.
  if (v > 23) {
    BaseRevision = s.ReadU8();
    ClassRevision = s.ReadU8();
  }
  Left = s.ReadI32();
  Top = s.ReadI32();
  Width = s.ReadI32();
  Height = s.ReadI32();
  Flags = s.ReadU16();
  FrameTyp = s.ReadU16();
  FrameWidth = FrameWidthFromCode(s.ReadI32());
  FrameColor = s.ReadI32();
  FrameStyle = s.ReadU16();
  FillColor = s.ReadI32();
  // The display format fields exist only in design-form records.
  if (design) {
    DisplayFormat = s.ReadI32();
    ReadStreamStringInto(s, DisplayFormatText);
  }
  // In a printing-form record this list is the OutputText written in the memo's place.
  ReadStreamTextListInto(s, Memo);
  if (design && v >= 23) {
    ReadStreamTextListInto(s, BeforePrintScript);
    Visible = ReadBoolean16(s);
  }
  // Restrictions, Tag and the gaps exist from version 24 on; earlier records leave their current
  // values.
  if (v >= 24) {
    Restrictions = s.ReadU16();
    ReadStreamStringInto(s, Tag);
    GapX = s.ReadI32();
    GapY = s.ReadI32();
  }
  // BandAlign is present only when the record's base revision is above 1; WriteToStream writes
  // revision 2, so its records always end with it.
  if (BaseRevision > 1) BandAlign = s.ReadU8();
}

void TfrView::WriteToStream(TfrStream& s) {
  const bool design = StorageMode == smDesign;
  // Set before writing so that the record declares the layout below, the one that ends with
  // BandAlign.
  BaseRevision = 2;
  const std::int32_t frameWidth = FrameWidthCode(FrameWidth);
  // The order of the fields here must match ReadFromStream field for field, or every later field
  // is read from the wrong bytes.
  WriteRecord(s, [&](auto& out) {
    out.String(Name)
        .U8(BaseRevision)
        .U8(ClassRevision)
        .I32(Left)
        .I32(Top)
        .I32(Width)
        .I32(Height)
        .U16(Flags)
        .U16(FrameTyp)
        .I32(frameWidth)
        .I32(FrameColor)
        .U16(FrameStyle)
        .I32(FillColor);
    if (design) out.I32(DisplayFormat).String(DisplayFormatText);
    // A printing-form record stores the evaluated OutputText where a template stores the memo.
    out.TextList(design ? Memo : OutputText);
    // A boolean as WriteBoolean16 writes it.
    if (design) out.TextList(BeforePrintScript).U16(Visible ? 0xFFFF : 0);
    out.U16(Restrictions).String(Tag).I32(GapX).I32(GapY).U8(BandAlign);
  });
}

// Left and top move out by the outer part of a frame line, right and bottom by the inner part plus
// 1. A solid line of width 3 gives outer = round(1.5) = 2 and inner = round(1.0) = 1, so with all
// four lines, Left 10 and Width 100, r.Left is 8 and r.Right is 112. A double line of width 2
// gives outer 3 and inner round(2.5) = 2.
TfrRect TfrView::GetClipRegion(bool widened) const {
  const double w = FrameWidth;
  std::int32_t outer, inner;
  if (FrameStyle == psDouble) {
    outer = RoundHalfEven(1.5 * w);
    inner = RoundHalfEven(w + (w - 1) / 2);
  } else {
    outer = RoundHalfEven(w / 2);
    inner = RoundHalfEven((w - 1) / 2);
  }
  TfrRect r;
  r.Left = Left - ((FrameTyp & frbLeft) ? outer : 0);
  r.Top = Top - ((FrameTyp & frbTop) ? outer : 0);
  r.Right = Left + Width + 1 + ((FrameTyp & frbRight) ? inner : 0);
  r.Bottom = Top + Height + 1 + ((FrameTyp & frbBottom) ? inner : 0);
  if (widened) {
    r.Left -= 10;
    r.Top -= 10;
    r.Right += 10;
    r.Bottom += 10;
  }
  return r;
}

void TfrControl::RegisterProperties() {
  RegisterGeometry();
  AddProperty("Visible", TfrPropKind::Boolean);
  AddProperty("Restrictions", TfrPropKind::Integer);
}

// CALCHEIGHT is answered here; every other name goes on to TfrView, which knows HIDE and SHOW.
Variant TfrStretcheable::CallMethod(std::string_view name, const Variant& p1, const Variant& p2, const Variant& p3) {
  if (Is(name, "CALCHEIGHT")) return ContentHeight();
  return TfrView::CallMethod(name, p1, p2, p3);
}

std::int32_t TfrStretcheable::HookedHeight(TfrHeightKind kind) {
  if (Hooks().Height) return Hooks().Height(*this, kind);
  // Without a Height hook, nothing remains after a split (0), and the other kinds give the design
  // Height.
  return kind == TfrHeightKind::Remaining ? 0 : Height;
}

}  // namespace talven
