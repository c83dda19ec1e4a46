// The fields of an object class that the template's text form holds beyond
// those every object has. Each class names them, in the order of its record
// in the template stream (TfrView::TextFields), to a visitor that writes them
// out or reads them in: the text form, the stream where its order is the
// list's (TfrStreamFieldWriter, TfrStreamFieldReader) and the script
// properties that bear the fields' names (TfrFieldProperty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"

namespace talven {

struct TfrFont;
class TfrGraphic;
class TfrStream;

class TfrFieldVisitor {
 public:
  virtual ~TfrFieldVisitor() = default;
  virtual void Int(const char* name, std::int32_t& value) = 0;
  virtual void Word(const char* name, std::uint16_t& value) = 0;
  virtual void Byte(const char* name, std::uint8_t& value) = 0;
  // A 32-bit colour value.
  virtual void Colour(const char* name, std::int32_t& value) = 0;
  // A text of the template's character set.
  virtual void Text(const char* name, std::string& value) = 0;
  // Bytes of any kind (a rich text).
  virtual void Bytes(const char* name, std::string& value) = 0;
  virtual void Font(const char* name, TfrFont& value) = 0;
  // One of a list of named values (the byte is the index into names); those
  // that keep no names take it as a byte.
  virtual void Choice(const char* name, std::uint8_t& value, const std::vector<std::string>& names) {
    (void)names;
    Byte(name, value);
  }
  virtual void Picture(const char* name, TfrGraphic& value) = 0;
};

// The fields into the stream, in the order listed: numbers in their widths,
// texts and bytes as the stream's strings, a font as name, size, style,
// colour and character set. Pictures are the class's own to write.
class TfrStreamFieldWriter final : public TfrFieldVisitor {
 public:
  explicit TfrStreamFieldWriter(TfrStream& s) : s_(s) {}
  void Int(const char*, std::int32_t& v) override;
  void Word(const char*, std::uint16_t& v) override;
  void Byte(const char*, std::uint8_t& v) override;
  void Colour(const char*, std::int32_t& v) override;
  void Text(const char*, std::string& v) override;
  void Bytes(const char*, std::string& v) override;
  void Font(const char*, TfrFont& f) override;
  void Picture(const char*, TfrGraphic&) override {}

 private:
  TfrStream& s_;
};

// The same fields read back up to the record's end position: a record
// written with more fields reads, and the fields it lacks keep their values.
class TfrStreamFieldReader final : public TfrFieldVisitor {
 public:
  TfrStreamFieldReader(TfrStream& s, std::size_t end) : s_(s), end_(end) {}
  void Int(const char*, std::int32_t& v) override;
  void Word(const char*, std::uint16_t& v) override;
  void Byte(const char*, std::uint8_t& v) override;
  void Colour(const char*, std::int32_t& v) override;
  void Text(const char*, std::string& v) override;
  void Bytes(const char*, std::string& v) override;
  void Font(const char*, TfrFont& f) override;
  void Picture(const char*, TfrGraphic&) override {}

 private:
  bool More() const;
  TfrStream& s_;
  std::size_t end_;
};

// A script property that is one of the fields, by its name (any letter
// case): read, or set when a value is given. A font is also reached by its
// parts ("Font.Name", "Font.Size", "Font.Style", "Font.Color"); a choice by
// one of its names or its number.
class TfrFieldProperty final : public TfrFieldVisitor {
 public:
  TfrFieldProperty(std::string_view name, const Variant* set) : name_(name), set_(set) {}
  bool Found() const { return found_; }
  const Variant& Value() const { return value_; }

  void Int(const char* n, std::int32_t& v) override { Number(n, v); }
  void Word(const char* n, std::uint16_t& v) override { Number(n, v); }
  void Byte(const char* n, std::uint8_t& v) override { Number(n, v); }
  void Colour(const char* n, std::int32_t& v) override { Number(n, v); }
  void Text(const char* n, std::string& v) override;
  void Bytes(const char* n, std::string& v) override { Text(n, v); }
  void Choice(const char* n, std::uint8_t& v, const std::vector<std::string>& names) override;
  void Font(const char* n, TfrFont& f) override;
  void Picture(const char*, TfrGraphic&) override {}

 private:
  template <class T>
  void Number(std::string_view n, T& v) {
    if (!Matches(n)) return;
    found_ = true;
    if (set_ != nullptr) v = static_cast<T>(set_->AsInteger());
    else value_ = static_cast<std::int64_t>(v);
  }
  bool Matches(std::string_view n) const;

  std::string_view name_;
  const Variant* set_;
  bool found_ = false;
  Variant value_;
};

}  // namespace talven
