// The fields of an object class that the template's text form holds beyond
// those every object has. Each class names them, next to its own reading and
// writing of the template stream (TfrView::TextFields), to a visitor that
// writes them out or reads them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talven {

struct TfrFont;
class TfrGraphic;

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

}  // namespace talven
