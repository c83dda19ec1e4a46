/*
 * Writes files so that the target name shows either the old contents or the complete new ones.
 * ReplacingFile opens an unnamed O_TMPFILE file in the target's folder, or a hidden part file when
 * that is unavailable or asked for, and writes through a buffer whose write errors are kept until
 * ThrowIfFailed or Complete reports them. Complete flushes, optionally syncs and copies the old
 * file's mode; Place then links the unnamed file or renames the part over the target, and the
 * destructor removes a part left uncommitted. ReplacingFileSet completes each file as it is
 * written and places them all in Commit.
 */
#include "base/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <streambuf>
#include <vector>

#include "base/error.h"
#include "base/file_name.h"
#include "base/text.h"

namespace talven {
namespace {

namespace fs = std::filesystem;

// 'r.pdf' from process 4242 gives '.r.pdf.4242.part'; RemoveDeadParts parses this shape back.
std::string PartName(const std::string& fileName, long pid) {
  return "." + fileName + "." + std::to_string(pid) + ".part";
}

// Parts left by processes that were killed while writing NAME: the first
// file written into a folder removes those whose process is gone.
void RemoveDeadParts(const std::string& folder) {
  // The set records each folder already swept, so a folder is scanned once per process; the mutex
  // guards the set across threads, and the scan runs outside the lock.
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!swept.insert(folder).second) return;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() < 8 || name[0] != '.' || !name.ends_with(".part")) continue;
    const std::string_view stem = name.substr(0, name.size() - 5);
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == stem.size()) continue;
    long pid = 0;
    bool digits = true;
    for (char c : stem.substr(dot + 1)) {
      // Stopping above 100000000 keeps the value from overflowing on a long run of digits; such a
      // name is left alone.
      if (c < '0' || c > '9' || pid > 100000000) digits = false;
      else pid = pid * 10 + (c - '0');
    }
    // This process's own parts may still be in use.
    if (!digits || pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    // Signal 0 only tests for the process: a part is removed only on ESRCH, so a live process, or
    // one that cannot be signalled (EPERM), keeps its part.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(dir), std::string(name).c_str(), 0);
  }
  ::closedir(dir);
}

}  // namespace

std::string CannotWriteMessage(const std::filesystem::path& path, int error) {
  return "Cannot write " + PathToGbk(path) + ": " + Utf8ToGbk(Utf8(std::strerror(error)));
}

class ReplacingFile::Buffer : public std::streambuf {
 public:
  // Writes collect in a 64 KiB buffer and reach the descriptor only on overflow or sync.
  explicit Buffer(int fd) : fd_(fd), data_(1 << 16) { setp(data_.data(), data_.data() + data_.size()); }
  int error = 0;

 protected:
  // Flushes the full buffer, then stores the character that did not fit; a failed flush returns
  // eof, which the stream records as bad.
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const char* p = pbase();
    while (p < pptr()) {
      // Loops over partial writes and retries on EINTR. A write of zero bytes is taken as a full
      // disk; on any failure the buffered bytes are dropped and the error is kept in `error`.
      const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : ENOSPC;
        setp(data_.data(), data_.data() + data_.size());
        return -1;
      }
      p += n;
    }
    setp(data_.data(), data_.data() + data_.size());
    return 0;
  }

 private:
  int fd_;
  std::vector<char> data_;
};

ReplacingFile::ReplacingFile(const std::filesystem::path& path, Beside beside) : path_(path) {
  std::error_code ec;
  fs::path target(path);
  // Only a symbolic link is resolved, so the link stays and the file it names is replaced; if
  // resolution fails the link path itself is used.
  if (fs::symlink_status(target, ec).type() == fs::file_type::symlink) {
    fs::path resolved = fs::weakly_canonical(target, ec);  // the file the link names is replaced
    if (!ec) target = resolved;
  }
  target_ = target.string();
  folder_ = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  if (fs::is_directory(target, ec)) Fail(EISDIR);
  // NamedPart skips O_TMPFILE by setting the errno that sends it to the named part below; EISDIR
  // and EINVAL from open are also taken as a folder without unnamed files.
  if (beside == Beside::Unnamed) fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  else errno = EOPNOTSUPP;
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    part_ = PartBeside(target_);
    fd_ = ::open(part_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno == EEXIST) {  // left by this process's earlier run of the same name
      ::unlink(part_.c_str());
      fd_ = ::open(part_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    }
    // Clearing the name keeps the destructor from unlinking a file this object did not create.
    if (fd_ < 0) part_.clear();
  }
  if (fd_ < 0) Fail(errno);
  buffer_ = std::make_unique<Buffer>(fd_);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  // An unnamed file disappears with its descriptor; only a named part needs removing.
  if (!committed_ && !part_.empty()) ::unlink(part_.c_str());
}

std::ostream& ReplacingFile::Stream() { return *stream_; }

std::string ReplacingFile::WritePath() const {
  // The unnamed file can be reached by name only through its descriptor under /proc.
  return part_.empty() ? "/proc/self/fd/" + std::to_string(fd_) : part_;
}

void ReplacingFile::Fail(int error) const { throw Error(CannotWriteMessage(path_, error)); }

std::string PartBeside(const std::filesystem::path& path) {
  const fs::path target(path);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  RemoveDeadParts(folder);
  return (fs::path(folder) / PartName(target.filename().string(), ::getpid())).string();
}

void ReplacingFile::ThrowIfFailed() const {
  if (buffer_->error != 0) Fail(buffer_->error);
  if (!*stream_) Fail(EIO);
}

void ReplacingFile::Commit(bool sync) {
  Complete(sync);
  Place();
}

void ReplacingFile::Complete(bool sync) {
  stream_->flush();
  ThrowIfFailed();
  // Errors of delayed writes show here; the data is on the disk before its
  // name is.
  if (sync && ::fsync(fd_) != 0) Fail(errno);
  struct stat old {};
  // An existing target must be a regular file; its permission bits are copied onto the new data,
  // while a new target keeps the mode it was created with.
  if (::stat(target_.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) Fail(EISDIR);
    ::fchmod(fd_, old.st_mode & 07777);
  }
  if (!part_.empty()) {
    // A named part needs its descriptor no more: a set of many pages keeps
    // none open.
    if (::close(fd_) != 0) {
      fd_ = -1;
      Fail(errno);
    }
    fd_ = -1;
  }
}

void ReplacingFile::Place() {
  if (part_.empty()) {
    const std::string self = WritePath();
    // linkat with AT_SYMLINK_FOLLOW gives the unnamed file a name, but refuses an existing target
    // with EEXIST.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      committed_ = true;
      return;
    }
    if (errno != EEXIST) Fail(errno);
    // An existing file is replaced in one step: the data is given a name
    // beside it first, then renamed over it.
    part_ = (fs::path(folder_) / PartName(fs::path(target_).filename().string(), ::getpid())).string();
    ::unlink(part_.c_str());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, part_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      const int error = errno;
      part_.clear();
      Fail(error);
    }
  }
  // rename replaces an existing target in one step; on failure committed_ stays false, so the
  // destructor removes the part.
  if (::rename(part_.c_str(), target_.c_str()) != 0) Fail(errno);
  committed_ = true;
}

ReplacingFileSet::ReplacingFileSet() = default;
ReplacingFileSet::~ReplacingFileSet() = default;

void ReplacingFileSet::Write(const std::filesystem::path& path, std::string_view bytes) {
  // NamedPart lets Complete close each descriptor, so many files can wait for Commit without
  // holding descriptors.
  auto file = std::make_unique<ReplacingFile>(path, ReplacingFile::Beside::NamedPart);
  file->Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file->Complete();
  files_.push_back(std::move(file));
}

void ReplacingFileSet::Commit() {
  // Files are placed in the order written; clearing destroys them, and a committed file leaves its
  // target in place.
  for (const std::unique_ptr<ReplacingFile>& file : files_) file->Place();
  files_.clear();
}

void WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes) {
  ReplacingFile file(path);
  file.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.Commit();
}

void WriteFileReplacing(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write) {
  ReplacingFile file(path);
  write(file.Stream());
  file.Commit();
}

void WriteFileReplacingByName(const std::filesystem::path& path, const std::function<void(const std::string&)>& write) {
  ReplacingFile file(path);
  // The stream stays unused; Commit flushes an empty buffer and places what the library wrote
  // under that name.
  write(file.WritePath());
  file.Commit();
}

}  // namespace talven
