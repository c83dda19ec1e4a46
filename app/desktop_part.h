// The program's desktop part, talven_desktop.so beside the program: the
// windows, the preview and the system's printers (Qt Widgets, Qt
// PrintSupport, CUPS). The program itself links only what writes files, so
// a command that writes one loads none of those libraries. A command that
// shows a window or talks to the printers, or such a route of a command
// (print --printer, frp print on a printer), runs in the desktop part: the
// program opens it then and hands it the whole command line. The desktop
// part carries every command, so the line runs there as in one program.
#pragma once

#include <string>

namespace talven {
class TfrReport;
struct TfrPrintChoice;
}  // namespace talven

namespace talven::app {

// Printing on the system's printers, which the desktop part installs.
struct SystemPrinting {
  // Starts the report engine on the system's printers; needs the GUI
  // application. Returns the index of the system's default printer (-1:
  // none).
  int (*Start)();
  // Prints the report's prepared pages as chosen on the printer of that
  // name (empty: the selected one).
  void (*Print)(TfrReport& report, const TfrPrintChoice& choice, const std::string& printerName);
};

// The system's printing: none outside the desktop part.
const SystemPrinting* SystemPrinters();
void InstallSystemPrinters(const SystemPrinting* printing);

// The command line as the program was started with it, for the desktop
// part.
void RememberCommandLine(int argc, char** argv);
// Runs that command line in the desktop part and returns its exit status;
// when the part cannot be opened, says why on stderr and returns 1.
int RunInDesktopPart();

}  // namespace talven::app
