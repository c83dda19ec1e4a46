#include "report/render/memo_layout.h"

#include <algorithm>
#include <cmath>

#include "base/rounding.h"
#include "base/text.h"
#include "report/expr/interpreter.h"
#include "report/expr/parser.h"
#include "report/expr/report_scope.h"
#include "report/model/export_filter.h"
#include "report/model/report.h"
#include "report/model/report_data_set.h"
#include "report/model/run_context.h"
#include "report/render/paint.h"

namespace talven {

TfrStrings& LayoutLines() { return CurrentRun().LayoutLines; }

namespace {

bool Turned(const TfrMemoView& m) { return (m.Alignment & frtaVertical) != 0; }

// The memo font's pixel height at 96 per inch.
int LayoutPixelHeight(const TfrMemoView& m) { return RoundHalfEven(m.Font.Size * 96.0 / 72.0); }

CanvasFont FontOf(const TfrMemoView& m) {
  CanvasFont f;
  f.Name = m.Font.Name;
  f.PointSize = m.Font.Size;
  f.Style = m.Font.Style;
  f.Color = m.Font.Color;
  f.Charset = m.Font.Charset;
  return f;
}

bool IsBreakByte(char c) { return c == '\r' || c == '\n'; }

// Widths of the prefixes of one paragraph, so that the width of any byte
// range that starts on a character is a subtraction: the text's advances
// add up (text_metrics.h).
class PrefixWidths {
 public:
  PrefixWidths(const FontMeasure& m, int extra, std::string_view s) : extra_(extra) {
    const std::size_t n = s.size();
    cum_.assign(n + 1, 0);
    chars_.assign(n + 1, 0);
    for (std::size_t i = 0; i < n;) {
      std::size_t len = 1;
      const std::uint32_t code = CharCodeAt(s, i, &len);
      // A prefix that ends inside a character measures as one that ends on
      // its lead byte alone.
      for (std::size_t k = 1; k < len; ++k) {
        cum_[i + k] = cum_[i] + m.LoneLead64();
        chars_[i + k] = chars_[i] + 1;
      }
      cum_[i + len] = cum_[i] + (len == 1 && IsLeadByte(s[i]) ? m.LoneLead64() : m.Advance64(code));
      chars_[i + len] = chars_[i] + 1;
      i += len;
    }
  }

  // Width of the bytes i … j (1-based, inclusive), with `tail` after them.
  int Width(std::size_t i, std::size_t j, std::int32_t tail64 = 0, int tailChars = 0) const {
    if (j + 1 < i) return Saturated32(std::int64_t{Round64(tail64)} + std::int64_t{extra_} * tailChars);
    return Saturated32(std::int64_t{Round64(cum_[j] - cum_[i - 1] + tail64)} +
                       std::int64_t{extra_} * (chars_[j] - chars_[i - 1] + tailChars));
  }

 private:
  int extra_;
  std::vector<std::int64_t> cum_;
  std::vector<int> chars_;
};

std::string Bytes(std::string_view s, std::size_t from, std::size_t to) {
  // 1-based, inclusive; a range past the end stops at the end.
  if (to > s.size()) to = s.size();
  if (from < 1 || from > to) return {};
  return std::string(s.substr(from - 1, to - from + 1));
}

std::uint8_t Upper1251(std::uint8_t b) {
  if (b >= 'a' && b <= 'z') return static_cast<std::uint8_t>(b - 32);
  if (b >= 0xE0) return static_cast<std::uint8_t>(b - 32);
  if (b == 0xB8) return 0xA8;
  return b;
}

bool IsVowel(std::uint8_t b) {
  switch (b) {
    case 0xC0: case 0xC5: case 0xA8: case 0xC8: case 0xCE: case 0xD3: case 0xDB: case 0xDD: case 0xDE: case 0xDF:
      return true;
    default: return false;
  }
}
bool IsSign(std::uint8_t b) { return b == 0xDA || b == 0xDC; }
bool IsDelimiter(std::uint8_t b) { return b == ' ' || b == ',' || b == '-' || b == '.'; }
bool IsConsonant(std::uint8_t b) { return !IsVowel(b) && !IsSign(b) && !IsDelimiter(b); }

}  // namespace

std::vector<int> BreakWord(std::string_view word) {
  std::vector<int> out;
  const int n = static_cast<int>(std::min<std::size_t>(word.size(), INT32_MAX));
  if (n < 4) return out;
  // Positions are kept in one byte: a word longer than that has no breaks
  // beyond 255, and the rule looks two bytes past a position, so only the
  // first 257 bytes are read, however long the word.
  const std::size_t read = std::min<std::size_t>(word.size(), 257);
  std::vector<std::uint8_t> w(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(read));
  for (auto& b : w) b = Upper1251(b);
  auto at = [&](int i) { return w[static_cast<std::size_t>(i - 1)]; };
  for (int i = 2; i <= n - 2 && i <= 255; ++i) {
    const std::uint8_t b = at(i), b1 = at(i + 1), b2 = at(i + 2);
    const bool allowed = (IsVowel(b) && (IsVowel(b1) || IsVowel(b2))) || (IsSign(b) && !IsDelimiter(b2)) ||
                         ((IsConsonant(b) || (IsSign(b) && IsDelimiter(b2))) && !IsVowel(b1) && !IsSign(b1) &&
                          IsVowel(b2));
    if (allowed) out.push_back(i);
  }
  return out;
}

void WrapParagraph(const TfrMemoView& memo, Canvas& canvas, std::string_view s, int limit, TfrStrings& out) {
  const std::size_t len = s.size();
  const bool hasBreaks = s.find_first_of("\r\n") != std::string_view::npos;
  if (!hasBreaks && (len <= 1 || canvas.TextWidth(s) <= limit)) {
    out.push_back(std::string(s) + kParagraphEnd);
    return;
  }
  const PrefixWidths widths(canvas.Measure(), canvas.CharExtra(), s);
  const bool wordBreak = (memo.Flags & flWordBreak) != 0;
  const std::int32_t hyphen64 = canvas.Measure().Advance64('-');
  auto at = [&](std::size_t i) { return s[i - 1]; };  // 1-based
  // For breaking words, where the word at each byte ends (its first
  // delimiter, len + 1 when none) and the lead bytes before each byte, so
  // that a line costs the same however long the word it breaks: a huge word
  // in a narrow box is laid out in time linear in its length.
  std::vector<std::size_t> wordEnd, leads;
  if (wordBreak) {
    wordEnd.assign(len + 2, len + 1);
    for (std::size_t i = len; i >= 1; --i)
      wordEnd[i] = IsDelimiter(static_cast<std::uint8_t>(at(i))) ? i : wordEnd[i + 1];
    leads.assign(len + 1, 0);
    for (std::size_t i = 0; i < len; ++i) leads[i + 1] = leads[i] + (IsLeadByte(s[i]) ? 1 : 0);
  }

  std::size_t a = 1, start = 1, brk = 1, stuck = 0;
  // The state at the last overflow: a narrow box can bring the breaking of
  // words back to where it stood (a line break moved behind a space before
  // the line's start), which would add empty lines for ever. Then the rest
  // of the paragraph goes on one line, as a word that cannot be broken
  // does: no layout that ends ever comes back to the same state. Nor does
  // one paragraph give more than two lines a byte.
  std::size_t lastA = 0, lastStart = 0, lastBrk = 0, lastStuck = 0;
  const std::size_t firstLine = out.size();
  while (a <= len) {
    if (IsBreakByte(at(a))) {
      out.push_back(Bytes(s, start, a - 1) + kParagraphEnd);
      while (a < len && IsBreakByte(at(a))) ++a;
      start = a;
      brk = a;
      if (IsBreakByte(at(a))) break;  // the text ends with line breaks
      continue;
    }
    if (at(a) != ' ' && widths.Width(start, a) > limit) {
      if ((a == lastA && start == lastStart && brk == lastBrk && stuck == lastStuck) ||
          out.size() - firstLine > 2 * len + 2) {
        a = len;
        break;
      }
      lastA = a, lastStart = start, lastBrk = brk, lastStuck = stuck;
      bool hyph = false;
      if (wordBreak) {
        const std::size_t j = wordEnd[a];
        const bool whole = brk + 1 <= j - 1;
        const std::string_view word = whole ? s.substr(brk, j - 1 - brk) : std::string_view();
        // Hyphenation is for single-byte text: its rule classifies bytes,
        // and a position inside a double-byte character would cut it.
        const bool singleByte = !whole || leads[j - 1] == leads[brk];
        const std::vector<int> positions = singleByte ? BreakWord(word) : std::vector<int>();
        if (!positions.empty()) {
          a = brk;
          for (int q : positions) {
            if (widths.Width(start, brk + static_cast<std::size_t>(q), hyphen64, 1) > limit) break;
            hyph = true;
            a = brk + static_cast<std::size_t>(q);
          }
          brk = a;
        }
      } else if (brk == start) {
        brk = a;
      }
      if (hyph) {
        out.push_back(Bytes(s, start, brk) + "-");
      } else if (at(brk) == ' ') {
        out.push_back(Bytes(s, start, brk - 1));
      } else {
        if (brk == start) brk = a;
        out.push_back(Bytes(s, start, brk - 1));
        brk -= 1;
      }
      if (wordBreak && !hyph && a - 1 == brk) {
        if (a == stuck) {
          start = a + 1;
          a = len;
          break;
        }
        stuck = a;
      }
      start = brk + 1;
      brk = start;
    }
    if (at(a) == ' ') brk = a;
    a += a <= len ? CharLength(s, a - 1) : 1;
  }
  if (a != start) out.push_back(Bytes(s, start, a) + kParagraphEnd);
}

namespace {

// Lines that stand as they are (laid out before, or in a memo that does
// not wrap): only their height is asked, and the layout font's height
// gives it. The gaps are the memo's as BeginPaint gives them at scale 1.
void StandingLinesHeight(TfrMemoView& m, std::int32_t gapX, std::int32_t gapY) {
  const int fh = std::clamp(LayoutPixelHeight(m), 1, kMaxFontPixels);
  m.LineStep = Saturated32(std::int64_t{m.LineSpacing} + fh);
  const auto count = static_cast<std::int32_t>(m.OutputText.size());
  m.TextHeight = Saturated32(std::int64_t{count} * m.LineStep + 2 * std::int64_t{Turned(m) ? gapX : gapY});
}

}  // namespace

void LayoutText(TfrMemoView& m) {
  const bool turned = Turned(m);
  if (m.LaidOut) {
    LayoutLines() = m.OutputText;
    StandingLinesHeight(m, m.GapX, m.GapY);
    return;
  }
  Canvas& c = ScratchCanvas();
  CanvasFont font = FontOf(m);
  font.PixelHeight = LayoutPixelHeight(m);
  if (turned) font.Escapement = 900;
  c.SetFont(font);
  c.SetCharExtra(m.CharSpacing);
  TfrStrings& lines = LayoutLines();
  lines.clear();
  const int fh = c.FontPixelHeight();
  // A damaged file may give any spacing, gap or size: the sums saturate
  // instead of wrapping.
  m.LineStep = Saturated32(std::int64_t{m.LineSpacing} + fh);
  const int limit = Saturated32(turned ? std::int64_t{m.Height} - 2 * std::int64_t{m.GapY}
                                     : std::int64_t{m.Width} - 2 * std::int64_t{m.GapX});
  const bool wrap = (m.Flags & flWordWrap) != 0;
  // Editing tools show a lone bracketed expression unbroken.
  const bool oneBracket = !DocumentMode() && m.OutputText.size() == 1 && m.OutputText[0].starts_with("[") &&
                          c.TextWidth(m.OutputText[0]) > limit;
  for (const std::string& line : m.OutputText) {
    if (wrap && !oneBracket) WrapParagraph(m, c, line, limit, lines);
    else lines.push_back(line + kParagraphEnd);
  }
  const std::int32_t count = static_cast<std::int32_t>(lines.size());
  m.TextHeight = Saturated32(std::int64_t{count} * m.LineStep + 2 * std::int64_t{turned ? m.GapX : m.GapY});
  c.SetCharExtra(0);
}

void SetDrawingFont(TfrMemoView& m, Canvas& c, bool turned) {
  c.SetOpaque(false);
  CanvasFont font = FontOf(m);
  if (!m.Printing) {
    // A damaged size or scale gives no more than a canvas takes.
    const double px = std::clamp(m.Font.Size * 96.0 / 72.0 * m.DrawScaleY, -1.0, double{kMaxFontPixels});
    font.PixelHeight = m.DrawScaleY == 1.0 ? RoundHalfEven(px) : static_cast<int>(std::trunc(px));
    if (font.PixelHeight <= 0) font.PixelHeight = 1;
  }
  if (turned) font.Escapement = 900;
  c.SetFont(font);
  c.SetCharExtra(RoundHalfEven(m.CharSpacing * m.DrawScaleX));
}

namespace {

// A trailing paragraph mark comes off; the line ends a paragraph when it
// had one or is empty.
bool TakeMark(std::string_view& line) {
  if (!line.empty() && line.back() == kParagraphEnd) {
    line.remove_suffix(1);
    return true;
  }
  return line.empty();
}

int Blanks(std::string_view line) {
  int n = 0;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t len = CharLength(line, i);
    const auto b = static_cast<unsigned char>(line[i]);
    if (len == 1 && (b == 0x20 || b == 0xA0)) ++n;
    i += len;
  }
  return n;
}

std::uint16_t LineFrameBits(std::uint16_t bits, std::size_t i, std::size_t count) {
  if (count <= 1) return bits;
  if (i == 0) return bits & ~frbBottom;
  if (i + 1 == count) return bits & ~frbTop;
  return bits & ~(frbBottom | frbTop);
}

// A line spacing on the device: one a damaged file makes larger than any
// device is kept to the device's reach.
int DeviceSpacing(double spacing) {
  return RoundHalfEven(std::clamp(spacing, -double{kMaxDevicePixels}, double{kMaxDevicePixels}));
}

}  // namespace

void DrawTextLines(TfrMemoView& m, Canvas& c) {
  const bool turnedFont = Turned(m);
  SetDrawingFont(m, c, turnedFont);
  const TfrRect& dr = m.DrawRect;
  const TfrRect clip{dr.Left + 1, dr.Top, dr.Right - 2, dr.Bottom - 1};
  // As the object's own geometry on the device (BeginPaint), the text's
  // height stays within reach of the sums made of it.
  m.TextHeight = RoundHalfEven(std::clamp(m.TextHeight * m.DrawScaleY, -double{1 << 28}, double{1 << 28}));
  const std::int32_t savedAlignment = m.Alignment, savedLeft = m.Left, savedTop = m.Top;
  const bool middle = (m.Alignment & frtaMiddle) != 0, down = (m.Alignment & frtaDown) != 0;
  if (middle || down) {
    m.Alignment &= 7;
    if (middle != down) {
      if (Turned(m)) {
        if (middle) m.Left += ((dr.Right - dr.Left) - m.TextHeight) / 2;
        else m.Left = dr.Right - m.TextHeight;
      } else if (!m.FitOnly) {
        if (middle) m.Top += ((dr.Bottom - dr.Top) - m.TextHeight) / 2;
        else m.Top = dr.Bottom - m.TextHeight - 1;
      }
    }
  }
  const bool rtl = (m.Flags & flRTLReading) != 0;
  TfrExportFilter* filter = m.Exporting ? CurrentExportFilter() : nullptr;
  const int drWidth = Saturated32(std::int64_t{dr.Right} - dr.Left);
  const int drHeight = Saturated32(std::int64_t{dr.Bottom} - dr.Top);
  const std::size_t count = m.OutputText.size();
  const bool drawing = !m.Exporting && !m.FitOnly;
  m.LinesDrawn = 0;

  if (!Turned(m)) {
    int y = m.Top + m.GapY;
    m.LineStep = DeviceSpacing(m.LineSpacing * m.DrawScaleY) + c.FontPixelHeight();
    const bool oneBracket = !DocumentMode() && count == 1 && m.OutputText[0].starts_with("[") &&
                            c.TextWidth(m.OutputText[0]) > clip.Right - clip.Left;
    for (std::size_t i = 0; i < count; ++i) {
      if (m.FitOnly && y + m.LineStep > clip.Bottom) break;
      std::string_view line = m.OutputText[i];
      const bool paragraphEnd = TakeMark(line);
      // A line to draw is measured once (into the canvas's measure, one for
      // the run of lines): its width places it, its advances draw it.
      const MeasuredText* measured = drawing ? &c.MeasureLine(line) : nullptr;
      const int width = drawing ? measured->Width : c.TextWidth(line);
      int x;
      const int a = oneBracket ? frtaRight : m.Alignment;
      if (a == 0 || a == 3) x = m.Left + m.GapX;
      else if (a == 1) x = m.Left + drWidth - 1 - m.GapX - width;
      else x = m.Left + m.GapX + (drWidth - 2 * m.GapX - width) / 2;
      if (m.Exporting) {
        if (filter) filter->ExportTextLine(dr, x, y, std::string(line), LineFrameBits(m.FrameTyp, i, count), m);
      } else if (!m.FitOnly) {
        const int blanks = Blanks(line);
        if (a == 3 && blanks > 0 && !paragraphEnd) c.SetTextJustification(drWidth - 2 * m.GapX - width, blanks);
        c.TextOut(x, y, *measured, clip, rtl);
        c.SetTextJustification(0, 0);
      }
      ++m.LinesDrawn;
      y = Saturated32(std::int64_t{y} + m.LineStep);
    }
  } else {
    int x = m.Left + m.GapX;
    m.LineStep = DeviceSpacing(m.LineSpacing * m.DrawScaleX) + c.FontPixelHeight();
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view line = m.OutputText[i];
      const bool paragraphEnd = TakeMark(line);
      const MeasuredText* measured = drawing ? &c.MeasureLine(line) : nullptr;
      const int width = drawing ? measured->Width : c.TextWidth(line);
      int y;
      bool justify = false;
      switch (m.Alignment) {
        case 4: y = dr.Bottom - m.GapY; break;
        case 5: y = m.Top + m.GapY + width; break;
        case 6: y = dr.Bottom - m.GapY - ((drHeight - 2 * m.GapY - width) / 2) - 1; break;
        default:
          y = m.Top + drHeight - m.GapY;
          justify = !paragraphEnd;
          break;
      }
      if (m.Exporting) {
        if (filter) filter->ExportTextLine(dr, x, y, std::string(line), 0, m);
      } else if (!m.FitOnly) {
        const int blanks = Blanks(line);
        if (justify && blanks > 0) c.SetTextJustification(drHeight - 2 * m.GapY - width, blanks);
        c.TextOut(x, y, *measured, clip, rtl);
        c.SetTextJustification(0, 0);
      }
      ++m.LinesDrawn;
      x = Saturated32(std::int64_t{x} + m.LineStep);
    }
  }
  m.Alignment = savedAlignment;
  m.Left = savedLeft;
  m.Top = savedTop;
}

void DrawUnderlines(TfrMemoView& m, Canvas& c) {
  if ((m.Flags & flUnderlines) == 0) return;
  SetDrawingFont(m, c, false);
  const int fh = c.FontPixelHeight();
  c.SetPen(CanvasPen{m.FrameColor, RoundHalfEven(m.FrameWidth), PenStyle::Solid});
  const int step = DeviceSpacing(m.LineSpacing * m.DrawScaleY) + fh;
  const int d = RoundHalfEven(2 * m.DrawScaleY) + fh;
  if (step <= 0) return;
  // The rules run down the whole height, however tall a damaged file makes
  // it; only those that can show are drawn: inside the clip region, and
  // never further out than a device reaches.
  const std::int64_t first = std::int64_t{m.Top} + m.GapY + d;
  std::int64_t top = -kMaxDevicePixels, bottom = kMaxDevicePixels;
  if (const auto& clip = c.ClipRect()) {
    top = std::max<std::int64_t>(top, clip->Top);
    bottom = std::min<std::int64_t>(bottom, std::int64_t{clip->Bottom} - 1);
  }
  const std::int64_t from = top > first ? (top - first + step - 1) / step : 0;
  const std::int64_t to = bottom < first ? -1 : std::min<std::int64_t>(m.Height / step - 1, (bottom - first) / step);
  for (std::int64_t i = from; i <= to; ++i) {
    const int y = static_cast<int>(first + i * step);
    c.Line(m.Left, y, m.Left + m.Width - 1, y);
  }
}

std::int32_t MeasureTextWidth(TfrMemoView& m, const TfrStrings& lines, Canvas& c) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  std::erase(text, kParagraphEnd);
  if (text.size() > 2 && text.ends_with("\r\n")) text.resize(text.size() - 2);
  SetDrawingFont(m, c, false);
  c.SetCharExtra(RoundHalfEven(m.CharSpacing * m.DrawScaleX));
  const int widest = c.MultiLineWidth(text);
  const double sx = m.DrawScaleX != 0 ? m.DrawScaleX : 1.0;
  return RoundHalfEven(widest / sx + m.FrameWidth + 2.0 * m.GapX + 1);
}

void RenderMemo(TfrMemoView& m, Canvas& c) {
  const bool doc = DocumentMode();
  const bool autoWidth = (m.Flags & flAutoWidth) != 0;
  if (autoWidth && !m.Memo.empty() && doc) {
    const std::int32_t a = MeasureTextWidth(m, m.Memo, c);
    if (Turned(m)) {
      m.Height = a;
    } else {
      if (m.Alignment & 1) m.Left = Saturated32(std::int64_t{m.Left} + m.Width - a);
      m.Width = a;
    }
  }
  SettleBandAlign(m, c);
  m.FitOnly = false;
  m.OutputText = m.Memo;
  if (!m.OutputText.empty()) {
    m.LaidOut = false;
    for (const std::string& line : m.OutputText)
      if (line.find(kParagraphEnd) != std::string::npos) m.LaidOut = true;
    if (m.OutputText.back().size() == 1 && m.OutputText.back()[0] == kParagraphEnd) m.OutputText.pop_back();
    if (m.LaidOut || (m.Flags & flWordWrap) == 0) {
      // Lines that need no wrapping (a prepared page's memos mostly) are
      // laid out without a canvas: each ends its paragraph as it stands.
      if (!m.LaidOut)
        for (std::string& line : m.OutputText) line += kParagraphEnd;
      std::int32_t gapX = 0, gapY = 0;
      DeviceGaps(m, 1.0, 1.0, gapX, gapY);
      StandingLinesHeight(m, gapX, gapY);
    } else {
      const double sx = m.DrawScaleX, sy = m.DrawScaleY;
      m.DrawScaleX = m.DrawScaleY = 1.0;
      BeginPaint(m);
      if (autoWidth && doc) m.Width += 100;
      LayoutText(m);
      m.DrawScaleX = sx;
      m.DrawScaleY = sy;
      EndPaint(m);
      m.OutputText = LayoutLines();
    }
  }
  BeginPaint(m);
  if (!m.Exporting) {
    PaintBackground(m, c);
    PaintFrame(m, c);
    DrawUnderlines(m, c);
  }
  if (!m.OutputText.empty()) DrawTextLines(m, c);
  c.SetCharExtra(0);
  EndPaint(m);
}

void RunViewScript(TfrView& view) {
  if (view.ScriptCode.empty()) return;
  EngineState().CurrentObject = &view;
  EngineInterpreter().RunScript(view.ScriptCode);
}

void PrepareMemoText(TfrMemoView& m, bool measuring) {
  TfrReport* report = EngineState().CurrentReport;
  const bool handler = report != nullptr && report->OnBeforePrint;
  bool changed = false;
  if (measuring || handler) {
    m.OutputText = m.Memo;
    if (m.BoundDataSet != nullptr && !m.BoundField.empty()) {
      const int field = m.BoundDataSet->FieldIndex(m.BoundField);
      if (field >= 0) m.LoadBlob(m.BoundDataSet->FieldBytes(field));
    }
    if (handler) {
      const TfrStrings before = m.OutputText;
      report->OnBeforePrint(m.OutputText, &m);
      changed = m.OutputText != before;
    }
  }
  if (changed) return;
  if (ActiveResolver() != nullptr) ExpandMemoView(m);
  else m.OutputText = m.Memo;
}

bool ApplyHighlight(TfrMemoView& m) {
  if (m.HighlightCondition.empty()) return false;
  try {
    const Variant v = m.HighlightPostfix.empty() ? EngineParser().Evaluate(m.HighlightCondition)
                                                 : EngineParser().EvaluatePostfix(m.HighlightPostfix);
    if (v.AsFloat() == 0) return false;
  } catch (const std::exception&) {
    return false;
  }
  m.Font.Style = m.HighlightFontStyle;
  m.Font.Color = m.HighlightFontColor;
  m.FillColor = m.HighlightFillColor;
  return true;
}

std::int32_t MemoContentHeight(TfrMemoView& m) {
  m.EvalState = 1;
  SettleBandAlign(m, ScratchCanvas());
  RunViewScript(m);
  if (!m.Visible) return 0;
  PrepareMemoText(m, true);
  const TfrFont font = m.Font;
  const TColor fill = m.FillColor;
  ApplyHighlight(m);
  std::int32_t result = 0;
  BeginPaint(m);
  if (!m.OutputText.empty()) {
    m.LaidOut = false;
    LayoutText(m);
    m.OutputText = LayoutLines();
    result = m.TextHeight;
    if (m.Flags & flSuppress) {
      const std::string text = JoinLines(m.OutputText);
      if (text == m.LastPrintedText) result = 0;
      if (EngineState().PreparatoryPass) m.LastPrintedText = text;
    }
  }
  EndPaint(m);
  m.Font = font;
  m.FillColor = fill;
  return result;
}

namespace {

// A damaged file may give any spacing, gap, frame or height: the sums of
// the heights below are worked out wide and saturate.
std::int64_t FrameHeight(const TfrMemoView& m) {
  return RoundHalfEven(std::clamp(2.0 * m.FrameWidth, -double{1 << 30}, double{1 << 30}));
}

}  // namespace

std::int32_t MemoMinimumHeight(TfrMemoView& m) {
  m.LineStep = Saturated32(std::int64_t{m.LineSpacing} + LayoutPixelHeight(m));
  return Saturated32(std::int64_t{m.LineStep} + 2 * std::int64_t{m.GapY} + FrameHeight(m));
}

std::int32_t MemoRemainingHeight(TfrMemoView& m) {
  m.LineStep = Saturated32(std::int64_t{m.LineSpacing} + LayoutPixelHeight(m));
  const std::int64_t frame = FrameHeight(m);
  // A line step of zero or less leaves no whole line to count.
  const std::int64_t inside = std::int64_t{m.Height} - frame - 2 * std::int64_t{m.GapY};
  const std::int64_t rest = m.LineStep > 0 ? inside % m.LineStep : 0;
  return Saturated32(rest + 2 * std::int64_t{m.GapY} + frame);
}

int FitContinuedLines(TfrMemoView& m) {
  Canvas& c = ScratchCanvas();
  m.FitOnly = true;
  BeginPaint(m);
  DrawTextLines(m, c);
  const std::size_t n = static_cast<std::size_t>(m.LinesDrawn);
  LayoutLines() = m.OutputText;
  m.OutputText.resize(std::min(n, m.OutputText.size()));
  bool marked = false;
  for (const std::string& line : m.OutputText)
    if (line.find(kParagraphEnd) != std::string::npos) marked = true;
  if (!marked) m.OutputText.push_back(std::string(1, kParagraphEnd));
  EndPaint(m);
  return m.LinesDrawn;
}

void DropPrintedLines(TfrMemoView& m) {
  TfrStrings rest = LayoutLines();
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(m.LinesDrawn, 0)), rest.size());
  rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
  m.OutputText = std::move(rest);
}

}  // namespace talven
