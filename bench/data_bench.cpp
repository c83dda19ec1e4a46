// The data layer against its targets on this machine:
// - the level-0 room list of 10,000 rooms opened, sorted by two columns and
//   filtered: within 300 ms;
// - the candidate and merged-room queries of every room of a 100-room test
//   centre of 3,000 candidates: within 500 ms on SQLite;
// - the organisation tree of a national database (31 provinces, 124 cities,
//   1,240 centres; 157 queries) within 2 ms of processor time, on a
//   connection that has read its schema already (as the window's start-up
//   has); against the same rows in one scan of the table.
// Each figure is also given as a ratio to a baseline measured in the same
// process: the same SQL run through the sqlite3 library directly, every row
// stepped and every column read, without the data layer.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "base/text.h"
#include "data/dataset.h"
#include "data/sql_text.h"
#include "support/fixture.h"
#include "support/module_queries.h"
#include "tree/build_org_tree.h"

namespace talven {
namespace {

using Clock = std::chrono::steady_clock;

struct Installation {
  test::TempDir dir;
  demo::DemoSummary summary;
};

// A demo installation of the given size, written once.
const Installation& Demo(int provinces, int centresPerCity, int roomsPerCentre, int candidatesPerRoom) {
  static std::map<std::vector<int>, std::unique_ptr<Installation>> made;
  auto& it = made[{provinces, centresPerCity, roomsPerCentre, candidatesPerRoom}];
  if (!it) {
    it = std::make_unique<Installation>();
    it->summary =
        demo::WriteDemoInstallation(test::DemoSize(it->dir.path(), provinces, centresPerCity, roomsPerCentre,
                                                   candidatesPerRoom));
  }
  return *it;
}

// 5 provinces x 4 cities x 5 centres x 100 rooms.
const Installation& TenThousandRooms() { return Demo(5, 5, 100, 4); }
// The first centre has 100 rooms of 30 candidates.
const Installation& HundredRoomCentre() { return Demo(1, 1, 100, 30); }

// Runs an SQL text (UTF-8, already in SQLite's dialect, "?" bound to texts)
// straight through the sqlite3 library and reads every column of every row.
std::size_t RawRun(sqlite3* db, const std::string& sql, const std::vector<std::string>& params) {
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  for (std::size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
  std::size_t cells = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) cells += sqlite3_column_bytes(stmt, c) >= 0 ? 1 : 0;
  sqlite3_finalize(stmt);
  return cells;
}

// The median time of a few runs of f, in seconds.
template <typename F>
double Median(F f) {
  std::vector<double> times;
  for (int i = 0; i < 7; ++i) {
    auto start = Clock::now();
    f();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Sets the per-iteration time in ms, the target and the ratio to the baseline.
void Report(benchmark::State& state, double seconds, double baseline, double targetMs) {
  const double ms = seconds * 1000 / static_cast<double>(state.iterations());
  state.counters["ms"] = ms;
  state.counters["target_ms"] = targetMs;
  state.counters["x_raw_sqlite"] = ms / (baseline * 1000);
}

void RoomList(benchmark::State& state, const char* route) {
  const Installation& it = TenThousandRooms();
  const std::string path = it.summary.databasePath;
  auto connection = HostConnection::Open(std::string(route) == "odbc" ? test::OdbcUrl(path) : test::SqliteUrl(path));
  const std::string adapted = GbkToUtf8(connection->DatabaseText(test::RoomListQuery(0))).str();
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const double baseline = Median([&] { benchmark::DoNotOptimize(RawRun(raw, adapted, {})); });
  double seconds = 0;
  int rooms = 0, kept = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    DataSet list(connection.get());
    list.SetCommandText(test::RoomListQuery(0));
    list.Open();
    list.SetSort("考生人数 DESC, 笔试考场号 ASC"_gbk);
    list.SetFilter("考生人数 > 3 and 级别语言 <> null"_gbk);
    list.SetFiltered(true);
    kept = list.RecordCount();
    list.SetFiltered(false);
    rooms = list.RecordCount();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  sqlite3_close(raw);
  Report(state, seconds, baseline, 300);
  state.counters["rooms"] = rooms;
  state.counters["kept"] = kept;
}

void CentreQueries(benchmark::State& state, const char* route) {
  const Installation& it = HundredRoomCentre();
  const std::string path = it.summary.databasePath;
  auto connection = HostConnection::Open(std::string(route) == "odbc" ? test::OdbcUrl(path) : test::SqliteUrl(path));
  DataSet list(connection.get());
  list.SetCommandText(test::RoomListQuery(3));
  list.SetParam("DM", Variant(it.summary.firstCentre));
  list.Open();
  std::vector<std::string> rooms;
  for (; !list.Eof(); list.Next()) rooms.push_back(list.FieldByName("笔试考场号"_gbk).AsString());

  const std::string candidateSql = GbkToUtf8(connection->DatabaseText(ToPositional(test::kCandidateQuery).text)).str();
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const std::string& dm = it.summary.firstCentre;
  const double baseline = Median([&] {
    for (const std::string& room : rooms) {
      RawRun(raw, candidateSql, {dm, room, dm, dm, room, dm, dm, room});
      RawRun(raw, GbkToUtf8(test::MergedRoomQuery(room, dm)).str(), {});
    }
  });

  double seconds = 0;
  int candidates = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    DataSet reportSet(connection.get()), tempSet(connection.get());
    candidates = 0;
    for (const std::string& room : rooms) {
      reportSet.Close();
      reportSet.SetCommandText(test::kCandidateQuery);
      for (const char* name : {"DM", "DM1", "DM2", "DM3", "DM4"}) reportSet.SetParam(name, Variant(dm));
      for (const char* name : {"KCH", "KCH1", "KCH2"}) reportSet.SetParam(name, Variant(room));
      reportSet.Open();
      tempSet.Close();
      tempSet.SetCommandText(test::MergedRoomQuery(reportSet.FieldByName("kch").AsString(), dm));
      tempSet.Open();
      for (reportSet.First(); !reportSet.Eof(); reportSet.Next()) ++candidates;
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  sqlite3_close(raw);
  Report(state, seconds, baseline, 500);
  state.counters["rooms"] = static_cast<double>(rooms.size());
  state.counters["candidates"] = candidates;
}

double ProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void OrganisationTree(benchmark::State& state, const char* route) {
  const Installation& it = Demo(31, 10, 1, 1);
  const std::string path = it.summary.databasePath;
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  RawRun(raw, "select 1 from t_version", {});
  std::vector<double> floor;
  for (int i = 0; i < 9; ++i) {
    const double start = ProcessorSeconds();
    benchmark::DoNotOptimize(RawRun(raw, "select jb, dm, dwmc, szds from t_scbjg order by jb, dm", {}));
    floor.push_back(ProcessorSeconds() - start);
  }
  sqlite3_close(raw);
  std::sort(floor.begin(), floor.end());
  std::vector<double> times;
  std::size_t nodes = 0;
  for (auto _ : state) {
    // A new connection each time, as at start: no statement prepared yet,
    // no column kinds learnt; the schema read by a first query.
    auto connection = HostConnection::Open(std::string(route) == "odbc" ? test::OdbcUrl(path) : test::SqliteUrl(path));
    connection->Run("select dbversion from t_version");
    OrgTree tree;
    const double start = ProcessorSeconds();
    BuildOrgTree(tree, connection.get());
    times.push_back(ProcessorSeconds() - start);
    nodes = tree.InTreeOrder().size();
  }
  std::sort(times.begin(), times.end());
  const double ms = times[times.size() / 2] * 1000;
  state.counters["median_ms"] = ms;
  state.counters["target_ms"] = 2;
  state.counters["floor_ms"] = floor[floor.size() / 2] * 1000;
  state.counters["x_floor"] = ms / (floor[floor.size() / 2] * 1000);
  state.counters["nodes"] = static_cast<double>(nodes);
}

BENCHMARK_CAPTURE(RoomList, sqlite, "sqlite")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(RoomList, odbc, "odbc")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(CentreQueries, sqlite, "sqlite")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(CentreQueries, odbc, "odbc")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(OrganisationTree, sqlite, "sqlite")->Unit(benchmark::kMillisecond)->Iterations(21);

}  // namespace
}  // namespace talven

BENCHMARK_MAIN();
