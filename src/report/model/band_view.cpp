/*
 * Ties a band's marker object to its flag bits, its layout fields and the one text shared by data
 * source and group condition. Property writes land on the view first and are then copied onto the
 * run-time band while one exists. EOF and the FIRST, NEXT and PRIOR moves reach that band's
 * dataset. TextFields drives both property access by name and the stream write.
 */
#include "report/model/band_view.h"

#include <array>

#include "base/text.h"
#include "report/model/property_names.h"
#include "report/model/band.h"
#include "report/model/dataset.h"
#include "report/model/text_fields.h"

namespace talven {

namespace {

using props::Is;

using props::FlagProperty;
// These names map straight onto a Flags bit, and this table alone reads, writes and registers them
// as Booleans.
constexpr FlagProperty kBandFlags[] = {
    {"PrintChildIfInvisible", flBandPrintChildIfInvisible},
    {"Stretched", flStretched},
    {"FormNewPage", flBandFormNewPage},
    {"PrintIfSubsetEmpty", flBandPrintIfSubsetEmpty},
    {"Breaked", flBandBreaked},
    {"OnFirstPage", flBandOnFirstPage},
    {"OnLastPage", flBandOnLastPage},
    {"RepeatHeader", flBandRepeatHeader},
};

}  // namespace

const std::string& BandKindName(int kind) {
  static const std::array<std::string, kBandKindCount> names = {
      "报表标题"_gbk, "报表合计"_gbk, "页头"_gbk,     "页脚"_gbk,       "主项头"_gbk,     "主项数据"_gbk,
      "主项脚"_gbk,   "细项头"_gbk,   "细项数据"_gbk, "细项脚"_gbk,     "子细项头"_gbk,   "子细项数据"_gbk,
      "子细项脚"_gbk, "覆盖"_gbk,     "栏目头"_gbk,   "栏目脚"_gbk,     "分组头"_gbk,     "分组脚"_gbk,
      "交叉表头"_gbk, "交叉表数据"_gbk, "交叉表脚"_gbk, "子"_gbk,         "无"_gbk,
  };
  static const std::string none;
  // A kind outside 0 to 22, such as -1 or 23, gets the empty static string instead.
  return kind >= 0 && kind < kBandKindCount ? names[static_cast<std::size_t>(kind)] : none;
}

TfrBandView::TfrBandView() {
  NameStem = "Band";
  TypeCode = gtBand;
  // OnFirstPage and OnLastPage together: 0x10 | 0x20 = 0x30.
  Flags = flBandOnFirstPage | flBandOnLastPage;
  DisplayFormat = 0;
}

void TfrBandView::SetPropertyValue(std::string_view name, const Variant& value) {
  // The view is set first, so the lines below copy its new field values; by then Condition and
  // DataSource sit in DisplayFormatText.
  SetOwnProperty(name, value);
  TfrBand* band = RuntimeBand;
  if (band == nullptr) return;
  // Condition reaches the band as GroupExpr, passed through the ToPostfix hook when one is set.
  // DataSource changes nothing on the band itself and only calls the BandDataSourceChanged hook
  // when that hook exists.
  if (Is(name, "Left")) band->Left = Left;
  else if (Is(name, "Top")) band->Top = Top;
  else if (Is(name, "Width")) band->Width = Width;
  else if (Is(name, "Height")) band->Height = Height;
  else if (Is(name, "Visible")) band->Visible = Visible;
  else if (Is(name, "Breaked")) band->Breaked = (Flags & flBandBreaked) != 0;
  else if (Is(name, "Condition"))
    band->GroupExpr = Hooks().ToPostfix ? Hooks().ToPostfix(DisplayFormatText) : DisplayFormatText;
  else if (Is(name, "DataSource") && Hooks().BandDataSourceChanged)
    Hooks().BandDataSourceChanged(*band, DisplayFormatText);
}

void TfrBandView::SetOwnProperty(std::string_view name, const Variant& value) {
  for (const FlagProperty& f : kBandFlags)
    if (Is(name, f.name)) return SetFlag(f.bit, value.AsBoolean());
  // With a value pointer the visitor sets the field whose name matches, and Found tells whether
  // TextFields offered such a field.
  TfrFieldProperty field(name, &value);
  TextFields(field);
  if (field.Found()) return;
  if (Is(name, "DataSource") || Is(name, "Condition")) DisplayFormatText = value.AsText();
  else TfrView::SetPropertyValue(name, value);
}

Variant TfrBandView::GetPropertyValue(std::string_view name) {
  for (const FlagProperty& f : kBandFlags)
    if (Is(name, f.name)) return (Flags & f.bit) != 0;
  // A null value makes the same visitor read the matching field into Value.
  TfrFieldProperty field(name, nullptr);
  TextFields(field);
  if (field.Found()) return field.Value();
  if (Is(name, "DataSource") || Is(name, "Condition")) return DisplayFormatText;
  if (Is(name, "EOF")) {
    // A band without a dataset has nothing more to walk.
    TfrDataset* data = RuntimeBand != nullptr ? RuntimeBand->BandDataset : nullptr;
    // No run-time band, or a band without a dataset, counts as end of data.
    return data == nullptr || data->Eof();
  }
  return TfrView::GetPropertyValue(name);
}

Variant TfrBandView::CallMethod(std::string_view name, const Variant& p1, const Variant& p2, const Variant& p3) {
  // Without a dataset the three moves do nothing, and every name handled here returns an empty
  // Variant.
  TfrDataset* data = RuntimeBand != nullptr ? RuntimeBand->BandDataset : nullptr;
  if (Is(name, "FIRST")) {
    if (data != nullptr) data->First();
  } else if (Is(name, "NEXT")) {
    if (data != nullptr) data->Next();
  } else if (Is(name, "PRIOR")) {
    if (data != nullptr) data->Prior();
  } else {
    return TfrView::CallMethod(name, p1, p2, p3);
  }
  return {};
}

void TfrBandView::RegisterProperties() {
  RegisterShortList();
  AddProperty("ChildBand", TfrPropKind::Text);
  for (const FlagProperty& f : kBandFlags) AddProperty(std::string(f.name), TfrPropKind::Boolean);
  AddProperty("DataSource", TfrPropKind::Text);
  AddProperty("Columns", TfrPropKind::Integer);
  AddProperty("ColumnWidth", TfrPropKind::Integer);
  AddProperty("ColumnGap", TfrPropKind::Integer);
  AddProperty("NewColumnAfter", TfrPropKind::Integer);
  AddProperty("Condition", TfrPropKind::Text);
  AddProperty("Master", TfrPropKind::Text);
  AddProperty("EOF", TfrPropKind::Boolean);
}

void TfrBandView::ReadFromStream(TfrStream& s) {
  TfrView::ReadFromStream(s);
  // Records of stream version 23 or lower end after the base fields. Later records add ChildBand
  // and the four column values, and Master depending on the revision check.
  if (EngineState().StreamVersion <= 23) return;
  ChildBand = ReadNewStreamString(s);
  Columns = s.ReadI32();
  ColumnWidth = s.ReadI32();
  ColumnGap = s.ReadI32();
  NewColumnAfter = s.ReadI32();
  // Example: BaseRevision 2 and ClassRevision 1 give 21, so Master is read; with ClassRevision 0
  // the sum is 20 and Master is left as it was.
  if (BaseRevision * 10 + ClassRevision > 20) Master = ReadNewStreamString(s);
}

// In the order of the record (Master came with class revision 1): the
// stream is written from here, and the properties of these names read and
// set here.
void TfrBandView::TextFields(TfrFieldVisitor& fields) {
  fields.Text("ChildBand", ChildBand);
  fields.Int("Columns", Columns);
  fields.Int("ColumnWidth", ColumnWidth);
  fields.Int("ColumnGap", ColumnGap);
  fields.Int("NewColumnAfter", NewColumnAfter);
  fields.Text("Master", Master);
}

void TfrBandView::WriteToStream(TfrStream& s) {
  // This is set before the base record is written. TextFields always writes Master, and reading
  // takes it only when the revision sum is above 20.
  ClassRevision = 1;
  TfrView::WriteToStream(s);
  TfrStreamFieldWriter writer(s);
  TextFields(writer);
}

}  // namespace talven
