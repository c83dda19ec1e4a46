// The entry of the desktop part (talven_desktop.so): the program hands it a
// command line that needs a window or the system's printers. It carries its
// own copy of every command and of the engine, so nothing of the program's
// state crosses over; it links the code of the program's other parts too.
#include "app/command.h"
#include "app/desktop_part.h"
#include "base/qt/qt_messages.h"
#include "host/linked_parts.h"
#include "report/pages/report_actions.h"
#include "report/print/qt/printing.h"
#include "report/start/qt/start_printing.h"
#include "report/print/qt/qt_printer_system.h"
#include "report/render/qt/gui_application.h"

namespace talven::app {
namespace {

const SystemPrinting kSystemPrinting{
    [] {
      EnsureGuiApplication();
      return StartPrinting().DefaultPrinter();
    },
    [](TfrReport& report, const TfrPrintChoice& choice, const std::string& printerName) {
      PrintReportTo(report, choice, TfrPrintTarget{printerName, ""});
    },
};

}  // namespace
}  // namespace talven::app

extern "C" __attribute__((visibility("default"))) int TalvenDesktopMain(int argc, char** argv) {
  talven::app::InstallSystemPrinters(&talven::app::kSystemPrinting);
  talven::StartLinkedParts();
  talven::InstallQtMessageFilter();
  return talven::app::RunCommandLine(argc, argv);
}
