// fontconfig's answers kept across runs. Starting fontconfig means reading
// its XML configuration and its font caches, a few milliseconds of processor
// time, while a print run asks it the same handful of questions every time.
// The face layer asks this cache first; a run whose questions are all
// answered here never starts fontconfig.
//
// An answer is trusted only while everything it came from is as it was:
// fontconfig's library and version, every configuration file and folder it
// read (and the user's configuration places, present or not), every font
// folder it scanned and the font files of the answers, each recorded with
// its inode, size and modification time. The environment that changes
// fontconfig's answers (FONTCONFIG_*, FC_*, the language variables, the
// home and XDG folders, the program name) is part of the file's name and
// content; FC_DEBUG turns the cache off, so that fontconfig can speak.
//
// The file lives in the user's cache folder ($XDG_CACHE_HOME/talven, else
// ~/.cache/talven), never in the installation; it is written beside and
// renamed into place. A file that is damaged, truncated, of another format
// or stale is ignored and written anew; a folder that cannot be written
// costs only the start, silently.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "report/render/text_metrics.h"

namespace talven {

// What fontconfig answered for a family at a style: whether the family is
// installed, and the face it named.
struct FaceAnswer {
  bool Found = false;
  FaceInfo Face;
  bool operator==(const FaceAnswer&) const = default;
};

class FaceCache {
 public:
  // The cache of this user and environment; off (an empty path) when there
  // is no cache folder or FC_DEBUG is set.
  static FaceCache ForThisProcess();
  // The file at `path` for the environment `key`; an empty path is off.
  FaceCache(std::string path, std::string key);

  const std::string& Path() const { return path_; }

  // The answer recorded for the question, when the file was valid.
  std::optional<FaceAnswer> Find(const std::string& family, bool bold, bool italic) const;
  // Keeps an answer fontconfig has just given (fontconfig started) and
  // rewrites the file; a failure to write is silent. Beyond kMaxAnswers a
  // new question's answer is not kept: the families a damaged template may
  // name would grow the file, rewritten whole for each, without end.
  void Record(const std::string& family, bool bold, bool italic, const FaceAnswer& answer);
  static constexpr std::size_t kMaxAnswers = 512;

 private:
  struct Stamp {
    std::string Path;
    bool Exists = false;
    unsigned long long Inode = 0, Size = 0;
    long long Seconds = 0, Nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  using Question = std::tuple<std::string, bool, bool>;

  static Stamp StampOf(const std::string& path);
  void Load();
  void Write();

  std::string path_, key_;
  mutable std::mutex mutex_;
  std::map<Question, FaceAnswer> answers_;
  // The configuration's paths, asked of fontconfig once it has started.
  std::vector<std::string> configPaths_;
};

}  // namespace talven
