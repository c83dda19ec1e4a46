/*
 * Parses page list texts into sorted, joined page ranges and answers questions about them.
 * DecimalOf checks each number and caps it at the int32 maximum. Contains looks a page up among
 * the ranges by binary search. SelectedPages turns a list into one flag per page for a given page
 * count.
 */
#include "report/pages/page_list.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/error.h"

namespace talven {

namespace {

// The number an open end stands for, and the cap on every parsed number.
constexpr std::int32_t kLastPage = std::numeric_limits<std::int32_t>::max();

// A decimal number; huge ones saturate, which selects nothing beyond the
// last page either way.
std::int32_t DecimalOf(std::string_view item) {
  if (item.empty() || !std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw ConvertError("'" + std::string(item) + "' is not a valid integer value");
  std::int64_t n = 0;
  // Capping at every digit keeps n in range: "99999999999" gives 2147483647.
  for (char c : item) n = std::min<std::int64_t>(n * 10 + (c - '0'), kLastPage);
  return static_cast<std::int32_t>(n);
}

}  // namespace

bool TfrPageSelection::Contains(std::int32_t page) const {
  // Finds the first range that starts after the page, so only the range before it can hold the
  // page. With (1,3),(5,12), page 4 lands before (5,12), and 4 is past 3, so the answer is false.
  auto it = std::upper_bound(Ranges.begin(), Ranges.end(), page,
                             [](std::int32_t p, const std::pair<std::int32_t, std::int32_t>& r) { return p < r.first; });
  return it != Ranges.begin() && page <= std::prev(it)->second;
}

TfrPageSelection ParsePageList(std::string_view list, TfrPageListEnd end) {
  std::string text;
  for (char c : list)
    if (c != ' ') text.push_back(c);
  TfrPageSelection selection;
  auto& ranges = selection.Ranges;
  // Any other empty item fails in DecimalOf, as in "1,,3" or "1,".
  if (text.empty()) return selection;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const bool last = comma == std::string::npos;
    const std::string_view item = std::string_view(text).substr(start, last ? std::string::npos : comma - start);
    // Only the first dash splits the item, so "1-3-5" leaves "3-5", which DecimalOf rejects.
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      const std::int32_t n = DecimalOf(item);
      ranges.emplace_back(n, n);
    } else {
      const std::int32_t from = DecimalOf(item.substr(0, dash));
      const std::string_view rest = item.substr(dash + 1);
      // Only the list's last item may be open. In "8-,9" the empty end fails.
      const std::int32_t to = rest.empty() && last && end == TfrPageListEnd::Open ? kLastPage : DecimalOf(rest);
      // A backward range such as "5-2" is dropped without an error.
      if (from <= to) ranges.emplace_back(from, to);
    }
    if (last) break;
    start = comma + 1;
  }
  // Sorted and joined where they overlap or touch.
  std::sort(ranges.begin(), ranges.end());
  std::size_t kept = 0;
  for (const auto& r : ranges) {
    // Compared in 64 bits, so a range ending at kLastPage does not overflow on the +1. Touching
    // ranges (1,3) and (4,6) join to (1,6).
    if (kept > 0 && static_cast<std::int64_t>(r.first) <= static_cast<std::int64_t>(ranges[kept - 1].second) + 1)
      ranges[kept - 1].second = std::max(ranges[kept - 1].second, r.second);
    else
      ranges[kept++] = r;
  }
  ranges.resize(kept);
  return selection;
}

std::vector<bool> SelectedPages(std::string_view list, int pageCount) {
  const std::size_t count = pageCount > 0 ? static_cast<std::size_t>(pageCount) : 0;
  // Unlike ParsePageList's empty result, an empty or all-space list means every page here.
  const bool every = std::all_of(list.begin(), list.end(), [](char c) { return c == ' '; });
  if (every) return std::vector<bool>(count, true);
  std::vector<bool> selected(count, false);
  for (const auto& [from, to] : ParsePageList(list, TfrPageListEnd::Open).Ranges) {
    // Ranges are clipped to 1..pageCount. With 10 pages, "0-3,8-" selects pages 1-3 and 8-10.
    const std::int64_t first = std::max<std::int64_t>(from, 1), lastPage = std::min<std::int64_t>(to, pageCount);
    for (std::int64_t n = first; n <= lastPage; ++n) selected[static_cast<std::size_t>(n - 1)] = true;
  }
  return selected;
}

}  // namespace talven
