/*
 * Parses a small filter language (a field, a comparison operator and a literal, joined by and, or,
 * not and brackets) into a flat vector of nodes, ties each comparison to a column and a comparable
 * value, then tests rows against the tree. The calls go Parse, then Bind with the row's field
 * list, then Matches for each row. Before Bind every comparison has column -1 and fails, and Bind
 * must see fields in the same order as the row's cells. A blank text gives no root, and that
 * filter keeps every row. Parse and Bind throw an Error that quotes the whole filter text.
 */
#include "data/row_filter.h"

#include "base/convert.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/format.h"
#include "base/text.h"

namespace talven {

enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge };

// Nodes refer to their operands by index into the same vector: And and Or use left and right, Not
// uses left only, and -1 marks an unused link. Operands are always added before the node that
// joins them, so a child's index is below its parent's.
struct RowFilter::Node {
  enum Kind { And, Or, Not, Compare } kind = Compare;
  int left = -1, right = -1;
  // A comparison:
  std::string field;
  CompareOp op = CompareOp::Eq;
  enum Literal { Null, Text, Number, Date } literal = Null;
  std::string value;  // the literal as written (texts without their quotes)
  // After Bind:
  int column = -1;
  bool numeric = false;  // compare numbers (else texts)
  double number = 0;
};

namespace {

// Ends a bare word. '-', '+' and '.' are not delimiters, so "a=-1.5" reads the operator "=" and
// then the single word "-1.5".
bool IsDelimiter(unsigned char c) {
  return c <= ' ' || c == '(' || c == ')' || c == '=' || c == '<' || c == '>' || c == '!' || c == '\'' ||
         c == '#' || c == '[';
}

class Parser {
 public:
  Parser(std::string_view text, std::vector<RowFilter::Node>& nodes) : s_(text), nodes_(nodes) {}

  // Returns the root's index, or -1 for a text of only blanks. Anything left after the outermost
  // or-chain fails, as in "a = 1 b = 2".
  int ParseAll() {
    SkipBlanks();
    if (i_ >= s_.size()) return -1;
    int root = OrTerm();
    SkipBlanks();
    if (i_ < s_.size()) Fail(Format("位置 %d 处应为 and 或 or"_gbk, {Position()}));
    return root;
  }

 private:
  using Node = RowFilter::Node;

  [[noreturn]] void Fail(const std::string& detail) const {
    throw Error(Format("过滤条件“%s”有误：%s"_gbk, {std::string(s_), detail}));
  }
  int Position() const { return static_cast<int>(i_ + 1); }

  void SkipBlanks() {
    while (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) <= ' ') ++i_;
  }

  // A bare word at the cursor (without moving past it).
  std::string_view PeekWord() {
    SkipBlanks();
    std::size_t j = i_;
    while (j < s_.size() && !IsDelimiter(static_cast<unsigned char>(s_[j])))
      j += CharLength(s_, j);
    return s_.substr(i_, j - i_);
  }

  // Matches whole words only, ignoring case: in "order = 1" the word is "order", so
  // TakeKeyword("or") leaves the cursor where it is.
  bool TakeKeyword(std::string_view keyword) {
    std::string_view w = PeekWord();
    if (!SameText(w, keyword)) return false;
    i_ += w.size();
    return true;
  }

  int Add(Node node) {
    nodes_.push_back(std::move(node));
    return static_cast<int>(nodes_.size() - 1);
  }

  // Or binds looser than and. "a = 1 or b = 2 and c = 3" adds a=1 as node 0, b=2 as 1, c=3 as 2,
  // the And of 1 and 2 as 3, and the Or of 0 and 3 as 4, the root.
  int OrTerm() { return Chain("or", Node::Or, &Parser::AndTerm); }
  int AndTerm() { return Chain("and", Node::And, &Parser::Factor); }

  // operand { keyword operand }, joined to the left.
  int Chain(std::string_view keyword, Node::Kind kind, int (Parser::*operand)()) {
    int left = (this->*operand)();
    while (TakeKeyword(keyword)) {
      Node n;
      n.kind = kind;
      n.left = left;
      n.right = (this->*operand)();
      left = Add(std::move(n));
    }
    return left;
  }

  // A bracket or a not raises depth_ through Nest before recursing and lowers it afterwards, so
  // depth_ counts only the enclosing levels. A bracket adds no node of its own; it returns the
  // inner root.
  int Factor() {
    SkipBlanks();
    if (i_ < s_.size() && s_[i_] == '(') {
      ++i_;
      Nest();
      int inner = OrTerm();
      --depth_;
      SkipBlanks();
      if (i_ >= s_.size() || s_[i_] != ')') Fail(Format("位置 %d 处应为“)”"_gbk, {Position()}));
      ++i_;
      return inner;
    }
    if (TakeKeyword("not")) {
      Node n;
      n.kind = Node::Not;
      Nest();
      n.left = Factor();
      --depth_;
      return Add(std::move(n));
    }
    return Comparison();
  }

  // Brackets and "not" nest by recursion; a value typed for a numeric field
  // reaches the filter as it stands, so the depth is bounded rather than the
  // stack.
  void Nest() {
    if (++depth_ > kMaxNesting)
      Fail(Format("括号和 not 嵌套超过了 %d 层（位置 %d）"_gbk, {kMaxNesting, Position()}));
  }

  // A [bracketed] name runs to the next ']' and may hold blanks or delimiters; it has no escape
  // for ']'. A bare name may not be and, or or null.
  std::string FieldName() {
    SkipBlanks();
    if (i_ < s_.size() && s_[i_] == '[') {
      std::size_t close = i_ + 1;
      while (close < s_.size() && s_[close] != ']') close += CharLength(s_, close);
      if (close >= s_.size()) Fail(Format("位置 %d 开始的名称缺少“]”"_gbk, {Position()}));
      std::string name(s_.substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
      return name;
    }
    std::string_view w = PeekWord();
    if (w.empty() || SameText(w, "and") || SameText(w, "or") || SameText(w, "null"))
      Fail(Format("位置 %d 处应为字段名"_gbk, {Position()}));
    i_ += w.size();
    return std::string(w);
  }

  CompareOp Operator(const std::string& field) {
    SkipBlanks();
    static const std::pair<std::string_view, CompareOp> kOps[] = {
        {"<>", CompareOp::Ne}, {"!=", CompareOp::Ne}, {"<=", CompareOp::Le}, {">=", CompareOp::Ge},
        {"=", CompareOp::Eq},  {"<", CompareOp::Lt},  {">", CompareOp::Gt}};
    // Two-character operators come first in kOps, so "<=" is not read as "<" followed by a value
    // that begins with "=".
    for (const auto& [text, op] : kOps)
      if (s_.substr(i_, text.size()) == text) {
        i_ += text.size();
        return op;
      }
    Fail(Format("%s 后面应为运算符"_gbk, {field}));
  }

  int Comparison() {
    Node n;
    n.field = FieldName();
    n.op = Operator(n.field);
    SkipBlanks();
    const std::size_t start = i_;
    // A doubled quote stands for one quote, so 'it''s' gives the value it's. Other characters are
    // copied one whole character at a time through CharLength.
    if (i_ < s_.size() && s_[i_] == '\'') {
      std::string value;
      ++i_;
      for (;;) {
        if (i_ >= s_.size())
          Fail(Format("位置 %d 开始的文本缺少结束的引号"_gbk, {static_cast<int>(start + 1)}));
        if (s_[i_] == '\'') {
          if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
            value += '\'';
            i_ += 2;
            continue;
          }
          ++i_;
          break;
        }
        std::size_t len = CharLength(s_, i_);
        value.append(s_.substr(i_, len));
        i_ += len;
      }
      n.literal = Node::Text;
      n.value = std::move(value);
    } else if (i_ < s_.size() && s_[i_] == '#') {
      // The text between the two '#' is kept unparsed. Bind parses it only for a date field; a
      // text field compares it as written.
      std::size_t close = s_.find('#', i_ + 1);
      if (close == std::string_view::npos)
        Fail(Format("位置 %d 开始的日期缺少结束的“#”"_gbk, {Position()}));
      n.literal = Node::Date;
      n.value = std::string(s_.substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
    } else {
      std::string_view w = PeekWord();
      if (w.empty()) Fail(Format("%s %s 后面应为值"_gbk, {n.field, OperatorText(n.op)}));
      i_ += w.size();
      if (SameText(w, "null")) {
        if (n.op != CompareOp::Eq && n.op != CompareOp::Ne)
          Fail(Format("null 只能用 = 或 <> 比较，不能用 %s"_gbk, {OperatorText(n.op)}));
        n.literal = Node::Null;
      } else if (TryStrToFloat(w) && (w[0] == '-' || w[0] == '+' || w[0] == '.' || (w[0] >= '0' && w[0] <= '9'))) {
        n.literal = Node::Number;
        n.value = std::string(w);
        n.number = *TryStrToFloat(w);
      } else {
        Fail(Format("%s 既不是数字，也不是加引号的文本"_gbk, {std::string(w)}));
      }
    }
    return Add(std::move(n));
  }

  static std::string OperatorText(CompareOp op) {
    switch (op) {
      case CompareOp::Eq: return "=";
      case CompareOp::Ne: return "<>";
      case CompareOp::Lt: return "<";
      case CompareOp::Le: return "<=";
      case CompareOp::Gt: return ">";
      case CompareOp::Ge: return ">=";
    }
    return "=";
  }

  static constexpr int kMaxNesting = 100;

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = 0;
  std::vector<RowFilter::Node>& nodes_;
};

bool Holds(int order, CompareOp op) {
  switch (op) {
    case CompareOp::Eq: return order == 0;
    case CompareOp::Ne: return order != 0;
    case CompareOp::Lt: return order < 0;
    case CompareOp::Le: return order <= 0;
    case CompareOp::Gt: return order > 0;
    case CompareOp::Ge: return order >= 0;
  }
  return false;
}

int Order(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// A numeric or boolean cell converts directly, and a text cell counts only if it parses as a
// number. Any other type gives no number, and the comparison is then false.
std::optional<double> NumberOf(const Variant& v) {
  if (v.IsNumeric() || v.type() == VarType::Boolean) return v.AsFloat();
  if (v.IsText()) return TryStrToFloat(v.textValue());
  return std::nullopt;
}

}  // namespace

RowFilter::RowFilter() = default;
RowFilter::~RowFilter() = default;
RowFilter::RowFilter(RowFilter&&) noexcept = default;
RowFilter& RowFilter::operator=(RowFilter&&) noexcept = default;

RowFilter RowFilter::Parse(std::string_view text) {
  RowFilter f;
  f.text_ = std::string(text);
  f.root_ = Parser(text, f.nodes_).ParseAll();
  return f;
}

// Works on a copy of the nodes and moves it in only at the end, so a failing field leaves the
// filter as it was. Field names match ignoring case, and the first match wins.
void RowFilter::Bind(const std::vector<FieldDef>& fields) {
  std::vector<Node> bound = nodes_;
  auto fail = [this](const std::string& detail) {
    throw Error(Format("过滤条件“%s”有误：%s"_gbk, {text_, detail}));
  };
  for (Node& n : bound) {
    if (n.kind != Node::Compare) continue;
    n.column = -1;
    for (std::size_t c = 0; c < fields.size() && n.column < 0; ++c)
      if (SameText(fields[c].name, n.field)) n.column = static_cast<int>(c);
    if (n.column < 0) fail(Format("没有字段 %s"_gbk, {n.field}));
    // A null literal needs no converted value, because Matches only tests whether the cell is
    // empty.
    if (n.literal == Node::Null) continue;
    const FieldKind kind = fields[static_cast<std::size_t>(n.column)].kind;
    switch (kind) {
      case FieldKind::Integer:
      case FieldKind::Float:
      case FieldKind::Boolean: {
        n.numeric = true;
        std::optional<double> v;
        if (n.literal == Node::Number) v = n.number;
        if (n.literal == Node::Text) v = TryStrToFloat(n.value);
        // On a boolean field, quoted true and false in any case stand for 1 and 0 when the text is
        // not a number.
        if (kind == FieldKind::Boolean && n.literal == Node::Text && !v) {
          if (SameText(n.value, "true")) v = 1;
          if (SameText(n.value, "false")) v = 0;
        }
        if (!v) fail(Format("值 %s 不符合数值字段 %s"_gbk, {n.value, n.field}));
        n.number = *v;
        break;
      }
      case FieldKind::DateTime: {
        n.numeric = true;
        std::optional<double> v;
        // On a date field a bare number is used as the date's numeric value itself, while quoted
        // text and #…# literals must parse as a date and time.
        if (n.literal == Node::Number) v = n.number;
        if (n.literal == Node::Text || n.literal == Node::Date) v = TryStrToDateTime(n.value);
        if (!v) fail(Format("值 %s 不符合日期字段 %s"_gbk, {n.value, n.field}));
        n.number = *v;
        break;
      }
      // Text fields compare with the literal as written, so a number keeps its spelling: a = 01
      // compares with the text 01, not with 1.
      case FieldKind::String:
      case FieldKind::WideString:
      case FieldKind::Other:
        n.numeric = false;
        break;
    }
  }
  nodes_ = std::move(bound);
}

bool RowFilter::KeepsAll() const { return root_ < 0; }

bool RowFilter::Matches(const Variant* row) const {
  if (root_ < 0) return true;
  // Evaluates node i; the tree is small, so plain recursion serves.
  auto eval = [this, row](auto& self, int i) -> bool {
    const Node& n = nodes_[static_cast<std::size_t>(i)];
    switch (n.kind) {
      case Node::And: return self(self, n.left) && self(self, n.right);
      case Node::Or: return self(self, n.left) || self(self, n.right);
      case Node::Not: return !self(self, n.left);
      case Node::Compare: break;
    }
    if (n.column < 0) return false;
    const Variant& cell = row[n.column];
    // "= null" holds for an empty cell, and "<> null" for any cell that is not empty.
    if (n.literal == Node::Null) return (n.op == CompareOp::Eq) == cell.IsEmpty();
    // An empty cell fails every comparison with a value, <> included, so a <> 5 drops the rows
    // whose a is empty.
    if (cell.IsEmpty()) return false;
    // A cell that cannot be read as a number makes the test false rather than raising an error.
    if (n.numeric) {
      std::optional<double> v = NumberOf(cell);
      return v && Holds(Order(*v, n.number), n.op);
    }
    return Holds(CompareText(cell.AsText(), n.value), n.op);
  };
  return eval(eval, root_);
}

}  // namespace talven
