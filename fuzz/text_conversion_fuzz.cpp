// The text conversion at the program's edges on any bytes, taken both as
// GB18030 and as UTF-8: no crash or read past the input, UTF-8 out that is
// well formed, GB18030 out that is valid, and the round trips that must
// hold: valid GB18030 through UTF-8 and back, and well-formed UTF-8 through
// GB18030 and back (GB18030 holds every Unicode character).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"

namespace {

// Well-formed UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
bool WellFormedUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    char32_t cp, min;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, cp = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Stops the run with the property that failed.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "text conversion: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talven;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // As GB18030: any bytes give well-formed UTF-8. A valid character's code
  // comes back from Unicode, or a shorter code of the same character does
  // (the single byte 0x80 of the euro sign for 0xA2E3, a double-byte code
  // for the four-byte sequence of the same character); valid text whose
  // characters all come back comes back whole, and any valid text gives
  // the same UTF-8 again.
  const std::string utf8 = GbkToUtf8(bytes).str();
  Require(WellFormedUtf8(utf8), "GB18030 to UTF-8 gave malformed UTF-8");
  bool exact = true;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = 0;
    const std::uint32_t code = CharCodeAt(bytes, i, &length);
    Require(length > 0 && length == CharLength(bytes, i) && i + length <= bytes.size(), "a character's length");
    if (IsValidGbk(bytes.substr(i, length))) {
      const std::uint32_t back = UnicodeToCharCode(CharCodeToUnicode(code));
      const std::size_t backLength = back > 0xFFFF ? 4 : back > 0xFF ? 2 : 1;
      Require(back == code || backLength < length, "a character's code did not come back");
      exact = exact && back == code;
    }
    i += length;
  }
  if (IsValidGbk(bytes)) {
    const std::string back = Utf8ToGbk(Utf8(utf8));
    Require(!exact || back == bytes, "valid GB18030 did not come back");
    Require(GbkToUtf8(back).str() == utf8, "valid GB18030 changed its characters");
  }

  // As UTF-8: any bytes give valid GB18030; well-formed text comes back.
  const std::string gbk = Utf8ToGbk(Utf8(bytes));
  Require(IsValidGbk(gbk), "UTF-8 to GB18030 gave invalid GB18030");
  Require(!WellFormedUtf8(bytes) || GbkToUtf8(gbk).str() == bytes, "well-formed UTF-8 did not come back");

  // The case functions keep multi-byte characters whole.
  Require(UpperCase(bytes).size() == size && LowerCase(bytes).size() == size, "letter case changed a length");
  return 0;
}
