/*
 * Splits SQL text into typed byte spans and rewrites it from those spans. ToPositional and
 * ParameterNames turn :name parameters into ? marks. AdaptToSqlite runs Adapter, which adds
 * "collate rtrim" to text comparisons, turns '+' between texts into "||", left(x, n) into substr
 * and N'…' into '…', and rewrites some "not in" subqueries as exists tests when the caller's
 * callback reports an index on the expression. IndexKey and IndexLeadingKey reduce an expression,
 * or the first key part of a create index statement, to the same normalized key so the two can be
 * compared. LiftComparedLiterals moves quoted literals compared in a select's where clause out
 * into ? marks.
 */
#include "data/sql_text.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "base/text.h"

namespace talven {
namespace {

// The tokens of one text are contiguous and cover every byte, so joining their texts rebuilds the
// input. Space and Comment are the insignificant kinds that the Sig helpers skip.
enum class Tok {
  Space,
  Comment,
  Text,        // '…'
  NationalText,  // N'…'
  QuotedName,  // "…" or […]
  Word,
  Number,
  Mark,   // ?
  Param,  // :name
  LParen,
  RParen,
  Comma,
  Dot,
  Punct,
};

// Byte offsets into the tokenized text; end is exclusive.
struct Token {
  Tok kind;
  std::size_t begin, end;
};

// Bytes from 0x80 up start and continue words, so multi-byte names read as words. '#' and '@' also
// start words, so #t and @v are single tokens.
bool IsWordStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#' || c == '@' || c >= 0x80;
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(unsigned char c) { return IsWordStart(c) || IsDigit(c) || c == '$'; }
// The characters allowed after ':' in a parameter name; '#', '@' and '$' are not among them.
bool IsParamChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || IsDigit(c) || c >= 0x80;
}

// Index just past a run of characters accepted by pred, a double-byte
// character counting as one accepted character.
template <typename Pred>
std::size_t SkipRun(std::string_view s, std::size_t i, Pred pred) {
  while (i < s.size() && pred(static_cast<unsigned char>(s[i]))) i += CharLength(s, i);
  return i;
}

// Index just past a quoted run that starts at i (the opening quote) and ends
// with `close`, a doubled close standing for itself.
std::size_t SkipQuoted(std::string_view s, std::size_t i, char close) {
  ++i;
  while (i < s.size()) {
    // A multi-byte character is skipped whole, so none of its later bytes can be taken for the
    // closing quote.
    if (const std::size_t n = CharLength(s, i); n > 1) {
      i += n;
      continue;
    }
    if (s[i] == close) {
      if (i + 1 < s.size() && s[i + 1] == close) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  // An unclosed quote runs to the end of the text.
  return i;
}

std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const unsigned char next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    Tok kind = Tok::Punct;
    if (c <= ' ') {
      while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
      kind = Tok::Space;
    } else if (c == '-' && next == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
      // The comment stops before the newline, which then starts a Space token.
      kind = Tok::Comment;
    } else if (c == '/' && next == '*') {
      // An unclosed block comment runs to the end of the text.
      std::size_t close = s.find("*/", i + 2);
      i = close == std::string_view::npos ? s.size() : close + 2;
      kind = Tok::Comment;
    } else if (c == '\'') {
      i = SkipQuoted(s, i, '\'');
      kind = Tok::Text;
    } else if ((c == 'N' || c == 'n') && next == '\'') {
      // N'…' is one token that starts at the N; SkipQuoted starts at the quote after it.
      i = SkipQuoted(s, i + 1, '\'');
      kind = Tok::NationalText;
    } else if (c == '"') {
      i = SkipQuoted(s, i, '"');
      kind = Tok::QuotedName;
    } else if (c == '[') {
      i = SkipQuoted(s, i, ']');
      kind = Tok::QuotedName;
    } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
      // Reads digits, an optional fraction and an exponent only when a digit follows the sign. So
      // "2e" gives the Number 2 and then the Word e.
      i = SkipRun(s, i, [](unsigned char b) { return IsDigit(b); });
      if (i < s.size() && s[i] == '.') i = SkipRun(s, i + 1, [](unsigned char b) { return IsDigit(b); });
      if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && IsDigit(static_cast<unsigned char>(s[j])))
          i = SkipRun(s, j, [](unsigned char b) { return IsDigit(b); });
      }
      kind = Tok::Number;
    } else if (IsWordStart(c)) {
      i = SkipRun(s, i, IsWordChar);
      kind = Tok::Word;
    } else if (c == ':' && next != 0 && IsParamChar(next)) {
      // A ':' followed by a name character starts :name. "::" is a two-character Punct that
      // ToPositional writes back as one ':', and a lone ':' is a one-character Punct.
      i = SkipRun(s, i + 1, IsParamChar);
      kind = Tok::Param;
    } else if (c == ':' && next == ':') {
      i += 2;
    } else if (c == '?') {
      ++i;
      kind = Tok::Mark;
    } else if (c == '(') {
      ++i;
      kind = Tok::LParen;
    } else if (c == ')') {
      ++i;
      kind = Tok::RParen;
    } else if (c == ',') {
      ++i;
      kind = Tok::Comma;
    } else if (c == '.') {
      ++i;
      kind = Tok::Dot;
    } else {
      // Any other byte is a one-byte Punct unless it starts one of these pairs, so "<>" is one
      // token but "< >" is two.
      static constexpr std::array<std::string_view, 7> kTwo = {"<>", "<=", ">=", "!=", "||", "!<", "!>"};
      i += 1;
      for (std::string_view op : kTwo)
        if (s.substr(start, 2) == op) i = start + 2;
    }
    out.push_back({kind, start, i});
  }
  return out;
}

bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> list) {
  for (std::string_view w : list)
    if (SameText(word, w)) return true;
  return false;
}

// Words after which a "+" is a sign, not an operator.
bool IsKeyword(std::string_view word) {
  return IsOneOf(word, {"select", "where", "and", "or", "not", "on", "when", "then", "else", "case", "like", "in",
                        "is", "between", "by", "having", "distinct", "all", "any", "some", "exists", "return",
                        "as", "from", "join", "union", "set", "values", "top"});
}

bool IsTextFunction(std::string_view name) {
  return IsOneOf(name, {"left", "right", "substring", "substr", "upper", "lower", "ltrim", "rtrim", "trim",
                        "replace", "replicate", "reverse", "space", "str", "char", "nchar", "stuff", "concat",
                        "quotename"});
}

// Functions whose value is a number, so that a comparison with them is no
// text comparison.
bool IsNumberFunction(std::string_view name) {
  return IsOneOf(name, {"count", "sum", "avg", "len", "length", "datalength", "abs", "round", "floor", "ceiling",
                        "charindex", "instr", "datediff", "year", "month", "day", "sign", "power", "sqrt"});
}

bool IsComparison(std::string_view op) {
  return op == "=" || op == "<>" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=" || op == "!<" ||
         op == "!>";
}

// A type is a character type when its name contains CHAR or TEXT, as varchar and ntext do.
bool IsCharacterType(std::string_view type) {
  std::string upper = UpperCase(type);
  return upper.find("CHAR") != std::string::npos || upper.find("TEXT") != std::string::npos;
}

// Rewrites one statement in two passes. The constructor tokenizes it and records, per token, the
// matching bracket, whether a '+' is a concatenation, and whether the token ends the left operand
// of a text comparison; it also records which not-in subqueries to rewrite. Emit then copies the
// tokens and applies those marks. The object holds references to both callbacks and a view of the
// sql, so it must not outlive them.
class Adapter {
 public:
  Adapter(std::string_view sql, const std::function<ColumnKind(std::string_view)>& columnKind,
          const IndexedExpression& indexed)
      : s_(sql), columnKind_(columnKind), indexed_(indexed), tokens_(Tokenize(sql)), match_(tokens_.size(), kNone),
        concat_(tokens_.size(), false), collateAfter_(tokens_.size(), false) {
    // Pairs brackets with a stack. An unmatched bracket keeps kNone, and the checks below treat it
    // as no group.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      if (tokens_[i].kind == Tok::LParen) {
        open.push_back(i);
      } else if (tokens_[i].kind == Tok::RParen && !open.empty()) {
        match_[i] = open.back();
        match_[open.back()] = i;
        open.pop_back();
      }
    }
    // IsBinary comes first. It is false when nothing precedes the '+', so LeftIsText, which reads
    // the previous token without a check, runs only when there is one. With name a text column,
    // name + 'x' emits as name || 'x'.
    for (std::size_t i = 0; i < tokens_.size(); ++i)
      if (IsPunct(i, "+") && IsBinary(i) && LeftIsText(i) && RightIsText(NextSig(i, tokens_.size())))
        concat_[i] = true;
    MarkTextComparisons();
    // The not-in search reads collateAfter_, so it must run after MarkTextComparisons.
    if (indexed_) FindIndexedNotIn();
  }

  std::string Emit() { return Emit(0, tokens_.size()); }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  std::string_view TextOf(std::size_t i) const {
    return s_.substr(tokens_[i].begin, tokens_[i].end - tokens_[i].begin);
  }
  bool IsSig(std::size_t i) const { return tokens_[i].kind != Tok::Space && tokens_[i].kind != Tok::Comment; }
  bool IsPunct(std::size_t i, std::string_view op) const {
    return i < tokens_.size() && tokens_[i].kind == Tok::Punct && TextOf(i) == op;
  }
  bool IsWord(std::size_t i) const { return i < tokens_.size() && tokens_[i].kind == Tok::Word; }
  bool Is(std::size_t i, Tok kind) const { return i < tokens_.size() && tokens_[i].kind == kind; }

  // The next significant token after i, before `limit`; kNone when none.
  std::size_t NextSig(std::size_t i, std::size_t limit) const {
    for (std::size_t j = i + 1; j < limit; ++j)
      if (IsSig(j)) return j;
    return kNone;
  }
  std::size_t PrevSig(std::size_t i) const {
    for (std::size_t j = i; j-- > 0;)
      if (IsSig(j)) return j;
    return kNone;
  }

  // A quoted name loses its outer quotes or brackets, so the column-kind callback sees the bare
  // name. A doubled quote inside stays doubled.
  std::string NameOf(std::size_t i) const {
    std::string_view t = TextOf(i);
    if (tokens_[i].kind == Tok::QuotedName && t.size() >= 2) return std::string(t.substr(1, t.size() - 2));
    return std::string(t);
  }

  // A '+' is binary when an operand ends just before it. After a keyword, an operator, a '(' or a
  // comma it is a sign, as in select +1.
  bool IsBinary(std::size_t plus) const {
    std::size_t p = PrevSig(plus);
    if (p == kNone) return false;
    switch (tokens_[p].kind) {
      case Tok::Word: return !IsKeyword(TextOf(p));
      case Tok::Number:
      case Tok::Text:
      case Tok::NationalText:
      case Tok::QuotedName:
      case Tok::Mark:
      case Tok::Param:
      case Tok::RParen: return true;
      default: return false;
    }
  }

  bool IsTextColumn(std::size_t name) const { return columnKind_(NameOf(name)) == ColumnKind::Text; }
  bool IsNumberColumn(std::size_t name) const { return columnKind_(NameOf(name)) == ColumnKind::Number; }

  // Every comparison gets "collate rtrim" after its left operand unless it
  // is no text comparison (see AdaptToSqlite). A "=" after an update's
  // "set" (at the same depth, before its "where") is an assignment.
  void MarkTextComparisons() {
    // inSet holds one flag per bracket level, so a set inside a subquery does not affect the outer
    // statement. In update t set a = 'x' where b = 'y' the first "=" is skipped as an assignment,
    // while b gets the mark unless it is a number column.
    std::vector<bool> inSet(1, false);
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      const Tok kind = tokens_[i].kind;
      if (kind == Tok::LParen) inSet.push_back(false);
      if (kind == Tok::RParen && inSet.size() > 1) inSet.pop_back();
      if (kind == Tok::Word) {
        const std::string_view w = TextOf(i);
        if (SameText(w, "set")) inSet.back() = true;
        else if (SameText(w, "where") || SameText(w, "from") || SameText(w, "select")) inSet.back() = false;
      }
      const bool in = IsWord(i) && SameText(TextOf(i), "in");
      if (!(in || (kind == Tok::Punct && IsComparison(TextOf(i))))) continue;
      if (!in && inSet.back()) continue;
      std::size_t left = PrevSig(i);
      // For "not in", the left operand ends before the not.
      if (in && left != kNone && IsWord(left) && SameText(TextOf(left), "not")) left = PrevSig(left);
      if (left == kNone || !LeftMayBeText(left)) continue;
      if (!RightMayBeText(NextSig(i, tokens_.size()), in)) continue;
      // The mark sits on the left operand's last token, and Emit appends collate rtrim after it:
      // name = 'a' becomes name collate rtrim = 'a'. A right side that reads as a number, as in
      // qty = 5, gets no mark.
      collateAfter_[left] = true;
    }
  }

  // Whether the operand that ends at token i may be a text.
  bool LeftMayBeText(std::size_t i) const {
    switch (tokens_[i].kind) {
      case Tok::Number: return false;
      case Tok::Text:
      case Tok::NationalText:
      case Tok::Mark:
      case Tok::Param: return true;
      case Tok::QuotedName: return !IsNumberColumn(i);
      case Tok::Word: {
        if (IsKeyword(TextOf(i))) return false;
        // "x collate nocase = …" has its collation already.
        const std::size_t before = PrevSig(i);
        if (before != kNone && IsWord(before) && SameText(TextOf(before), "collate")) return false;
        return !IsNumberColumn(i);
      }
      // A closing bracket ends either a call or a group. A call is judged by its function's name,
      // so count(x) = n is numeric; a group is judged by its first token.
      case Tok::RParen: {
        const std::size_t open = match_[i];
        if (open == kNone) return false;
        const std::size_t before = PrevSig(open);
        if (before != kNone && IsWord(before) && !IsKeyword(TextOf(before))) return !IsNumberFunction(TextOf(before));
        const std::size_t first = NextSig(open, i);
        return first == kNone || !Is(first, Tok::Number);
      }
      default: return false;
    }
  }

  // Whether the operand that starts at token i may be a text; for "in", i is
  // the "(" of its list or subquery.
  bool RightMayBeText(std::size_t i, bool in) const {
    if (i == kNone) return false;
    // For "in", the first item of the list stands for the whole list; for a subquery, the first
    // expression after select, distinct or all does. So code in (1, 2) is numeric, and code in
    // (select name from t) may be text unless name is a number column.
    if (in) {
      if (!Is(i, Tok::LParen) || match_[i] == kNone) return false;
      std::size_t first = NextSig(i, match_[i]);
      if (first == kNone) return false;
      if (IsWord(first) && SameText(TextOf(first), "select")) {
        first = NextSig(first, match_[i]);
        if (first != kNone && IsWord(first) && (SameText(TextOf(first), "distinct") || SameText(TextOf(first), "all")))
          first = NextSig(first, match_[i]);
        if (first == kNone) return false;
      }
      return RightMayBeText(first, false);
    }
    switch (tokens_[i].kind) {
      case Tok::Number: return false;
      case Tok::Punct: {
        // A sign: a number follows.
        const std::size_t next = NextSig(i, tokens_.size());
        // -5 and +5 are numbers; any other punctuation is taken as possibly text.
        return !((TextOf(i) == "-" || TextOf(i) == "+") && Is(next, Tok::Number));
      }
      case Tok::LParen: {
        const std::size_t first = match_[i] == kNone ? kNone : NextSig(i, match_[i]);
        return first == kNone || !Is(first, Tok::Number);
      }
      case Tok::Word:
      case Tok::QuotedName: {
        // Follows dotted names to their last part, so t.qty is judged by the column name qty. A
        // word followed by '(' is a function call.
        std::size_t last = i;
        for (;;) {
          const std::size_t dot = NextSig(last, tokens_.size());
          if (!Is(dot, Tok::Dot)) break;
          const std::size_t name = NextSig(dot, tokens_.size());
          if (!IsWord(name) && !Is(name, Tok::QuotedName)) break;
          last = name;
        }
        const std::size_t after = NextSig(last, tokens_.size());
        if (IsWord(last) && Is(after, Tok::LParen)) return !IsNumberFunction(TextOf(last));
        return !IsNumberColumn(last);
      }
      default: return true;
    }
  }

  bool LeftIsText(std::size_t plus) const {
    std::size_t p = PrevSig(plus);
    switch (tokens_[p].kind) {
      case Tok::Text:
      case Tok::NationalText:
      case Tok::Mark:
      case Tok::Param: return true;
      case Tok::Word:
      case Tok::QuotedName: return IsTextColumn(p);
      case Tok::RParen: {
        std::size_t open = match_[p];
        if (open == kNone) return false;
        std::size_t before = PrevSig(open);
        if (before != kNone && IsWord(before) && !IsKeyword(TextOf(before))) return CallIsText(before, open);
        return GroupIsText(open);
      }
      default: return false;
    }
  }

  // Whether the operand that starts at token i is a text.
  bool RightIsText(std::size_t i) const {
    if (i == kNone) return false;
    switch (tokens_[i].kind) {
      case Tok::Text:
      case Tok::NationalText:
      case Tok::Mark:
      case Tok::Param: return true;
      case Tok::LParen: return GroupIsText(i);
      case Tok::Word:
      case Tok::QuotedName: {
        std::size_t last = i;
        for (;;) {
          std::size_t dot = NextSig(last, tokens_.size());
          if (!Is(dot, Tok::Dot)) break;
          std::size_t name = NextSig(dot, tokens_.size());
          if (!IsWord(name) && !Is(name, Tok::QuotedName)) break;
          last = name;
        }
        std::size_t after = NextSig(last, tokens_.size());
        if (IsWord(last) && Is(after, Tok::LParen)) return CallIsText(last, after);
        return IsTextColumn(last);
      }
      default: return false;
    }
  }

  // Text functions are known by name. cast(x as varchar(10)) is text when the type after "as" is a
  // character type, and convert(varchar, x) when its first argument is. isnull and coalesce take
  // the kind of their first argument. Any other call is not text.
  bool CallIsText(std::size_t name, std::size_t open) const {
    std::string_view fn = TextOf(name);
    std::size_t close = match_[open];
    if (close == kNone) return false;
    if (IsTextFunction(fn)) return true;
    if (SameText(fn, "cast")) {
      for (std::size_t j = open + 1; j < close; ++j)
        if (IsWord(j) && SameText(TextOf(j), "as")) {
          std::size_t type = NextSig(j, close);
          return type != kNone && IsCharacterType(TextOf(type));
        }
      return false;
    }
    if (SameText(fn, "convert")) {
      std::size_t type = NextSig(open, close);
      return type != kNone && IsWord(type) && IsCharacterType(TextOf(type));
    }
    if (SameText(fn, "isnull") || SameText(fn, "coalesce")) return RightIsText(NextSig(open, close));
    return false;
  }

  // A group is text when its first operand is. A subquery is never taken as text here.
  bool GroupIsText(std::size_t open) const {
    std::size_t close = match_[open];
    std::size_t first = NextSig(open, close == kNone ? tokens_.size() : close);
    if (first == kNone || (IsWord(first) && SameText(TextOf(first), "select"))) return false;
    return RightIsText(first);
  }

  // "L not in (select E from T)" with E an expression (not a bare column)
  // that an index of T leads with: SQLite builds the list of every E of T
  // for each run, and seeks no index for an expression there. The same test
  // as "not exists" seeks that index; see NotInAsNotExists.
  void FindIndexedNotIn() {
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
      if (!IsWord(i) || !SameText(TextOf(i), "not")) continue;
      const std::size_t in = NextSig(i, tokens_.size());
      if (!IsWord(in) || !SameText(TextOf(in), "in")) continue;
      const std::size_t open = NextSig(in, tokens_.size());
      if (!Is(open, Tok::LParen) || match_[open] == kNone) continue;
      const std::size_t close = match_[open];
      const std::size_t select = NextSig(open, close);
      if (select == kNone || !IsWord(select) || !SameText(TextOf(select), "select")) continue;
      // E: from the select to a "from" at its depth, then a lone table name.
      std::size_t from = kNone;
      bool plain = true;
      int columns = 0;
      // Brackets inside E are skipped whole. A comma, dot, ? mark, parameter or keyword at E's own
      // level makes the subquery ineligible.
      for (std::size_t j = select + 1; j < close && plain; ++j) {
        if (!IsSig(j)) continue;
        if (Is(j, Tok::LParen)) {
          if (match_[j] == kNone) plain = false;
          else j = match_[j];
          continue;
        }
        if (IsWord(j) && SameText(TextOf(j), "from")) {
          from = j;
          break;
        }
        if (IsWord(j) && IsKeyword(TextOf(j))) plain = false;
        if (Is(j, Tok::Comma) || Is(j, Tok::Dot) || Is(j, Tok::Mark) || Is(j, Tok::Param)) plain = false;
        if (IsWord(j) || Is(j, Tok::QuotedName)) ++columns;
      }
      // E must not be empty, and the from must name one table with nothing after it before the
      // closing bracket: no alias, join or where.
      if (!plain || from == kNone || NextSig(select, from) == kNone) continue;
      const std::size_t table = NextSig(from, close);
      if (!IsWord(table) || IsKeyword(TextOf(table)) || NextSig(table, close) != kNone) continue;
      const std::size_t firstE = NextSig(select, from);
      if (firstE == PrevSig(from) && columns == 1) continue;  // a bare column: SQLite seeks its index itself
      // The equality compares with L's collation, RTRIM for a text.
      if (PrevSig(i) == kNone || !collateAfter_[PrevSig(i)]) continue;
      const std::size_t lhsStart = NotInOperandStart(PrevSig(i));
      if (lhsStart == kNone) continue;
      // The callback gets the table as written and E as Emit would write it, trimmed. The rewrite
      // is recorded only when the callback answers true.
      const std::string expression = EmitTrimmed(select + 1, from);
      if (!indexed_(TextOf(table), expression)) continue;
      notIn_.push_back({lhsStart, i, select, from, table, close});
    }
  }

  // The first token of the left operand of "not in" that ends at `last`,
  // or kNone when that operand is not one the rewrite may move into a
  // subquery: names qualified with their table (so that the subquery's
  // table, named notin_ there, cannot take them), literals, parameters, text operators and
  // function calls over these.
  std::size_t NotInOperandStart(std::size_t last) const {
    // For example, in where t.kd not in (…) the walk starts at kd. The dot and t before it make t
    // the start, the keyword where ends the walk, and where also passes the final check.
    std::size_t start = kNone;
    std::size_t j = last;
    while (j != kNone) {
      // Inside a call or group, every word must be a qualifier, a qualified name or a function
      // name.
      if (Is(j, Tok::RParen)) {
        const std::size_t open = match_[j];
        if (open == kNone) return kNone;
        for (std::size_t k = open + 1; k < j; ++k)
          if (IsWord(k) && !Is(NextSig(k, j), Tok::Dot) && !Is(PrevSig(k), Tok::Dot) &&
              !Is(NextSig(k, j), Tok::LParen))
            return kNone;
        start = open;
        const std::size_t before = PrevSig(open);
        if (before != kNone && IsWord(before) && !IsKeyword(TextOf(before))) start = before;
      } else if (IsWord(j) && IsKeyword(TextOf(j))) {
        break;
      } else if (IsWord(j) || Is(j, Tok::QuotedName)) {
        // a column must be qualified: "x.kd"
        const std::size_t dot = PrevSig(j);
        if (!Is(dot, Tok::Dot)) return kNone;
        const std::size_t qualifier = PrevSig(dot);
        if (!IsWord(qualifier) && !Is(qualifier, Tok::QuotedName)) return kNone;
        start = qualifier;
      } else if (Is(j, Tok::Text) || Is(j, Tok::NationalText) || Is(j, Tok::Mark) || Is(j, Tok::Param)) {
        start = j;
      } else if (IsPunct(j, "+") || IsPunct(j, "||")) {
        // An operator joins two operands, so it is accepted only once an operand to its right has
        // been taken, and the walk may not end on it.
        if (start == kNone) return kNone;
        start = j;
      } else {
        break;
      }
      j = PrevSig(start);
    }
    if (start == kNone || IsPunct(start, "+") || IsPunct(start, "||")) return kNone;
    // What stands before the operand must end an expression's start: a
    // keyword such as "where" or "and", an opening bracket or a comma.
    const std::size_t before = PrevSig(start);
    if (before != kNone && !(IsWord(before) && IsKeyword(TextOf(before))) && !Is(before, Tok::LParen) &&
        !Is(before, Tok::Comma))
      return kNone;
    return start;
  }

  // Token indices: the left operand's first token, the not, the select, the from, the table and
  // the subquery's ')'.
  struct NotIn {
    std::size_t lhsStart, notWord, select, from, table, close;
  };

  // "L not in (select E from T)" as the same three-valued test through
  // "exists": false (0) when some E equals L; unknown (null) when some E is
  // null, or L is null and T has a row; true (1) otherwise, so also for an
  // empty T. The equality keeps L's collation, so the index of T on E serves
  // it; the other tests seek the same index: "is null", and "is not null"
  // as two ranges around the empty blob (every number and text sorts below
  // it, every blob at or above it), which SQLite seeks where it would read
  // T for "is not null".
  std::string NotInAsNotExists(const NotIn& n) {
    // For t.kd not in (select upper(kd) from c), lhs is "t.kd collate rtrim", which carries the
    // mark set by MarkTextComparisons, and e is "(upper(kd)) collate rtrim". The result begins
    // (case when exists (select 1 from c notin_ where t.kd collate rtrim = (upper(kd)) collate
    // rtrim) then 0.
    const std::string lhs = EmitTrimmed(n.lhsStart, n.notWord);
    const std::string e = "(" + EmitTrimmed(n.select + 1, n.from) + ") collate rtrim";
    const std::string from = "exists (select 1 from " + std::string(TextOf(n.table)) + " notin_ where ";
    return "(case when " + from + lhs + " = " + e + ") then 0 when " + from + e + " is null) then null when (" +
           lhs + ") is null and " + from + e + " < x'' or " + e + " >= x'') then null else 1 end)";
  }

  // Emits the tokens in [from, to) without the blanks at either end.
  std::string EmitTrimmed(std::size_t from, std::size_t to) {
    while (from < to && !IsSig(from)) ++from;
    while (to > from && !IsSig(to - 1)) --to;
    return Emit(from, to);
  }

  std::string Emit(std::size_t from, std::size_t to) {
    std::string out;
    out.reserve(s_.size());
    for (std::size_t i = from; i < to; ++i) {
      const Token& t = tokens_[i];
      // A recorded not-in replaces everything from its left operand through the subquery's ')',
      // but only when the range being emitted holds all of it.
      if (const NotIn* n = NotInAt(i); n != nullptr && n->close < to) {
        out += NotInAsNotExists(*n);
        i = n->close;
        continue;
      }
      // left(x, n) becomes substr(x, 1, n) when the call has exactly one top-level comma and left
      // is not a qualified name such as t.left. left join stays as written because no '(' follows
      // it. So left(t.name, 3) emits substr(t.name, 1, 3).
      if (t.kind == Tok::Word && SameText(TextOf(i), "left")) {
        std::size_t before = PrevSig(i);
        std::size_t open = NextSig(i, to);
        if ((before == kNone || !Is(before, Tok::Dot)) && Is(open, Tok::LParen) && match_[open] != kNone &&
            match_[open] < to) {
          std::size_t close = match_[open];
          std::vector<std::size_t> commas;
          int depth = 0;
          for (std::size_t j = open + 1; j < close; ++j) {
            if (tokens_[j].kind == Tok::LParen) ++depth;
            if (tokens_[j].kind == Tok::RParen) --depth;
            if (tokens_[j].kind == Tok::Comma && depth == 0) commas.push_back(j);
          }
          if (commas.size() == 1) {
            out += "substr(" + EmitTrimmed(open + 1, commas[0]) + ", 1, " + EmitTrimmed(commas[0] + 1, close) + ")";
            i = close;
            // The skipped ')' gets its collate mark here, because the continue bypasses the one at
            // the end of the loop.
            if (collateAfter_[i]) out += " collate rtrim";
            continue;
          }
        }
      }
      // N'…' drops the N and keeps the quoted text.
      if (t.kind == Tok::NationalText) {
        out.append(s_.substr(t.begin + 1, t.end - t.begin - 1));
      } else if (concat_[i]) {
        out += "||";
      } else {
        out.append(TextOf(i));
      }
      if (collateAfter_[i]) out += " collate rtrim";
    }
    return out;
  }

  // Each recorded not-in is found by its left operand's first token.
  const NotIn* NotInAt(std::size_t i) const {
    for (const NotIn& n : notIn_)
      if (n.lhsStart == i) return &n;
    return nullptr;
  }

  std::string_view s_;
  const std::function<ColumnKind(std::string_view)>& columnKind_;
  const IndexedExpression& indexed_;
  std::vector<NotIn> notIn_;
  std::vector<Token> tokens_;
  std::vector<std::size_t> match_;
  std::vector<bool> concat_;
  std::vector<bool> collateAfter_;
};

}  // namespace

// Each :name becomes ? and its name, without the colon, is appended to marks in order, repeats
// included. "::" becomes a single ':', and every other token is copied unchanged, so a :name
// inside a quoted text or a comment stays as written. where a = :id or b = :id gives where a = ?
// or b = ?, with marks id and id.
PositionalCommand ToPositional(std::string_view command) {
  PositionalCommand out;
  out.text.reserve(command.size());
  for (const Token& t : Tokenize(command)) {
    std::string_view text = command.substr(t.begin, t.end - t.begin);
    if (t.kind == Tok::Param) {
      out.text += '?';
      out.marks.emplace_back(text.substr(1));
    } else if (t.kind == Tok::Punct && text == "::") {
      out.text += ':';
    } else {
      out.text.append(text);
    }
  }
  return out;
}

// Lists the names in the order first seen, dropping repeats while ignoring case: :Id and :id give
// one name, spelt as it was first written.
std::vector<std::string> ParameterNames(std::string_view command) {
  std::vector<std::string> names;
  for (std::string& mark : ToPositional(command).marks) {
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameText(n, mark);
    if (!seen) names.push_back(std::move(mark));
  }
  return names;
}

namespace {

// The significant tokens of [from, to) of s as IndexKey wants them.
std::string KeyOf(std::string_view s, const std::vector<Token>& tokens, std::size_t from, std::size_t to) {
  std::vector<std::size_t> sig;
  for (std::size_t i = from; i < to; ++i)
    if (tokens[i].kind != Tok::Space && tokens[i].kind != Tok::Comment) sig.push_back(i);
  auto text = [&](std::size_t i) { return s.substr(tokens[i].begin, tokens[i].end - tokens[i].begin); };
  std::size_t b = 0, e = sig.size();
  // Repeatedly strips a trailing "collate" with its collation name, and a pair of brackets that
  // encloses everything left. It then joins the remaining tokens without blanks, with words in
  // lower case. (Upper(kd)) collate rtrim gives upper(kd). (a)+(b) keeps its brackets, because the
  // first group closes before the end.
  for (bool changed = true; changed && b < e;) {
    changed = false;
    if (e - b >= 2 && tokens[sig[e - 2]].kind == Tok::Word && SameText(text(sig[e - 2]), "collate")) {
      e -= 2;
      changed = true;
    }
    if (e - b >= 2 && tokens[sig[b]].kind == Tok::LParen && tokens[sig[e - 1]].kind == Tok::RParen) {
      int depth = 0;
      bool whole = true;
      for (std::size_t k = b; k < e && whole; ++k) {
        if (tokens[sig[k]].kind == Tok::LParen) ++depth;
        if (tokens[sig[k]].kind == Tok::RParen && --depth == 0 && k + 1 < e) whole = false;
      }
      if (whole) {
        ++b;
        --e;
        changed = true;
      }
    }
  }
  std::string key;
  for (std::size_t k = b; k < e; ++k) {
    const std::string_view t = text(sig[k]);
    key += tokens[sig[k]].kind == Tok::Word ? LowerCase(t) : std::string(t);
  }
  return key;
}

}  // namespace

// Reduces the expression exactly as IndexLeadingKey reduces an index's key part, so the two
// results can be compared as strings.
std::string IndexKey(std::string_view expression) {
  const std::vector<Token> tokens = Tokenize(expression);
  return KeyOf(expression, tokens, 0, tokens.size());
}

// Returns the normalized first key part of a create index statement. The result is empty when the
// first "on" names another table, the part lacks collate rtrim, or the part is a bare column.
// create index i on c (upper(kd) collate rtrim, n), checked against table c, gives upper(kd).
std::string IndexLeadingKey(std::string_view createIndexSql, std::string_view table) {
  const std::vector<Token> tokens = Tokenize(createIndexSql);
  auto sig = [&](std::size_t i) {
    while (i < tokens.size() && (tokens[i].kind == Tok::Space || tokens[i].kind == Tok::Comment)) ++i;
    return i;
  };
  auto text = [&](std::size_t i) {
    return createIndexSql.substr(tokens[i].begin, tokens[i].end - tokens[i].begin);
  };
  std::size_t on = 0;
  while (on < tokens.size() && !(tokens[on].kind == Tok::Word && SameText(text(on), "on"))) ++on;
  const std::size_t name = sig(on + 1);
  if (name >= tokens.size()) return {};
  std::string_view written = text(name);
  if (tokens[name].kind == Tok::QuotedName && written.size() >= 2) written = written.substr(1, written.size() - 2);
  if (!SameText(written, table)) return {};
  const std::size_t open = sig(name + 1);
  if (open >= tokens.size() || tokens[open].kind != Tok::LParen) return {};
  int depth = 0;
  std::size_t end = open + 1;
  // Stops at the first comma at the list's own level, or at the bracket that closes the list, so
  // end bounds only the first key part.
  for (; end < tokens.size(); ++end) {
    if (tokens[end].kind == Tok::LParen) ++depth;
    if (tokens[end].kind == Tok::RParen && depth-- == 0) break;
    if (tokens[end].kind == Tok::Comma && depth == 0) break;
  }
  // The key must compare as the adapted text comparisons do: RTRIM.
  std::size_t last = end;
  while (last > open + 1 && (tokens[last - 1].kind == Tok::Space || tokens[last - 1].kind == Tok::Comment)) --last;
  // collate becomes the significant token before the last one, and the check requires these two to
  // be collate and rtrim.
  std::size_t collate = last - 1;
  while (collate > open + 1 && (tokens[collate - 1].kind == Tok::Space || tokens[collate - 1].kind == Tok::Comment))
    --collate;
  --collate;
  if (last - 1 <= open + 1 || tokens[collate].kind != Tok::Word || !SameText(text(collate), "collate") ||
      !SameText(text(last - 1), "rtrim"))
    return {};
  std::string key = KeyOf(createIndexSql, tokens, open + 1, end);
  const std::vector<Token> keyTokens = Tokenize(key);
  // A key of one token that is not punctuation is a bare column, and it gives no key.
  if (keyTokens.size() == 1 && keyTokens[0].kind != Tok::Punct) return {};  // a bare column
  return key;
}

std::string AdaptToSqlite(std::string_view sql, const std::function<ColumnKind(std::string_view column)>& columnKind,
                          const IndexedExpression& indexed) {
  return Adapter(sql, columnKind, indexed).Emit();
}

// Replaces quoted literals that form the whole right side of a top-level where comparison with ?
// marks, and returns each value with the count of ? marks before it. select * from t where b = ?
// and a = 'x''y' gives where b = ? and a = ?, with the value x'y at index 1. When nothing
// qualifies, both text and values are empty.
LiftedLiterals LiftComparedLiterals(std::string_view sql) {
  const std::vector<Token> tokens = Tokenize(sql);
  const auto text = [&](std::size_t i) { return sql.substr(tokens[i].begin, tokens[i].end - tokens[i].begin); };
  const auto isWord = [&](std::size_t i, std::initializer_list<std::string_view> words) {
    return tokens[i].kind == Tok::Word && IsOneOf(text(i), words);
  };
  // The significant tokens outside parentheses, a parenthesised part
  // standing as its "(".
  std::vector<std::size_t> top;
  int depth = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == Tok::Space || tokens[i].kind == Tok::Comment) continue;
    if (depth == 0) top.push_back(i);
    if (tokens[i].kind == Tok::LParen) ++depth;
    if (tokens[i].kind == Tok::RParen && --depth < 0) return {};
  }
  // Only a single select with balanced brackets qualifies. A union, except or intersect at top
  // level gives up below.
  if (depth != 0 || top.empty() || !isWord(top[0], {"select"})) return {};
  // A literal whose neighbours are a comparison and the clause's "and",
  // "or" or end: the right side of the comparison and nothing more.
  static const std::initializer_list<std::string_view> kClauseEnds = {"group", "order", "having", "limit"};
  std::vector<std::size_t> lifted;
  bool inWhere = false;
  for (std::size_t k = 0; k < top.size(); ++k) {
    const std::size_t i = top[k];
    if (isWord(i, {"union", "except", "intersect"})) return {};
    if (isWord(i, {"where"})) inWhere = true;
    if (isWord(i, kClauseEnds)) inWhere = false;
    // k < 2 leaves room for the comparison and its left operand before the literal.
    if (!inWhere || tokens[i].kind != Tok::Text || k < 2) continue;
    const bool afterComparison = tokens[top[k - 1]].kind == Tok::Punct && IsComparison(text(top[k - 1]));
    const bool standsAlone = k + 1 == top.size() || isWord(top[k + 1], {"and", "or"}) || isWord(top[k + 1], kClauseEnds);
    const std::string_view quoted = text(i);
    // The literal must be closed and hold only printable ASCII, so a text with multi-byte
    // characters stays in the statement.
    const bool plain = quoted.size() >= 2 && quoted.back() == '\'' &&
                       std::all_of(quoted.begin(), quoted.end(), [](char c) { return c >= ' ' && c <= '~'; });
    if (afterComparison && standsAlone && plain) lifted.push_back(i);
  }
  LiftedLiterals out;
  if (lifted.empty()) return out;
  out.text.reserve(sql.size());
  std::size_t marks = 0, next = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (next < lifted.size() && lifted[next] == i) {
      const std::string_view quoted = text(i);
      out.values.push_back({marks, ReplaceAll(quoted.substr(1, quoted.size() - 2), "''", "'")});
      out.text += '?';
      ++marks;
      ++next;
      continue;
    }
    // Marks already in the text are counted, so each value's index is its position among all the ?
    // marks of the result.
    if (tokens[i].kind == Tok::Mark) ++marks;
    out.text.append(text(i));
  }
  return out;
}

}  // namespace talven
