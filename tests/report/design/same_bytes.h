// Template bytes compared, saying where they part rather than printing them.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace talven {

inline ::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at byte "
                                       << at;
}

}  // namespace talven
