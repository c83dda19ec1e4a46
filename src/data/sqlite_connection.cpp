#include "data/sqlite_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/datetime.h"
#include "base/error.h"
#include "base/file_name.h"
#include "base/text.h"
#include "data/database_check.h"
#include "data/sql_text.h"
#include "data/sql_values.h"

namespace talven {
namespace {

// As long as a locked database is waited for before a statement fails.
constexpr int kBusyTimeoutMs = 5000;
// A damaged file would print with candidates missing or names garbled, so
// a file is checked (SQLite's quick check of its pages and records) when it
// is opened. The check reads the whole file: 0.9 s of processor (4 s in
// all) for a national database of 3 million candidates (490 MB), against
// 0.3 s for a centre's whole print; so it runs on files up to this size, a
// centre's or a city's database, where it costs a fraction of a second. A
// file that passed and is unchanged since is not checked again (a few
// milliseconds of every print of a centre).
constexpr std::uintmax_t kCheckedBytes = 64u << 20;
// Statements kept prepared; the module runs a handful of texts over and over
// (and one text a room that names the room in itself): when the cache is
// full, the statement used longest ago goes, so the candidate query stays.
constexpr std::size_t kPreparedKept = 32;

// The kind of the values of a column without a declared type: the storage
// class of its first row.
FieldKind KindOfStorage(int type) {
  switch (type) {
    case SQLITE_INTEGER: return FieldKind::Integer;
    case SQLITE_FLOAT: return FieldKind::Float;
    case SQLITE_BLOB: return FieldKind::Other;
    default: return FieldKind::String;
  }
}

class SqliteConnection final : public HostConnection {
 public:
  SqliteConnection() : HostConnection(SqlDialect::Sqlite) {}
  ~SqliteConnection() override { CloseDatabase(); }

  void OpenDatabase(const std::filesystem::path& path) {
    SetUpSqliteConnections();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) throw Error("Database file not found: " + PathToGbk(path));
    // SQLite would take an empty file for a new database without tables.
    if (std::filesystem::file_size(path, ec) == 0 && !ec)
      throw Error(PathToGbk(path) + " is not an exam database: the file is empty");
    // A connection serves one thread at a time (its statement cache is
    // unguarded too), so SQLite need not lock it on every call.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      const std::string message = db_ != nullptr ? Utf8ToGbk(Utf8(sqlite3_errmsg(db_))) : "Database error";
      CloseDatabase();
      throw Error(message);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    CheckPages(path);
  }

  std::string Route() const override { return "sqlite"; }
  bool Connected() const override { return db_ != nullptr; }
  void Close() override { CloseDatabase(); }

  void BeginReading() override {
    if (readers_++ > 0 || db_ == nullptr || !sqlite3_get_autocommit(db_)) return;
    // A deferred transaction takes no lock until its first read; one that
    // cannot begin leaves every statement to run on its own, as before.
    ownTransaction_ = sqlite3_exec(db_, "begin", nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  void EndReading() override {
    if (readers_ == 0 || --readers_ > 0 || !ownTransaction_) return;
    ownTransaction_ = false;
    if (db_ == nullptr || sqlite3_get_autocommit(db_)) return;
    if (sqlite3_exec(db_, "commit", nullptr, nullptr, nullptr) != SQLITE_OK)
      sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
  }

 protected:
  QueryResult Execute(std::string_view sql, const std::vector<Variant>& params) override {
    if (db_ == nullptr) throw Error("The host connection is closed");
    if (std::optional<QueryResult> result = ExecuteLifted(sql, params)) return std::move(*result);
    return ExecuteStatement(Prepared(sql), params);
  }

 private:
  [[noreturn]] void Fail() const { throw Error(MessageOf(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_))); }

  static std::string MessageOf(int code, const char* text) {
    switch (code & 0xFF) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED: return kDatabaseLockedMessage;
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB: return kDatabaseDamagedMessage + (" (" + Utf8ToGbk(Utf8(text)) + ")");
      default: return Utf8ToGbk(Utf8(text));
    }
  }

  void CheckPages(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kCheckedBytes || PassedCheckBefore(path)) return;
    sqlite3_stmt* s = nullptr;
    std::string problem;
    int rc = sqlite3_prepare_v2(db_, "pragma quick_check(1)", -1, &s, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      if (text == nullptr || std::string_view(text) != "ok") problem = Utf8ToGbk(Utf8(text != nullptr ? text : "?"));
    } else if (rc != SQLITE_DONE) {
      problem = MessageOf(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
    }
    sqlite3_finalize(s);
    if (problem.empty()) {
      RememberPassedCheck(path);
      return;
    }
    CloseDatabase();
    // A lock held elsewhere is no damage (the check has waited for it).
    if (problem == kDatabaseLockedMessage) throw Error(problem);
    const std::string prefix = std::string(kDatabaseDamagedMessage) + " (";
    if (problem.compare(0, prefix.size(), prefix) == 0) problem = problem.substr(prefix.size(), problem.size() - prefix.size() - 1);
    throw Error(kDatabaseDamagedMessage + (": " + PathToGbk(path) + " (" + problem + ")"));
  }

  // A prepared statement, with its columns as the last run learnt them
  // (names and declared kinds stay while SQLite does not prepare it again)
  // and the kinds its columns without a declared type showed in an earlier
  // run.
  struct Statement {
    sqlite3_stmt* handle = nullptr;
    std::vector<std::optional<FieldKind>> seen;
    std::uint64_t used = 0;  // when it was last asked for
    std::vector<FieldDef> fields;
    std::vector<std::optional<FieldKind>> declared;
    int prepared = -1;  // SQLite's count of its preparations when fields were learnt
    std::size_t rows = 0;  // of the last run, to make room for the next one's
  };

  Statement& Prepared(std::string_view sql) {
    auto found = prepared_.find(sql);
    if (found != prepared_.end()) {
      found->second.used = ++uses_;
      return found->second;
    }
    if (prepared_.size() >= kPreparedKept) FinalizeLeastUsed();
    const std::string text = GbkToUtf8(sql).str();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, text.data(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &s,
                           nullptr) != SQLITE_OK)
      Fail();
    if (s == nullptr) throw Error("The statement is empty");
    return prepared_.emplace(std::string(sql), Statement{s, {}, ++uses_}).first->second;
  }

  // A text that names its values in its where clause (the merged rooms of
  // a room, one text for every room) runs as one statement with those
  // values bound: prepared once instead of once a text. Only while every
  // column of it is declared, since the kinds of the others are learnt and
  // remembered by statement (one text's rows would give another's kinds).
  std::optional<QueryResult> ExecuteLifted(std::string_view sql, const std::vector<Variant>& params) {
    if (unlifted_.find(sql) != unlifted_.end()) return std::nullopt;
    LiftedLiterals lifted = LiftComparedLiterals(sql);
    if (lifted.values.empty()) {
      if (unlifted_.size() >= kPreparedKept * 2) unlifted_.clear();
      unlifted_.emplace(sql);
      return std::nullopt;
    }
    Statement& statement = Prepared(lifted.text);
    for (int c = 0, n = sqlite3_column_count(statement.handle); c < n; ++c)
      if (!KindOfDeclared(sqlite3_column_decltype(statement.handle, c))) return std::nullopt;
    // The literals' values among the given ones, at their marks' places; a
    // mark without a given value stays null, as it would unbound.
    std::vector<Variant> values;
    values.reserve(params.size() + lifted.values.size());
    std::size_t given = 0;
    for (const auto& [at, value] : lifted.values) {
      while (values.size() < at) values.push_back(given < params.size() ? params[given++] : Variant::Null());
      values.emplace_back(value);
    }
    values.insert(values.end(), params.begin() + static_cast<std::ptrdiff_t>(std::min(given, params.size())), params.end());
    return ExecuteStatement(statement, values);
  }

  QueryResult ExecuteStatement(Statement& statement, const std::vector<Variant>& params) {
    sqlite3_stmt* s = statement.handle;
    QueryResult result;
    try {
      Bind(s, params);
      Fetch(statement, result);
    } catch (...) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      throw;
    }
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return result;
  }

  void FinalizeLeastUsed() {
    auto oldest = prepared_.begin();
    for (auto it = prepared_.begin(); it != prepared_.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    if (oldest == prepared_.end()) return;
    sqlite3_finalize(oldest->second.handle);
    prepared_.erase(oldest);
  }

  void Bind(sqlite3_stmt* s, const std::vector<Variant>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      const Variant& v = params[i];
      int rc = SQLITE_OK;
      switch (v.type()) {
        case VarType::Unassigned:
        case VarType::Null: rc = sqlite3_bind_null(s, at); break;
        case VarType::Boolean: rc = sqlite3_bind_int(s, at, v.boolValue() ? 1 : 0); break;
        case VarType::Integer: rc = sqlite3_bind_int64(s, at, v.intValue()); break;
        case VarType::Float: rc = sqlite3_bind_double(s, at, v.floatValue()); break;
        // As SQLite keeps date-times in text.
        case VarType::DateTime: {
          const std::string text = FormatDateTime("yyyy-mm-dd hh:nn:ss", v.floatValue());
          rc = sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
          break;
        }
        case VarType::Text: {
          const std::string text = GbkToUtf8(v.textValue()).str();
          rc = sqlite3_bind_text(s, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
          break;
        }
      }
      // More values than marks: the statement has no place for them.
      if (rc == SQLITE_RANGE) continue;
      if (rc != SQLITE_OK) Fail();
    }
  }

  // A column without a declared type (an expression) takes the kind of its
  // first row's value; without one (no rows, or null) the kind an earlier
  // run of the statement showed, as a driver keeps it for a statement.
  void Fetch(Statement& statement, QueryResult& result) {
    sqlite3_stmt* s = statement.handle;
    bool first = true;
    int rc = sqlite3_step(s);
    // Stepping prepares the statement again when the schema changed or a
    // value bound to a "like" changed (SQLite plans a prefix by it).
    LearnColumns(statement);
    const int columns = static_cast<int>(statement.fields.size());
    const std::vector<std::optional<FieldKind>>& declared = statement.declared;
    result.fields = statement.fields;
    for (int c = 0; c < columns; ++c)
      if (!declared[c]) result.fields[c].kind = statement.seen[c].value_or(FieldKind::String);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s)) {
      if (first) {
        for (int c = 0; c < columns; ++c) {
          const int type = sqlite3_column_type(s, c);
          if (declared[c] || type == SQLITE_NULL) continue;
          result.fields[c].kind = KindOfStorage(type);
          statement.seen[c] = result.fields[c].kind;
        }
        first = false;
      }
      if (result.cells.empty()) result.cells.reserve(std::max<std::size_t>(statement.rows, 1) * columns);
      for (int c = 0; c < columns; ++c) result.cells.push_back(Value(s, c, result.fields[c].kind));
    }
    if (rc != SQLITE_DONE) Fail();
    statement.rows = columns > 0 ? result.cells.size() / static_cast<std::size_t>(columns) : 0;
  }

  void LearnColumns(Statement& statement) {
    sqlite3_stmt* s = statement.handle;
    const int prepared = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (prepared == statement.prepared) return;
    const int columns = sqlite3_column_count(s);
    statement.fields.clear();
    statement.declared.assign(columns, std::nullopt);
    statement.seen.resize(columns);
    for (int c = 0; c < columns; ++c) {
      statement.declared[c] = KindOfDeclared(sqlite3_column_decltype(s, c));
      const char* name = sqlite3_column_name(s, c);
      statement.fields.push_back(
          {Utf8ToGbk(Utf8(name != nullptr ? name : "")), statement.declared[c].value_or(FieldKind::String)});
    }
    statement.prepared = prepared;
  }

  static Variant Value(sqlite3_stmt* s, int c, FieldKind kind) {
    switch (sqlite3_column_type(s, c)) {
      case SQLITE_NULL: return Variant::Null();
      case SQLITE_INTEGER: return Coerce(Variant(static_cast<std::int64_t>(sqlite3_column_int64(s, c))), kind);
      case SQLITE_FLOAT: return Coerce(Variant(sqlite3_column_double(s, c)), kind);
      case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(s, c);
        const int n = sqlite3_column_bytes(s, c);
        return Coerce(Variant(std::string(static_cast<const char*>(data), data != nullptr ? n : 0)), kind);
      }
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        const int n = sqlite3_column_bytes(s, c);
        return Coerce(Variant(Utf8ToGbk(Utf8(std::string_view(text != nullptr ? text : "", text != nullptr ? n : 0)))), kind);
      }
    }
  }

  void FinalizeAll() {
    for (auto& [text, statement] : prepared_) sqlite3_finalize(statement.handle);
    prepared_.clear();
  }

  void CloseDatabase() {
    FinalizeAll();
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  sqlite3* db_ = nullptr;
  std::uint64_t uses_ = 0;
  int readers_ = 0;              // ReadingTogether scopes open
  bool ownTransaction_ = false;  // begun by the outermost of them
  std::unordered_map<std::string, Statement, TextHash, std::equal_to<>> prepared_;
  std::unordered_set<std::string, TextHash, std::equal_to<>> unlifted_;  // texts without literals to lift
};

}  // namespace

std::unique_ptr<HostConnection> OpenSqliteConnection(const std::filesystem::path& path) {
  auto connection = std::make_unique<SqliteConnection>();
  connection->OpenDatabase(path);
  return connection;
}

}  // namespace talven
