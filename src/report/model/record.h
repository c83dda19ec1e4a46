// A record written to a stream in one piece: the fields are given twice to
// one function, first to be measured, then to be laid out in a buffer that
// goes on the stream with a single write. The bytes are exactly those of the
// stream routines one after another (stream.h): little-endian integers,
// stream strings and stream text lists in their new form, a text longer
// than 65535 bytes cut as WriteStreamString cuts it.
//
//   WriteRecord(s, [&](auto& out) { out.String(Name).I32(Left).TextList(Memo); });
//
// The function must give the same fields both times.
//
// And the other way: stream strings and text lists read into strings and
// lists kept, reusing the room they have, rather than into new ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "report/model/stream.h"

namespace talven {

namespace record_detail {

inline constexpr std::size_t kMaxText = 0xFFFF;

// The text as it is written: a longer one cut where the uint16 length can
// hold it, never inside a double-byte character (held in `cut`).
std::string_view WrittenText(std::string_view text, std::string& cut);

inline std::size_t WrittenLength(std::string_view text) {
  if (text.size() <= kMaxText) return text.size();
  std::string cut;
  return WrittenText(text, cut).size();
}

}  // namespace record_detail

// The first pass: only counts the bytes.
class TfrRecordMeasure {
 public:
  TfrRecordMeasure& U8(std::uint8_t) { return Add(1); }
  TfrRecordMeasure& U16(std::uint16_t) { return Add(2); }
  TfrRecordMeasure& I32(std::int32_t) { return Add(4); }
  TfrRecordMeasure& LengthText(std::string_view text) { return Add(2 + record_detail::WrittenLength(text)); }
  TfrRecordMeasure& String(std::string_view text) { return Add(3 + record_detail::WrittenLength(text)); }
  TfrRecordMeasure& TextList(const TfrStrings& lines) {
    Add(lines.empty() ? 3 : 2);
    for (const std::string& line : lines) String(line);
    return *this;
  }
  std::size_t Size() const { return size_; }

 private:
  TfrRecordMeasure& Add(std::size_t n) {
    size_ += n;
    return *this;
  }
  std::size_t size_ = 0;
};

// The second pass: lays the bytes out in room measured before.
class TfrRecordCursor {
 public:
  explicit TfrRecordCursor(char* at) : at_(at) {}
  TfrRecordCursor& U8(std::uint8_t v) {
    *at_++ = static_cast<char>(v);
    return *this;
  }
  TfrRecordCursor& U16(std::uint16_t v) {
    at_[0] = static_cast<char>(v & 0xFF);
    at_[1] = static_cast<char>(v >> 8);
    at_ += 2;
    return *this;
  }
  TfrRecordCursor& I32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) at_[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    at_ += 4;
    return *this;
  }
  TfrRecordCursor& LengthText(std::string_view text) {
    std::string cut;
    if (text.size() > record_detail::kMaxText) text = record_detail::WrittenText(text, cut);
    U16(static_cast<std::uint16_t>(text.size()));
    if (!text.empty()) std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
    return *this;
  }
  TfrRecordCursor& String(std::string_view text) { return LengthText(text).U8(0); }
  // The count only tells an empty list from a non-empty one; it never wraps
  // round to 0.
  TfrRecordCursor& TextList(const TfrStrings& lines) {
    U16(static_cast<std::uint16_t>(lines.size() < 0xFFFF ? lines.size() : 0xFFFF));
    if (lines.empty()) return U8(0);
    for (std::size_t i = 0; i < lines.size(); ++i) LengthText(lines[i]).U8(i + 1 < lines.size() ? 13 : 0);
    return *this;
  }

 private:
  char* at_;
};

template <class Fields>
void WriteRecord(TfrStream& s, Fields&& fields) {
  TfrRecordMeasure measure;
  fields(measure);
  const std::size_t n = measure.Size();
  char local[512];
  std::unique_ptr<char[]> large;
  char* room = local;
  if (n > sizeof local) {
    large = std::make_unique_for_overwrite<char[]>(n);
    room = large.get();
  }
  TfrRecordCursor cursor(room);
  fields(cursor);
  s.Write(room, n);
}

// ReadStreamString and ReadStreamTextList into the string or list given,
// which takes the text read keeping its room. A record cut short fails as
// those do and leaves the target as it was.
void ReadStreamStringInto(TfrStream& s, std::string& into);
void ReadStreamTextListInto(TfrStream& s, TfrStrings& into);

}  // namespace talven
