/*
 * Tests the engine's built-in functions through the EngineTest fixture's Eval and ErrorOf. It
 * covers a table of standard-library calls, INPUT and MESSAGEBOX answered by a recording Ui,
 * arrays kept as engine variables, and INC and DEC writing back through the scope. It also checks
 * the order in which a call is offered to registered function libraries, the report and the host
 * callback, and aggregates reaching a scope bound with TfrResolverBinding. The library table is
 * shared, so each test that registers libraries unregisters them and leaves Count() where it
 * began.
 */
#include "report/expr/functions.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/text.h"
#include "base/ui.h"
#include "engine_fixture.h"

namespace talven {
namespace {

using Functions = EngineTest;

TEST_F(Functions, StandardLibrary) {
  struct Case {
    std::string expression;
    Variant expected;
  };
  const Case cases[] = {
      {"FORMATFLOAT('#,##0.00', 1234.5)", Variant("1,234.50")},
      {"POS('b', 'abc')", Variant(2)},
      {"POS('x', 'abc')", Variant(0)},
      // Bytes are the unit, but no cut or match lies inside a character.
      {"POS('汉', '啊汉')"_gbk, Variant(3)},
      {"POS('\xA1\xBA', '\xB0\xA1\xBA\xBA')", Variant(0)},  // the trail of 啊 and the lead of 汉
      {"COPY('𠮷ab', 1, 3)"_gbk, Variant("")},               // 𠮷 is four bytes
      {"COPY('𠮷ab', 1, 5)"_gbk, Variant("𠮷a"_gbk)},
      {"COPY('a汉b', 3, 2)"_gbk, Variant("汉b"_gbk)},        // a start inside 汉 takes it whole
      {"COPY('abc', 2, 5)", Variant("bc")},
      {"NAMECASE('hELLO wORLD')", Variant("Hello world")},
      {"NAMECASE('')", Variant("")},
      {"MAXNUM(2, 3)", Variant(3.0)},
      {"MINNUM(2, 2)", Variant(2.0)},
      {"MINNUM('b', 'a')", Variant("a")},
      {"LENGTH('汉字')"_gbk, Variant(4)},
      {"UPPERCASE('ab汉c')"_gbk, Variant("AB汉C"_gbk)},
      {"LOWERCASE('AB')", Variant("ab")},
      {"TRIM('  a b \t')", Variant("a b")},
      {"DAYOF(STRTODATE('2024-3-15'))", Variant(15)},
      {"MONTHOF('2024-3-15')", Variant(3)},
      {"YEAROF(STRTODATE('2024-3-15') + 1)", Variant(2024)},
      {"FORMATDATETIME('yyyy.mm.dd', STRTODATE('2024-3-15'))", Variant("2024.03.15")},
      {"FORMATTEXT('000-0000', '1234567')", Variant("123-4567")},
      {"FORMATTEXT('(000) 00', 12)", Variant("(12 )   ")},
      {"formatfloat('0.0', 2.25) + 'x'", Variant("2.3x")},
  };
  // A case that throws is recorded as a failure naming the expression, and the loop goes on, so
  // one broken function does not hide the rest.
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
    } catch (const Error& e) {
      ADD_FAILURE() << c.expression << ": " << e.message();
    }
  }
  // A text that does not convert to a date fails with an Error whose message quotes the text.
  EXPECT_EQ(ErrorOf("DAYOF('abc')"), "'abc' is not a valid date and time");
}

TEST_F(Functions, InputAndMessageBoxGoThroughTheUi) {
  RecordingUi ui;
  UiScope use(ui);
  // Input answers are used in order: the first INPUT gets "Li", and the second gets nullopt, which
  // INPUT turns into its default 'x'.
  ui.inputAnswers = {std::string("Li"), std::nullopt};
  ui.answers = {IDYES};
  EXPECT_EQ(Eval("INPUT('Name?', 'x')"), Variant("Li"));
  EXPECT_EQ(Eval("INPUT('Name?', 'x')"), Variant("x"));  // cancelled: the default
  // INPUT leaves the caption empty and passes its first argument as the prompt.
  EXPECT_EQ(ui.inputs[0].caption, "");
  EXPECT_EQ(ui.inputs[0].prompt, "Name?");
  // The expression adds mb_YesNo and mb_IconQuestion, the box receives MB_YESNO | MB_ICONQUESTION,
  // and the recorded IDYES is returned as the result.
  EXPECT_EQ(Eval("MESSAGEBOX('Sure?', 'Q', mb_YesNo + mb_IconQuestion)"), Variant(IDYES));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Sure?");
  EXPECT_EQ(ui.boxes[0].flags, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(Functions, ArraysLiveInEngineVariables) {
  // SETARRAY stores the value in the engine variable Arr_<name>_<index> and itself returns "0";
  // the stored 5 reads back as the double 5.0.
  EXPECT_EQ(Eval("SETARRAY(A, 1, 5)"), Variant("0"));
  EXPECT_EQ(Eval("GETARRAY(A, 1)"), Variant(5.0));
  // The index 0.6 + 0.4 evaluates to 1, so both terms read Arr_A_1 and the sum is 10.0.
  EXPECT_EQ(Eval("A[1] + A[0.6 + 0.4]"), Variant(10.0));
  EXPECT_EQ(EngineVariables().Get("Arr_A_1"), Variant(5.0));
  Eval("SETARRAY('A', 1, 6)");  // the name is the argument text, quotes and all
  EXPECT_EQ(EngineVariables().Get("Arr_'A'_1"), Variant(6.0));
  Eval("SETARRAY(A, 'key', 'v')");
  EXPECT_EQ(EngineVariables().Get("Arr_A_key"), Variant("v"));
  // An element never set reads as null instead of failing.
  EXPECT_EQ(Eval("GETARRAY(B, 1)"), Variant::Null());
}

TEST_F(Functions, IncAndDecStoreThroughTheScope) {
  EngineVariables().Set("n", 1);
  Eval("INC(n)");
  // Blanks around the argument make no difference, so the two calls raise n from 1 to 3.
  Eval("INC( n )");
  EXPECT_EQ(EngineVariables().Get("n"), Variant(3));
  Eval("DEC(n)");
  EXPECT_EQ(EngineVariables().Get("n"), Variant(2));
  // An undefined name fails with the undefined-symbol message, the name upper-cased.
  EXPECT_EQ(ErrorOf("INC(k)"), "符号没定义 \"K\""_gbk);
}

// A library of its own: SHOUT(text) gives the text in capitals.
class ShoutLibrary : public TfrFunctionLibrary {
 public:
  static constexpr const char* kClassName = "ShoutLibrary";
  ShoutLibrary() {
    AddFunction("SHOUT");
    AddFunctionDesc("SHOUT", "Text", "SHOUT(<text>) in capitals");
  }
  // Only p1 is used, and it arrives as argument text, so the library evaluates it through the
  // engine parser before upper-casing it and adding "!".
  void DoFunction(int, const std::string& p1, const std::string&, const std::string&, Variant& result) override {
    result = Variant(UpperCase(EngineParser().Evaluate(p1).AsText()) + "!");
  }
};

TEST_F(Functions, DispatchOffersLibrariesThenTheReportThenTheHost) {
  std::vector<std::string> user;
  // Records every call the host is offered, with the result it receives; only MINE is answered,
  // with its first argument as written.
  scope.onUserFunction = [&](const std::string& name, const std::string& p1, const std::string&, const std::string&,
                             Variant& result) {
    user.push_back(name + ":" + result.AsText());
    if (name == "MINE") result = Variant(p1);
  };
  const std::size_t before = FunctionLibraries().Count();
  FunctionLibraries().Register<ShoutLibrary>();
  FunctionLibraries().Register<ShoutLibrary>();  // one instance per class
  EXPECT_EQ(FunctionLibraries().Count(), before + 1);
  EXPECT_EQ(Eval("shout('hi')"), Variant("HI!"));
  // After SHOUT has been evaluated, exactly one library instance is installed, despite the two
  // registrations.
  EXPECT_EQ(FunctionLibraries().Installed().size(), 1u);
  EXPECT_EQ(Eval("MINE(abc)"), Variant("abc"));
  EXPECT_EQ(Eval("NOBODY(1)"), Variant("0"));  // nobody handles it: "0"
  EXPECT_EQ(Eval("SETARRAY(Z, 1, 2)"), Variant("0"));  // the report's own, then the host too
  FunctionLibraries().Unregister<ShoutLibrary>();
  EXPECT_EQ(FunctionLibraries().Count(), before);
  // Once unregistered, SHOUT is unknown and falls through to the host, which leaves "0".
  EXPECT_EQ(Eval("SHOUT('hi')"), Variant("0"));
  // The host hears about every call the libraries did not take, with the
  // result so far.
  EXPECT_EQ(user, (std::vector<std::string>{"MINE:0", "NOBODY:0", "SETARRAY:0", "SHOUT:0"}));
}

TEST_F(Functions, TheLibraryTableHoldsAtMost64) {
  std::vector<std::string> names;
  const std::size_t before = FunctionLibraries().Count();
  // Fills the table up to kMaxLibraries from the count already present, each under a distinct
  // name.
  for (std::size_t i = before; i < TfrFunctionLibraries::kMaxLibraries; ++i) {
    names.push_back("Library" + std::to_string(i));
    FunctionLibraries().Register(names.back(), [] { return std::make_unique<ShoutLibrary>(); });
  }
  // One registration past the limit throws Error instead of growing the table.
  EXPECT_THROW(FunctionLibraries().Register("OneTooMany", [] { return std::make_unique<ShoutLibrary>(); }), Error);
  // Unregisters by name so that later tests see the original count.
  for (const std::string& n : names) FunctionLibraries().Unregister(n);
  EXPECT_EQ(FunctionLibraries().Count(), before);
}

TEST_F(Functions, AggregatesReachTheScope) {
  struct Scope : TfrPlainScope {
    void Aggregate(TfrAggregateKind kind, const std::string& p1, const std::string& p2, const std::string& p3,
                   Variant& result) override {
      // Records the kind offset so that kind 10 maps to '0' (SUM arrives as '1', COUNT as '5'),
      // then the three argument texts as written and the incoming result.
      calls.push_back(std::string(1, static_cast<char>('0' + static_cast<int>(kind) - 10)) + "|" + p1 + "|" + p2 +
                      "|" + p3 + "|" + result.AsText());
      // Every aggregate answers 42, so the expression below sums to 84.
      result = Variant(42);
    }
    std::vector<std::string> calls;
  } s;
  TfrResolver r(s);
  TfrResolverBinding b(r);
  EXPECT_EQ(Eval("SUM([x], MasterData1, 1) + count(MasterData1)"), Variant(84));
  // Arguments keep their leading blanks, unused ones are empty, lower-case count reaches the
  // scope, and each call arrives with the result "0".
  EXPECT_EQ(s.calls, (std::vector<std::string>{"1|[x]| MasterData1| 1|0", "5|MasterData1|||0"}));
}

}  // namespace
}  // namespace talven
