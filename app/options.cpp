/*
 * Parses a command line against a Syntax table into Options, and turns Options back into
 * arguments. From the same tables it also renders --help texts, a bash completion script and the
 * roff options section of the manual page. ParseOptions, as a friend, fills an Options' given
 * options and operands while reading; Set is the only other way to change what was given. The help
 * texts end with the common options. The completion script is kBashHead continued by
 * BashCompletion, with one case per command or verb written by AppendSyntaxCase.
 */
#include "app/options.h"

#include <algorithm>
#include <map>
#include <set>

namespace talven::app {

namespace {

// A linear search by exact name. Entries with a null name are headings and never match.
const Option* FindOption(const Syntax& syntax, std::string_view name) {
  for (const Option& o : syntax.options)
    if (o.name != nullptr && name == o.name) return &o;
  return nullptr;
}

// Whether an argument is an option of the command (so not the value of the
// option before it): "--out" or "--out=x" of its table, --help, --version.
bool IsOwnOption(const Syntax& syntax, const std::string& arg) {
  if (arg == "--help" || arg == "--version") return true;
  // The "=value" part is cut off, so "--out=x" counts as --out. An argument that names no option
  // of the table, such as "-5" or "--", can therefore be taken as the value of the option before
  // it.
  const std::string name = arg.substr(0, arg.find('='));
  return FindOption(syntax, name) != nullptr;
}

}  // namespace

bool Options::Has(std::string_view name) const {
  return std::any_of(given_.begin(), given_.end(), [&](const auto& g) { return g.first == name; });
}

// Searching from the back makes the last value given hold for a Value option.
std::optional<std::string> Options::Find(std::string_view name) const {
  for (auto it = given_.rbegin(); it != given_.rend(); ++it)
    if (it->first == name) return it->second;
  return std::nullopt;
}

std::string Options::Value(std::string_view name, std::string fallback) const {
  std::optional<std::string> value = Find(name);
  return value ? *value : std::move(fallback);
}

// Searching from the front keeps a Repeated option's values in the order given.
std::vector<std::string> Options::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : given_)
    if (n == name) values.push_back(v);
  return values;
}

void Options::Set(const std::string& name, std::string value) {
  // Every earlier occurrence is removed, so the option appears once, at the end of Given().
  std::erase_if(given_, [&](const auto& g) { return g.first == name; });
  given_.emplace_back(name, std::move(value));
}

Args CommandLineOf(const Syntax& syntax, const Options& options) {
  Args args;
  for (const auto& [name, value] : options.Given()) {
    const Option* option = FindOption(syntax, name);
    // Flags go out bare, and "--" names as "--name=value", so a value starting with '-' is not
    // read as an option. A name without "--" is written as two arguments. Operands follow a "--",
    // so none of them is read as an option.
    if (option != nullptr && option->kind == OptionKind::Flag) args.push_back(name);
    else if (name.starts_with("--")) args.push_back(name + "=" + value);
    else args.insert(args.end(), {name, value});
  }
  if (!options.Operands().empty()) {
    args.push_back("--");
    args.insert(args.end(), options.Operands().begin(), options.Operands().end());
  }
  return args;
}

ParseResult ParseOptions(const Syntax& syntax, const Args& args) {
  ParseResult result;
  // "-h" is recognised only as the first argument; anywhere else it is parsed like any other
  // argument.
  if (!args.empty() && args[0] == "-h") {
    result.outcome = ParseResult::Help;
    return result;
  }
  // The first fault is kept while the rest is read: --help or --version
  // further on still answer.
  std::string error;
  // Only the first fault is kept, and parsing goes on so that a later --help or --version still
  // answers.
  auto fault = [&](std::string text) {
    if (error.empty()) error = std::move(text);
  };
  bool optionsDone = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsDone && a == "--") {
      optionsDone = true;
      continue;
    }
    // An argument is an option when it comes before "--", is longer than one character and starts
    // with '-'. A lone "-" is an operand. With dashOperands only "--..." counts, so "-1 + 2" is an
    // operand.
    const bool option = !optionsDone && a.size() > 1 && a[0] == '-' && (!syntax.dashOperands || a.starts_with("--"));
    if (!option) {
      // A surplus operand is faulted but still stored. With most 1, a second file gives
      // "unexpected argument 'b.frp'", and with a null name even the first one faults.
      if (result.options.operands_.size() >= syntax.operands.most || syntax.operands.name == nullptr)
        fault("unexpected argument '" + a + "'");
      result.options.operands_.push_back(a);
      continue;
    }
    // Returning here drops any fault found earlier, because `error` only reaches the result after
    // the loop.
    if (a == "--help") {
      result.outcome = ParseResult::Help;
      return result;
    }
    if (a == "--version") {
      result.outcome = ParseResult::Version;
      return result;
    }
    // Only long options are split at '='; "-o=x" is looked up whole and so is unknown.
    const std::size_t eq = a.starts_with("--") ? a.find('=') : std::string::npos;
    const std::string name = a.substr(0, eq);
    const Option* known = FindOption(syntax, name);
    if (known == nullptr) {
      fault("unknown option '" + name + "'");
      continue;
    }
    if (known->kind == OptionKind::Flag) {
      // A flag given "=value" is faulted, yet it is still recorded with an empty value.
      if (eq != std::string::npos) fault(name + " takes no value");
      result.options.given_.emplace_back(name, std::string());
    } else if (eq != std::string::npos) {
      result.options.given_.emplace_back(name, a.substr(eq + 1));
    } else if (i + 1 < args.size() && !IsOwnOption(syntax, args[i + 1])) {
      result.options.given_.emplace_back(name, args[++i]);
    } else {
      // Reached when the value option is the last argument or is followed by another option of the
      // table.
      fault(name + " needs a value (" + name + " " + known->valueName + ")");
    }
  }
  if (!error.empty()) {
    result.outcome = ParseResult::Error;
    result.error = error;
  }
  return result;
}

// ---------------------------------------------------------------------------
// --help

namespace {

// Example: "--out FILE", or "--var NAME=VALUE..." for a Repeated option.
std::string OptionLabel(const Option& o) {
  std::string label = o.name;
  if (o.valueName != nullptr) label += std::string(" ") + o.valueName;
  if (o.kind == OptionKind::Repeated) label += "...";
  return label;
}

// Splits at every '\n' and keeps empty lines: "a\nb" gives {"a","b"}, and "a\n" gives {"a",""}.
std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::string_view rest(text);
  for (;;) {
    const std::size_t nl = rest.find('\n');
    lines.emplace_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) return lines;
    rest.remove_prefix(nl + 1);
  }
}

// The column where help text starts, counted from the start of the line.
constexpr std::size_t kHelpColumn = 28;

// What main answers for every command.
std::string CommonHelp() {
  // Built once. Its options are never parsed from this table, only shown in every command's help.
  static const Syntax common{.options = {
                                 {"--verbose", nullptr, "let Qt's and the libraries' messages through on stderr"},
                                 {"--help, -h", nullptr, "this help"},
                                 {"--version", nullptr, "the module's version"},
                             }};
  return OptionsHelp(common);
}

}  // namespace

// Options with null help are left out, and a null name makes the help a heading preceded by a
// blank line. A label fits when it plus two spaces is at most 28: "  --out FILE" (12) is padded to
// 28 and followed by the first help line. A longer label stands alone, and every help line is
// indented 28.
std::string OptionsHelp(const Syntax& syntax) {
  std::string text;
  for (const Option& o : syntax.options) {
    if (o.help == nullptr) continue;
    if (o.name == nullptr) {
      text += "\n" + std::string(o.help) + "\n";
      continue;
    }
    std::string label = "  " + OptionLabel(o);
    const std::vector<std::string> lines = Lines(o.help);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i == 0 && label.size() + 2 <= kHelpColumn) {
        label.resize(kHelpColumn, ' ');
        text += label + lines[i] + "\n";
        continue;
      }
      if (i == 0) text += label + "\n";
      text += std::string(kHelpColumn, ' ') + lines[i] + "\n";
    }
  }
  return text;
}

std::string CommandHelp(const Command& command) {
  std::string text = "usage:";
  if (command.verbs.empty()) {
    text += std::string(" talven ") + command.syntax.usage + "\n";
  } else {
    // Later usage lines are indented seven spaces, the width of "usage: ", so they line up under
    // the first one.
    for (std::size_t i = 0; i < command.verbs.size(); ++i)
      text += std::string(i == 0 ? " " : "       ") + "talven " + command.verbs[i].syntax.usage + "\n";
  }
  text += std::string("\n") + command.summary + "\n";
  if (command.help != nullptr && *command.help != 0) text += std::string("\n") + command.help;
  if (command.verbs.empty()) {
    const std::string options = OptionsHelp(command.syntax);
    if (!options.empty()) text += "\n" + options;
  } else {
    for (const Verb& verb : command.verbs) {
      text += std::string("\n") + verb.name + ": " + verb.summary + "\n" + OptionsHelp(verb.syntax);
    }
  }
  return text + "\n" + CommonHelp();
}

std::string VerbHelp(const Command& command, const Verb& verb) {
  std::string text = std::string("usage: talven ") + verb.syntax.usage + "\n\n" + verb.summary + "\n";
  const std::string options = OptionsHelp(verb.syntax);
  if (!options.empty()) text += "\n" + options;
  // Points back to the command's help, which lists every verb.
  text += std::string("\n\"talven ") + command.name + " --help\" describes every " + command.name + " command.\n";
  return text + "\n" + CommonHelp();
}

// ---------------------------------------------------------------------------
// Bash completion

namespace {

// What the script does to offer a value of this kind.
std::string CompletionCall(Completion completion, const char* choices) {
  // Null choices become '', which _talven_files takes as any file.
  const std::string words = choices != nullptr ? choices : "";
  switch (completion) {
    case Completion::Nothing: return "return";
    case Completion::File: return "_talven_files '" + words + "'";
    case Completion::Directory: return "_talven_dirs";
    case Completion::Choice: return "_talven_words '" + words + "'";
    case Completion::Centre: return "_talven_codes centre";
    case Completion::City: return "_talven_codes city";
    case Completion::Province: return "_talven_codes province";
    case Completion::Printer: return "_talven_printers";
  }
  return "return";
}

// Value options are grouped by the shell call that completes them, so options completing alike
// share one pattern such as "--out|--csv". Flags only join the name list, and options with a null
// name or null help are not offered at all.
void AppendSyntaxCase(std::string& script, const std::string& key, const Syntax& syntax) {
  std::map<std::string, std::vector<std::string>> byCall;  // the value options by what completes them
  std::string names;
  for (const Option& o : syntax.options) {
    if (o.name == nullptr || o.help == nullptr) continue;
    names += (names.empty() ? "" : " ") + std::string(o.name);
    if (o.kind != OptionKind::Flag) byCall[CompletionCall(o.completion, o.choices)].push_back(o.name);
  }
  names += names.empty() ? "--help --verbose" : " --help --verbose";
  script += "    '" + key + "')\n";
  if (!byCall.empty()) {
    script += "      if ((options)); then\n        case $prev in\n";
    for (const auto& [call, options] : byCall) {
      std::string pattern;
      for (const std::string& o : options) pattern += (pattern.empty() ? "" : "|") + o;
      script += "          " + pattern + ") " + call + "; return ;;\n";
    }
    script += "        esac\n      fi\n";
  }
  // Option names are offered only while options are still allowed and the current word starts with
  // '-'; otherwise the operand completion below applies.
  script += "      if ((options)) && [[ $cur == -* ]]; then _talven_words '" + names + "'; return; fi\n";
  if (syntax.operands.name != nullptr && syntax.operands.completion != Completion::Nothing)
    script += "      " + CompletionCall(syntax.operands.completion, syntax.operands.choices) + "\n";
  script += "      ;;\n";
}

// The text ends inside an open _talven_words quote. BashCompletion continues it with the command
// names and the closing quote.
const char kBashHead[] = R"SH(# bash completion for talven, written by "talven completion bash".

# Offers the files of the given extensions ("pdf frp"; any file when none)
# and the folders on the way to them.
_talven_files() {
  local IFS=$'\n' f extension
  compopt -o filenames 2>/dev/null
  for f in $(compgen -f -- "$cur"); do
    extension=${f##*.}
    if [[ -d $f || -z $1 || ( $f == *.* && " $1 " == *" ${extension,,} "* ) ]]; then
      COMPREPLY+=("$f")
    fi
  done
}

_talven_dirs() {
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -d -- "$cur"))
}

_talven_words() {
  COMPREPLY=($(compgen -W "$1" -- "$cur"))
}

# The codes of the installation named by --home and --db on the line (or
# the program's own), the last one of a comma-separated list completed.
_talven_codes() {
  local i before="" source=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --home|--db) source+=("${COMP_WORDS[i]}" "${COMP_WORDS[i + 1]/#\~\//$HOME/}") ;;
    esac
  done
  [[ $cur == *,* ]] && before=${cur%,*},
  local IFS=$'\n' code
  for code in $("${COMP_WORDS[0]}" completion codes "$1" "${source[@]}" 2>/dev/null); do
    [[ $before$code == "$cur"* ]] && COMPREPLY+=("$before$code")
  done
}

_talven_printers() {
  local IFS=$'\n'
  COMPREPLY=($(compgen -W "$(lpstat -e 2>/dev/null)" -- "$cur"))
}

_talven() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  local i=1
  while ((i < COMP_CWORD)) && [[ ${COMP_WORDS[i]} == --verbose ]]; do ((i++)); done
  if ((i == COMP_CWORD)); then
    _talven_words ')SH";

}  // namespace

std::string BashCompletion(const std::vector<Command>& commands) {
  std::string script = kBashHead;
  std::string names;
  for (const Command& c : commands) names += std::string(c.name) + " ";
  script += names + "--help --version --verbose'\n    return\n  fi\n";
  // For a command with verbs, the word after the command is completed from its verbs and then read
  // as $verb. Commands without verbs leave verb empty.
  script += "  local command=${COMP_WORDS[i]} verb=\n  ((i++))\n  case $command in\n";
  for (const Command& c : commands) {
    if (c.verbs.empty()) continue;
    std::string verbs;
    for (const Verb& v : c.verbs) verbs += (verbs.empty() ? "" : " ") + std::string(v.name);
    script += "    " + std::string(c.name) + ")\n      if ((i == COMP_CWORD)); then _talven_words '" + verbs +
              "'; return; fi\n      verb=${COMP_WORDS[i]}\n      ((i++)) ;;\n";
  }
  // options becomes 0 once a "--" stands before the word being completed.
  script +=
      "  esac\n"
      "  # Options up to a \"--\"; after it only arguments.\n"
      "  local options=1\n"
      "  for ((; i < COMP_CWORD; i++)); do [[ ${COMP_WORDS[i]} == -- ]] && options=0; done\n"
      "  case \"$command $verb\" in\n";
  for (const Command& c : commands) {
    // The key "name " with a trailing space matches "$command $verb" when verb is empty.
    if (c.verbs.empty()) AppendSyntaxCase(script, std::string(c.name) + " ", c.syntax);
    for (const Verb& v : c.verbs) AppendSyntaxCase(script, std::string(c.name) + " " + v.name, v.syntax);
  }
  script += "  esac\n}\n\ncomplete -F _talven talven\n";
  return script;
}

// ---------------------------------------------------------------------------
// The manual page

namespace {

// Text as roff reads it: backslashes and minus signs escaped, no line taken
// for a request.
std::string Roff(std::string_view text) {
  // A '.' or '\'' at the start of a line gets "\&" so roff does not read the line as a request. A
  // backslash becomes "\e" and '-' becomes "\-".
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
    lineStart = c == '\n';
  }
  return out;
}

void AppendManualSyntax(std::string& page, const std::string& title, const char* summary, const Syntax& syntax) {
  page += ".SS \"" + title + "\"\n";
  // The usage when it says more than the title.
  if (title != std::string("talven ") + syntax.usage) page += ".B talven " + Roff(syntax.usage) + "\n.PP\n";
  page += Roff(summary) + ".\n";
  for (const Option& o : syntax.options) {
    if (o.help == nullptr) continue;
    if (o.name == nullptr) {
      // Indented lines (a usage) as they stand, the rest filled.
      page += ".PP\n";
      // Heading lines indented by two spaces go out unfilled (.nf) without the indent, and the
      // rest are filled (.fi). The mode switches only where it changes, and fill is restored at
      // the end.
      bool asTheyStand = false;
      for (const std::string& line : Lines(o.help)) {
        const bool indented = line.starts_with("  ");
        if (indented != asTheyStand) page += indented ? ".nf\n" : ".fi\n";
        asTheyStand = indented;
        page += Roff(indented ? line.substr(2) : line) + "\n";
      }
      if (asTheyStand) page += ".fi\n";
      continue;
    }
    page += ".TP\n";
    // Each option becomes a tagged paragraph. .BI sets the name in bold and the value name in
    // italics.
    if (o.valueName == nullptr) page += ".B " + Roff(o.name) + "\n";
    else
      page += ".BI \"" + Roff(o.name) + " \" \"" + Roff(o.valueName) + "\"" +
              (o.kind == OptionKind::Repeated ? " ..." : "") + "\n";
    page += Roff(o.help) + "\n";
  }
}

}  // namespace

// One subsection for each command without verbs, and one for each verb of the others.
std::string ManualOptions(const std::vector<Command>& commands) {
  std::string page = ".SH \"COMMANDS AND THEIR OPTIONS\"\n";
  for (const Command& c : commands) {
    if (c.verbs.empty()) AppendManualSyntax(page, std::string("talven ") + c.name, c.summary, c.syntax);
    for (const Verb& v : c.verbs)
      AppendManualSyntax(page, std::string("talven ") + c.name + " " + v.name, v.summary, v.syntax);
  }
  return page;
}

}  // namespace talven::app
