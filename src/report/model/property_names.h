// Helpers of the classes' property tables: property names compare without
// regard to letter case, and flag properties stand for one bit of Flags.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace talven::props {

// The lengths first: most names a chain of Is tests meets differ in length.
inline bool Is(std::string_view name, std::string_view property) {
  return name.size() == property.size() && SameText(name, property);
}

struct FlagProperty {
  std::string_view name;
  std::uint16_t bit;
};

}  // namespace talven::props
