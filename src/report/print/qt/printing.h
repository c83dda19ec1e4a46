// Printing with the system's printers: the report actions for Qt's printer
// support over CUPS (whether there are printers, the print dialog,
// SwitchPrinter, the print run, the page setup), and one call that prints a
// report's prepared pages to a printer by name or to a PDF file through the
// same print run. The engine is started on them by StartPrinting
// (report/start/qt/start_printing.h).
#pragma once

#include <string>
#include <vector>

#include "report/pages/report_actions.h"
#include "report/print/file/pdf_file_printer.h"

namespace talven {

class TfrReport;

// Fills the print entries of ReportActions() for the system's printers:
// whether there are any, the print dialog, SwitchPrinter, the print run
// (in the progress window when a QApplication runs) and the page setup.
void InstallSystemPrintActions();

// The page-setup entry: the page-setup dialog (page_setup_form.h) with the
// printer's paper and the first prepared page's margins, on a system
// printer or on the virtual one; on OK every report page of the template
// takes the margins and the paper. True when confirmed (the report is then
// prepared again).
bool ShowPageSetup(TfrReport& report);

// Prints the report's prepared pages as chosen, through PrintPrepared. A
// printer name that the system does not have fails with an Error naming
// the printers there are; to a file, the engine's printer is the file for
// the run and is the system's printer again afterwards (the report's
// PrinterName is kept). Returns the file's jobs (none for a printer).
TfrPdfJobs PrintReportTo(TfrReport& report, const TfrPrintChoice& choice, const TfrPrintTarget& target);

}  // namespace talven
