// The pictures of a workbook export, kept on disk rather than in memory: a
// centre's sign-in sheets carry tens of thousands of photographs, and the
// workbook library reads an inserted picture from its file when it packs the
// workbook. Each distinct picture is written once, into a private folder of
// the system's temporary folder ("talven-pictures.PID.XXXXXX"), which goes
// with the store; folders left by processes that no longer exist are removed
// when a store is made.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talven {

class PictureStore {
 public:
  // Makes the folder; throws Error when the temporary folder cannot take it.
  PictureStore();
  ~PictureStore();
  PictureStore(const PictureStore&) = delete;
  PictureStore& operator=(const PictureStore&) = delete;

  // The file holding these bytes: the one an equal picture was given, or a
  // new one (`extension` with its dot). Throws Error naming the file when
  // it cannot be written.
  std::string Keep(std::string_view bytes, const char* extension);

  const std::string& Folder() const { return folder_; }
  // The hash pictures are kept by: eight bytes at a time, for photographs
  // of kilobytes met by the tens of thousands.
  static std::size_t Hash(std::string_view bytes);
  // The bytes of a file the store gave out ("" when it cannot be read).
  static std::string Read(const std::string& file);

 private:
  struct Kept {
    std::size_t size;
    std::string file;
    // The bytes themselves while the store holds less than kCompareBytes of
    // them: a picture that repeats (a pool of photographs) is then compared
    // without reading its file back.
    std::string bytes;
  };
  static constexpr std::size_t kCompareBytes = 8 << 20;
  static bool SameBytes(const Kept& kept, std::string_view bytes);

  std::string folder_;
  std::unordered_map<std::size_t, std::vector<Kept>> byHash_;
  std::size_t count_ = 0;
  std::size_t held_ = 0;  // bytes held for comparing
};

}  // namespace talven
