// The grammar of talven's command line, declared once per command: a table
// of its options (name, value name, help, kind, how a value is completed)
// and what its other arguments are. From the tables come the parsing of
// every command line, each command's --help, the options section of the
// manual page and the bash completion script, so none of them can drift
// from what a command takes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talven::app {

// Arguments after the subcommand's name, as UTF-8 texts from the command line.
using Args = std::vector<std::string>;

enum class OptionKind {
  Flag,      // --photos
  Value,     // --out FILE (or --out=FILE); given twice, the last one holds
  Repeated,  // --var NAME=VALUE, as often as wanted, every value kept in order
};

// What a shell offers for a value or an argument.
enum class Completion {
  Nothing,    // free text (numbers, URLs, SQL)
  File,       // a file, of the extensions in `choices` ("pdf frp"), any when none
  Directory,  // a folder
  Choice,     // one of the words in `choices`
  Centre,     // a test centre's code, from the installation's database
  City,       // a city's code
  Province,   // a province's code
  Printer,    // a printer's name
};

struct Option {
  const char* name = nullptr;       // "--out", "-o"; null: `help` is a heading for the options after it
  const char* valueName = nullptr;  // "FILE"; null for a flag
  const char* help = nullptr;       // lines end without "\n"; null: an internal option, not shown
  OptionKind kind = OptionKind::Flag;
  Completion completion = Completion::Nothing;
  const char* choices = nullptr;
};

// The arguments that are not options.
inline constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);
struct Operands {
  const char* name = nullptr;  // "FILE.frp", "EXPRESSION"; null: none are taken
  std::size_t most = 1;
  Completion completion = Completion::Nothing;
  const char* choices = nullptr;
};

// One command's (or one of its verbs') command line.
struct Syntax {
  const char* usage = "";  // after "talven ", e.g. "demo-db --out DIR [options]"
  std::vector<Option> options;
  Operands operands;
  // Only "--" starts an option, so that an argument such as "-1 + 2" is an
  // operand (talven eval).
  bool dashOperands = false;
};

struct ParseResult;
ParseResult ParseOptions(const Syntax& syntax, const Args& args);

// A command line parsed against its table. Values are the texts given, in
// UTF-8; what they mean (numbers, ranges) each command checks itself.
class Options {
 public:
  bool Has(std::string_view name) const;
  // The last value given for the option, if any.
  std::optional<std::string> Find(std::string_view name) const;
  std::string Value(std::string_view name, std::string fallback = {}) const;
  // Every value of a repeated option, in the order given.
  std::vector<std::string> Values(std::string_view name) const;
  // The options given, in order, each with its value (empty for a flag).
  const std::vector<std::pair<std::string, std::string>>& Given() const { return given_; }
  const std::vector<std::string>& Operands() const { return operands_; }
  // Gives the option with this value (none for a flag) in place of the
  // values given before.
  void Set(const std::string& name, std::string value = {});

 private:
  friend ParseResult ParseOptions(const Syntax& syntax, const Args& args);
  std::vector<std::pair<std::string, std::string>> given_;
  std::vector<std::string> operands_;
};

struct ParseResult {
  enum Outcome { Parsed, Help, Version, Error } outcome = Parsed;
  Options options;
  std::string error;  // for Error: what is wrong, e.g. "unknown option '--x'"
};

// --help (or -h as the first argument) and --version answer wherever they
// stand among the options, even after a fault; "--" ends the options; a
// value option takes the next argument unless that is one of the command's
// own options; the first fault found is the error.
ParseResult ParseOptions(const Syntax& syntax, const Args& args);

// The arguments that give these options (parsed against this table, or
// Set with its names) and operands again: "--name=VALUE" for a value
// option, so that no value is taken for an option.
Args CommandLineOf(const Syntax& syntax, const Options& options);

// One command of the program, or one verb of a command ("frp render").
struct Verb {
  const char* name;
  const char* summary;
  Syntax syntax;
  int (*run)(const Options& options);
};

struct Command {
  const char* name;
  const char* summary;  // one line for talven --help
  Syntax syntax;        // a command with verbs has its syntax in each verb
  int (*run)(const Options& options) = nullptr;
  // More for "talven NAME --help", ahead of the options: lines ending in "\n".
  const char* help = nullptr;
  std::vector<Verb> verbs = {};
};

// The options part of a --help text: one line an option (more for long
// help), the headings between them; internal options are left out.
std::string OptionsHelp(const Syntax& syntax);
// "talven NAME --help" and "talven NAME VERB --help".
std::string CommandHelp(const Command& command);
std::string VerbHelp(const Command& command, const Verb& verb);

// A bash completion script for these commands: the function _talven, bound
// to the program's name.
std::string BashCompletion(const std::vector<Command>& commands);
// The manual page's section of every command's usage and options, in roff.
std::string ManualOptions(const std::vector<Command>& commands);

}  // namespace talven::app
