#include "data/database_check.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "base/error.h"
#include "base/text.h"
#include "data/sql_values.h"

namespace talven {
namespace {

// As long as a connection waits for a lock held elsewhere.
constexpr int kBusyTimeoutMs = 5000;

struct Handle {
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  ~Handle() {
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
  }
};

bool IsDamage(int code) {
  code &= 0xFF;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

}  // namespace

DatabaseCheck CheckDatabaseFile(std::string_view target) {
  const std::string path(target);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec))
    throw Error(Utf8ToGbk("Database file not found: " + path));
  Handle h;
  if (sqlite3_open_v2(path.c_str(), &h.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw Error(Utf8ToGbk(path + ": " + (h.db != nullptr ? sqlite3_errmsg(h.db) : "cannot be opened")));
  sqlite3_busy_timeout(h.db, kBusyTimeoutMs);

  auto failed = [&](int rc) -> DatabaseCheck {
    if (IsDamage(rc)) return {false, sqlite3_errmsg(h.db)};
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) throw Error(kDatabaseLockedMessage);
    throw Error(Utf8ToGbk(path + ": " + sqlite3_errmsg(h.db)));
  };

  int rc = sqlite3_prepare_v2(h.db, "pragma quick_check(1)", -1, &h.statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(h.statement);
  if (rc != SQLITE_ROW) return failed(sqlite3_extended_errcode(h.db));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(h.statement, 0));
  if (text != nullptr && std::string_view(text) == "ok") return {true, {}};
  return {false, text != nullptr ? text : "?"};
}

}  // namespace talven
