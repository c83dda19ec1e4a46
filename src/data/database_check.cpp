/*
 * Checks an SQLite exam database in three steps: page-size arithmetic on the header, SQLite's
 * integrity check, and a lookup of each required table or view. Damage comes back as an unsound
 * result, and other failures throw. A text record in the cache folder holds one stamp per file
 * that passed, so PassedCheckBefore can skip a file whose stamp is unchanged. RememberPassedCheck
 * replaces that file's older stamp and keeps the latest kRemembered.
 */
#include "data/database_check.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_name.h"
#include "base/file_replace.h"
#include "base/user_cache.h"
#include "base/text.h"
#include "data/sql_values.h"

namespace talven {
namespace {

// As long as a connection waits for a lock held elsewhere.
constexpr int kBusyTimeoutMs = 5000;

// Owns the connection and the current statement, so every return or throw releases them;
// sqlite3_finalize and sqlite3_close_v2 do nothing on null.
struct Handle {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  ~Handle() {
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
  }
};

// Masks off the extended-code bits so that, for example, SQLITE_CORRUPT_INDEX counts as
// SQLITE_CORRUPT.
bool IsDamage(int code) {
  code &= 0xFF;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// How many checked files are remembered, the latest kept.
constexpr std::size_t kRemembered = 64;

std::string RecordPath() {
  const std::string folder = UserCacheFolder();
  return folder.empty() ? std::string() : folder + "checked-databases";
}

// "DEVICE INODE SIZE MTIME CTIME" (times in nanoseconds); empty for a file
// that cannot be stamped or has pages outside itself.
std::string StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  struct stat beside {};
  // A -journal or -wal file beside it means pages not yet in the file, so the file gets no stamp.
  if (::stat((path + "-journal").c_str(), &beside) == 0 || ::stat((path + "-wal").c_str(), &beside) == 0) return {};
  // Pads nanoseconds to nine digits by adding 10^9 and dropping the leading 1: tv_sec 5 with
  // tv_nsec 42 gives "5000000042".
  auto ns = [](const timespec& t) { return std::to_string(t.tv_sec) + std::to_string(1000000000L + t.tv_nsec).substr(1); };
  return std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' +
         ns(st.st_mtim) + ' ' + ns(st.st_ctim);
}

std::vector<std::string> RecordLines(const std::string& record) {
  std::vector<std::string> lines;
  std::ifstream in(record);
  // Reads at most 4 × kRemembered non-empty lines (256), so an overlong record cannot make a
  // lookup read without bound.
  for (std::string line; std::getline(in, line) && lines.size() < 4 * kRemembered;)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

DatabaseCheck CheckDatabaseFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw Error("Database file not found: " + PathToGbk(path));
  Handle h;
  if (sqlite3_open_v2(path.c_str(), &h.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw Error(PathToGbk(path) + ": " + Utf8ToGbk(Utf8(h.db != nullptr ? sqlite3_errmsg(h.db) : "cannot be opened")));
  sqlite3_busy_timeout(h.db, kBusyTimeoutMs);

  // Damage becomes an unsound result; busy or locked throws the shared locked message; anything
  // else throws with SQLite's message.
  auto failed = [&](int rc) -> DatabaseCheck {
    if (IsDamage(rc)) return {false, Utf8(sqlite3_errmsg(h.db))};
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) throw Error(kDatabaseLockedMessage);
    throw Error(PathToGbk(path) + ": " + Utf8ToGbk(Utf8(sqlite3_errmsg(h.db))));
  };

  // The page size from the header (bytes 16-17, big-endian; 1 means 65536):
  // a file cut short or grown by a stray write ends inside a page.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (size == 0) return {false, Utf8("the file is empty")};
  {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[100] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() == sizeof header && std::string_view(reinterpret_cast<char*>(header), 16) ==
                                            std::string_view("SQLite format 3\0", 16)) {
      // Example: bytes 0x10 0x00 give 4096, and a 10000-byte file is then no whole number of pages
      // (10000 % 4096 = 1808).
      std::uintmax_t page = static_cast<std::uintmax_t>(header[16] << 8 | header[17]);
      if (page == 1) page = 65536;
      // Values below 512 are not SQLite page sizes, so such a header is left for the integrity
      // check to judge.
      if (page >= 512 && size % page != 0)
        return {false, Utf8("its size, " + std::to_string(size) + " bytes, is not a whole number of its " +
                                std::to_string(page) + "-byte pages: cut short or written past its end")};
    }
  }

  // integrity_check(1) stops at the first problem and yields one row, "ok" when there is none.
  int rc = sqlite3_prepare_v2(h.db, "pragma integrity_check(1)", -1, &h.statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(h.statement);
  if (rc != SQLITE_ROW) return failed(sqlite3_extended_errcode(h.db));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(h.statement, 0));
  if (text == nullptr || std::string_view(text) != "ok") return {false, Utf8(text != nullptr ? text : "?")};
  // Finalized here so the loop below can prepare into the same handle.
  sqlite3_finalize(h.statement);
  h.statement = nullptr;

  std::string missing;
  for (const char* const* table = kExamDatabaseTables; *table != nullptr; ++table) {
    rc = sqlite3_prepare_v2(h.db, "select 1 from sqlite_master where type in ('table', 'view') and name = ?1 collate nocase",
                            -1, &h.statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(h.statement, 1, *table, -1, SQLITE_STATIC);
    if (rc == SQLITE_OK) rc = sqlite3_step(h.statement);
    // SQLITE_ROW means the name exists and SQLITE_DONE that it does not; any other code goes
    // through failed.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(sqlite3_extended_errcode(h.db));
    // Missing names are joined in table order, e.g. "t_version, v_ksxx".
    if (rc == SQLITE_DONE) missing += (missing.empty() ? "" : ", ") + std::string(*table);
    sqlite3_finalize(h.statement);
    h.statement = nullptr;
  }
  if (!missing.empty()) return {false, Utf8("not an exam database: it lacks " + missing)};
  return {true, {}};
}

const char* const kExamDatabaseTables[] = {"t_setting", "t_version", "t_scbjg", "t_bskcsy", "t_bshhkc",
                                           "v_bskc",    "v_ssjg",    "v_dsjg",  "v_kdjg",   "v_ksxx", nullptr};

bool PassedCheckBefore(const std::string& path) {
  const std::string stamp = StampOf(path);
  // An empty stamp (no file, not a regular file, or a journal or log beside it) answers false
  // without reading the record.
  const std::string record = stamp.empty() ? std::string() : RecordPath();
  if (record.empty()) return false;
  const std::vector<std::string> lines = RecordLines(record);
  return std::find(lines.begin(), lines.end(), stamp) != lines.end();
}

void RememberPassedCheck(const std::string& path) {
  const std::string stamp = StampOf(path);
  const std::string record = stamp.empty() ? std::string() : RecordPath();
  if (record.empty()) return;
  // The same file's older stamps go: "DEVICE INODE " begins each.
  const std::string identity = stamp.substr(0, stamp.find(' ', stamp.find(' ') + 1) + 1);
  std::vector<std::string> lines = RecordLines(record);
  std::erase_if(lines, [&](const std::string& line) { return line.compare(0, identity.size(), identity) == 0; });
  lines.push_back(stamp);
  // Only the latest kRemembered stamps survive, with the newest at the end.
  if (lines.size() > kRemembered) lines.erase(lines.begin(), lines.end() - kRemembered);
  try {
    ReplacingFile file(record);
    for (const std::string& line : lines) file.Stream() << line << '\n';
    file.Commit(false);
  } catch (const Error&) {
    // A cache that cannot be written costs the next run its check only.
  }
}

}  // namespace talven
