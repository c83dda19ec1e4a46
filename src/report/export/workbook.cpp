#include "report/export/workbook.h"

#include <algorithm>

#include "base/parts.h"

namespace talven {

double WorkbookRowHeight(TfrExtended top, TfrExtended bottom, double scaleY) {
  return std::min(static_cast<double>((bottom - top) * scaleY / 1.31L), kMaxRowHeight);
}

double WorkbookColumnWidth(TfrExtended left, TfrExtended right, double scaleX) {
  return static_cast<double>((right - left) * scaleX / 8.0L);
}

std::string ColumnName(int column) {
  std::string name;
  for (int n = column; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

std::string CellName(int column, int row) { return ColumnName(column) + std::to_string(row); }

std::string CellText(const TfrStrings& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    for (char c : lines[i])
      if (c != '\r' && c != '\x01') text += c;
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

WorkbookWriterEntry& WorkbookWriter() {
  static WorkbookWriterEntry writer = nullptr;
  return writer;
}

void WriteWorkbook(TfrIEMatrix& matrix, const std::string& fileName, const TfrWorkbookOptions& options,
                   const TfrWorkbookPageSetup& setup, bool* cancelFlag) {
  PartEntry(WorkbookWriter(), "workbook")(matrix, fileName, options, setup, cancelFlag);
}

}  // namespace talven
