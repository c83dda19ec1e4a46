#include "report/start/qt/start_printing.h"

#include <QCoreApplication>

#include "report/print/qt/printing.h"
#include "report/print/qt/qt_printer_system.h"
#include "report/start/engine_start.h"

namespace talven {

namespace {

QtPrinterSystem* started = nullptr;

// The printers go before the application does: they hold Qt's printer
// objects.
void StopPrinting() {
  StartReportEngine(nullptr);
  delete started;
  started = nullptr;
}

}  // namespace

QtPrinterSystem& StartPrinting() {
  if (started == nullptr) {
    started = new QtPrinterSystem;
    qAddPostRoutine(StopPrinting);
  }
  StartReportEngine(started);
  InstallSystemPrintActions();
  return *started;
}

}  // namespace talven
