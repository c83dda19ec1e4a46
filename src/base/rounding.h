// The one rounding rule of the engine: to the nearest integer, ties to even.
#pragma once

#include <cstdint>

namespace talven {

// Values outside the target range saturate at its ends; NaN gives 0.
std::int64_t RoundHalfEven64(double v);
std::int32_t RoundHalfEvenWide(double v);

// Inline for the values a page holds (the geometry rounds a few hundred
// thousand of them a print run): inside the int32 range a whole number and
// the distance to it are exact, the floor is found by truncation and nothing
// saturates; everything else, NaN included, goes the long way.
inline std::int32_t RoundHalfEven(double v) {
  if (!(v > -2147483648.0 && v < 2147483647.0)) return RoundHalfEvenWide(v);
  const auto t = static_cast<std::int64_t>(v);
  const std::int64_t fl = t - (static_cast<double>(t) > v ? 1 : 0);
  const double diff = v - static_cast<double>(fl);
  return static_cast<std::int32_t>(diff > 0.5 ? fl + 1 : diff < 0.5 ? fl : fl + (fl & 1));
}

// A sum worked out in 64 bits, narrowed with saturation: geometry read from
// a damaged file may hold any values, and its sums must not wrap.
constexpr std::int32_t Saturated32(std::int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v);
}

}  // namespace talven
