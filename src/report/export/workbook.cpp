/*
 * Converts matrix boundaries into worksheet row heights and column widths, names columns and
 * cells, and flattens a text's lines into one cell text. WriteWorkbook hands its arguments to the
 * writer entry kept in WorkbookWriter's slot, which InstallWorkbookWriter or the workbook part
 * fills.
 */
#include "report/export/workbook.h"

#include <algorithm>

#include "base/parts.h"

namespace talven {

double WorkbookRowHeight(TfrExtended top, TfrExtended bottom, double scaleY) {
  // A span of 262 at scale 1 gives 262 / 1.31 = 200 points; any span longer than 409 * 1.31 is
  // capped.
  return std::min(static_cast<double>((bottom - top) * scaleY / 1.31L), kMaxRowHeight);
}

double WorkbookColumnWidth(TfrExtended left, TfrExtended right, double scaleX) {
  return static_cast<double>((right - left) * scaleX / 8.0L);
}

std::string ColumnName(int column) {
  std::string name;
  // Letters are base 26 with no zero digit: 28 gives (27 % 26) = 'B', then n = 27 / 26 = 1 gives
  // 'A', so "AB". Zero or negative columns give "".
  for (int n = column; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

std::string CellName(int column, int row) { return ColumnName(column) + std::to_string(row); }

std::string CellText(const TfrStrings& lines) {
  // Enough for every line plus one separator each.
  std::size_t size = lines.size();
  for (const std::string& line : lines) size += line.size();
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    const std::string& line = lines[i];
    // Whole stretches between the marks that are left out.
    for (std::size_t from = 0; from < line.size();) {
      std::size_t to = from;
      while (to < line.size() && line[to] != '\r' && line[to] != '\x01') ++to;
      text.append(line, from, to - from);
      // Skips the mark; at a line's end this moves past its size and stops the loop.
      from = to + 1;
    }
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

WorkbookWriterEntry& WorkbookWriter() {
  static WorkbookWriterEntry writer = nullptr;
  return writer;
}

void WriteWorkbook(TfrIEMatrix& matrix, const std::filesystem::path& path, const TfrWorkbookOptions& options,
                   const TfrWorkbookPageSetup& setup, bool* cancelFlag) {
  PartEntry(WorkbookWriter(), "workbook")(matrix, path, options, setup, cancelFlag);
}

}  // namespace talven
