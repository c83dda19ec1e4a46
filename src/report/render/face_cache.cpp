/*
 * Keeps fontconfig's answers to family-and-style questions in a per-user file, so that a later run
 * can skip fontconfig. ForThisProcess derives an environment key and a file name from it, and the
 * constructor loads the file. Load accepts the file only when its checksum, its key and the stamp
 * of every recorded path still match. Find reads the answers held in memory; Record adds one and
 * rewrites the whole file through Write, and both hold the same mutex. The file is line-based and
 * tab-separated, so every text stored in it must pass Plain.
 */
#include "report/render/face_cache.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <string_view>

#include "base/file_replace.h"
#include "base/user_cache.h"
#include "report/model/graphic.h"

// POSIX defines environ, but no standard header declares it; EnvironmentKey walks it to see every
// variable, including ones it could not name in advance.
extern char** environ;

namespace talven {

namespace {

// The first line of a cache file; another format is ignored.
constexpr std::string_view kHeader = "talven faces 1\n";

// 64-bit FNV-1a: each byte is XORed in, then the hash is multiplied by the prime. It names the
// cache file after the key and also checksums the file's content.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Lowercase hex padded to exactly 16 digits, so that the file name and the sum line have a fixed
// width; 255 gives "ff" and then "00000000000000ff". A 64-bit value never needs more than 16
// digits, so the buffer's last char is never written.
std::string Hex(std::uint64_t v) {
  char text[17];
  auto end = std::to_chars(text, text + 16, v, 16).ptr;
  std::string s(text, end);
  return std::string(16 - s.size(), '0') + s;
}

// A text that can stand in a field of the file.
bool Plain(std::string_view s) { return s.find_first_of("\t\n") == std::string_view::npos; }

// Splits at each tab and keeps empty fields: "a\t\tb" gives "a", "" and "b", and an empty line
// gives one empty field. The result therefore always has at least one element, which lets Load
// read f[0].
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// True only when the whole text is a number of type T. Empty text, trailing characters, a leading
// plus or space, a minus for an unsigned T, and a value out of range all fail.
template <typename T>
bool Number(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string HomeFolder() { return Getenv("HOME"); }

// An absolute XDG folder, else the default under the home folder.
std::string XdgFolder(const char* variable, const char* fallback) {
  const std::string value = Getenv(variable);
  // A relative value is ignored. With no HOME the result is empty as well, and callers then skip
  // that place.
  if (!value.empty() && value[0] == '/') return value;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + fallback;
}

// Drains and frees a fontconfig string list, copying each string into the set before
// FcStrListDone. A null list adds nothing.
void AddAll(std::set<std::string>& paths, FcStrList* list) {
  if (list == nullptr) return;
  while (FcChar8* s = FcStrListNext(list)) paths.insert(reinterpret_cast<const char*>(s));
  FcStrListDone(list);
}

// Every path whose change may change fontconfig's answers: its library, the
// configuration it read and the folders those lie in (a file added beside
// them), the user's configuration places present or not, and the font
// folders it scanned (listed with their subfolders).
std::vector<std::string> ConfigurationPaths() {
  std::set<std::string> paths;
  Dl_info library{};
  // dladdr on the address of FcInit gives the file of the loaded fontconfig library, so a replaced
  // library changes a stamp.
  if (dladdr(reinterpret_cast<void*>(&FcInit), &library) != 0 && library.dli_fname != nullptr)
    paths.insert(library.dli_fname);
  FcConfig* config = FcConfigGetCurrent();
  std::set<std::string> files;
  AddAll(files, FcConfigGetConfigFiles(config));
  for (const std::string& file : files) {
    paths.insert(file);
    // The parent folder is stamped too, so that a file added beside a configuration file changes
    // the folder's stamp.
    paths.insert(std::filesystem::path(file).parent_path().string());
  }
  AddAll(paths, FcConfigGetConfigDirs(config));
  AddAll(paths, FcConfigGetFontDirs(config));
  const std::string userConfig = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (!userConfig.empty()) paths.insert(userConfig + "/fontconfig");
  const std::string home = HomeFolder();
  if (!home.empty()) {
    paths.insert(home + "/.fonts.conf");
    paths.insert(home + "/.fonts.conf.d");
  }
  // An unset HOME or XDG place would otherwise leave an empty path in the set.
  paths.erase(std::string());
  return {paths.begin(), paths.end()};
}

// What in this process's environment changes fontconfig's answers, one
// "NAME=value" after the other; nothing when the cache must stay off.
std::optional<std::string> EnvironmentKey() {
  std::vector<std::string> entries;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry = *e;
    const std::string_view name = entry.substr(0, entry.find('='));
    static constexpr std::string_view kNamed[] = {"LC_ALL",          "LC_CTYPE",        "LANG", "HOME",
                                                  "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    if (!name.starts_with("FC_") && !name.starts_with("FONTCONFIG_") &&
        std::find(std::begin(kNamed), std::end(kNamed), name) == std::end(kNamed))
      continue;
    // FC_DEBUG turns the cache off. So does any kept entry that holds a tab, a newline or the 0x1f
    // separator used below, because it could not be stored or split back as one piece.
    if (name == "FC_DEBUG" || !Plain(entry) || entry.find('\x1f') != std::string_view::npos) return std::nullopt;
    entries.emplace_back(entry);
  }
  // Sorting makes the key independent of the order of environ.
  std::sort(entries.begin(), entries.end());
  // The key is "fontconfig <version>", then "program <name>", then each kept entry, all joined by
  // 0x1f. The program name may itself hold a tab or a newline, which the final Plain check
  // catches.
  std::string key = "fontconfig " + std::to_string(FcGetVersion()) + "\x1fprogram " +
                    program_invocation_short_name;
  for (const std::string& entry : entries) key += "\x1f" + entry;
  if (!Plain(key)) return std::nullopt;
  return key;
}

}  // namespace

FaceCache FaceCache::ForThisProcess() {
  const std::optional<std::string> key = EnvironmentKey();
  // An empty path turns the cache off: nothing is loaded and Record keeps nothing.
  if (!key) return FaceCache({}, {});
  const std::string folder = UserCacheFolder();
  if (folder.empty()) return FaceCache({}, {});
  // The folder is joined with no slash added. Each key gets its own file, and because two keys can
  // hash alike, the key is also stored in the file and checked by Load.
  return FaceCache(folder + "faces-" + Hex(Fnv1a(*key)), *key);
}

FaceCache::FaceCache(std::string path, std::string key) : path_(std::move(path)), key_(std::move(key)) {
  if (!path_.empty()) Load();
}

FaceCache::Stamp FaceCache::StampOf(const std::string& path) {
  Stamp stamp;
  stamp.Path = path;
  struct stat st {};
  // A path that cannot be stat'ed gives Exists false with every number zero. That equals a stamp
  // read back from a "-" line, so a file that is still absent matches, and one that has since
  // appeared does not.
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.Exists = true;
  stamp.Inode = st.st_ino;
  stamp.Size = static_cast<unsigned long long>(st.st_size);
  stamp.Seconds = st.st_mtim.tv_sec;
  stamp.Nanoseconds = st.st_mtim.tv_nsec;
  return stamp;
}

// The file is taken whole or not at all: its header, its key, its checksum
// and every line must be right, and every path must still have its stamp.
void FaceCache::Load() {
  const std::optional<std::string> data = ReadOwnFile(path_);
  if (!data) return;

  std::string_view text = *data;
  if (!text.starts_with(kHeader)) return;
  const std::size_t sum = text.rfind("sum\t");
  // From the last "sum\t" on, the text must be exactly "sum\t", the hash of everything before it,
  // and a newline. A truncated or extended file therefore fails.
  if (sum == std::string_view::npos || text.substr(sum) != "sum\t" + Hex(Fnv1a(text.substr(0, sum))) + "\n") return;
  text = text.substr(kHeader.size(), sum - kHeader.size());

  std::map<Question, FaceAnswer> answers;
  bool keyed = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A line without its newline ends the parse, and nothing is taken.
    if (end == std::string_view::npos) return;
    const std::vector<std::string_view> f = Fields(text.substr(0, end));
    text.remove_prefix(end + 1);
    // Every key line must equal key_, and a file with no key line at all is dropped at the end.
    if (f[0] == "key" && f.size() == 2) {
      if (f[1] != key_) return;
      keyed = true;
    } else if (f[0] == "stamp" && f.size() == 7) {
      Stamp recorded;
      recorded.Path = std::string(f[6]);
      if (f[1] == "+") {
        recorded.Exists = true;
        if (!Number(f[2], recorded.Inode) || !Number(f[3], recorded.Size) || !Number(f[4], recorded.Seconds) ||
            !Number(f[5], recorded.Nanoseconds))
          return;
      } else if (f[1] != "-") {
        return;
      }
      // Any path whose current stamp differs, for instance a font file touched since, rejects the
      // whole file.
      if (!(StampOf(recorded.Path) == recorded)) return;
    } else if (f[0] == "face" && f.size() == 9) {
      FaceAnswer answer;
      // The fields are family, bold, italic, found, file, index, synthetic bold and synthetic
      // italic. Each flag must be exactly "0" or "1", and the index must be a whole number.
      if ((f[2] != "0" && f[2] != "1") || (f[3] != "0" && f[3] != "1") || (f[4] != "0" && f[4] != "1") ||
          (f[7] != "0" && f[7] != "1") || (f[8] != "0" && f[8] != "1") || !Number(f[6], answer.Face.Index))
        return;
      answer.Found = f[4] == "1";
      answer.Face.File = std::string(f[5]);
      answer.Face.SyntheticBold = f[7] == "1";
      answer.Face.SyntheticItalic = f[8] == "1";
      // The face's family is the one asked for, or none when fontconfig
      // named another.
      if (answer.Found) answer.Face.Family = Utf8(f[1]);
      // A repeated question keeps the answer from its last line.
      answers[{std::string(f[1]), f[2] == "1", f[3] == "1"}] = std::move(answer);
    } else {
      return;
    }
  }
  // answers_ is set only here, so a rejected file leaves the cache empty and every question goes
  // to fontconfig.
  if (keyed) answers_ = std::move(answers);
}

std::optional<FaceAnswer> FaceCache::Find(const std::string& family, bool bold, bool italic) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = answers_.find({family, bold, italic});
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

void FaceCache::Record(const std::string& family, bool bold, bool italic, const FaceAnswer& answer) {
  // A family or file holding a tab or a newline could not be read back as one field.
  if (path_.empty() || !Plain(family) || !Plain(answer.Face.File)) return;
  // Only what the file can give back exactly is kept.
  if (answer.Face.Family.str() != (answer.Found ? family : std::string())) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // At the cap, only questions already present are updated: with 512 answers a new family is
  // dropped, but a changed answer for a kept family is still written.
  if (answers_.size() >= kMaxAnswers && !answers_.contains({family, bold, italic})) return;
  answers_[{family, bold, italic}] = answer;
  // Write runs with the mutex still held, so two records never write the file at once.
  Write();
}

void FaceCache::Write() {
  // fontconfig is asked for the configuration's paths once per cache object, at the first write.
  if (configPaths_.empty()) configPaths_ = ConfigurationPaths();
  std::set<std::string> paths(configPaths_.begin(), configPaths_.end());
  // Each answer's font file is stamped too, so an answer is dropped once its font changes. The set
  // removes duplicates and keeps the lines in order.
  for (const auto& [question, answer] : answers_)
    if (!answer.Face.File.empty()) paths.insert(answer.Face.File);

  std::string data(kHeader);
  data += "key\t" + key_ + "\n";
  for (const std::string& path : paths) {
    // A path that cannot be stored leaves the file unwritten, and the file already there stays as
    // it is.
    if (!Plain(path)) return;
    const Stamp s = StampOf(path);
    if (s.Exists)
      data += "stamp\t+\t" + std::to_string(s.Inode) + "\t" + std::to_string(s.Size) + "\t" + std::to_string(s.Seconds) +
              "\t" + std::to_string(s.Nanoseconds) + "\t" + path + "\n";
    else
      data += "stamp\t-\t\t\t\t\t" + path + "\n";
  }
  for (const auto& [question, answer] : answers_) {
    const auto& [family, bold, italic] = question;
    data += "face\t" + family + "\t" + (bold ? "1" : "0") + "\t" + (italic ? "1" : "0") + "\t" +
            (answer.Found ? "1" : "0") + "\t" + answer.Face.File + "\t" + std::to_string(answer.Face.Index) + "\t" +
            (answer.Face.SyntheticBold ? "1" : "0") + "\t" + (answer.Face.SyntheticItalic ? "1" : "0") + "\n";
  }
  // The hash covers every byte before this line, header included, which matches the check in Load.
  data += "sum\t" + Hex(Fnv1a(data)) + "\n";

  try {
    ReplacingFile file(path_);
    file.Stream().write(data.data(), static_cast<std::streamsize>(data.size()));
    // Cheap to make again: no sync; a file cut short by a crash fails its
    // checksum.
    file.Commit(false);
  } catch (const std::exception&) {
    // An unwritable cache folder costs only the next start.
  }
}

}  // namespace talven
