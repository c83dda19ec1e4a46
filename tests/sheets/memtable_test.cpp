/*
 * Tests the in-memory table that holds sheet rows. Fields are found by name whatever the letter
 * case, text is cut to the field width on a character boundary, and values convert between string,
 * integer and float. A row begun with Append stays pending until Post, or until another Append,
 * First, Locate or Delete stores it, and a stored row changes only after Edit. Other tests pin
 * down Bof and Eof at both ends, exact matching in Locate, and where the cursor lands after
 * Delete.
 */
#include "sheets/memtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "support/error_of.h"

namespace talven {
namespace {

// A table holding one row per ticket number, zkzh set and wzh numbered 1, 2, 3 ...
void Fill(TMemTable& t, const std::vector<std::string>& tickets) {
  // Empty makes the table active as well as empty; a table never emptied is closed and rejects
  // Append, as the last test shows.
  t.Empty();
  int seat = 1;
  for (const std::string& ticket : tickets) {
    t.Append();
    t.FieldByName("zkzh").SetAsString(ticket);
    t.FieldByName("wzh").SetAsInteger(seat++);
    // Post stores each row at once, so RecordCount counts it without a further call.
    t.Post();
  }
}

// Reads the ticket number of the current row; on an empty table this is "", which
// CursorStopsAtBothEnds relies on.
std::string Current(TMemTable& t) { return t.FieldByName("zkzh").AsString(); }

TEST(MemTable, LongTextIsCutToTheFieldWidthWithoutSplittingACharacter) {
  struct Case {
    const char* field;
    std::string written;
    std::string stored;
  };
  // All cases share one table: each Append stores the previous pending row, so every case writes
  // into a fresh row.
  const Case cases[] = {
      {"xm", Utf8ToGbk(Utf8("欧阳司马青")), Utf8ToGbk(Utf8("欧阳司马"))},    // five characters into eight bytes
      {"jbyydm", "14,15", "14"},                                 // a code list keeps its first code
      {"xm", Utf8ToGbk(Utf8("a欧阳司马")), Utf8ToGbk(Utf8("a欧阳司"))},      // the fourth character would be split
      {"xm", Utf8ToGbk(Utf8("王𠮷䶮")), Utf8ToGbk(Utf8("王𠮷䶮"))},          // 2 + 4 + 2 bytes: a name beyond GBK fits
      {"xm", Utf8ToGbk(Utf8("张𠮷㛃")), Utf8ToGbk(Utf8("张𠮷"))},            // the second four-byte one would cross the width
      {"dwmc", std::string(30, 'x'), std::string(30, 'x')},      // exactly the width
      {"kch", "", ""},
  };
  TMemTable t;
  t.Empty();
  for (const Case& c : cases) {
    t.Append();
    t.FieldByName(c.field).SetAsString(c.written);
    // The written text is shown as UTF-8 so that a failure message is readable.
    EXPECT_EQ(t.FieldByName(c.field).AsString(), c.stored) << c.field << " " << GbkToUtf8(c.written).str();
  }
}

TEST(MemTable, NullFieldsAndConversions) {
  TMemTable t;
  t.Empty();
  t.Append();
  // A freshly appended row has every field null, and a null reads as "" and as 0 whatever the
  // field's type.
  for (const TMemFieldDef& def : kCandidateFields) {
    TMemField f = t.FieldByName(def.name);
    EXPECT_TRUE(f.IsNull()) << def.name;
    EXPECT_EQ(f.AsString(), "") << def.name;
    EXPECT_EQ(f.AsFloat(), 0) << def.name;
  }
  // A null text field such as zkzh also reads as integer 0 rather than failing.
  EXPECT_EQ(t.FieldByName("rs").AsInteger(), 0);
  EXPECT_EQ(t.FieldByName("zkzh").AsInteger(), 0);

  t.FieldByName("rs").SetAsInteger(28);
  EXPECT_EQ(t.FieldByName("rs").AsString(), "28");
  t.FieldByName("wzh").SetAsString("17");
  EXPECT_EQ(t.FieldByName("wzh").AsInteger(), 17);
  t.FieldByName("bssj").SetAsFloat(120.5);
  EXPECT_EQ(t.FieldByName("bssj").AsString(), "120.5");
  t.FieldByName("zkzh").SetAsString("0123");
  // Text converts by numeric value, so "0123" gives 123 and the leading zero is lost.
  EXPECT_EQ(t.FieldByName("zkzh").AsInteger(), 123);

  // A non-numeric string written to an integer field throws with the value quoted.
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("wzh").SetAsString("x"); }), "'x' is not a valid integer value");
  EXPECT_EQ(t.FieldByName("wzh").AsInteger(), 17);  // a failed write changes nothing
  // An empty string written to an integer field makes it null, not zero.
  t.FieldByName("rs").SetAsString("");
  EXPECT_TRUE(t.FieldByName("rs").IsNull());
  t.FieldByName("bssj").Clear();
  EXPECT_TRUE(t.FieldByName("bssj").IsNull());
}

TEST(MemTable, FieldNamesIgnoreLetterCase) {
  TMemTable t;
  t.Empty();
  t.Append();
  t.FieldByName("JBYY").SetAsString("a");
  EXPECT_EQ(t.FieldByName("jbyy").AsString(), "a");
  EXPECT_EQ(t.FieldByName("Jbyy").AsString(), "a");
  // FieldName gives the definition's upper-case spelling, not the spelling that was asked for.
  EXPECT_STREQ(t.FieldByName("bmh").FieldName(), "BMH");
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("photo"); }), "Field 'photo' not found");
}

// With rows 1, 2, 3: after First, Bof is set; two Next calls reach "3" with Eof still clear; a
// third Next stays on "3" and sets Eof; Prior clears Eof and moves back.
TEST(MemTable, CursorStopsAtBothEnds) {
  TMemTable t;
  Fill(t, {"1", "2", "3"});
  t.First();
  EXPECT_TRUE(t.Bof());
  EXPECT_FALSE(t.Eof());
  t.Next();
  t.Next();
  EXPECT_EQ(Current(t), "3");
  EXPECT_FALSE(t.Eof());
  t.Next();
  EXPECT_EQ(Current(t), "3");
  EXPECT_TRUE(t.Eof());
  t.Prior();
  EXPECT_EQ(Current(t), "2");
  EXPECT_FALSE(t.Eof());
  t.Prior();
  t.Prior();
  EXPECT_EQ(Current(t), "1");
  EXPECT_TRUE(t.Bof());
  t.Next();
  EXPECT_EQ(Current(t), "2");
  EXPECT_FALSE(t.Bof());

  // Fill with no tickets leaves an active but empty table: Bof and Eof are both set, and reads
  // give "".
  Fill(t, {});
  t.First();
  EXPECT_TRUE(t.Bof());
  EXPECT_TRUE(t.Eof());
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(Current(t), "");
}

TEST(MemTable, PendingRowIsStoredByPostOrImplicitly) {
  TMemTable t;
  t.Empty();
  t.Append();
  // Nothing is stored yet, so Edit has no row to act on and the row stays pending; RecordCount is
  // still 0 below.
  t.Edit();  // right after Append: nothing
  t.FieldByName("zkzh").SetAsString("1");
  EXPECT_EQ(t.RecordCount(), 0);
  t.Append();  // stores the first
  EXPECT_EQ(t.RecordCount(), 1);
  t.FieldByName("zkzh").SetAsString("2");
  t.First();  // stores the second
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(Current(t), "1");

  t.Append();
  t.FieldByName("zkzh").SetAsString("3");
  EXPECT_TRUE(t.Locate("zkzh", {"3"}));  // locate stores before searching
  EXPECT_EQ(t.RecordCount(), 3);

  t.Append();
  t.FieldByName("zkzh").SetAsString("4");
  // The pending "4" is stored first, making four rows, and is then removed as the current row,
  // which leaves the cursor on "3".
  t.Delete();  // stored, then deleted as the current row
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(Current(t), "3");

  // A stored row is written only through Edit.
  EXPECT_EQ(ErrorOf([&] { t.FieldByName("xm").SetAsString("a"); }), "Dataset not in edit or insert mode");
  // The unchanged count after Post shows that Post after Edit overwrites the row rather than
  // adding one.
  t.Edit();
  t.FieldByName("xm").SetAsString("a");
  t.Post();
  EXPECT_EQ(t.FieldByName("xm").AsString(), "a");
  EXPECT_EQ(t.RecordCount(), 3);
}

TEST(MemTable, StoredRowsKeepEveryFieldAsWritten) {
  // Rows of every field at its full width, empty texts and nulls, numbers
  // of both signs: enough of them to fill several blocks of stored rows.
  const auto text = [](const TMemFieldDef& def, int row) {
    // Every row with row % 3 == 1 gets empty text; the others fill the whole width with one
    // letter, e.g. row 0 and width 8 give eight 'i'.
    return row % 3 == 1 ? std::string() : std::string(def.width, static_cast<char>('a' + (row + def.width) % 26));
  };
  TMemTable t;
  t.Empty();
  constexpr int kRows = 1000;
  for (int row = 0; row < kRows; ++row) {
    t.Append();
    for (const TMemFieldDef& def : kCandidateFields) {
      // Rows with row % 3 == 2 leave only the non-text fields null; their text fields are still
      // written.
      if (row % 3 == 2 && def.type != TMemFieldType::Text) continue;  // left null
      TMemField f = t.FieldByName(def.name);
      if (def.type == TMemFieldType::Text) f.SetAsString(text(def, row));
      else if (def.type == TMemFieldType::Integer) f.SetAsInteger(row % 2 == 0 ? -row : row);
      else f.SetAsFloat(row + 0.25);
    }
  }
  // The last row is still pending because no Append follows it, so Clear acts on that row before
  // Post stores it.
  t.FieldByName("xm").Clear();  // the last row's name null rather than empty
  t.Post();
  ASSERT_EQ(t.RecordCount(), kRows);
  int row = 0;
  for (t.First(); !t.Eof(); t.Next(), ++row) {
    for (const TMemFieldDef& def : kCandidateFields) {
      TMemField f = t.FieldByName(def.name);
      const bool null = (row % 3 == 2 && def.type != TMemFieldType::Text) ||
                        (row == kRows - 1 && std::string_view(def.name) == "xm");
      EXPECT_EQ(f.IsNull(), null) << row << " " << def.name;
      if (null) continue;
      if (def.type == TMemFieldType::Text) EXPECT_EQ(f.AsString(), text(def, row)) << row << " " << def.name;
      else if (def.type == TMemFieldType::Integer) EXPECT_EQ(f.AsInteger(), row % 2 == 0 ? -row : row) << row;
      else EXPECT_EQ(f.AsFloat(), row + 0.25) << row;
    }
  }
  EXPECT_EQ(row, kRows);

  // An edit reads back at once, is kept by moving on without Post, and
  // changes that row only.
  ASSERT_TRUE(t.Locate("wzh", {-504}));
  t.Edit();
  t.FieldByName("kcwz").SetAsString("moved");
  t.FieldByName("bssj").Clear();
  EXPECT_EQ(t.FieldByName("kcwz").AsString(), "moved");
  t.Next();
  t.Prior();
  EXPECT_EQ(t.FieldByName("kcwz").AsString(), "moved");
  EXPECT_TRUE(t.FieldByName("bssj").IsNull());
  // The other fields of row 504 read back unchanged after the edit.
  EXPECT_EQ(t.FieldByName("zkzh").AsString(), text(kCandidateFields[1], 504));
  // Only row 504 holds "moved", so finding it confirms that the edit was stored and that no other
  // row took it.
  EXPECT_TRUE(t.Locate("kcwz", {"moved"}));
  EXPECT_EQ(t.FieldByName("wzh").AsInteger(), -504);
  // Row 503 still holds its original text, so the edit touched one row only.
  t.Prior();
  EXPECT_EQ(t.FieldByName("kcwz").AsString(), text(kCandidateFields[8], 503));
}

TEST(MemTable, LocateMatchesWholeTextsExactlyAndNumbersByValue) {
  TMemTable t;
  t.Empty();
  const struct {
    const char* jbyydm;
    const char* kch;
    int wzh;
  } rows[] = {{"14", "0101", 1}, {"14", "0101", 2}, {"1A", "0102", 1}, {"1a", "0102", 1}};
  for (const auto& r : rows) {
    t.Append();
    t.FieldByName("jbyydm").SetAsString(r.jbyydm);
    t.FieldByName("kch").SetAsString(r.kch);
    t.FieldByName("wzh").SetAsInteger(r.wzh);
  }
  const char* key = "jbyydm;kch;wzh";
  // Field names are separated by semicolons, and the values follow in the same order.
  EXPECT_TRUE(t.Locate(key, {"14", "0101", 2}));
  EXPECT_EQ(t.FieldByName("wzh").AsInteger(), 2);
  // "1A" in the third row does not match "1a"; Prior from the fourth row shows the third.
  EXPECT_TRUE(t.Locate(key, {"1a", "0102", 1}));  // letter case matters: the fourth row
  t.Prior();
  EXPECT_EQ(t.FieldByName("jbyydm").AsString(), "1A");

  t.First();
  t.Next();
  const struct {
    const char* jbyydm;
    const char* kch;
    int wzh;
  } misses[] = {{"14", "0101", 3}, {"14", "010", 1}, {"1", "0101", 1}};
  for (const auto& miss : misses) {
    // A wrong seat and the prefixes "010" and "1" all miss, since only whole values match; a miss
    // leaves the cursor where it was.
    EXPECT_FALSE(t.Locate(key, {miss.jbyydm, miss.kch, miss.wzh}));
    EXPECT_EQ(t.FieldByName("wzh").AsInteger(), 2);  // the cursor stays on the second row
  }
  // Two values for three fields throws instead of comparing a shorter key.
  EXPECT_THROW(t.Locate(key, {"14", "0101"}), Error);
}

TEST(MemTable, DeleteClosesTheGap) {
  TMemTable t;
  Fill(t, {"1", "2", "3"});
  ASSERT_TRUE(t.Locate("zkzh", {"2"}));
  // Deleting the middle row moves the cursor to the row that followed it.
  t.Delete();
  EXPECT_EQ(Current(t), "3");
  t.Delete();
  EXPECT_EQ(Current(t), "1");  // the last one went: the new last row
  EXPECT_EQ(t.RecordCount(), 1);
  t.Delete();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.Eof());
  // Delete on an empty but active table throws rather than doing nothing.
  EXPECT_EQ(ErrorOf([&] { t.Delete(); }), "Cannot perform this operation on an empty dataset");
}

TEST(MemTable, EmptyingDiscardsTheRowsAndAClosedTableReadsAsEmpty) {
  TMemTable t;
  // A table never emptied is closed: reads give empty results instead of throwing, but Append
  // throws.
  EXPECT_FALSE(t.Active());
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.RecordCount(), 0);
  t.First();
  EXPECT_EQ(t.FieldByName("xm").AsString(), "");
  EXPECT_FALSE(t.Locate("zkzh", {"1"}));
  EXPECT_EQ(ErrorOf([&] { t.Append(); }), "Cannot perform this operation on a closed dataset");

  Fill(t, {"1", "2"});
  EXPECT_EQ(t.RecordCount(), 2);
  // Empty discards the rows yet keeps the table active.
  t.Empty();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.Eof());
  EXPECT_TRUE(t.Active());
}

}  // namespace
}  // namespace talven
