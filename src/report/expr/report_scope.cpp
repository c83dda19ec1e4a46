/*
 * Serves as the report side of name resolution while a report is prepared: the resolver bound by
 * TfrReportBinding asks this scope for dictionary variables and data fields, special names, object
 * properties and methods, report functions, script stores and aggregate values. Most answers are
 * read from EngineState() (current band, page and object), which the band engine keeps up to date,
 * and from report_.Dictionary, whose Cache remembers resolved fields by upper-cased name.
 * Aggregates work in two passes: in registration mode Aggregate creates keyed accumulators on the
 * target band and links the printing band to it, and later calls read those same keys back. The
 * binding clears the dictionary cache at start and end.
 */
#include "report/expr/report_scope.h"

#include "base/ui.h"

#include "base/convert.h"
#include "base/error.h"
#include "base/text.h"
#include "report/expr/database_functions.h"
#include "report/expr/functions.h"
#include "report/expr/parser.h"
#include "report/expr/values.h"
#include "report/model/band.h"
#include "report/model/band_view.h"
#include "report/model/dataset.h"
#include "report/model/memo_view.h"
#include "report/model/prepare_state.h"
#include "report/model/report.h"
#include "report/model/report_data_set.h"
#include "report/model/variables.h"

namespace talven {

namespace {

// True only for non-empty text made entirely of the ASCII digits 0 to 9; a sign, blank or point
// fails it.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The value of a resolved field, its data set opened first if needed.
Variant FieldValueOf(ReportDataSet& data, int field) {
  // Opens an inactive data set before the read, since the field index came from FindField or the
  // cache and may be used after the set was closed.
  if (!data.Active()) data.Open();
  return ReportFieldValue(data, field);
}

// The band LINE# and LINETHROUGH# count in: the current band, or, when it
// walks no dataset, the first band of its kind.
const TfrBand* CountingBand() {
  // A band with its own dataset counts for itself; a band without one walks PrevBand back to the
  // first of its chain. No current band gives null, which SpecialValue turns into 0.
  const TfrBand* band = EngineState().CurrentBand;
  if (band != nullptr && band->BandDataset == nullptr)
    while (band->PrevBand != nullptr) band = band->PrevBand;
  return band;
}

}  // namespace

// One set of hooks for the whole process, built on first call; its members may be empty and are
// tested before each use.
TfrReportHooks& ReportHooks() {
  static TfrReportHooks hooks;
  return hooks;
}

TfrReportScope::TfrReportScope(TfrReport& report) : report_(report) {}

namespace {

void ExpandMemoWith(TfrResolver& resolver, TfrMemoView& memo) {
  // Set before expanding so that CALCWIDTH, the bracket format and bare property names inside the
  // memo's text refer to this memo; it is not put back afterwards.
  EngineState().CurrentObject = &memo;
  memo.OutputText = resolver.ExpandMemo(memo.Memo, (memo.Flags & flTextOnly) != 0);
}

}  // namespace

void TfrReportScope::ExpandMemo(TfrMemoView& memo) { ExpandMemoWith(resolver_, memo); }

void ExpandMemoView(TfrMemoView& memo) {
  TfrResolver* resolver = ActiveResolver();
  // Expanding outside a binding fails rather than showing unexpanded text.
  if (resolver == nullptr) throw Error("No report is being prepared");
  ExpandMemoWith(*resolver, memo);
}

// ---- the host's events ------------------------------------------------

void TfrReportScope::OnGetValue(const std::string& name, Variant& value) {
  // Without a host handler the value stays as the caller passed it in (null from the parser).
  if (report_.OnGetValue) report_.OnGetValue(name, value);
}

void TfrReportScope::OnUserFunction(const std::string& name, const std::string& p1, const std::string& p2,
                                    const std::string& p3, Variant& result) {
  // The three arguments reach the host as the texts written in the call, not evaluated.
  if (report_.OnUserFunction) report_.OnUserFunction(name, Variant(p1), Variant(p2), Variant(p3), result);
}

// ---- the data dictionary ----------------------------------------------

std::string TfrReportScope::Unalias(const std::string& reference) const {
  const TfrVariables& aliases = report_.Dictionary.FieldAliasList;
  // The whole reference is looked up; a non-text or empty value means it has no alias. Example: an
  // alias Total holding "Orders.Amount" turns "Total" into "Orders.Amount".
  const Variant whole = aliases.Get(reference);
  return whole.IsText() && !whole.textValue().empty() ? whole.textValue() : reference;
}

TfrFieldTarget TfrReportScope::FindField(const std::string& reference) {
  TfrFieldTarget target;
  // Without aliases the reference stands for itself.
  const bool aliased = report_.Dictionary.FieldAliasList.Count() != 0;
  const std::string unaliased = aliased ? Unalias(reference) : std::string();
  std::string_view datasetPart, field;
  SplitFieldReference(aliased ? std::string_view(unaliased) : std::string_view(reference), datasetPart, field);
  // No field part: the target comes back with no data set and no field name.
  if (field.empty()) return target;
  if (datasetPart.empty()) {
    // A plain field name: the current band's database dataset (a user
    // dataset has no fields).
    const TfrBand* band = EngineState().CurrentBand;
    // FromCurrentBand is set even when the band has no dataset, so DictionaryValue never caches a
    // plain field name, since the current band changes as preparation goes on.
    if (band != nullptr && band->BandDataset != nullptr) target.DataSet = band->BandDataset->FieldData();
    target.FromCurrentBand = true;
  } else {
    std::string dataset(datasetPart);
    // The dataset part is unaliased on its own too, so an alias may name just a dataset.
    const Variant alias = report_.Dictionary.FieldAliasList.Get(dataset);
    if (alias.IsText() && !alias.textValue().empty()) dataset = alias.textValue();
    if (TfrComponent* component = FindComponentByPath(report_, dataset)) target.DataSet = component->FieldData();
  }
  target.FieldName = field;
  if (target.DataSet != nullptr) {
    // A data set may know its fields only once it is open.
    if (!target.DataSet->Active()) target.DataSet->Open();
    // On a match the name takes the dataset's own spelling of the field; a negative index leaves
    // it as written.
    target.Field = target.DataSet->FieldIndex(target.FieldName);
    if (target.Field >= 0) target.FieldName = target.DataSet->FieldNames()[static_cast<std::size_t>(target.Field)];
  }
  return target;
}

// The same checks, in the same order, as DictionaryValue: cache, variable (not a heading), then
// field lookup, which may open a data set.
bool TfrReportScope::DictionaryKnows(const std::string& name) {
  const TfrDataDictionary& d = report_.Dictionary;
  if (!d.Cache.empty() && d.Cache.count(UpperCase(name)) != 0) return true;
  if (!name.empty() && name.front() != ' ' && d.VariableList.Contains(name)) return true;
  const TfrFieldTarget target = FindField(name);
  return target.DataSet != nullptr && target.Field >= 0;
}

bool TfrReportScope::DictionaryValue(const std::string& name, Variant& value) {
  TfrDataDictionary& d = report_.Dictionary;
  if (!d.Cache.empty()) {
    // Names are upper-cased for both lookup and storing, so the cache ignores case.
    if (auto cached = d.Cache.find(UpperCase(name)); cached != d.Cache.end()) {
      value = FieldValueOf(*cached->second.DataSet, cached->second.Field);
      return true;
    }
  }
  auto remember = [&](const TfrFieldTarget& t) {
    // Only fields found through an explicit dataset are cached; the value is read in every case.
    if (!t.FromCurrentBand) d.Cache[UpperCase(name)] = TfrDataFieldRef{nullptr, t.DataSet, t.Field, t.FieldName};
    value = FieldValueOf(*t.DataSet, t.Field);
    return true;
  };
  // A name beginning with a blank is a category heading, not a variable.
  if (const int i = name.empty() || name.front() == ' ' ? -1 : d.VariableList.IndexOf(name); i >= 0) {
    // An engine variable of the same name wins over the value stored in the dictionary.
    if (const int e = EngineVariables().IndexOf(name); e >= 0) {
      value = EngineVariables().ValueAt(e);
      return true;
    }
    const Variant stored = d.VariableList.ValueAt(i);
    if (!stored.IsText() || stored.textValue().empty()) {
      value = stored;
      return true;
    }
    // Dictionary variables hold expressions; one that names a data field
    // is remembered as that field.
    const std::string text = stored.textValue();
    // Only a text with a point can be a dataset.field reference; others go straight to evaluation.
    // Example: variable Total holding "Orders.Amount" resolves to that field and is cached under
    // "TOTAL".
    if (text.find('.') != std::string::npos) {
      const TfrFieldTarget t = FindField(text);
      if (t.DataSet != nullptr && t.Field >= 0 && !t.FromCurrentBand) return remember(t);
    }
    // A nested evaluation on the engine parser, counted against its nesting depth.
    value = EngineParser().Evaluate(text);
    return true;
  }
  const TfrFieldTarget t = FindField(name);
  if (t.DataSet == nullptr || t.Field < 0) return false;
  return remember(t);
}

bool TfrReportScope::NameStamp(const std::string& name, TfrNameStamp& stamp) {
  const TfrDataDictionary& d = report_.Dictionary;
  // A stamp is given only where the answer cannot depend on the dictionary, dataset references,
  // quoted names or the current band's data fields; otherwise false.
  if (d.VariableList.Count() != 0 || d.FieldAliasList.Count() != 0) return false;
  for (const char c : name)  // (find_first_of asks memchr once a character)
    if (c == '.' || c == '"') return false;
  const PrepareState& state = EngineState();
  if (const TfrBand* band = state.CurrentBand;
      band != nullptr && band->BandDataset != nullptr && band->BandDataset->FieldData() != nullptr)
    return false;
  // The stamp holds version 0 and the current object, so a stamp taken under one object does not
  // match one taken under another.
  stamp.version = 0;
  stamp.object = state.CurrentObject;
  return true;
}

// ---- special names and the preparation state ---------------------------

int TfrReportScope::PageIndex() const { return EngineState().PageIndex; }
int TfrReportScope::TotalPages() const { return EngineState().TotalPages; }
TDateTime TfrReportScope::RunDate() const { return EngineState().RunDate; }
TDateTime TfrReportScope::RunTime() const { return EngineState().RunTime; }
bool TfrReportScope::InFinalPass() const { return report_.InFinalPass; }
bool TfrReportScope::RegistrationMode() const { return EngineState().RegistrationMode; }

TfrBracketFormat TfrReportScope::CurrentFormat() const {
  const TfrView* view = EngineState().CurrentObject;
  if (view == nullptr) return {};
  const auto* memo = dynamic_cast<const TfrMemoView*>(view);
  // No current object gives the default format; hiding zeros is honoured only for memos with
  // flHideZeros set.
  return {view->DisplayFormat, view->DisplayFormatText, memo != nullptr && (memo->Flags & flHideZeros) != 0};
}

int TfrReportScope::CalcWidth() {
  TfrView* view = EngineState().CurrentObject;
  if (view == nullptr) return 0;
  auto* memo = dynamic_cast<TfrMemoView*>(view);
  // A memo that asks for its own width inside its text gets its design
  // width there instead of measuring itself without end.
  if (memo == nullptr || !ReportHooks().MemoWidth || measuring_) return view->Width;
  measuring_ = true;
  try {
    const TfrStrings lines = resolver_.ExpandMemo(memo->Memo, (memo->Flags & flTextOnly) != 0);
    measuring_ = false;
    return ReportHooks().MemoWidth(*memo, lines);
  } catch (...) {
    measuring_ = false;
    throw;
  }
}

Variant TfrReportScope::SpecialValue(TfrSpecialName name) {
  const PrepareState& state = EngineState();
  const TfrReportInfo& info = report_.Info;
  const TfrPage* page = state.CurrentPage;
  switch (name) {
    case TfrSpecialName::Value: return resolver_.Value();
    // PageIndex counts from 0, so the first page shows 1.
    case TfrSpecialName::PageNo: return state.PageIndex + 1;
    case TfrSpecialName::Date: return Variant::FromDateTime(state.RunDate);
    case TfrSpecialName::Time: return Variant::FromDateTime(state.RunTime);
    case TfrSpecialName::LineNo: {
      const TfrBand* band = CountingBand();
      // No counting band gives 0.
      return band != nullptr ? band->LineNo : 0;
    }
    case TfrSpecialName::LineThroughNo: {
      const TfrBand* band = CountingBand();
      return band != nullptr ? band->LineThroughNo : 0;
    }
    case TfrSpecialName::ColumnNo: return page != nullptr ? page->CrossColumn : 0;
    case TfrSpecialName::CurrentNo: return page != nullptr ? page->PagePosition : 0;
    case TfrSpecialName::TotalPages: return state.TotalPages;
    case TfrSpecialName::ReportComment: return info.InfoComment;
    case TfrSpecialName::ReportName: return info.InfoName;
    case TfrSpecialName::ReportAuthor: return info.InfoAuthor;
    case TfrSpecialName::VersionMajor: return info.InfoVersionMajor;
    case TfrSpecialName::VersionMinor: return info.InfoVersionMinor;
    case TfrSpecialName::VersionRelease: return info.InfoVersionRelease;
    case TfrSpecialName::VersionBuild: return info.InfoVersionBuild;
    case TfrSpecialName::ReportDate: return Variant::FromDateTime(info.InfoCreated);
    case TfrSpecialName::ReportLastChange: return Variant::FromDateTime(info.InfoModified);
    case TfrSpecialName::CalcWidth: return CalcWidth();
    case TfrSpecialName::CurY: return page != nullptr ? page->PrintY : 0;
    // Room left on the page: with BottomY 1000 and PrintY 640 it gives 360; without a current
    // page, 0.
    case TfrSpecialName::FreeSpace: return page != nullptr ? page->BottomY - page->PrintY : 0;
    case TfrSpecialName::FinalPass: return report_.InFinalPass;
    case TfrSpecialName::PageHeight: return page != nullptr ? page->BottomY : 0;
    case TfrSpecialName::PageWidth: return page != nullptr ? page->RightLimit() : 0;
  }
  // Reached only for a value outside the listed names.
  return {};
}

// ---- objects in names -------------------------------------------------

TfrObject* TfrReportScope::NamedObject(std::string_view objectName) const {
  // "PAGE" and a number: the page of that number from 1. A name that goes on
  // after the digits ("Page1Title") is an object's name.
  if (objectName.size() > 4 && SameText(objectName.substr(0, 4), "PAGE") && objectName[4] >= '0' &&
      objectName[4] <= '9' && AllDigits(objectName.substr(4))) {
    // More digits than an int32 holds fails the conversion; that name, page 0 or a page past the
    // count gives null without trying an object of that name.
    const std::optional<std::int32_t> n = TryStrToInt(objectName.substr(4));
    if (!n || *n < 1 || *n > report_.TemplatePages.Count()) return nullptr;
    // Example: "Page2" gives TemplatePages[1].
    return &report_.TemplatePages[*n - 1];
  }
  return report_.ObjectByName(objectName);
}

TfrNamedMember TfrReportScope::FindNamedProperty(const std::string& name) {
  TfrView* current = EngineState().CurrentObject;
  if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
    // Once the part before the point names an object, a missing property gives an empty member;
    // the full name is not tried on the current object.
    if (TfrObject* object = NamedObject(std::string_view(name).substr(0, dot))) {
      std::string property = name.substr(dot + 1);
      if (object->HasProperty(property)) return {object, std::move(property)};
      return {};
    }
  }
  // "Font.Name", or a name without a point: a property of the current object.
  if (current != nullptr && current->HasProperty(name)) return {current, name};
  return {};
}

// Unlike properties, nothing checks that the method exists; any name falls back to the current
// object when there is one, and the object's CallMethod decides.
TfrNamedMember TfrReportScope::FindNamedMethod(const std::string& name) {
  if (const std::size_t dot = name.find('.'); dot != std::string::npos)
    if (TfrObject* object = NamedObject(std::string_view(name).substr(0, dot))) return {object, name.substr(dot + 1)};
  TfrView* current = EngineState().CurrentObject;
  if (current == nullptr) return {};
  return {current, name};
}

bool TfrReportScope::PropertyValue(const std::string& name, Variant& value) {
  const TfrNamedMember member = FindNamedProperty(name);
  if (member.Object == nullptr) return false;
  value = member.Object->GetPropertyValue(member.Member);
  return true;
}

bool TfrReportScope::KeptPropertyValue(const std::string& name, Variant& value) {
  // Takes the name as a property of the current object without looking up any named object.
  TfrView* current = EngineState().CurrentObject;
  if (current == nullptr) return false;
  value = current->GetPropertyValue(name);
  return true;
}

bool TfrReportScope::SetKeptPropertyValue(const std::string& name, const Variant& value) {
  TfrView* current = EngineState().CurrentObject;
  if (current == nullptr) return false;
  current->SetPropertyValue(name, value);
  return true;
}

// Index properties go through the object's SETINDEXPROPERTY method with the upper-cased member
// name; without an object nothing happens.
void TfrReportScope::SetIndexProperty(const std::string& name, const Variant& index, const Variant& value) {
  const TfrNamedMember member = FindNamedMethod(name);
  if (member.Object != nullptr)
    member.Object->CallMethod("SETINDEXPROPERTY", Variant(UpperCase(member.Member)), index, value);
}

void TfrReportScope::GetIndexProperty(const std::string& name, const Variant& index, Variant& result) {
  const TfrNamedMember member = FindNamedMethod(name);
  if (member.Object != nullptr)
    result = member.Object->CallMethod("GETINDEXPROPERTY", Variant(UpperCase(member.Member)), index, Variant());
}

// ---- the report's own functions ---------------------------------------

bool TfrReportScope::ReportFunction(const std::string& name, const std::string& p1, const std::string& p2,
                                    const std::string& p3, Variant& result) {
  // Returns true for a handled name, including NEWPAGE with no current band and SHOWBAND when no
  // band matches; false only for a method with no object.
  PrepareState& state = EngineState();
  if (name == "STOPREPORT") {
    // Only sets the flag; ScriptCancelled reports it and the preparation stops at its own checks.
    report_.Cancelled = true;
  } else if (name == "NEWPAGE" || name == "NEWCOLUMN") {
    // Counts a request on the current band rather than breaking now; the band engine carries out
    // the breaks later.
    if (TfrBand* band = state.CurrentBand) ++(name == "NEWPAGE" ? band->NewPageRequests : band->NewColumnRequests);
  } else if (name == "SHOWBAND") {
    // The first band of that name on the current page, kind by kind and
    // along each kind's chain.
    const std::string wanted = Trim(p1);
    TfrPage* page = state.CurrentPage;
    // No page or a blank band name: handled, nothing shown.
    if (page == nullptr || wanted.empty()) return true;
    for (TfrBand* first : page->KindBands)
      for (TfrBand* band = first; band != nullptr; band = band->NextBand)
        if (band->BandView != nullptr && SameText(band->BandView->Name, wanted)) {
          // Only the first match is shown, and only when the host has a ShowBand hook.
          if (ReportHooks().ShowBand) ReportHooks().ShowBand(*band);
          return true;
        }
  } else {
    // An object method; without an object the result stays "0".
    const TfrNamedMember member = FindNamedMethod(name);
    if (member.Object == nullptr) return false;
    result = member.Object->CallMethod(member.Member, Variant(p1), Variant(p2), Variant(p3));
  }
  return true;
}

// ---- what scripts store ----------------------------------------------

bool TfrReportScope::SetDictionaryValue(const std::string& name, const Variant& value) {
  // False lets the resolver try its next step; a known field returns true but keeps its value.
  if (!DictionaryKnows(name)) return false;
  TfrDataDictionary& d = report_.Dictionary;
  // A variable takes the value (and is no longer a field reference); a data
  // field is read-only.
  if (!name.empty() && name.front() != ' ' && d.VariableList.Contains(name)) {
    d.VariableList.Set(name, value);
    // Drops a field remembered from the variable's earlier expression, so later reads get the
    // stored value.
    d.Cache.erase(UpperCase(name));
  }
  return true;
}

void TfrReportScope::SetModalResult(const Variant& value) {
  TfrPage* page = EngineState().CurrentPage;
  // Only a dialog page takes a modal result, converted to an integer; other pages ignore it.
  if (page != nullptr && page->Type == ptDialog) page->ModalResult = static_cast<int>(value.AsInteger());
}

void TfrReportScope::SetCurY(std::int32_t y) {
  PrepareState& state = EngineState();
  // After NEWPAGE or NEWCOLUMN in the same script the band engine puts the
  // position back once it has carried out the breaks.
  if (TfrBand* band = state.CurrentBand; band != nullptr && (band->NewPageRequests > 0 || band->NewColumnRequests > 0))
    band->RestoreY = true;
  // Without a current page the position is not stored, though RestoreY may already be set.
  if (state.CurrentPage != nullptr) state.CurrentPage->PrintY = y;
}

void TfrReportScope::ShowProgressText(const std::string& text) { CurrentUi().ShowProgressText(text); }

bool TfrReportScope::ScriptCancelled() {
  if (ReportHooks().ProcessMessages) ReportHooks().ProcessMessages();
  return report_.Cancelled;
}

bool TfrReportScope::SetPropertyValue(const std::string& name, const Variant& value) {
  const TfrNamedMember member = FindNamedProperty(name);
  if (member.Object == nullptr) return false;
  member.Object->SetPropertyValue(member.Member, value);
  return true;
}

// ---- aggregates -------------------------------------------------------

std::string AggregateKey(std::string_view bandName, TfrAggregateKind kind, std::string_view argument,
                         std::string_view flags, const std::string* column) {
  // Each part ends with \x01 and the column, when given, comes first. Example: band "Footer1",
  // argument "[Amount]", no flags gives "Footer1\x01" + kind byte + "\x01[Amount]\x01\x01". The
  // argument is compared as written, so differently spaced texts make different keys.
  std::string key;
  if (column != nullptr) key.append(*column).push_back('\x01');
  key.append(bandName).push_back('\x01');
  key.push_back(static_cast<char>(kind));
  key.push_back('\x01');
  key.append(argument).push_back('\x01');
  key.append(flags).push_back('\x01');
  return key;
}

int AggregateDataKind(int printingKind) {
  // Maps a footer kind to the data band kind it sums over; any other printing kind gives -1.
  switch (printingKind) {
    case btReportSummary:
    case btPageFooter:
    case btMasterFooter:
    case btGroupFooter: return btMasterData;
    case btDetailFooter: return btDetailData;
    case btSubDetailFooter: return btSubDetailData;
    case btCrossFooter: return btCrossData;
    default: return -1;
  }
}

bool IsCrossTabRow(const TfrBand& band) {
  // A horizontal band counts as a cross-tab row when any of its objects has a different, vertical
  // parent band.
  if (IsVerticalBand(band.Kind)) return false;
  for (const TfrView* view : band.Objects)
    if (view->ParentBand != nullptr && view->ParentBand != &band && IsVerticalBand(view->ParentBand->Kind))
      return true;
  return false;
}

void TfrReportScope::Aggregate(TfrAggregateKind kind, const std::string& p1, const std::string& p2,
                               const std::string& p3, Variant& result) {
  PrepareState& state = EngineState();
  TfrBand* printing = state.CurrentBand;
  // No current band: the result is left as the caller passed it.
  if (printing == nullptr) return;
  // SUM, AVG, MIN, MAX (expression, band, flags); COUNT (band, flags). The
  // key holds the first argument as written either way.
  const bool count = kind == TfrAggregateKind::Count;
  const std::string& bandArgument = count ? p1 : p2;
  const std::string& flags = count ? p2 : p3;

  if (state.RegistrationMode) {
    TfrBand* target = state.AggregateTarget;
    if (target == nullptr) return;
    const std::string band = Trim(bandArgument);
    // An empty band argument matches by kind: a group footer aggregates over a master data target.
    // A named band must match the target's name, ignoring case.
    const bool mine =
        band.empty() ? AggregateDataKind(printing->Kind) == target->Kind : SameText(band, target->Name);
    if (!mine) return;
    const std::string registered = "0";
    // Per-column accumulators are registered under column "0".
    const bool perColumn = printing->Kind != btCrossFooter && IsCrossTabRow(*printing);
    target->Aggregates.Set(AggregateKey(printing->Name, kind, p1, flags, perColumn ? &registered : nullptr),
                           kind == TfrAggregateKind::Min ? Variant(1e300) : Variant(0));
    // This link is how the later reading calls find the accumulators.
    printing->AggregateSource = target;
    return;
  }

  // A cell of the cross data band prints for the row band that is its
  // aggregate source meanwhile, one accumulator per column; so does a
  // cross-tab row band itself.
  TfrBand* row = printing;
  bool perColumn = false;
  if (printing->Kind == btCrossData) {
    // A cross cell reads its row band's accumulators for the current column; with no row linked
    // yet nothing is given.
    if (printing->AggregateSource == nullptr) return;
    row = printing->AggregateSource;
    perColumn = true;
  } else {
    perColumn = printing->Kind != btCrossFooter && IsCrossTabRow(*printing);
  }
  const TfrBand* source = row->AggregateSource;
  if (source == nullptr) return;
  const TfrPage* page = state.CurrentPage != nullptr ? state.CurrentPage : row->OwnerPage;
  // The current page's cross column, else the row's owner page, else 1; it must match the column
  // the accumulators were kept under.
  const std::string column = IntToStr(page != nullptr ? page->CrossColumn : 1);
  const int i = source->Aggregates.IndexOf(AggregateKey(row->Name, kind, p1, flags, perColumn ? &column : nullptr));
  // An unregistered key leaves the result unchanged.
  if (i < 0) return;
  const Variant stored = source->Aggregates.ValueAt(i);
  if (kind != TfrAggregateKind::Avg) result = stored;
  else result = source->AggregateCount > 0 ? Variant(VarToNumber(stored) / source->AggregateCount) : Variant(0.0);
}

// ---- engine start and binding -----------------------------------------

void StartExpressionEngine() {
  FunctionLibraries().Register<TDatabaseFunctionLibrary>();
  EngineHooks& hooks = Hooks();
  // Points the generic evaluation and postfix hooks at the engine parser, so they share its kept
  // texts and nesting depth.
  hooks.Evaluate = [](const std::string& expression) { return EngineParser().Evaluate(expression); };
  hooks.ToPostfix = [](const std::string& expression) { return EngineParser().ToPostfix(expression); };
}

// scope_ is built before binding_, which takes the scope's resolver; the order of these members
// depends on it.
TfrReportBinding::TfrReportBinding(TfrReport& report) : scope_(report), binding_(scope_.Resolver()) {
  StartExpressionEngine();
  // Cache entries point at data sets of this report; clearing at both ends keeps none from one
  // binding to the next.
  report.Dictionary.Cache.clear();
}

TfrReportBinding::~TfrReportBinding() { scope_.Report().Dictionary.Cache.clear(); }

}  // namespace talven
