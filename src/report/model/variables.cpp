/*
 * Keeps the engine's name/value lists, where names match without regard to letter case. Every
 * lookup goes through IndexOf, which bisects with LowerBound when the list is sorted and scans
 * from the front otherwise. Set, SetNameAt and SetSorted place pairs so that a sorted list stays
 * ordered by CompareText, the order LowerBound relies on. Each change to which names exist or
 * where they stand calls NamesChanged, while a change of value alone does not.
 */
#include "report/model/variables.h"

#include <algorithm>
#include <atomic>

#include "base/text.h"

namespace talven {

void TfrVariables::NamesChanged() {
  // 1 is every new list's number: a list that never changed shares it, as
  // it shares the (empty) names.
  static std::atomic<std::uint64_t> last{1};
  // The shared counter only goes up and starts above 1, so a changed list never gets 1 and no two
  // changes anywhere get the same number; the atomic increment keeps this true when lists change
  // on several threads.
  namesVersion_ = ++last;
}

std::size_t TfrVariables::LowerBound(std::string_view name) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), name,
                             [](const Item& item, std::string_view n) { return CompareText(item.name, n) < 0; });
  return static_cast<std::size_t>(it - items_.begin());
}

int TfrVariables::IndexOf(std::string_view name) const {
  if (sorted_) {
    std::size_t at = LowerBound(name);
    // LowerBound gives the first pair not below the name, which is the name's own place only when
    // SameText agrees: looking up "b" in ["a", "c"] gives at = 1, "c" differs, so the answer is
    // -1.
    return at < items_.size() && SameText(items_[at].name, name) ? static_cast<int>(at) : -1;
  }
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i].name, name)) return static_cast<int>(i);
  return -1;
}

void TfrVariables::Set(std::string_view name, Variant value) {
  int i = IndexOf(name);
  if (i >= 0) {
    items_[static_cast<std::size_t>(i)].value = std::move(value);
    return;
  }
  // An unsorted list appends; a sorted one inserts where LowerBound points, so the order holds
  // without sorting again.
  std::size_t at = sorted_ ? LowerBound(name) : items_.size();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Item{std::string(name), std::move(value)});
  NamesChanged();
}

Variant TfrVariables::Get(std::string_view name) const {
  int i = IndexOf(name);
  return i >= 0 ? items_[static_cast<std::size_t>(i)].value : Variant::Null();
}

std::string TfrVariables::NameAt(int i) const { return InRange(i) ? items_[static_cast<std::size_t>(i)].name : ""; }

Variant TfrVariables::ValueAt(int i) const {
  return InRange(i) ? items_[static_cast<std::size_t>(i)].value : Variant(0);
}

void TfrVariables::SetValueAt(int i, Variant value) {
  if (InRange(i)) items_[static_cast<std::size_t>(i)].value = std::move(value);
}

void TfrVariables::SetNameAt(int i, std::string_view name) {
  if (!InRange(i)) return;
  NamesChanged();
  int other = IndexOf(name);
  Item item{std::string(name), std::move(items_[static_cast<std::size_t>(i)].value)};
  if (other >= 0 && other != i) {
    // Keep the renamed pair; drop the one that held the name.
    if (other < i) --i;
    items_.erase(items_.begin() + other);
  }
  if (!sorted_) {
    items_[static_cast<std::size_t>(i)] = std::move(item);
    return;
  }
  // The new name may break the order, so the pair is taken out and put back at the place its new
  // name bisects to.
  items_.erase(items_.begin() + i);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(LowerBound(item.name)), std::move(item));
}

void TfrVariables::DeleteAt(int i) {
  if (!InRange(i)) return;
  items_.erase(items_.begin() + i);
  NamesChanged();
}

void TfrVariables::SetSorted(bool sorted) {
  // Only a switch to sorted sorts; switching back off keeps the present order, and either switch
  // moves positions or may move them later, so the version changes.
  if (sorted && !sorted_)
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return CompareText(a.name, b.name) < 0; });
  if (sorted != sorted_) NamesChanged();
  sorted_ = sorted;
}

TfrVariables& EngineVariables() {
  // Built once, on the first call, by a static initialiser the language runs only once; the list
  // is sorted before any caller can see it.
  static TfrVariables list = [] {
    TfrVariables l;
    l.SetSorted(true);
    return l;
  }();
  return list;
}

}  // namespace talven
