// Every file the program writes is written beside its name and put into
// place only when complete: a failure (full disk, read-only folder, an error
// on the way) leaves an existing file of that name untouched, and a killed
// process leaves nothing behind.
//
// On Linux the data goes to an unnamed file (O_TMPFILE) in the target's
// folder, linked into place by Commit; a file system without unnamed files
// gets a hidden ".NAME.PID.part" instead, and parts of processes that no
// longer exist are removed whenever a file is written in that folder.
// Messages name the user's file and the system's reason: "Cannot write
// /x/r.pdf: No space left on device".
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace talven {

class ReplacingFile {
 public:
  // Where the data goes until Commit: an unnamed file where the file system
  // has them, or the hidden ".NAME.PID.part" always, for a library that
  // opens more files beside the one it names (a database and its journal).
  enum class Beside { Unnamed, NamedPart };
  // Opens the file beside `path`; throws Error when the folder cannot take it.
  explicit ReplacingFile(const std::filesystem::path& path, Beside beside = Beside::Unnamed);
  ~ReplacingFile();  // not committed: nothing is left
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The data, written through a buffered stream.
  std::ostream& Stream();
  // A name under which a library that opens files itself can write the
  // data (opening it for writing truncates what the stream wrote).
  std::string WritePath() const;
  // The user's file, as given.
  const std::filesystem::path& Path() const { return path_; }

  // Flushes, syncs (unless `sync` is false: files that are cheap to make
  // again, by the thousand) and puts the file in place of `path`, keeping the
  // mode of the file it replaces (the file a symbolic link names is the one
  // replaced). Throws Error naming `path` and the reason; the old file stays
  // as it was.
  void Commit(bool sync = true);
  // The first half of Commit, for a file put in place with others: the
  // data complete and synced (unless `sync` is false); a named part lets
  // go of its descriptor. Place then gives it its name.
  void Complete(bool sync = true);
  void Place();
  // Throws the Error of a write that has failed (naming `path` and the
  // reason), for a writer that notices it before the end.
  void ThrowIfFailed() const;

 private:
  [[noreturn]] void Fail(int error) const;
  class Buffer;
  std::filesystem::path path_;
  std::string target_, folder_, part_;
  int fd_ = -1;
  bool committed_ = false;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

// Files put in place together (a set of page pictures): each is written
// beside its name as a hidden ".NAME.PID.part" (swept, when the process was
// killed, as a single file's part is), and Commit renames them all into
// place once every one is complete. A failure on the way, or the end of the
// set without Commit, leaves the earlier files of those names as they were
// and no part behind.
class ReplacingFileSet {
 public:
  ReplacingFileSet();
  ~ReplacingFileSet();
  ReplacingFileSet(const ReplacingFileSet&) = delete;
  ReplacingFileSet& operator=(const ReplacingFileSet&) = delete;
  // Writes the file's data beside `path`; throws Error naming `path`.
  void Write(const std::filesystem::path& path, std::string_view bytes);
  void Commit();

 private:
  std::vector<std::unique_ptr<ReplacingFile>> files_;
};

// The whole file in one call: `bytes`, or what `write` puts on the stream.
void WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes);
void WriteFileReplacing(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write);
// For a library that writes by file name: `write` is given the name to use.
void WriteFileReplacingByName(const std::filesystem::path& path, const std::function<void(const std::string&)>& write);

// The hidden ".NAME.PID.part" beside `path`; parts of dead processes in
// that folder are removed first.
std::string PartBeside(const std::filesystem::path& path);

// "Cannot write PATH: REASON" for a system error code.
std::string CannotWriteMessage(const std::filesystem::path& path, int error);

}  // namespace talven
