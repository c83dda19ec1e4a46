#include "report/start/engine_start.h"

#include "report/engine/band_engine.h"
#include "report/expr/report_scope.h"
#include "report/model/printer_adapter.h"
#include "report/render/render_view.h"

namespace talven {

TfrPrinter& StartReportEngine(PrinterSystem* system) {
  TfrPrinter& printer = Printer();
  SetEngineReady(false);
  printer.Attach(system);
  SetEnginePrinter(&printer);
  // A new page gets the printer's own paper; on the virtual printer A4, so
  // that pages never come out without a size.
  SetEngineDefaultPaperCode(!printer.IsVirtual() && printer.DeviceSettings() ? printer.CurPaperCode() : 9);
  StartExpressionEngine();
  StartRenderEngine();
  StartBandEngine();
  SetEngineReady(true);
  return printer;
}

}  // namespace talven
