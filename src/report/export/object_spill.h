// The objects added to a cell-layout matrix, in the order they came, kept
// as bytes rather than as objects: the first kHeld bytes in memory, the
// rest in an unnamed temporary file. A centre's pages of objects then wait
// for the workbook on disk, not in memory, however many rooms it has. They
// are read back front to back, as often as needed: their rectangles alone
// (to lay out the rows) and whole (a band of rows at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "report/export/matrix.h"
#include "report/export/temp_file.h"

namespace talven {

class ObjectSpill {
 public:
  ObjectSpill();
  ~ObjectSpill();
  ObjectSpill(const ObjectSpill&) = delete;
  ObjectSpill& operator=(const ObjectSpill&) = delete;

  // Appends an object with its text (its own Text is not read); its Source
  // and Written are not kept. Throws Error when the temporary folder cannot
  // take the bytes.
  void Add(const TfrIEMObject& obj, const TfrStrings& text);
  std::size_t Count() const { return count_; }
  // Forgets every object.
  void Clear();

  // Reads the objects from the first; objects added meanwhile are not
  // seen. Throws Error when the temporary file cannot give its bytes back.
  class Reader {
   public:
    explicit Reader(const ObjectSpill& spill);
    // The next object's rectangle; the rest of it is passed over.
    void NextRect(TfrExtended& left, TfrExtended& top, TfrExtended& width, TfrExtended& height);
    // The next object whole.
    std::unique_ptr<TfrIEMObject> Next();

   private:
    void Take(void* into, std::size_t n);
    template <typename T>
    T Get() {
      T v{};
      Take(&v, sizeof v);
      return v;
    }
    TfrExtended GetExtended();
    // A count of things of at least `bytesEach` bytes that follow, checked
    // against the bytes left.
    std::size_t Length(std::size_t bytesEach);

    const ObjectSpill* spill_;
    std::uint64_t at_ = 0, end_ = 0;
    // Bytes of the file read ahead, from bufferAt_.
    std::string buffer_;
    std::uint64_t bufferAt_ = 0;
  };

 private:
  static constexpr std::size_t kHeld = 4 << 20;
  static constexpr std::size_t kChunk = 256 << 10;

  std::string held_;                // the first bytes
  std::unique_ptr<TempFile> file_;  // the bytes after them
  std::string tail_;                // the last bytes, not yet in the file
  bool spilling_ = false;
  std::size_t count_ = 0;
  std::string record_;
};

}  // namespace talven
