// TfrParser: the expression language of reports. An expression is turned
// into a postfix text (operands followed by a blank, function calls copied
// whole, one character per operator, see tokens.h) and the postfix text is
// evaluated on a stack of at most 32 values.
//
// Names reach the value callback: a bracketed part with its inner text
// exactly as written, a bare identifier in upper case. Function calls other
// than COPY, IF, STRTODATE and STRTOTIME reach the function callback with
// the upper-cased name and their (at most three) argument texts, unevaluated.
// Without a callback a name or a call gives null.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/variant.h"

namespace talven {

// A postfix text read once into its steps (operators, constants, names,
// calls with their arguments split), so that evaluating it again does not
// read the text again. Reading never fails: a fault of the text (an
// unterminated literal, a keyword left in it) becomes a step that fails
// with the same message when evaluation reaches it, after the steps before
// it have run, as if the text were read while evaluating.
class TfrPostfix;

// Where the value of a name was found the last time a name step of a kept
// postfix text was evaluated, kept on the step, so that the next evaluation
// of the same step goes there directly while what the search depended on
// is unchanged (TfrResolver fills and checks it; its fields mean nothing to
// anybody else). A fresh route holds nothing.
struct TfrNameRoute {
  std::uint64_t resolver = 0;  // the resolver that found it; 0: nothing found yet
  std::uint64_t scope = 0;     // the scope's stamp then (TfrNameStamp)
  const void* object = nullptr;
  std::uint8_t kind = 0;
  int index = 0;
  // The name's place among the engine variables (-1: none) while their
  // names are those of this version (TfrVariables::NamesVersion).
  std::uint64_t variables = 0;
  int variable = -1;
};

class TfrParser {
 public:
  TfrParser();
  ~TfrParser();
  TfrParser(const TfrParser&) = delete;
  TfrParser& operator=(const TfrParser&) = delete;

  // (name, in/out value): the value starts as null.
  using ValueCallback = std::function<void(const std::string& name, Variant& value)>;
  // (name, p1, p2, p3, in/out result): the result starts as null.
  using FunctionCallback = std::function<void(const std::string& name, const std::string& p1, const std::string& p2,
                                              const std::string& p3, Variant& result)>;

  // The most values an evaluation keeps pending; one more fails with
  // "Expression too complex".
  static constexpr int kStackSize = 32;
  // How deeply evaluations may nest (function arguments, names that are
  // expressions, dictionary variables) before failing with "Expression
  // nested too deeply" rather than exhausting the machine's stack.
  static constexpr int kMaxDepth = 200;

  // (name, route, in/out value): the value callback for a caller that
  // keeps the way it found a name on the name's step (the route starts
  // fresh and lives as long as the step). Set, it is asked instead of
  // OnGetValue.
  using RoutedValueCallback = std::function<void(const std::string& name, TfrNameRoute& route, Variant& value)>;

  ValueCallback OnGetValue;
  RoutedValueCallback OnGetRoutedValue;
  FunctionCallback OnFunction;

  // Fails on unbalanced parentheses (an empty message inside a function
  // call, "Unbalanced parentheses in expression" elsewhere), an unterminated
  // literal or bracket.
  std::string ToPostfix(std::string_view expression) const;
  // Fails on a missing operand, more than 32 pending values, conversion
  // errors, and whatever the callbacks raise.
  Variant EvaluatePostfix(std::string_view postfix);
  // EvaluatePostfix (ToPostfix (expression)).
  Variant Evaluate(std::string_view expression);

  // A postfix text read once, for a caller that keeps it and evaluates it
  // many times (the code lines of a script).
  static std::shared_ptr<const TfrPostfix> Read(std::string_view postfix);
  // The same as EvaluatePostfix of the text it was read from.
  Variant Evaluate(const TfrPostfix& postfix);

  // The most texts of each kind (postfix texts, expressions) kept read;
  // past it the kept ones are dropped and read again on need.
  static constexpr std::size_t kKeptTexts = 2048;

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Kept = std::unordered_map<std::string, std::shared_ptr<const TfrPostfix>, TextHash, std::equal_to<>>;

  // The steps of a text from the kept ones, read (and the postfix form made,
  // for an expression) on first need. owner holds what could not be kept.
  const TfrPostfix& Steps(Kept& kept, std::string_view text, bool expression,
                          std::shared_ptr<const TfrPostfix>& owner);
  Variant Run(const TfrPostfix& postfix);

  int depth_ = 0;
  Kept postfixTexts_;
  Kept expressions_;
};

// The engine's one parser: a report being prepared points its callbacks at
// its name resolution and function dispatch (see resolver.h).
TfrParser& EngineParser();

}  // namespace talven
