#include "report/expr/parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "base/convert.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/formatsettings.h"
#include "base/text.h"
#include "report/expr/tokens.h"
#include "report/expr/values.h"

namespace talven {
namespace {

Variant ApplyUnary(char op, const Variant& a) {
  switch (op) {
    case postfix::kNegate: return VarNegate(a);
    case postfix::kPlus: return a;
    case postfix::kInt: return VarInt(a);
    case postfix::kFrac: return VarFrac(a);
    case postfix::kRound: return VarRound(a);
    case postfix::kStr: return VarStr(a);
    default: return VarNot(a);
  }
}

Variant ApplyBinary(char op, const Variant& a, const Variant& b) {
  switch (op) {
    case '+': return VarAdd(a, b);
    case '-': return VarSubtract(a, b);
    case '*': return VarMultiply(a, b);
    case '/': return VarDivide(a, b);
    case postfix::kMod: return VarMod(a, b);
    case postfix::kAnd: return VarAnd(a, b);
    case postfix::kOr: return VarOr(a, b);
    case '=': return VarRelate(a, b, VarRelation::Equal);
    case '<': return VarRelate(a, b, VarRelation::Less);
    case '>': return VarRelate(a, b, VarRelation::Greater);
    case postfix::kNotEqual: return VarRelate(a, b, VarRelation::NotEqual);
    case postfix::kLessEqual: return VarRelate(a, b, VarRelation::LessEqual);
    default: return VarRelate(a, b, VarRelation::GreaterEqual);
  }
}

// Every "," and "." of a number is its decimal point: 1,5 is 1.5.
double NumberValue(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == ',' || c == '.') c = Settings().decimalSeparator;
  return StrToFloat(s);
}

// The start of the character that holds byte i of s (i itself at a
// character's start or past the end).
std::size_t CharStart(std::string_view s, std::size_t i) {
  std::size_t at = 0;
  while (at < i && at < s.size()) {
    const std::size_t next = at + CharLength(s, at);
    if (next > i) return at;
    at = next;
  }
  return i;
}

// The part of s from the 1-based byte start, count bytes long, clipped to
// the text; a start before the first byte counts from it. Neither end cuts
// inside a character: a cut that would split one ends before it.
std::string CopyText(const std::string& s, std::int64_t start, std::int64_t count) {
  if (start < 1) start = 1;
  if (count <= 0 || start > static_cast<std::int64_t>(s.size())) return {};
  const std::size_t from = CharStart(s, static_cast<std::size_t>(start - 1));
  const std::size_t to = static_cast<std::size_t>(std::min<std::int64_t>(start - 1 + count, s.size()));
  const std::size_t end = CharStart(s, to);
  return end > from ? s.substr(from, end - from) : std::string();
}

class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) {
    if (++depth_ > TfrParser::kMaxDepth) {
      --depth_;
      throw Error("Expression nested too deeply");
    }
  }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace

std::string TfrParser::ToPostfix(std::string_view s) const {
  std::string out;
  std::string stack;  // operators and "(", top at the back
  bool expectOperand = true;
  std::size_t pos = 0;
  for (;;) {
    const ExprToken t = ReadToken(s, pos);
    if (t.kind == TokenKind::End) break;
    pos = t.end;
    switch (t.kind) {
      case TokenKind::Open:
        stack.push_back('(');
        expectOperand = true;
        break;
      case TokenKind::Close:
        while (!stack.empty() && stack.back() != '(') {
          out += stack.back();
          stack.pop_back();
        }
        if (stack.empty()) throw Error("Unbalanced parentheses in expression");
        stack.pop_back();
        expectOperand = false;
        break;
      case TokenKind::Operator: {
        char op = t.op;
        if (expectOperand && op == '-') op = postfix::kNegate;
        if (expectOperand && op == '+') op = postfix::kPlus;
        // A prefix operator has no left operand, so nothing on the stack can
        // be waiting for it: it is pushed at once. (Popping here would move a
        // binary operator ahead of its right operand: 2 * -3.)
        if (!postfix::IsUnary(op)) {
          while (!stack.empty() && postfix::Priority(op) >= postfix::Priority(stack.back())) {
            out += stack.back();
            stack.pop_back();
          }
        }
        stack.push_back(op);
        expectOperand = true;
        break;
      }
      case TokenKind::Call:
        out.append(s.substr(t.begin, t.end - t.begin));
        expectOperand = false;
        break;
      default:
        out.append(s.substr(t.begin, t.end - t.begin));
        out += ' ';
        expectOperand = false;
        break;
    }
  }
  while (!stack.empty()) {
    if (stack.back() == '(') throw Error("Unbalanced parentheses in expression");
    out += stack.back();
    stack.pop_back();
  }
  return out;
}

// ---- postfix texts read into steps ---------------------------------------

namespace {

enum class StepKind : std::uint8_t {
  Unary,       // op
  Binary,      // op
  Constant,    // value: a literal's text, TRUE or FALSE
  Number,      // text: the number as written, converted when reached
  Name,        // text: the name the value callback gets
  Element,     // text: the GETARRAY call an array element stands for
  Builtin,     // builtin, args: COPY, IF, STRTODATE, STRTOTIME
  Call,        // text: the upper-cased name; args: the argument texts
  Fail,        // text: the message of a text that cannot be read on
};

enum class Builtin : std::uint8_t { Copy, If, StrToDate, StrToTime };

struct Step {
  StepKind kind = StepKind::Fail;
  char op = 0;
  Builtin builtin = Builtin::Copy;
  std::string text;
  Variant value;
  std::array<std::string, 3> args;
  mutable TfrNameRoute route;  // a name: where the value callback found it last
};

// The evaluation stack: only the values pushed are made, so that an
// expression of two operands pays for two values, not for all 32.
class ValueStack {
 public:
  ValueStack() = default;
  ~ValueStack() {
    while (n_ > 0) Pop();
  }
  ValueStack(const ValueStack&) = delete;
  ValueStack& operator=(const ValueStack&) = delete;

  int Size() const { return n_; }
  Variant& At(int i) { return *std::launder(reinterpret_cast<Variant*>(slots_) + i); }
  void Room() const {
    if (n_ == TfrParser::kStackSize) throw Error("Expression too complex: more than 32 values pending");
  }
  void Push(Variant v) {
    Room();
    ::new (static_cast<void*>(reinterpret_cast<Variant*>(slots_) + n_)) Variant(std::move(v));
    ++n_;
  }
  void Pop() { At(--n_).~Variant(); }

 private:
  alignas(Variant) unsigned char slots_[sizeof(Variant) * TfrParser::kStackSize];
  int n_ = 0;
};

// A value whose operators give the same result whenever they run: numbers
// and booleans (a text may be read as a number, which depends on the
// settings of the moment).
bool Settled(const Step& step) {
  if (step.kind != StepKind::Constant) return false;
  const VarType t = step.value.type();
  return t == VarType::Integer || t == VarType::Float || t == VarType::Boolean;
}

bool IsText(const Step& step) { return step.kind == StepKind::Constant && step.value.type() == VarType::Text; }

// Folds the operators whose operands are all constants into the constant
// they give, the way a run would compute it, and reads numbers once. Steps
// are left as they are where evaluating would fail (a missing operand, a
// stack of more than kStackSize values, an operator that fails on its
// operands), so that a run fails as it did, and at the same step.
void FoldConstants(std::vector<Step>& steps) {
  int depth = 0;
  for (const Step& step : steps) {
    if (step.kind == StepKind::Fail) return;
    if (step.kind == StepKind::Unary) {
      if (depth < 1) return;
    } else if (step.kind == StepKind::Binary) {
      if (depth < 2) return;
      --depth;
    } else if (++depth > TfrParser::kStackSize) {
      return;
    }
  }
  std::vector<Step> out;
  out.reserve(steps.size());
  for (Step& step : steps) {
    try {
      if (step.kind == StepKind::Number) {
        const Variant value = NumberValue(step.text);
        step.kind = StepKind::Constant;
        step.value = value;
        step.text.clear();
      } else if (step.kind == StepKind::Unary && step.op != postfix::kStr && Settled(out.back())) {
        out.back().value = ApplyUnary(step.op, out.back().value);
        continue;
      } else if (step.kind == StepKind::Binary) {
        Step& a = out[out.size() - 2];
        const Step& b = out.back();
        const bool texts = IsText(a) && IsText(b) && step.op != '-' && step.op != '*' && step.op != '/' &&
                           step.op != postfix::kMod && step.op != postfix::kAnd && step.op != postfix::kOr;
        if ((Settled(a) && Settled(b)) || texts) {
          a.value = ApplyBinary(step.op, a.value, b.value);
          out.pop_back();
          continue;
        }
      }
    } catch (const Error&) {
      // left to the run, which fails there
    }
    out.push_back(std::move(step));
  }
  steps = std::move(out);
}

}  // namespace

class TfrPostfix {
 public:
  std::vector<Step> steps;
};

TfrParser::TfrParser() = default;
TfrParser::~TfrParser() = default;

std::shared_ptr<const TfrPostfix> TfrParser::Read(std::string_view s) {
  auto program = std::make_shared<TfrPostfix>();
  std::vector<Step>& steps = program->steps;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    Step step;
    if (postfix::IsOperator(c)) {
      ++i;
      step.kind = postfix::IsUnary(c) ? StepKind::Unary : StepKind::Binary;
      step.op = c;
      steps.push_back(std::move(step));
      continue;
    }
    if (static_cast<unsigned char>(c) <= ' ') {
      ++i;
      continue;
    }
    ExprToken t;
    try {
      t = ReadOperand(s, i);
    } catch (const Error& e) {
      step.text = e.message();
      steps.push_back(std::move(step));
      break;
    }
    i = t.end;
    const std::string_view text = s.substr(t.begin, t.end - t.begin);
    switch (t.kind) {
      case TokenKind::Text:
        step.kind = StepKind::Constant;
        step.value = UnquoteText(text);
        break;
      case TokenKind::Number:
        step.kind = StepKind::Number;
        step.text = text;
        break;
      case TokenKind::Boolean:
        step.kind = StepKind::Constant;
        step.value = UpperCase(text) == "TRUE";
        break;
      case TokenKind::Bracket:
        step.kind = StepKind::Name;
        step.text = text.substr(1, text.size() - 2);
        break;
      case TokenKind::Identifier:
        step.kind = StepKind::Name;
        step.text = UpperCase(text);
        break;
      case TokenKind::ArrayElement: {
        const std::size_t open = t.split - t.begin;
        step.kind = StepKind::Element;
        step.text = "GETARRAY(";
        step.text.append(text.substr(0, open))
            .append(", ")
            .append(text.substr(open + 1, text.size() - open - 2))
            .append(")");
        break;
      }
      case TokenKind::Call: {
        const std::size_t open = t.split - t.begin;
        step.text = UpperCase(text.substr(0, open));
        step.args = SplitArguments(text, open, text.size() - 1);
        step.kind = StepKind::Builtin;
        if (step.text == "COPY") step.builtin = Builtin::Copy;
        else if (step.text == "IF") step.builtin = Builtin::If;
        else if (step.text == "STRTODATE") step.builtin = Builtin::StrToDate;
        else if (step.text == "STRTOTIME") step.builtin = Builtin::StrToTime;
        else step.kind = StepKind::Call;
        break;
      }
      default:
        // A keyword operator written out: postfix texts come from ToPostfix,
        // which never leaves one.
        step.text = "Invalid postfix expression";
        steps.push_back(std::move(step));
        return program;
    }
    steps.push_back(std::move(step));
  }
  FoldConstants(steps);
  return program;
}

const TfrPostfix& TfrParser::Steps(Kept& kept, std::string_view text, bool expression,
                                   std::shared_ptr<const TfrPostfix>& owner) {
  if (auto found = kept.find(text); found != kept.end()) return *found->second;
  owner = expression ? Read(ToPostfix(text)) : Read(text);
  // The kept steps are dropped only while no evaluation of this parser runs
  // any of them; a text met meanwhile is read for this once.
  if (kept.size() >= kKeptTexts) {
    if (depth_ != 0) return *owner;
    kept.clear();
  }
  return *kept.emplace(std::string(text), std::move(owner)).first->second;
}

Variant TfrParser::EvaluatePostfix(std::string_view postfix) {
  std::shared_ptr<const TfrPostfix> owner;
  const TfrPostfix& steps = Steps(postfixTexts_, postfix, false, owner);
  return Evaluate(steps);
}

Variant TfrParser::Evaluate(std::string_view expression) {
  std::shared_ptr<const TfrPostfix> owner;
  const TfrPostfix& steps = Steps(expressions_, expression, true, owner);
  return Evaluate(steps);
}

Variant TfrParser::Evaluate(const TfrPostfix& postfix) {
  DepthGuard guard(depth_);
  return Run(postfix);
}

Variant TfrParser::Run(const TfrPostfix& postfix) {
  ValueStack stack;
  for (const Step& step : postfix.steps) {
    switch (step.kind) {
      case StepKind::Unary: {
        if (stack.Size() < 1) throw Error("Missing operand in expression");
        Variant& a = stack.At(stack.Size() - 1);
        a = ApplyUnary(step.op, a);
        break;
      }
      case StepKind::Binary: {
        const int n = stack.Size();
        if (n < 2) throw Error("Missing operand in expression");
        stack.At(n - 2) = ApplyBinary(step.op, stack.At(n - 2), stack.At(n - 1));
        stack.Pop();
        break;
      }
      case StepKind::Constant: stack.Push(step.value); break;
      case StepKind::Number: stack.Push(NumberValue(step.text)); break;
      case StepKind::Name: {
        stack.Room();
        Variant v = Variant::Null();
        if (OnGetRoutedValue) OnGetRoutedValue(step.text, step.route, v);
        else if (OnGetValue) OnGetValue(step.text, v);
        stack.Push(std::move(v));
        break;
      }
      case StepKind::Element:
        stack.Room();
        stack.Push(Evaluate(std::string_view(step.text)));
        break;
      case StepKind::Builtin: {
        stack.Room();
        const std::array<std::string, 3>& p = step.args;
        switch (step.builtin) {
          case Builtin::Copy: {
            const std::string text = Evaluate(std::string_view(p[0])).AsText();
            const std::int64_t start = StrToInt64(Evaluate(std::string_view(p[1])).AsText());
            const std::int64_t count = StrToInt64(Evaluate(std::string_view(p[2])).AsText());
            stack.Push(Variant(CopyText(text, start, count)));
            break;
          }
          case Builtin::If: {
            const Variant condition = Evaluate(std::string_view(p[0]));
            // A boolean condition (FIELDISNULL, TRUE) decides by itself; any
            // other value is read as a number through its text.
            const bool holds = condition.type() == VarType::Boolean
                                   ? condition.boolValue()
                                   : std::trunc(StrToFloat(condition.AsText())) != 0;
            stack.Push(Evaluate(std::string_view(holds ? p[1] : p[2])));
            break;
          }
          case Builtin::StrToDate:
            stack.Push(Variant::FromDateTime(StrToDate(Evaluate(std::string_view(p[0])).AsText())));
            break;
          case Builtin::StrToTime:
            stack.Push(Variant::FromDateTime(StrToTime(Evaluate(std::string_view(p[0])).AsText())));
            break;
        }
        break;
      }
      case StepKind::Call: {
        stack.Room();
        Variant result = Variant::Null();
        if (OnFunction) OnFunction(step.text, step.args[0], step.args[1], step.args[2], result);
        stack.Push(std::move(result));
        break;
      }
      case StepKind::Fail: throw Error(step.text);
    }
  }
  return stack.Size() > 0 ? std::move(stack.At(0)) : Variant();
}

TfrParser& EngineParser() {
  static TfrParser parser;
  return parser;
}

}  // namespace talven
