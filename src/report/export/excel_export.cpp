#include "report/export/excel_export.h"

#include <algorithm>
#include <cmath>

#include "base/convert.h"
#include "base/error.h"
#include "base/file_name.h"
#include "base/text.h"
#include "report/model/report.h"

namespace talven {

namespace {

ExcelOptionsDialog& Dialog() {
  static ExcelOptionsDialog dialog;
  return dialog;
}

DesktopOpener& Opener() {
  static DesktopOpener opener;
  return opener;
}

}  // namespace

ExcelOptionsDialog SetExcelOptionsDialog(ExcelOptionsDialog dialog) {
  ExcelOptionsDialog previous = std::move(Dialog());
  Dialog() = std::move(dialog);
  return previous;
}

DesktopOpener SetDesktopOpener(DesktopOpener opener) {
  DesktopOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

TfrPageSelection ParseExcelPageRange(const std::string& text) {
  return ParsePageList(text, TfrPageListEnd::Closed);
}

TfrOLEExcelExport::TfrOLEExcelExport(std::string name) : TfrOLEExcelExport(std::move(name), true) {}

TfrOLEExcelExport::TfrOLEExcelExport(std::string name, bool registered) : TfrExportFilter(std::move(name)) {
  StartExportEngine();
  // Workbooks are .xlsx files, whatever the name the user typed.
  if (registered) RegisterExportFilter(*this, kWorkbookDescription, std::string("*") + kWorkbookExtension);
}

TfrOLEExcelExport::~TfrOLEExcelExport() { UnregisterExportFilter(*this); }

int TfrOLEExcelExport::ShowOptions() {
  if (!ShowDialog || !Dialog()) {
    // Without a dialog the options stand as they are; the page selection
    // is what the caller set when there is no dialog to ask.
    if (!ShowDialog) SelectedPages.Clear();
    return 1;
  }
  TfrExcelDialogFields f;
  f.CB_Merged = CellsMerged;
  f.CB_WrapWords = CellsWrapWords;
  f.CB_Borders = CellsBorders;
  f.CB_PageBreaks = PageBreaks;
  f.CB_Pictures = ExportPictures;
  f.CB_OpenExcel = OpenExcelAfterExport;
  f.CB_HQ = HighQuality;
  f.E_ScaleX = IntToStr(static_cast<std::int64_t>(std::trunc(ScaleX * 100)));
  f.E_ScaleY = IntToStr(static_cast<std::int64_t>(std::trunc(ScaleY * 100)));
  f.E_TMargin = FloatToStr(TopMargin);
  f.E_LMargin = FloatToStr(LeftMargin);
  const int result = Dialog()(f);
  CellsMerged = f.CB_Merged;
  CellsWrapWords = f.CB_WrapWords;
  CellsBorders = f.CB_Borders;
  PageBreaks = f.CB_PageBreaks;
  ExportPictures = f.CB_Pictures;
  OpenExcelAfterExport = f.CB_OpenExcel;
  HighQuality = f.CB_HQ;
  ScaleX = StrToInt(f.E_ScaleX) / 100.0;
  ScaleY = StrToInt(f.E_ScaleY) / 100.0;
  TopMargin = StrToFloat(f.E_TMargin);
  LeftMargin = StrToFloat(f.E_LMargin);
  SelectedPages = ParseExcelPageRange(f.E_Range);
  return result;
}

void TfrOLEExcelExport::BeginDocument() {
  matrix_ = std::make_unique<TfrIEMatrix>();
  matrix_->ProgressShown = true;
  matrix_->RowLimit = 535.79L;
  matrix_->MergeTolerance = 0.5L;
  matrix_->DrawPictures = ExportPictures;
  OnAfterExport = [this](const std::string& fileName) { Finish(GbkToPath(fileName)); };
  pageNumber_ = 0;
  setup_ = {};
  if (TfrExportSource* source = CurrentExportSource(); source != nullptr && source->PageCount() > 0) {
    const TfrExportSource::Paper paper = source->PaperOf(0);
    setup_.Known = true;
    setup_.Margins = paper.Margins;
    setup_.Landscape = paper.Landscape;
  }
}

bool TfrOLEExcelExport::Selected() const {
  return SelectedPages.Empty() || SelectedPages.Contains(pageNumber_);
}

void TfrOLEExcelExport::ExportObject(std::int32_t, std::int32_t, TfrView& view) {
  if (matrix_ && Selected()) matrix_->AddObject(view);
}

void TfrOLEExcelExport::EndPage() {
  if (matrix_ && Selected()) matrix_->AddPageBreak();
}

void TfrOLEExcelExport::Finish(const std::filesystem::path& path) {
  // The matrix goes with this export, written or not.
  std::unique_ptr<TfrIEMatrix> matrix = std::move(matrix_);
  if (!matrix) return;
  // Cells and pieces are made band by band as the rows are written.
  matrix->PrepareBands();
  TfrReport* report = EngineState().CurrentReport;
  WriteWorkbook(*matrix, path, *this, setup_, report != nullptr ? &report->Cancelled : nullptr);
  if (OpenExcelAfterExport && Opener()) {
    if (!Opener()(path)) throw Error("工作簿“"_gbk + PathToGbk(path) + "”已保存，但桌面上没有能打开它的程序"_gbk);
  }
}

namespace {

// The export of one call: the options are given, so there is no dialog
// and the page selection stands; it is not offered in the save dialog.
class GivenOptionsExport : public TfrOLEExcelExport {
 public:
  GivenOptionsExport() : TfrOLEExcelExport("talvenWorkbookExport", false) {}
  int ShowOptions() override { return 1; }
};

}  // namespace

bool ExportToWorkbook(TfrReport& report, const std::filesystem::path& path, const TfrWorkbookOptions& options,
                      const std::string& pages) {
  GivenOptionsExport filter;
  static_cast<TfrWorkbookOptions&>(filter) = options;
  filter.SelectedPages = ParseExcelPageRange(pages);
  return ExportWith(report, filter, path);
}

}  // namespace talven
