#include "data/host_connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/error.h"
#include "base/text.h"
#include "data/dataset.h"
#include "data/qt_sql_connection.h"
#include "support/fixture.h"
#include "support/module_queries.h"

namespace talven {
namespace {

using test::TempDir;

TEST(HostConnection, UrlsThatCannotBeOpenedFailWithAClearMessage) {
  InstallOdbcRoute();
  TempDir dir;
  const std::string missing = dir.File("none.db");
  EXPECT_EQ(ErrorOf([&] { HostConnection::Open("sqlite:" + missing); }), "Database file not found: " + missing);
  EXPECT_FALSE(std::filesystem::exists(missing));  // no empty database in its place
  EXPECT_EQ(ErrorOf([] { HostConnection::Open("mysql:x"); }),
            "Unknown connection URL 'mysql:x' (expected sqlite:PATH or odbc:CONNECTION-STRING)");
  EXPECT_EQ(ErrorOf([] { HostConnection::Open("odbc:DSN=x;?dialect=oracle"); }),
            "Unknown dialect 'oracle' in the connection URL (known: mssql, sqlite)");
  EXPECT_EQ(ErrorOf([] { HostConnection::Open("odbc:DSN=x;?mode=ro"); }),
            "Unknown option 'mode=ro' in the connection URL (known: dialect)");
  // The driver's own message for a data source that does not exist.
  std::string message = ErrorOf([] { HostConnection::Open("odbc:DRIVER={No Such Driver};Database=x;"); });
  EXPECT_NE(message.find("No Such Driver"), std::string::npos) << message;
}

TEST(HostConnection, TheDialectOptionDecidesWhetherTheTextIsAdapted) {
  TempDir dir;
  const std::string db = dir.File("x.db");
  test::MakeDatabase(db, "create table t (kddm varchar(6), bskch varchar(8)); insert into t values ('3201', '1401');");
  const std::string sql = "select left(kddm,2)+bskch from t";
  auto adapted = HostConnection::Open(test::OdbcUrl(db));
  EXPECT_EQ(adapted->Dialect(), SqlDialect::Sqlite);
  EXPECT_EQ(adapted->Route(), "odbc");
  EXPECT_EQ(adapted->DatabaseText(sql), "select substr(kddm, 1, 2)||bskch from t");
  EXPECT_EQ(adapted->Run(sql).At(0, 0), Variant("321401"));
  // Without the option the text goes to the data source as written (as a
  // SQL Server would take it): SQLite rejects it.
  auto plain = HostConnection::Open("odbc:DRIVER={SQLite3};Database=" + db + ";");
  EXPECT_EQ(plain->Dialect(), SqlDialect::SqlServer);
  EXPECT_EQ(plain->DatabaseText(sql), sql);
  EXPECT_THROW(plain->Run(sql), Error);
}

// Every value a data set hands out, for comparing the two routes.
struct Snapshot {
  std::vector<FieldDef> fields;
  std::vector<Variant> cells;
};

Snapshot Take(HostConnection& connection, const std::string& sql,
              const std::vector<std::pair<std::string, std::string>>& params) {
  DataSet ds(&connection);
  ds.SetCommandText(sql);
  for (const auto& [name, value] : params) ds.SetParam(name, Variant(value));
  ds.Open();
  Snapshot s{ds.FieldDefs(), {}};
  for (; !ds.Eof(); ds.Next())
    for (int c = 0; c < ds.FieldCount(); ++c) s.cells.push_back(ds.Fields(c).Value());
  return s;
}

TEST(HostConnection, BothRoutesAnswerEveryQueryOfTheModuleWithTheSameRows) {
  const demo::DemoSummary& demo = test::SmallDemo();
  auto sqlite = HostConnection::Open(test::SqliteUrl(demo.databasePath));
  auto odbc = HostConnection::Open(test::OdbcUrl(demo.databasePath));
  const std::string centre = demo.firstCentre;
  const std::string city = centre.substr(0, 4);
  struct Query {
    std::string sql;
    std::vector<std::pair<std::string, std::string>> params;
  };
  std::vector<Query> queries = {
      {test::kSettingsQuery, {}},
      {test::kPhotoRuleQuery, {}},
      {test::kVersionQuery, {}},
      {test::kTreeRootQuery, {}},
      {test::kProvincesQuery, {}},
      {test::kCitiesQuery, {{"dm", centre.substr(0, 2) + "%"}}},
      {test::kCentresQuery, {{"dsdm", city}}},
      {test::RoomListQuery(0), {}},
      {test::RoomListQuery(1), {{"DM", centre.substr(0, 2)}}},
      {test::RoomListQuery(2), {{"DM", city}}},
      {test::RoomListQuery(3), {{"DM", centre}}},
      {test::MergedRoomQuery("", centre), {}},
  };
  // The candidate and merged-room queries for every room of the first
  // centre: ordinary rooms, the host room, the empty room, the room of an
  // unlisted level-language.
  Snapshot rooms = Take(*sqlite, test::RoomListQuery(3), {{"DM", centre}});
  const std::size_t width = rooms.fields.size();
  ASSERT_GE(rooms.cells.size() / width, 4u);
  std::size_t withCandidates = 0;
  for (std::size_t r = 0; r < rooms.cells.size() / width; ++r) {
    const std::string room = rooms.cells[r * width + 2].AsText();
    std::vector<std::pair<std::string, std::string>> params;
    for (const char* name : {"DM", "DM1", "DM2", "DM3", "DM4"}) params.emplace_back(name, centre);
    for (const char* name : {"KCH", "KCH1", "KCH2"}) params.emplace_back(name, room);
    queries.push_back({test::kCandidateQuery, params});
    queries.push_back({test::MergedRoomQuery(room, centre), {}});
    withCandidates += Take(*sqlite, test::kCandidateQuery, params).cells.empty() ? 0 : 1;
  }
  EXPECT_EQ(withCandidates, rooms.cells.size() / width - 1);  // all but the empty room

  for (const Query& q : queries) {
    SCOPED_TRACE(GbkToUtf8(q.sql).str());
    Snapshot a = Take(*sqlite, q.sql, q.params);
    Snapshot b = Take(*odbc, q.sql, q.params);
    ASSERT_EQ(a.fields.size(), b.fields.size());
    for (std::size_t c = 0; c < a.fields.size(); ++c) {
      EXPECT_EQ(a.fields[c].name, b.fields[c].name);
      EXPECT_EQ(a.fields[c].kind, b.fields[c].kind) << GbkToUtf8(a.fields[c].name).str();
    }
    ASSERT_EQ(a.cells.size(), b.cells.size());
    for (std::size_t i = 0; i < a.cells.size(); ++i)
      EXPECT_EQ(a.cells[i], b.cells[i]) << GbkToUtf8(a.cells[i].AsText()).str() << " / " << GbkToUtf8(b.cells[i].AsText()).str();
  }
}

// The tree's queries, the rooms of a city and every room's candidate query
// seek their keys on the demo's indexes (no table of the tree or of the
// merged rooms read whole for a city or a room; the only scan is of the
// candidate query's own union), and answer what the same texts answer
// without the rewrite that the index of the merged rooms allows.
TEST(HostConnection, TheModuleQueriesSeekTheirKeysAndKeepTheirRows) {
  const demo::DemoSummary& demo = test::SmallDemo();
  TempDir dir;
  const std::string unindexed = dir.File("unindexed.db");
  std::filesystem::copy_file(demo.databasePath, unindexed);
  HostConnection::Open(test::SqliteUrl(unindexed))->Run("drop index ix_bshhkc_room");
  auto seeking = HostConnection::Open(test::SqliteUrl(demo.databasePath));
  auto plain = HostConnection::Open(test::SqliteUrl(unindexed));
  EXPECT_NE(seeking->DatabaseText(test::kCandidateQuery).find("case when exists"), std::string::npos);
  EXPECT_NE(plain->DatabaseText(test::kCandidateQuery).find("not in"), std::string::npos);

  using Params = std::vector<std::pair<std::string, std::string>>;
  std::vector<std::pair<std::string, Params>> queries = {{test::kTreeRootQuery, {}}, {test::kProvincesQuery, {}}};
  for (std::size_t p = 0; p < 2; ++p) {
    const std::string province = p == 0 ? demo.firstCentre.substr(0, 2) : "99";
    queries.push_back({test::kCitiesQuery, {{"dm", province + "%"}}});
    for (int c = 1; c <= 5; ++c) {
      const std::string city = province + (c < 10 ? "0" : "") + std::to_string(c);
      queries.push_back({test::kCentresQuery, {{"dsdm", city}}});
      queries.push_back({test::RoomListQuery(2), {{"DM", city}}});
    }
  }
  Snapshot rooms = Take(*seeking, test::RoomListQuery(0), {});
  const std::size_t width = rooms.fields.size();
  ASSERT_GE(rooms.cells.size() / width, 20u);
  for (std::size_t r = 0; r < rooms.cells.size() / width; ++r) {
    const std::string centre = rooms.cells[r * width].AsText();
    const std::string room = rooms.cells[r * width + 2].AsText();
    Params params;
    for (const char* name : {"DM", "DM1", "DM2", "DM3", "DM4"}) params.emplace_back(name, centre);
    for (const char* name : {"KCH", "KCH1", "KCH2"}) params.emplace_back(name, room);
    queries.push_back({test::kCandidateQuery, params});
    queries.push_back({test::MergedRoomQuery(room, centre), {}});
  }
  std::size_t rows = 0;
  for (const auto& [sql, params] : queries) {
    SCOPED_TRACE(GbkToUtf8(sql).str());
    Snapshot plan = Take(*seeking, "explain query plan " + sql, params);
    const std::size_t columns = plan.fields.size();
    for (std::size_t i = columns - 1; i < plan.cells.size(); i += columns) {
      const std::string step = plan.cells[i].AsText();
      // "SCAN a" without an index is the walk over the union's rows.
      if (step.starts_with("SCAN ")) {
        EXPECT_EQ(step, "SCAN a");
      }
    }
    Snapshot a = Take(*seeking, sql, params);
    Snapshot b = Take(*plain, sql, params);
    EXPECT_EQ(a.cells, b.cells);
    rows += a.cells.size();
  }
  EXPECT_GT(rows, 1000u);
}

// Texts compare as SQL Server compares them, ignoring trailing blanks, on
// both routes: in a where clause, an "in" and joins, also joins that SQLite
// would run through a Bloom filter (an automatic index; an index of a table
// with statistics), which would compare the padded bytes.
TEST(HostConnection, TextComparisonsIgnoreTrailingBlanksOnBothRoutes) {
  TempDir dir;
  const std::string db = dir.File("padded.db");
  test::MakeDatabase(db, R"sql(
create table rooms (code varchar(8) collate rtrim primary key, place text);
create table seats (code varchar(8), n int);
create table plain (code varchar(8), place text);
create table numbers (value int);
insert into numbers with recursive n(v) as (select 1 union all select v + 1 from n where v < 20000) select v from n;
insert into rooms select '14' || value || '   ', 'room ' || value from numbers where value <= 300;
insert into plain select '14' || value || '  ', 'room ' || value from numbers where value <= 300;
insert into seats select '14' || (value % 200 + 1), value from numbers;
analyze;
)sql");
  for (const std::string& url : {test::SqliteUrl(db), test::OdbcUrl(db)}) {
    SCOPED_TRACE(url);
    auto c = HostConnection::Open(url);
    EXPECT_EQ(c->Run("select count(*) from plain where code = ?", {Variant("141")}).At(0, 0), Variant(std::int64_t{1}));
    EXPECT_EQ(c->Run("select count(*) from plain where code in ('141', '142 ') and code <> '141'").At(0, 0),
              Variant(std::int64_t{1}));
    // An automatic index over a column without collation, and a Bloom filter
    // over the index of a table with statistics.
    EXPECT_EQ(c->Run("select count(*) from seats s join plain p on s.code = p.code").At(0, 0),
              Variant(std::int64_t{20000}));
    EXPECT_EQ(c->Run("select count(*) from seats s, rooms r where s.code = r.code and r.place like 'room%'").At(0, 0),
              Variant(std::int64_t{20000}));
  }
}

TEST(HostConnection, ColumnKindsFollowTheDeclaredTypes) {
  TempDir dir;
  const std::string db = dir.File("kinds.db");
  test::MakeDatabase(db,
                     "create table t (a varchar(6), b nvarchar(10), c int, d float, e text, f datetime, g "
                     "numeric(5,1), h char(2), i nchar(2), j bigint);"
                     "insert into t values ('x', 'y', 1, 1.5, 'z', '2025-03-29 09:00:00', 2.5, 'ab', 'cd', 7);");
  auto connection = HostConnection::Open(test::SqliteUrl(db));
  QueryResult r = connection->Run("select t.*, c+1 as cc, a||b as ab from t");
  const FieldKind expected[] = {FieldKind::String,  FieldKind::WideString, FieldKind::Integer, FieldKind::Float,
                                FieldKind::String,  FieldKind::DateTime,   FieldKind::Float,   FieldKind::String,
                                FieldKind::WideString, FieldKind::Integer, FieldKind::Integer, FieldKind::String};
  ASSERT_EQ(r.fields.size(), std::size(expected));
  for (std::size_t c = 0; c < r.fields.size(); ++c) EXPECT_EQ(r.fields[c].kind, expected[c]) << r.fields[c].name;
  const Variant when = Variant::FromDateTime(EncodeDate(2025, 3, 29) + EncodeTime(9, 0, 0, 0));
  EXPECT_EQ(r.At(0, 5), when);
  EXPECT_EQ(r.At(0, 6), Variant(2.5));
  // A date-time parameter goes in the form SQLite keeps date-times in.
  EXPECT_EQ(connection->Run("select count(*) from t where f = ?", {when}).At(0, 0), Variant(std::int64_t{1}));
}

// A column without a declared type keeps the kind an earlier run showed
// while its statement stays prepared: one run for every room of a centre,
// between one text a room, keeps it (the cache lets go of the least used).
TEST(HostConnection, AStatementInSteadyUseStaysPreparedAmongOneTextARoom) {
  TempDir dir;
  const std::string db = dir.File("steady.db");
  test::MakeDatabase(db, "create table t (room varchar(4), n int); insert into t values ('0001', 5);");
  auto connection = HostConnection::Open(test::SqliteUrl(db));
  const std::string steady = "select max(n) + 0 as m from t where room = ?";
  EXPECT_EQ(connection->Run(steady, {Variant("0001")}).fields[0].kind, FieldKind::Integer);
  for (int room = 1; room <= 100; ++room) {
    connection->Run("select * from t where room = '" + std::to_string(room) + "'");
    // No row: the kind is the one the statement showed before.
    EXPECT_EQ(connection->Run(steady, {Variant("none")}).fields[0].kind, FieldKind::Integer) << room;
  }
}

// Texts that differ only in the literals of their where clause run as one
// statement with the literals bound beside the given values, unless a
// column has no declared type: its kind belongs to the text.
TEST(HostConnection, LiteralsOfAWhereClauseRunAsValuesOfOneStatement) {
  TempDir dir;
  const std::string db = dir.File("literals.db");
  test::MakeDatabase(db,
                     "create table t (room varchar(4) collate rtrim, centre varchar(6), n int, loose);"
                     "insert into t values ('0001', '110101', 5, 7), ('0002', '110101', 6, null), ('0001', '1102', 8, 'x');");
  auto connection = HostConnection::Open(test::SqliteUrl(db));
  const auto rooms = [&](const std::string& sql, const std::vector<Variant>& params) {
    QueryResult r = connection->Run(sql, params);
    std::string out;
    for (std::size_t row = 0; row < r.RowCount(); ++row) out += r.At(row, 0).AsText() + r.At(row, 1).AsText() + ";";
    return out;
  };
  EXPECT_EQ(rooms("select room, n from t where centre = '110101' and room = '0001  ' order by n", {}), "00015;");
  EXPECT_EQ(rooms("select room, n from t where centre = '110101' and room = '0002' order by n", {}), "00026;");
  EXPECT_EQ(rooms("select room, n from t where centre = ? and room = 'it''s' or n > ? order by n",
                  {Variant("110101"), Variant(5)}),
            "00026;00018;");
  EXPECT_EQ(rooms("select room, n from t where n < ? and centre = '1102' or room = ?", {Variant(6)}), "");
  // The undeclared column shows the kind of its first row; without rows,
  // the kind this text showed before, and no other text's.
  EXPECT_EQ(connection->Run("select loose from t where room = '0001' and centre = '110101'").fields[0].kind,
            FieldKind::Integer);
  EXPECT_EQ(connection->Run("select loose from t where room = '0009' and centre = '110101'").fields[0].kind,
            FieldKind::String);
}

TEST(HostConnection, TextsAndParametersCrossAsGbkOnBothRoutes) {
  TempDir dir;
  const std::string db = dir.File("text.db");
  test::MakeDatabase(db, "create table t (name varchar(20), code varchar(4));"
                         "insert into t values ('南京市', '3201'); insert into t values ('徐州市', '3203');");
  for (const std::string& url : {test::SqliteUrl(db), test::OdbcUrl(db)}) {
    SCOPED_TRACE(url);
    auto connection = HostConnection::Open(url);
    QueryResult r = connection->Run("select code, name 名称 from t where name=?"_gbk, {Variant("徐州市"_gbk)});
    ASSERT_EQ(r.RowCount(), 1u);
    EXPECT_EQ(r.fields[1].name, "名称"_gbk);
    EXPECT_EQ(r.At(0, 0), Variant("3203"));
    EXPECT_EQ(r.At(0, 1), Variant("徐州市"_gbk));
  }
}

TEST(HostConnection, AStatementRunsAgainWithNewValuesAlsoAfterAFailure) {
  TempDir dir;
  const std::string db = dir.File("again.db");
  test::MakeDatabase(db, "create table t (name varchar(20), code varchar(4));"
                         "insert into t values ('南京市', '3201'); insert into t values ('徐州市', '3203');"
                         "create table u (code varchar(4) primary key);");
  for (const std::string& url : {test::SqliteUrl(db), test::OdbcUrl(db)}) {
    SCOPED_TRACE(url);
    auto connection = HostConnection::Open(url);
    const std::string select = "select name from t where code=?";
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(connection->Run(select, {Variant("3201")}).At(0, 0), Variant("南京市"_gbk));
      EXPECT_EQ(connection->Run(select, {Variant("3203")}).At(0, 0), Variant("徐州市"_gbk));
      EXPECT_EQ(connection->Run(select, {Variant("9999")}).RowCount(), 0u);
    }
    const std::string insert = "insert into u values (?)";
    connection->Run(insert, {Variant(url.substr(0, 4))});
    EXPECT_NE(ErrorOf([&] { connection->Run(insert, {Variant(url.substr(0, 4))}); }), "(no error)");
    connection->Run(insert, {Variant(url.substr(0, 3))});
    // A table changed under a prepared statement.
    connection->Run("drop table u");
    EXPECT_NE(ErrorOf([&] { connection->Run(insert, {Variant("x")}); }), "(no error)");
    connection->Run("create table u (code varchar(4) primary key)");
    connection->Run(insert, {Variant("x")});
    EXPECT_EQ(connection->Run("select count(*) from u").At(0, 0), Variant(std::int64_t{1}));
  }
}

// What a prepared statement learnt of its columns follows the schema: a
// column added under it is in the next result. The kinds that adaptations
// ask for are learnt also beside a view that no longer compiles.
TEST(HostConnection, ColumnsFollowTheSchemaAndAViewThatNoLongerCompilesDeclaresNothing) {
  TempDir dir;
  const std::string db = dir.File("schema.db");
  test::MakeDatabase(db, "create table t (kddm varchar(6), bskch varchar(8)); insert into t values ('3201', '1401');"
                         "create table u (x int); create view v as select x from u; drop table u;");
  auto connection = HostConnection::Open(test::SqliteUrl(db));
  EXPECT_EQ(connection->Run("select * from t").fields.size(), 2u);
  connection->Run("alter table t add column n int");
  QueryResult r = connection->Run("select * from t");
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(r.fields[2].name, "n");
  EXPECT_EQ(r.fields[2].kind, FieldKind::Integer);
  // Two texts joined with "+", known as texts from their table.
  EXPECT_EQ(connection->Run("select kddm+bskch from t").At(0, 0), Variant("32011401"));
}

// Reads together see one state of the database: in a database another
// connection writes to (in WAL mode, so the writer need not wait), what was
// read stays until the outermost scope ends; a transaction the host holds
// open stays open.
TEST(HostConnection, ReadsTogetherSeeOneStateOfTheDatabase) {
  TempDir dir;
  const std::string db = dir.File("together.db");
  test::MakeDatabase(db, "pragma journal_mode=wal; create table t (a int); insert into t values (1);");
  auto reader = HostConnection::Open(test::SqliteUrl(db));
  auto writer = HostConnection::Open(test::SqliteUrl(db));
  const std::string count = "select count(*) from t";
  const Variant one(std::int64_t{1}), two(std::int64_t{2}), three(std::int64_t{3});
  {
    const ReadingTogether outer(reader.get());
    EXPECT_EQ(reader->Run(count).At(0, 0), one);
    {
      const ReadingTogether inner(reader.get());
      writer->Run("insert into t values (2)");
      EXPECT_EQ(reader->Run(count).At(0, 0), one);
    }
    EXPECT_EQ(reader->Run(count).At(0, 0), one);
  }
  EXPECT_EQ(reader->Run(count).At(0, 0), two);
  reader->Run("begin");
  {
    const ReadingTogether reading(reader.get());
    EXPECT_EQ(reader->Run(count).At(0, 0), two);
  }
  writer->Run("insert into t values (3)");
  EXPECT_EQ(reader->Run(count).At(0, 0), two);
  reader->Run("commit");
  EXPECT_EQ(reader->Run(count).At(0, 0), three);
  const ReadingTogether nothing(nullptr);
}

TEST(HostConnection, AClosedOrBrokenConnectionFailsEveryQuery) {
  TempDir dir;
  const std::string db = dir.File("lost.db");
  test::MakeDatabase(db, "create table t (a int); insert into t values (1);");
  for (const std::string& url : {test::SqliteUrl(db), test::OdbcUrl(db)}) {
    SCOPED_TRACE(url);
    auto connection = HostConnection::Open(url);
    DataSet ds(connection.get());
    ds.SetCommandText("select a from t");
    ds.Open();
    connection->Close();
    EXPECT_FALSE(connection->Connected());
    // The fetched rows stay; a new query fails.
    EXPECT_EQ(ds.Fields(0).AsInteger(), 1);
    ds.Close();
    EXPECT_EQ(ErrorOf([&] { ds.Open(); }), "The host connection is closed");
    EXPECT_FALSE(ds.Active());
  }
  // A database file that is no longer a database (a lost volume, a file
  // overwritten behind the connection's back).
  auto connection = HostConnection::Open(test::SqliteUrl(db));
  std::ofstream(db, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
  EXPECT_EQ(ErrorOf([&] { connection->Run("select a from t"); }), "the exam database is damaged (file is not a database)");
}

}  // namespace
}  // namespace talven
