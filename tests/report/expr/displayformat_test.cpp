/*
 * Tests turning values into display text: ApplyDisplayFormat takes a value, a packed code built by
 * MakeDisplayFormat from category, index, digit count and separator, and an optional custom
 * pattern. ApplyBracketFormat parses a bracketed spec into such a code and pattern. FormatMaskText
 * fills an edit mask with a value. Each test runs a table of cases in a loop and names the failing
 * case in its message.
 */
#include "report/expr/displayformat.h"

#include <gtest/gtest.h>

#include "base/formatsettings.h"
#include "base/text.h"
#include "engine_fixture.h"

namespace talven {
namespace {

// For numbers, index 1 writes the separator as the decimal mark, as in 1234,50. Index 3 also
// groups thousands, index 0 drops trailing zeros, and index 2 groups and rounds, so 1234.5 becomes
// 1,235. Booleans show 是 or 否 at index 1 and the plain number at index 0. Unknown category 5,
// blank strings, null and empty values all give empty text.
TEST(DisplayFormat, FormatsByCategoryAndIndex) {
  const Variant number(1234.5);
  const Variant date = Variant::FromDateTime(EncodeDate(2024, 3, 15) + EncodeTime(9, 5, 7, 0));
  struct Case {
    Variant value;
    std::int32_t code;
    const char* custom;
    std::string expected;
  };
  const Case cases[] = {
      {number, MakeDisplayFormat(fmtNumber, 1, 2, ','), "", "1234,50"},
      {number, MakeDisplayFormat(fmtNumber, 3, 2, ','), "", "1,234,50"},
      {number, MakeDisplayFormat(fmtNumber, 3, 2, '.'), "", "1,234.50"},
      {number, MakeDisplayFormat(fmtNumber, 0, 2, '.'), "", "1234.5"},
      {number, MakeDisplayFormat(fmtNumber, 2, 0, '.'), "", "1,235"},
      {number, MakeDisplayFormat(fmtNumber, 4, 0, '.'), "0.000", "1234.500"},
      {Variant("12.5"), MakeDisplayFormat(fmtNumber, 1, 0, '.'), "", "13"},
      {Variant(0.1 + 0.2), MakeDisplayFormat(fmtNumber, 1, 17, '.'), "", "0.30000000000000000"},
      {Variant("abc"), MakeDisplayFormat(fmtNumber, 1, 2, '.'), "", "abc"},
      {Variant(true), MakeDisplayFormat(fmtBoolean, 1, 0, 0), "", "是"_gbk},
      {Variant(false), MakeDisplayFormat(fmtBoolean, 1, 0, 0), "", "否"_gbk},
      {Variant(2), MakeDisplayFormat(fmtBoolean, 0, 0, 0), "", "1"},
      {Variant(0), MakeDisplayFormat(fmtBoolean, 4, 0, 0), "no;yes", "no"},
      {date, MakeDisplayFormat(fmtDate, 0, 0, 0), "", "24.03.15"},
      {date, MakeDisplayFormat(fmtDate, 1, 0, 0), "", "2024.03.15"},
      {date, MakeDisplayFormat(fmtDate, 2, 0, 0), "", "2024年03月15日"_gbk},
      {date, MakeDisplayFormat(fmtDate, 3, 0, 0), "", "2024年3月15日"_gbk},
      {Variant("2024-3-15"), MakeDisplayFormat(fmtDate, 4, 0, 0), "d/m", "15-3"},
      {date, MakeDisplayFormat(fmtTime, 0, 0, 0), "", "09:05:07"},
      {date, MakeDisplayFormat(fmtTime, 3, 0, 0), "", "9:05"},
      {Variant(7), MakeDisplayFormat(fmtText, 0, 2, '.'), "", "7"},
      {Variant(7), MakeDisplayFormat(5, 0, 0, 0), "", ""},
      {Variant(""), MakeDisplayFormat(fmtNumber, 1, 2, '.'), "", ""},
      {Variant("   "), MakeDisplayFormat(fmtText, 0, 0, 0), "", ""},
      {Variant("\r\n"), MakeDisplayFormat(fmtText, 0, 0, 0), "", "\r\n"},  // a line break is not blank
      {Variant::Null(), MakeDisplayFormat(fmtBoolean, 1, 0, 0), "", ""},
      {Variant(), MakeDisplayFormat(fmtNumber, 1, 2, '.'), "", ""},
  };
  // The code is printed in hex so its category, index, digits and separator bytes can be read
  // apart.
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyDisplayFormat(c.value, c.code, c.custom), c.expected)
        << c.value.AsText() << " with " << std::hex << c.code;
  }
  // The ',' cases must not leave their separator in the global settings for the tests that follow.
  EXPECT_EQ(Settings().decimalSeparator, '.');  // given back
}

TEST(DisplayFormat, BracketSpecifications) {
  struct Case {
    const char* format;
    std::int32_t code;
    const char* custom;
  };
  // Every case starts from this code, so a spec that leaves a part unset keeps the object's value
  // for it: "N2" keeps '.', and "X" or "" change nothing.
  const std::int32_t object = MakeDisplayFormat(fmtText, 0, 2, '.');
  // The leading letter picks the category, and D and T both give date index 4. A pattern with # or
  // picture letters becomes the custom text at index 4. Digits alone, as in "1,2", give index 1
  // with that digit count and separator.
  const Case cases[] = {
      {"N##0.00", MakeDisplayFormat(fmtNumber, 4, 2, '.'), "##0.00"},
      {"n#,##0", MakeDisplayFormat(fmtNumber, 4, 2, ','), "#.##0"},  // the last "," is the separator
      {"N1,2", MakeDisplayFormat(fmtNumber, 1, 2, ','), ""},
      {"1,2", MakeDisplayFormat(fmtNumber, 1, 2, ','), ""},
      {"N0.00", MakeDisplayFormat(fmtNumber, 1, 0, '.'), ""},
      {"2-10", MakeDisplayFormat(fmtNumber, 1, 10, '-'), ""},
      {"N2", MakeDisplayFormat(fmtNumber, 1, 2, '.'), ""},  // no separator: the object's stay
      {"Ddd.mm.yyyy", MakeDisplayFormat(fmtDate, 4, 2, '.'), "dd.mm.yyyy"},
      {"thh:nn", MakeDisplayFormat(fmtDate, 4, 2, '.'), "hh:nn"},
      {"B否;是", MakeDisplayFormat(fmtBoolean, 4, 2, '.'), "否;是"},
      {"X", object, ""},
      {"", object, ""},
  };
  for (const Case& c : cases) {
    std::int32_t code = object;
    std::string custom;
    ApplyBracketFormat(c.format, code, custom);
    EXPECT_EQ(code, c.code) << c.format;
    EXPECT_EQ(custom, c.custom) << c.format;
  }
}

// A mask holds three ';' fields: the mask, a flag and the fill character for missing input.
// "(000)" with "12" gives "(12_)", and '!' pads on the left instead, giving "*12".
TEST(DisplayFormat, EditMasks) {
  EXPECT_EQ(FormatMaskText("000-0000;0; ", "1234567"), "123-4567");
  EXPECT_EQ(FormatMaskText("(000);0;_", "12"), "(12_)");
  EXPECT_EQ(FormatMaskText("!000;0;*", "12"), "*12");
  EXPECT_EQ(FormatMaskText(">LL<ll;0; ", "abCD"), "ABcd");
  EXPECT_EQ(FormatMaskText("\\0\\L00;0; ", "12"), "0L12");
  EXPECT_EQ(FormatMaskText("00:00;0; ", "1230"), "12:30");
  EXPECT_EQ(FormatMaskText("CC-CC;0; ", "汉字ab"_gbk), "汉字-ab"_gbk);
  // A four-byte character is one position, in the value and in the mask.
  EXPECT_EQ(FormatMaskText("CC𠮷CC;0; "_gbk, "王𠮷䶮a"_gbk), "王𠮷𠮷䶮a"_gbk);
}

}  // namespace
}  // namespace talven
