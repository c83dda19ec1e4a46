/*
 * Covers the SQL text helpers. ToPositional turns :name parameters into ? marks, and
 * ParameterNames lists them. AdaptToSqlite rewrites SQL Server forms for SQLite: left() becomes
 * substr, "+" on text becomes "||", text comparisons gain COLLATE RTRIM, and "not in" over an
 * indexed expression can become "exists". IndexLeadingKey supplies the key that decides the last
 * rewrite, and LiftComparedLiterals turns compared text literals into marks. TextColumns
 * classifies each column as Text, Number or Unknown, and the kind of an operand decides which
 * rewrites apply. Module queries from the support files run through ToPositional and then
 * AdaptToSqlite to check the whole chain.
 */
#include "data/sql_text.h"

#include <gtest/gtest.h>

#include <set>

#include "base/text.h"
#include "support/module_queries.h"

namespace talven {
namespace {

TEST(SqlText, ParametersBecomeMarksOutsideQuotesAndComments) {
  struct Case {
    std::string command, text;
    std::vector<std::string> marks;
  } cases[] = {
      {"select * from t where kd=:DM and kch=:KCH", "select * from t where kd=? and kch=?", {"DM", "KCH"}},
      {"where a=:DM1 or b=:dm1", "where a=? or b=?", {"DM1", "dm1"}},
      {"where t=':DM' and n=\":X\" and [y:Z]=:v", "where t=':DM' and n=\":X\" and [y:Z]=?", {"v"}},
      {"where time='9:00' -- :not\n and x=:p /* :no */", "where time='9:00' -- :not\n and x=? /* :no */", {"p"}},
      {"select a::b, ':' from t where x=:", "select a:b, ':' from t where x=:", {}},
      {"where 'it''s :x' = :y", "where 'it''s :x' = ?", {"y"}},
      // A double-byte character whose trail byte is "]" does not end a bracketed name.
      {"select [" + "塢"_gbk + ":a] from t where x=:b", "select [" + "塢"_gbk + ":a] from t where x=?", {"b"}},
  };
  for (const Case& c : cases) {
    PositionalCommand p = ToPositional(c.command);
    EXPECT_EQ(p.text, c.text) << c.command;
    EXPECT_EQ(p.marks, c.marks) << c.command;
  }
}

// Names are distinct regardless of case, and the first spelling wins: "x" and "X" give one entry,
// "x". The order is the order of first use.
TEST(SqlText, ParameterNamesAreDistinctInOrderOfFirstUse) {
  EXPECT_EQ(ParameterNames(test::kCandidateQuery),
            (std::vector<std::string>{"DM", "KCH", "DM3", "DM4", "KCH2", "DM1", "DM2", "KCH1"}));
  EXPECT_EQ(ParameterNames("a=:x or b=:X or c=:y"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(ParameterNames(test::RoomListQuery(2)), (std::vector<std::string>{"DM"}));
}

// Lookups are exact and case-sensitive: "kddm" is Text, "ksrs" is Number, and any other name, such
// as "a" or "x", is Unknown.
ColumnKind TextColumns(std::string_view column) {
  static const std::set<std::string> text = {"kddm", "bskch", "name", "kd", "kch", "hhkch", "jbyydm"};
  static const std::set<std::string> numbers = {"ksrs", "jb", "wzh"};
  if (text.count(std::string(column))) return ColumnKind::Text;
  return numbers.count(std::string(column)) ? ColumnKind::Number : ColumnKind::Unknown;
}

TEST(SqlText, SqliteAdaptationRewritesLeftAndTextJoins) {
  struct Case {
    const char* sql;
    const char* sqlite;
  } cases[] = {
      {"left(a.bskch,2)", "substr(a.bskch, 1, 2)"},
      {"a left join b on LEFT ( x , 2 )||y", "a left join b on substr(x, 1, 2)||y"},
      {"left(left(kddm,4),2)", "substr(substr(kddm, 1, 4), 1, 2)"},
      {"select 'left(x,2)', [left](a,1) from t", "select 'left(x,2)', [left](a,1) from t"},
      {"select kddm+bskch from t", "select kddm||bskch from t"},
      {"a.kddm + b.bskch", "a.kddm || b.bskch"},
      {"'a'+'b'+name", "'a'||'b'||name"},
      {"?+kddm", "?||kddm"},
      {"left(kddm,2)+'%'", "substr(kddm, 1, 2)||'%'"},
      {"(kddm)+bskch", "(kddm)||bskch"},
      {"upper(name)+cast(ksrs as varchar(4))", "upper(name)||cast(ksrs as varchar(4))"},
      // Numbers and unknown operands keep "+", as SQL Server adds them.
      {"ksrs+1", "ksrs+1"},
      {"kddm+1", "kddm+1"},
      {"'7'+ksrs", "'7'+ksrs"},
      {"a+b", "a+b"},
      {"where x = +5 and y=1e+5", "where x = +5 and y=1e+5"},
      {"select 'a+b', \"x+y\" from t", "select 'a+b', \"x+y\" from t"},
      {"N'北京' + name", "'北京' || name"},
  };
  // "+" becomes "||" only when an operand is known text: a text column, a quoted literal, a ?
  // mark, substr, upper or a cast to varchar. It stays when either side is a number ("'7'+ksrs")
  // or both are unknown ("a+b"). left(x,n) becomes substr(x, 1, n) in any letter case, nested too,
  // but not inside quotes, not inside brackets and not in "left join". An N prefix is dropped.
  for (const Case& c : cases) EXPECT_EQ(AdaptToSqlite(Utf8ToGbk(Utf8(c.sql)), TextColumns), Utf8ToGbk(Utf8(c.sqlite))) << c.sql;
}

// SQL Server ignores trailing blanks when it compares texts; on SQLite the
// left operand of a text comparison carries the RTRIM collation for it.
TEST(SqlText, TextComparisonsIgnoreTrailingBlanks) {
  struct Case {
    const char* sql;
    const char* sqlite;
  } cases[] = {
      {"where kd=? and a.kch = c.bskch", "where kd collate rtrim=? and a.kch collate rtrim = c.bskch"},
      {"where hhkch ='14002  '", "where hhkch collate rtrim ='14002  '"},
      {"where x<>'1' or y != ? or z >= 'a' or w<'b'",
       "where x collate rtrim<>'1' or y collate rtrim != ? or z collate rtrim >= 'a' or w collate rtrim<'b'"},
      {"where kch in (select bskch from t) and kd not in ('a', 'b')",
       "where kch collate rtrim in (select bskch from t) and kd collate rtrim not in ('a', 'b')"},
      {"on left(a.bskch,2)=b.jbyydm", "on substr(a.bskch, 1, 2) collate rtrim=b.jbyydm"},
      {"where upper(name)='X' and (kd)=?", "where upper(name) collate rtrim='X' and (kd) collate rtrim=?"},
      {"where ? = kd", "where ? collate rtrim = kd"},
      {"where kddm+bskch not in (select kddm+bskch from t)",
       "where kddm||bskch collate rtrim not in (select kddm||bskch from t)"},
      // numbers compare as numbers, and keep their index
      {"where jb=0 and ksrs > ? and kd = 5 and x = -1 and count(*) > 2 and ? = wzh",
       "where jb=0 and ksrs > ? and kd = 5 and x = -1 and count(*) > 2 and ? = wzh"},
      {"where a.jb in (1, 2) and kd in (select ksrs from t) and t.x = t.wzh",
       "where a.jb in (1, 2) and kd in (select ksrs from t) and t.x = t.wzh"},
      // an explicit collation, an assignment, LIKE and quoted text stay
      {"where kd collate nocase = ? and name like 'a%'", "where kd collate nocase = ? and name like 'a%'"},
      {"update t set kd = 'a', b=(select 1) where kd = ?",
       "update t set kd = 'a', b=(select 1) where kd collate rtrim = ?"},
      {"select 'a=b', [x=y] from t", "select 'a=b', [x=y] from t"},
  };
  // A comparison gains COLLATE RTRIM on its left operand when either side is text. With "? = kd"
  // it follows the mark. The comparison stays as written when either side is a number column or a
  // numeric literal, as with "kd = 5" and "? = wzh", or when neither side is known text. LIKE, an
  // explicit collation and a SET assignment are left as written, while the WHERE of the same
  // update is still rewritten.
  for (const Case& c : cases) EXPECT_EQ(AdaptToSqlite(c.sql, TextColumns), c.sqlite) << c.sql;
}

// "not in" over an expression that an index leads with becomes the same
// three-valued test with "exists", which seeks that index; anything the
// rewrite could change the meaning of stays "not in".
TEST(SqlText, NotInOverAnIndexedExpressionBecomesExists) {
  const IndexedExpression indexed = [](std::string_view table, std::string_view expression) {
    // True only for table t and an expression whose key equals the leading key of that one RTRIM
    // index.
    return table == "t" && IndexKey(expression) == IndexLeadingKey("CREATE INDEX i ON t ((kddm || bskch) COLLATE RTRIM)", "t");
  };
  const std::string e = "(kddm||bskch) collate rtrim";
  const std::string exists = "exists (select 1 from t notin_ where ";
  // Three values, as with not in: false when some row of t matches, null when t holds a null, null
  // when the left operand is null while t has rows, and true otherwise.
  EXPECT_EQ(AdaptToSqlite("where a.kd+a.kch not in (select kddm+bskch from t) order by x", TextColumns, indexed),
            "where (case when " + exists + "a.kd||a.kch collate rtrim = " + e + ") then 0 when " + exists + e +
                " is null) then null when (a.kd||a.kch collate rtrim) is null and " + exists + e + " < x'' or " + e +
                " >= x'') then null else 1 end) order by x");
  // Each text must come out exactly as it does with no index predicate at all; the trailing notes
  // give the reason for each.
  for (const char* same : {
           "where kd+kch not in (select kddm+bskch from t)",              // unqualified: t would take kd
           "where a.kd+a.kch not in (select kddm+bskch from u)",          // no index on u
           "where a.kd+a.kch not in (select kddm+bskch from t where 1)",  // not the whole of t
           "where a.kd+a.kch not in (select t.kddm+t.bskch from t)",
           "where a.kd+a.kch in (select kddm+bskch from t)",
           "where a.ksrs not in (select kddm+bskch from t)",  // a number: no RTRIM comparison
           "where x = a.kd+a.kch not in (select kddm+bskch from t)",
       })
    EXPECT_EQ(AdaptToSqlite(same, TextColumns, indexed), AdaptToSqlite(same, TextColumns)) << same;
  struct Key {
    const char* sql;
    const char* key;
  } keys[] = {
      {"CREATE INDEX i ON t ((kddm || bskch) COLLATE RTRIM)", "kddm||bskch"},
      {"create index i on \"T\" ( upper(x) collate rtrim, y)", "upper(x)"},
      {"create index i on t ((a||b))", ""},              // compares bytes, not as the adapted texts
      {"create index i on t (kddm collate rtrim)", ""},  // a bare column
      {"create index i on u ((a||b) collate rtrim)", ""},
  };
  // A key is returned only when the index is on the named table and its leading part is an
  // expression, not a bare column, with COLLATE RTRIM. The table name may be quoted or in other
  // case ("T"). Blanks inside the key are dropped: "kddm || bskch" gives "kddm||bskch".
  for (const Key& k : keys) EXPECT_EQ(IndexLeadingKey(k.sql, "t"), k.key) << k.sql;
}

TEST(SqlText, ModuleQueriesAdaptOnlyWhereTheDialectsDiffer) {
  const std::string level1 = AdaptToSqlite(ToPositional(test::RoomListQuery(1)).text, TextColumns);
  EXPECT_EQ(level1,
            Utf8ToGbk(Utf8(" select a.kddm 考点代码,a.dwmc 考点名称,a.bskch 笔试考场号,a.ksrs 考生人数,a.mbh,b.jbyy 级别语言 "
                      "from (select a.*,b.dwmc from v_bskc a left join t_scbjg b on a.kddm collate rtrim=b.dm2 where "
                      "substr(kddm, 1, 2) collate rtrim=?) a left join Tc_jbyy b on substr(a.bskch, 1, 2) collate "
                      "rtrim=b.jbyydm  order by kddm,bskch")));
  const std::string candidates = AdaptToSqlite(ToPositional(test::kCandidateQuery).text, TextColumns);
  EXPECT_NE(candidates.find("where a.kd||a.kch collate rtrim not in (select kddm||bskch from t_bshhkc)"),
            std::string::npos);
  EXPECT_NE(candidates.find("blcjzl collate rtrim<>'1'"), std::string::npos);
  EXPECT_NE(candidates.find("kch collate rtrim in (select bskch from t_bshhkc where kddm collate rtrim=? and hhkch "
                            "collate rtrim=? )"),
            std::string::npos);
  // No "+" may survive anywhere in the candidate query, because every one of its concatenations
  // involves text.
  EXPECT_EQ(candidates.find('+'), std::string::npos);
  EXPECT_EQ(AdaptToSqlite(test::MergedRoomQuery("14'01", "110101"), TextColumns),
            "select * from t_bshhkc where hhkch collate rtrim ='14''01' and kddm collate rtrim='110101'");
  // These queries use nothing the dialects differ on, so they must come back character for
  // character.
  for (const std::string& q : {test::kSettingsQuery, test::kTreeRootQuery, test::kCitiesQuery})
    EXPECT_EQ(AdaptToSqlite(q, TextColumns), q);
}

// Only a text literal that is the whole right side of a comparison in the
// one where clause of a single select becomes a mark; its value goes in at
// its place among the marks.
TEST(SqlText, LiteralsComparedInAWhereClauseBecomeMarks) {
  using Values = std::vector<std::pair<std::size_t, std::string>>;
  struct Case {
    std::string sql, text;
    Values values;
  } cases[] = {
      {test::MergedRoomQuery("14'01", "110101"), "select * from t_bshhkc where hhkch =? and kddm=?",
       {{0, "14'01"}, {1, "110101"}}},
      {"select a from t where a collate rtrim = ? and b<>'x' or c >= 'y' order by a",
       "select a from t where a collate rtrim = ? and b<>? or c >= ? order by a", {{1, "x"}, {2, "y"}}},
      {"select a from t where a = 'x' group by a having count(*) = '1'", "select a from t where a = ? group by a having count(*) = '1'",
       {{0, "x"}}},
      // Left as they are: not a comparison's whole right side, not in the
      // where clause, inside parentheses, not plain ASCII, a compound.
      {"select a = 'x' from t where a like 'x%' or a in ('x') or a between 'a' and 'b'", "", {}},
      {"select a from t where a = 'x' || b or a = 'x' collate nocase or a = N'x' or 'x' = a", "", {}},
      {"select a from t where (a = 'x') and a = (select 'y') and exists (select 1 from u where b = 'z')", "", {}},
      {"select a from t where a = '" + "考"_gbk + "' or a = 'tab\t'", "", {}},
      {"select a from t where a = 'x' union select a from u", "", {}},
      {"update t set a = 'y' where a = 'x'", "", {}},
  };
  // Each value is paired with its index among all marks. In the second case the existing ? is mark
  // 0, so 'x' and 'y' take 1 and 2. An empty text with no values means the query is left as it
  // was.
  for (const Case& c : cases) {
    LiftedLiterals lifted = LiftComparedLiterals(c.sql);
    EXPECT_EQ(lifted.text, c.text) << c.sql;
    EXPECT_EQ(lifted.values, c.values) << c.sql;
  }
}

}  // namespace
}  // namespace talven
