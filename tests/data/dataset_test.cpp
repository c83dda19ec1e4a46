/*
 * Tests DataSet against a temporary SQLite database that the fixture builds before each test: five
 * rows in table r, three distinct kddm values, an nvarchar column, and nulls in dwmc, bssj and
 * jbyy. Each test sets a command text and parameters, opens the set, then moves the cursor, reads
 * fields, sorts, filters or looks up values. The results are compared with rows worked out by hand
 * from the inserted data. Many checks read rows through the fixture's Rooms helper, which leaves
 * the cursor at the end. Failures are compared as message text returned by ErrorOf.
 */
#include "data/dataset.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/text.h"
#include "support/fixture.h"

namespace talven {
namespace {

using test::TempDir;

// Five rooms of three centres, with a wide-character column and nulls.
class DataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeDatabase(dir_.File("r.db"),
                       "create table r (kddm varchar(6), dwmc nvarchar(20), bskch varchar(8), ksrs int, bssj float,"
                       " jbyy varchar(20));"
                       "insert into r values ('320101', '某考点', '1401', 30, 120.0, '二级C');"
                       "insert into r values ('320101', '某考点', '1402', 25, 120.0, '二级C');"
                       "insert into r values ('320102', null, '1501', 28, 90.5, null);"
                       "insert into r values ('110101', '北京考点', '1101', 25, null, '一级');"
                       "insert into r values ('110101', '北京考点', '9901', 0, null, null);");
    // The connection is opened only after MakeDatabase has written the file. ds_ is given the raw
    // pointer while connection_ keeps ownership, so connection_ must outlive every use of ds_.
    connection_ = HostConnection::Open(test::SqliteUrl(dir_.File("r.db")));
    ds_.SetConnection(connection_.get());
  }

  void OpenRooms() {
    // The column aliases are GBK text, so fields are found by these GBK names, while bssj keeps
    // its own name. Ordering by kddm and then bskch gives 1101, 9901, 1401, 1402, 1501, the order
    // that record numbers in later tests count.
    ds_.SetCommandText(
        "select kddm 考点代码, dwmc 考点名称, bskch 笔试考场号, ksrs 考生人数, bssj, jbyy 级别语言 from r order by kddm, bskch"_gbk);
    ds_.Open();
  }

  // The rooms in the data set's current order under its filter.
  std::vector<std::string> Rooms() {
    std::vector<std::string> rooms;
    // Starts with First, so the cursor's earlier place is lost. The loop ends with Eof set while
    // the cursor stays on the last visible row.
    for (ds_.First(); !ds_.Eof(); ds_.Next()) rooms.push_back(ds_.FieldByName("笔试考场号"_gbk).AsString());
    return rooms;
  }

  // Members are destroyed in reverse order, so ds_ goes before the connection it uses, and the
  // connection goes before the directory that holds its file.
  TempDir dir_;
  std::unique_ptr<HostConnection> connection_;
  DataSet ds_;
};

using Rows = std::vector<std::string>;

TEST_F(DataSetTest, ParametersAreSetByNameOrTheFirstByPosition) {
  // Parameter names match without regard to case: MIN is set through min, and kch, which is never
  // declared, fails. With kddm 320101 and ksrs at least 26, only 1401 (30) passes, because 1402
  // has 25.
  ds_.SetCommandText("select bskch from r where kddm=:DM and ksrs>=:min order by bskch");
  ASSERT_EQ(ds_.ParamCount(), 2);
  EXPECT_EQ(ds_.ParamName(0), "DM");
  ds_.SetParam(0, Variant("320101"));
  ds_.SetParam("MIN", Variant("26"));
  ds_.Open();
  EXPECT_EQ(ds_.RecordCount(), 1);
  EXPECT_EQ(ds_.Fields(0).AsString(), "1401");
  EXPECT_EQ(ErrorOf([&] { ds_.SetParam("kch", Variant("1")); }), "Parameter 'kch' not found");
  EXPECT_EQ(ErrorOf([&] { ds_.SetParam(2, Variant("1")); }), "Parameter index 2 out of range");

  // A new command keeps the values of the names it shares with the old one;
  // a name used twice is bound at both places.
  ds_.SetCommandText("select count(*) from r where kddm=:DM or bskch=:dm");
  // A new command text closes the set. :DM and :dm count as one parameter that keeps 320101, so
  // both 320101 rows match. Once DM is 1501, only the bskch test matches, giving one row.
  EXPECT_FALSE(ds_.Active());
  EXPECT_EQ(ds_.ParamCount(), 1);
  EXPECT_EQ(ds_.Param("dm"), Variant("320101"));
  ds_.Open();
  EXPECT_EQ(ds_.Fields(0).AsInteger(), 2);
  ds_.Close();
  ds_.SetParam("DM", Variant("1501"));
  ds_.Open();
  EXPECT_EQ(ds_.Fields(0).AsInteger(), 1);

  // A parameter never set is null.
  ds_.SetCommandText("select count(*) from r where :never is null");
  ds_.Open();
  // With :never null, every one of the five rows passes.
  EXPECT_EQ(ds_.Fields(0).AsInteger(), 5);

  // The same text again closes the set and keeps what was set.
  ds_.SetParam("never", Variant("x"));
  ds_.SetCommandText("select count(*) from r where :never is null");
  EXPECT_FALSE(ds_.Active());
  EXPECT_EQ(ds_.Param("never"), Variant("x"));
  ds_.Open();
  // Now :never is 'x', so no row passes.
  EXPECT_EQ(ds_.Fields(0).AsInteger(), 0);
}

TEST_F(DataSetTest, ReopeningRunsTheCommandAgainAndAFailingOpenLeavesItClosed) {
  OpenRooms();
  // The row is inserted through the connection while ds_ is open, and ds_ does not see it until
  // Requery runs the command again.
  connection_->Run("insert into r values ('110101', '北京考点', '1102', 20, 90, '一级')"_gbk);
  ds_.Open();  // already open: nothing happens
  EXPECT_EQ(ds_.RecordCount(), 5);
  ds_.Requery();
  EXPECT_EQ(ds_.RecordCount(), 6);

  ds_.SetCommandText("select * from nowhere");
  // The database's own message text comes through. After the failure the set reads as closed: no
  // records, RecNo -1, and field access or movement throws.
  EXPECT_EQ(ErrorOf([&] { ds_.Open(); }), "no such table: nowhere");
  EXPECT_FALSE(ds_.Active());
  EXPECT_EQ(ds_.RecordCount(), 0);
  EXPECT_EQ(ds_.RecNo(), -1);
  EXPECT_EQ(ErrorOf([&] { ds_.Fields(0); }), "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(ErrorOf([&] { ds_.Next(); }), "Cannot perform this operation on a closed dataset");
  ds_.SetCommandText("select kddm from");
  EXPECT_EQ(ErrorOf([&] { ds_.Open(); }), "incomplete input");
  // A set with no connection fails at Open, not at SetCommandText.
  DataSet unbound;
  unbound.SetCommandText("select 1");
  EXPECT_EQ(ErrorOf([&] { unbound.Open(); }), "The data set has no connection");
}

TEST_F(DataSetTest, TheCursorWalksForwardAndBackAndSitsOnARecordNumber) {
  OpenRooms();
  // An open, non-empty set starts on record 1 with Bof set.
  EXPECT_EQ(ds_.RecNo(), 1);
  EXPECT_TRUE(ds_.Bof());
  EXPECT_FALSE(ds_.Eof());
  EXPECT_EQ(Rooms(), (Rows{"1101", "9901", "1401", "1402", "1501"}));
  // Next on the last row sets Eof and stays on it.
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(ds_.RecNo(), 5);
  EXPECT_EQ(ds_.FieldByName("笔试考场号"_gbk).AsString(), "1501");
  // Prior leaves the last row and clears Eof.
  ds_.Prior();
  EXPECT_FALSE(ds_.Eof());
  EXPECT_EQ(ds_.RecNo(), 4);
  ds_.SetRecNo(2);
  EXPECT_EQ(ds_.Fields(2).AsString(), "9901");
  ds_.Prior();
  ds_.Prior();  // on the first row: Bof, and the cursor stays
  EXPECT_TRUE(ds_.Bof());
  EXPECT_EQ(ds_.RecNo(), 1);
  // Out-of-range numbers throw and leave the cursor on record 1. The message gives the range as 1
  // to the record count.
  EXPECT_EQ(ErrorOf([&] { ds_.SetRecNo(6); }), "Record number 6 is out of range (1 to 5)");
  EXPECT_EQ(ErrorOf([&] { ds_.SetRecNo(0); }), "Record number 0 is out of range (1 to 5)");
  EXPECT_EQ(ds_.RecNo(), 1);
  // Last sets Eof as well as moving to record 5, the same state Next reaches after the last row.
  ds_.Last();
  EXPECT_TRUE(ds_.Eof());
  EXPECT_EQ(ds_.RecNo(), 5);
}

TEST_F(DataSetTest, AResultWithoutRowsIsEmptyAndItsFieldsAreNull) {
  ds_.SetCommandText("select bskch, ksrs, bssj from r where 1=0");
  ds_.Open();
  EXPECT_TRUE(ds_.IsEmpty());
  EXPECT_TRUE(ds_.Eof());
  EXPECT_TRUE(ds_.Bof());
  // On an empty result RecNo is -1 and both Bof and Eof hold. The field names still come from the
  // query.
  EXPECT_EQ(ds_.RecNo(), -1);
  EXPECT_EQ(ds_.RecordCount(), 0);
  EXPECT_EQ(ds_.FieldNames(), (Rows{"bskch", "ksrs", "bssj"}));
  // With no current row, fields read as their null defaults: empty text, 0 and 0.0.
  EXPECT_EQ(ds_.Fields(0).AsString(), "");
  EXPECT_EQ(ds_.Fields(1).AsInteger(), 0);
  EXPECT_EQ(ds_.Fields(2).AsFloat(), 0.0);
  // With no rows the message gives the range as 1 to 0.
  EXPECT_EQ(ErrorOf([&] { ds_.SetRecNo(1); }), "Record number 1 is out of range (1 to 0)");
}

TEST_F(DataSetTest, FieldsReadAsTextIntegerOrFloatByNameOrPosition) {
  OpenRooms();
  EXPECT_EQ(ds_.FieldNames(),
            (Rows{"考点代码"_gbk, "考点名称"_gbk, "笔试考场号"_gbk, "考生人数"_gbk, "bssj", "级别语言"_gbk}));
  ds_.SetRecNo(3);  // 320101 1401
  EXPECT_EQ(ds_.FieldByName("考点名称"_gbk).AsString(), "某考点"_gbk);
  EXPECT_EQ(ds_.Fields(3).AsInteger(), 30);
  // The int column also reads as text. BSSJ finds bssj without regard to case, and the varchar
  // kddm converts to the integer 320101.
  EXPECT_EQ(ds_.FieldByName("考生人数"_gbk).AsString(), "30");
  EXPECT_EQ(ds_.FieldByName("BSSJ").AsFloat(), 120.0);
  EXPECT_EQ(ds_.FieldByName("考点代码"_gbk).AsInteger(), 320101);
  ds_.SetRecNo(5);  // the null name and level-language
  // Record 5 is 1501, whose dwmc and jbyy are null; a null reads as empty text.
  EXPECT_TRUE(ds_.FieldByName("考点名称"_gbk).IsNull());
  EXPECT_EQ(ds_.FieldByName("级别语言"_gbk).AsString(), "");
  EXPECT_EQ(ds_.Fields(4).AsString(), "90.5");
  EXPECT_EQ(ds_.Fields(4).AsInteger(), 90);  // half to even
  ds_.SetRecNo(3);
  // Text that is not a number fails when read as an integer, and the message quotes the value.
  EXPECT_EQ(ErrorOf([&] { ds_.FieldByName("考点名称"_gbk).AsInteger(); }), "'" + "某考点"_gbk + "' is not a valid integer value");
  EXPECT_EQ(ErrorOf([&] { ds_.FieldByName("kch"); }), "Field 'kch' not found");
  EXPECT_EQ(ErrorOf([&] { ds_.Fields(6); }), "Field index 6 out of range");
  EXPECT_FALSE(ds_.FindField("kch").has_value());

  // Plain character strings: CHAR, VARCHAR, TEXT; not wide strings or numbers.
  const bool plain[] = {true, false, true, false, false, true};
  // The flags follow the query's columns: kddm, bskch and jbyy are varchar; dwmc is nvarchar, ksrs
  // is int and bssj is float.
  for (int c = 0; c < ds_.FieldCount(); ++c) EXPECT_EQ(ds_.Fields(c).IsPlainString(), plain[c]) << c;
}

TEST_F(DataSetTest, LookupFindsTheFirstMatchingRowWithoutMovingTheCursor) {
  OpenRooms();
  ds_.SetRecNo(4);
  // Record 4 is 1402. Key 1501 gives its ksrs, 28, as a 64-bit integer, and 320101 first meets
  // 1401. A key that no row has gives null.
  EXPECT_EQ(ds_.Lookup("笔试考场号"_gbk, Variant("1501"), "考生人数"_gbk), Variant(std::int64_t{28}));
  EXPECT_EQ(ds_.Lookup("考点代码"_gbk, Variant("320101"), "笔试考场号"_gbk), Variant("1401"));
  EXPECT_TRUE(ds_.Lookup("笔试考场号"_gbk, Variant("7777"), "考生人数"_gbk).IsNull());
  EXPECT_EQ(ds_.RecNo(), 4);
  // Among the rows that pass the filter only.
  ds_.SetFilter("笔试考场号 <> '1401'"_gbk);
  ds_.SetFiltered(true);
  // With 1401 filtered out, the first 320101 row is 1402.
  EXPECT_EQ(ds_.Lookup("考点代码"_gbk, Variant("320101"), "笔试考场号"_gbk), Variant("1402"));
}

TEST_F(DataSetTest, ASortTextOrdersTheOpenResultUntilItIsOpenedAgain) {
  OpenRooms();
  ds_.SetRecNo(3);  // 1401
  // Record 3 is 1401 with ksrs 30, so it becomes row 1. The tie at ksrs 25 is settled by kddm
  // ascending, putting 1101 (110101) before 1402 (320101), and 9901 with 0 comes last.
  ds_.SetSort("考生人数 DESC, 考点代码 ASC"_gbk);
  EXPECT_EQ(ds_.Sort(), "考生人数 DESC, 考点代码 ASC"_gbk);
  EXPECT_EQ(ds_.RecNo(), 1);  // the cursor stays on its row, now the first
  EXPECT_EQ(Rooms(), (Rows{"1401", "1501", "1101", "1402", "9901"}));
  // ASC when left out; nulls first; ties keep the query's order.
  ds_.SetSort("bssj");
  // The null-bssj rows 1101 and 9901 come first in query order, then 1501 with 90.5, then the two
  // 120.0 rows.
  EXPECT_EQ(Rooms(), (Rows{"1101", "9901", "1501", "1401", "1402"}));
  // A sort naming an unknown field throws and keeps the previous sort text and order.
  EXPECT_NE(ErrorOf([&] { ds_.SetSort("考生人数 DESC, kch"_gbk); }).find("there is no field kch"), std::string::npos);
  EXPECT_EQ(ds_.Sort(), "bssj");
  EXPECT_EQ(Rooms(), (Rows{"1101", "9901", "1501", "1401", "1402"}));
  // An empty sort text gives back the query's order.
  ds_.SetSort("");
  EXPECT_EQ(Rooms(), (Rows{"1101", "9901", "1401", "1402", "1501"}));
  // A bracketed name and lowercase desc are accepted. Requery clears the sort, so the query's
  // order returns.
  ds_.SetSort("[考生人数] desc"_gbk);
  ds_.Requery();
  EXPECT_EQ(ds_.Sort(), "");
  EXPECT_EQ(Rooms(), (Rows{"1101", "9901", "1401", "1402", "1501"}));
}

TEST_F(DataSetTest, AFilterStaysInForceAcrossReopenAndABadOneChangesNothing) {
  OpenRooms();
  ds_.SetRecNo(4);
  ds_.SetFilter("考生人数 > 25"_gbk);
  EXPECT_EQ(ds_.RecordCount(), 5);  // not switched on yet
  ds_.SetFiltered(true);
  // Switching on keeps 1401 (30) and 1501 (28), and the cursor moves from record 4 to record 1.
  EXPECT_EQ(ds_.RecordCount(), 2);
  EXPECT_EQ(ds_.RecNo(), 1);
  EXPECT_EQ(Rooms(), (Rows{"1401", "1501"}));

  // Rejected texts: the rows, the text and the switch stay.
  for (const std::string& bad : {"考生人数 > abc"_gbk, "考生人数 > 'abc'"_gbk, "kch = '1'"_gbk, "考生人数 >"_gbk}) {
    EXPECT_THROW(ds_.SetFilter(bad), Error) << GbkToUtf8(bad).str();
    EXPECT_EQ(ds_.Filter(), "考生人数 > 25"_gbk);
    EXPECT_TRUE(ds_.Filtered());
    EXPECT_EQ(Rooms(), (Rows{"1401", "1501"}));
  }

  // Requery keeps the filter in force.
  ds_.Requery();
  EXPECT_EQ(Rooms(), (Rows{"1401", "1501"}));
  ds_.SetFiltered(false);
  EXPECT_EQ(ds_.RecordCount(), 5);
  // Switching on a text that no longer fits the fields fails and stays off.
  ds_.Close();
  // With filtering off, the text is only stored, so the unknown field is accepted and Open
  // succeeds.
  ds_.SetFilter("kch = '1'");
  ds_.Open();
  EXPECT_THROW(ds_.SetFiltered(true), Error);
  EXPECT_FALSE(ds_.Filtered());
  EXPECT_EQ(ds_.RecordCount(), 5);
  // A filter in force that the new result cannot take makes Open fail.
  ds_.Close();
  ds_.SetFilter("考生人数 = 0"_gbk);
  ds_.SetFiltered(true);
  // The new command has no 考生人数 column, so the filter in force makes Open fail.
  ds_.SetCommandText("select bskch from r");
  EXPECT_NE(ErrorOf([&] { ds_.Open(); }).find("没有字段"_gbk), std::string::npos);
  EXPECT_FALSE(ds_.Active());
}

TEST_F(DataSetTest, ChangeNoticesFollowEveryChangeUnlessControlsAreDisabled) {
  std::vector<DataSet::Change> seen;
  // Each Change is recorded in order, and the returned id is kept for RemoveObserver.
  const int id = ds_.AddObserver([&](DataSet::Change c) { seen.push_back(c); });
  using C = DataSet::Change;
  OpenRooms();
  ds_.Next();
  ds_.SetSort("bssj");
  ds_.SetFilter("bssj = null");
  ds_.SetFiltered(true);
  ds_.Close();
  // After Opened, each call gives one notice, except that SetFilter and SetFiltered(true) give a
  // single Filtered between them.
  EXPECT_EQ(seen, (std::vector<C>{C::Opened, C::Moved, C::Sorted, C::Filtered, C::Closed}));

  seen.clear();
  ds_.Open();
  // DisableControls nests. Next and SetRecNo send nothing while disabled, and only the second
  // EnableControls ends the disabling and sends ControlsEnabled.
  ds_.DisableControls();
  ds_.DisableControls();
  ds_.Next();
  ds_.SetRecNo(1);
  ds_.EnableControls();
  EXPECT_TRUE(seen.size() == 1 && ds_.ControlsDisabled());
  ds_.EnableControls();
  EXPECT_EQ(seen, (std::vector<C>{C::Opened, C::ControlsEnabled}));
  // After RemoveObserver, Close adds no notice.
  ds_.RemoveObserver(id);
  ds_.Close();
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace talven
