/*
 * Tests the demo installation writer and the database it makes. The checks cover the tables and
 * views a module reads, data holding the cases its sheets meet, byte-identical output for the same
 * seed, the older schema's centre codes, and refusal of bad options. Most checks run SQL through
 * the Rows helper and compare whole rows as text. The shared demo comes from test::SmallDemo,
 * while tests needing their own options write into a temporary directory.
 */
#include "data/demo/demo_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/error.h"
#include "base/jpeg.h"
#include "base/text.h"
#include "data/dataset.h"
#include "data/settings.h"
#include "support/fixture.h"
#include "support/module_queries.h"

namespace talven {
namespace {

using test::ReadFile;

namespace fs = std::filesystem;

// Rows of a query as texts joined by "|".
std::vector<std::string> Rows(HostConnection& c, const std::string& sql, const std::vector<Variant>& params = {}) {
  // Each cell is read as text and converted from GBK to UTF-8, so a row holding 1 and 2 becomes
  // "1|2" and expected values are plain UTF-8 literals.
  QueryResult r = c.Run(sql, params);
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < r.RowCount(); ++i) {
    std::string row;
    for (std::size_t k = 0; k < r.fields.size(); ++k) {
      if (k) row += '|';
      row += GbkToUtf8(r.At(i, k).AsText()).str();
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(DemoDb, HasEveryTableAndViewTheModuleReads) {
  auto c = HostConnection::Open(test::SqliteUrl(test::SmallDemo().databasePath));
  // Each object's type must match sqlite_master, and each listed column must exist; extra columns
  // are allowed.
  const std::map<std::string, std::pair<std::string, std::vector<std::string>>> objects = {
      {"t_setting", {"table", {"ParamName", "ParamValue"}}},
      {"t_version", {"table", {"dbversion"}}},
      {"t_scbjg", {"table", {"jb", "dwmc", "dm2"}}},
      {"v_ssjg", {"view", {"dm", "dwmc"}}},
      {"v_dsjg", {"view", {"dm", "dwmc"}}},
      {"v_kdjg", {"view", {"dm", "dwmc", "szds"}}},
      {"v_bskc", {"view", {"kddm", "bskch", "ksrs", "mbh"}}},
      {"Tc_jbyy", {"table", {"jbyydm", "jbyy", "bssj"}}},
      {"v_ksxx", {"view", {"kd", "jb", "zkzh", "bmh", "xm", "sfzh", "kch", "wzh", "blcjzl"}}},
      {"t_bskcsy", {"table", {"kddm", "bskch", "kcwz"}}},
      {"t_bshhkc", {"table", {"kddm", "bskch", "hhkch"}}},
  };
  for (const auto& [name, expected] : objects) {
    // Exactly one row is expected, so a missing object gives an empty vector and fails here.
    EXPECT_EQ(Rows(*c, "select type from sqlite_master where name='" + name + "'"),
              std::vector<std::string>{expected.first})
        << name;
    std::set<std::string> columns;
    for (const std::string& row : Rows(*c, "select name from pragma_table_info('" + name + "')")) columns.insert(row);
    for (const std::string& column : expected.second) EXPECT_TRUE(columns.count(column)) << name << "." << column;
  }
}

TEST(DemoDb, ItsDataHoldsTheCasesTheSheetsMeet) {
  const demo::DemoSummary& demo = test::SmallDemo();
  auto c = HostConnection::Open(test::SqliteUrl(demo.databasePath));
  TSysSetting s(c.get());
  EXPECT_EQ(s.jb, 3);
  EXPECT_EQ(s.dm, demo.firstCentre);
  EXPECT_EQ(s.kc, demo::kDemoPhotoSubfolder);
  EXPECT_EQ(s.date, "2025-03-29");
  EXPECT_EQ(s.time, "9:00");
  EXPECT_EQ(Rows(*c, test::kPhotoRuleQuery), std::vector<std::string>{"0"});
  EXPECT_EQ(ProbeSchemaVersion(c.get()), 2);
  // The schema-2 demo must give every dm in v_kdjg the same length, 6.
  EXPECT_EQ(Rows(*c, "select distinct length(dm) from v_kdjg"), std::vector<std::string>{"6"});
  EXPECT_EQ(Rows(*c, "select count(*) from v_ksxx"), std::vector<std::string>{std::to_string(demo.candidates)});

  // Identity numbers: 18 characters with a valid check character.
  for (const std::string& id : Rows(*c, "select sfzh from v_ksxx")) {
    // ASSERT ends the test on a wrong length, so the loop below never indexes past a short id.
    ASSERT_EQ(id.size(), 18u) << id;
    static const int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    // The first 17 characters are digits, each multiplied by its weight. The sum modulo 11 picks
    // the expected last character from the string, so a remainder of 2 must give X.
    for (int i = 0; i < 17; ++i) sum += (id[static_cast<std::size_t>(i)] - '0') * weights[i];
    EXPECT_EQ(id[17], "10X98765432"[sum % 11]) << id;
  }
  // Every listed room counts its candidates (a host room those merged into
  // it) and has its details; rooms merged away are not listed.
  EXPECT_EQ(Rows(*c, "select count(*) from v_bskc r where ksrs <> (select count(*) from v_ksxx k where k.kd=r.kddm and "
                     "(k.kch=r.bskch or k.kch in (select bskch from t_bshhkc h where h.kddm=r.kddm and "
                     "h.hhkch=r.bskch)))"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(Rows(*c, "select count(*) from v_bskc r where not exists (select 1 from t_bskcsy d where d.kddm=r.kddm "
                     "and d.bskch=r.bskch)"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(Rows(*c, "select count(*) from t_bshhkc h join v_bskc r on r.kddm=h.kddm and r.bskch=h.bskch"),
            std::vector<std::string>{"0"});
  // The data must hold at least two merged rooms and at least one blcjzl '1' candidate, and no
  // blcjzl may be null.
  EXPECT_GE(demo.mergedRooms, 2);
  EXPECT_NE(Rows(*c, "select count(*) from v_ksxx where blcjzl='1'")[0], "0");
  EXPECT_EQ(Rows(*c, "select count(*) from v_ksxx where blcjzl is null")[0], "0");

  // The first centre's room list: an empty room and a room whose
  // level-language Tc_jbyy does not know (listed with an empty name).
  DataSet rooms(c.get());
  // The first centre's room list has five rows, and Lookup returning 0 for ksrs 0 shows that one
  // of them is empty.
  rooms.SetCommandText(test::RoomListQuery(3));
  rooms.SetParam("DM", Variant(demo.firstCentre));
  rooms.Open();
  EXPECT_EQ(rooms.RecordCount(), 5);
  EXPECT_EQ(rooms.Lookup("考生人数"_gbk, Variant(0), "考生人数"_gbk), Variant(std::int64_t{0}));
  // In a filter, '= null' matches the null 级别语言 row. Exactly one such room exists, its number
  // starts with 98, and its 考点名称 is still filled.
  rooms.SetFilter("级别语言 = null"_gbk);
  rooms.SetFiltered(true);
  ASSERT_EQ(rooms.RecordCount(), 1);
  EXPECT_EQ(rooms.FieldByName("笔试考场号"_gbk).AsString().substr(0, 2), "98");
  EXPECT_EQ(rooms.FieldByName("考点名称"_gbk).AsString().empty(), false);

  // The host room's candidates come under its number with the longest
  // duration of the rooms merged into it; those left off the sheets are not
  // among them.
  const std::vector<std::string> host =
      Rows(*c, "select hhkch, group_concat(substr(bskch,1,2)), count(*) from t_bshhkc where kddm=? group by hhkch",
           {Variant(demo.firstCentre)});
  // One host room is expected for the first centre. Its hhkch is the text before the first '|',
  // and the other two columns are not read.
  ASSERT_EQ(host.size(), 1u);
  const std::string hostRoom = host[0].substr(0, host[0].find('|'));
  DataSet candidates(c.get());
  candidates.SetCommandText(test::kCandidateQuery);
  // Every DM and KCH parameter of the candidate query is set to the first centre and the host
  // room.
  for (const char* name : {"DM", "DM1", "DM2", "DM3", "DM4"}) candidates.SetParam(name, Variant(demo.firstCentre));
  for (const char* name : {"KCH", "KCH1", "KCH2"}) candidates.SetParam(name, Variant(hostRoom));
  candidates.Open();
  // The expected count covers the centre's candidates whose room is merged into the host room,
  // leaving out blcjzl '1'.
  const std::string merged = "select count(*) from v_ksxx where kd=? and blcjzl<>'1' and kch in (select bskch from "
                             "t_bshhkc where hhkch=?)";
  EXPECT_EQ(std::to_string(candidates.RecordCount()), Rows(*c, merged, {Variant(demo.firstCentre), Variant(hostRoom)})[0]);
  EXPECT_GT(candidates.RecordCount(), 0);
  std::string last;
  // Open leaves the cursor on record 1, so the loop walks every row. zkzh must rise strictly,
  // which rules out repeats, and each row must carry the host room, a bssj of at least 90 and a
  // non-empty kcwz.
  for (; !candidates.Eof(); candidates.Next()) {
    EXPECT_EQ(candidates.FieldByName("kch").AsString(), hostRoom);
    EXPECT_GT(candidates.FieldByName("zkzh").AsString(), last);
    last = candidates.FieldByName("zkzh").AsString();
    EXPECT_GE(candidates.FieldByName("bssj").AsFloat(), 90.0);
    EXPECT_FALSE(candidates.FieldByName("kcwz").AsString().empty());
  }
}

TEST(DemoDb, TheSameSeedGivesTheSameInstallation) {
  test::TempDir dir;
  demo::DemoOptions options;
  options.provinces = 1;
  options.centresPerCity = 1;
  options.roomsPerCentre = 4;
  options.candidatesPerRoom = 3;
  options.seed = 7;
  // The lambda sets outDir and seed on the shared options before each write, so the three
  // installations differ only in those.
  auto write = [&](const std::string& name, std::uint64_t seed) {
    options.outDir = dir.File(name);
    options.seed = seed;
    return demo::WriteDemoInstallation(options);
  };
  demo::DemoSummary a = write("a", 7), b = write("b", 7), other = write("c", 8);
  // Seed 7 twice gives identical database bytes, while seed 8 gives different ones.
  EXPECT_EQ(ReadFile(a.databasePath), ReadFile(b.databasePath));
  EXPECT_NE(ReadFile(a.databasePath), ReadFile(other.databasePath));
  // The ini file names the photo folder 相片, under which photoDir lies.
  EXPECT_EQ(ReadFile(dir.File("a/qelvane.ini")), "[setting]\nPhotoPath=相片\n");

  // One photograph per candidate, named by the ticket number.
  auto c = HostConnection::Open(test::SqliteUrl(a.databasePath));
  const std::vector<std::string> tickets = Rows(*c, "select zkzh from v_ksxx");
  ASSERT_EQ(static_cast<int>(tickets.size()), a.candidates);
  // The photo folder holds exactly one file per ticket. Each file has the same bytes in both
  // seed-7 installations and is 120 by 160 pixels.
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(a.photoDir), fs::directory_iterator())),
            tickets.size());
  for (const std::string& ticket : tickets) {
    const std::string photo = ReadFile(a.photoDir / (ticket + ".jpg"));
    EXPECT_EQ(photo, ReadFile(b.photoDir / (ticket + ".jpg"))) << ticket;
    int width = 0, height = 0;
    JpegSize(photo, width, height);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 160);
  }
  EXPECT_EQ(a.photoDir, dir.File("a/相片/202503/"));
}

TEST(DemoDb, TheOlderSchemaHasFourCharacterCentreCodes) {
  test::TempDir dir;
  demo::DemoOptions options = test::DemoSize(dir.path(), 1, 3, 2, 2);
  options.schema = 1;
  demo::DemoSummary s = demo::WriteDemoInstallation(options);
  auto c = HostConnection::Open(test::SqliteUrl(s.databasePath));
  // ProbeSchemaVersion must report 1 even though t_version holds the text 2.00.
  EXPECT_EQ(ProbeSchemaVersion(c.get()), 1);
  EXPECT_EQ(Rows(*c, "select dbversion from t_version"), std::vector<std::string>{"2.00"});
  // The expected row is twelve distinct dm values, all four characters long; the next check
  // requires each to share its first two characters with szds.
  EXPECT_EQ(Rows(*c, "select count(distinct dm), min(length(dm)), max(length(dm)) from v_kdjg"),
            std::vector<std::string>{"12|4|4"});
  EXPECT_EQ(Rows(*c, "select count(*) from v_kdjg where substr(dm,1,2) <> substr(szds,1,2)")[0], "0");
}

TEST(DemoDb, BadOptionsAreRefused) {
  test::TempDir dir;
  std::ofstream(dir.File("file")) << "x";
  // Each case pairs options with the expected Error message, and nullptr accepts any Error.
  struct Case {
    demo::DemoOptions options;
    const char* message;
  } cases[] = {
      {{dir.path(), 1, 0}, "demo-db: --provinces must be from 1 to 31, not 0"},
      {{dir.path(), 1, 32}, "demo-db: --provinces must be from 1 to 31, not 32"},
      {{dir.path(), 1, 1, 2, 6, 30, 3}, "demo-db: --schema must be from 1 to 2, not 3"},
      {{dir.path(), 1, 1, 25, 6, 30, 1}, "demo-db: --centres-per-city must be from 1 to 24, not 25"},
      {{dir.File("file") + "/sub"}, nullptr},
  };
  // A case that returns normally is a failure, and an exception other than Error escapes and fails
  // the test. The last case puts outDir under a regular file, where no directory can be made.
  for (const Case& c : cases) {
    try {
      demo::WriteDemoInstallation(c.options);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      if (c.message) {
        EXPECT_EQ(e.message(), c.message);
      }
    }
  }
}

}  // namespace
}  // namespace talven
