// The workbook writer (workbook.h) itself, writing the package's XML
// directly (zip_package.h): code of
// the workbook part (app/parts).
#pragma once

namespace talven {

// Fills the writer entry (WorkbookWriter) with this writer.
void InstallWorkbookWriter();

}  // namespace talven
