#include "base/text.h"

#include <iconv.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace talven {
namespace {

// Both directions of the single and double-byte codes as flat tables, filled
// once from glibc's iconv. A table lookup per character keeps the conversion
// cheap on the hot edges (every database text passes through it) and makes
// the policy for bad input a matter of a missing table entry. The double-byte
// codes are GB18030's, which are code page 936's plus the codes GBK leaves
// to users (and a few characters GB18030 later gave a double-byte code, such
// as 䶮 at 0xFE9F); the single byte 0x80 stays code page 936's euro sign.
struct Cp936Tables {
  // Code (single byte b as b, double byte as lead << 8 | trail) -> UTF-32;
  // 0 means "no character" except for code 0 itself.
  std::vector<char32_t> toUnicode = std::vector<char32_t>(0x10000, 0);
  // BMP code point -> code; 0 means unmapped (except U+0000).
  std::vector<std::uint16_t> fromUnicode = std::vector<std::uint16_t>(0x10000, 0);
  // The few double-byte codes of characters beyond the BMP (0xFE51 is
  // U+20087, among others): such a character keeps its double-byte code,
  // as GBK text holds it, rather than its four-byte sequence.
  std::vector<std::pair<char32_t, std::uint16_t>> supplementary;
};

// The four-byte sequences of the BMP, by their linear number (0 for
// 0x81308130, counting the last byte fastest), filled from iconv on first
// need: most texts never hold one.
constexpr std::uint32_t kBmpFourByteCount = 39420;       // 0x81308130 ... 0x8431A439
constexpr std::uint32_t kSupplementaryStart = 189000;    // 0x90308130 is U+10000
struct FourByteTables {
  std::vector<char32_t> toUnicode = std::vector<char32_t>(kBmpFourByteCount, 0);
  // BMP code point -> linear number + 1, for the code points that have no
  // single or double-byte code; 0 means none.
  std::vector<std::uint16_t> fromUnicode = std::vector<std::uint16_t>(0x10000, 0);
};

char32_t DecodeOneUtf8(const char* p, std::size_t n) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  if (n == 1) return u[0];
  if (n == 2) return (char32_t(u[0] & 0x1F) << 6) | (u[1] & 0x3F);
  if (n == 3) return (char32_t(u[0] & 0x0F) << 12) | (char32_t(u[1] & 0x3F) << 6) | (u[2] & 0x3F);
  return (char32_t(u[0] & 0x07) << 18) | (char32_t(u[1] & 0x3F) << 12) | (char32_t(u[2] & 0x3F) << 6) |
         (u[3] & 0x3F);
}

// One character through an iconv descriptor into UTF-8, 0 when it fails.
char32_t ConvertOne(iconv_t cd, const char* in, std::size_t inLen) {
  char out[8];
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out;
  std::size_t inLeft = inLen, outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return 0;
  std::size_t n = static_cast<std::size_t>(outPtr - out);
  if (n == 0 || n > 4) return 0;
  return DecodeOneUtf8(out, n);
}

// Codes of `width` bytes each, laid end to end in `in`, converted into
// out[0 .. count) by one iconv call for the lot (a call per code costs more
// than the conversion itself: filling the tables took 7 ms a process that
// way). A code iconv refuses becomes 0; when the output does not come out
// as one character a code, the run is done a code at a time through `one`.
void ConvertCodes(iconv_t wide, iconv_t one, const char* in, std::size_t count, std::size_t width, char32_t* out) {
  std::vector<unsigned char> buffer(count * 4 + 16);
  std::size_t done = 0;  // codes converted or refused so far
  bool even = wide != reinterpret_cast<iconv_t>(-1);
  while (even && done < count) {
    char* inPtr = const_cast<char*>(in + done * width);
    std::size_t inLeft = (count - done) * width;
    char* outPtr = reinterpret_cast<char*>(buffer.data());
    std::size_t outLeft = buffer.size();
    iconv(wide, nullptr, nullptr, nullptr, nullptr);
    const bool failed = iconv(wide, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1);
    const std::size_t used = static_cast<std::size_t>(inPtr - (in + done * width));
    const std::size_t chars = static_cast<std::size_t>(outPtr - reinterpret_cast<char*>(buffer.data())) / 4;
    if (used % width != 0 || chars != used / width || (failed && inLeft == 0)) {
      even = false;
      break;
    }
    for (std::size_t k = 0; k < chars; ++k) {
      const unsigned char* b = buffer.data() + k * 4;
      out[done + k] = char32_t(b[0]) | char32_t(b[1]) << 8 | char32_t(b[2]) << 16 | char32_t(b[3]) << 24;
    }
    done += chars;
    if (failed) out[done++] = 0;  // the refused code
  }
  if (even) return;
  for (std::size_t k = 0; k < count; ++k) out[k] = ConvertOne(one, in + k * width, width);
}

const Cp936Tables& Tables() {
  static const std::unique_ptr<Cp936Tables> tables = [] {
    auto t = std::make_unique<Cp936Tables>();
    iconv_t single = iconv_open("UTF-8", "CP936");
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    iconv_t wide = iconv_open("UTF-32LE", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = single;
    if (single != reinterpret_cast<iconv_t>(-1)) {
      for (unsigned b = 1; b <= 0x80; ++b) {
        char in[1] = {static_cast<char>(b)};
        t->toUnicode[b] = ConvertOne(single, in, 1);
      }
    } else {
      for (unsigned b = 1; b < 0x80; ++b) t->toUnicode[b] = b;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      // A lead byte's row at a time: trails 0x40-0x7E and 0x80-0xFE.
      char row[190 * 2];
      char32_t chars[190];
      for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        std::size_t n = 0;
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
          if (trail == 0x7F) continue;
          row[n * 2] = static_cast<char>(lead);
          row[n * 2 + 1] = static_cast<char>(trail);
          ++n;
        }
        ConvertCodes(cd == single ? reinterpret_cast<iconv_t>(-1) : wide, cd, row, n, 2, chars);
        n = 0;
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
          if (trail != 0x7F) t->toUnicode[(lead << 8) | trail] = chars[n++];
      }
    }
    if (wide != reinterpret_cast<iconv_t>(-1)) iconv_close(wide);
    if (cd != single && cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    if (single != reinterpret_cast<iconv_t>(-1)) iconv_close(single);
    // The reverse table: the first code found for a code point wins, and
    // single bytes are entered last so that they are preferred.
    for (unsigned code = 0x8140; code <= 0xFEFE; ++code) {
      char32_t cp = t->toUnicode[code];
      if (cp != 0 && cp < 0x10000 && t->fromUnicode[cp] == 0) t->fromUnicode[cp] = static_cast<std::uint16_t>(code);
      if (cp >= 0x10000) t->supplementary.emplace_back(cp, static_cast<std::uint16_t>(code));
    }
    for (unsigned b = 1; b <= 0x80; ++b) {
      char32_t cp = t->toUnicode[b];
      if (cp != 0 && cp < 0x10000) t->fromUnicode[cp] = static_cast<std::uint16_t>(b);
    }
    return t;
  }();
  return *tables;
}

const FourByteTables& FourBytes() {
  static const std::unique_ptr<FourByteTables> tables = [] {
    auto t = std::make_unique<FourByteTables>();
    const Cp936Tables& two = Tables();
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    iconv_t wide = iconv_open("UTF-32LE", "GB18030");
    // 1,260 codes at a time: those of one first and second byte.
    constexpr std::uint32_t kRun = 1260;
    std::vector<char> in(kRun * 4);
    std::vector<char32_t> chars(kRun);
    for (std::uint32_t start = 0; start < kBmpFourByteCount; start += kRun) {
      const std::uint32_t count = std::min(kRun, kBmpFourByteCount - start);
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t n = start + k;
        in[k * 4] = static_cast<char>(0x81 + n / 12600);
        in[k * 4 + 1] = static_cast<char>(0x30 + n / 1260 % 10);
        in[k * 4 + 2] = static_cast<char>(0x81 + n / 10 % 126);
        in[k * 4 + 3] = static_cast<char>(0x30 + n % 10);
      }
      ConvertCodes(wide, cd, in.data(), count, 4, chars.data());
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t n = start + k;
        const char32_t cp = chars[k];
        if (cp == 0 || cp >= 0x10000) continue;
        t->toUnicode[n] = cp;
        if (two.fromUnicode[cp] == 0 && t->fromUnicode[cp] == 0) t->fromUnicode[cp] = static_cast<std::uint16_t>(n + 1);
      }
    }
    if (wide != reinterpret_cast<iconv_t>(-1)) iconv_close(wide);
    iconv_close(cd);
    return t;
  }();
  return *tables;
}

std::uint32_t FourByteCode(std::uint32_t linear) {
  return (0x81 + linear / 12600) << 24 | (0x30 + linear / 1260 % 10) << 16 | (0x81 + linear / 10 % 126) << 8 |
         (0x30 + linear % 10);
}

std::uint32_t FourByteLinear(std::uint32_t code) {
  return ((code >> 24) - 0x81) * 12600 + ((code >> 16 & 0xFF) - 0x30) * 1260 + ((code >> 8 & 0xFF) - 0x81) * 10 +
         ((code & 0xFF) - 0x30);
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at s[i], or 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = u(i);
  std::size_t n;
  char32_t min;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) { n = 2; min = 0x80; }
  else if (b >= 0xE0 && b <= 0xEF) { n = 3; min = 0x800; }
  else if (b >= 0xF0 && b <= 0xF4) { n = 4; min = 0x10000; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((u(i + k) & 0xC0) != 0x80) return 0;
  char32_t cp = DecodeOneUtf8(s.data() + i, n);
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

template <typename F>
std::string MapAsciiLetters(std::string_view s, F f) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size();) {
    const std::size_t n = CharLength(out, i);
    if (n == 1) out[i] = f(out[i]);  // the bytes after a lead byte stay as they are
    i += n;
  }
  return out;
}

inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::uint32_t UnicodeToCharCode(char32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp >= 0x10000) {
    for (const auto& [c, code] : Tables().supplementary)
      if (c == cp) return code;
    return FourByteCode(kSupplementaryStart + (cp - 0x10000));
  }
  if (const std::uint16_t code = Tables().fromUnicode[cp]; code != 0) return code;
  const std::uint16_t n = FourBytes().fromUnicode[cp];
  return n == 0 ? 0 : FourByteCode(n - 1u);
}

char32_t CharCodeToUnicode(std::uint32_t code) {
  if (code <= 0xFFFF) return GbkCharToUnicode(static_cast<std::uint16_t>(code));
  const std::uint32_t b1 = code >> 24, b2 = code >> 16 & 0xFF, b3 = code >> 8 & 0xFF, b4 = code & 0xFF;
  if (!IsLeadByte(static_cast<unsigned char>(b1)) || b2 < 0x30 || b2 > 0x39 ||
      !IsLeadByte(static_cast<unsigned char>(b3)) || b4 < 0x30 || b4 > 0x39)
    return 0;
  const std::uint32_t n = FourByteLinear(code);
  if (n < kBmpFourByteCount) return FourBytes().toUnicode[n];
  if (n < kSupplementaryStart || n - kSupplementaryStart > 0x10FFFF - 0x10000) return 0;
  return 0x10000 + (n - kSupplementaryStart);
}

std::uint32_t CharCodeAt(std::string_view s, std::size_t i, std::size_t* length) {
  const std::size_t n = CharLength(s, i);
  if (length) *length = n;
  auto u = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
  if (n == 1) return u(i);
  if (n == 2) return u(i) << 8 | u(i + 1);
  return u(i) << 24 | u(i + 1) << 16 | u(i + 2) << 8 | u(i + 3);
}

void AppendCharCode(std::string& out, std::uint32_t code) {
  if (code > 0xFFFF) {
    out += static_cast<char>(code >> 24);
    out += static_cast<char>(code >> 16 & 0xFF);
  }
  if (code > 0xFF) out += static_cast<char>(code >> 8 & 0xFF);
  out += static_cast<char>(code & 0xFF);
}

namespace {

// Writes the GBK form of utf8 to out, which has room for twice its bytes (no
// character grows more than that: two UTF-8 bytes may become a four-byte
// code), and returns the end. A character of the BMP with a one or
// two-byte code, which is nearly every character of a database's text, is
// decoded and looked up here without a call; anything else goes the long
// way.
char* WriteGbk(std::string_view utf8, char* out) {
  const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  const std::uint16_t* fromUnicode = Tables().fromUnicode.data();
  for (std::size_t i = 0; i < size;) {
    const unsigned char b = u[i];
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    std::size_t n = 0;
    if (b >= 0xE0 && b <= 0xEF && i + 2 < size && (u[i + 1] & 0xC0) == 0x80 && (u[i + 2] & 0xC0) == 0x80) {
      cp = char32_t(b & 0x0F) << 12 | char32_t(u[i + 1] & 0x3F) << 6 | (u[i + 2] & 0x3F);
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) n = 3;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < size && (u[i + 1] & 0xC0) == 0x80) {
      cp = char32_t(b & 0x1F) << 6 | (u[i + 1] & 0x3F);
      n = 2;
    }
    if (n != 0) {
      if (const std::uint16_t code = fromUnicode[cp]; code > 0xFF) {
        *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
        i += n;
        continue;
      }
    }
    n = Utf8SequenceLength(utf8, i);
    if (n == 0) {
      *out++ = '?';
      ++i;
      continue;
    }
    cp = DecodeOneUtf8(utf8.data() + i, n);
    i += n;
    std::uint32_t code = UnicodeToCharCode(cp);
    if (code == 0) code = '?';
    if (code > 0xFFFF) {
      *out++ = static_cast<char>(code >> 24);
      *out++ = static_cast<char>(code >> 16 & 0xFF);
    }
    if (code > 0xFF) *out++ = static_cast<char>(code >> 8 & 0xFF);
    *out++ = static_cast<char>(code & 0xFF);
  }
  return out;
}

}  // namespace

std::string Utf8ToGbk(const Utf8& text) {
  const std::string_view utf8 = text.bytes();
  // Most texts (a database's cells, names) are short: written to the stack
  // and made a string of their own length, which stays within the string
  // when short enough.
  if (utf8.size() <= 256) {
    char buffer[512];
    return std::string(buffer, WriteGbk(utf8, buffer));
  }
  std::string out(utf8.size() * 2, '\0');
  out.resize(static_cast<std::size_t>(WriteGbk(utf8, out.data()) - out.data()));
  if (out.capacity() > out.size() + out.size() / 2) out.shrink_to_fit();
  return out;
}

char32_t GbkCharToUnicode(std::uint16_t code) { return code == 0 ? 0 : Tables().toUnicode[code]; }

std::uint16_t UnicodeToGbkChar(char32_t cp) { return cp == 0 || cp >= 0x10000 ? 0 : Tables().fromUnicode[cp]; }

namespace {

// The Unicode character at gbk[i] and the bytes it takes; 0 with one byte
// when no valid character starts there.
char32_t DecodeAt(std::string_view gbk, std::size_t i, std::size_t& used) {
  const Cp936Tables& t = Tables();
  const auto b = static_cast<unsigned char>(gbk[i]);
  used = 1;
  if (b < 0x80) return b;
  std::size_t n = 1;
  const std::uint32_t code = CharCodeAt(gbk, i, &n);
  char32_t cp = n == 4 ? CharCodeToUnicode(code) : n == 2 ? t.toUnicode[code] : 0;
  if (cp != 0) used = n;
  else cp = t.toUnicode[b];
  return cp;
}

}  // namespace

Utf8 GbkToUtf8(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() + gbk.size() / 2);
  for (std::size_t i = 0; i < gbk.size();) {
    if (static_cast<unsigned char>(gbk[i]) < 0x80) {
      // A run of ASCII goes over as it is.
      std::size_t end = i + 1;
      while (end < gbk.size() && static_cast<unsigned char>(gbk[end]) < 0x80) ++end;
      out.append(gbk, i, end - i);
      i = end;
      continue;
    }
    std::size_t used = 1;
    const char32_t cp = DecodeAt(gbk, i, used);
    AppendUtf8(out, cp != 0 ? cp : 0xFFFD);
    i += used;
  }
  return Utf8(std::move(out));
}

bool IsValidGbk(std::string_view gbk) {
  for (std::size_t i = 0; i < gbk.size();) {
    std::size_t used = 1;
    if (static_cast<unsigned char>(gbk[i]) != 0 && DecodeAt(gbk, i, used) == 0) return false;
    i += used;
  }
  return true;
}

std::string UpperCase(std::string_view s) { return MapAsciiLetters(s, AsciiUpper); }
std::string LowerCase(std::string_view s) { return MapAsciiLetters(s, AsciiLower); }

int CompareText(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  // Letter case counts only for single bytes; while both texts agree, they
  // agree on where characters start, so a's character lengths serve both.
  std::size_t rest = 0;  // bytes left of the current character after this one
  for (std::size_t i = 0; i < n; ++i) {
    char ca = a[i], cb = b[i];
    if (rest == 0) {
      rest = CharLength(a, i);
      if (rest == 1) {
        ca = AsciiUpper(ca);
        cb = AsciiUpper(cb);
      }
    }
    --rest;
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Texts equal byte for byte, the usual case, need no look at letter case.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a == b || CompareText(a, b) == 0);
}

std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlankOrControl(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsBlankOrControl(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

std::size_t Pos(std::string_view part, std::string_view s) {
  if (part.empty()) return 0;
  // Only a match that begins at a character counts: the trail bytes of one
  // character and the lead of the next are no text of their own.
  for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) {
    const std::size_t p = s.find(part, i);
    if (p == std::string_view::npos) return 0;
    while (i + CharLength(s, i) <= p) i += CharLength(s, i);
    if (i == p) return p + 1;
  }
  return 0;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  for (std::size_t p; (p = s.find(from, start)) != std::string_view::npos; start = p + from.size()) {
    out.append(s.substr(start, p - start));
    out.append(to);
  }
  out.append(s.substr(start));
  return out;
}

std::string CutToWidth(std::string_view s, std::size_t width) {
  if (s.size() <= width) return std::string(s);
  // Walk characters from the start: a trail byte cannot be told from a single
  // byte by looking at it alone.
  std::size_t end = 0;
  while (end < width) {
    const std::size_t step = CharLength(s, end);
    if (end + step > width) break;
    end += step;
  }
  return std::string(s.substr(0, end));
}

}  // namespace talven
