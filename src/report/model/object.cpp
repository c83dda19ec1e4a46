/*
 * Gives every scriptable object its default behaviour: setting a property or calling a method does
 * nothing, and reading gives an empty Variant. The property list is built on first request by the
 * subclass's RegisterProperties and kept for later requests.
 */
#include "report/model/object.h"

#include "base/text.h"

namespace talven {

void TfrObject::SetPropertyValue(std::string_view, const Variant&) {}

Variant TfrObject::GetPropertyValue(std::string_view) { return {}; }

Variant TfrObject::CallMethod(std::string_view, const Variant&, const Variant&, const Variant&) { return {}; }

// Registration runs once per object; later calls return the stored list.
const std::vector<TfrProperty>& TfrObject::PropertyList() {
  if (!registered_) {
    registered_ = true;
    RegisterProperties();
  }
  return properties_;
}

// Case-insensitive linear search; the pointer is into properties_ and stays good only while
// nothing is added.
const TfrProperty* TfrObject::FindProperty(std::string_view name) {
  for (const TfrProperty& p : PropertyList())
    if (p.Name.size() == name.size() && SameText(p.Name, name)) return &p;
  return nullptr;
}

void TfrObject::AddProperty(std::string name, TfrPropKind kind) {
  properties_.push_back(TfrProperty{std::move(name), kind, {}, {}});
}

void TfrObject::AddEnumProperty(std::string name, std::vector<std::string> names, std::vector<int> values) {
  properties_.push_back(TfrProperty{std::move(name), TfrPropKind::Enumeration, std::move(names), std::move(values)});
}

}  // namespace talven
