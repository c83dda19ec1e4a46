/*
 * Backs a temporary store with one file descriptor, writing with pwrite at the tracked end and
 * reading with pread at given offsets. Because no shared file offset is moved, Read can stay const
 * and reads never disturb appends.
 */
#include "report/export/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/error.h"
#include "base/file_replace.h"

namespace talven {

TempFile::TempFile(std::string_view prefix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  folder_ = temp.string();
  fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // The named fallback is tried only for these errno values; any other failure goes straight to
  // the throw with its errno.
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = (temp / (std::string(prefix) + std::to_string(::getpid()) + ".XXXXXX")).string();
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(name.c_str());
  }
  if (fd_ < 0) throw Error(CannotWriteMessage(folder_, errno));
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Short writes continue where they stopped and EINTR is retried; a write of zero bytes is reported
// as ENOSPC. end_ advances only once every byte is written.
void TempFile::Append(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(end_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Error(CannotWriteMessage(folder_, n < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(n);
  }
  end_ += bytes.size();
}

// A read that returns 0 before n bytes arrive, as past the file's end, gives false.
bool TempFile::Read(std::uint64_t offset, char* into, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd_, into + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace talven
