// talven script: compiles an object script and lists its errors or its code
// lines, or runs it and prints the engine variables it leaves.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command.h"
#include "app/command_values.h"
#include "base/convert.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/text.h"
#include "report/expr/displayformat.h"
#include "report/expr/interpreter.h"
#include "report/expr/report_scope.h"
#include "report/model/prepare_state.h"
#include "report/model/report.h"
#include "report/model/variables.h"
#include "report/start/engine_start.h"

namespace talven::app {
namespace {

// Each printed line is turned from GBK into UTF-8 first.
void PrintLine(std::FILE* out, const std::string& gbk) { std::fprintf(out, "%s\n", GbkToUtf8(gbk).c_str()); }

// The lines of a UTF-8 text file, as GBK; a byte-order mark is dropped and
// CR LF line ends are taken like LF ones.
std::vector<std::string> ReadScriptFile(const std::string& fileName) {
  // Binary mode keeps CR bytes in the text, so they are stripped by the loop below.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw Error("Cannot open the script file '" + Utf8ToGbk(Utf8(fileName)) + "'");
  std::ostringstream content;
  content << in.rdbuf();
  std::string text = content.str();
  // Only a byte-order mark at the very start of the text is dropped.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // getline drops each LF; a last line without one is still read, and a file ending in LF gives no
  // empty last line.
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Utf8ToGbk(Utf8(line)));
  }
  return lines;
}

// Compiles without starting the engine. With --code each compiled line is printed with its index
// from 0, before the errors; any error makes the exit code 1.
int Check(const std::string& fileName, bool listCode) {
  std::vector<std::string> code, errors;
  EngineInterpreter().CompileScript(ReadScriptFile(fileName), code, errors);
  if (listCode) {
    for (std::size_t i = 0; i < code.size(); ++i) PrintLine(stdout, std::to_string(i) + ": " + CodeLineText(code[i]));
  }
  for (const std::string& e : errors) PrintLine(stdout, e);
  return errors.empty() ? 0 : 1;
}

// A run that never ends is stopped after this many steps (code lines run);
// about a second of work.
constexpr std::uint64_t kDefaultMaxSteps = 1'000'000;

// Compile errors end the run before the engine starts, each on stderr with exit code 1. Otherwise
// the engine is started, --var values are set, the script runs over an empty report, and every
// engine variable is printed.
int Run(const std::string& fileName, const std::vector<std::pair<std::string, Variant>>& variables,
        std::uint64_t maxSteps) {
  std::vector<std::string> code, errors;
  TInterpretator& interpreter = EngineInterpreter();
  interpreter.CompileScript(ReadScriptFile(fileName), code, errors);
  if (!errors.empty()) {
    for (const std::string& e : errors) PrintLine(stderr, "talven script: " + e);
    return 1;
  }
  // Started only after a clean compile, and before the variables are set, so the script reads the
  // --var values.
  StartReportEngine();
  for (const auto& [name, value] : variables) EngineVariables().Set(name, value);
  // An empty report of one A4 page: names resolve as in a report being
  // prepared, and PROGRESS goes to the terminal's error stream.
  TfrReport report;
  // The report gets one template page so that the current page can point at it.
  report.TemplatePages.Add();
  PrepareState& state = EngineState();
  // The same report stands as both the current and the master report.
  state.CurrentReport = state.MasterReport = &report;
  state.CurrentPage = &report.TemplatePages[0];
  // The run date and time are taken as the script starts.
  state.RunDate = Date();
  state.RunTime = Time();
  // The binding lives until Run returns, so it covers the whole RunScript call.
  TfrReportBinding binding(report);
  interpreter.MaxSteps = maxSteps;
  try {
    interpreter.RunScript(code);
  } catch (const ScriptStepLimit& e) {
    PrintLine(stderr, "talven script: " + e.message() + " (--max-steps N allows more, 0 any number)");
    return 1;
  }
  // Every engine variable is printed after the run, those set with --var included, each in the
  // memo display format.
  const TfrVariables& result = EngineVariables();
  for (int i = 0; i < result.Count(); ++i)
    PrintLine(stdout, result.NameAt(i) + "=" + ApplyDisplayFormat(result.ValueAt(i), MemoDisplayFormat(), ""));
  return 0;
}

int RunCheck(const Options& options) {
  // The syntax takes any number of operands, but check refuses anything other than exactly one.
  if (options.Operands().size() != 1) return UsageError("script check needs exactly one script file");
  return Check(options.Operands()[0], options.Has("--code"));
}

int RunRun(const Options& options) {
  std::uint64_t maxSteps = kDefaultMaxSteps;
  std::vector<std::pair<std::string, Variant>> variables;
  for (const std::string& value : options.Values("--var")) {
    auto variable = VariableArgument(value);
    if (!variable) return UsageError("--var needs NAME=VALUE, not '" + value + "'");
    variables.push_back(std::move(*variable));
  }
  if (auto value = options.Find("--max-steps")) {
    // The digit test also refuses a value that converts cleanly but has a sign: -0 converts to 0
    // and still fails; 0 itself passes.
    const auto n = TryStrToInt64(*value);
    if (!n || *n < 0 || value->find_first_not_of("0123456789") != std::string::npos)
      return UsageError("--max-steps needs a number of steps, not '" + *value + "'");
    maxSteps = static_cast<std::uint64_t>(*n);
  }
  // The operand count is checked after the options, so an option error is reported first.
  if (options.Operands().size() != 1) return UsageError("script run needs exactly one script file");
  return Run(options.Operands()[0], variables, maxSteps);
}

const char kHelp[] =
    "Script files are UTF-8. check prints the compile error, if any (exit code 1), and with\n"
    "--code the code lines first. run compiles the script, runs it over a report of one empty\n"
    "A4 page and prints the engine variables it leaves, NAME=VALUE in name order.\n";

}  // namespace

// Both verbs declare any number of operands; RunCheck and RunRun each demand exactly one.
TALVEN_COMMAND(
    script, .name = "script",
    .summary = "compile an object script and list its errors (or code lines), or run it and print the engine variables",
    .help = kHelp,
    .verbs = {{"check", "compile a script and list its error, if any",
               {.usage = "script check FILE [--code]",
                .options = {{"--code", nullptr, "list the code lines"}},
                .operands = {"FILE", kAnyNumber, Completion::File}},
               RunCheck},
              {"run", "run a script and print the engine variables it leaves",
               {.usage = "script run FILE [--var NAME=VALUE]... [--max-steps N]",
                .options = {{"--var", "NAME=VALUE",
                             "set an engine variable first; a decimal number becomes a number,\n"
                             "anything else (0123, abc) stays a text",
                             OptionKind::Repeated},
                            {"--max-steps", "N",
                             "stop a script that has run N code lines and fail (default\n"
                             "1000000; 0: no bound)",
                             OptionKind::Value}},
                .operands = {"FILE", kAnyNumber, Completion::File}},
               RunRun}});

}  // namespace talven::app
