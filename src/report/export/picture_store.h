// The pictures of a workbook export, kept on disk rather than in memory: a
// centre's sign-in sheets carry tens of thousands of photographs, and the
// workbook writer reads each distinct picture back when it packs the
// workbook. Every distinct picture is appended once to one unnamed file of
// the system's temporary folder (O_TMPFILE; where the file system has no
// unnamed files, a named one removed as soon as it is open), so a store
// costs one file however many pictures it keeps, and a killed process
// leaves nothing behind. Folders of pictures that earlier versions left
// ("talven-pictures.PID.XXXXXX", one file a picture) are removed when a
// store is made, if their process no longer exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/export/temp_file.h"

namespace talven {

class PictureStore {
 public:
  // Opens the file; throws Error when the temporary folder cannot take it.
  PictureStore();
  ~PictureStore();
  PictureStore(const PictureStore&) = delete;
  PictureStore& operator=(const PictureStore&) = delete;

  // The number of the stored picture with these bytes: the one an equal
  // picture was given, or a new one (numbers count from 0). Throws Error
  // naming the temporary folder when the bytes cannot be written.
  int Keep(std::string_view bytes);
  // The bytes of a picture the store gave out; throws Error when they
  // cannot be read back.
  std::string Read(int picture) const;
  int Count() const { return static_cast<int>(kept_.size()); }
  // The hash pictures are kept by: a short picture whole, eight bytes at a
  // time; a longer one by its size, its first and last 64 bytes and 64
  // words spread between them, for photographs of kilobytes met by the tens
  // of thousands (equal hashes are compared byte for byte).
  static std::size_t Hash(std::string_view bytes);

 private:
  // Where a picture's bytes are in the file. The store holds no picture's
  // bytes: one met again is found by its hash and compared with the bytes
  // read back from the file, so memory does not grow with the pictures.
  struct Kept {
    std::uint64_t offset;
    std::size_t size;
  };
  static constexpr std::size_t kSampledFrom = 1024, kSamples = 64;
  bool SameBytes(const Kept& kept, std::string_view bytes) const;

  TempFile file_;
  std::vector<Kept> kept_;
  std::unordered_map<std::size_t, std::vector<int>> byHash_;
  mutable std::string compared_;  // a kept picture read back to be compared
};

}  // namespace talven
