/*
 * Implements the out-of-line stream operations and the template-format routines. Floats and
 * doubles are built on the little-endian int32 forms, and writes may land inside the buffer or
 * patch placeholders. Stream strings and text lists are read in the old or the new form, chosen by
 * the engine's stream version. The ...Into readers check a whole string or list against the bytes
 * left before copying; a damaged one goes through the ordinary reader, which throws before the
 * target is assigned. Line joining and splitting convert between text lists and CR LF text.
 */
#include "report/model/stream.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "report/model/prepare_state.h"
#include "report/model/record.h"

namespace talven {

void TfrStream::FailRead() { throw TfrStreamError("Stream read error"); }

// The length is checked before anything is copied. memcpy is skipped for n 0, where pos_ may lie
// beyond the buffer after a Seek.
void TfrStream::Read(void* target, std::size_t n) {
  if (n > Remaining()) FailRead();
  if (n > 0) std::memcpy(target, data_.data() + pos_, n);
  pos_ += n;
}

std::string TfrStream::ReadBytes(std::size_t n) {
  if (n > Remaining()) FailRead();
  std::string out = data_.substr(pos_, n);
  pos_ += n;
  return out;
}

float TfrStream::ReadF32() {
  std::uint32_t bits = static_cast<std::uint32_t>(ReadI32());
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

double TfrStream::ReadF64() {
  // A double is stored as two int32 halves, low half first, so its eight bytes are its
  // little-endian 64-bit form.
  std::uint64_t lo = static_cast<std::uint32_t>(ReadI32());
  std::uint64_t hi = static_cast<std::uint32_t>(ReadI32());
  std::uint64_t bits = lo | (hi << 32);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void TfrStream::WriteInside(const void* source, std::size_t n) {
  // A position beyond the end is first reached with zero bytes; then the part inside the buffer is
  // overwritten and the rest appended. For example, size 10, pos 8 and n 4 overwrite 2 bytes and
  // append 2, giving size 12 and pos 12.
  if (pos_ > data_.size()) data_.resize(pos_, '\0');
  std::size_t overlap = std::min(n, data_.size() - pos_);
  if (overlap > 0) std::memcpy(data_.data() + pos_, source, overlap);
  if (n > overlap) data_.append(static_cast<const char*>(source) + overlap, n - overlap);
  pos_ += n;
}

void TfrStream::WriteF32(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  WriteI32(static_cast<std::int32_t>(bits));
}

void TfrStream::WriteF64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  WriteI32(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
  WriteI32(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
}

void TfrStream::PatchI32(std::size_t at, std::int32_t v) {
  // The position is saved and restored, so writing goes on where it stood before the patch.
  std::size_t saved = pos_;
  pos_ = at;
  WriteI32(v);
  pos_ = saved;
}

namespace {

// Stream versions below 23 use the old, zero-terminated forms.
bool OldForms() { return EngineState().StreamVersion < 23; }

// This form has no length, so a text with no zero byte fails at the stream's end through ReadU8.
std::string ReadOldStreamString(TfrStream& s) {
  std::string out;
  for (;;) {
    char c = static_cast<char>(s.ReadU8());
    if (c == '\0') return out;
    out.push_back(c);
  }
}

TfrStrings ReadOldStreamTextList(TfrStream& s) {
  TfrStrings lines;
  std::string line;
  for (;;) {
    char c = static_cast<char>(s.ReadU8());
    if (c == '\0') break;
    if (c == '\r') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // A last line not followed by CR is kept, and an empty one is dropped. For example, "a\rb\r"
  // then 0 gives {"a","b"}.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::string_view record_detail::WrittenText(std::string_view text, std::string& cut) {
  // A longer text is cut into `cut` and the returned view refers to it, so `cut` must outlive the
  // view.
  if (text.size() <= kMaxText) return text;
  cut = CutToWidth(text, kMaxText);
  return cut;
}

std::string ReadNewStreamString(TfrStream& s) {
  std::uint16_t n = s.ReadU16();
  std::string out = s.ReadBytes(n);
  // The terminator byte is consumed but not checked.
  s.ReadU8();
  return out;
}

std::string ReadStreamString(TfrStream& s) { return OldForms() ? ReadOldStreamString(s) : ReadNewStreamString(s); }

std::string ReadLengthText(TfrStream& s) {
  std::uint16_t n = s.ReadU16();
  return s.ReadBytes(n);
}

void WriteLengthText(TfrStream& s, std::string_view text) {
  WriteRecord(s, [&](auto& out) { out.LengthText(text); });
}

void WriteStreamString(TfrStream& s, std::string_view text) {
  WriteRecord(s, [&](auto& out) { out.String(text); });
}

TfrStrings ReadNewStreamTextList(TfrStream& s) {
  TfrStrings lines;
  // The count only tells an empty list from a non-empty one, and an empty list still carries its 0
  // byte.
  if (s.ReadU16() == 0) {
    s.ReadU8();
    return lines;
  }
  // Every line takes at least three bytes, so the loop ends with the stream.
  for (;;) {
    std::uint16_t n = s.ReadU16();
    lines.push_back(s.ReadBytes(n));
    // The byte after each line decides: 0 ends the list and any other value goes on.
    if (s.ReadU8() == 0) return lines;
  }
}

void ReadStreamStringInto(TfrStream& s, std::string& into) {
  const std::size_t at = s.Position();
  const std::string& bytes = s.Bytes();
  // The old form, or fewer than three bytes left, goes through the ordinary reader, which reads
  // the old form or fails.
  if (OldForms() || s.Remaining() < 3) {
    into = ReadStreamString(s);
    return;
  }
  // The length is peeked without moving the position. For example, bytes 05 00 need 5 + 3 = 8
  // bytes left.
  const std::size_t n = static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
  if (n + 3 > s.Remaining()) {
    into = ReadStreamString(s);  // fails where the bytes end
    return;
  }
  // The text is copied straight from the buffer, and the Seek skips the length, the text and the
  // terminator.
  into.assign(bytes, at + 2, n);
  s.Seek(at + 3 + n);
}

void ReadStreamTextListInto(TfrStream& s, TfrStrings& into) {
  const std::size_t at = s.Position();
  const std::string& bytes = s.Bytes();
  const std::size_t end = s.Size();
  auto u16 = [&](std::size_t i) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  // The list's lines counted and its bytes checked first: a list cut short
  // is read (and fails) as ReadStreamTextList reads it, the target untouched.
  std::size_t lines = 0, i = at;
  // A whole list needs the new form and at least the three bytes of an empty list.
  bool whole = !OldForms() && at < end && end - at >= 3;
  if (whole && u16(at) != 0) {
    i = at + 2;
    for (;;) {
      // Each line's 2-byte length, its text and its separator byte must all lie inside the stream.
      if (end - i < 3 || u16(i) + 3 > end - i) {
        whole = false;
        break;
      }
      i += 2 + u16(i);
      ++lines;
      // i ends just past the 0 byte that closes the list.
      if (bytes[i++] == 0) break;
    }
  } else {
    // An empty list is the count 0 and one byte 0, three bytes in all.
    i = at + 3;
  }
  if (!whole) {
    into = ReadStreamTextList(s);
    return;
  }
  // The first pass proved every line in range, so this pass copies them without checks.
  into.resize(lines);
  std::size_t p = at + 2;
  for (std::string& line : into) {
    const std::size_t n = u16(p);
    line.assign(bytes, p + 2, n);
    p += 3 + n;
  }
  s.Seek(i);
}

TfrStrings ReadStreamTextList(TfrStream& s) {
  return OldForms() ? ReadOldStreamTextList(s) : ReadNewStreamTextList(s);
}

void WriteStreamTextList(TfrStream& s, const TfrStrings& lines) {
  WriteRecord(s, [&](auto& out) { out.TextList(lines); });
}

std::size_t ReadEndPosition(TfrStream& s) {
  std::int32_t end = s.ReadI32();
  // For example, at position 104 in a 200-byte stream, an end of 150 is accepted while 90 or 250
  // is rejected.
  if (end < 0 || static_cast<std::size_t>(end) < s.Position() || static_cast<std::size_t>(end) > s.Size())
    throw TfrStreamError("Invalid end position");
  return static_cast<std::size_t>(end);
}

std::string ReadShortString(TfrStream& s) {
  std::uint8_t n = s.ReadU8();
  return s.ReadBytes(n);
}

bool ReadBoolean16(TfrStream& s) { return s.ReadU16() != 0; }
// Any non-zero value reads as true, but true is always written as 0xFFFF.
void WriteBoolean16(TfrStream& s, bool v) { s.WriteU16(v ? 0xFFFF : 0); }

std::string JoinLines(const TfrStrings& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // CR LF goes only between lines, so there is no trailing break and an empty list gives "".
    if (i > 0) out += "\r\n";
    out += lines[i];
  }
  return out;
}

TfrStrings SplitLines(std::string_view text) {
  TfrStrings lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one break. For example, "a\r\n\nb" gives {"a","","b"}, and "a\n" gives
    // {"a"}.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

}  // namespace talven
