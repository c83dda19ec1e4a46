// The page-setup dialog of the preview and of the template designer: the
// paper (the selected printer's papers, or the engine's paper table when
// there is no printer), orientation, margins and, for the designer, the
// page's columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"

class QWidget;

namespace talven {

// What the dialog shows and gives back. Paper sizes in tenths of a
// millimetre for the sheet upright (width the shorter side for the
// table's papers); margins and column gap in report units.
struct TfrPageSetupChoice {
  int PaperCode = 9;  // 256: custom, of PaperWidth × PaperHeight
  std::int32_t PaperWidth = 2100, PaperHeight = 2970;
  int Orientation = 0;  // poPortrait, poLandscape
  std::int32_t LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
  bool WithColumns = false;  // shows the columns and their gap
  std::int32_t Columns = 1, ColumnGap = 0;
};

// A paper the dialog offers: code, name, upright size in tenths of a
// millimetre (0 × 0 for custom).
struct TfrPaperChoice {
  int Code;
  Utf8 Name;
  int Width, Height;
};

// The papers offered: the selected system printer's, each with its size
// from the paper table (papers the table lacks are left out), or the whole
// paper table on the virtual printer; custom last. A code the choice has
// that the list lacks is added from the table, so a page keeps its paper.
std::vector<TfrPaperChoice> PageSetupPapers(int currentCode);

// The dialog (object name "pageSetup"); true when confirmed, with the
// choice changed.
bool ShowPageSetupForm(QWidget* parent, TfrPageSetupChoice& choice);

}  // namespace talven
