// talven print for many centres (print_batch.cpp) and what it shares with
// the print of one centre (print_command.cpp): print's one option table, in
// which each option says which of the two prints it serves. The files it
// writes come from the table of output formats (report/output/output_formats.h).
#pragma once

#include <string_view>

#include "app/command.h"

namespace talven::app {

enum class PrintScope {
  Any,          // either print
  OneCentre,    // one centre into --out or on --printer
  ManyCentres,  // many centres, once one is asked for
  ManyRun,      // many centres, and asks for that print (--all, --out-dir …)
};

// print's options (print_command.cpp) and the scope of one of them (Any
// for a name the table lacks).
const Syntax& PrintSyntax();
PrintScope PrintOptionScope(std::string_view name);

// talven print for many centres: --centres, --city, --province or --all
// into --out-dir (print_batch.cpp); also its worker processes (--worker).
bool IsBatchPrint(const Options& options);
int RunBatchPrint(const Options& options);

}  // namespace talven::app
