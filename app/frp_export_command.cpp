// talven frp export: a prepared-report file into a spreadsheet workbook,
// through the same filter the preview's save dialog offers.
#include <cstdio>
#include <optional>
#include <string>

#include "app/command.h"
#include "app/command_files.h"
#include "app/frp_export_command.h"
#include "base/convert.h"
#include "base/error.h"
#include "base/text.h"
#include "report/engine/progress.h"
#include "report/export/excel_export.h"
#include "report/output/output_formats.h"
#include "report/model/progress_box.h"
#include "report/model/report.h"
#include "report/pages/prepared_pages.h"
#include "report/start/engine_start.h"

namespace talven::app {

namespace {

// "150,80": the scales in percent, as the options dialog takes them.
bool ParseScale(const std::string& text, TfrWorkbookOptions& options) {
  // The text is split at its first comma, and both halves must parse as integers. Nothing is
  // written to options unless both halves pass.
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const auto x = TryStrToInt(text.substr(0, comma)), y = TryStrToInt(text.substr(comma + 1));
  // Zero or negative percentages are refused: "0,100" returns false and the usage error follows.
  // "150,80" gives ScaleX 1.5 and ScaleY 0.8.
  if (!x || !y || *x <= 0 || *y <= 0) return false;
  options.ScaleX = *x / 100.0;
  options.ScaleY = *y / 100.0;
  return true;
}

// Reads and checks every argument before the engine starts. The workbook settings go through the
// reference `options`, so ParseScale and the two flags write straight into outputOptions.Workbook,
// which is what WritePages receives.
int RunFrpExport(const Options& given) {
  const std::optional<std::string> output = given.Find("--out");
  TfrOutputOptions outputOptions;
  TfrWorkbookOptions& options = outputOptions.Workbook;
  const bool quiet = given.Has("--quiet");
  if (auto pages = given.Find("--pages")) outputOptions.Pages = Utf8ToGbk(Utf8(*pages));
  // The scale is checked before --out and the operand, so a bad --scale is the error reported even
  // when those are missing too.
  if (auto scale = given.Find("--scale"); scale && !ParseScale(*scale, options))
    return UsageError("frp export: --scale takes two percentages, as in --scale 150,100");
  if (given.Has("--no-merge")) options.CellsMerged = false;
  if (given.Has("--no-borders")) options.CellsBorders = false;
  // The format is looked up from the --out file name. A missing --out, or a name no format claims,
  // leaves format null and ends in the usage error below.
  const TfrOutputFormat* format = output ? FindOutputFormat(*output) : nullptr;
  if (given.Operands().empty() || !format)
    return UsageError("frp export: a prepared-report file and --out OUT are needed, OUT a " +
                      OutputFormatList(TfrOutputUse::Pages) + " file");
  const std::string* file = &given.Operands()[0];
  StartReportEngine();
  ProgressBoxFactory previous;
  if (!quiet) previous = SetProgressBoxFactory([] { return std::make_unique<StderrProgressBox>(); });
  HeadlessProgress pages(quiet);
  ProgressWindowScope scope(pages);
  TfrReport report;
  LoadCommandPrepared(report, *file);
  {
    format->WritePages(report, *output, outputOptions);
  }
  SetProgressBoxFactory(previous);
  return 0;
}

}  // namespace

Verb FrpExportVerb() {
  return {"export", "export a prepared report to a workbook, through the preview's spreadsheet filter",
          {.usage = "frp export FILE.frp --out OUT.xlsx [--pages LIST] [--no-merge] [--no-borders] [--scale X,Y] "
                    "[--quiet]",
           .options = {{"--out", "OUT.xlsx", "the workbook to write", OptionKind::Value, Completion::File, "xlsx"},
                       {"--pages", "LIST", "the pages, as in 1,3,5-12 (default: every page)", OptionKind::Value},
                       {"--no-merge", nullptr, "no merged cells"},
                       {"--no-borders", nullptr, "no cell borders"},
                       {"--scale", "X,Y", "the scales across and down in percent (default 100,100)",
                        OptionKind::Value},
                       {"--quiet", nullptr, "no progress on stderr"}},
           .operands = {"FILE.frp", 1, Completion::File, "frp"}},
          RunFrpExport};
}

}  // namespace talven::app
