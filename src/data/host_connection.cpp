/*
 * Opens the host's database connection from a URL and holds what both routes share. Open picks the
 * route by prefix: sqlite: goes to OpenSqliteConnection, and odbc: is split into a connection
 * string and options, then handed to the function OdbcRoute holds. Run checks the connection, then
 * passes the text through DatabaseText to the route's Execute. On the SQLite dialect, the
 * adaptation asks KindOfColumn and IndexLeadsWith. Each of them learns the schema from
 * sqlite_master through Execute on its first call and keeps it for the connection's life.
 */
#include "data/host_connection.h"

#include "base/error.h"
#include "base/parts.h"
#include "base/text.h"
#include "data/qt_sql_connection.h"
#include "data/sqlite_connection.h"
#include "data/sql_text.h"

namespace talven {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Splits "CONNECTION-STRING?options" at the last "?" outside braces.
void SplitOdbcUrl(std::string_view rest, std::string& connection, std::string& options) {
  std::size_t at = std::string_view::npos;
  // Braces nest, and a '}' with none open is ignored. Example: in DSN=x;PWD={a?b}?dialect=sqlite
  // the first '?' is at depth 1 and the second at depth 0, so the connection is DSN=x;PWD={a?b}
  // and the options are dialect=sqlite. With no '?' at depth 0, at stays npos and the whole text
  // is the connection.
  int depth = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '{') ++depth;
    if (rest[i] == '}' && depth > 0) --depth;
    if (rest[i] == '?' && depth == 0) at = i;
  }
  connection = std::string(rest.substr(0, at));
  options = at == std::string_view::npos ? std::string() : std::string(rest.substr(at + 1));
}

SqlDialect ParseOdbcOptions(std::string_view options) {
  SqlDialect dialect = SqlDialect::SqlServer;
  // Items split at '&' and empty ones are skipped. Key and value compare in lower case, and a
  // later dialect item overrides an earlier one. Any other key throws, and so does an item without
  // '=' (its value is empty). No options leave SqlServer.
  while (!options.empty()) {
    std::size_t amp = options.find('&');
    std::string_view item = options.substr(0, amp);
    options = amp == std::string_view::npos ? std::string_view() : options.substr(amp + 1);
    if (item.empty()) continue;
    std::size_t eq = item.find('=');
    std::string key = LowerCase(item.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : LowerCase(item.substr(eq + 1));
    if (key != "dialect")
      throw Error("Unknown option '" + std::string(item) + "' in the connection URL (known: dialect)");
    if (value == "sqlite")
      dialect = SqlDialect::Sqlite;
    else if (value == "mssql")
      dialect = SqlDialect::SqlServer;
    else
      throw Error("Unknown dialect '" + value + "' in the connection URL (known: mssql, sqlite)");
  }
  return dialect;
}

// Substring tests on the upper-cased declared type, so VARCHAR and NCHAR count as text and INTEGER
// or BIGINT as a number.
bool DeclaresText(std::string_view type) {
  std::string upper = UpperCase(type);
  for (std::string_view part : {"CHAR", "CLOB", "TEXT"})
    if (upper.find(part) != std::string::npos) return true;
  return false;
}

bool DeclaresNumber(std::string_view type) {
  std::string upper = UpperCase(type);
  for (std::string_view part : {"INT", "REAL", "FLOA", "DOUB", "NUMERIC", "DECIMAL", "MONEY", "BIT"})
    if (upper.find(part) != std::string::npos) return true;
  return false;
}

// Makes an SQL string literal: it's becomes 'it''s'.
std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted += ReplaceAll(text, "'", "''");
  quoted += '\'';
  return quoted;
}

}  // namespace

// A function-local static, null until InstallOdbcRoute or another caller assigns it.
OdbcRouteEntry& OdbcRoute() {
  static OdbcRouteEntry route = nullptr;
  return route;
}

std::unique_ptr<HostConnection> HostConnection::Open(std::string_view url) {
  if (StartsWith(url, "sqlite:")) return OpenSqliteConnection(std::filesystem::path(url.substr(7)));
  if (StartsWith(url, "odbc:")) {
    std::string connection, options;
    SplitOdbcUrl(url.substr(5), connection, options);
    if (connection.empty()) throw Error("The connection URL 'odbc:' names no data source");
    const SqlDialect dialect = ParseOdbcOptions(options);
    return PartEntry(OdbcRoute(), "odbc")(connection, dialect);
  }
  throw Error(Utf8ToGbk(Utf8("Unknown connection URL '" + std::string(url) +
                        "' (expected sqlite:PATH or odbc:CONNECTION-STRING)")));
}

QueryResult HostConnection::Run(std::string_view sql, const std::vector<Variant>& params) {
  if (!Connected()) throw Error("The host connection is closed");
  return Execute(DatabaseText(sql), params);
}

std::string HostConnection::DatabaseText(std::string_view sql) {
  if (dialect_ != SqlDialect::Sqlite) return std::string(sql);
  // A text is adapted once: the module runs the same few texts over and
  // over (the candidate query once for every room).
  auto found = adapted_.find(std::string(sql));
  if (found != adapted_.end()) return found->second;
  std::string adapted = AdaptToSqlite(
      sql, [this](std::string_view column) { return KindOfColumn(column); },
      [this](std::string_view table, std::string_view expression) { return IndexLeadsWith(table, expression); });
  // The cache is emptied whole once it holds 64 texts, which bounds its size without tracking use.
  if (adapted_.size() >= 64) adapted_.clear();
  adapted_.emplace(std::string(sql), adapted);
  return adapted;
}

ColumnKind HostConnection::KindOfColumn(std::string_view column) {
  // columnKinds_ is set only after reading succeeds, so a rethrown lock error leaves it unset and
  // the next call reads the schema again.
  if (!columnKinds_) {
    struct Seen {
      bool text = false, number = false;
    };
    std::unordered_map<std::string, Seen> seen;
    const auto learn = [&seen](const QueryResult& columns) {
      for (std::size_t c = 0; c < columns.RowCount(); ++c) {
        Seen& s = seen[LowerCase(columns.At(c, 0).AsText())];
        std::string type = columns.At(c, 1).AsText();
        s.text = s.text || DeclaresText(type);
        s.number = s.number || DeclaresNumber(type);
      }
    };
    // Lock errors are told apart by SQLite's exact message, because they must propagate rather
    // than start the one-by-one fallback.
    const auto locked = [](const Error& e) { return e.message() == "database is locked"; };
    try {
      // Every table and view in one statement ...
      learn(Execute("select p.name, p.type from sqlite_master m, pragma_table_info(m.name) p "
                    "where m.type in ('table','view')",
                    {}));
    } catch (const Error& e) {
      if (locked(e)) throw;  // waited for once is enough
      // ... unless a view no longer compiles: it declares nothing, the
      // others are asked one by one.
      seen.clear();
      QueryResult objects = Execute("select name from sqlite_master where type in ('table','view')", {});
      for (std::size_t r = 0; r < objects.RowCount(); ++r) {
        try {
          learn(Execute("select name, type from pragma_table_info(" + Quoted(objects.At(r, 0).AsText()) + ")", {}));
        } catch (const Error& e) {
          if (locked(e)) throw;
        }
      }
    }
    columnKinds_.emplace();
    // Names are merged across every table and view. A name declared as text in one place and as a
    // number in another, or as neither anywhere, becomes Unknown. Example: VARCHAR(20) in one
    // table and INT in another sets both flags, giving Unknown.
    for (const auto& [name, s] : seen)
      (*columnKinds_)[name] = s.text == s.number ? ColumnKind::Unknown : s.text ? ColumnKind::Text : ColumnKind::Number;
  }
  auto it = columnKinds_->find(LowerCase(column));
  return it == columnKinds_->end() ? ColumnKind::Unknown : it->second;
}

bool HostConnection::IndexLeadsWith(std::string_view table, std::string_view expression) {
  // Learnt once per connection. Indexes whose sql is null are left out, an empty leading key is
  // not recorded, and entries are keyed by the lower-cased table name.
  if (!indexKeys_) {
    indexKeys_.emplace();
    QueryResult indexes =
        Execute("select tbl_name, sql from sqlite_master where type = 'index' and sql is not null", {});
    for (std::size_t r = 0; r < indexes.RowCount(); ++r) {
      const std::string name = indexes.At(r, 0).AsText();
      std::string key = IndexLeadingKey(indexes.At(r, 1).AsText(), name);
      if (!key.empty()) (*indexKeys_)[LowerCase(name)].push_back(std::move(key));
    }
  }
  auto it = indexKeys_->find(LowerCase(table));
  if (it == indexKeys_->end()) return false;
  // The expression is normalised by IndexKey and must equal a recorded key exactly.
  const std::string key = IndexKey(expression);
  for (const std::string& k : it->second)
    if (k == key) return true;
  return false;
}

}  // namespace talven
