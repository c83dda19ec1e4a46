/*
 * Reads and sets the current export filter kept in the current run's state.
 */
#include "report/model/export_filter.h"

#include "report/model/run_context.h"

namespace talven {

TfrExportFilter* CurrentExportFilter() { return CurrentRun().ExportFilter; }
void SetCurrentExportFilter(TfrExportFilter* filter) { CurrentRun().ExportFilter = filter; }

}  // namespace talven
