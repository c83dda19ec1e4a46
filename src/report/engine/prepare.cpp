// Preparation: the passes, the pages of a pass, forming a template page into
// output pages, page and column breaks, the data loop.
#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/convert.h"
#include "base/error.h"
#include "base/rounding.h"
#include "base/text.h"
#include "base/ui.h"
#include "report/engine/band_engine.h"
#include "report/engine/datasets.h"
#include "report/engine/engine_run.h"
#include "report/expr/interpreter.h"
#include "report/expr/parser.h"
#include "report/expr/values.h"
#include "report/model/memo_view.h"
#include "report/model/run_context.h"
#include "report/pages/report_actions.h"
#include "report/render/canvas.h"
#include "report/render/paint.h"
#include "report/render/render_view.h"
#include "report/template/template.h"

namespace talven {

namespace {

// Null-tolerant: a missing band has no flags.
bool HasFlag(const TfrBand* band, std::uint16_t bit) { return band != nullptr && (band->Flags & bit) != 0; }

// Clears the text each memo of the band remembers as last printed, for when the band's counting
// starts again.
void ForgetPrintedTexts(TfrBand* band) {
  if (band == nullptr) return;
  for (TfrView* view : band->Objects)
    if (auto* memo = dynamic_cast<TfrMemoView*>(view)) memo->LastPrintedText.clear();
}
}  // namespace

// Runs nest: the constructor keeps the run that was active and becomes the active one, and the
// destructor puts the earlier run back.
TfrEngineRun::TfrEngineRun(TfrReport& report, TfrEMFPages& output, TfrProgressWindow& progress)
    : report_(report), output_(output), progress_(progress), previous_(CurrentRun().ActiveRun) {
  CurrentRun().ActiveRun = this;
}

TfrEngineRun::~TfrEngineRun() { CurrentRun().ActiveRun = previous_; }

TfrEngineRun* TfrEngineRun::Active() { return CurrentRun().ActiveRun; }

// ---- geometry of a page -----------------------------------------------

int TfrEngineRun::TopMargin(const TfrPage& page) const {
  // Margins count only with KeepMargins; a margin of 0 means the printer's own offset.
  if (!page.KeepMargins) return 0;
  return page.TopMargin != 0 ? page.TopMargin : page.PrinterMetrics.OffsetYUnits;
}

int TfrEngineRun::LeftMargin(const TfrPage& page) const {
  if (!page.KeepMargins) return 0;
  return page.LeftMargin != 0 ? page.LeftMargin : page.PrinterMetrics.OffsetXUnits;
}

int TfrEngineRun::BottomLimit(const TfrPage& page) const {
  const TfrPrinterMetrics& m = page.PrinterMetrics;
  // Sheet height comes from the printer metrics, else from the paper height in tenths.
  const int sheet = m.PaperHeightUnits != 0 ? m.PaperHeightUnits : TenthsToUnits(page.PaperHeight);
  // A damaged template's margins may be anything: the sums do not wrap.
  std::int64_t limit = sheet;
  if (page.KeepMargins) {
    // Example: a sheet of 3000 units with a bottom margin of 200 gives 2800; a printable page
    // footer 100 high lowers that to 2700 while printing. Saturated32 clamps values outside 32
    // bits.
    if (page.BottomMargin != 0) limit = std::int64_t{sheet} - page.BottomMargin;
    else if (m.PrintHeightUnits != 0) limit = std::int64_t{m.OffsetYUnits} + m.PrintHeightUnits;
  }
  const TfrBand* footer = page.KindBands[btPageFooter];
  if (EngineState().DocMode == TfrDocMode::Printing && Printable(footer)) limit -= footer->Height;
  return Saturated32(limit);
}

bool TfrEngineRun::Printable(const TfrBand* band) {
  // A band can print when it has a band view, or when it is a btNone band holding objects.
  return band != nullptr && (band->BandView != nullptr || (band->Kind == btNone && !band->Objects.empty()));
}

bool TfrEngineRun::IsDataBand(const TfrBand* band) {
  return band != nullptr &&
         (band->Kind == btMasterData || band->Kind == btDetailData || band->Kind == btSubDetailData);
}

void TfrEngineRun::RunScript(const TfrStrings& code) {
  if (!code.empty()) EngineInterpreter().RunScript(code);
}

void TfrEngineRun::RunPageScript(TfrPage& page) {
  if (page.PageScript.empty()) return;
  // The script is compiled once and cached in PageScriptCode; compile errors are collected here
  // but not used.
  if (page.PageScriptCode.empty()) {
    std::vector<std::string> errors;
    EngineInterpreter().CompileScript(page.PageScript, page.PageScriptCode, errors);
  }
  RunScript(page.PageScriptCode);
}

// ---- PrepareReport ----------------------------------------------------

bool TfrEngineRun::Prepare() {
  PrepareState& state = EngineState();
  report_.SelectPrinterByName(report_.PrinterName);
  state.DocMode = TfrDocMode::Printing;
  state.RunDate = Date();
  state.RunTime = Time();
  // Band-aligned objects are settled once, before any pass, against a scratch canvas.
  for (const auto& page : report_.TemplatePages)
    for (const auto& view : page->ObjectList)
      if (view->BandAlign != baNone) SettleBandAlign(*view, ScratchCanvas());

  state.CurrentPage = nullptr;
  state.CurrentBand = nullptr;
  report_.PrepareWarnings.clear();
  CurrentRun().Warnings.clear();
  if (!report_.ReadWarning.empty()) EngineWarning(report_.ReadWarning);
  state.MasterReport = state.CurrentReport = &report_;
  twoPass_ = report_.TwoPass;
  binding_ = std::make_unique<TfrReportBinding>(report_);

  // The template is written out before the run and read back after it, so whatever the passes and
  // scripts change in the template is undone. The run's bands are cleared first.
  TfrStream snapshot;
  WriteTemplate(report_, snapshot, TfrWriteOptions{report_.Info.InfoModified});

  bool result = false;
  try {
    if (report_.OnBeginDoc) report_.OnBeginDoc();
    result = RunPasses(false);
    if (report_.OnEndDoc) report_.OnEndDoc();
  } catch (const std::exception& e) {
    Recover(e);
    result = false;
  }

  // The error state is copied before the template is read back and set again afterwards, so the
  // run's error outlives the reload.
  const bool error = state.ErrorFlag;
  const std::string errorText = state.ErrorText;
  for (const auto& page : report_.TemplatePages) page->BandList.clear();
  snapshot.Seek(0);
  ReadTemplate(report_, snapshot);
  state.ErrorFlag = error;
  state.ErrorText = errorText;
  // BuildStep switches report_.TwoPass off for the final pass; this restores the template's
  // setting even when an exception left it off.
  report_.TwoPass = twoPass_;

  report_.InFinalPass = false;
  if (state.StopRequested) result = false;
  // On an error, output is cleared and a message box shows the error text; on a stop request,
  // output is only cleared.
  if (error) {
    result = false;
    state.DocMode = TfrDocMode::Designing;
    CurrentUi().MessageBox(errorText, "错误"_gbk, MB_OK | MB_ICONERROR);
    output_.Clear();
  } else if (state.StopRequested) {
    output_.Clear();
  }
  state.PreparatoryPass = false;
  state.CurrentBand = nullptr;
  state.CurrentObject = nullptr;
  state.CurrentPage = nullptr;
  binding_.reset();
  report_.PrepareWarnings = CurrentRun().Warnings;
  return result;
}

// An error outside the printing of objects (a dataset, a band or page
// script, a template that cannot be laid out): reported as errors of objects
// are, after the bands have been taken down.
void TfrEngineRun::Recover(const std::exception& e) {
  // Each cleanup step has its own try, so one failure does not skip the rest.
  ReportError(e);
  for (const auto& page : report_.TemplatePages) {
    try {
      DoneReport(*page);
    } catch (const std::exception&) {
      // Releasing the datasets of a failed run: its first error is the one
      // the user sees.
    }
  }
  try {
    if (report_.Dataset() != nullptr && report_.ReportType == rtMultiple) report_.Dataset()->Exit();
  } catch (const std::exception&) {
  }
  try {
    if (report_.OnEndDoc) report_.OnEndDoc();
  } catch (const std::exception&) {
  }
}

// For a two-pass report, the preparatory pass runs first. BuildStep then calls RunPasses(true)
// with TwoPass off, so the final pass runs inside the same modal window; with
// finalAfterPreparatory only the label changes.
bool TfrEngineRun::RunPasses(bool finalAfterPreparatory) {
  PrepareState& state = EngineState();
  report_.Cancelled = false;
  state.StopRequested = false;
  state.PreparatoryPass = false;
  report_.InFinalPass = true;
  output_.Clear();
  std::string caption = "正在准备报表"_gbk;
  if (!report_.Title.empty()) caption += " - " + report_.Title;
  // No progress window is used when an OnProgress handler exists or ShowProgress is off.
  const bool direct = static_cast<bool>(report_.OnProgress) || !report_.ShowProgress;

  bool ok = true;
  if (report_.TwoPass) {
    state.PreparatoryPass = true;
    report_.InFinalPass = false;
    labelPrefix_ = "进行第一次处理:"_gbk;
    if (direct) {
      BuildStep();
    } else {
      progress_.SetCaption(caption);
      progress_.SetLabel(labelPrefix_ + " 1");
      windowShown_ = true;
      ok = progress_.RunModal([this] { BuildStep(); });
      windowShown_ = false;
    }
  } else {
    labelPrefix_ = "正在处理页:"_gbk;
    if (direct || finalAfterPreparatory) {
      if (!direct) progress_.SetLabel(labelPrefix_ + " 1");
      BuildStep();
    } else {
      progress_.SetCaption(caption);
      progress_.SetLabel(labelPrefix_ + " 1");
      state.TotalPages = 0;
      windowShown_ = true;
      ok = progress_.RunModal([this] { BuildStep(); });
      windowShown_ = false;
    }
  }
  // False when the modal window reports failure or the report was cancelled.
  return ok && !report_.Cancelled;
}

void TfrEngineRun::BuildStep() {
  PrepareState& state = EngineState();
  BuildPages();
  if (report_.InFinalPass) {
    // After the final pass, the window closes with success unless the report was cancelled.
    if (windowShown_) progress_.Close(!report_.Cancelled);
    return;
  }
  // The preparatory pass's page count becomes TotalPages, which Progress shows as the total in the
  // final pass's label.
  state.TotalPages = output_.PageCount();
  report_.TwoPass = false;
  if (report_.Cancelled) {
    output_.Clear();
    if (windowShown_) progress_.Close(false);
  } else {
    RunPasses(true);
  }
  report_.TwoPass = true;
}

// An OnProgress handler takes the place of the progress window entirely.
void TfrEngineRun::Progress(int n) {
  if (report_.OnProgress) {
    report_.OnProgress(n);
    return;
  }
  if (!report_.ShowProgress) return;
  std::string label = labelPrefix_ + " " + IntToStr(n);
  if (twoPass_ && !EngineState().PreparatoryPass)
    label += " " + "从"_gbk + " " + IntToStr(EngineState().TotalPages);
  progress_.SetLabel(label);
  progress_.ProcessEvents();
}

// ---- BuildPages -------------------------------------------------------

void TfrEngineRun::BuildPages() {
  PrepareState& state = EngineState();
  progress_.ProcessEvents();
  report_.Rebuildable = true;
  state.DocMode = TfrDocMode::Printing;
  state.CurrentReport = &report_;
  report_.Dictionary.Cache.clear();
  state.ErrorFlag = false;
  state.ErrorText.clear();
  state.PageIndex = 0;
  state.AppendMode = false;
  pageRuns_.clear();

  // A multiple report repeats every page once per record of the report's dataset; the do-while
  // below walks those records.
  TfrDataset* multi = report_.ReportType == rtMultiple ? report_.Dataset() : nullptr;
  if (multi != nullptr) {
    multi->Init();
    multi->First();
  }
  // On the final pass of two, the hook objects, SubreportOnly marks and the stop request kept from
  // the first pass stay as they are.
  if (!FinalOfTwo()) {
    state.HookObjects.clear();
    for (const auto& page : report_.TemplatePages) page->SubreportOnly = false;
    state.StopRequested = false;
  }
  // Dialog pages run before any report page; one that asks to stop skips the report pages.
  for (const auto& page : report_.TemplatePages) {
    if (page->Type != ptDialog) continue;
    InitPage(*page);
    if (state.StopRequested) break;
  }
  if (!state.StopRequested) {
    for (const auto& page : report_.TemplatePages)
      if (page->Type == ptReport) InitPage(*page);
    // Fields are bound and aggregates registered only once per preparation, not again on the final
    // pass of two.
    if (!FinalOfTwo())
      for (const auto& page : report_.TemplatePages)
        if (page->Type == ptReport && !report_.Cancelled) {
          state.CurrentPage = page.get();
          BindFields(*page);
          RegisterAggregates(*page);
        }

    const int count = report_.TemplatePages.Count();
    do {
      Progress(state.PageIndex + 1);
      for (int j = 0; j < count && !report_.Cancelled; ++j) {
        TfrPage& page = report_.TemplatePages[j];
        state.CurrentPage = &page;
        // A hidden page still runs its page script; a visible page runs its script in FormPage.
        if (!page.Visible) RunPageScript(page);
        if (page.SubreportOnly || page.Type != ptReport || !page.Visible) continue;
        page.RecordMode = 0;
        FormPage(page);
        // When the next template page prints onto the previous one, the index is taken back by one
        // so it continues on the same output page. Otherwise the index restarts at the number of
        // output pages.
        state.AppendMode = j + 1 < count && report_.TemplatePages[j + 1].PrintToPrevPage;
        if (state.AppendMode) {
          state.PageIndex -= 1;
        } else {
          state.PageIndex = output_.PageCount();
          Progress(state.PageIndex);
        }
      }
      Progress(state.PageIndex);
      if (multi == nullptr) break;
      multi->Next();
    } while (!report_.Cancelled && !multi->Eof());
  }

  // Report pages are taken down before dialog pages.
  for (const auto& page : report_.TemplatePages)
    if (page->Type == ptReport) DoneReport(*page);
  for (const auto& page : report_.TemplatePages)
    if (page->Type == ptDialog) DoneReport(*page);
  if (multi != nullptr) multi->Exit();
}

void TfrEngineRun::InitPage(TfrPage& page) {
  PrepareState& state = EngineState();
  // On the final pass of two, the first pass's bands are reused instead of rebuilt: datasets are
  // rewound, accumulators restarted and memo texts forgotten.
  if (FinalOfTwo()) {
    if (page.Type == ptReport) {
      for (const auto& view : page.ObjectList)
        if (auto* memo = dynamic_cast<TfrMemoView*>(view.get())) memo->LastPrintedText.clear();
      for (const auto& band : page.BandList) {
        if (band->BandDataset != nullptr) band->BandDataset->First();
        // The first pass's sums would otherwise be counted again: a summary
        // or page footer starts again only after it printed.
        RestartAccumulators(*band);
      }
    }
    page.Prepared = true;
    return;
  }
  if (page.Type == ptDialog) {
    // Dialog pages have no controls here: showing one is running its script;
    // a modal result of cancel stops the report.
    state.CurrentPage = &page;
    page.ModalResult = 0;
    RunPageScript(page);
    if (page.ModalResult == IDCANCEL) state.StopRequested = true;
  } else {
    BuildBands(page);
    // Page position and cross-tab column count from 1.
    page.PagePosition = 1;
    page.CrossColumn = 1;
  }
  page.Prepared = true;
}

void TfrEngineRun::DoneReport(TfrPage& page) {
  // Nothing is taken down after the preparatory pass, so the final pass can reuse the bands.
  if (EngineState().PreparatoryPass) return;
  if (page.Prepared && page.Type == ptReport) {
    for (const auto& view : page.ObjectList)
      if (auto* bandView = dynamic_cast<TfrBandView*>(view.get())) bandView->RuntimeBand = nullptr;
    // Band views stop pointing at run-time bands and the page forgets its bands before the
    // datasets are released; the bands are destroyed when the local vector ends.
    std::vector<std::unique_ptr<TfrBand>> bands = std::move(page.BandList);
    page.BandList.clear();
    page.KindBands = {};
    for (auto& band : bands) band->ReleaseDatasets();
  }
  page.Prepared = false;
}

// ---- FormPage ---------------------------------------------------------

void TfrEngineRun::FormPage(TfrPage& page) {
  PrepareState& state = EngineState();
  pageFresh_ = false;
  // Without PrintIfEmpty, the page is skipped when its master data has no records, and an error
  // while checking counts as empty. An appended page that prints nothing gives back the index
  // BuildPages took away.
  if (!report_.PrintIfEmpty) {
    bool empty = true;
    try {
      if (TfrDataset* data = page.KindBands[btMasterData]->BandDataset; data != nullptr) {
        data->First();
        empty = data->Eof();
      }
    } catch (const std::exception&) {
      empty = true;
    }
    if (empty) {
      if (state.AppendMode) state.PageIndex += 1;
      return;
    }
  }
  page.NoRepeatHeaders = false;
  // Only with RecordMode 0 does FormPage open and close an output page; otherwise it runs just the
  // data loop, which records First and Next actions instead of counting lines.
  if (page.RecordMode == 0) {
    RunPageScript(page);
    // An appended page whose predecessor ended at its bottom has no room there, so it starts a new
    // output page.
    if (state.AppendMode && state.SavedPrintY == state.SavedBottomY) {
      state.AppendMode = false;
      state.AppendFooterPrinted = false;
      state.PageIndex = output_.PageCount();
    }
    // An appended page keeps the previous page's bottom when that page's footer is already on the
    // sheet.
    page.BottomY = state.AppendMode && state.AppendFooterPrinted ? state.SavedBottomY : BottomLimit(page);
    page.PageColumn = 0;
    page.ColumnX = LeftMargin(page);
    if (state.AppendMode) {
      page.PrintY = state.SavedPrintY;
    } else {
      output_.AppendPage(page);
      page.PrintY = TopMargin(page);
      PrintBand(page.KindBands[btOverlay]);
      PrintBand(page.KindBands[btNone]);
    }
    const int pages = output_.PageCount();
    // If the title itself broke onto a new page, NewPage has already printed the headers, so they
    // are printed here only while the page count is unchanged.
    if (!report_.OnManualBuild) PrintBand(page.KindBands[btReportTitle]);
    if (output_.PageCount() == pages) {
      TfrBand* header = page.KindBands[btPageHeader];
      if (Printable(header) && HasFlag(header, flBandOnFirstPage)) PrintBand(header);
      PrintBand(page.KindBands[btColumnHeader]);
    }
  }
  if (!report_.OnManualBuild && !report_.Cancelled) DataLoop(1);

  if (page.RecordMode == 0 && !report_.Cancelled) {
    if (report_.OnManualBuild) {
      report_.OnManualBuild(&page);
    } else {
      // NoRepeatHeaders keeps a break during the summary from printing the column footer again or
      // repeating group headers (NewPage and NewColumn check it). The footer's height is zeroed
      // while the summary prints and then restored.
      page.NoRepeatHeaders = true;
      TfrBand* columnFooter = page.KindBands[btColumnFooter];
      PrintBand(columnFooter);
      const int height = columnFooter->Height;
      columnFooter->Height = 0;
      PrintBand(page.KindBands[btReportSummary]);
      columnFooter->Height = height;
      page.NoRepeatHeaders = false;
    }
    // After a multi-column page, the saved position is the bottom limit rather than the last
    // column's Y.
    state.SavedPrintY = page.PageColumn > 0 ? BottomLimit(page) : page.PrintY;
    state.SavedBottomY = page.BottomY;
    page.PageColumn = 0;
    page.ColumnX = LeftMargin(page);
    const int p = state.PageIndex;
    state.AppendFooterPrinted = false;
    TfrBand* footer = page.KindBands[btPageFooter];
    // Setting flBandOnFirstPage for the moment lets PrintFinishedFooters print the footer even on
    // page 0; the flags are put back afterwards.
    if (!report_.OnManualBuild &&
        ((p == 0 && HasFlag(footer, flBandOnFirstPage)) || HasFlag(footer, flBandOnLastPage))) {
      const std::uint16_t flags = footer->Flags;
      footer->Flags |= flBandOnFirstPage;
      PrintFinishedFooters();
      footer->Flags = flags;
      // An appended page later sees that the footer is already on the sheet, and
      // PrintFinishedFooters skips it.
      state.AppendFooterPrinted = Printable(footer);
    }
    if (report_.OnEndPage) report_.OnEndPage(state.PageIndex);
    if (state.MasterReport != nullptr && state.MasterReport != &report_ && state.MasterReport->OnEndPage)
      state.MasterReport->OnEndPage(state.PageIndex);
    state.PageIndex = p + 1;
  }
  page.LastPrintedBand = nullptr;
}

void TfrEngineRun::PrintFinishedFooters() {
  PrepareState& state = EngineState();
  TfrPage& page = Page();
  page.PageColumn = 0;
  page.ColumnX = LeftMargin(page);
  TfrBand* footer = page.KindBands[btPageFooter];
  // Each output page from PageIndex up to the page count gets OnEndPage and the footer. Example:
  // index 2 with 5 pages handles pages 2, 3 and 4, then the index becomes 5. Page 0 is skipped
  // unless the footer has flBandOnFirstPage.
  if (state.PageIndex > 0 || HasFlag(footer, flBandOnFirstPage)) {
    for (; state.PageIndex < output_.PageCount(); ++state.PageIndex) {
      if (state.AppendMode && state.AppendFooterPrinted) continue;
      if (report_.OnEndPage) report_.OnEndPage(state.PageIndex);
      if (state.MasterReport != nullptr && state.MasterReport != &report_ && state.MasterReport->OnEndPage)
        state.MasterReport->OnEndPage(state.PageIndex);
      PrintBand(footer);
    }
  }
  state.PageIndex = output_.PageCount();
}

// A break started in the middle of printing a band prints other bands
// (footers, headers); afterwards the band that was printing is current again,
// so that its objects read its record, line number and totals.
TfrEngineRun::BreakScope::BreakScope(TfrEngineRun& run)
    : run_(run), band_(EngineState().CurrentBand), object_(EngineState().CurrentObject) {
  // breakDepth_ counts nested breaks, since a break can start another one.
  ++run_.breakDepth_;
}

TfrEngineRun::BreakScope::~BreakScope() {
  --run_.breakDepth_;
  EngineState().CurrentBand = band_;
  EngineState().CurrentObject = object_;
}

// Order matters here: the column footer and finished page footers close the old page before the
// new one is appended, and the headers then print from its top margin.
void TfrEngineRun::NewPage() {
  PrepareState& state = EngineState();
  TfrPage& page = Page();
  BreakScope scope(*this);
  Progress(state.PageIndex + 1);
  if (!page.NoRepeatHeaders) PrintBand(page.KindBands[btColumnFooter]);
  PrintFinishedFooters();
  page.BottomY = BottomLimit(page);
  output_.AppendPage(page);
  state.AppendMode = false;
  PrintBand(page.KindBands[btOverlay]);
  page.PrintY = TopMargin(page);
  PrintBand(page.KindBands[btPageHeader]);
  PrintBand(page.KindBands[btColumnHeader]);
  pageFresh_ = true;
}

void TfrEngineRun::NewColumn(TfrBand* band) {
  TfrPage& page = Page();
  BreakScope scope(*this);
  // Example: with 2 columns each 900 wide and a gap of 50, column 0 at X moves to column 1 at
  // X+950. From the last column, a new page starts instead.
  if (page.PageColumn < page.Columns - 1) {
    PrintBand(page.KindBands[btColumnFooter]);
    page.PageColumn += 1;
    page.ColumnX += page.ColumnWidth + page.ColumnGap;
    page.PrintY = page.ColumnTopY;
    PrintBand(page.KindBands[btColumnHeader]);
  } else {
    NewPage();
  }
  // Group headers above the band that ask to repeat are printed again with RepeatMode on, then the
  // data band's own header if it repeats.
  for (TfrBand* group = page.KindBands[btGroupHeader]; group != nullptr && group != band; group = group->NextBand) {
    group->RepeatMode = true;
    if (HasFlag(group, flBandRepeatHeader) && !page.NoRepeatHeaders) PrintBand(group);
    group->RepeatMode = false;
  }
  if (IsDataBand(band) && HasFlag(band->HeaderLink, flBandRepeatHeader)) PrintBand(band->HeaderLink);
  pageFresh_ = true;
}

// ---- the data loop ----------------------------------------------------

void TfrEngineRun::Flush(TfrPageRun& run) {
  // Pending is emptied before printing, so anything queued while these bands print starts a new
  // list and no band prints twice.
  std::vector<TfrBand*> bands;
  bands.swap(run.pending);
  for (TfrBand* band : bands)
    if (Printable(band)) PrintBand(band);
}

// Headers, group headers and the data band wait in pending and print only once something below
// them prints. A nested level that finds records flushes its parents first. If a master's entry is
// still pending after its details ran, the master had no detail records, so it is dropped unless
// PrintIfSubsetEmpty.
void TfrEngineRun::DataLoop(int level) {
  TfrPage& page = Page();
  TfrPageRun& run = RunOf(page);
  int deepest = 1;
  // The deepest level is the lowest one with a printable data band; on that level each record
  // flushes at once.
  if (Printable(page.KindBands[btSubDetailData])) deepest = 3;
  else if (Printable(page.KindBands[btDetailData])) deepest = 2;

  for (TfrBand* band = page.KindBands[static_cast<std::size_t>(kDataKinds[level - 1])]; band != nullptr;
       band = band->NextBand) {
    TfrDataset* data = band->BandDataset;
    if (data == nullptr) continue;
    data->First();
    // With RecordMode 1, the rewind is recorded as an action instead of resetting the line
    // counters.
    if (page.RecordMode == 1) {
      run.actions.push_back({TfrBandAction::First, band});
    } else {
      band->LineNo = 1;
      ForgetPrintedTexts(band);
      band->LineThroughNo = 1;
    }
    for (TfrBand* group = band->GroupHead; group != nullptr; group = group->NextGroup) {
      group->LineNo = 0;
      group->LineThroughNo = 0;
      ForgetPrintedTexts(group);
    }
    // A dataset with no records prints neither header, groups nor footer.
    if (data->Eof()) continue;

    if (band->HeaderLink != nullptr) run.pending.push_back(band->HeaderLink);
    for (TfrBand* group = band->GroupHead; group != nullptr; group = group->NextGroup) {
      ++group->LineNo;
      ++group->LineThroughNo;
      run.pending.push_back(group);
    }
    if (band->FooterLink != nullptr) ResetAggregates(band->FooterLink);

    while (!report_.Cancelled) {
      if (data->Eof()) break;
      run.pending.push_back(band);
      if (band->PrintIfSubsetEmpty) Flush(run);
      bool printed = true;
      if (level < deepest) {
        DataLoop(level + 1);
        if (!run.pending.empty()) {
          if (band->PrintIfSubsetEmpty) {
            Flush(run);
          } else {
            run.pending.pop_back();
            printed = false;
          }
        }
      } else {
        Flush(run);
      }
      data->Next();

      TfrBand* broken = nullptr;
      // After moving on, the first group whose expression now gives a different value, or which
      // has no value yet, breaks; at Eof the first group breaks. Example: groups by country then
      // city, with the city changing, break at the city group.
      for (TfrBand* group = band->GroupHead; group != nullptr; group = group->NextGroup) {
        if (data->Eof() || group->GroupValue.IsUnassigned() ||
            VarCompare(EngineParser().EvaluatePostfix(group->GroupExpr), group->GroupValue) != 0) {
          broken = group;
          break;
        }
      }
      if (broken != nullptr) {
        bool steppedBack = true;
        // The data set steps back so the footers read the last record of the finished group. If
        // Prior fails, it is not stepped forward again either.
        if (!data->Eof()) {
          try {
            data->Prior();
          } catch (const std::exception&) {
            steppedBack = false;
          }
        }
        // Footers of the groups inside the broken one go first, innermost first, then the broken
        // group's own footer.
        for (TfrBand* group = band->GroupTail; group != nullptr && group != broken; group = group->PrevGroup) {
          if (group->FooterLink != nullptr) {
            run.pending.push_back(group->FooterLink);
            group->FooterLink->LineNo = 0;
          }
          group->LineNo = 0;
          ForgetPrintedTexts(group);
        }
        if (broken->FooterLink != nullptr) run.pending.push_back(broken->FooterLink);
        Flush(run);
        if (!data->Eof()) {
          // Back on the new record, the broken group and every group inside it queue their headers
          // again with their counts raised.
          if (steppedBack) data->Next();
          if (broken->FormNewPage && broken->Visible) NewPage();
          for (TfrBand* group = broken; group != nullptr; group = group->NextGroup) {
            ++group->LineNo;
            ++group->LineThroughNo;
            run.pending.push_back(group);
          }
          band->LineNo = 0;
          ForgetPrintedTexts(band);
        }
      }
      // Line and position counters advance only for a record that printed.
      if (page.RecordMode == 1) {
        run.actions.push_back({TfrBandAction::Next, band});
      } else if (printed) {
        ++page.PagePosition;
        ++band->LineThroughNo;
        ++band->LineNo;
        if (!data->Eof() && band->FormNewPage && band->Visible) NewPage();
      }
    }
    // If something is still waiting, its last entry is dropped and no footer prints; otherwise the
    // band's footer closes its records.
    if (!run.pending.empty()) run.pending.pop_back();
    else PrintBand(band->FooterLink);
  }
}

// ---- entry points -----------------------------------------------------

void TfrEngineRun::ShowBandByName(std::string_view name) {
  // Does nothing outside a page being formed.
  if (EngineState().CurrentPage == nullptr) return;
  for (TfrBand* first : Page().KindBands)
    for (TfrBand* band = first; band != nullptr; band = band->NextBand)
      if (band->BandView != nullptr && SameText(band->BandView->Name, name)) {
        PrintBand(band);
        return;
      }
}

void ShowBandByName(std::string_view name) {
  if (TfrEngineRun* run = TfrEngineRun::Active()) run->ShowBandByName(name);
}

// Installs PrepareReport as the report's prepare action.
void StartBandEngine() { ReportActions().PrepareReport = [](TfrReport& report) { return PrepareReport(report); }; }

namespace {

// The engine-wide hooks one preparation installs (band printing, events
// while scripts run, data sources changed by scripts, the parser's
// callbacks), each put back as the run found it when the scope ends, however
// the run ends. The hooks the engine
// parts install once at their start are in place before the scope is taken,
// so that it keeps them too.
class PreparationHooks {
 public:
  // The current hooks and parser callbacks are copied before being replaced, and the destructor
  // moves them back.
  explicit PreparationHooks(TfrReport& report)
      : report_(ReportHooks()),
        engine_(Hooks()),
        value_(EngineParser().OnGetValue),
        function_(EngineParser().OnFunction) {
    ReportHooks().ShowBand = [](TfrBand& band) {
      if (TfrEngineRun* active = TfrEngineRun::Active()) active->PrintBand(&band);
    };
    // A long-running script lets the progress window's events run, so that
    // its cancel button can stop the script too.
    ReportHooks().ProcessMessages = [] { CurrentProgressWindow().ProcessEvents(); };
    // A script that changes a band's data source has the text resolved against this report.
    Hooks().BandDataSourceChanged = [&report](TfrBand& band, const std::string& text) {
      SetBandDataSource(band, report, text);
    };
  }
  ~PreparationHooks() {
    ReportHooks() = std::move(report_);
    Hooks() = std::move(engine_);
    EngineParser().OnGetValue = std::move(value_);
    EngineParser().OnFunction = std::move(function_);
  }
  PreparationHooks(const PreparationHooks&) = delete;
  PreparationHooks& operator=(const PreparationHooks&) = delete;

 private:
  TfrReportHooks report_;
  EngineHooks engine_;
  // The parser's callbacks, which the run binds to the report while it runs.
  decltype(TfrParser::OnGetValue) value_;
  decltype(TfrParser::OnFunction) function_;
};

}  // namespace

bool PrepareReport(TfrReport& report) {
  StartRenderEngine();
  StartExpressionEngine();
  TfrRunScope scope(&report);
  // Objects are destroyed in reverse: the run first gives back the active run, then the hooks are
  // restored, then the run scope ends.
  PreparationHooks hooks(report);
  TfrEngineRun run(report, PreparedPagesOf(report), CurrentProgressWindow());
  return run.Prepare();
}

}  // namespace talven
