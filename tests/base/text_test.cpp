#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <unordered_set>

namespace talven {
namespace {

// UTF-8 text and the program's text do not mix unless a conversion or an
// explicit Utf8(...) says so: a missed conversion does not compile.
static_assert(!std::is_convertible_v<std::string, Utf8>);
static_assert(!std::is_convertible_v<const char*, Utf8>);
static_assert(!std::is_convertible_v<Utf8, std::string>);
static_assert(!std::is_convertible_v<Utf8, std::string_view>);
static_assert(!std::is_invocable_v<decltype(Utf8ToGbk), std::string>);

TEST(Text, Utf8IsAValueOfItsBytes) {
  const Utf8 a("考场"), b(std::string("考场"));
  EXPECT_EQ(a, b);
  EXPECT_LT(Utf8("A"), Utf8("B"));
  EXPECT_EQ((a + Utf8(" 1")).str(), "考场 1");
  const std::unordered_set<Utf8> set{a, b, Utf8("x")};
  EXPECT_EQ(set.size(), 2u);
}

TEST(Text, ConvertsBetweenUtf8AndGbk) {
  const std::string gbk = Utf8ToGbk(Utf8("打印 A1"));
  EXPECT_EQ(gbk, "\xB4\xF2\xD3\xA1 A1");
  EXPECT_EQ(GbkToUtf8(gbk).str(), "打印 A1");
  EXPECT_EQ(Utf8ToGbk(Utf8("€")), "\x80");  // code page 936 keeps the euro at 0x80
  EXPECT_EQ(GbkToUtf8("\x80").str(), "€");
  EXPECT_EQ(Utf8ToGbk(Utf8("")), "");
}

TEST(Text, CharactersBeyondGbkTakeTheirFourByteForm) {
  // Whatever GBK holds keeps its bytes; the rest has GB18030's code, as
  // glibc's converter gives it, and comes back unchanged.
  const struct {
    const char* utf8;
    std::string bytes;
  } cases[] = {
      {"王䶮", "\xCD\xF5\xFE\x9F"},                  // Extension A with a double-byte code
      {"𠂇𤇾", "\xFE\x51\xFE\x91"},                    // Extension B with double-byte codes
      {"㛃", "\x82\x30\xB7\x31"},                    // Extension A, four bytes
      {"𠮷", "\x95\x34\xB2\x35"},                    // Extension B
      {"a😀b", "a\x94\x39\xFC\x36" "b"},              // beyond the ideographs
      {"\xC2\x80", "\x81\x30\x81\x30"},              // the first four-byte code
      {"\xF4\x8F\xBF\xBF", "\xE3\x32\x9A\x35"},    // U+10FFFF, the last one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToGbk(Utf8(c.utf8)), c.bytes) << c.utf8;
    EXPECT_EQ(GbkToUtf8(c.bytes).str(), c.utf8) << c.utf8;
    EXPECT_TRUE(IsValidGbk(c.bytes)) << c.utf8;
  }
  // Every character of the BMP that is not a surrogate, and a stretch of the
  // planes above it, survives the round trip; only the private-use
  // characters that stood in for ideographs GB18030 now codes as such have
  // none.
  std::vector<char32_t> lost;
  for (char32_t cp = 0x80; cp < 0x20200; cp = cp == 0xFFFF ? 0x20000 : cp + 1) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xE000 && cp <= 0xF8FF)) continue;
    if (const std::uint32_t code = UnicodeToCharCode(cp); code == 0 || CharCodeToUnicode(code) != cp)
      lost.push_back(cp);
  }
  EXPECT_EQ(lost, std::vector<char32_t>{});
}

TEST(Text, CharLengthStepsOverWholeCharacters) {
  const std::string s = Utf8ToGbk(Utf8("a王𠮷")) + "\x81\x30" "x\xB4";  // then a cut four-byte character
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) lengths.push_back(CharLength(s, i));
  EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 2, 4, 1, 1, 1, 1}));
  std::size_t n = 0;
  EXPECT_EQ(CharCodeAt(s, 3, &n), 0x9534B235u);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(CharCodeToUnicode(0x9534B235u), U'\U00020BB7');
  EXPECT_EQ(UnicodeToCharCode(U'\U00020BB7'), 0x9534B235u);
  EXPECT_EQ(CharCodeToUnicode(0xFE39FE39u), 0u);  // beyond U+10FFFF
  EXPECT_EQ(GbkToUtf8("\xFE\x39\xFE\x39").str(), "\xEF\xBF\xBD" "9\xEF\xBF\xBD" "9");
}

TEST(Text, BadInputFollowsTheStatedPolicy) {
  // Malformed UTF-8 becomes "?".
  EXPECT_EQ(Utf8ToGbk(Utf8("a\xE6\x89" "b")), "a??b");  // truncated three-byte sequence
  EXPECT_EQ(Utf8ToGbk(Utf8("\xC0\xAF")), "??");           // overlong form
  EXPECT_EQ(Utf8ToGbk(Utf8("\xED\xA0\x80")), "???");      // surrogate
  // Bytes that start no GBK character become U+FFFD, one each.
  EXPECT_EQ(GbkToUtf8("a\xFF" "b").str(), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(GbkToUtf8("\xB4").str(), "\xEF\xBF\xBD");            // lead byte at the end
  EXPECT_EQ(GbkToUtf8("\xB4 x").str(), "\xEF\xBF\xBD x");        // lead byte before a blank
  EXPECT_FALSE(IsValidGbk("\xB4 x"));
  EXPECT_TRUE(IsValidGbk(Utf8ToGbk(Utf8("考场"))));
}

TEST(Text, LeadBytesOfCodePage936) {
  EXPECT_FALSE(IsLeadByte('\x80'));
  EXPECT_TRUE(IsLeadByte('\x81'));
  EXPECT_TRUE(IsLeadByte('\xFE'));
  EXPECT_FALSE(IsLeadByte('\xFF'));
  EXPECT_FALSE(IsLeadByte('a'));
}

TEST(Text, CaseChangesOnlyAsciiLetters) {
  // 诶 is 0xDA 0x61: its trail byte is the letter "a" and must stay.
  const std::string mixed = Utf8ToGbk(Utf8("abc考场诶xyZ"));
  EXPECT_EQ(GbkToUtf8(UpperCase(mixed)).str(), "ABC考场诶XYZ");
  EXPECT_EQ(GbkToUtf8(LowerCase(mixed)).str(), "abc考场诶xyz");
  EXPECT_TRUE(SameText("Memo1", "MEMO1"));
  EXPECT_FALSE(SameText(Utf8ToGbk(Utf8("诶")), "\xDA" "A"));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(CompareText("PageHeader1", "pageheader1"), 0);
  EXPECT_GT(CompareText("ab", "A"), 0);
  const std::string rare = Utf8ToGbk(Utf8("𠮷ab"));
  EXPECT_EQ(UpperCase(rare), Utf8ToGbk(Utf8("𠮷AB")));
  EXPECT_TRUE(SameText(rare, Utf8ToGbk(Utf8("𠮷AB"))));
}

TEST(Text, TrimRemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(" \t\r\n 101 \x01"), "101");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a \n"), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(Utf8ToGbk(Utf8(" 考场 "))), Utf8ToGbk(Utf8("考场")));
}

TEST(Text, CutToWidthNeverSplitsACharacter) {
  const std::string s = Utf8ToGbk(Utf8("ab考场"));  // 6 bytes
  EXPECT_EQ(CutToWidth(s, 10), s);
  EXPECT_EQ(CutToWidth(s, 4), Utf8ToGbk(Utf8("ab考")));
  EXPECT_EQ(CutToWidth(s, 3), "ab");
  EXPECT_EQ(CutToWidth(s, 0), "");
  // A name of eight bytes at most: a four-byte character that would cross
  // the width goes whole.
  const std::string name = Utf8ToGbk(Utf8("张𠮷㛃"));  // 2 + 4 + 4 bytes
  EXPECT_EQ(CutToWidth(name, 8), Utf8ToGbk(Utf8("张𠮷")));
  EXPECT_EQ(CutToWidth(name, 5), Utf8ToGbk(Utf8("张")));
  EXPECT_EQ(CutToWidth(name, 10), name);
}

TEST(Text, LiteralsConvertOnce) {
  const std::string& a = "信息"_gbk;
  const std::string& b = "信息"_gbk;
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a, Utf8ToGbk(Utf8("信息")));
}

TEST(Text, PosAndReplace) {
  EXPECT_EQ(Pos("b", "abc"), 2u);
  EXPECT_EQ(Pos("x", "abc"), 0u);
  EXPECT_EQ(Pos("", "abc"), 0u);
  EXPECT_EQ(ReplaceAll("9:00:1", ":", "."), "9.00.1");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

}  // namespace
}  // namespace talven
