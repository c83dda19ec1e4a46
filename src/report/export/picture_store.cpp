#include "report/export/picture_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/error.h"
#include "base/file_replace.h"
#include "report/model/graphic.h"

namespace talven {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "talven-pictures.";

// Folders of processes that were killed during an export.
void RemoveDeadFolders(const fs::path& temp) {
  DIR* dir = ::opendir(temp.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(kPrefix)) continue;
    const std::string_view rest = name.substr(kPrefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 9) continue;
    long pid = 0;
    bool digits = true;
    for (char c : rest.substr(0, dot)) {
      if (c < '0' || c > '9') digits = false;
      else pid = pid * 10 + (c - '0');
    }
    if (!digits || pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    dead.emplace_back(name);
  }
  ::closedir(dir);
  std::error_code ignored;
  for (const std::string& name : dead) fs::remove_all(temp / name, ignored);
}

}  // namespace

PictureStore::PictureStore() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  RemoveDeadFolders(temp);
  std::string name = (temp / (std::string(kPrefix) + std::to_string(::getpid()) + ".XXXXXX")).string();
  if (::mkdtemp(name.data()) == nullptr) throw Error(CannotWriteMessage(name, errno));
  folder_ = name;
}

PictureStore::~PictureStore() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string PictureStore::Keep(std::string_view bytes, const char* extension) {
  std::vector<Kept>& same = byHash_[Hash(bytes)];
  for (const Kept& k : same)
    if (k.size == bytes.size() && SameBytes(k, bytes)) return k.file;
  std::string file = folder_ + "/" + std::to_string(++count_) + extension;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw Error(CannotWriteMessage(file, errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      throw Error(CannotWriteMessage(file, error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw Error(CannotWriteMessage(file, errno));
  Kept kept{bytes.size(), file, {}};
  if (held_ + bytes.size() <= kCompareBytes) {
    kept.bytes = bytes;
    held_ += bytes.size();
  }
  same.push_back(std::move(kept));
  return file;
}

std::size_t PictureStore::Hash(std::string_view bytes) {
  constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15ULL;
  std::uint64_t h = bytes.size() * kMul;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = std::rotl(h ^ word, 29) * kMul;
  }
  std::uint64_t tail = 0;
  if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  h = std::rotl(h ^ tail, 29) * kMul;
  return static_cast<std::size_t>(h ^ h >> 31);
}

std::string PictureStore::Read(const std::string& file) { return ReadOwnFile(file).value_or(std::string()); }

// An equal hash and size is compared byte for byte, so that two different
// photographs never share a file.
bool PictureStore::SameBytes(const Kept& kept, std::string_view bytes) {
  return kept.bytes.size() == kept.size ? kept.bytes == bytes : Read(kept.file) == bytes;
}

}  // namespace talven
