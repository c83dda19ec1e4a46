// Printing a band: events, script and breaks, the fit test, the band's
// contents and band columns, and emitting its objects into the output page.
#include <algorithm>

#include "base/text.h"
#include "report/engine/band_engine.h"
#include "report/engine/engine_run.h"
#include "report/expr/parser.h"
#include "report/expr/resolver.h"
#include "report/expr/values.h"
#include "report/model/memo_view.h"
#include "report/model/report_data_set.h"
#include "report/model/subreport_view.h"
#include "report/render/canvas.h"
#include "report/render/memo_layout.h"
#include "report/render/paint.h"
#include "report/render/render_view.h"

namespace talven {

namespace {

// Page footers, overlays and bands of no kind keep their own Top: BandContents neither moves them
// to PrintY nor advances PrintY after them, and PrintBand runs no fit test for them.
bool FixedKind(int kind) { return kind == btPageFooter || kind == btOverlay || kind == btNone; }

// The memo a view is, or none. Only the memo class gives itself the memo's
// type code, and only an add-in class may derive from it, so the cast is
// spared for the memos, lines and pictures of every band.
TfrMemoView* AsMemo(TfrView& view) {
  if (view.TypeCode == gtMemo) return static_cast<TfrMemoView*>(&view);
  return view.TypeCode == gtAddIn ? dynamic_cast<TfrMemoView*>(&view) : nullptr;
}

// Does nothing when the view has no bound dataset or the field name is not found (index below
// zero); otherwise it loads the field's bytes into the view.
void LoadBoundField(TfrView& view) {
  if (view.BoundDataSet == nullptr) return;
  const int field = view.BoundDataSet->FieldIndex(view.BoundField);
  if (field >= 0) view.LoadBlob(view.BoundDataSet->FieldBytes(field));
}

}  // namespace

// Builds the error text with lines joined by '\r': a heading, then the object's memo lines, then
// the report name and the object name, then a blank line and the message.
std::string ComposeErrorText(const TfrReport& report, const TfrView* object, std::string_view message) {
  std::string text = "计算时发生错误"_gbk;
  if (object != nullptr) {
    text += '\r';
    for (const std::string& line : object->Memo) text += "\r" + line;
  }
  text += "\r\r" + "报表:"_gbk + " " + report.Name + "\r";
  if (object != nullptr) text += "对象:"_gbk + " " + object->Name + "\r";
  text += "\r";
  text += message;
  return text;
}

// Only the first error of a run is kept in ErrorText. Every later error still cancels the report.
void TfrEngineRun::ReportError(const std::exception& e) {
  PrepareState& state = EngineState();
  if (!state.ErrorFlag) {
    state.ErrorFlag = true;
    state.ErrorText = ComposeErrorText(report_, state.CurrentObject, MessageOf(e));
  }
  // Setting Cancelled stops PrintObjects and makes PrintBand return early after the band script.
  report_.Cancelled = true;
}

// ---- printing a band --------------------------------------------------

bool TfrEngineRun::PrintBand(TfrBand* b) {
  // Returns true when printing the band started a column or page break, or when its subreports did
  // not finish.
  if (b == nullptr) return false;
  PrepareState& state = EngineState();
  TfrPage& page = Page();
  // In record mode the band is only queued as a print action and nothing is laid out.
  if (page.RecordMode == 1) {
    RunOf(page).actions.push_back({TfrBandAction::Print, b});
    return false;
  }
  // The column footer moved to the next page by its own room check prints
  // there once, after the break.
  if (b->Kind == btColumnFooter && columnFooterPrinting_) return false;
  // Restores columnFooterPrinting_ on every return, the early ones included. A column footer
  // reached again while one is printing, for example through NewColumn, then returns at the check
  // above.
  struct ColumnFooterFlag {
    bool& flag;
    bool saved;
    ~ColumnFooterFlag() { flag = saved; }
  } columnFooterFlag{columnFooterPrinting_, columnFooterPrinting_};
  if (b->Kind == btColumnFooter) columnFooterPrinting_ = true;
  const bool breaked = b->Breaked;
  state.CurrentObject = b->BandView;
  state.CurrentBand = b;
  // MaxHeight starts at -1, so the max taken below makes it at least the band's Height. The band
  // script may raise the request counters.
  b->MaxHeight = -1;
  b->NewPageRequests = 0;
  b->NewColumnRequests = 0;
  if (report_.OnBeginBand) report_.OnBeginBand(b);

  // ColumnNo above 1 means an earlier band left a row of band columns open. For example, a
  // 3-column band printed twice has ColumnNo 3. X returns to the row's origin, and PrintY moves
  // down by that band's height.
  if (TfrBand* last = page.LastPrintedBand; last != nullptr && last != b && Printable(last) && last->ColumnNo > 1) {
    // Close the band's last row once: bands that print nothing keep it as
    // the last printed band.
    page.ColumnX = last->ColumnOriginX;
    page.PrintY += last->Height;
    last->ColumnNo = 1;
  }
  b->RestoreY = false;
  // ScriptDone lets the script run ahead of this call; it is cleared so the next print runs the
  // script again.
  if (!b->ScriptDone) {
    state.CurrentObject = b->BandView;
    state.CurrentBand = b;
    RunScript(b->BandScript);
  }
  b->ScriptDone = false;
  const int y0 = page.PrintY;
  if (report_.Cancelled) return false;

  // Each page request is served by NewColumn from the page's last column. Column requests follow.
  for (int i = b->NewPageRequests; i > 0; --i) {
    page.PageColumn = page.Columns - 1;
    NewColumn(b);
  }
  for (int i = b->NewColumnRequests; i > 0; --i) NewColumn(b);
  // RestoreY brings PrintY back to where it stood before the requested breaks.
  if (b->RestoreY) page.PrintY = y0;

  bool result = false;
  if (b->Visible) {
    if (b->Kind == btColumnHeader) page.ColumnTopY = page.PrintY;
    if (b->Kind == btPageFooter) b->Top = page.BottomY;
    if (Printable(b)) {
      b->MaxHeight = std::max(b->MaxHeight, b->Height);
      splitOnFreshPage_ = false;
      if (!FixedKind(b->Kind) && b->Kind != btColumnFooter) {
        // In 64 bits: a damaged template's heights and margins may be anything.
        const std::int64_t h = NeededHeight(b);
        // The test fires when the band does not fit below PrintY and is not already splitting.
        // fitsEmpty asks whether it would fit from the top margin; for example, BottomY 1000,
        // margin 50 and h 900 fit.
        if (page.BottomY < std::int64_t{page.PrintY} + h && !b->Breaked) {
          const bool fitsEmpty = std::int64_t{page.BottomY} - TopMargin(page) >= h;
          if (breakDepth_ > 0 && !page.SubreportOnly) {
            // A band printed by a page or column break (a page header, a
            // repeated header) would start the same break again on every
            // new page: it is split here, and cut at the page's end.
            b->Breaked = true;
            splitOnFreshPage_ = true;
          } else if ((fitsEmpty || page.PrintY != TopMargin(page)) && !pageFresh_) {
            if (page.SubreportOnly) {
              subreportBreak_ = true;
              b->Breaked = breaked;
              return true;
            }
            NewColumn(b);
            result = true;
            // Taller than the room a page gives: split from the top of this
            // one rather than leave it empty for the next.
            if (page.BottomY < std::int64_t{page.PrintY} + h) {
              b->Breaked = true;
              splitOnFreshPage_ = true;
            }
          } else {
            b->Breaked = true;
            splitOnFreshPage_ = true;
          }
        }
      }
      // If the printed contents leave this false, result becomes true below.
      b->SubreportsDone = true;
      state.CurrentBand = b;
      // A data band followed by bands without a dataset prints as one group with them, up to the
      // next band that has a dataset. Invisible followers are skipped. NeededHeight sums the same
      // chain, so the fit test covered the whole group.
      if (IsDataBand(b) && b->NextBand != nullptr && b->NextBand->BandDataset == nullptr &&
          b->BandDataset != nullptr) {
        for (TfrBand* c = b; c != nullptr; c = c->NextBand) {
          if (c != b && c->BandDataset != nullptr) break;
          if (c != b && !c->Visible) continue;
          state.CurrentBand = c;
          BandContents(c);
        }
        state.CurrentBand = b;
      } else {
        BandContents(b);
        if (b->ChildLink != nullptr) PrintBand(b->ChildLink);
        if (b->Kind != btMasterData && b->Kind != btDetailData && b->Kind != btSubDetailData &&
            b->Kind != btGroupHeader && b->FormNewPage && b->Visible)
          NewPage();
      }
      if (!b->SubreportsDone) result = true;
    }
  } else {
    // An invisible band prints its child only when asked to. A data band still adds to the
    // aggregates.
    if (b->ChildLink != nullptr && b->PrintChildIfInvisible) PrintBand(b->ChildLink);
    if (IsDataBand(b)) Accumulate(b, 0);
  }

  // A page footer resets its aggregates only when its page is the last one in the output so far.
  if (!b->RepeatMode && (b->Kind != btPageFooter || output_.PageCount() == state.PageIndex + 1))
    ResetAggregates(b);
  state.CurrentBand = b;
  if (report_.OnEndBand) report_.OnEndBand(b);
  // Breaked returns to its value on entry, so a split chosen here lasts only for this print.
  b->Breaked = breaked;
  return result;
}

// For a group, each follower's MaxHeight is raised to its own content height. For example, a band
// needing 40 and a follower needing 25 give h = 65.
int TfrEngineRun::NeededHeight(TfrBand* b) {
  int h;
  if (IsDataBand(b) && b->NextBand != nullptr && b->NextBand->BandDataset == nullptr && b->BandDataset != nullptr) {
    h = 0;
    for (TfrBand* c = b; c != nullptr; c = c->NextBand) {
      if (c != b && c->BandDataset != nullptr) break;
      const int own = ContentHeight(c);
      if (c != b) c->MaxHeight = std::max(c->MaxHeight, own);
      h += own;
    }
  } else {
    h = b->Stretched ? ContentHeight(b) : b->Height;
  }
  b->MaxHeight = std::max(b->MaxHeight, h);
  return h;
}

// The tallest bottom of the stretchable objects, never below Height. For example, Height 20 and a
// memo at Top 5 needing 30 give 35. Objects owned by another band count only on a cross-tab row.
int TfrEngineRun::ContentHeight(TfrBand* b) {
  PrepareState& state = EngineState();
  const bool crossRow = b->Kind != btPageFooter && IsCrossTabRow(*b);
  int h = b->Height;
  for (TfrView* view : b->Objects) {
    auto* stretching = dynamic_cast<TfrStretcheable*>(view);
    if (stretching == nullptr || (view->ParentBand != b && !crossRow)) continue;
    state.CurrentObject = view;
    h = std::max(h, view->Top + stretching->ContentHeight());
  }
  return h;
}

void TfrEngineRun::BandContents(TfrBand* b) {
  if (!Printable(b)) return;
  TfrPage& page = Page();
  const int saved = b->Top;
  const bool fixed = FixedKind(b->Kind);
  // The room kept for the column footer; the column footer itself needs only
  // its own height, and moves to the next page only when that is missing and
  // no break is already running.
  const bool columnFooterBand = b->Kind == btColumnFooter;
  // For example, with BottomY 1000, Top 900, a height of 80 and a column footer of 30, 1000 <
  // 1010, so the room is missing.
  const int columnFooter = columnFooterBand ? 0 : page.KindBands[btColumnFooter]->Height;
  auto roomMissing = [&](int height) {
    if (b->Breaked || pageFresh_ || page.BottomY >= b->Top + height + columnFooter) return false;
    return !columnFooterBand || (breakDepth_ == 0 && page.PrintY != TopMargin(page));
  };
  if (!fixed) b->Top = page.PrintY;
  bool subreport = false;
  // Stretched objects are stretched to the band's bottom (a - Top). Their heights are restored
  // after printing, on the path that does not throw.
  if (b->Stretched) {
    const int a = std::max(b->MaxHeight, b->Height);
    std::vector<std::pair<TfrView*, int>> heights;
    for (TfrView* view : b->Objects)
      if (dynamic_cast<TfrStretcheable*>(view) != nullptr && view->Stretched() && view->Height > 0) {
        heights.emplace_back(view, view->Height);
        view->Height = a - view->Top;
      }
    b->PrintedHeight = a;
    if (!fixed) {
      if (roomMissing(a)) NewColumn(b);
      b->Top = page.PrintY;
    }
    if (b->Breaked) {
      PrintSplit(b);
    } else {
      subreport = PrintObjects(b);
      if (IsCrossTabRow(*b)) PrintCrossRow(b);
    }
    for (auto& [view, height] : heights) view->Height = height;
    // PrintY advances only when the band was printed whole and no subreport took over the rest.
    if (!fixed && !subreport && !b->Breaked) page.PrintY += a;
  } else {
    if (!fixed) {
      if (roomMissing(b->Height)) NewColumn(b);
      b->Top = page.PrintY;
    }
    if (b->Breaked) {
      b->PrintedHeight = std::max(b->MaxHeight, b->Height);
      PrintSplit(b);
    } else {
      subreport = PrintObjects(b);
      if (b->Kind != btPageFooter && IsCrossTabRow(*b)) PrintCrossRow(b);
      if (!fixed && !subreport) page.PrintY += b->Height;
    }
  }
  // A band printed outside any break ends the page's fresh state.
  if (breakDepth_ == 0) pageFresh_ = false;
  if (b != page.LastPrintedBand) b->ColumnNo = 1;
  page.LastPrintedBand = b;
  // Band columns across the page. For example, with 3 columns, width 100, gap 10 and origin 50:
  // the first print moves X to 160 and PrintY back up, and the second moves X to 270. The third
  // returns X to 50 and leaves PrintY advanced.
  if (const TfrBandView* view = b->BandView; view != nullptr && view->Columns > 1 && view->NewColumnAfter == 1) {
    if (b->ColumnNo == 1) b->ColumnOriginX = page.ColumnX;
    b->ColumnNo += 1;
    if (b->ColumnNo > view->Columns) {
      page.ColumnX = b->ColumnOriginX;
      b->ColumnNo = 1;
    } else {
      page.ColumnX = b->ColumnOriginX + (view->ColumnWidth + view->ColumnGap) * (b->ColumnNo - 1);
      page.PrintY -= b->MaxHeight;
    }
  }
  // Top served only as the page position while printing; the template value comes back.
  b->Top = saved;
  if (IsDataBand(b)) Accumulate(b, 0);
}

// The first visible subreport takes over the rest of the band from its index, and true is
// returned. Printing stops on cancel or at the first object whose print fails.
bool TfrEngineRun::PrintObjects(TfrBand* b) {
  for (std::size_t i = 0; i < b->Objects.size(); ++i) {
    TfrView* view = b->Objects[i];
    // Only a subreport or an add-in class may be a subreport: the type code
    // spares the cast for the memos, lines and pictures of every band.
    const bool maybeSubreport = view->TypeCode == gtSubReport || view->TypeCode == gtAddIn;
    if (maybeSubreport && dynamic_cast<TfrSubReportView*>(view) != nullptr && view->Visible) {
      PrintSubreports(b, i);
      return true;
    }
    if (report_.Cancelled) break;
    if (view->ParentBand != b) continue;
    // Objects move right by the current column's offset from the left margin.
    if (!PrintOne(b, *view, Page().ColumnX - LeftMargin(Page()), nullptr)) break;
  }
  return false;
}

// Returns false after reporting any exception. In the preparatory pass, unless splitting, only the
// script runs, and a memo already evaluated (state 1 or 2) runs nothing.
bool TfrEngineRun::PrintOne(TfrBand* b, TfrView& view, int shiftX, TfrBand* vertical) {
  PrepareState& state = EngineState();
  try {
    state.CurrentObject = &view;
    TfrMemoView* memo = AsMemo(view);
    if (!state.PreparatoryPass || b->Breaked) {
      const int savedLeft = view.Left, savedTop = view.Top;
      // Read before Emit, because EmitMemo resets EvalState. Hook objects hear only of memos, and
      // not of their continued parts.
      const bool continued = memo != nullptr && memo->EvalState == 2;
      view.Left += shiftX;
      view.Top = b->Top + view.Top;
      try {
        Emit(view, b, vertical);
      } catch (...) {
        // Left and Top go back even when Emit throws, since they were moved into page coordinates
        // in place.
        view.Left = savedLeft;
        view.Top = savedTop;
        throw;
      }
      view.Left = savedLeft;
      view.Top = savedTop;
      if (memo != nullptr && !continued) NotifyHookObjects(view);
    } else if (memo == nullptr || (memo->EvalState != 1 && memo->EvalState != 2)) {
      RunScript(view.ScriptCode);
    }
  } catch (const std::exception& e) {
    ReportError(e);
    return false;
  }
  return true;
}

void TfrEngineRun::NotifyHookObjects(TfrView& printed) {
  for (TfrView* hook : EngineState().HookObjects) hook->NotifyPrinted(printed);
}

void TfrEngineRun::Emit(TfrView& view, TfrBand* band, TfrBand* vertical) {
  if (TfrMemoView* memo = AsMemo(view)) {
    EmitMemo(*memo, band, vertical);
    return;
  }
  // A continued part is one emit: the next part is marked again.
  struct ResetEvalState {
    // The destructor clears EvalState on every exit, including the invisible return and
    // exceptions.
    TfrStretcheable* view;
    ~ResetEvalState() {
      if (view != nullptr) view->EvalState = 0;
    }
  } reset{dynamic_cast<TfrStretcheable*>(&view)};
  SettleBandAlign(view, ScratchCanvas());
  view.OutputText = view.Memo;
  LoadBoundField(view);
  if (report_.OnBeforePrint) report_.OnBeforePrint(view.OutputText, &view);
  RunScript(view.ScriptCode);
  if (!view.Visible) return;
  const std::string tag = view.Tag;
  // Brackets in the tag are expanded only for this write, and the tag is restored on both paths.
  if (view.Tag.find('[') != std::string::npos) view.Tag = binding_->Resolver().ExpandBrackets(view.Tag);
  const int width = view.Width;
  // Bottom alignment uses the band's MaxHeight. Top is restored by PrintOne, not here.
  if (view.BandAlign == baBottom) view.Top = band->Top + band->MaxHeight - view.Height;
  else if (view.BandAlign == baTop) view.Top = band->Top;
  else if (view.BandAlign == baWidth && vertical != nullptr) view.Width = vertical->Width;
  auto write = [&] { WritePreparedObject(output_.WritableStreamOf(EngineState().PageIndex), view); };
  try {
    // A renderer registered for the class may wrap or replace the plain write it is handed.
    if (const TfrViewRenderer* r = FindViewRenderer(view.ClassName()); r != nullptr && r->Emit) r->Emit(view, write);
    else write();
  } catch (...) {
    view.Tag = tag;
    view.Width = width;
    throw;
  }
  view.Tag = tag;
  view.Width = width;
}

void TfrEngineRun::EmitMemo(TfrMemoView& memo, TfrBand* band, TfrBand* vertical) {
  SettleBandAlign(memo, ScratchCanvas());
  memo.FitOnly = true;
  // A memo already evaluated skips its script and text preparation.
  const bool evaluated = memo.EvalState == 1 || memo.EvalState == 2;
  if (!evaluated) {
    RunScript(memo.ScriptCode);
    PrepareMemoText(memo, false);
  }
  if (memo.Visible) {
    // Font and fill are saved because ApplyHighlight may change them for this write.
    const TfrFont font = memo.Font;
    const TColor fill = memo.FillColor;
    ApplyHighlight(memo);
    const bool continued = memo.EvalState == 2;
    if (continued) FitContinuedLines(memo);
    const std::string tag = memo.Tag;
    if (memo.Tag.find('[') != std::string::npos) {
      // Brackets are expanded with the display format set to zero; the format is restored even on
      // a throw.
      const std::int32_t format = memo.DisplayFormat;
      memo.DisplayFormat = 0;
      try {
        memo.Tag = binding_->Resolver().ExpandBrackets(memo.Tag);
      } catch (...) {
        memo.DisplayFormat = format;
        throw;
      }
      memo.DisplayFormat = format;
    }
    const std::uint8_t align = memo.BandAlign;
    const int width = memo.Width;
    if (align == baBottom) {
      memo.Top = band->Top + band->MaxHeight - memo.Height;
      // The written object carries no band alignment for bottom and width alignment; align
      // restores it below.
      memo.BandAlign = baNone;
    } else if (align == baTop) {
      memo.Top = band->Top;
    } else if (align == baWidth && vertical != nullptr) {
      memo.Width = vertical->Width;
      memo.BandAlign = baNone;
    }
    // With suppression, a memo whose joined text equals the last one written is skipped. For
    // example, two rows showing "A" write only the first.
    const bool suppress = (memo.Flags & flSuppress) != 0;
    std::string text;
    if (suppress)
      for (const std::string& line : memo.OutputText) text += line + "\r\n";
    if (!suppress || text != memo.LastPrintedText) {
      WritePreparedObject(output_.WritableStreamOf(EngineState().PageIndex), memo);
      if (suppress) memo.LastPrintedText = text;
    }
    if (continued) DropPrintedLines(memo);
    memo.Font = font;
    memo.FillColor = fill;
    memo.Tag = tag;
    memo.BandAlign = align;
    memo.Width = width;
  }
  // EvalState is cleared even for an invisible memo, so the next print evaluates it afresh.
  memo.EvalState = 0;
}

}  // namespace talven
