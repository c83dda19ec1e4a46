// Page list texts, the one grammar of every page range the program takes
// (the print dialog, the workbook export's options, --pages on the command
// line): "1,3,5-12" selects pages 1, 3 and 5 to 12; spaces are ignored; a
// range that runs backwards selects nothing; every item is a decimal number
// or two joined by "-". Where an open end is allowed, a list that ends in
// "8-" runs from 8 to the last page. An item that is no decimal number
// (empty, a sign, letters, "1-3-5") fails with the runtime's conversion
// error ("'x' is not a valid integer value"), so a list that is wrong
// selects nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace talven {

// The pages a list names, kept as ranges so that "1-2000000000" costs no
// more than "1-2".
struct TfrPageSelection {
  // Sorted, disjoint and not touching; each pair is first and last page.
  // An open end is the largest page number there can be.
  std::vector<std::pair<std::int32_t, std::int32_t>> Ranges;
  bool Empty() const { return Ranges.empty(); }
  bool Contains(std::int32_t page) const;
  void Clear() { Ranges.clear(); }
};

// Whether the list may end in an open range ("8-": to the last page).
enum class TfrPageListEnd { Open, Closed };

// The ranges of a list; an empty list (or one of spaces) gives none, which
// each caller reads as it must (every page, for all of them). Numbers
// beyond the 32-bit range saturate.
TfrPageSelection ParsePageList(std::string_view list, TfrPageListEnd end);

// Which of pageCount pages (1-based numbers, index 0 for page 1) the list
// selects, as the print run reads it: an open end is allowed, an empty list
// selects every page, and numbers outside 1 .. pageCount select nothing.
std::vector<bool> SelectedPages(std::string_view list, int pageCount);

}  // namespace talven
