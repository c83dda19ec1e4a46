#include "report/export/picture_store.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/error.h"

namespace talven {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "talven-pictures.";

// Folders of processes that were killed during an export.
void RemoveDeadFolders() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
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

// The store's own file is named so too where it must have a name.
std::string SweptPrefix() {
  RemoveDeadFolders();
  return std::string(kPrefix);
}

}  // namespace

PictureStore::PictureStore() : file_(SweptPrefix()) {}

PictureStore::~PictureStore() = default;

int PictureStore::Keep(std::string_view bytes) {
  std::vector<int>& same = byHash_[Hash(bytes)];
  for (int k : same)
    if (kept_[static_cast<std::size_t>(k)].size == bytes.size() && SameBytes(kept_[static_cast<std::size_t>(k)], bytes))
      return k;
  const std::uint64_t offset = file_.Size();
  file_.Append(bytes);
  kept_.push_back({offset, bytes.size()});
  same.push_back(static_cast<int>(kept_.size()) - 1);
  return static_cast<int>(kept_.size()) - 1;
}

std::string PictureStore::Read(int picture) const {
  const Kept& kept = kept_.at(static_cast<std::size_t>(picture));
  std::string bytes(kept.size, '\0');
  if (!file_.Read(kept.offset, bytes.data(), bytes.size()))
    throw Error("Cannot read a picture back from the temporary folder " + file_.Folder());
  return bytes;
}

std::size_t PictureStore::Hash(std::string_view bytes) {
  constexpr std::uint64_t kMul = 0x9e3779b97f4a7c15ULL;
  std::uint64_t h = bytes.size() * kMul;
  auto mix = [&h, &bytes](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    h = std::rotl(h ^ word, 29) * kMul;
  };
  if (bytes.size() <= kSampledFrom) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) mix(i);
    std::uint64_t tail = 0;
    if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    h = std::rotl(h ^ tail, 29) * kMul;
  } else {
    // The head and the end whole, and words spread evenly between: what
    // tells two photographs apart (their sizes, mostly, then any of their
    // coded data); equal hashes are compared byte for byte anyway.
    for (std::size_t i = 0; i < 64; i += 8) mix(i), mix(bytes.size() - 8 - i);
    const std::size_t step = (bytes.size() - 136) / kSamples;
    for (std::size_t k = 1; k <= kSamples; ++k) mix(64 + k * step - 8);
  }
  return static_cast<std::size_t>(h ^ h >> 31);
}


// An equal hash and size is compared byte for byte, so that two different
// photographs are never taken for one.
bool PictureStore::SameBytes(const Kept& kept, std::string_view bytes) const {
  compared_.resize(kept.size);
  if (!file_.Read(kept.offset, compared_.data(), kept.size))
    throw Error("Cannot read a picture back from the temporary folder " + file_.Folder());
  return std::string_view(compared_) == bytes;
}

}  // namespace talven
