// An unnamed file in the system's temporary folder, for what an export keeps
// out of memory until it writes its output (pictures, the objects of every
// page): O_TMPFILE, or where the file system has no unnamed files a named
// one removed as soon as it is open, so a killed process leaves nothing
// behind. Bytes are appended at the end and read back from anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talven {

class TempFile {
 public:
  // Opens the file in $TMPDIR (else /tmp); the named fallback is called
  // PREFIX, the process id and six random characters. Throws Error naming
  // the folder when it cannot take the file.
  explicit TempFile(std::string_view prefix);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Appends the bytes; throws Error naming the folder when they cannot be
  // written.
  void Append(std::string_view bytes);
  // n bytes from `offset` into `into`; false when the file cannot give them.
  bool Read(std::uint64_t offset, char* into, std::size_t n) const;
  std::uint64_t Size() const { return end_; }
  // The temporary folder, for messages.
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  int fd_ = -1;
  std::uint64_t end_ = 0;
};

}  // namespace talven
