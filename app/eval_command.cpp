// talven eval: evaluates one expression, or expands one memo text, the way a
// memo bracket of a report does, for template authors and checks.
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "app/command.h"
#include "app/command_values.h"
#include "base/convert.h"
#include "base/datetime.h"
#include "base/text.h"
#include "report/expr/report_scope.h"
#include "report/model/memo_view.h"
#include "report/model/prepare_state.h"
#include "report/model/report.h"
#include "report/model/variables.h"
#include "report/start/engine_start.h"

namespace talven::app {
namespace {

// Splits on '\n', keeping empty lines and dropping one '\r' before each break: "a\r\nb\n" gives
// "a", "b" and a final "", and an empty text gives one empty line.
std::vector<std::string> MemoLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) return lines;
    start = nl + 1;
  }
}

void PrintLine(const std::string& gbk) { std::printf("%s\n", GbkToUtf8(gbk).c_str()); }

int RunEval(const Options& options) {
  // The engine's default memo format applies unless --format gives an integer code.
  std::int32_t format = MemoDisplayFormat();
  const bool memo = options.Has("--memo");
  std::vector<std::pair<std::string, Variant>> variables;
  if (auto value = options.Find("--format")) {
    auto code = TryStrToInt(*value);
    if (!code) return UsageError("--format needs an integer format code, not '" + *value + "'");
    format = *code;
  }
  // Every --var is parsed before the engine starts, so one bad value stops the command with a
  // usage error and nothing is set.
  for (const std::string& value : options.Values("--var")) {
    auto variable = VariableArgument(value);
    if (!variable) return UsageError("--var needs NAME=VALUE, not '" + value + "'");
    variables.push_back(std::move(*variable));
  }
  const std::vector<std::string>& rest = options.Operands();
  // With dashOperands an operand such as "-1" counts as the expression, so "eval -1 + 2" gets
  // there as one operand only when the shell passes it quoted.
  if (rest.size() != 1) return UsageError("eval needs exactly one expression");
  // The engine works on GBK text, and PrintLine turns its output back into UTF-8.
  const std::string text = Utf8ToGbk(Utf8(rest[0]));

  // The engine as a preparation finds it: the printer adapter gives pages
  // their paper (A4 on the virtual printer).
  StartReportEngine();
  // The variables are set after StartReportEngine, so they go into the engine that has just
  // started.
  for (const auto& [name, value] : variables) EngineVariables().Set(name, value);
  // A report of one page holding one memo, "Memo1", which is the object being
  // printed: its display format applies and its properties can be named.
  TfrReport report;
  auto owned = std::make_unique<TfrMemoView>();
  // The reference stays valid after the move below, because the memo lives on the heap and only
  // its owner moves to the page.
  TfrMemoView& memo1 = *owned;
  memo1.Name = "Memo1";
  memo1.DisplayFormat = format;
  report.TemplatePages.Add().Add(std::move(owned));
  PrepareState& state = EngineState();
  // Master and current report are the same report here, with Memo1 as the current object, so names
  // such as Memo1's properties resolve against it.
  state.CurrentReport = state.MasterReport = &report;
  state.CurrentObject = &memo1;
  state.RunDate = Date();
  state.RunTime = Time();
  report.InFinalPass = true;
  TfrReportBinding binding(report);
  if (memo) {
    memo1.Memo = MemoLines(text);
    // ExpandMemo reads the lines in Memo and fills OutputText, which can hold a different number
    // of lines than the input.
    binding.Scope().ExpandMemo(memo1);
    for (const std::string& line : memo1.OutputText) PrintLine(line);
  } else {
    const std::string printed = binding.Resolver().BracketValue(text);
    // BracketValue runs first, so Value() gives the kind of that same evaluation; the line is the
    // kind's name, a tab, then the printed text.
    PrintLine(std::string(Variant::KindName(binding.Resolver().Value().type())) + "\t" + printed);
  }
  return 0;
}

const char kHelp[] =
    "Prints the kind of the value and its text as a memo bracket prints it. The expression is\n"
    "evaluated over a report of one A4 page holding the memo Memo1, the object being printed.\n"
    "Options start with \"--\" (so -1 + 2 is an expression); \"--\" ends them.\n";

}  // namespace

TALVEN_COMMAND(eval, .name = "eval",
               .summary = "evaluate an expression (or, with --memo, expand a memo text) as a report would print it",
               .syntax = {.usage = "eval [--var NAME=VALUE]... [--format CODE] [--memo] EXPRESSION",
                          .options = {{"--var", "NAME=VALUE",
                                       "set an engine variable first; a decimal number becomes a number,\n"
                                       "anything else (0123, $12, 0x10, abc) stays a text",
                                       OptionKind::Repeated},
                                      {"--format", "CODE",
                                       "the display format code of Memo1 (an integer; default: text)",
                                       OptionKind::Value},
                                      {"--memo", nullptr,
                                       "take EXPRESSION as memo text: every bracket is replaced and each\n"
                                       "line of the expansion printed on a line of its own"}},
                          .operands = {"EXPRESSION", kAnyNumber},
                          .dashOperands = true},
               .run = RunEval, .help = kHelp);

}  // namespace talven::app
