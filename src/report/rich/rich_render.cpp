/*
 * Gives the rich-text object its draw, height and emit callbacks, all working from the object's
 * RTF bytes and one scratch document that any of these steps may replace. The content height loads
 * the record's data, reads the text into the scratch document, replaces brackets and then
 * binary-searches the height. The remaining height and emitting cut the scratch document down to
 * one continued part. They track that part in the object's FormatFrom, PartStart and PartEnd
 * fields. Emitting swaps the object's RichText for the RTF of the scratch document only while the
 * write callback runs. Drawing reads RichText afresh into its own document and does not touch the
 * scratch one.
 */
#include "report/rich/rich_render.h"

#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/rounding.h"
#include "base/text.h"
#include "report/expr/resolver.h"
#include "report/expr/tokens.h"
#include "report/model/report.h"
#include "report/model/report_data_set.h"
#include "report/render/memo_layout.h"
#include "report/render/paint.h"
#include "report/render/qt/gui_application.h"
#include "report/render/render_view.h"
#include "report/rich/rich_layout.h"
#include "report/rich/rtf.h"

namespace talven {

namespace {

// Report units are pixels at 96 an inch: 15 twips each.
constexpr std::int64_t kTwipsPerUnit = 1440 / 96;
// Twips are capped at 2^30 so they always fit an int.
constexpr std::int64_t kMaxTwips = 1 << 30;

// Multiplied in 64 bits, so a huge unit count cannot overflow before clamping; negatives become 0.
// Example: 100 units give 1500 twips.
int Twips(std::int64_t units) { return static_cast<int>(std::clamp<std::int64_t>(units * kTwipsPerUnit, 0, kMaxTwips)); }

// Width less the horizontal gap on both sides: Width 200 and GapX 2 give 196 units, 2940 twips; a
// gap wider than half the object gives 0.
int WidthTwips(const TfrRichView& r) { return Twips(std::int64_t{r.Width} - 2 * std::int64_t{r.GapX}); }
int HeightTwips(const TfrRichView& r) { return Twips(std::int64_t{r.Height} - 2 * std::int64_t{r.GapY}); }

// Hands out the owning pointer itself so KeepScratchRange can swap in a new document; a reference
// from ScratchRichText taken before such a swap refers to the destroyed document.
std::unique_ptr<QTextDocument>& Scratch() {
  static std::unique_ptr<QTextDocument> scratch = std::make_unique<QTextDocument>();
  return scratch;
}

// The scratch text keeps only the characters [from, to).
void KeepScratchRange(int from, int to) {
  // The range is copied into a fresh document first, because source and target cannot both be the
  // scratch; the old scratch is destroyed at the assignment.
  auto part = std::make_unique<QTextDocument>();
  CopyRichRange(*Scratch(), from, to, *part);
  Scratch() = std::move(part);
}

// The bound data field's content (when the field exists), then the
// report's OnBeforePrint, as for any object printed for a record.
void LoadForRecord(TfrRichView& rich) {
  // OutputText starts as the Memo text; the field's bytes are loaded only when the data set is
  // bound, a field is named and FieldIndex finds it (non-negative).
  rich.OutputText = rich.Memo;
  if (rich.BoundDataSet != nullptr && !rich.BoundField.empty()) {
    const int field = rich.BoundDataSet->FieldIndex(rich.BoundField);
    if (field >= 0) rich.LoadBlob(rich.BoundDataSet->FieldBytes(field));
  }
  if (TfrReport* report = EngineState().CurrentReport; report != nullptr && report->OnBeforePrint)
    report->OnBeforePrint(rich.OutputText, &rich);
}

// Turns a GBK bracket value into document text: CR and CRLF each become one '\n', tab and '\n'
// stay, other characters below 0x20 are dropped. Example: "a\r\nb\x01" gives "a\nb".
QString InsertedText(const std::string& gbk) {
  const std::string utf8 = GbkToUtf8(gbk).str();
  const QString value = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char16_t c = value[i].unicode();
    if (c == '\r') {
      out += QLatin1Char('\n');
      if (i + 1 < value.size() && value[i + 1] == QLatin1Char('\n')) ++i;
    } else if (c >= 0x20 || c == '\t' || c == '\n') {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

QTextDocument& ScratchRichText() { return *Scratch(); }

int FormatRichRange(const QTextDocument& doc, int from, int widthTwips, int heightTwips) {
  // A new layout is built on every call; MeasureRichHeight reuses one layout instead because it
  // queries many heights.
  return RichLayout(doc, from, widthTwips).FitPosition(heightTwips);
}

std::int32_t MeasureRichHeight(TfrRichView& rich) {
  const QTextDocument& doc = ScratchRichText();
  // Lines do not depend on the height: one layout serves every step.
  const RichLayout layout(doc, rich.FormatFrom, WidthTwips(rich));
  const int length = layout.TextLength();
  // Binary search for the smallest height that fits: lo stays a height that does not fit and hi
  // one that does, with 1,000,000 taken to fit. About 20 steps. Example: the text fits at 37 units
  // but not at 36, so hi ends at 37 and the result is 37 + 2 × GapY.
  int lo = 0, hi = 1000000;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (layout.FitPosition(static_cast<double>(Twips(mid))) >= length) hi = mid;
    else lo = mid;
  }
  // hi ends at 1 only when even a 1-unit height holds the whole text; 8 is then used, the same as
  // RichMinimumHeight.
  if (hi < 2) hi = 8;
  return 2 * rich.GapY + hi;
}

void ReplaceRichBrackets(QTextDocument& doc) {
  // Without a resolver the document is left exactly as read.
  TfrResolver* resolver = ActiveResolver();
  if (resolver == nullptr) return;
  // The text in GBK, as bracket expressions are read, with the document
  // position of every byte; paragraph ends are carriage returns.
  std::string text;
  // at[k] is the document position of byte k of text; a character that becomes several GBK bytes
  // pushes its start position once for each byte, and a surrogate pair spans two positions but
  // maps to the first.
  std::vector<int> at;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const QString s = block.text();
    int position = block.position();
    for (qsizetype i = 0; i < s.size(); ++i, ++position) {
      char32_t c = s[i].unicode();
      const int start = position;
      if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
        c = QChar::surrogateToUcs4(s[i].unicode(), s[i + 1].unicode());
        ++i;
        ++position;
      }
      // A line separator reads as '\n'; a character with no code (0) reads as '?', so each
      // document character yields at least one byte.
      std::uint32_t code = c == QChar::LineSeparator ? '\n' : UnicodeToCharCode(c);
      if (code == 0) code = '?';
      const std::size_t before = text.size();
      AppendCharCode(text, code);
      at.insert(at.end(), text.size() - before, start);
    }
    // A '\r' stands for the break between blocks, mapped to the position just after the block's
    // text; the last block gets none.
    if (block.next().isValid()) {
      text += '\r';
      at.push_back(position);
    }
  }
  // A final entry at the text's length keeps at[] valid one past the last byte.
  at.push_back(RichTextLength(doc));

  QTextCursor cursor(&doc);
  // at[] holds positions in the unchanged document, so each edit adds shift to them to find the
  // same characters after earlier replacements.
  int shift = 0;  // inserted minus removed characters so far
  std::size_t done = 0;
  for (std::size_t open = FindBracket(text, 0); open != std::string::npos; open = FindBracket(text, done)) {
    const std::size_t end = BracketEnd(text, open);
    // An unclosed bracket stops all further replacement; text before it has already been replaced.
    if (end == std::string::npos) break;
    const std::string value = resolver->BracketValue(std::string_view(text).substr(open + 1, end - open - 2));
    // end lies one past the closing bracket, so from..to covers both brackets and the expression
    // between them.
    const int from = at[open] + shift, to = at[end - 1] + 1 + shift;
    // The cursor's format is that of the character before it, so one past the bracket gives the
    // opening bracket's format.
    cursor.setPosition(from + 1);
    QTextCharFormat format = cursor.charFormat();  // the opening bracket's
    format.setProperty(kCharsetProperty, 1);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    const QString inserted = InsertedText(value);
    // An empty value deletes the whole expression, brackets included.
    if (inserted.isEmpty()) cursor.removeSelectedText();
    else cursor.insertText(inserted, format);
    shift += static_cast<int>(inserted.size()) - (to - from);
    // Searching resumes after the expression in the original text, so inserted values are never
    // searched again.
    done = end;
  }
}

void LoadScratchRichText(TfrRichView& rich) {
  ReadRtf(rich.RichText, ScratchRichText());
  // Brackets are replaced only when the object is not TextOnly.
  if (!rich.TextOnly()) ReplaceRichBrackets(ScratchRichText());
}

// BeginPaint and EndPaint stay paired: an exception closes the paint and is rethrown.
void RenderRich(TfrRichView& rich, Canvas& canvas) {
  SettleBandAlign(rich, canvas);
  BeginPaint(rich);
  try {
    PaintBackground(rich, canvas);
    TfrRect area = rich.DrawRect;
    area.Left += rich.GapX;
    area.Right -= rich.GapX;
    area.Top += rich.GapY;
    area.Bottom -= rich.GapY;
    // Drawing always starts at the first character, so PartEnd becomes the first character that
    // does not fit the design height.
    rich.FormatFrom = 0;
    if (rich.Width > 0 && rich.Height > 0) {
      // Laid out in the object's design size, drawn at its drawing scale.
      const int width = Twips(std::int64_t{rich.Kept.Width} - 2 * std::int64_t{rich.Kept.GapX});
      const int height = Twips(std::int64_t{rich.Kept.Height} - 2 * std::int64_t{rich.Kept.GapY});
      if (width > 0 && height > 0) {
        QTextDocument doc;
        ReadRtf(rich.RichText, doc);
        const RichLayout layout(doc, rich.FormatFrom, width);
        if (area.Right > area.Left && area.Bottom > area.Top)
          layout.Draw(canvas, area, height, rich.DrawScaleX / kTwipsPerUnit, rich.DrawScaleY / kTwipsPerUnit);
        rich.PartEnd = layout.FitPosition(height);
      }
    }
    PaintFrame(rich, canvas);
  } catch (...) {
    EndPaint(rich);
    throw;
  }
  EndPaint(rich);
}

std::int32_t RichContentHeight(TfrRichView& rich) {
  // Both part bounds are reset before the view script runs, and an invisible object measures 0
  // without loading anything.
  rich.PartEnd = 0;
  rich.PartStart = 0;
  RunViewScript(rich);
  if (!rich.Visible) return 0;
  // The record's field content and OnBeforePrint come before the text is read into the scratch
  // document, so the measured text is the one they leave.
  LoadForRecord(rich);
  LoadScratchRichText(rich);
  rich.FormatFrom = 0;
  return MeasureRichHeight(rich);
}

// The same 8 units MeasureRichHeight uses for a text that needs no room.
std::int32_t RichMinimumHeight(TfrRichView&) { return 8; }

std::int32_t RichRemainingHeight(TfrRichView& rich) {
  // Keeps the text from PartEnd onward, keeps only what fits the current height, and measures that
  // piece. The part bounds are then restored, so only the scratch document keeps the change.
  LoadScratchRichText(rich);
  const int partEnd = rich.PartEnd, partStart = rich.PartStart;
  rich.FormatFrom = 0;
  KeepScratchRange(partEnd, RichTextLength(ScratchRichText()));
  rich.PartEnd = FormatRichRange(ScratchRichText(), 0, WidthTwips(rich), HeightTwips(rich));
  KeepScratchRange(0, rich.PartEnd);
  const std::int32_t h = MeasureRichHeight(rich);
  rich.PartEnd = partEnd;
  rich.PartStart = partStart;
  // The room this part leaves unused below its last line goes to the next
  // part, with that part's own gaps and frame.
  return std::max(rich.Height - h, 0) + 2 * rich.GapY + RoundHalfEven(2.0 * rich.FrameWidth);
}

void EmitRich(TfrRichView& rich, const std::function<void()>& write) {
  LoadScratchRichText(rich);
  // In EvalState 2 the next part runs from the old PartEnd to what fits the current height. Only
  // [PartStart, PartEnd) of the scratch text is then kept, with the old PartStart, and the next
  // part is set to begin at the new end.
  if (rich.EvalState == 2) {
    rich.FormatFrom = rich.PartEnd;
    rich.PartEnd = FormatRichRange(ScratchRichText(), rich.FormatFrom, WidthTwips(rich), HeightTwips(rich));
    KeepScratchRange(rich.PartStart, rich.PartEnd);
    rich.PartStart = rich.PartEnd;
  }
  // The object's own RTF is moved aside and restored after write(), whether it returns or throws,
  // so only the write sees the evaluated text.
  std::string own = std::move(rich.RichText);
  rich.RichText = WriteRtf(ScratchRichText());
  try {
    write();
  } catch (...) {
    rich.RichText = std::move(own);
    throw;
  }
  rich.RichText = std::move(own);
}

void StartRichEngine() {
  // Each of the three callbacks calls EnsureGuiApplication before touching any text document; a
  // height kind outside the three cases returns the object's current Height.
  RegisterViewRenderer(
      "TfrRichView",
      {[](TfrView& v, Canvas& c) {
         EnsureGuiApplication();
         RenderRich(static_cast<TfrRichView&>(v), c);
       },
       [](TfrStretcheable& v, TfrHeightKind kind) -> std::int32_t {
         EnsureGuiApplication();
         auto& rich = static_cast<TfrRichView&>(v);
         switch (kind) {
           case TfrHeightKind::Content: return RichContentHeight(rich);
           case TfrHeightKind::Minimum: return RichMinimumHeight(rich);
           case TfrHeightKind::Remaining: return RichRemainingHeight(rich);
         }
         return rich.Height;
       },
       [](TfrView& v, const std::function<void()>& write) {
         EnsureGuiApplication();
         EmitRich(static_cast<TfrRichView&>(v), write);
       }});
}

}  // namespace talven
