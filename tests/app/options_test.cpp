/*
 * Tests the command-line option parser against one declared table. It covers how values, repeated
 * options, operands and "--" are taken, and how parsed options are written back to a command line.
 * It also covers which errors and help requests are reported, and how help text and roff manual
 * sections are rendered from the same table. The "--worker" entry has no help text; the tests
 * check that it parses but never appears in help or the manual.
 */
#include "app/options.h"

#include <gtest/gtest.h>

namespace talven::app {
namespace {

// The operand entry {"FILE", 1} allows at most one operand, as "unexpected argument 'b'" shows.
// The entry with a null name is a heading among the options, and "--worker", having no help, is
// internal.
const Syntax kSyntax{
    .usage = "demo [--out FILE] [--photos] [--var NAME=VALUE]... FILE",
    .options = {{"--out", "FILE", "the file", OptionKind::Value, Completion::File, "pdf"},
                {"-o", "FILE", "the same, short", OptionKind::Value},
                {"--photos", nullptr, "with photographs"},
                {nullptr, nullptr, "More at once:\n  demo --var A=1 --var B=2"},
                {"--var", "NAME=VALUE", "a variable,\nas often as wanted", OptionKind::Repeated},
                {"--worker", nullptr, nullptr}},
    .operands = {"FILE", 1}};

// Lists options in the order Given returns them, as name=value or a flag's bare name, then the
// operands in brackets, each followed by a space; that is why every expected string ends with a
// space.
std::string Given(const Options& options) {
  std::string text;
  for (const auto& [name, value] : options.Given()) text += name + (value.empty() ? "" : "=" + value) + " ";
  for (const std::string& operand : options.Operands()) text += "[" + operand + "] ";
  return text;
}

TEST(ParseOptions, TakesWhatTheTableDeclares) {
  const struct {
    Args args;
    std::string given;
  } cases[] = {
      {{"a.frp", "--photos", "--out", "x.pdf"}, "--photos --out=x.pdf [a.frp] "},
      {{"--out=x.pdf", "-o", "y.pdf"}, "--out=x.pdf -o=y.pdf "},
      // A value is the next argument, whatever it starts with, unless it
      // is one of the command's own options.
      {{"--out", "-", "--var", "-1"}, "--out=- --var=-1 "},
      {{"--var", "a=1", "--var", "b=2", "--var=c=3"}, "--var=a=1 --var=b=2 --var=c=3 "},
      // After "--" everything is an operand; "-" alone is one anyway.
      {{"--", "--photos"}, "[--photos] "},
      {{"-"}, "[-] "},
      {{"--worker"}, "--worker "},
  };
  for (const auto& c : cases) {
    const ParseResult result = ParseOptions(kSyntax, c.args);
    EXPECT_EQ(result.outcome, ParseResult::Parsed) << c.given << result.error;
    // The expected texts show options and operands kept apart: "a.frp" comes first among the
    // arguments but last in the output.
    EXPECT_EQ(Given(result.options), c.given);
  }
}

// A worker's command line is written from the parent's parsed options:
// read again, it gives the same options, whatever their values look like.
TEST(CommandLineOf, GivesTheParsedOptionsAgain) {
  const Args cases[] = {
      {"a.frp", "--photos", "--out", "x.pdf"},
      {"--out", "-", "-o", "-x", "--var", "-1", "--var", "a=b=c"},
      {"--out=", "--worker", "--", "--photos"},
      {"--out", "--x=y", "-o", "two words"},
  };
  for (const Args& args : cases) {
    const ParseResult first = ParseOptions(kSyntax, args);
    ASSERT_EQ(first.outcome, ParseResult::Parsed) << first.error;
    // The second parse reads what CommandLineOf wrote, so values such as "-", "-x", "--x=y" or the
    // empty value of "--out=" must come back as values, not as options.
    const ParseResult again = ParseOptions(kSyntax, CommandLineOf(kSyntax, first.options));
    ASSERT_EQ(again.outcome, ParseResult::Parsed) << again.error;
    EXPECT_EQ(Given(again.options), Given(first.options));
  }
  // The later --out replaces the earlier one and Set replaces it again, so the written line holds
  // a single --out=c, expected after --photos and before the added --worker.
  Options options = ParseOptions(kSyntax, {"--out", "a", "--photos", "--out", "b"}).options;
  options.Set("--out", "c");
  options.Set("--worker");
  EXPECT_EQ(CommandLineOf(kSyntax, options), (Args{"--photos", "--out=c", "--worker"}));
}

TEST(ParseOptions, LastValueHoldsAndRepeatedValuesKeepTheirOrder) {
  const ParseResult result = ParseOptions(kSyntax, {"--out", "a", "--var", "x=1", "--out", "b", "--var", "y=2"});
  // A single-value option keeps the last value given, while Values keeps every repeated value in
  // the given order.
  EXPECT_EQ(result.options.Value("--out"), "b");
  EXPECT_EQ(result.options.Values("--var"), (std::vector<std::string>{"x=1", "y=2"}));
  EXPECT_FALSE(result.options.Has("--photos"));
  // An option that was not given yields the supplied default.
  EXPECT_EQ(result.options.Value("-o", "none"), "none");
}

TEST(ParseOptions, RefusesWhatTheTableDoesNotDeclare) {
  const struct {
    Args args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--out"}, "--out needs a value (--out FILE)"},
      {{"--out", "--photos"}, "--out needs a value (--out FILE)"},
      {{"--out", "--var=a=1"}, "--out needs a value (--out FILE)"},
      {{"--photos=yes"}, "--photos takes no value"},
      {{"a", "b"}, "unexpected argument 'b'"},
      // The first fault is the one said.
      {{"--x", "--y"}, "unknown option '--x'"},
  };
  for (const auto& c : cases) {
    const ParseResult result = ParseOptions(kSyntax, c.args);
    // Each case must fail with exactly this message; the last case shows that only the first fault
    // is reported.
    EXPECT_EQ(result.outcome, ParseResult::Error) << c.error;
    EXPECT_EQ(result.error, c.error);
  }
  // An empty Syntax accepts no operands at all.
  EXPECT_EQ(ParseOptions(Syntax{}, {"file"}).error, "unexpected argument 'file'");
}

TEST(ParseOptions, HelpAndVersionAnswerWhereverTheyStandAmongTheOptions) {
  const struct {
    Args args;
    ParseResult::Outcome outcome;
  } cases[] = {
      {{"--help"}, ParseResult::Help},
      {{"--bogus", "--help"}, ParseResult::Help},
      {{"--out", "--help"}, ParseResult::Help},  // not taken as the file's name
      {{"-h"}, ParseResult::Help},
      {{"a", "--version"}, ParseResult::Version},
      {{"--", "--help"}, ParseResult::Parsed},
      {{"a", "-h"}, ParseResult::Error},  // -h only first
  };
  // Help and Version win over errors: "--bogus --help" gives Help, and "--out --help" does not
  // take --help as the file. "-h" counts only as the first argument, "--version" counts anywhere,
  // and "--" turns both off.
  for (const auto& c : cases) EXPECT_EQ(ParseOptions(kSyntax, c.args).outcome, c.outcome) << c.args.back();
}

TEST(ParseOptions, DashOperandsTakeOnlyDoubleDashesForOptions) {
  Syntax syntax = kSyntax;
  syntax.dashOperands = true;
  syntax.operands.most = kAnyNumber;
  // With dashOperands, words with a single dash are operands while --photos is still an option;
  // "-h" as the first argument still asks for help.
  const ParseResult result = ParseOptions(syntax, {"-1 + 2", "--photos", "-x"});
  EXPECT_EQ(result.outcome, ParseResult::Parsed) << result.error;
  EXPECT_EQ(Given(result.options), "--photos [-1 + 2] [-x] ");
  EXPECT_EQ(ParseOptions(syntax, {"-h"}).outcome, ParseResult::Help);
}

TEST(OptionsHelp, ListsTheTableWithItsHeadingsAndWithoutInternalOptions) {
  // A name and its argument are padded to a 28-character column, and help lines after a newline
  // are indented to that column. A heading entry prints as a blank line followed by its text, and
  // a Repeated option gets "...".
  EXPECT_EQ(OptionsHelp(kSyntax),
            "  --out FILE                the file\n"
            "  -o FILE                   the same, short\n"
            "  --photos                  with photographs\n"
            "\n"
            "More at once:\n"
            "  demo --var A=1 --var B=2\n"
            "  --var NAME=VALUE...       a variable,\n"
            "                            as often as wanted\n");
  Syntax wide{.options = {{"--a-very-long-option-name", "VALUE", "help", OptionKind::Value}}};
  // A name wider than the column pushes its help onto the next line, indented by 28 spaces.
  EXPECT_EQ(OptionsHelp(wide), "  --a-very-long-option-name VALUE\n" + std::string(28, ' ') + "help\n");
}

TEST(ManualOptions, EscapesForRoffAndLeavesInternalOptionsOut) {
  const std::vector<Command> commands = {
      {.name = "demo", .summary = "a summary", .syntax = kSyntax},
      {.name = "tool",
       .summary = "verbs",
       .verbs = {{"run", "run it", {.usage = "tool run", .options = {{"--x", nullptr, ".starts with a dot"}}}}}}};
  const std::string page = ManualOptions(commands);
  // Dashes are escaped as \- and each command gets an .SS heading "talven <name>"; verbs get
  // "talven <command> <verb>".
  EXPECT_NE(page.find(".SS \"talven demo\"\n.B talven demo [\\-\\-out FILE]"), std::string::npos) << page;
  EXPECT_NE(page.find(".TP\n.BI \"\\-\\-out \" \"FILE\"\nthe file\n"), std::string::npos) << page;
  EXPECT_NE(page.find(".TP\n.BI \"\\-\\-var \" \"NAME=VALUE\" ...\na variable,\nas often as wanted\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(".PP\nMore at once:\n.nf\ndemo \\-\\-var A=1 \\-\\-var B=2\n.fi\n"), std::string::npos)
      << page;
  EXPECT_NE(page.find(".SS \"talven tool run\"\n"), std::string::npos) << page;
  // A help line starting with "." is prefixed with \& so that roff does not read it as a request.
  EXPECT_NE(page.find(".B \\-\\-x\n\\&.starts with a dot\n"), std::string::npos) << page;
  // The internal option appears nowhere on the page.
  EXPECT_EQ(page.find("worker"), std::string::npos) << page;
}

}  // namespace
}  // namespace talven::app
