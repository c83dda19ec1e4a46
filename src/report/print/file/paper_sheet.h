// The sheets of PDF files: the papers of the device settings in whole
// points, with the printable area inside the border every file page keeps.
// These are the sizes and margins the system's printers lay a paper out
// with (qt_paper.h), reckoned from the program's own tables, so that a
// command writing a file needs no graphics library for them.
#pragma once

#include "report/print/printer_system.h"

namespace talven {

// A custom size (code 256, or a size set) is the sheet as it lies.
bool IsCustomPaper(const PrinterDeviceSettings& s);
// Whether the sheet lies landscape: a custom one when it is wider than
// long, any other by its orientation.
bool SheetIsLandscape(const PrinterDeviceSettings& s);

// A paper as a file's sheet.
struct FileSheet {
  // The sheet as it lies, in points: a paper of the table in whole points,
  // a custom one at its exact size.
  double WidthPoints = 0, HeightPoints = 0;
  // Its page geometry at the resolution: the physical sheet, and the
  // printable area inside a border of 5 mm taken to whole points.
  PrinterPageGeometry Geometry;
};

// The sheet of the settings' paper; fails with an Error for a code the
// paper table lacks.
FileSheet FileSheetOf(const PrinterDeviceSettings& s, int resolution);

}  // namespace talven
