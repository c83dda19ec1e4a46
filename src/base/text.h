// Text inside the program: 8-bit GB18030 bytes in std::string. GB18030 is a
// superset of GBK (code page 936): a GBK text is held byte for byte as the
// exam database, the template files and the prepared pages hold it, and the
// characters GBK lacks (CJK Extensions A and B, among others) are held as
// four-byte sequences: a lead byte 0x81-0xFE, a digit 0x30-0x39, a byte
// 0x81-0xFE and a digit. Lengths and positions are byte counts; whoever
// walks characters steps with CharLength and never cuts inside one.
// UTF-8 text is a Utf8, file names are std::filesystem::path
// (base/file_name.h); conversion happens only at the edges (database
// drivers, Qt, file names, the command line, PDF text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace talven {

// UTF-8 text, as the file system, Qt, SQLite, the command line and the JSON
// forms hold it: the bytes, made and read only explicitly, so that a UTF-8
// text cannot go where the program's text is expected, nor the other way.
class Utf8 {
 public:
  Utf8() = default;
  explicit Utf8(std::string bytes) : bytes_(std::move(bytes)) {}
  explicit Utf8(std::string_view bytes) : bytes_(bytes) {}
  explicit Utf8(const char* bytes) : bytes_(bytes) {}

  const std::string& bytes() const { return bytes_; }
  const std::string& str() const { return bytes_; }
  const char* c_str() const { return bytes_.c_str(); }
  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return bytes_.size(); }

  Utf8& operator+=(const Utf8& more) {
    bytes_ += more.bytes_;
    return *this;
  }
  friend Utf8 operator+(Utf8 a, const Utf8& b) { return a += b; }
  friend bool operator==(const Utf8&, const Utf8&) = default;
  friend auto operator<=>(const Utf8&, const Utf8&) = default;

 private:
  std::string bytes_;
};

// A lead byte of a double-byte or four-byte character.
constexpr bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool IsLeadByte(char c) { return IsLeadByte(static_cast<unsigned char>(c)); }

// The number of bytes of the character that starts at s[i] (i < s.size()):
// 4 for a complete four-byte sequence; 2 for a lead byte followed by any
// byte that is not a digit (as code page 936 always stepped); 1 otherwise:
// a single byte, a lead byte at the very end, or a lead byte before a digit
// that starts no complete four-byte sequence (the digit stays a character
// of its own).
constexpr std::size_t CharLength(std::string_view s, std::size_t i) {
  auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  if (!IsLeadByte(u(i)) || i + 1 >= s.size()) return 1;
  if (u(i + 1) < 0x30 || u(i + 1) > 0x39) return 2;
  if (i + 3 < s.size() && IsLeadByte(u(i + 2)) && u(i + 3) >= 0x30 && u(i + 3) <= 0x39) return 4;
  return 1;
}

// The code of the character at s[i] with its length (CharLength): a single
// byte b as b, a double-byte character as lead << 8 | trail, a four-byte
// sequence as its four bytes, first byte highest (always above 0xFFFF).
std::uint32_t CharCodeAt(std::string_view s, std::size_t i, std::size_t* length = nullptr);
// The bytes of a character code, appended to out.
void AppendCharCode(std::string& out, std::uint32_t code);

// Conversion policy (never throws, never reads past the input):
// - UTF-8 -> GB18030: every character that GB18030 holds has its code (GBK's
//   single or double byte when GBK has it, else the four-byte sequence), any
//   other becomes "?"; a malformed UTF-8 sequence becomes one "?" per byte
//   that starts no valid sequence.
// - GB18030 -> UTF-8: a byte that starts no valid character (0xFF, a lead
//   byte followed by a byte that is no trail byte, a lead byte at the very
//   end, a four-byte sequence beyond U+10FFFF) becomes U+FFFD and conversion
//   resumes with the next byte.
std::string Utf8ToGbk(const Utf8& utf8);
Utf8 GbkToUtf8(std::string_view gbk);

// The Unicode character of one GBK code (a single byte b as b, a double-byte
// character as lead << 8 | trail); 0 when there is none.
char32_t GbkCharToUnicode(std::uint16_t code);
// The single or double-byte code of a Unicode character (as above), 0 when
// it has only a four-byte form or none.
std::uint16_t UnicodeToGbkChar(char32_t cp);
// Both, for any character code of CharCodeAt.
char32_t CharCodeToUnicode(std::uint32_t code);
std::uint32_t UnicodeToCharCode(char32_t cp);

// True when every byte of the text is part of a valid character; such a
// text survives GbkToUtf8 followed by Utf8ToGbk unchanged.
bool IsValidGbk(std::string_view gbk);

// Letter case of ASCII letters only; double-byte and four-byte characters,
// whose trail byte may look like an ASCII letter, stay intact.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Comparisons without regard to ASCII letter case (character aware).
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);

// Removes leading and/or trailing bytes up to the blank (control characters
// included).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Position (1-based, in bytes) of the first occurrence of part in s that
// begins at a character, 0 when absent or when part is empty.
std::size_t Pos(std::string_view part, std::string_view s);

// Replaces every occurrence of from by to.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Cuts s to at most width bytes without splitting a character: when the cut
// would fall inside one, the text ends before it.
std::string CutToWidth(std::string_view s, std::size_t width);

namespace detail {
template <std::size_t N>
struct Utf8Literal {
  char chars[N]{};
  constexpr Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};
}  // namespace detail

// The internal form of a UTF-8 source literal, converted once per literal:
//   const std::string& caption = "打印"_gbk;
template <detail::Utf8Literal L>
const std::string& operator""_gbk() {
  static const std::string converted = Utf8ToGbk(Utf8(L.view()));
  return converted;
}

}  // namespace talven

template <>
struct std::hash<talven::Utf8> {
  std::size_t operator()(const talven::Utf8& text) const noexcept { return std::hash<std::string>()(text.bytes()); }
};
