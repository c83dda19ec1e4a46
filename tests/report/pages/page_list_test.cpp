// Page list texts.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "report/pages/page_list.h"

namespace talven {
namespace {

// The selected page numbers as a text, "1,3,5".
std::string Selected(std::string_view list, int count) {
  // SelectedPages returns one flag per page with index 0 standing for page 1; the set flags are
  // joined as 1-based numbers, e.g. "8-" with 10 pages gives flags 7..9, shown as "8,9,10".
  std::string out;
  const std::vector<bool> pages = SelectedPages(list, count);
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i]) out += (out.empty() ? "" : ",") + std::to_string(i + 1);
  return out;
}

// An empty list selects every page, an open end runs to the count, a reversed range selects
// nothing, spaces are allowed, numbers outside 1..count are dropped, and an oversized end is
// clamped rather than rejected.
TEST(PageList, SelectsNumbersAndRanges) {
  const struct {
    const char* list;
    int count;
    const char* pages;
  } cases[] = {
      {"", 3, "1,2,3"},
      {"1,3,5-12", 20, "1,3,5,6,7,8,9,10,11,12"},
      {"8-", 10, "8,9,10"},
      {"7-5", 10, ""},
      {" 2 , 4 - 5 ", 6, "2,4,5"},
      {"0,4,99", 5, "4"},
      {"3-99999999999999999999", 4, "3,4"},
  };
  for (const auto& c : cases) EXPECT_EQ(Selected(c.list, c.count), c.pages) << c.list;
}

TEST(PageList, AnItemThatIsNoNumberSelectsNothing) {
  // A leading dash, an empty item, a letter and "$1F" must each throw ConvertError; ADD_FAILURE
  // records any item that parses without throwing.
  for (const char* list : {"-3", "1,,2", "x", "$1F"}) {
    try {
      SelectedPages(list, 5);
      ADD_FAILURE() << list;
    } catch (const ConvertError& e) {
      EXPECT_NE(e.message().find("is not a valid integer value"), std::string::npos) << list;
    }
  }
}

// The grammar itself, in both of its forms: what the print run's list and
// the workbook's page range each make of the same text.
TEST(PageList, OneGrammarWithAnOpenOrAClosedEnd) {
  // The lambda returns the same text on ConvertError, so a failing case compares equal to kFails.
  const char* const kFails = "fails";
  const struct {
    const char* list;
    const char* open;    // the ranges with an open end allowed, or kFails
    const char* closed;  // the same with both ends required
  } cases[] = {
      {"", "", ""},
      {"  ", "", ""},
      {"1,3,5-12", "1-1,3-3,5-12", "1-1,3-3,5-12"},
      {" 2 - 4 , 2,5", "2-5", "2-5"},
      {"9,1-2,4", "1-2,4-4,9-9", "1-2,4-4,9-9"},
      {"7-5", "", ""},
      {"8-", "8-2147483647", kFails},
      {"1-99999999999999999999", "1-2147483647", "1-2147483647"},
      {"5-,7", kFails, kFails},
      {"1-3-5", kFails, kFails},
      {"-5", kFails, kFails},
      {"1,,2", kFails, kFails},
      {"1,", kFails, kFails},
      {"+3", kFails, kFails},
      {"$1F", kFails, kFails},
  };
  // Ranges come back sorted and merged: " 2 - 4 , 2,5" collapses to 2-5 because 2 lies within 2-4
  // and 5 adjoins it, and single numbers become n-n.
  const auto ranges = [](std::string_view list, TfrPageListEnd end) -> std::string {
    try {
      std::string out;
      for (const auto& [from, to] : ParsePageList(list, end).Ranges)
        out += (out.empty() ? "" : ",") + std::to_string(from) + "-" + std::to_string(to);
      return out;
    } catch (const ConvertError&) {
      return "fails";
    }
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ranges(c.list, TfrPageListEnd::Open), c.open) << c.list;
    EXPECT_EQ(ranges(c.list, TfrPageListEnd::Closed), c.closed) << c.list;
  }
  // An open end is stored as 2147483647, the largest int, so Contains(2000000000) holds for "5-".
  const TfrPageSelection s = ParsePageList("1,3,5-", TfrPageListEnd::Open);
  for (int page : {1, 3, 5, 2000000000}) EXPECT_TRUE(s.Contains(page)) << page;
  for (int page : {0, 2, 4}) EXPECT_FALSE(s.Contains(page)) << page;
}

}  // namespace
}  // namespace talven
