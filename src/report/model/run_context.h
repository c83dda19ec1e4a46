// What one run of the engine owns: a preparation, the drawing of a prepared
// page, a print or an export. The engine's accessors (EngineState(),
// TfrEngineRun::Active(), CurrentProgressWindow(), CurrentExportFilter(),
// CurrentExportSource(), ScratchCanvas(), LayoutLines(), EngineWarning())
// read the current run's context, so that a run started while another is on
// (a preview drawing its page while a second report prepares, a preparation
// started from a window while another's progress window lets events run)
// neither sees nor leaves behind any of the other's state.
//
// The first run works in the process's own context, as the engine always
// did: what it leaves (its error, its pages' count, the document mode) stays
// for its caller and for the tools that read the state between runs. A run
// of another report that starts while one is on gets a context of its own,
// which goes when it ends; the run it interrupted finds its own as it left
// it. A run of the same report (a print run drawing its pages) joins it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/model/prepare_state.h"
#include "report/model/stream.h"

namespace talven {

class Canvas;
class TfrEngineRun;
class TfrExportFilter;
class TfrExportSource;
class TfrProgressWindow;
class TfrReport;

struct TfrRunContext {
  // The report of the run that is on, or none (pages without a report).
  const TfrReport* Report = nullptr;
  PrepareState State;
  // The preparation running in this context, or none.
  TfrEngineRun* ActiveRun = nullptr;
  // The progress window the caller installed; none: the headless one.
  TfrProgressWindow* Progress = nullptr;
  // The filter and the source of the export that runs, or none.
  TfrExportFilter* ExportFilter = nullptr;
  TfrExportSource* ExportSource = nullptr;
  // The measuring canvas, made when first asked for, and the lines of the
  // last memo layout.
  std::shared_ptr<Canvas> Scratch;
  TfrStrings LayoutLines;
  // What the run printed short of its template or data, in the order said,
  // each once: a template read only in part, a band cut at the page's
  // end, data a barcode cannot hold.
  std::vector<std::string> Warnings;
};

// The context of the run that is on; between runs, the process's.
TfrRunContext& CurrentRun();

// Held for the length of a run of the report: a context of its own while a
// run of another report is on (it inherits the installed progress window
// and starts idle), else the one it finds.
class TfrRunScope {
 public:
  explicit TfrRunScope(const TfrReport* report);
  ~TfrRunScope();
  TfrRunScope(const TfrRunScope&) = delete;
  TfrRunScope& operator=(const TfrRunScope&) = delete;
  // Whether the run has a context of its own.
  bool Own() const { return own_ != nullptr; }

 private:
  TfrRunContext* previous_;
  const TfrReport* previousReport_;
  bool nested_;
  std::unique_ptr<TfrRunContext> own_;
};

}  // namespace talven
