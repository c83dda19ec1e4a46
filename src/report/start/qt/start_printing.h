// The report engine started on the system's printers.
#pragma once

namespace talven {

class QtPrinterSystem;

// Starts the report engine on the system's printers (the virtual printer
// alone when CUPS has none) and fills the print entries of ReportActions()
// (InstallSystemPrintActions). Needs a QGuiApplication; the dialogs need a
// QApplication. Calling it again re-reads the printers. The printers go
// when the application does.
QtPrinterSystem& StartPrinting();

}  // namespace talven
