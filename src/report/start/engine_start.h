// The report engine's start, which wires the whole engine: the printer
// adapter, the expression engine, drawing, rich text and the band engine.
#pragma once

#include "report/print/printer.h"

namespace talven {

class PrinterSystem;

// Engine start: attaches the engine's printer adapter (Printer()) to the
// printing system (none: the virtual printer only), installs it as the
// engine's, takes the default paper code from the printer's device settings
// (A4 on the virtual printer), starts the expression engine (function
// libraries, model hooks), starts drawing (the height and CALCWIDTH hooks)
// and rich text, and marks the engine ready. Rich text is the gui part's
// (base/parts.h): unless its code is linked in and started
// (StartRichEngine), the first rich-text object opens the part. Calling it
// again re-attaches.
TfrPrinter& StartReportEngine(PrinterSystem* system = nullptr);

}  // namespace talven
