/*
 * Resolves the names and dispatches the function calls of the expression engine's parser for one
 * scope. A name goes to the host's OnGetValue first, then the dictionary, the early special names,
 * the engine variables, the late special names, object properties and engine constants. A name
 * still unassigned is evaluated as an expression itself, and pending_ stops that from recursing. A
 * TfrNameRoute remembers where a name was found and is reused only while the resolver serial and
 * the scope's name stamp still match. TfrResolverBinding swaps the parser's callbacks to a
 * resolver and puts the previous ones back afterwards.
 */
#include "report/expr/resolver.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/convert.h"
#include "base/error.h"
#include "base/rounding.h"
#include "base/text.h"
#include "report/expr/displayformat.h"
#include "report/expr/functions.h"
#include "report/expr/parser.h"
#include "report/expr/tokens.h"
#include "report/expr/values.h"
#include "report/model/variables.h"

namespace talven {

namespace {

// Pairs an exact, case-sensitive upper-case name with its id, so "page#" is not a special name.
struct SpecialEntry {
  std::string_view name;
  TfrSpecialName id;
};
// FindSpecialName scans this table in order and derives its length filter from it at compile time,
// so a new entry widens the filter without other changes.
constexpr SpecialEntry kSpecialNames[] = {
    {"VALUE", TfrSpecialName::Value},
    {"PAGE#", TfrSpecialName::PageNo},
    {"DATE", TfrSpecialName::Date},
    {"TIME", TfrSpecialName::Time},
    {"LINE#", TfrSpecialName::LineNo},
    {"LINETHROUGH#", TfrSpecialName::LineThroughNo},
    {"COLUMN#", TfrSpecialName::ColumnNo},
    {"CURRENT#", TfrSpecialName::CurrentNo},
    {"TOTALPAGES", TfrSpecialName::TotalPages},
    {"REPORTCOMMENT", TfrSpecialName::ReportComment},
    {"REPORTNAME", TfrSpecialName::ReportName},
    {"REPORTAUTOR", TfrSpecialName::ReportAuthor},
    {"VMAJOR", TfrSpecialName::VersionMajor},
    {"VMINOR", TfrSpecialName::VersionMinor},
    {"VRELEASE", TfrSpecialName::VersionRelease},
    {"VBUILD", TfrSpecialName::VersionBuild},
    {"REPORTDATE", TfrSpecialName::ReportDate},
    {"REPORTLASTCHANGE", TfrSpecialName::ReportLastChange},
    {"CALCWIDTH", TfrSpecialName::CalcWidth},
    {"CURY", TfrSpecialName::CurY},
    {"FREESPACE", TfrSpecialName::FreeSpace},
    {"FINALPASS", TfrSpecialName::FinalPass},
    {"PAGEHEIGHT", TfrSpecialName::PageHeight},
    {"PAGEWIDTH", TfrSpecialName::PageWidth},
};

// The resolver the parser is bound to; each binding saves the one before it, so bindings nest.
TfrResolver* g_active = nullptr;

// Keeps the name being computed by evaluation, and gives the previous one
// back however the evaluation ends.
class PendingName {
 public:
  // The outer pending name is moved aside before the new one is set, and the destructor puts it
  // back even when evaluation throws.
  PendingName(std::string& pending, const std::string& name) : pending_(pending), saved_(std::move(pending)) {
    pending_ = name;
  }
  ~PendingName() { pending_ = std::move(saved_); }
  PendingName(const PendingName&) = delete;
  PendingName& operator=(const PendingName&) = delete;

 private:
  std::string& pending_;
  std::string saved_;
};

// Appends a text to a list of lines the way a text list takes a text: CR,
// LF and CR LF break lines; a break at the very end starts no new line.
void AppendLines(std::vector<std::string>& lines, std::string_view text) {
  // Most texts are one line.
  if (text.find('\r') == std::string_view::npos && text.find('\n') == std::string_view::npos) {
    // On the fast path an empty text adds no line; ExpandMemo adds empty lines itself.
    if (!text.empty()) lines.emplace_back(text);
    return;
  }
  // Trace of "a\r\nb\n": at i=1 "a" is pushed and the LF is skipped, so start=3; at i=4 "b" is
  // pushed and start=5 equals the size, so no trailing line is added. "a\n\nb" gives "a", "" and
  // "b".
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
}

}  // namespace

std::optional<TfrSpecialName> FindSpecialName(std::string_view name) {
  // Every special name is an upper-case word of a few letters; most names
  // asked for (fields, variables) are not.
  constexpr auto kLengths = [] {
    std::pair<std::size_t, std::size_t> minMax{~std::size_t{0}, 0};
    for (const SpecialEntry& e : kSpecialNames) {
      minMax.first = std::min(minMax.first, e.name.size());
      minMax.second = std::max(minMax.second, e.name.size());
    }
    return minMax;
  }();
  // With this table the lengths run from 4 ("DATE") to 16 ("REPORTLASTCHANGE"), so "ID",
  // "Customer.Name.Long" and any name starting in lower case are rejected without the scan.
  if (name.size() < kLengths.first || name.size() > kLengths.second || name[0] < 'A' || name[0] > 'Z')
    return std::nullopt;
  for (const SpecialEntry& e : kSpecialNames)
    if (name == e.name) return e.id;
  return std::nullopt;
}

// ---- TfrResolveScope defaults -------------------------------------------

void TfrResolveScope::OnGetValue(const std::string&, Variant&) {}
bool TfrResolveScope::DictionaryValue(const std::string&, Variant&) { return false; }
bool TfrResolveScope::PropertyValue(const std::string&, Variant&) { return false; }
bool TfrResolveScope::NameStamp(const std::string&, TfrNameStamp&) { return false; }

// PAGE# turns the zero-based PageIndex into a one-based number, so index 0 prints 1. Report
// metadata is empty text, the report dates are 0, and every other name (VALUE among them) is 0
// here.
Variant TfrResolveScope::SpecialValue(TfrSpecialName name) {
  switch (name) {
    case TfrSpecialName::PageNo: return Variant(PageIndex() + 1);
    case TfrSpecialName::Date: return Variant::FromDateTime(RunDate());
    case TfrSpecialName::Time: return Variant::FromDateTime(RunTime());
    case TfrSpecialName::TotalPages: return Variant(TotalPages());
    case TfrSpecialName::FinalPass: return Variant(InFinalPass());
    case TfrSpecialName::ReportComment:
    case TfrSpecialName::ReportName:
    case TfrSpecialName::ReportAuthor:
    case TfrSpecialName::VersionMajor:
    case TfrSpecialName::VersionMinor:
    case TfrSpecialName::VersionRelease:
    case TfrSpecialName::VersionBuild: return Variant(std::string());
    case TfrSpecialName::ReportDate:
    case TfrSpecialName::ReportLastChange: return Variant::FromDateTime(0);
    default: return Variant(0);
  }
}

bool TfrResolveScope::ReportFunction(const std::string&, const std::string&, const std::string&, const std::string&,
                                     Variant&) {
  return false;
}
void TfrResolveScope::SetIndexProperty(const std::string&, const Variant&, const Variant&) {}
void TfrResolveScope::GetIndexProperty(const std::string&, const Variant&, Variant&) {}
void TfrResolveScope::Aggregate(TfrAggregateKind, const std::string&, const std::string&, const std::string&,
                                Variant&) {}
void TfrResolveScope::OnUserFunction(const std::string&, const std::string&, const std::string&, const std::string&,
                                     Variant&) {}
// The order of the checks is binding: an existing engine variable, the dictionary, MODALRESULT,
// CURY, PROGRESS (each compared without case), then a property. A name that none of them takes
// becomes a new engine variable, so storing never fails.
TfrScriptTarget TfrResolveScope::StoreScriptValue(const std::string& name, const Variant& value) {
  TfrVariables& variables = EngineVariables();
  if (int i = variables.IndexOf(name); i >= 0) {
    variables.SetValueAt(i, value);
    return TfrScriptTarget::Variable;
  }
  if (SetDictionaryValue(name, value)) return TfrScriptTarget::Dictionary;
  if (SameText(name, "MODALRESULT")) {
    SetModalResult(value);
    return TfrScriptTarget::ModalResult;
  }
  if (SameText(name, "CURY")) {
    // A 64-bit value is clamped into int32 range, so 3000000000 becomes 2147483647 and does not
    // wrap.
    const std::int64_t y = value.AsInteger();
    SetCurY(static_cast<std::int32_t>(std::clamp<std::int64_t>(y, std::numeric_limits<std::int32_t>::min(),
                                                                std::numeric_limits<std::int32_t>::max())));
    return TfrScriptTarget::CurY;
  }
  if (SameText(name, "PROGRESS")) {
    ShowProgressText(value.AsText());
    return TfrScriptTarget::Progress;
  }
  if (SetPropertyValue(name, value)) return TfrScriptTarget::Property;
  variables.Set(name, value);
  return TfrScriptTarget::NewVariable;
}
bool TfrResolveScope::SetDictionaryValue(const std::string&, const Variant&) { return false; }
void TfrResolveScope::SetModalResult(const Variant&) {}
void TfrResolveScope::SetCurY(std::int32_t) {}
void TfrResolveScope::ShowProgressText(const std::string&) {}
bool TfrResolveScope::SetPropertyValue(const std::string&, const Variant&) { return false; }
bool TfrResolveScope::ScriptCancelled() { return false; }

// DATE and TIME are taken once at construction and stay the same for the scope's lifetime.
TfrPlainScope::TfrPlainScope() : runDate(Date()), runTime(Time()) {}

void TfrPlainScope::OnGetValue(const std::string& name, Variant& value) {
  // Without a callback the value stays unassigned, and the resolver goes on searching.
  if (onGetValue) onGetValue(name, value);
}

void TfrPlainScope::OnUserFunction(const std::string& name, const std::string& p1, const std::string& p2,
                                   const std::string& p3, Variant& result) {
  if (onUserFunction) onUserFunction(name, p1, p2, p3, result);
}

// ---- TfrResolver ----------------------------------------------------------

namespace {

// Where a kept route goes (TfrNameRoute::kind).
enum RouteKind : std::uint8_t {
  // An early special name wins over an engine variable of the same name, and a late one loses to
  // it; index holds the TfrSpecialName for both.
  kNoRoute,
  kEarlySpecial,  // index: the TfrSpecialName
  kVariable,
  kLateSpecial,   // index: the TfrSpecialName
  kProperty,
  kConstant,
  kSetVariable,   // an assignment
  kSetProperty,   // an assignment
};

// Each resolver gets its own serial starting at 1, so a route kept by one resolver never holds for
// another.
std::uint64_t NextResolverSerial() {
  static std::uint64_t last = 0;
  return ++last;
}

}  // namespace

TfrResolver::TfrResolver(TfrResolveScope& scope) : scope_(scope), serial_(NextResolverSerial()) {}

int TfrResolver::VariableIndex(const std::string& name, TfrNameRoute& route) {
  const TfrVariables& variables = EngineVariables();
  // The cached index is refreshed only when the set of variable names changes; changing a value
  // keeps it valid.
  if (route.variables != variables.NamesVersion()) {
    route.variable = variables.IndexOf(name);
    route.variables = variables.NamesVersion();
  }
  return route.variable;
}

bool TfrResolver::Holds(const std::string& name, const TfrNameRoute& route) {
  // A route holds only if this resolver kept it with a kind, the scope still stamps the name, and
  // the version and object recorded then are the current ones. A scope that refuses a stamp makes
  // every route fail.
  if (route.kind == kNoRoute || route.resolver != serial_) return false;
  TfrNameStamp stamp;
  return scope_.NameStamp(name, stamp) && stamp.version == route.scope && stamp.object == route.object;
}

void TfrResolver::ResolveVariable(const std::string& name, Variant& value) {
  value = Variant();
  scope_.OnGetValue(name, value);
  // Any value the host assigns wins over everything, even a special name.
  if (!value.IsUnassigned()) return;
  Search(name, value, nullptr);
}

void TfrResolver::ResolveVariable(const std::string& name, Variant& value, TfrNameRoute& route) {
  value = Variant();
  scope_.OnGetValue(name, value);
  if (!value.IsUnassigned()) return;
  // The host is still asked on every call, because its answer is never cached.
  if (!Holds(name, route)) {
    Search(name, value, &route);
    return;
  }
  // The dictionary does not know the name and the special names are fixed:
  // the engine variables come next, then where the name was found.
  if (route.kind == kEarlySpecial) {
    // The branches follow Search's order, so a route that holds gives the answer a fresh search
    // would give.
    const auto special = static_cast<TfrSpecialName>(route.index);
    value = special == TfrSpecialName::Value ? value_ : scope_.SpecialValue(special);
  } else if (const int i = VariableIndex(name, route); i >= 0) {
    value = EngineVariables().ValueAt(i);
  } else if (route.kind == kLateSpecial) {
    value = scope_.SpecialValue(static_cast<TfrSpecialName>(route.index));
  } else if (route.kind == kProperty && scope_.KeptPropertyValue(name, value)) {
    // the property's value
  } else if (const int c = route.kind == kConstant ? EngineConstants().IndexOf(name) : -1; c >= 0) {
    // no property of the same object then, so none now
    value = EngineConstants().ValueAt(c);
  } else {
    // An engine variable found before that is none now: searched again.
    Search(name, value, &route);
    return;
  }
  // A route can lead to an unassigned value, for example a variable holding nothing, and that
  // value is treated like an unknown name.
  if (value.IsUnassigned()) Undefined(name, value);
}

void TfrResolver::Search(const std::string& name, Variant& value, TfrNameRoute* route) {
  // What the search depends on, taken before it runs: a search that changes
  // it keeps a route that no longer holds.
  TfrNameRoute found;
  TfrNameStamp stamp;
  // The stamp is taken before the lookups, because a lookup could change what the stamp covers; a
  // route is kept only if a kind was found.
  const bool keep = route != nullptr && scope_.NameStamp(name, stamp);
  if (keep) found = {serial_, stamp.version, stamp.object, kNoRoute, 0};

  const std::optional<TfrSpecialName> special = FindSpecialName(name);
  // A dictionary hit sets no kind, so it is never kept; a stamp means the dictionary cannot know
  // the name.
  if (scope_.DictionaryValue(name, value)) {
    // the dictionary's value
  } else if (special && !IsLateSpecialName(*special)) {
    value = *special == TfrSpecialName::Value ? value_ : scope_.SpecialValue(*special);
    found.kind = kEarlySpecial;
    found.index = static_cast<int>(*special);
  } else if (int i = EngineVariables().IndexOf(name); i >= 0) {
    value = EngineVariables().ValueAt(i);
    found.kind = kVariable;
  } else {
    // The value is reset so that the later lookups start from unassigned, whatever DictionaryValue
    // left behind.
    value = Variant();
    if (special) {
      value = scope_.SpecialValue(*special);
      found.kind = kLateSpecial;
      found.index = static_cast<int>(*special);
    } else if (scope_.PropertyValue(name, value)) {
      found.kind = kProperty;
    } else if (int c = EngineConstants().IndexOf(name); c >= 0) {
      value = EngineConstants().ValueAt(c);
      found.kind = kConstant;
    }
  }
  if (keep && found.kind != kNoRoute) *route = found;
  if (value.IsUnassigned()) Undefined(name, value);
}

void TfrResolver::Undefined(const std::string& name, Variant& value) {
  // An unknown name is evaluated as an expression, so a bracket "[Price*2]" works. If that
  // evaluation asks for the same name again, it throws an Error naming the symbol, or leaves the
  // value unassigned in registration mode.
  if (name != pending_) {
    PendingName guard(pending_, name);
    value = EngineParser().Evaluate(name);
  } else if (!scope_.RegistrationMode()) {
    throw Error("符号没定义"_gbk + " \"" + name + "\"");
  }
}

void TfrResolver::AssignScriptValue(const std::string& name, const Variant& value, TfrNameRoute& route) {
  // Fast path: an engine variable first, then the property stored before. When neither answers,
  // the full store below runs.
  if (Holds(name, route)) {
    // The dictionary does not know the name and it is none of MODALRESULT,
    // CURY and PROGRESS: an engine variable, else the property found before.
    if (const int i = VariableIndex(name, route); i >= 0) {
      EngineVariables().SetValueAt(i, value);
      return;
    }
    if (route.kind == kSetProperty && scope_.SetKeptPropertyValue(name, value)) return;
  }
  TfrNameRoute found;
  TfrNameStamp stamp;
  const bool keep = scope_.NameStamp(name, stamp);
  if (keep) found = {serial_, stamp.version, stamp.object, kNoRoute, 0};
  const TfrScriptTarget target = scope_.StoreScriptValue(name, value);
  // Only stores into variables and properties are kept. A new variable is kept on its next
  // assignment, once it is found as a Variable.
  if (!keep) return;
  if (target == TfrScriptTarget::Variable) found.kind = kSetVariable;
  else if (target == TfrScriptTarget::Property) found.kind = kSetProperty;
  else return;
  route = found;
}

std::string TfrResolver::BracketValue(std::string_view bracket) {
  TfrBracketFormat format = scope_.CurrentFormat();
  std::string name(bracket);
  // "[Total #N0.00]" gives the name "Total", and the format text "N0.00" is applied to this
  // bracket's copy of the current format only.
  if (std::size_t at = name.find(" #"); at != std::string::npos) {
    ApplyBracketFormat(std::string_view(name).substr(at + 2), format.displayFormat, format.displayFormatText);
    name.resize(at);
  }
  bracketName_ = name;
  Variant value;
  ResolveVariable(name, value);
  // value_ keeps the value before HideZeros, so a later VALUE sees 0 rather than an empty text.
  value_ = value;
  // Text values are exempt, so a text "0" still prints; a numeric 0 prints as nothing.
  if (format.hideZeros && !value.IsText()) {
    try {
      if (VarCompare(value, Variant(0)) == 0) value = Variant(std::string());
    } catch (const Error&) {
      // a value that cannot be compared with 0 is printed as it is
    }
  }
  // In registration mode the name is still resolved, but nothing is formatted and the bracket
  // expands to nothing.
  if (scope_.RegistrationMode()) return {};
  return ApplyDisplayFormat(value, format.displayFormat, format.displayFormatText);
}

std::string TfrResolver::ExpandBrackets(std::string_view text) {
  std::string out;
  std::size_t done = 0;
  // BracketEnd returns one past the closing bracket: in "a[x]b", open is 1 and end is 4, so the
  // inner text is "x" and "b" follows. An unclosed bracket stops the loop, and the rest of the
  // text is copied as it stands.
  for (std::size_t open = FindBracket(text, 0); open != std::string_view::npos; open = FindBracket(text, done)) {
    const std::size_t end = BracketEnd(text, open);
    if (end == std::string_view::npos) break;
    out.append(text.substr(done, open - done));
    out += BracketValue(text.substr(open + 1, end - open - 2));
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

std::vector<std::string> TfrResolver::ExpandMemo(const std::vector<std::string>& lines, bool textOnly) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // Text-only lines are taken as they stand: breaks inside them are left
    // to the layout.
    if (textOnly) {
      out.push_back(line);
      continue;
    }
    // A line without any "[" has nothing to expand (captions, rules).
    if (line.find('[') == std::string::npos) {
      // AppendLines drops empty texts, so an empty line is pushed here to keep the line count.
      if (line.empty()) out.emplace_back();
      else AppendLines(out, line);
      continue;
    }
    const std::string expanded = ExpandBrackets(line);
    if (expanded.empty()) out.emplace_back();
    else AppendLines(out, expanded);
  }
  return out;
}

void TfrResolver::DispatchFunction(const std::string& name, const std::string& p1, const std::string& p2,
                                   const std::string& p3, Variant& result) {
  // The result starts as the text "0". Once a library handles the call nothing else runs;
  // otherwise the report functions run and the host's OnUserFunction is called after them, so it
  // sees and can replace their result.
  result = Variant("0");
  if (FunctionLibraries().Call(name, p1, p2, p3, result)) return;
  ReportFunctions(name, p1, p2, p3, result);
  scope_.OnUserFunction(name, p1, p2, p3, result);
}

void TfrResolver::ReportFunctions(const std::string& name, const std::string& p1, const std::string& p2,
                                  const std::string& p3, Variant& result) {
  if (name == "INC" || name == "DEC") {
    // The target name is trimmed, read through the full resolution and written through the script
    // setter, so it follows the same order as an assignment.
    const std::string target = Trim(p1);
    Variant value;
    ResolveVariable(target, value);
    scope_.SetScriptValue(target, name == "INC" ? VarAdd(value, Variant(1)) : VarSubtract(value, Variant(1)));
  } else if (name == "SETARRAY" || name == "GETARRAY") {
    const std::string array = Trim(p1);
    TfrParser& parser = EngineParser();
    const Variant index = parser.Evaluate(p2);
    const bool set = name == "SETARRAY";
    // A point means an indexed object property such as "Memo1.Lines". A plain name means one
    // engine variable per element.
    if (array.find('.') != std::string::npos) {
      if (set) scope_.SetIndexProperty(array, index, parser.Evaluate(p3));
      else scope_.GetIndexProperty(array, index, result);
    } else if (set) {
      EngineVariables().Set(ArrayVariableName(array, index), parser.Evaluate(p3));
    } else {
      result = EngineVariables().Get(ArrayVariableName(array, index));
    }
  } else {
    scope_.ReportFunction(name, p1, p2, p3, result);
  }
}

// Array "A" with index 2.5 gives "Arr_A_2", because 2.5 rounds half-even to 2. A text index "2"
// gives the same key as a number 2.
std::string ArrayVariableName(std::string_view name, const Variant& index) {
  std::string key = "Arr_";
  key.append(name).append("_");
  if (index.IsText()) key += index.textValue();
  else key += IntToStr(RoundHalfEven64(VarToNumber(index)));
  return key;
}

// ---- binding ------------------------------------------------------------

TfrResolverBinding::TfrResolverBinding(TfrResolver& resolver)
    : previous_(g_active),
      previousValue_(std::move(EngineParser().OnGetValue)),
      previousRoutedValue_(std::move(EngineParser().OnGetRoutedValue)),
      previousFunction_(std::move(EngineParser().OnFunction)) {
  // The previous callbacks were moved out in the initializer list before these replace them. The
  // lambdas capture the resolver by reference, so it must outlive the binding.
  TfrParser& parser = EngineParser();
  parser.OnGetValue = [&resolver](const std::string& name, Variant& value) { resolver.ResolveVariable(name, value); };
  parser.OnGetRoutedValue = [&resolver](const std::string& name, TfrNameRoute& route, Variant& value) {
    resolver.ResolveVariable(name, value, route);
  };
  parser.OnFunction = [&resolver](const std::string& name, const std::string& p1, const std::string& p2,
                                  const std::string& p3, Variant& result) {
    resolver.DispatchFunction(name, p1, p2, p3, result);
  };
  g_active = &resolver;
}

// The saved callbacks and the saved active resolver are put back, so bindings must end in reverse
// order of their start.
TfrResolverBinding::~TfrResolverBinding() {
  TfrParser& parser = EngineParser();
  parser.OnGetValue = std::move(previousValue_);
  parser.OnGetRoutedValue = std::move(previousRoutedValue_);
  parser.OnFunction = std::move(previousFunction_);
  g_active = previous_;
}

// Null while no binding is alive.
TfrResolver* ActiveResolver() { return g_active; }

}  // namespace talven
