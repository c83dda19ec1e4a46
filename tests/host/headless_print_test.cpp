// The print without the window: one start-up, then centre after centre
// through the same sign-in print as 打印, each run on its own rows.
#include "host/headless_print.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "data/host_connection.h"
#include "data/paths.h"
#include "host/module_state.h"
#include "report/engine/progress.h"
#include "report/pages/prepared_pages.h"
#include "sheets/sheet_templates.h"
#include "support/error_of.h"
#include "support/exam_fixture.h"
#include "support/fixture.h"

namespace talven {
namespace {

// Builds a throwaway installation. It clears the shared module state, points the host executable
// folder at a temporary folder, and writes the sheet templates there. It then builds the exam
// database, passing extraSql to the fixture builder, and opens a connection to it.
struct Installation {
  explicit Installation(std::string_view extraSql = {}) {
    // Module() lives for the whole process, so it is reset first; otherwise the previous case's
    // selection would carry into this one.
    Module() = ModuleState{};
    SetHostExeDir(dir.path());
    WriteSheetTemplates(dir.path());
    test::MakeExamFixture(dir.File("exam.db"), extraSql);
    connection = HostConnection::Open(test::SqliteUrl(dir.File("exam.db")));
  }
  // Clears the executable folder so later code never sees a path whose folder is gone.
  ~Installation() { SetHostExeDir({}); }
  HeadlessProgress quiet{true};
  // Built from quiet, which is declared earlier, so the scope is destroyed before the progress
  // object it refers to.
  ProgressWindowScope progressScope{quiet};
  test::TempDir dir;
  // Declared last, so it is destroyed first and the database is closed before dir goes away.
  std::unique_ptr<HostConnection> connection;
};

// What one run produced: the counts Print reports, the admission tickets in table order, and the
// first row's centre name.
struct Printed {
  int candidates = 0, pages = 0;
  std::vector<std::string> tickets;  // MemTable1's, in order
  std::string firstCentre;           // dwmc of the first row
};

// Runs one print and reads back the result. The callback receives the prepared report instead of
// showing it, and its page count must match the count Print returns. Tickets are then collected by
// walking MemTable1 from the first row. The cursor is put back on the first row so that dwmc is
// read there.
Printed PrintCentre(HeadlessPrinter& printer, const std::string& centre, bool photos) {
  HeadlessPrintOptions options;
  options.Centre = centre;
  options.Photos = photos;
  Printed run;
  // If the callback never runs, -1 stays here and fails the comparison against any real page
  // count.
  int shownPages = -1;
  const HeadlessPrintTimes times = printer.Print(
      options, [&](TfrReport& report) { shownPages = PreparedPagesOf(report).PageCount(); });
  run.candidates = times.Candidates;
  run.pages = times.Pages;
  EXPECT_EQ(shownPages, times.Pages);
  TMemTable& table = printer.SignIn().Sheets.MemTable1;
  for (table.First(); !table.Eof(); table.Next()) run.tickets.push_back(table.FieldByName("zkzh").AsString());
  table.First();
  // dwmc is held in GBK, so it is converted before it is compared with UTF-8 literals.
  run.firstCentre = GbkToUtf8(table.FieldByName("dwmc").AsString()).str();
  return run;
}

TEST(HeadlessPrinter, PrintsCentreAfterCentreEachOnItsOwnRows) {
  Installation it;
  HeadlessPrinter printer(it.connection.get());
  EXPECT_EQ(printer.OwnCentre(), "110101");
  const Printed first = PrintCentre(printer, "110101", false);
  EXPECT_EQ(first.candidates, 38);  // 28 + 5 merged + 3 + 2; the one left off is not there
  EXPECT_EQ(first.pages, 4);        // a page for each room with candidates
  EXPECT_EQ(first.firstCentre, "一中");

  // Same printer, another centre, photos on. Every ticket must start with 320101, so no row of the
  // first run may remain.
  const Printed other = PrintCentre(printer, "320101", true);
  EXPECT_EQ(other.candidates, 8);
  EXPECT_EQ(other.firstCentre, "南京考点");
  for (const std::string& t : other.tickets) EXPECT_EQ(t.substr(0, 6), "320101");

  // Back to the first centre, plain: the same sheets as the first time,
  // nothing of the photo run left over.
  const Printed again = PrintCentre(printer, "110101", false);
  // Equal tickets in equal order show the table was rebuilt from scratch, not appended to.
  EXPECT_EQ(again.tickets, first.tickets);
  EXPECT_EQ(again.pages, first.pages);
}

// Each case builds a fresh installation, alters it with SQL, and expects Print to throw a GBK
// message. Only the two cases that empty the data throw NothingToPrint. The last case sets level 2
// with code 3201, so no single centre is chosen and none is given.
TEST(HeadlessPrinter, RefusesWhatCannotBePrinted) {
  struct Case {
    const char* extraSql;
    const char* centre;
    const char* from;
    const char* message;  // UTF-8
    bool nothingToPrint;
  } cases[] = {
      {"", "999999", "", "没有考点 999999", false},
      {"", "110101", "x", "'x' is not a valid integer value", false},
      {"delete from t_bskc where kddm='320101'", "320101", "", "考点 320101 没有笔试考场", true},
      {"delete from t_ksxx where kd='320101'", "320101", "", "所选考场没有考生，没有可打印的签到表", true},
      {"update t_setting set ParamValue='2' where ParamName='jb'; update t_setting set ParamValue='3201' where "
       "ParamName='dm'",
       "", "", "请选择一个考点！", false},
  };
  for (const Case& c : cases) {
    // Names the SQL in any failure, since two cases share the empty SQL and three share centre
    // 320101.
    SCOPED_TRACE(c.extraSql);
    Installation it(c.extraSql);
    HeadlessPrinter printer(it.connection.get());
    HeadlessPrintOptions options;
    options.Centre = c.centre;
    options.From = c.from;
    bool nothing = false;
    const std::string message = ErrorOf([&] {
      try {
        // Every case must fail before any page exists, so the writer callback must never run.
        printer.Print(options, [](TfrReport&) { FAIL() << "nothing should be written"; });
      } catch (const NothingToPrint&) {
        nothing = true;
        // Rethrown after being recorded, so that ErrorOf still receives the exception and returns
        // its text.
        throw;
      }
    });
    EXPECT_EQ(GbkToUtf8(message).str(), c.message);
    EXPECT_EQ(nothing, c.nothingToPrint);
  }
}

}  // namespace
}  // namespace talven
