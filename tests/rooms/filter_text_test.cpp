/*
 * Checks the filter text built from a dialog's two conditions, each made of a field, an operator
 * index and a value, joined by and or or. The helper converts the UTF-8 case data to GBK, builds
 * the raw text with a predicate that picks quoted or bare values, and finishes it. Separate tests
 * check that a leading join word is trimmed, and read the operator table.
 */
#include "rooms/filter_text.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace talven {
namespace {

// Only 考生人数 counts as non-string, so its value is written bare ("考生人数 > 25"). Every other field's
// value is quoted.
bool PlainString(const std::string& field) { return field != "考生人数"_gbk; }

// The finished filter text in UTF-8, or "(no field)".
std::string Filter(FilterCondition a, FilterCondition b, bool andJoin = true) {
  // Field names and values are stored as GBK, so the UTF-8 literals are converted before building.
  a.field = Utf8ToGbk(Utf8(a.field));
  a.value = Utf8ToGbk(Utf8(a.value));
  b.field = Utf8ToGbk(Utf8(b.field));
  b.value = Utf8ToGbk(Utf8(b.value));
  auto raw = BuildFilterText(a, b, andJoin, PlainString);
  // An empty result stands for a condition that names no field. It appears as "(no field)" in the
  // expected texts.
  if (!raw) return "(no field)";
  // When the first condition has no operator, the leading join word is cut from the text.
  return GbkToUtf8(FinishFilterText(*raw, a.operatorPos > 0)).str();
}

TEST(FilterText, BuildsTheDialogsTexts) {
  struct Case {
    FilterCondition first, second;
    bool andJoin;
    const char* text;
  } cases[] = {
      {{"考点代码", 1, "3201"}, {}, true, "考点代码 = '3201'"},
      {{"考生人数", 5, "25"}, {}, true, "考生人数 > 25"},
      {{"级别语言", 8, "x"}, {"考点代码", 1, "3201"}, true, "级别语言 = null  and 考点代码 = '3201'"},
      {{"级别语言", 7, ""}, {"考点代码", 1, "3201"}, true, "级别语言 <> null  and 考点代码 = '3201'"},
      {{}, {"级别语言", 7, ""}, false, "级别语言 <> null"},
      // The dialog cuts three characters, "and", and keeps the blank after it.
      {{}, {"考点代码", 1, "3201"}, true, " 考点代码 = '3201'"},
      {{"考点代码", 1, "32"}, {"级别语言", 8, "ignored"}, false, "考点代码 = '32'  or 级别语言 = null"},
      {{"考点名称", 2, "O'Neil"}, {}, true, "考点名称 <> 'O''Neil'"},
      {{"考生人数", 6, ""}, {}, true, "考生人数 >="},
      {{"考点代码", 0, "x"}, {"考点代码", 0, "y"}, true, ""},
      {{"", 3, "1"}, {}, true, "(no field)"},
      {{"考点代码", 1, "1"}, {"", 1, "1"}, true, "(no field)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Filter(c.first, c.second, c.andJoin), c.text) << c.text;
}

TEST(FilterText, AFieldNamedLikeAJoinWordStaysWhole) {
  // "order" begins with "or" but is kept whole, because here the first condition is marked as
  // present.
  EXPECT_EQ(FinishFilterText("order = 1", true), "order = 1");
  // The leading blanks and "and" are dropped, while the blank after "and" is kept.
  EXPECT_EQ(FinishFilterText("  and x = 1", false), " x = 1");
}

TEST(FilterText, OperatorTable) {
  const auto& ops = FilterOperators();
  EXPECT_EQ(ops[0].item, "");
  EXPECT_EQ(GbkToUtf8(ops[4].item).str(), "小于等于");
  EXPECT_EQ(ops[4].op, "<=");
  // Index 7 tests for null with "<>", and index 8 writes "= null", as in the cases above. Index 0
  // is the empty entry whose conditions produce no text.
  EXPECT_TRUE(ops[7].testsNull);
  EXPECT_EQ(ops[7].op, "<>");
  EXPECT_EQ(ops[8].op, "=");
  EXPECT_EQ(SavedFieldIndex1(), -1);
}

}  // namespace
}  // namespace talven
