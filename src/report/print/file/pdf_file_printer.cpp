/*
 * Runs a print run into a PDF document: PrintPreparedToPdf attaches a PdfFilePrinter as the
 * engine's printer for the run, whose BeginJob, NewPage and EndJob calls open pages of the one
 * document. Jobs and their sheet counts are recorded as they go; Finish writes the file only if no
 * job was aborted.
 */
#include "report/print/file/pdf_file_printer.h"

#include <algorithm>

#include "base/error.h"
#include "base/file_name.h"
#include "base/text.h"
#include "report/print/print_run.h"
#include "report/print/printer.h"
#include "report/print/file/paper_sheet.h"
#include "report/render/pdf/pdf_document.h"

namespace talven {

namespace {

// The engine's printer is the file for the lifetime of the guard.
class PrinterOnFile {
 public:
  // The printer system in place is attached again on destruction, even when the run throws.
  explicit PrinterOnFile(PdfFilePrinter& file) : previous_(Printer().System()) { Printer().Attach(&file); }
  ~PrinterOnFile() { Printer().Attach(previous_); }
  PrinterOnFile(const PrinterOnFile&) = delete;
  PrinterOnFile& operator=(const PrinterOnFile&) = delete;

 private:
  PrinterSystem* previous_;
};

}  // namespace

PdfFilePrinter::PdfFilePrinter(std::filesystem::path path) : path_(std::move(path)) {}

// Without Finish the document leaves nothing behind.
PdfFilePrinter::~PdfFilePrinter() = default;

std::vector<std::string> PdfFilePrinter::PrinterNames() { return {PathToGbk(path_)}; }

PrinterIdentity PdfFilePrinter::Identity() { return {PathToGbk(path_), "PDF", "FILE:"}; }

void PdfFilePrinter::SetDeviceSettings(const PrinterIdentity&, const PrinterDeviceSettings& settings) {
  if (printing_) throw Error("打印时不能更改打印机设置"_gbk);
  // An unknown paper code fails here, before the earlier settings are replaced.
  FileSheetOf(settings, kResolution);  // refuses a paper it cannot make
  settings_ = settings;
  settings_.SupportsDefaultSource = false;
}

PrinterPageGeometry PdfFilePrinter::PageGeometry() { return FileSheetOf(settings_, kResolution).Geometry; }

std::vector<PrinterPaper> PdfFilePrinter::Papers() {
  std::vector<PrinterPaper> out;
  for (const TPaperInfo& p : PaperTable()) out.push_back({p.Code, p.Name});
  return out;
}

void PdfFilePrinter::BeginJob(const std::string& title) {
  if (printing_) throw Error("打印作业已经开始"_gbk);
  // A paper of the table keeps its size in whole points, of which its page
  // geometry was reckoned; a custom one is its exact size, as its geometry.
  const FileSheet paper = FileSheetOf(settings_, kResolution);
  Sheet sheet;
  sheet.WidthPoints = paper.WidthPoints;
  sheet.HeightPoints = paper.HeightPoints;
  sheet.OriginX = paper.Geometry.OffsetX;
  sheet.OriginY = paper.Geometry.OffsetY;
  // Only the first job creates the document, with its title; later jobs add pages to it.
  if (!pdf_) pdf_ = std::make_unique<PdfDocument>(path_, title);
  sheet_ = sheet;
  StartSheet();
  printing_ = true;
  // A job starts at one sheet, the one StartSheet just opened.
  jobs_.push_back({title, 1, settings_});
}

void PdfFilePrinter::StartSheet() {
  // Every sheet of a job uses the paper fixed at BeginJob; SetDeviceSettings refuses changes while
  // printing.
  canvas_ = &pdf_->BeginPage(sheet_.WidthPoints, sheet_.HeightPoints, sheet_.OriginX, sheet_.OriginY);
}

void PdfFilePrinter::NewPage() {
  if (!printing_) throw Error("没有打印作业"_gbk);
  StartSheet();
  ++jobs_.back().Sheets;
}

void PdfFilePrinter::EndJob() {
  // Only a running job closes its page, so EndJob after AbortJob or a second EndJob writes
  // nothing.
  if (printing_) pdf_->EndPage();
  printing_ = false;
  canvas_ = nullptr;
}

void PdfFilePrinter::AbortJob() {
  printing_ = false;
  canvas_ = nullptr;
  // The page is left open and the run marked dropped, so Finish discards the document.
  dropped_ = true;
}

Canvas* PdfFilePrinter::JobCanvas() { return printing_ ? canvas_ : nullptr; }

int PdfFilePrinter::Sheets() const {
  int n = 0;
  for (const Job& j : jobs_) n += j.Sheets;
  return n;
}

void PdfFilePrinter::Finish() {
  if (printing_) EndJob();
  if (!pdf_) return;
  // Moving pdf_ out makes a second Finish do nothing; the document goes at the end of this call,
  // finished or not.
  std::unique_ptr<PdfDocument> pdf = std::move(pdf_);
  if (!dropped_) pdf->Finish();
}

TfrPdfJobs PrintPreparedToPdf(TfrReport& report, const TfrPrintChoice& choice, const std::filesystem::path& file) {
  PdfFilePrinter pdf(file);
  {
    PrinterOnFile onFile(pdf);
    // If the run throws, the guard restores the printer and the printer is destroyed without
    // Finish.
    PrintPrepared(report, choice.PageList, choice.Copies, choice.OddEven, choice.Collate);
  }
  pdf.Finish();
  return pdf.Jobs();
}

}  // namespace talven
