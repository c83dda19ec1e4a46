// talven print for many centres (print_batch.cpp); the files it writes
// come from the table of output formats (report/output/output_formats.h).
#pragma once

#include <string>

#include "app/command.h"

namespace talven::app {

// talven print for many centres: --centres, --city, --province or --all
// into --out-dir (print_batch.cpp); also its worker processes (--worker).
bool IsBatchPrint(const Options& options);
int RunBatchPrint(const Options& options);

}  // namespace talven::app
