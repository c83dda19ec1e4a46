// TfrOLEExcelExport: the export of prepared pages into a spreadsheet
// workbook. The objects of the selected pages go into the cell-layout
// matrix; when the run has closed the file, the matrix is prepared and the
// workbook written (.xlsx) under the file's name, and opened with the
// desktop's program for it when asked.
//
// The options dialog and opening the workbook go through seams (a program
// with widgets installs the dialog; tests record the opening), so that the
// export runs headless with the options given as values.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "report/export/export_filters.h"
#include "report/export/matrix.h"
#include "report/export/workbook.h"
#include "report/pages/page_list.h"

namespace talven {

class TfrReport;

// What the options dialog shows and gives back: the check boxes and the
// texts of the edit fields, as the user left them.
struct TfrExcelDialogFields {
  bool CB_Merged = true, CB_Borders = true, CB_WrapWords = true, CB_HQ = true;
  bool CB_PageBreaks = true, CB_Pictures = true, CB_OpenExcel = false;
  std::string E_Range;
  std::string E_LMargin = "0", E_TMargin = "0";
  std::string E_ScaleX = "100", E_ScaleY = "100";
};

// Shows the dialog with the fields and returns its modal result (1 OK).
using ExcelOptionsDialog = std::function<int(TfrExcelDialogFields& fields)>;
// Installs the dialog (none: ShowOptions answers OK with the options as
// they are) and gives the previous one back.
ExcelOptionsDialog SetExcelOptionsDialog(ExcelOptionsDialog dialog);

// Opens a saved workbook with the desktop's program for it;
// false when that failed. None installed: nothing is opened.
using DesktopOpener = std::function<bool(const std::filesystem::path& path)>;
DesktopOpener SetDesktopOpener(DesktopOpener opener);

// The pages the options' page range selects: the program's page lists
// (page_list.h) whose ranges have both ends, "5-" failing as "x" does; an
// empty range is every page.
TfrPageSelection ParseExcelPageRange(const std::string& text);

// Its options are the workbook's (TfrWorkbookOptions: CellsMerged …
// OpenExcelAfterExport), and these.
// The workbook's file, for the filter's entry in the save dialog and the
// row of the table of output formats alike: its extension and its name.
inline constexpr char kWorkbookExtension[] = ".xlsx";
inline constexpr char kWorkbookDescription[] = "Excel file (*.xlsx)";

class TfrOLEExcelExport : public TfrExportFilter, public TfrWorkbookOptions {
 public:
  // Registers itself as kWorkbookDescription with the mask "*.xlsx".
  explicit TfrOLEExcelExport(std::string name = "frOLEExcelExport1");
  ~TfrOLEExcelExport() override;

  double LeftMargin = 0, TopMargin = 0;  // edited in the dialog only
  bool CellsAlign = false, CellsFillColor = false, CellsFontColor = false, CellsFontName = false,
       CellsFontSize = false, CellsFontStyle = false;  // kept, never read

  // The selected pages; empty: every page.
  TfrPageSelection SelectedPages;

  // The options dialog (when ShowDialog) and the page selection. Every
  // field is read back whichever button closed the dialog, so a number
  // that is not one fails even after cancel.
  int ShowOptions() override;
  void BeginDocument() override;
  void BeginPage() override { ++pageNumber_; }
  void ExportObject(std::int32_t x, std::int32_t y, TfrView& view) override;
  // The matrix takes a memo's text from the memo itself.
  bool WantsTextLines() const override { return false; }
  void EndPage() override;
  void AbortDocument() override { matrix_.reset(); }

  // Builds and writes the workbook for the file of the run (the run calls
  // it through OnAfterExport, which BeginDocument sets).
  void Finish(const std::filesystem::path& path);

  // The running export's matrix; none outside a run.
  TfrIEMatrix* Matrix() const { return matrix_.get(); }

 protected:
  // A filter that stays out of the registry.
  TfrOLEExcelExport(std::string name, bool registered);

 private:
  bool Selected() const;

  int pageNumber_ = 0;
  std::unique_ptr<TfrIEMatrix> matrix_;
  TfrWorkbookPageSetup setup_;
};

// One call for a whole report: its prepared pages (`pages`, a page range
// text; empty: every page) into a workbook file with the options
// given, no dialog. Returns false when nothing was exported (OnBeforeExport
// declined). Errors are Errors.
bool ExportToWorkbook(TfrReport& report, const std::filesystem::path& path, const TfrWorkbookOptions& options = {},
                      const std::string& pages = {});

}  // namespace talven
