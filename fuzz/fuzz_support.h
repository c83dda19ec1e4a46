// What the fuzz targets share: the engine started once, as the program
// starts it, and a text cut into lines at "\n", as a template's lists hold
// them.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "report/start/engine_start.h"

namespace talven::fuzz {

inline void StartEngineOnce() {
  static const bool started = [] {
    StartReportEngine(nullptr);
    return true;
  }();
  (void)started;
}

// The PDF file of this process for a target: in memory (/dev/shm, where
// a file's sync costs nothing) or else in the temporary folder.
inline std::string ScratchPdfPath(const std::string& stem) {
  const char* dir = std::getenv("TMPDIR");
  if (::access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
  return std::string(dir != nullptr && *dir != 0 ? dir : "/tmp") + "/" + stem + "." + std::to_string(::getpid()) +
         ".pdf";
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace talven::fuzz
