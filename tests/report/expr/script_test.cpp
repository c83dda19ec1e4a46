/*
 * Tests the report script compiler and interpreter end to end. Source text is split into lines,
 * compiled by EngineInterpreter().CompileScript into code lines, turned back into readable text
 * with CodeLineText for comparison, and run with RunScript against the engine variables. Engine
 * variables persist between runs within a test unless cleared. ScriptOnModel adds an object model
 * scope so assignments can reach properties, a dictionary and page state. Further tests cover
 * compile limits, step bounds, partly compiled code and the splitters that find aggregate calls in
 * compiled code.
 */
#include "report/expr/script.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine_fixture.h"
#include "support/error_of.h"
#include "report/expr/interpreter.h"
#include "report/expr/splitter.h"

namespace talven {
namespace {

using Lines = std::vector<std::string>;

// Script texts are written with "\n" between their lines.
Lines SourceLines(std::string_view text) {
  // Splits at every "\n" without trimming, and the piece after the last break is always added, so
  // "a\n" gives {"a", ""} and empty text gives one empty line.
  Lines lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
    lines.emplace_back(text.substr(start, nl - start));
  lines.emplace_back(text.substr(start));
  return lines;
}

// Holds one compilation's raw code lines, their readable forms for comparison, and the first error
// text, which stays empty when compilation succeeded.
struct Compiled {
  Lines code;    // compiled
  Lines listed;  // CodeLineText of every line
  std::string error;
};

// Expects at most one error because compilation stops at the first one; when there is an error,
// code keeps the lines compiled before it.
Compiled Compile(std::string_view text) {
  Compiled c;
  Lines errors;
  EngineInterpreter().CompileScript(SourceLines(text), c.code, errors);
  for (const std::string& line : c.code) c.listed.push_back(CodeLineText(line));
  EXPECT_LE(errors.size(), 1u);
  if (!errors.empty()) c.error = errors[0];
  return c;
}

class Script : public EngineTest {
 protected:
  // Compiles (expecting no error) and runs the script.
  void Run(std::string_view text) {
    const Compiled c = Compile(text);
    ASSERT_EQ(c.error, "") << text;
    // Runs the raw code lines, not their listed forms; the results land in the engine variables
    // that Variables() reads.
    EngineInterpreter().RunScript(c.code);
  }
  // The engine variables as "name=text" in name order.
  static std::string Variables() {
    std::string out;
    for (int i = 0; i < EngineVariables().Count(); ++i) {
      if (!out.empty()) out += ' ';
      out += EngineVariables().NameAt(i) + "=" + EngineVariables().ValueAt(i).AsText();
    }
    return out;
  }
};

// code lists the expected CodeLineText forms, and error is the expected first error text, with ""
// meaning none.
struct CompileCase {
  const char* script;
  Lines code;
  const char* error;
};

// In the listings, conditions and right-hand sides appear in postfix order, and "goto N" names a
// zero-based code line index, where N equal to the line count means the end, as in the first
// case's "goto 4".
TEST_F(Script, CompilesStatementsIntoCodeLines) {
  const CompileCase cases[] = {
      {"begin i := 0; while i < 3 do i := i + 1; end",
       {"i := 0", "unless i 3 < goto 4", "i := i 1 +", "goto 1"}, ""},
      {"if [x] > 1 then Visible := False else Visible := True",
       {"unless [x] 1 > goto 3", "Visible := False", "goto 4", "Visible := True"}, ""},
      {"for n := 1 to 3 do k := k + n",
       {"n := 1", "unless n 3 <= goto 5", "k := k n +", "n := n 1 +", "goto 1"}, ""},
      {"for i:=1 to n*2 do begin end", {"i := 1", "unless i n 2 * <= goto 4", "i := i 1 +", "goto 1"}, ""},
      {"repeat k := k + 1 until k > 2", {"k := k 1 +", "unless k 2 > goto 0"}, ""},
      {"repeat until (a <> 1) or not b", {"unless a 1 <> b not or goto 0"}, ""},
      // bare names are calls with the argument 0, but only before ";", END or ELSE
      {"NewPage", {}, "Line 1/8: Need \":=\" here"},
      {"NewPage;", {"call NewPage(0)"}, ""},
      {"begin NewPage end", {"call NewPage(0)"}, ""},
      {"begin NewPage end;", {}, "Line 1/15: Need \":=\" here"},
      {"begin NewPage;NewColumn end", {"call NewPage(0)", "call NewColumn(0)"}, ""},
      {"if a then exit else NewPage;", {"unless a goto 3", "call exit(0)", "goto 4", "call NewPage(0)"}, ""},
      {"begin exit; x := 1 end", {"call exit(0)", "x := 1"}, ""},
      // keywords may follow an operand directly, but must be followed by a blank
      {"if a=1then x := 1", {"unless a 1 = goto 2", "x := 1"}, ""},
      {"begin if(a=1) then x := 1 end", {"call if(a=1)"}, "Line 1/15: Need \";\" or \"end\" here"},
      {"begin goto 10; x := 1; 10: y := 2 end", {"goto 2", "x := 1", "y := 2"}, ""},
      {"begin 5: x := x + 1; if x < 3 then goto 5 end", {"x := x 1 +", "unless x 3 < goto 3", "goto 0"}, ""},
      {"begin a[i + 1] := 5; SHOWBAND(Band1); Memo1.Visible := False end",
       {"call SETARRAY(a, i + 1, 5)", "call SHOWBAND(Band1)", "Memo1.Visible := False"}, ""},
      {"x := -f(1, 'it''s', [a b]) * not 2", {"x := f(1, 'it''s', [a b]) 2 not * neg"}, ""},
      {"x := f() + g(h(1), 2)", {"x := f() g(h(1), 2) +"}, ""},
      {"begin ; x := 1;; end", {"x := 1"}, ""},
      {"", {}, ""},
      // comments are cut out; error columns count them as written
      {"begin\n  x := 1; { note }\n  y := 2 // note\nend", {"x := 1", "y := 2"}, ""},
      {"begin x := 1 { a note } y end", {"x := 1"}, "Line 1/25: Need \";\" or \"end\" here"},
      {"begin x := 1 // note\n  y end", {"x := 1"}, "Line 2/3: Need \";\" or \"end\" here"},
      {"begin x{a}:= {b}1 end", {"x := 1"}, ""},
      // quoted text keeps what looks like a comment; double-byte characters
      // whose second byte is "{" or "}" are neither comments nor their end
      {"s:='http://host/{x}'", {"s := 'http://host/{x}'"}, ""},
      {"begin s := '\xB0\x7B' { \xB0\x7D y } end", {"s := '\xB0\x7B'"}, ""},
      // double-byte characters are letters of names, whatever their second byte
      {"\xB1\xEA\xCC\xE2Memo.Visible := \xBF\xBC\xB3\xA1", {"\xB1\xEA\xCC\xE2Memo.Visible := \xBF\xBC\xB3\xA1"}, ""},
      {"begin x\xB0\x5B := 1; \xB0\x5D(2) end", {"x\xB0\x5B := 1", "call \xB0\x5D(2)"}, ""},
      // and so are four-byte characters (𠮷), whose second byte is a digit
      {"begin \x95\x34\xB2\x35x := 1; y\x95\x34\xB2\x35 := \x95\x34\xB2\x35 end",
       {"\x95\x34\xB2\x35x := 1", "y\x95\x34\xB2\x35 := \x95\x34\xB2\x35"}, ""},
      // syntax errors
      {"begin x := 1 y := 2 end", {"x := 1"}, "Line 1/14: Need \";\" or \"end\" here"},
      {"if a x := 1", {"unless a goto 65535"}, "Line 1/6: Need \"then\" here"},
      {"repeat x := 1 y", {"x := 1"}, "Line 1/15: Need \";\" or \"until\" here"},
      {"while a x := 1", {"unless a goto 65535"}, "Line 1/9: Need \"do\" here"},
      {"for i := 1 do x", {"i := 1"}, "Line 1/12: Need \"to\" here"},
      {"for i := 1 to 2 x", {"i := 1", "unless i 2 <= goto 65535"}, "Line 1/17: Need \"do\" here"},
      {"for 1 to 2 do x", {}, "Line 1/5: Need \":=\" here"},
      {"goto x", {}, "Line 1/6: \"goto\" label must be a number"},
      {"x := (1 + 2", {}, "Line 1/12: Need \")\" here"},
      {"x := [a + 1", {}, "Line 1/6: Need \"]\" here"},
      {"x := a[1", {}, "Line 1/9: Need \"]\" here"},
      {"x := f(1 2)", {}, "Line 1/10: Need \",\" or \")\" here"},
      {"x := 'abc", {}, "Line 1/6: Need \"'\" here"},
      {"begin\n  x := ;\nend", {}, "Line 2/8: Need an expression here"},
      {"x := 1; y := 2", {"x := 1"}, "Line 1/9: Need the end of the script here"},
      // the grammar lets it pass, the postfix conversion does not: the code ends before it
      {"begin x := 1; y := f([a)]) end", {"x := 1"}, "Line 1/15: Unbalanced parentheses in expression"},
  };
  // Both the listing and the error are compared, so a failing case also fixes which lines were
  // emitted before compilation stopped.
  for (const CompileCase& c : cases) {
    const Compiled compiled = Compile(c.script);
    EXPECT_EQ(compiled.listed, c.code) << c.script;
    EXPECT_EQ(compiled.error, c.error) << c.script;
  }

  // A long line without blanks, with a comment far into it.
  std::string terms = "x:=a", postfix = "x := a";
  // After 100 rounds the source is "x:=a+a...+a{note}-b" with no blanks; the comment must be cut
  // out without merging terms, and the postfix grows by one " a +" for each term.
  for (int i = 0; i < 100; ++i) {
    terms += "+a";
    postfix += " a +";
  }
  const Compiled longLine = Compile(terms + "{note}-b");
  EXPECT_EQ(longLine.listed, Lines{postfix + " b -"});
  EXPECT_EQ(longLine.error, "");
}

TEST_F(Script, CodeLinesHoldTargetsInTwoBytesAndPostfixTexts) {
  const Compiled loop = Compile("begin i := 0; while i < 3 do i := i + 1; end");
  // These raw lines match the listed "unless i 3 < goto 4" and "goto 1": a marker byte, then the
  // target in two bytes, then any postfix text.
  EXPECT_EQ(loop.code, (Lines{"i 0 ", std::string("\x01\x04\x00", 3) + "i 3 <", "i i 1 +",
                              std::string("\x02\x01\x00", 3)}));

  // The 300 assignments plus the leading unless make 301 lines, so the jump over the block targets
  // index 301, which needs its high byte.
  std::string body;
  for (int i = 0; i < 300; ++i) body += "x := 1; ";
  const Compiled wide = Compile("if c then begin " + body + "end");
  ASSERT_EQ(wide.code.size(), 301u);
  EXPECT_EQ(wide.code[0], std::string("\x01\x2D\x01", 3) + "c ");  // line 301, low byte first

  // The code list may be the source list itself.
  Lines list = {"begin", "  NewPage", "end"};
  // Passing one list as both source and code works: the three source lines become the single call
  // line.
  Lines errors;
  EngineInterpreter().CompileScript(list, list, errors);
  EXPECT_EQ(list, Lines{"\x03NewPage(0)"});
  EXPECT_TRUE(errors.empty());
}

struct RunCase {
  std::map<std::string, Variant> variables;
  const char* script;
  const char* result;  // the engine variables afterwards, or the error
};

TEST_F(Script, RunsItsCode) {
  // A repeat body runs once before its test, so k=5 still ends at 6. The array element a[i] lives
  // on as engine variables named Arr_a_1 and so on. copy('abcdef', 2, 3) gives "bcd", and the if
  // call adds "b".
  const RunCase cases[] = {
      {{}, "begin i := 0; while i < 3 do i := i + 1; end", "i=3"},
      {{{"k", 0}}, "for n := 1 to 3 do k := k + n", "k=6 n=4"},
      {{}, "for n := 1 to 3 do k := k + n", "符号没定义 \"K\""},
      {{{"k", 0}}, "repeat k := k + 1 until k > 2", "k=3"},
      {{{"k", 5}}, "repeat k := k + 1 until k > 2", "k=6"},
      {{{"x", 2}}, "if [x] > 1 then y := 'big' else y := 'small'", "x=2 y=big"},
      {{{"x", 0}}, "if [x] > 1 then y := 'big' else y := 'small'", "x=0 y=small"},
      {{}, "begin exit; x := 1 end", ""},
      {{}, "begin goto 10; x := 1; 10: y := 2 end", "y=2"},
      {{}, "begin n := 0; 1: inc(n); if n < 4 then goto 1; dec(n) end", "n=3"},
      {{}, "begin a[2] := 7; b := a[2] + 1; for a[1] := 1 to 2 do c := a[1] end",
       "Arr_a_1=3 Arr_a_2=7 b=8 c=2"},
      {{}, "begin s := copy('abcdef', 2, 3) + if(1 > 2, 'a', 'b'); Nothing := 1 end", "Nothing=1 s=bcdb"},
      {{}, "x := 'a' + 1", "Could not convert variant of type (String) into type (Double)"},
      {{}, "if 'abc' then x := 1", "Could not convert variant of type (String) into type (Double)"},
  };
  // Clearing for each case makes the expected string list only what that case's seeds and script
  // leave.
  for (const RunCase& c : cases) {
    EngineVariables().Clear();
    for (const auto& [name, value] : c.variables) EngineVariables().Set(name, value);
    const Compiled compiled = Compile(c.script);
    ASSERT_EQ(compiled.error, "") << c.script;
    std::string result;
    try {
      EngineInterpreter().RunScript(compiled.code);
      result = Variables();
    } catch (const Error& e) {
      result = e.message();
    }
    // Expected texts are written in UTF-8 and compared after Utf8ToGbk, the encoding in which the
    // engine's results are compared; an empty expectation is used as it is.
    EXPECT_EQ(result, c.result == std::string_view("") ? "" : Utf8ToGbk(Utf8(c.result))) << c.script;
  }
}

// What an object model gives scripts: objects with properties, a current
// object, a dictionary, a dialog page, the page position and the progress
// window.
struct ModelScope : TfrPlainScope {
  // Keyed by upper-case object name, then property name; "FONT.NAME" is stored whole as one
  // property of MEMO2.
  std::map<std::string, std::map<std::string, Variant>> objects = {
      {"MEMO1", {{"VISIBLE", true}, {"LEFT", 10}}},
      {"MEMO2", {{"VISIBLE", true}, {"FONT.NAME", "Arial"}}},
  };
  // The object whose properties bare names reach.
  std::string current = "MEMO2";
  std::map<std::string, Variant> dictionary = {{"TOTAL", 0}};
  // These three members record what the interpreter handed to each setter, so tests can tell which
  // step took an assignment.
  Variant modalResult;
  std::vector<std::int32_t> curY;
  Lines progress;

  // Upper-cases the name and splits it at the first dot only when the part before the dot names a
  // known object; otherwise the whole name is looked up on the current object. So "Memo1.Left"
  // finds MEMO1's LEFT, while "Font.Name" finds MEMO2's "FONT.NAME". Returns null when there is no
  // such property.
  Variant* Property(const std::string& name) {
    const std::string n = UpperCase(name);
    std::string object = current, property = n;
    if (const std::size_t dot = n.find('.'); dot != std::string::npos && objects.count(n.substr(0, dot))) {
      object = n.substr(0, dot);
      property = n.substr(dot + 1);
    }
    auto& properties = objects[object];
    auto p = properties.find(property);
    return p == properties.end() ? nullptr : &p->second;
  }
  // Returns false and leaves value untouched when no property matches, so the interpreter falls
  // through to its other lookups.
  bool PropertyValue(const std::string& name, Variant& value) override {
    Variant* p = Property(name);
    if (p) value = *p;
    return p != nullptr;
  }
  bool SetPropertyValue(const std::string& name, const Variant& value) override {
    Variant* p = Property(name);
    if (p) *p = value;
    return p != nullptr;
  }
  bool DictionaryValue(const std::string& name, Variant& value) override {
    auto d = dictionary.find(UpperCase(name));
    if (d != dictionary.end()) value = d->second;
    return d != dictionary.end();
  }
  // Only existing dictionary entries can be set; an unknown name returns false instead of adding
  // an entry.
  bool SetDictionaryValue(const std::string& name, const Variant& value) override {
    auto d = dictionary.find(UpperCase(name));
    if (d != dictionary.end()) d->second = value;
    return d != dictionary.end();
  }
  void SetModalResult(const Variant& value) override { modalResult = value; }
  // Every call is recorded so the test can check the values and their conversion to whole numbers.
  void SetCurY(std::int32_t y) override { curY.push_back(y); }
  void ShowProgressText(const std::string& text) override { progress.push_back(text); }
};

// Members are built in declaration order: the resolver wraps model and the binding wraps the
// resolver, so each must come after the one it refers to.
class ScriptOnModel : public Script {
 protected:
  ModelScope model;
  TfrResolver modelResolver{model};
  TfrResolverBinding modelBinding{modelResolver};
};

// The first two runs set MEMO2's VISIBLE through the bare name. The third run shows that "Memo1."
// selects MEMO1 while "Font.Name" stays on MEMO2. inc(Memo1.Left) turns 10 into 11, so w is 22.
TEST_F(ScriptOnModel, BareNamesReachTheCurrentObjectAndPointedNamesOthers) {
  EngineVariables().Set("x", 2);
  Run("if [x] > 1 then Visible := False else Visible := True");
  EXPECT_EQ(model.objects["MEMO2"]["VISIBLE"], Variant(false));
  EngineVariables().Set("x", 0);
  Run("if [x] > 1 then Visible := False else Visible := True");
  EXPECT_EQ(model.objects["MEMO2"]["VISIBLE"], Variant(true));

  Run("begin Memo1.Visible := False; Font.Name := 'Song'; inc(Memo1.Left); w := Memo1.Left * 2 end");
  EXPECT_EQ(model.objects["MEMO1"]["VISIBLE"], Variant(false));
  EXPECT_EQ(model.objects["MEMO2"]["VISIBLE"], Variant(true));
  EXPECT_EQ(model.objects["MEMO2"]["FONT.NAME"], Variant("Song"));
  EXPECT_EQ(model.objects["MEMO1"]["LEFT"], Variant(11));
  EXPECT_EQ(Variables(), "w=22 x=0");
}

TEST_F(ScriptOnModel, AssignmentsTakeTheSetterStepsInTurn) {
  EngineVariables().Set("Cury", 1);  // an engine variable comes first
  EngineVariables().Set("Total", "engine");
  // Cury and Total already exist as engine variables, so cury, CURY and total update them whatever
  // the case and keep their stored spelling. Left and Fresh become new engine variables, and
  // Visible reaches MEMO2 as the double 0.0.
  Run("begin cury := 5; total := 1; Left := 3; modalResult := 1.5; CURY := 7; Progress := 'page 2'; "
      "Visible := 0; Fresh := 1 end");
  // Left is no property of the current object: a new engine variable.
  EXPECT_EQ(Variables(), "Cury=7 Fresh=1 Left=3 Total=1");
  EXPECT_EQ(model.dictionary["TOTAL"], Variant(0));  // the engine variable took it
  EXPECT_EQ(model.objects["MEMO2"]["VISIBLE"], Variant(0.0));
  EXPECT_TRUE(model.curY.empty());
  EXPECT_EQ(model.modalResult, Variant(1.5));

  // With the engine variables cleared, Total falls through to the dictionary and CurY to SetCurY
  // (12.5 arrives as 12, '40' as 40). Progress goes to the progress text and ModalResult to
  // SetModalResult, and no engine variable is created.
  EngineVariables().Clear();
  Run("begin Total := 2; CurY := 12.5; CURY := '40'; PROGRESS := 3; MODALRESULT := mrOk end");
  EXPECT_EQ(model.dictionary["TOTAL"], Variant(2.0));
  EXPECT_EQ(model.curY, (std::vector<std::int32_t>{12, 40}));
  EXPECT_EQ(model.progress, (Lines{"page 2", "3"}));
  EXPECT_EQ(model.modalResult, Variant(1));
  EXPECT_EQ(Variables(), "");
}

TEST_F(ScriptOnModel, ACodeListRunsAsItStoodWhenItsRunBegan) {
  // A call that compiles another script into the list being run: the run
  // goes on with the lines it began with, the next run takes the new ones.
  Lines code = Compile("begin swap(0); x := 1 end").code;
  // The SWAP call replaces the list while it runs, yet the first run still carries out its
  // original second line, so only x is set.
  model.onUserFunction = [&](const std::string& name, const std::string&, const std::string&, const std::string&,
                             Variant&) {
    if (name == "SWAP") code = Compile("y := x + 1").code;
  };
  EngineInterpreter().RunScript(code);
  EXPECT_EQ(Variables(), "x=1");
  EngineInterpreter().RunScript(code);
  EXPECT_EQ(Variables(), "x=1 y=2");
  // Changed in place between runs, with as many lines.
  code[0] = Compile("y := x + 5").code[0];
  EngineInterpreter().RunScript(code);
  EXPECT_EQ(Variables(), "x=1 y=6");
}

TEST_F(Script, LimitsEndCompilationWithAnError) {
  // 32000 bytes, a line break counting as one, is the most a script holds.
  const std::string fits = "x := 1" + std::string(32000 - 7, ' ');
  EXPECT_EQ(Compile(fits).error, "");
  const Compiled longer = Compile(fits + " ");
  EXPECT_EQ(longer.error, "Line 1/32001: Script longer than 32000 bytes");
  EXPECT_TRUE(longer.code.empty());

  std::string labels = "begin ";
  // Labels 1 to 101 each head an assignment, so a 102nd distinct label fails at column
  // labels.size() + 1, where it begins, after 101 lines were compiled.
  for (int i = 1; i <= 101; ++i) labels += std::to_string(i) + ": x := 1; ";
  EXPECT_EQ(Compile(labels + "1: x := 2 end").error, "");  // a label again is no new label
  const Compiled many = Compile(labels + "102: x := 2 end");
  EXPECT_EQ(many.error, "Line 1/" + std::to_string(labels.size() + 1) + ": More than 101 labels");
  EXPECT_EQ(many.code.size(), 101u);

  // A 14-digit label passes while a 15-digit one fails, and the error is reported at column 7,
  // where the label starts.
  EXPECT_EQ(Compile("begin 12345678901234: x := 1 end").error, "");
  EXPECT_EQ(Compile("begin 123456789012345: x := 1 end").error, "Line 1/7: Label longer than 15 characters");

  // Nesting is bounded rather than left to the machine's stack.
  const std::string deep = "x := " + std::string(10000, '(') + "1" + std::string(10000, ')');
  EXPECT_EQ(Compile(deep).error, "Line 1/204: Script nested too deeply");  // at the 199th "("
  std::string blocks, ends;
  // Each round adds one IF and one BEGIN. Sixty rounds plus three parentheses stay within the
  // bound. With 120 rounds, 99 blocks of 16 characters fill 1584 columns, and "if a then " takes
  // 10 more, putting the 100th BEGIN at column 1595.
  for (int i = 0; i < 60; ++i) {
    blocks += "if a then begin ";
    ends += " end";
  }
  EXPECT_EQ(Compile(blocks + "x := (((1)))" + ends).error, "");
  EXPECT_EQ(Compile(blocks + blocks).error, "Line 1/1595: Script nested too deeply");  // at the 100th BEGIN

  // A jump to a label that is nowhere ends the script there.
  const Compiled undefined = Compile("begin x := 1; goto 7; y := 1; 8: z := 1 end");
  EXPECT_EQ(undefined.error, "Line 1/20: Undefined label \"7\"");
  EXPECT_EQ(undefined.listed, (Lines{"x := 1", "goto 65535", "y := 1", "z := 1"}));
  EngineInterpreter().RunScript(undefined.code);
  EXPECT_EQ(Variables(), "x=1");
}

TEST_F(Script, MaxStepsBoundsARun) {
  // Restores MaxSteps when the test leaves its scope, even after an early return from a failed
  // assertion, so later tests keep the previous limit.
  struct Bound {
    std::uint64_t previous = EngineInterpreter().MaxSteps;
    ~Bound() { EngineInterpreter().MaxSteps = previous; }
  } bound;
  const Compiled loop = Compile("while 1 = 1 do i := 1");
  const Compiled two = Compile("begin a := 1; b := 2 end");
  EngineInterpreter().MaxSteps = 1000;
  EXPECT_EQ(talven::ErrorOf([&] { EngineInterpreter().RunScript(loop.code); }), "Script stopped after 1000 steps");
  EngineInterpreter().MaxSteps = 2;
  EngineInterpreter().RunScript(two.code);  // exactly the bound
  // Two assignments take exactly two steps. i=1 is left over from the stopped loop because engine
  // variables are not cleared between these runs.
  EXPECT_EQ(Variables(), "a=1 b=2 i=1");
  EngineInterpreter().MaxSteps = 1;
  EXPECT_EQ(talven::ErrorOf([&] { EngineInterpreter().RunScript(two.code); }), "Script stopped after 1 steps");
}

TEST_F(Script, CodeLeftUnfinishedByAnErrorRunsToItsEnd) {
  // The loop's jump back was never written and its test points at the end:
  // the partial code runs once instead of jumping to line 0 for ever.
  const Compiled partial = Compile("begin i := 0; while i < 3 do begin i := i + 1; y := ( end end");
  EXPECT_EQ(partial.error, "Line 1/59: Need \")\" here");
  EngineInterpreter().RunScript(partial.code);
  EXPECT_EQ(Variables(), "i=1");

  // A jump marker followed by only one of its two target bytes is rejected when run.
  EXPECT_EQ(talven::ErrorOf([] { EngineInterpreter().RunScript({"\x01\x05"}); }),
            "Invalid script code line: a jump without its target");
}

TEST_F(Script, AggregateCallsAreFoundInEveryExpression) {
  // SUM sits in a condition, MAX in an assignment, COUNT in a call statement and AVG after a
  // label, so the splitter must scan each kind of code line.
  const Compiled c =
      Compile("begin if SUM([a]) > 1 then x := MAX(b) + 1; COUNT(Band1); goto 1; 1: y := AVG([c], Band1) end");
  ASSERT_EQ(c.error, "");
  Lines found;
  TfrVariables dictionary;
  TAggregateFunctionsSplitter(found, dictionary).SplitScript(c.code);
  EXPECT_EQ(found, (Lines{"SUM([a])", "MAX(b)", "COUNT(Band1)", "AVG([c], Band1)"}));
  found.clear();
  // Only the named functions are collected; the lower-case "max" still matches MAX(b), and the
  // other aggregates are left out.
  SplitScriptExpressions(c.code, {"max"}, dictionary, found);
  EXPECT_EQ(found, Lines{"MAX(b)"});
}

}  // namespace
}  // namespace talven
