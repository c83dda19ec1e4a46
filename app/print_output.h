// The files talven print writes: a prepared report, a PDF or a workbook,
// each put in place of its name only when complete.
#pragma once

#include <string>

#include "app/command.h"

namespace talven {
class TfrReport;
}

namespace talven::app {

enum class OutputKind { Prepared, Pdf, Workbook };

// Writes the prepared report to out (UTF-8); every writer goes through the
// base's replacing file, so a failure or a kill leaves nothing there (and an
// older file of that name untouched).
void WriteOutput(TfrReport& report, OutputKind kind, const std::string& out);

// talven print for many centres: --centres, --city, --province or --all
// into --out-dir (print_batch.cpp); also its worker processes (--worker).
bool IsBatchPrint(const Options& options);
int RunBatchPrint(const Options& options);

}  // namespace talven::app
