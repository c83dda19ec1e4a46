/*
 * Keeps the process-wide list of export filters and drives one export run over a page source.
 * RunExport records the engine's document mode, current reports, filter and source in a RunState
 * and then points them at the run. OnBeforeExport and the options dialog may each decline the run.
 * Otherwise every page goes through the filter into an in-memory TfrStream, which is written to
 * the target file after EndDocument. StartExportEngine gives the preview the registry and
 * ExportWith through ReportActions.
 */
#include "report/export/export_filters.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <typeinfo>

#include "base/error.h"
#include "base/file_name.h"
#include "base/file_replace.h"
#include "base/text.h"
#include "report/export/export_progress.h"
#include "report/model/prepare_state.h"
#include "report/model/report.h"
#include "report/model/run_context.h"
#include "report/model/stream.h"
#include "report/pages/prepared_pages.h"
#include "report/pages/report_actions.h"

namespace talven {

namespace {

// A function-local static is built on first use, so a filter made during another file's static
// initialization still finds the registry ready.
std::vector<TfrExportFilterInfo>& Registry() {
  static std::vector<TfrExportFilterInfo> registry;
  return registry;
}

class PreparedPagesSource : public TfrExportSource {
 public:
  explicit PreparedPagesSource(TfrEMFPages& pages) : pages_(pages) {}
  int PageCount() override { return pages_.PageCount(); }
  void ExportPage(int index) override { pages_.ExportPage(index); }
  Paper PaperOf(int index) override {
    const TfrPreparedPage& p = pages_.PageAt(index);
    // A SheetOrientation of 1 counts as landscape; any other value counts as portrait.
    return Paper{p.Margins, p.SheetOrientation == 1};
  }

 private:
  TfrEMFPages& pages_;
};

// Puts the engine back as it was before the run, however the run ends.
struct RunState {
  // The members capture the engine's state when the RunState is built, so it must be declared
  // before the run changes anything, as RunExport does.
  TfrDocMode docMode = EngineState().DocMode;
  TfrReport* current = EngineState().CurrentReport;
  TfrReport* master = EngineState().MasterReport;
  TfrExportFilter* filter = CurrentExportFilter();
  TfrExportSource* source = CurrentRun().ExportSource;
  ~RunState() {
    EngineState().DocMode = docMode;
    EngineState().CurrentReport = current;
    EngineState().MasterReport = master;
    SetCurrentExportFilter(filter);
    CurrentRun().ExportSource = source;
  }
};

// A folder that cannot take the file fails the export before it starts;
// the user's file itself is not touched until the export is complete.
void CheckWritable(const std::filesystem::path& path) { ReplacingFile probe(path); }

void WriteStream(const std::filesystem::path& path, const TfrStream& stream) {
  // An empty stream leaves the file untouched, so a filter that puts nothing in Stream is not
  // overwritten here before OnAfterExport runs.
  if (stream.Size() == 0) return;
  WriteFileReplacing(path, std::string_view(stream.Bytes().data(), stream.Size()));
}

}  // namespace

bool RegisterExportFilter(TfrExportFilter& filter, const std::string& description, const std::string& mask) {
  auto& registry = Registry();
  for (const TfrExportFilterInfo& info : registry)
    if (typeid(*info.Filter) == typeid(filter) && info.FilterExt == mask) return false;
  if (static_cast<int>(registry.size()) >= kMaxExportFilters) return false;
  registry.push_back({&filter, description, mask});
  return true;
}

// The filter's own row goes: a filter of the same class that stays keeps
// its row, so the registry never points at a filter that is gone.
void UnregisterExportFilter(TfrExportFilter& filter) {
  auto& registry = Registry();
  // Only the row pointing at this very object is erased; std::next(it).base() is the forward
  // iterator to the same element.
  for (auto it = registry.rbegin(); it != registry.rend(); ++it)
    if (it->Filter == &filter) {
      registry.erase(std::next(it).base());
      return;
    }
}

const std::vector<TfrExportFilterInfo>& ExportFilters() { return Registry(); }

TfrExportSource* CurrentExportSource() { return CurrentRun().ExportSource; }

bool RunExport(TfrReport& report, TfrExportFilter& filter, const std::filesystem::path& path, TfrExportSource& source) {
  TfrRunScope scope(&report);
  // Declared after the scope, so it is destroyed first and puts the engine back before the run
  // scope ends.
  RunState restore;
  EngineState().DocMode = TfrDocMode::Printing;
  SetCurrentExportFilter(&filter);
  CurrentRun().ExportSource = &source;
  filter.FileName = PathToGbk(path);

  if (filter.OnBeforeExport) {
    bool goOn = true;
    filter.OnBeforeExport(filter.FileName, goOn);
    if (!goOn) return false;
  }
  // Any result but 1 ends the run before the file is probed or a stream is attached.
  if (filter.ShowOptions() != 1) return false;

  // The name the export goes to (OnBeforeExport may have changed it).
  const std::filesystem::path target = GbkToPath(filter.FileName);
  CheckWritable(target);
  TfrStream stream;
  filter.Stream = &stream;
  // The stream is a local, so Stream is cleared on every way out of the function.
  struct StreamGone {
    TfrExportFilter& f;
    ~StreamGone() { f.Stream = nullptr; }
  } streamGone{filter};
  try {
    EngineState().CurrentReport = &report;
    EngineState().MasterReport = &report;
    const int total = source.PageCount();
    filter.BeginDocument();
    // The loop checks Cancelled before each page, so a cancel stops after the current page, and
    // EndDocument still runs.
    report.Cancelled = false;
    RunPagesWithProgress(report, "正在处理页:"_gbk, total, [&](ExportPageProgress& progress) {
      progress.ProcessEvents();
      for (int i = 0; i < total && !report.Cancelled; ++i) {
        filter.BeginPage();
        source.ExportPage(i);
        progress.Report(i + 1);
        filter.EndPage();
      }
      filter.EndDocument();
    });
    WriteStream(target, stream);
    filter.Stream = nullptr;
    if (filter.OnAfterExport) filter.OnAfterExport(filter.FileName);
  } catch (...) {
    filter.Stream = nullptr;
    filter.AbortDocument();
    throw;
  }
  return true;
}

bool ExportWith(TfrReport& report, TfrExportFilter& filter, const std::filesystem::path& path) {
  PreparedPagesSource source(PreparedPagesOf(report));
  return RunExport(report, filter, path, source);
}

void StartExportEngine() {
  TfrReportActions& actions = ReportActions();
  // The entries are rebuilt on each call, so filters registered later are listed too.
  actions.ExportFilters = [] {
    std::vector<TfrExportFilterEntry> entries;
    for (const TfrExportFilterInfo& info : ExportFilters())
      entries.push_back({info.Filter, info.FilterDesc, info.FilterExt, info.Filter->Default});
    return entries;
  };
  actions.ExportWith = [](TfrReport& report, TfrExportFilter& filter, const std::filesystem::path& path) {
    // The bool result is dropped, so the preview cannot tell a declined run from a finished one.
    ExportWith(report, filter, path);
  };
}

}  // namespace talven
