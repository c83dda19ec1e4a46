/*
 * Keeps the current run context and a count of runs on, and switches both as TfrRunScope objects
 * are made and destroyed in nested order.
 */
#include "report/model/run_context.h"

namespace talven {

namespace {
TfrRunContext* current = nullptr;  // none: the process's context
int runsOn = 0;

TfrRunContext& ProcessRun() {
  static TfrRunContext context;
  return context;
}
}  // namespace

TfrRunContext& CurrentRun() { return current != nullptr ? *current : ProcessRun(); }

TfrRunScope::TfrRunScope(const TfrReport* report)
    : previous_(current), previousReport_(CurrentRun().Report), nested_(runsOn > 0) {
  ++runsOn;
  // A nested run of the same report changes nothing, so its destructor restores the values it
  // found.
  if (nested_ && previousReport_ == report) return;
  if (nested_) {
    own_ = std::make_unique<TfrRunContext>();
    own_->Progress = CurrentRun().Progress;
    current = own_.get();
  }
  CurrentRun().Report = report;
}

TfrRunScope::~TfrRunScope() {
  if (!own_) CurrentRun().Report = previousReport_;
  current = previous_;
  --runsOn;
}

}  // namespace talven
