/*
 * Parses a filter text into a RowFilter, binds it to seven typed fields and runs it over four
 * fixed rows, returning the indices of the rows that match. The first test covers accepted texts:
 * empty or blank input, null tests, "and" binding closer than "or", brackets, "not", and values
 * written in other forms that still fit the field's kind. The second test covers texts the grammar
 * or the fields reject. Each must raise an Error whose message puts the text between a fixed
 * prefix and the specific reason. It also checks that very deep nesting is refused instead of
 * being followed.
 */
#include "data/row_filter.h"

#include <gtest/gtest.h>

#include "base/datetime.h"
#include "base/error.h"
#include "base/text.h"

namespace talven {
namespace {

// Row builds its values in this same order, and Matching hands each row to Matches as a bare
// pointer, so a field's position here must match its value's position in every row.
const std::vector<FieldDef>& Fields() {
  static const std::vector<FieldDef> fields = {
      {"考点代码"_gbk, FieldKind::String},  {"考点名称"_gbk, FieldKind::WideString}, {"笔试考场号"_gbk, FieldKind::String},
      {"考生人数"_gbk, FieldKind::Integer}, {"bssj", FieldKind::Float},             {"级别语言"_gbk, FieldKind::String},
      {"日期"_gbk, FieldKind::DateTime},
  };
  return fields;
}

std::vector<Variant> Row(const char* centre, const char* name, const char* room, int count, std::optional<double> minutes,
                         const char* level, std::optional<TDateTime> date) {
  // A null pointer becomes a null Variant, as a missing minutes or date does, so the null
  // comparisons can be tested. Text is converted from UTF-8 to GBK, the encoding the filter texts
  // arrive in.
  auto text = [](const char* s) { return s ? Variant(Utf8ToGbk(Utf8(s))) : Variant::Null(); };
  return {text(centre), text(name), text(room), Variant(count), minutes ? Variant(*minutes) : Variant::Null(),
          text(level),  date ? Variant::FromDateTime(*date) : Variant::Null()};
}

const std::vector<std::vector<Variant>>& Rows() {
  // Row 1 has a null level, row 2 a null name and date, and row 3 a null bssj and a count of zero.
  // These gaps drive the null and "= 0" cases.
  static const std::vector<std::vector<Variant>> rows = {
      Row("3201", "某考点", "1401", 30, 120.0, "二级C", EncodeDate(2025, 3, 29)),
      Row("3201", "某考点", "1402", 25, 120.0, nullptr, EncodeDate(2025, 3, 30)),
      Row("3202", nullptr, "1501", 28, 90.5, "it's", std::nullopt),
      Row("1101", "王𠮷䶮", "1101", 0, std::nullopt, "一级", EncodeDate(2025, 3, 29)),
  };
  return rows;
}

// Bind runs once, before any Matches call. The indices are pushed in row order, so every expected
// vector must be ascending.
std::vector<int> Matching(std::string_view text) {
  RowFilter f = RowFilter::Parse(text);
  f.Bind(Fields());
  std::vector<int> out;
  for (std::size_t r = 0; r < Rows().size(); ++r)
    if (f.Matches(Rows()[r].data())) out.push_back(static_cast<int>(r));
  return out;
}

TEST(RowFilter, ComparisonsJoinedByAndOrSelectTheRows) {
  struct Case {
    const char* text;
    std::vector<int> rows;
  } cases[] = {
      {"", {0, 1, 2, 3}},
      {"   ", {0, 1, 2, 3}},
      // The texts the filter dialog builds.
      {"考点代码 = '3201'", {0, 1}},
      {"考生人数 > 25", {0, 2}},
      {"级别语言 = null  and 考点代码 = '3201'", {1}},
      {"级别语言 <> null", {0, 2, 3}},
      {"级别语言 <> null  and 考点代码 = '3201'", {0}},
      {"考点代码 = '1101' or 级别语言 = null", {1, 3}},
      {"级别语言 = 'it''s'", {2}},
      // Comparisons with a null field value are false.
      {"bssj < 100", {2}},
      {"bssj <> 120", {2}},
      // "and" binds closer than "or"; brackets group; "not" negates.
      {"考点代码 = '3201' and 考生人数 < 30 or 笔试考场号 = '1101'", {1, 3}},
      {"考点代码 = '3201' and (考生人数 < 30 or 笔试考场号 = '1401')", {0, 1}},
      {"not 考点代码 = '3201'", {2, 3}},
      {"考生人数 = 0 OR 考生人数 = 30", {0, 3}},
      {"[考点代码] <> '3201'", {2, 3}},
      {"考生人数>=28", {0, 2}},
      {"考生人数 != 25", {0, 2, 3}},
      // Values in other forms that still fit their fields.
      {"考生人数 >= '28'", {0, 2}},
      {"考点代码 = 3201", {0, 1}},
      {"级别语言 = '二级c'", {0}},
      {"bssj = 90.5", {2}},
      {"日期 = '2025-03-29'", {0, 3}},
      {"日期 > #2025-03-29#", {1}},
      // A name beyond GBK (𠮷 four bytes, whose second is the digit 4).
      {"考点名称 = '王𠮷䶮'", {3}},
      {"考点名称 <> '王𠮷'", {0, 1, 3}},
  };
  // Each text is converted to GBK before parsing. "bssj <> 120" keeps only row 2: rows 0 and 1
  // hold 120, and row 3's null makes any comparison false. The unbracketed and/or case is (3201
  // and count < 30) or room 1101, which matches row 1 (count 25) and row 3.
  for (const Case& c : cases) EXPECT_EQ(Matching(Utf8ToGbk(Utf8(c.text))), c.rows) << c.text;
}

TEST(RowFilter, TextsTheGrammarOrTheFieldsRejectRaiseTheDataLayersMessage) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"考生人数 > abc", "abc 既不是数字，也不是加引号的文本"},
      {"考点名称 = 北京", "北京 既不是数字，也不是加引号的文本"},
      {"考生人数 > 'abc'", "值 abc 不符合数值字段 考生人数"},
      {"日期 = 'soon'", "值 soon 不符合日期字段 日期"},
      {"kch = '1'", "没有字段 kch"},
      {"考生人数 25", "考生人数 后面应为运算符"},
      {"考生人数 >", "考生人数 > 后面应为值"},
      {"级别语言 = 'abc", "位置 12 开始的文本缺少结束的引号"},
      {"考生人数 > null", "null 只能用 = 或 <> 比较，不能用 >"},
      {"考生人数 = 1 考点代码 = '1'", "位置 14 处应为 and 或 or"},
      {"(考生人数 = 1", "位置 14 处应为“)”"},
      {"= 1", "位置 1 处应为字段名"},
      {"and 考生人数 = 1", "位置 1 处应为字段名"},
  };
  // Positions in the messages are 1-based GBK byte offsets. In "级别语言 = 'abc" the four characters
  // take bytes 1–8, so the quote is byte 12. In "(考生人数 = 1" the text ends at byte 13, so the
  // missing ")" is reported at byte 14.
  for (const Case& c : cases) {
    const std::string text = Utf8ToGbk(Utf8(c.text));
    try {
      Matching(text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), Utf8ToGbk(Utf8("过滤条件“")) + text + Utf8ToGbk(Utf8("”有误：")) + Utf8ToGbk(Utf8(c.message))) << c.text;
    }
  }
  // A value typed for a numeric field goes in as it stands: a box full of
  // brackets is refused, not followed down until the stack runs out.
  for (const char* open : {"(", "not "}) {
    // Forty thousand "(" or "not " after a valid "or" must end in an Error, not a crash. One
    // hundred brackets on each side still parse and select only row 3 (count 0). So the refusal
    // sets in somewhere above 100 levels.
    std::string deep = "考生人数 = 1 or "_gbk;
    for (int i = 0; i < 40000; ++i) deep += open;
    EXPECT_THROW(Matching(deep + "考生人数 = 1"_gbk), Error) << open;
  }
  EXPECT_EQ(Matching(std::string(100, '(') + "考生人数 = 0"_gbk + std::string(100, ')')), std::vector<int>{3});
}

}  // namespace
}  // namespace talven
