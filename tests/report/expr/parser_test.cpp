/*
 * Tests TfrParser on its own, with no engine bound. It checks the value of each construct of the
 * language, the message of each failing expression and the postfix form ToPostfix writes. It also
 * checks how names and calls reach OnGetValue and OnFunction, that IF evaluates only the chosen
 * branch, and the limits on pending values and call nesting. The last tests cover compiled texts
 * kept and reused across evaluations, and GBK names whose trail bytes look like delimiters or
 * digits.
 */
#include "report/expr/parser.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/convert.h"
#include "base/error.h"
#include "base/text.h"
#include "engine_fixture.h"
#include "report/expr/tokens.h"

namespace talven {
namespace {

TEST(Parser, EvaluatesTheLanguage) {
  struct Case {
    const char* expression;
    Variant expected;
  };
  // Division by zero gives 0, "1,5" reads as 1.5, int treats 2.9999999999999 as 3 but 2.99 as 2,
  // round takes halves to the even neighbour (2.5 to 2, 3.5 to 4), text after ";" is ignored and
  // an empty expression gives an unassigned Variant.
  const Case cases[] = {
      {"1 + 2 * 3", Variant(7.0)},
      {"(1 + 2) * 3", Variant(9.0)},
      {"7 / 0", Variant(0.0)},
      {"7 mod 3", Variant(1)},
      {"10 - 4 - 3", Variant(3.0)},  // equal priorities group from the left
      {"2 > 1", Variant(1)},          // comparisons give integers, not booleans
      {"2 <> 2", Variant(0)},
      {"2 >= 2", Variant(1)},
      {"not 0", Variant(1)},
      {"not 5", Variant(0)},
      {"'it''s'", Variant("it's")},
      {"'a' + 'b'", Variant("ab")},
      {"1,5 + 1", Variant(2.5)},
      {"int(2.9999999999999)", Variant(3.0)},
      {"int(2.99)", Variant(2.0)},
      {"int(-2.5)", Variant(-2.0)},
      {"frac(-2.5)", Variant(-0.5)},
      {"round(2.5)", Variant(2.0)},
      {"round(3.5)", Variant(4.0)},
      {"int 2.5 * 2", Variant(4.0)},  // INT binds tightest
      {"str(2.5) + 'x'", Variant("2.5x")},
      {"TRUE", Variant(true)},
      {"true or False", Variant(true)},
      {"6 and 3", Variant(2)},
      // AND binds like "*": 3 > (2 and 1) gives 3 > 0.
      {"3 > 2 and 1", Variant(1)},
      {"(3 > 2) and 0", Variant(0)},
      {"-2 + 3", Variant(1.0)},
      {"2 * -3", Variant(-6.0)},
      {"1 - -1", Variant(2.0)},
      {"3 * not 0", Variant(3.0)},
      {"- - 4", Variant(4.0)},
      {"if(1 > 2, 'a', 'b')", Variant("b")},
      {"if(TRUE, 'a', 'b')", Variant("a")},
      {"IF('0.5', 'a', 'b')", Variant("b")},  // the integer part decides
      {"copy('abcdef', 2, 3)", Variant("bcd")},
      {"copy('abc', 0, 2)", Variant("ab")},
      {"copy('abc', 3, 9)", Variant("c")},
      {"strtodate('2024-3-15')", Variant::FromDateTime(EncodeDate(2024, 3, 15))},
      {"strtotime('10:30')", Variant::FromDateTime(EncodeTime(10, 30, 0, 0))},
      {"1 + 2 ; garbage (", Variant(3.0)},
      {"\r\n 1 +\r\n 2", Variant(3.0)},
      {"", Variant()},
  };
  TfrParser parser;
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(parser.Evaluate(c.expression), c.expected) << c.expression;
    } catch (const Error& e) {
      ADD_FAILURE() << c.expression << ": " << e.message();
    }
  }
}

TEST(Parser, FailsWithClearMessages) {
  struct Case {
    const char* expression;
    const char* message;
  };
  // Conversion failures carry the conversion's message quoting the offending text; syntax faults
  // have messages of their own.
  const Case cases[] = {
      {"1.2.3", "'1.2.3' is not a valid floating point value"},
      {"copy('abc', 'x', 1)", "'x' is not a valid integer value"},
      {"if('x', 1, 2)", "'x' is not a valid floating point value"},
      {"'a' * 2", "Could not convert variant of type (String) into type (Double)"},
      {"pos('a', 'b'", ""},  // unbalanced call parentheses: an empty message
      {"(1 + 2", "Unbalanced parentheses in expression"},
      {"1 + 2)", "Unbalanced parentheses in expression"},
      {"1 +", "Missing operand in expression"},
      {"* 2", "Missing operand in expression"},
      {"'abc", "Unterminated text in expression"},
      {"[abc", "Missing \"]\" in expression"},
  };
  TfrParser parser;
  for (const Case& c : cases) {
    try {
      parser.Evaluate(c.expression);
      ADD_FAILURE() << c.expression << " did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message) << c.expression;
    }
  }
}

TEST(Parser, PostfixHasOneCharacterPerOperator) {
  TfrParser parser;
  using namespace postfix;
  // Operands end with a blank, and each operator is one character written without one, so "1 + 2 *
  // 3" gives "1 2 3 *+".
  EXPECT_EQ(parser.ToPostfix("1 + 2 * 3"), "1 2 3 *+");
  // Unary minus is written as kNegate, not as "-".
  EXPECT_EQ(parser.ToPostfix("2 * -3"), std::string("2 3 ") + kNegate + "*");
  // AND binds like "*", so this reads as a > (1 and b) < 2: kAnd follows b, then the two
  // comparisons come in order.
  EXPECT_EQ(parser.ToPostfix("a > 1 and b < 2"), std::string("a 1 b ") + kAnd + ">2 <");
  // NOT binds tighter than OR, and OR tighter than the comparisons: x <> (1 or not y) >= 2.
  EXPECT_EQ(parser.ToPostfix("x <> 1 or not y >= 2"), std::string("x 1 y ") + kNot + kOr + kNotEqual + "2 " + kGreaterEqual);
  // Calls are copied whole, without a blank; arrays and brackets with theirs.
  EXPECT_EQ(parser.ToPostfix("f(1, (2)) + A[1] - [x y]"), "f(1, (2))A[1] +[x y] -");
  // A quoted field name after the point stays one operand, blank included.
  EXPECT_EQ(parser.ToPostfix("ds.\"a b\" mod 2"), std::string("ds.\"a b\" 2 ") + kMod);
}

TEST(Parser, NamesAndCallsReachTheCallbacks) {
  TfrParser parser;
  std::vector<std::string> seen;
  // Each name arrives with a null value, and the callback answers 1.
  parser.OnGetValue = [&](const std::string& name, Variant& value) {
    seen.push_back(name);
    EXPECT_TRUE(value.IsNull());
    value = Variant(1);
  };
  // Calls arrive with the name upper-cased and the argument texts as written, leading blanks kept;
  // missing arguments are empty.
  parser.OnFunction = [&](const std::string& name, const std::string& p1, const std::string& p2,
                          const std::string& p3, Variant& result) {
    seen.push_back(name + "|" + p1 + "|" + p2 + "|" + p3);
    result = Variant(2);
  };
  // The bracketed name keeps its case; bare names, quoted field parts included, arrive
  // upper-cased; 1 + 1 + 1 gives 3.
  EXPECT_EQ(parser.Evaluate("[Memo1.Left] + dwmc + ds.\"my field\""), Variant(3));
  EXPECT_EQ(parser.Evaluate("Foo(a, 'x,y', (1,2), b) + Bar() + Baz(1, g(2, 3))"), Variant(6));
  // An array element is asked for as a GETARRAY call with the array name and the index text.
  EXPECT_EQ(parser.Evaluate("A[i + 1]"), Variant(2));
  const std::vector<std::string> expected = {
      "Memo1.Left", "DWMC", "DS.\"MY FIELD\"",
      // more than three arguments: the first, the second-to-last, nothing
      "FOO|a| (1,2)|", "BAR|||", "BAZ|1| g(2, 3)|",
      "GETARRAY|A| i + 1|",
  };
  EXPECT_EQ(seen, expected);
}

TEST(Parser, IfEvaluatesOnlyTheChosenBranch) {
  TfrParser parser;
  std::vector<std::string> called;
  parser.OnFunction = [&](const std::string& name, const std::string&, const std::string&, const std::string&,
                          Variant& result) {
    called.push_back(name);
    result = Variant(name);
  };
  // The condition 1 > 2 is 0, so only g(2) runs, and its result is the name G that OnFunction
  // returns.
  EXPECT_EQ(parser.Evaluate("if(1 > 2, f(1), g(2))"), Variant("G"));
  EXPECT_EQ(called, std::vector<std::string>{"G"});
}

TEST(Parser, DeepExpressionsFailInsteadOfOverrunning) {
  TfrParser parser;
  // k values pending at once: 1+(1+(1+ ... 1)).
  auto nested = [](int k) {
    std::string s;
    for (int i = 1; i < k; ++i) s += "1+(";
    s += "1";
    s.append(static_cast<std::size_t>(k - 1), ')');
    return s;
  };
  // nested(32) leaves 32 ones pending at once and sums to 32; nested(33) needs one more than the
  // limit and throws.
  EXPECT_EQ(parser.Evaluate(nested(32)), Variant(32.0));
  try {
    parser.Evaluate(nested(33));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Expression too complex: more than 32 values pending");
  }
  std::string calls = "'x'";
  // A thousand nested copy calls fail on nesting depth, not on the pending-value limit.
  for (int i = 0; i < 1000; ++i) calls = "copy(" + calls + ", 1, 1)";
  try {
    parser.Evaluate(calls);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Expression nested too deeply");
  }
  EXPECT_EQ(parser.Evaluate("copy(copy('abc', 2, 2), 2, 1)"), Variant("c"));  // the counter came back down
}

TEST(Parser, TextsReadOnceFailWhereTheyFailedAndSurviveBeingDropped) {
  TfrParser parser;
  std::vector<std::string> seen;
  parser.OnGetValue = [&](const std::string& name, Variant& value) {
    seen.push_back(name);
    value = Variant(1);
  };
  // The steps before a fault of the text run, every time, before it fails.
  for (int round = 0; round < 2; ++round) {
    // Each text fails only after its first step has read [a]; the second round evaluates the same
    // texts again and must fail at the same point.
    for (const char* postfix : {"[a] 'abc", "[a] x and"}) {
      seen.clear();
      try {
        parser.EvaluatePostfix(postfix);
        ADD_FAILURE() << postfix;
      } catch (const Error& e) {
        EXPECT_EQ(seen.front(), "a") << postfix;
        EXPECT_NE(e.message(), "") << postfix;
      }
    }
  }
  // More texts than are kept, each evaluating another new one inside it
  // (while no kept text may be dropped) and a shared one.
  int inner = 0;
  parser.OnGetValue = [&](const std::string& name, Variant& value) {
    value = name == "N" ? parser.Evaluate(IntToStr(++inner) + " * 2 + [s]") : Variant(1);
  };
  // Three times kKeptTexts distinct outer texts, each starting a new inner text through
  // OnGetValue, make the parser drop kept texts while an inner evaluation is running.
  const int texts = 3 * static_cast<int>(TfrParser::kKeptTexts);
  for (int i = 0; i < texts; ++i) {
    const Variant v = parser.Evaluate("n + " + IntToStr(i));
    // For i = 0, inner becomes 1 and evaluates 1 * 2 + [s] = 3, so n + 0 gives 2 * 1 + 1 + 0 = 3.
    ASSERT_EQ(v, Variant(2.0 * inner + 1 + i)) << i;
  }
  EXPECT_EQ(inner, texts);
}

TEST(Parser, GbkTrailBytesAreNoDelimiters) {
  // Double-byte characters whose trail bytes are "[" and "]" belong to the
  // name, both bare and inside a bracket.
  TfrParser parser;
  std::vector<std::string> seen;
  parser.OnGetValue = [&](const std::string& name, Variant& value) {
    seen.push_back(name);
    value = Variant(name);
  };
  const std::string name = "\x81\x5B\x81\x5D";
  // The bare name is upper-cased, which leaves these bytes unchanged, and the bracketed one is
  // passed as written, so "+" joins two copies of the name.
  EXPECT_EQ(parser.Evaluate(name + " + [" + name + "]"), Variant(name + name));
  EXPECT_EQ(seen.size(), 2u);
  // A four-byte character, whose second and fourth bytes are digits, is part
  // of a name wherever it stands, and so is one in quoted text.
  for (const char* utf8 : {"𠮷", "x𠮷1", "姓名𠮷䶮"}) {
    const std::string rare = Utf8ToGbk(Utf8(utf8));
    seen.clear();
    // The bare name comes back upper-cased, the bracketed one as written and the quoted text
    // unchanged; "+" joins all three.
    EXPECT_EQ(parser.Evaluate(rare + "+[" + rare + "]+'" + rare + "'"), Variant(UpperCase(rare) + rare + rare)) << utf8;
    // Only two names are asked for, because quoted text is never looked up.
    EXPECT_EQ(seen, (std::vector<std::string>{UpperCase(rare), rare})) << utf8;
  }
}

}  // namespace
}  // namespace talven
