#include "report/engine/progress.h"

#include <unistd.h>

#include <cstdio>

#include "base/text.h"
#include "report/model/run_context.h"

namespace talven {

void HeadlessProgress::SetCaption(const std::string& caption) {
  if (quiet_) return;
  std::fprintf(stderr, "%s\n", GbkToUtf8(caption).c_str());
}

// A label overwrites the last one on a terminal; in a log or a pipe the
// carriage returns would run every page's label into one line, so there only
// the captions are written.
void HeadlessProgress::SetLabel(const std::string& label) {
  static const bool terminal = ::isatty(2) == 1;
  if (quiet_ || !shown_ || !terminal) return;
  std::fprintf(stderr, "\r%s", GbkToUtf8(label).c_str());
  wrote_ = true;
}

bool HeadlessProgress::RunModal(const std::function<void()>& job) {
  ok_ = true;
  const bool outer = !shown_;
  shown_ = true;
  try {
    job();
  } catch (...) {
    if (outer) shown_ = false;
    if (wrote_ && !quiet_) std::fputc('\n', stderr);
    wrote_ = false;
    throw;
  }
  if (outer) shown_ = false;
  if (wrote_ && !quiet_) std::fputc('\n', stderr);
  wrote_ = false;
  return ok_;
}

TfrProgressWindow& CurrentProgressWindow() {
  static HeadlessProgress onStderr(false);
  TfrProgressWindow* installed = CurrentRun().Progress;
  return installed != nullptr ? *installed : onStderr;
}

void SetProgressWindow(TfrProgressWindow* window) { CurrentRun().Progress = window; }

ProgressWindowScope::ProgressWindowScope(TfrProgressWindow& window) : previous_(CurrentRun().Progress) {
  CurrentRun().Progress = &window;
}
ProgressWindowScope::~ProgressWindowScope() { CurrentRun().Progress = previous_; }

}  // namespace talven
