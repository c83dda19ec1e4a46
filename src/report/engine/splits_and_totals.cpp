// Bands split across pages, sub-reports (recorded band actions replayed
// inside the parent band), cross-tab rows and the aggregate accumulators.
#include <algorithm>
#include <memory>
#include <string_view>

#include "base/convert.h"
#include "base/error.h"
#include "base/rounding.h"
#include "base/text.h"
#include "report/engine/datasets.h"
#include "report/engine/engine_run.h"
#include "report/expr/parser.h"
#include "report/expr/resolver.h"
#include "report/expr/values.h"
#include "report/model/memo_view.h"
#include "report/model/rich_view.h"
#include "report/model/subreport_view.h"

namespace talven {

namespace {

// The fields of an accumulator key, each ended by the character 1: four,
// or five with the column in front.
std::vector<std::string_view> KeyFields(std::string_view key) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // Only text ended by the character 1 becomes a field: for "a", 1, "b", 1, "c" the result is a
  // and b, and the trailing c is dropped; an empty key gives no fields.
  for (std::size_t i = 0; i < key.size(); ++i)
    if (key[i] == '\x01') {
      fields.push_back(key.substr(start, i - start));
      start = i + 1;
    }
  return fields;
}

// Min starts at 1e300 so that the first value compared is lower and replaces it; every other kind
// starts at zero.
Variant StartValue(char function) {
  return function == static_cast<char>(TfrAggregateKind::Min) ? Variant(1e300) : Variant(0);
}

// The message of the error that ContinueSubreports throws when a band's sub-reports place nothing
// on a fresh page; a null band gives an empty name.
std::string NoFitMessage(const TfrBand* band) {
  return "带区\""_gbk + (band != nullptr ? band->Name : std::string()) + "\"在空白页上也放不下"_gbk;
}

// Gives "of kind N" only for a band that has no name; WarnCut quotes a named band itself, and a
// null band gives an empty string.
std::string BandKindName(const TfrBand* band) {
  return band != nullptr && band->Name.empty() ? "of kind " + std::to_string(band->Kind) : std::string();
}

// Memos and rich texts continue their text across the pieces of a split
// band; other stretching objects (lines) print once, at the band's final
// height.
bool HasText(const TfrView& view) {
  return dynamic_cast<const TfrMemoView*>(&view) != nullptr || dynamic_cast<const TfrRichView*>(&view) != nullptr;
}

}  // namespace

// Puts every well-formed key back at its start value (a Min key at 1e300, the rest at zero) and
// clears the count of accumulated rows; keys with fewer than four fields or a function field
// longer than one character keep their values.
void RestartAccumulators(TfrBand& band) {
  for (int i = 0; i < band.Aggregates.Count(); ++i) {
    const std::string key = band.Aggregates.NameAt(i);
    const std::vector<std::string_view> fields = KeyFields(key);
    // With five fields the column comes first, so the band name, function letter, argument and
    // flag sit one place further on.
    const std::size_t at = fields.size() == 5 ? 1 : 0;
    if (fields.size() >= 4 && fields[at + 1].size() == 1) band.Aggregates.SetValueAt(i, StartValue(fields[at + 1][0]));
  }
  band.AggregateCount = 0;
}

// ---- a band split across pages ------------------------------------------

void TfrEngineRun::EvaluateForSplit(TfrView& view) {
  auto* memo = dynamic_cast<TfrMemoView*>(&view);
  // Only a memo that has not been evaluated yet (EvalState 0) is evaluated here, once;
  // CurrentObject is set first so that the evaluation runs against this memo.
  if (memo == nullptr || memo->EvalState != 0) return;
  EngineState().CurrentObject = memo;
  memo->ContentHeight();
  memo->EvalState = 1;
}

void TfrEngineRun::PrintSplit(TfrBand* b) {
  TfrPage& page = Page();
  struct Piece {
    TfrView* view;
    int left, top, width, height;
    bool pending = true;
    bool deferred = false;
    bool started = false;  // a first part printed: the text left is the rest
    int passTop = 0;       // Top when the pass over the current page began
  };
  // Geometry is saved per piece because the passes below shift Top and Height; restore puts it
  // back afterwards, also when an exception passes through.
  std::vector<Piece> pieces;
  // Sub-report views are left out: PrintSubreports handles them.
  for (TfrView* view : b->Objects)
    if (view->ParentBand == b && dynamic_cast<TfrSubReportView*>(view) == nullptr)
      pieces.push_back({view, view->Left, view->Top, view->Width, view->Height});
  // A rich text's parts count from its first character.
  for (Piece& p : pieces)
    if (auto* rich = dynamic_cast<TfrRichView*>(p.view)) rich->PartStart = rich->PartEnd = 0;
  // Bottom-aligned objects are placed against the height the band will print at, not its design
  // height.
  for (Piece& p : pieces)
    if (p.view->BandAlign == baBottom) p.view->Top = b->PrintedHeight - p.view->Height;
  // The column footer's height is kept free at the foot of every page the band runs over.
  const int columnFooter = page.KindBands[btColumnFooter]->Height;
  // Horizontal offset of the current column from the left margin, passed to every PrintOne.
  const int shift = page.ColumnX - LeftMargin(page);

  auto restore = [&pieces] {
    for (Piece& p : pieces) {
      p.view->Left = p.left;
      p.view->Top = p.top;
      p.view->Width = p.width;
      p.view->Height = p.height;
    }
  };
  try {
    // Worked out wide: a damaged band's top and height may reach past the
    // coordinates' end.
    if (page.BottomY >= std::int64_t{b->Top} + b->PrintedHeight + columnFooter) {
      PrintObjects(b);
    } else {
      int reached = 0;
      int idle = 0;
      bool fresh = splitOnFreshPage_;
      splitOnFreshPage_ = false;
      bool cut = false;
      // The rest of a page header would go onto the next page, which begins
      // with the page header again; a sub-report's band cannot start pages
      // of its own.
      const bool startsEveryPage = b->Kind == btPageHeader || b->Kind == btColumnHeader || b->Kind == btOverlay ||
                                   page.SubreportOnly;
      bool anyPending = true;
      while (!report_.Cancelled && anyPending) {
        // Room for this pass, measured from the band's top: with BottomY 1000, a 40-high column
        // footer and Top 900 it is 58. The 64-bit sum is saturated back into int.
        const int room = Saturated32(std::int64_t{page.BottomY} - columnFooter - b->Top - 2);
        reached = 0;
        bool progress = false;
        bool below = false;  // a piece still waiting below this page's end
        // passTop records where each piece stood when the pass began; a cut prints unstarted
        // pieces back at that spot.
        for (Piece& p : pieces) p.passTop = p.view->Top;
        // Moves down the objects below a grown object that stand within its
        // width.
        auto moveBelow = [&](Piece& grown, int by) {
          // Only pending pieces that start at or below the grown object's bottom and whose Left
          // lies within its width move down.
          if (by == 0) return;
          const int bottom = grown.view->Top + grown.view->Height;
          for (Piece& other : pieces)
            if (&other != &grown && other.pending && other.view->Top >= bottom &&
                other.view->Left >= grown.view->Left && other.view->Left <= grown.view->Left + grown.view->Width)
              other.view->Top += by;
        };
        auto printContinued = [&](Piece& p, int height) {
          // The view is given the height left on this page; RemainingHeight is read while that
          // height is set, and it becomes the growth pushed onto the pieces below and onto the
          // piece itself.
          const int savedHeight = p.view->Height;
          auto* stretching = dynamic_cast<TfrStretcheable*>(p.view);
          p.view->Height = height;
          const int r = stretching->RemainingHeight();
          // A part is printed only when the space given exceeds the object's minimum height;
          // otherwise nothing prints here and the whole text carries over.
          if (stretching->MinimumHeight() < p.view->Height) {
            if (!p.started) EvaluateForSplit(*p.view);
            p.started = true;
            stretching->EvalState = 2;
            if (!PrintOne(b, *p.view, shift, nullptr)) return;
            progress = true;
          }
          p.view->Height = savedHeight;
          moveBelow(p, r);
          p.view->Height += r;
        };
        for (Piece& p : pieces) {
          if (!p.pending || report_.Cancelled) continue;
          TfrView& v = *p.view;
          const bool stretching = dynamic_cast<TfrStretcheable*>(&v) != nullptr;
          // A piece at or past the room, while the room is positive, still waits for a later page;
          // a fresh page that places nothing with no such piece waiting ends in a cut.
          if (v.Top >= room && room > 0) below = true;
          if (v.Top >= 0 && v.Top < room) {
            // A piece that ends inside the room prints whole; reached tracks the lowest bottom
            // printed on this page.
            if (v.Top + v.Height < room) {
              if (!PrintOne(b, v, shift, nullptr)) break;
              p.pending = false;
              progress = true;
              reached = std::max(reached, v.Top + v.Height);
            } else if (stretching) {
              // A stretching piece that crosses the page's end prints its first part in room - Top
              // + 1 units and grows by what is left.
              printContinued(p, room - v.Top + 1);
            } else {
              // A piece that cannot split is pushed to the page's end, so after the shift below it
              // starts the next page at Top 0.
              v.Top = room;
            }
          } else if (v.Top < 0 && v.Top + v.Height >= 0) {
            // A negative Top marks a piece continued from the previous page; bottom is how much of
            // it reaches into this page.
            const int bottom = v.Top + v.Height;
            if (bottom < room) {
              v.Top = 0;
              v.Height = bottom;
              // A stretched object without text (a line) is not printed in pieces; it waits until
              // the band's final height is known.
              if (v.Stretched() && stretching && !HasText(v)) {
                p.deferred = true;
              } else {
                if (!p.started) EvaluateForSplit(v);
                if (auto* st = dynamic_cast<TfrStretcheable*>(&v)) st->EvalState = 2;
                if (!PrintOne(b, v, shift, nullptr)) break;
              }
              p.pending = false;
              progress = true;
              reached = std::max(reached, bottom);
            } else {
              const int top = v.Top;
              v.Top = 0;
              printContinued(p, room);
              v.Top = top;
            }
          }
        }
        // A pass with no progress raises idle; two such passes in a row force the cut below.
        anyPending = false;
        for (Piece& p : pieces) anyPending = anyPending || p.pending;
        idle = progress ? 0 : idle + 1;
        // What places nothing on a fresh page never will, and a band that a
        // break prints cannot start another: the rest prints once as it
        // stands (what lies below the page's end is cut off), and the report
        // goes on.
        if (anyPending && !report_.Cancelled &&
            (breakDepth_ > 0 || startsEveryPage || idle >= 2 || (fresh && !progress && !below))) {
          for (Piece& p : pieces) {
            if (!p.pending || report_.Cancelled) continue;
            p.pending = false;
            // A text continued on this page has printed what fits.
            if (p.started || p.passTop >= room) continue;
            p.view->Top = p.passTop;
            if (!PrintOne(b, *p.view, shift, nullptr)) break;
          }
          WarnCut(b);
          cut = true;
          break;
        }
        // Pending pieces move up by the room used, relative to the band's top on the next page: a
        // piece at Top 70 with room 58 starts at 12.
        for (Piece& p : pieces)
          if (p.pending) p.view->Top = Saturated32(std::int64_t{p.view->Top} - room);
        if (anyPending && !report_.Cancelled) {
          // The band continues at the top of the next column or page.
          NewColumn(b);
          b->Top = page.PrintY;
          fresh = true;
        }
      }
      // After a cut the band takes the rest of the page, never less than zero; otherwise its
      // height is the lowest bottom printed on the last page.
      b->PrintedHeight = cut ? Saturated32(std::max<std::int64_t>(0, std::int64_t{page.BottomY} - b->Top)) : reached;
    }
    // Deferred lines print now, stretched to the band's final printed height.
    for (Piece& p : pieces)
      if (p.deferred && !report_.Cancelled) {
        p.view->Height = b->PrintedHeight;
        if (!PrintOne(b, *p.view, shift, nullptr)) break;
      }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // Geometry is restored before PrintY advances, so the next band reads the design coordinates
  // again.
  page.PrintY += b->PrintedHeight;
}

void TfrEngineRun::WarnCut(const TfrBand* b) {
  std::string name = b->Name.empty() ? BandKindName(b) : "\"" + b->Name + "\"";
  const std::string text = "the band " + name + " of the template " + report_.TemplateFileName +
                           " does not fit on a page: printed once, cut at the page's end";
  EngineWarning(text);
}

// ---- sub-reports --------------------------------------------------------

void TfrEngineRun::PrintSubreports(TfrBand* b, std::size_t first) {
  PrepareState& state = EngineState();
  TfrPage& page = Page();
  // One run record per band, reset on each call; ContinueSubreports removes it when the band's
  // sub-reports are done.
  TfrSubreportRun& run = subreportRuns_[b];
  run = TfrSubreportRun{};
  // run.a is the bottom of the band's design height on this page (0 when below 1); the page's
  // PrintY never ends above it while still on this page.
  run.a = page.PrintY + b->Height;
  if (run.a < 1) run.a = 0;
  run.pageIndex = state.PageIndex;
  for (std::size_t i = first; i < b->Objects.size(); ++i) {
    auto* sub = dynamic_cast<TfrSubReportView*>(b->Objects[i]);
    // Sub-report views before index first, views whose page index is out of range, and a view
    // showing the page being printed are skipped.
    if (sub == nullptr || sub->ShownPage < 0 || sub->ShownPage >= report_.TemplatePages.Count()) continue;
    TfrPage& shown = report_.TemplatePages[sub->ShownPage];
    if (&shown == &page) continue;
    TfrPageRun& shownRun = RunOf(shown);
    shownRun = TfrPageRun{};
    state.CurrentPage = &shown;
    // RecordMode 1 makes FormPage record its band actions instead of printing them; the mode and
    // the current page are put back even when FormPage throws.
    shown.RecordMode = 1;
    try {
      FormPage(shown);
    } catch (...) {
      shown.RecordMode = 0;
      state.CurrentPage = &page;
      throw;
    }
    shown.RecordMode = 0;
    state.CurrentPage = &page;
    // The shown page prints inside the parent band at the sub-report's offset, within the parent
    // page's bottom, column and margins, in one column.
    shown.PrintY = sub->Top + b->Top;
    shown.BottomY = page.BottomY;
    shown.ColumnX = page.ColumnX + sub->Left;
    shown.KeepMargins = page.KeepMargins;
    shown.LeftMargin = page.LeftMargin;
    shown.TopMargin = page.TopMargin;
    shown.RightMargin = page.RightMargin;
    shown.BottomMargin = page.BottomMargin;
    shown.Columns = 1;
    shown.PendingBand = nullptr;
    shownRun.unfinished = true;
    run.pages.push_back(&shown);
  }
  ContinueSubreports(b);
}

void TfrEngineRun::ContinueSubreports(TfrBand* b) {
  PrepareState& state = EngineState();
  TfrPage& page = Page();
  TfrSubreportRun& run = subreportRuns_[b];
  // Each pass replays every unfinished sub-report page as far as it fits; after a new page has
  // been started, each shown page resumes at that page's PrintY and bottom.
  int y = page.PrintY;
  for (;;) {
    if (run.interrupted)
      for (TfrPage* shown : run.pages) {
        shown->PrintY = page.PrintY;
        shown->BottomY = page.BottomY;
      }
    b->SubreportsDone = true;
    y = page.PrintY;
    bool progress = false, allDone = true;
    for (TfrPage* shown : run.pages) {
      TfrPageRun& shownRun = RunOf(*shown);
      if (!shownRun.unfinished) continue;
      const std::size_t before = shownRun.replayIndex;
      state.CurrentPage = shown;
      bool done = false;
      try {
        done = Replay(*shown);
      } catch (...) {
        state.CurrentPage = &page;
        throw;
      }
      state.CurrentPage = &page;
      // A moved replay index counts as progress, so rows placed before a page break are not
      // mistaken for no fit.
      if (shownRun.replayIndex != before) progress = true;
      if (done) {
        shownRun.unfinished = false;
        progress = true;
        // y ends as the lowest PrintY reached by any finished sub-report page.
        y = std::max(y, shown->PrintY);
      } else {
        b->SubreportsDone = false;
        allDone = false;
      }
    }
    if (allDone || report_.Cancelled) break;
    // When the parent page is itself a sub-report, the band is parked as PendingBand and Replay on
    // that page resumes it later instead of starting a page here.
    if (page.SubreportOnly) {
      page.PendingBand = b;
      return;
    }
    // Rows that do not fit on a fresh page never will: without this the
    // preparation would start pages until someone cancels it.
    if (run.interrupted && !progress) throw Error(NoFitMessage(b));
    b->ScriptDone = true;
    NewPage();
    run.interrupted = true;
  }
  // Recorded actions are dropped once every sub-report page is done, or when the preparation is
  // cancelled.
  for (TfrPage* shown : run.pages) RunOf(*shown).actions.clear();
  // The parent continues below the taller of the band's MaxHeight and the sub-reports' extent.
  page.PrintY += std::max(b->MaxHeight, y - page.PrintY);
  // On the page where the band began, PrintY is kept at least at the band's bottom, run.a.
  if (state.PageIndex == run.pageIndex) page.PrintY = std::max(page.PrintY, run.a);
  subreportRuns_.erase(b);
}

bool TfrEngineRun::Replay(TfrPage& shown) {
  TfrPageRun& run = RunOf(shown);
  // Actions run from replayIndex on; an action that stops for a page break leaves the index where
  // it is, so the same action runs again on the next call.
  while (run.replayIndex < run.actions.size() && !report_.Cancelled) {
    const TfrBandAction action = run.actions[run.replayIndex];
    switch (action.kind) {
      case TfrBandAction::Print:
        // A band parked by a nested sub-report is resumed in place of printing this action's band
        // again.
        if (TfrBand* pending = shown.PendingBand) {
          shown.PendingBand = nullptr;
          ContinueSubreports(pending);
        } else {
          // subreportBreak_ is cleared before printing, so a set flag afterwards belongs to this
          // band's printing; the replay then stops.
          subreportBreak_ = false;
          PrintBand(action.band);
          if (subreportBreak_) {
            subreportBreak_ = false;
            return false;
          }
        }
        if (shown.PendingBand != nullptr) return false;
        break;
      case TfrBandAction::First:
        if (action.band->BandDataset != nullptr) action.band->BandDataset->First();
        action.band->LineNo = 1;
        break;
      case TfrBandAction::Next:
        if (action.band->BandDataset != nullptr) action.band->BandDataset->Next();
        ++shown.PagePosition;
        ++action.band->LineThroughNo;
        ++action.band->LineNo;
        break;
    }
    ++run.replayIndex;
  }
  // True only when every recorded action has run; a cancellation before that gives false.
  return run.replayIndex >= run.actions.size();
}

// ---- cross-tab rows -----------------------------------------------------

bool TfrEngineRun::PrintCells(TfrBand* v, TfrBand* row, int x) {
  PrepareState& state = EngineState();
  // The cross band takes the row's line numbers, so its expressions see the row's numbering.
  v->LineNo = row->LineNo;
  v->LineThroughNo = row->LineThroughNo;
  // A cross data cell accumulates into the row's aggregates.
  if (v->Kind == btCrossData) v->AggregateSource = row;
  state.CurrentBand = v;
  for (TfrView* view : v->Objects) {
    // Only views that are in both the cross band's and the row's object lists are printed, with
    // the row as band and x as offset.
    if (std::find(row->Objects.begin(), row->Objects.end(), view) == row->Objects.end()) continue;
    if (report_.Cancelled) return false;
    if (!PrintOne(row, *view, x, v)) return false;
  }
  return true;
}

void TfrEngineRun::ContinueRight(TfrBand* row, int startPage) {
  PrepareState& state = EngineState();
  TfrPage& page = Page();
  (void)startPage;
  // Cells past the right limit go on the next page in output order; a page that already exists is
  // reused, otherwise a copy of the current page is appended.
  state.PageIndex += 1;
  if (state.PageIndex >= output_.PageCount()) {
    const int y = page.PrintY;
    TfrBand* current = state.CurrentBand;
    output_.AppendPage(page);
    PrintBand(page.KindBands[btOverlay]);
    TfrBand* header = page.KindBands[btPageHeader];
    // The page header prints on the first appended right-hand page, and on later ones only when
    // the header has flBandOnFirstPage set.
    if (!rightPagesMade_ || (header->Flags & flBandOnFirstPage) != 0) {
      page.PrintY = TopMargin(page);
      PrintBand(header);
    }
    rightPagesMade_ = true;
    // PrintY and the current band are put back so the row continues at the same height on the new
    // page.
    page.PrintY = y;
    state.CurrentBand = current;
  }
  (void)row;
}

void TfrEngineRun::PrintCrossRow(TfrBand* b) {
  PrepareState& state = EngineState();
  TfrPage& page = Page();
  // Cross columns are numbered from 1 for each row.
  page.CrossColumn = 1;
  if (report_.OnBeginColumn) report_.OnBeginColumn(b);
  const int startPage = state.PageIndex;
  TfrBand* header = page.KindBands[btCrossHeader];
  TfrBand* data = page.KindBands[btCrossData];
  TfrBand* footer = page.KindBands[btCrossFooter];
  const int left = LeftMargin(page);
  const int right = page.RightLimit();
  int x = 0;
  bool ok = true;
  auto fit = [&](int width) {
    if (x + width <= right) return;
    // When a cell would pass the right limit, the row moves to the page to the right, x starts
    // again at the left margin, and a header marked for repeating prints first.
    ContinueRight(b, startPage);
    x = left;
    if (Printable(header) && (header->Flags & flBandRepeatHeader) != 0) {
      ok = ok && PrintCells(header, b, x);
      x += header->Width;
    }
  };

  if (Printable(header)) {
    state.CurrentBand = header;
    RunScript(header->BandScript);
    ok = PrintCells(header, b, x);
    // Without a header x stays 0, and the data cells then start at the data band's own Left.
    x = header->Left + header->Width;
  }
  if (ok && Printable(data)) {
    if (x == 0) x = data->Left;
    TfrDataset* columns = data->BandDataset != nullptr ? data->BandDataset : b->CrossDataset;
    std::unique_ptr<TfrUserDataset> virtualColumns;
    if (b->Kind == btMasterFooter) {
      bool empty = columns == nullptr;
      if (!empty) {
        columns->First();
        empty = columns->Eof();
      }
      // A master footer whose column dataset is missing or empty gets a counting dataset of
      // maxCrossColumns_ columns, so its cells line up with the widest row printed so far.
      if (empty) {
        virtualColumns = std::make_unique<TfrUserDataset>();
        virtualColumns->RangeEnd = reCount;
        virtualColumns->RangeEndCount = maxCrossColumns_;
        columns = virtualColumns.get();
      }
    }
    if (columns != nullptr) {
      columns->First();
      int count = 0;
      while (ok && !columns->Eof() && !report_.Cancelled) {
        int width = data->Width;
        // OnPrintColumn may change the width of this column.
        if (report_.OnPrintColumn) report_.OnPrintColumn(page.CrossColumn, width);
        state.CurrentBand = data;
        RunScript(data->BandScript);
        fit(width);
        ok = ok && PrintCells(data, b, x);
        if (!ok) break;
        // The data band accumulates with column 0; a data row also keeps per-column totals under
        // the current column number.
        Accumulate(data, 0);
        if (IsDataBand(b)) Accumulate(b, page.CrossColumn);
        x += width;
        ++page.CrossColumn;
        ++count;
        columns->Next();
      }
      // Records the widest row for the master-footer fallback.
      maxCrossColumns_ = std::max(maxCrossColumns_, count);
    }
  }
  if (ok && Printable(footer) && !report_.Cancelled) {
    state.CurrentBand = footer;
    RunScript(footer->BandScript);
    fit(footer->Width);
    // The footer's aggregates restart only after its cells printed.
    if (PrintCells(footer, b, x)) ResetAggregates(footer);
  }
  // The next row begins again on the page where this row started.
  state.PageIndex = startPage;
  state.CurrentBand = b;
}

// ---- aggregates ---------------------------------------------------------

void TfrEngineRun::Accumulate(TfrBand* b, int column) {
  PrepareState& state = EngineState();
  const int n = b->Aggregates.Count();
  if (n > 0) {
    TfrBand* current = state.CurrentBand;
    state.CurrentBand = b;
    try {
      const std::string columnText = IntToStr(column);
      std::string lastArgument;
      Variant lastValue;
      // Consecutive keys with the same argument share one evaluation: lastValue is reused until
      // the argument text changes.
      bool haveLast = false;
      for (int i = 0; i < n; ++i) {
        const std::string key = b->Aggregates.NameAt(i);
        const std::vector<std::string_view> fields = KeyFields(key);
        const bool perColumn = fields.size() == 5;
        if (fields.size() != 4 && !perColumn) continue;
        // Column 0 handles only four-field keys; a positive column handles only five-field keys
        // whose column field is "0", the per-column templates.
        if (column == 0 ? perColumn : (!perColumn || fields[0] != "0")) continue;
        const std::size_t at = perColumn ? 1 : 0;
        if (fields[at + 1].size() != 1) continue;
        const char function = fields[at + 1][0];
        const std::string argument(fields[at + 2]);
        // A visible band always counts; a hidden one counts only keys whose flag field trims to
        // "1".
        const bool counted = b->Visible || Trim(fields[at + 3]) == "1";

        Variant value;
        if (function != static_cast<char>(TfrAggregateKind::Count)) {
          if (!haveLast || argument != lastArgument) {
            lastValue = EngineParser().Evaluate(argument);
            lastArgument = argument;
            haveLast = true;
          }
          // An empty result counts as zero. The argument is evaluated before the counted check.
          value = lastValue.IsEmpty() ? Variant(0) : lastValue;
        }
        if (!counted) continue;
        int target = i;
        if (perColumn) {
          // The template's leading "0" gives way to the column number: for column 3 the key "0",
          // 1, ... becomes "3", 1, ...; the first use creates that key at its start value.
          const std::string columnKey = columnText + key.substr(1);
          target = b->Aggregates.IndexOf(columnKey);
          if (target < 0) {
            b->Aggregates.Set(columnKey, StartValue(function));
            target = b->Aggregates.IndexOf(columnKey);
          }
        }
        Variant stored = b->Aggregates.ValueAt(target);
        // An empty stored value is treated as zero before combining.
        if (stored.IsEmpty()) stored = Variant(0);
        switch (static_cast<TfrAggregateKind>(function)) {
          case TfrAggregateKind::Min:
            if (VarCompare(value, stored) < 0) stored = value;
            break;
          case TfrAggregateKind::Max:
            if (VarCompare(value, stored) > 0) stored = value;
            break;
          case TfrAggregateKind::Count: stored = VarAdd(stored, Variant(1)); break;
          case TfrAggregateKind::Sum:
          // Avg adds its values the same way Sum does.
          case TfrAggregateKind::Avg: stored = VarAdd(stored, value); break;
        }
        b->Aggregates.SetValueAt(target, stored);
      }
    } catch (const std::exception& e) {
      // On an evaluation error the current band is put back, the error is reported, and
      // AggregateCount is not increased.
      state.CurrentBand = current;
      ReportError(e);
      return;
    }
    state.CurrentBand = current;
  }
  // AggregateCount counts only the calls for column 0.
  if (column == 0) b->AggregateCount += 1;
}

void TfrEngineRun::ResetAggregates(TfrBand* b) {
  // For a group header, the header and each band chained after it through NextBand take the
  // current value of their group expression (an empty expression gives an empty value); no
  // accumulator is reset.
  if (b->Kind == btGroupHeader) {
    for (TfrBand* group = b; group != nullptr; group = group->NextBand)
      group->GroupValue = group->GroupExpr.empty() ? Variant() : EngineParser().EvaluatePostfix(group->GroupExpr);
    return;
  }
  // Other bands reset the accumulators held in their aggregate source whose band-name field
  // matches this band's name by SameText, then clear that source's count.
  TfrBand* source = b->AggregateSource;
  if (source == nullptr) return;
  for (int i = 0; i < source->Aggregates.Count(); ++i) {
    const std::string key = source->Aggregates.NameAt(i);
    const std::vector<std::string_view> fields = KeyFields(key);
    const std::size_t at = fields.size() == 5 ? 1 : 0;
    if (fields.size() < 4 || fields[at + 1].size() != 1 || !SameText(fields[at], b->Name)) continue;
    source->Aggregates.SetValueAt(i, StartValue(fields[at + 1][0]));
  }
  source->AggregateCount = 0;
}

}  // namespace talven
