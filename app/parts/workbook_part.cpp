// The workbook part (talven_workbook.so): the workbook writer with its
// package compressor (ISA-L). The program opens it for the first workbook it writes
// (base/parts.h).
#include "app/parts/part_entry.h"
#include "report/export/xlsx/workbook_writer.h"

TALVEN_PART_START() { talven::InstallWorkbookWriter(); }
