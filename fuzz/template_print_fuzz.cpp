// A template on any bytes through the whole print path: read, prepared over
// a user dataset of a few rows (with the engine's scripts, bands, page
// breaks and splitting), and the prepared pages written into a PDF file as
// talven print writes them, whose structure is checked. It must end
// without a crash, a hang or a sanitizer report; a preparation that runs
// away (a band printing without end, a script that loops) is cancelled as
// the progress window's cancel button would.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pdf_structure.h"
#include "base/error.h"
#include "base/ui.h"
#include "report/engine/band_engine.h"
#include "report/engine/datasets.h"
#include "report/engine/progress.h"
#include "report/expr/interpreter.h"
#include "report/model/component.h"
#include "report/model/report.h"
#include "report/output/prepared_output.h"
#include "report/pages/prepared_pages.h"
#include "report/print/printer.h"
#include "report/template/template.h"

namespace {

using namespace talven;

// Every run starts from the same paper, as a fresh engine would.
void ResetPrinter() { Printer().SetPaper(9, 0, 0, -1, 0, true); }

// The PDF file of a run, one per process.
const std::string& PdfPath() {
  static const std::string path = fuzz::ScratchPdfPath("fuzz_template_print");
  return path;
}

// Bounds of one run: pages, band prints and script steps.
constexpr int kMaxPages = 40;
constexpr int kMaxBands = 4000;
constexpr std::uint64_t kMaxSteps = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::StartEngineOnce();
  EngineInterpreter().MaxSteps = kMaxSteps;
  RecordingUi ui;  // answers every box, cancels the password
  UiScope scope(ui);
  HeadlessProgress quiet(true);
  ProgressWindowScope progressScope(quiet);

  ResetPrinter();
  TfrComponentOwner form("Form1");
  TfrReport report;
  form.Insert(report);
  TfrUserDataset user("frUserDataset1");
  form.Insert(user);
  user.RangeEnd = reCount;
  // The last byte chooses the rows, so that a run repeats.
  user.RangeEndCount = size > 0 ? data[size - 1] % 8 : 3;
  report.SetDataset(&user);
  TfrStream input(std::string(reinterpret_cast<const char*>(data), size), TfrStream::Origin::File);
  if (ReadTemplate(report, input) != TfrReadResult::Loaded && report.TemplatePages.Count() == 0) return 0;

  int bands = 0;
  report.OnBeginBand = [&](TfrBand*) {
    if (++bands > kMaxBands) report.Cancelled = true;
  };
  report.OnProgress = [&](int page) {
    if (page > kMaxPages) report.Cancelled = true;
  };
  if (!PrepareReport(report)) return 0;
  TfrEMFPages& pages = PreparedPagesOf(report);
  if (pages.PageCount() == 0) return 0;
  std::vector<int> indices;
  for (int i = 0; i < pages.PageCount(); ++i) indices.push_back(i);
  try {
    WritePreparedPdf(pages, indices, PdfPath(), "fuzz");
  } catch (const Error&) {
    // A page without a paper size, or one drawn into no file: refused by name.
    std::remove(PdfPath().c_str());
    return 0;
  }
  std::string bytes;
  {
    std::ifstream in(PdfPath(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(PdfPath().c_str());
  const std::string problem = fuzz::PdfStructureProblem(bytes);
  if (problem.empty()) return 0;
  std::fprintf(stderr, "the PDF file does not hold together: %s\n", problem.c_str());
  std::abort();
}
