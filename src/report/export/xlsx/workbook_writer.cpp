#include "report/export/xlsx/workbook_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>
#include <memory>
#include <new>
#include <unistd.h>

#include "base/error.h"
#include "base/file_replace.h"
#include "base/format.h"
#include "base/text.h"
#include "report/model/progress_box.h"
#include "report/export/workbook.h"
#include "report/render/canvas.h"

namespace talven {

namespace {

lxw_color_t ToLxwColor(TColor color) {
  const Rgb c = ColorToRgb(color);
  return static_cast<lxw_color_t>(c.R) << 16 | static_cast<lxw_color_t>(c.G) << 8 | c.B;
}

std::string ErrorText(lxw_error e) { return lxw_strerror(e); }

// A cell holds at most 32767 characters; a longer text keeps its start.
constexpr std::size_t kMaxCellChars = 32767;
std::string CutToCell(std::string utf8) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (++chars > kMaxCellChars) {
      utf8.resize(i);
      break;
    }
  }
  return utf8;
}

// The file format reads "_xHHHH_" in a cell's text as the character HHHH; a
// text that holds such a sequence keeps it by escaping its underscore as
// "_x005F_".
std::string EscapeCellText(const std::string& utf8) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '_' && i + 6 < utf8.size() && utf8[i + 1] == 'x' && hex(utf8[i + 2]) &&
        hex(utf8[i + 3]) && hex(utf8[i + 4]) && hex(utf8[i + 5]) && utf8[i + 6] == '_')
      out += "_x005F";
    out += utf8[i];
  }
  return out;
}

// The cell formats of one workbook: a matrix style (or none), the frame
// lines a cell draws on its edges, and wrapping, made once each.
class Formats {
 public:
  Formats(lxw_workbook* wb, const TfrIEMatrix& matrix, bool wrap) : wb_(wb), matrix_(matrix), wrap_(wrap) {}

  // The named style "S<number>": font, fill, alignments.
  void DefineStyle(int number) {
    const TfrIEMStyle& s = matrix_.StyleByNumber(number);
    StyleCells cells;
    cells.Bold = (s.Font.Style & fsBoldBit) != 0;
    cells.Italic = (s.Font.Style & fsItalicBit) != 0;
    cells.Underline = (s.Font.Style & fsUnderlineBit) != 0;
    cells.FontName = GbkToUtf8(s.Font.Name);
    cells.FontSize = s.Font.Size;
    cells.FontColor = ToLxwColor(s.Font.Color);
    cells.Filled = s.FillColor != clNone;
    cells.Fill = cells.Filled ? ToLxwColor(s.FillColor) : 0;
    switch (s.Alignment & 3) {
      case 3: cells.Horizontal = LXW_ALIGN_JUSTIFY; break;
      case 1: cells.Horizontal = LXW_ALIGN_RIGHT; break;
      case 2: cells.Horizontal = LXW_ALIGN_CENTER; break;
      default: cells.Horizontal = LXW_ALIGN_LEFT; break;
    }
    if (s.Alignment & frtaMiddle) cells.Vertical = LXW_ALIGN_VERTICAL_CENTER;
    else if (s.Alignment & frtaDown) cells.Vertical = LXW_ALIGN_VERTICAL_BOTTOM;
    else cells.Vertical = LXW_ALIGN_VERTICAL_TOP;
    styles_[number] = cells;
  }

  // A format for a cell: its style (-1: none) and the frame bits of its
  // own edges.
  lxw_format* For(int style, int edges) {
    const long key = (static_cast<long>(style) + 1) << 4 | edges;
    auto it = made_.find(key);
    if (it != made_.end()) return it->second;
    // Styles the matrix made after the styles pass (a band's pieces).
    if (style >= 0 && style < matrix_.StyleCount() && styles_.find(style) == styles_.end()) DefineStyle(style);
    const auto s = style >= 0 ? styles_.find(style) : styles_.end();
    // Matrix styles that differ only in what a cell does not show (frame
    // width, colour, kind) share one format: the library looks a format's
    // number up afresh, by hashing it, every time a cell uses a format
    // equal to an earlier one.
    std::string content = s != styles_.end() ? s->second.Key() : std::string();
    content += static_cast<char>(edges);
    auto same = byContent_.find(content);
    if (same != byContent_.end()) {
      made_.emplace(key, same->second);
      return same->second;
    }
    lxw_format* f = workbook_add_format(wb_);
    if (s != styles_.end()) Apply(f, s->second);
    if (edges & frbLeft) format_set_left(f, LXW_BORDER_THIN);
    if (edges & frbRight) format_set_right(f, LXW_BORDER_THIN);
    if (edges & frbTop) format_set_top(f, LXW_BORDER_THIN);
    if (edges & frbBottom) format_set_bottom(f, LXW_BORDER_THIN);
    if (wrap_) format_set_text_wrap(f);
    made_.emplace(key, f);
    byContent_.emplace(std::move(content), f);
    return f;
  }

  // What empty cells carry: wrapping, when on.
  lxw_format* Plain() { return wrap_ ? For(-1, 0) : nullptr; }

 private:
  struct StyleCells {
    bool Bold = false, Italic = false, Underline = false;
    std::string FontName;
    double FontSize = 10;
    lxw_color_t FontColor = 0;
    bool Filled = false;
    lxw_color_t Fill = 0;
    std::uint8_t Horizontal = LXW_ALIGN_LEFT, Vertical = LXW_ALIGN_VERTICAL_TOP;

    // Every field, as bytes.
    std::string Key() const {
      std::string k = FontName;
      k += '\0';
      auto add = [&k](const auto& v) { k.append(reinterpret_cast<const char*>(&v), sizeof v); };
      add(Bold), add(Italic), add(Underline), add(FontSize), add(FontColor), add(Filled), add(Fill);
      add(Horizontal), add(Vertical);
      return k;
    }
  };

  static void Apply(lxw_format* f, const StyleCells& s) {
    if (s.Bold) format_set_bold(f);
    if (s.Italic) format_set_italic(f);
    if (s.Underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (!s.FontName.empty()) format_set_font_name(f, s.FontName.c_str());
    format_set_font_size(f, s.FontSize);
    format_set_font_color(f, s.FontColor == 0 ? lxw_color_t{LXW_COLOR_BLACK} : s.FontColor);
    if (s.Filled) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_fg_color(f, s.Fill == 0 ? lxw_color_t{LXW_COLOR_BLACK} : s.Fill);
    }
    format_set_align(f, s.Horizontal);
    format_set_align(f, s.Vertical);
  }

  lxw_workbook* wb_;
  const TfrIEMatrix& matrix_;
  bool wrap_;
  std::map<int, StyleCells> styles_;
  std::map<long, lxw_format*> made_;
  std::map<std::string, lxw_format*> byContent_;
};

// The sheet is written in constant-memory mode: each row goes to the file
// when the next one starts, so a centre of a thousand rooms never holds its
// cells. Two things of the library then need help, both through the
// worksheet's own lists as the library itself fills them:
//  - a merged range is recorded without writing its cells (merging writes
//    blank cells into later rows, which would end the current row early);
//    its cells are written row by row like any others;
//  - pictures are placed when the workbook is closed, from the heights of
//    the rows it still has: every row's height goes into its row list first
//    (with the mode off for that pass), so that pictures land where they
//    would without the mode.
void RecordMergedRange(lxw_worksheet* ws, lxw_row_t r0, lxw_col_t c0, lxw_row_t r1, lxw_col_t c1) {
  auto* range = static_cast<lxw_merged_range*>(std::calloc(1, sizeof(lxw_merged_range)));
  if (range == nullptr) throw std::bad_alloc();
  range->first_row = r0, range->first_col = c0, range->last_row = r1, range->last_col = c1;
  STAILQ_INSERT_TAIL(ws->merged_ranges, range, list_pointers);
  ++ws->merged_range_count;
}

void KeepRowHeights(lxw_worksheet* ws, const std::vector<double>& heights) {
  ws->optimize = LXW_FALSE;
  for (std::size_t r = 0; r < heights.size(); ++r) worksheet_set_row(ws, static_cast<lxw_row_t>(r), heights[r], nullptr);
  ws->optimize = LXW_TRUE;
}

// A workbook given up on the way is closed; its file is never put in place.
struct WorkbookCloser {
  lxw_workbook* wb;
  ~WorkbookCloser() {
    if (wb != nullptr) workbook_close(wb);
  }
};

void WriteWorkbookFile(TfrIEMatrix& matrix, const std::string& fileName, const TfrWorkbookOptions& options,
                       const TfrWorkbookPageSetup& setup, bool* cancelFlag) {
  const int columns = std::max(matrix.Width() - 1, 0), rows = std::max(matrix.Height() - 1, 0);
  if (columns > LXW_COL_MAX || rows > LXW_ROW_MAX)
    throw Error(Format("The export needs %d columns and %d rows; a worksheet holds %d columns and %d rows",
                       {columns, rows, LXW_COL_MAX, LXW_ROW_MAX}));
  // Written beside the user's file and put in place when complete, so a
  // failed export leaves an earlier file as it was.
  ReplacingFile file(GbkToUtf8(fileName));

  lxw_workbook_options wbOptions{};
  wbOptions.use_zip64 = LXW_TRUE;
  wbOptions.constant_memory = LXW_TRUE;
  WorkbookCloser closer{workbook_new_opt(file.WritePath().c_str(), &wbOptions)};
  if (closer.wb == nullptr) throw Error("Cannot create file \"" + fileName + "\"");
  lxw_workbook* wb = closer.wb;
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  if (ws == nullptr) throw Error("Cannot create file \"" + fileName + "\"");

  if (setup.Known) {
    // Margins in points are a quarter of the report units; the sheet wants
    // inches.
    auto inches = [](std::int32_t units) { return units / 4.0 / 72.0; };
    worksheet_set_margins(ws, inches(setup.Margins.Left), inches(setup.Margins.Right), inches(setup.Margins.Top),
                          inches(setup.Margins.Bottom));
    if (setup.Landscape) worksheet_set_landscape(ws);
    else worksheet_set_portrait(ws);
  }

  bool ignored = false;
  bool& reportCancelled = cancelFlag != nullptr ? *cancelFlag : ignored;
  reportCancelled = false;
  Formats formats(wb, matrix, options.CellsWrapWords);
  std::unique_ptr<TfrProgress> box = NewProgressBox();
  struct CloseBox {
    TfrProgress& p;
    ~CloseBox() { p.Close(); }
  } closeBox{*box};

  // Rows: only the report's flag can stop this pass. The heights go into
  // the sheet with the rows' cells, or after them where the objects pass
  // stopped early.
  std::vector<double> heights;
  heights.reserve(static_cast<std::size_t>(rows));
  box->Start(rows, "Please wait", true, true);
  for (int s = 1; s <= rows && !reportCancelled; ++s) {
    box->Step();
    heights.push_back(WorkbookRowHeight(matrix.RowPosition(s - 1), matrix.RowPosition(s), options.ScaleY));
  }
  KeepRowHeights(ws, heights);
  lxw_row_t nextRow = 0;  // the first row whose height is not yet written
  auto writeHeightsUpTo = [&](lxw_row_t row) {
    for (; nextRow <= row && nextRow < heights.size(); ++nextRow)
      worksheet_set_row(ws, nextRow, heights[nextRow], nullptr);
  };
  auto stopped = [&] { return box->Cancelled() || reportCancelled; };
  if (!stopped()) {
    box->Start(columns, "Progress columns", true, true);
    lxw_format* plain = formats.Plain();
    for (int u = 1; u <= columns && !stopped(); ++u) {
      box->Step();
      const double w = WorkbookColumnWidth(matrix.ColumnPosition(u - 1), matrix.ColumnPosition(u), options.ScaleX);
      worksheet_set_column(ws, static_cast<lxw_col_t>(u - 1), static_cast<lxw_col_t>(u - 1), w, plain);
    }
  }
  if (!stopped()) {
    box->Start(std::max(matrix.StyleCount() - 1, 0), "Progress styles", true, true);
    for (int i = 0; i < matrix.StyleCount() && !stopped(); ++i) {
      formats.DefineStyle(i);
      box->Step();
    }
  }
  if (!stopped()) {
    // Row by row, left to right: an object's first cell takes its text (or
    // merged range, or picture), every other cell of its range its style
    // and frame edges.
    box->Start(matrix.Height(), "Progress objects", true, true);
    for (int s = 1; s <= matrix.Height() && !stopped(); ++s) {
      box->Step();
      const auto row = static_cast<lxw_row_t>(s - 1);
      writeHeightsUpTo(row);
      while (s - 1 >= matrix.BandBottom() && matrix.NextBand()) {
      }
      for (int c = 1; c <= matrix.Width(); ++c) {
        const int number = matrix.CellAt(c - 1, s - 1);
        TfrIEMObject* obj = matrix.ObjectByNumber(number);
        if (obj == nullptr) continue;
        const TfrIEMPlacement p = matrix.Placement(number);
        const auto r0 = static_cast<lxw_row_t>(p.Row), r1 = static_cast<lxw_row_t>(p.Row + p.RowSpan - 1);
        const auto c0 = static_cast<lxw_col_t>(p.Col), c1 = static_cast<lxw_col_t>(p.Col + p.ColSpan - 1);
        const auto col = static_cast<lxw_col_t>(c - 1);
        const bool first = row == r0 && col == c0;
        if (first) obj->Written = true;
        if (obj->IsText) {
          const int style = options.HighQuality ? obj->StyleIndex : -1;
          const int bits = options.CellsBorders ? matrix.StyleByNumber(obj->StyleIndex).FrameTyp & 15 : 0;
          // The frame lines go on the outer edges of the range.
          int edges = 0;
          if (col == c0) edges |= bits & frbLeft;
          if (col == c1) edges |= bits & frbRight;
          if (row == r0) edges |= bits & frbTop;
          if (row == r1) edges |= bits & frbBottom;
          const bool merge = options.CellsMerged && (p.ColSpan > 1 || p.RowSpan > 1);
          if (first) {
            const std::string text = EscapeCellText(CutToCell(GbkToUtf8(CellText(obj->Text))));
            if (merge) RecordMergedRange(ws, r0, c0, r1, c1);
            if (merge || !text.empty()) {
              // An empty text writes a blank cell with the format.
              const lxw_error e = worksheet_write_string(ws, r0, c0, text.c_str(), formats.For(style, edges));
              if (e != LXW_NO_ERROR) throw Error("Cannot write " + CellName(c, s) + ": " + ErrorText(e));
              continue;
            }
          }
          // The other cells of the range carry the style and their edges.
          if (style >= 0 || edges != 0 || merge) worksheet_write_blank(ws, row, col, formats.For(style, edges));
        } else if (first && options.Pictures && obj->Image != nullptr && !obj->Image->File.empty()) {
          const TfrIEMPicture& picture = *obj->Image;
          lxw_image_options io{};
          io.object_position = LXW_OBJECT_MOVE_DONT_SIZE;
          // No alternative text: the library would give the stored file's name.
          io.description = const_cast<char*>("");
          if (picture.IsJpeg) {
            // A photograph as it is, scaled to where the drawing puts it.
            io.x_offset = static_cast<std::int32_t>(picture.JpegLeft);
            io.y_offset = static_cast<std::int32_t>(picture.JpegTop);
            io.x_scale = picture.JpegWidth / (picture.JpegPixelsX * 96.0 / picture.JpegDpi);
            io.y_scale = picture.JpegHeight / (picture.JpegPixelsY * 96.0 / picture.JpegDpi);
          } else {
            // Pictures keep their size: a pixel of the drawing is 1/1.33 point.
            io.x_scale = io.y_scale = 1.0 / (1.33 * 0.75);
          }
          const lxw_error e = worksheet_insert_image_opt(ws, r0, c0, picture.File.c_str(), &io);
          if (e != LXW_NO_ERROR) throw Error("Cannot insert the picture at " + CellName(c, s) + ": " + ErrorText(e));
        }
      }
    }
  }
  writeHeightsUpTo(static_cast<lxw_row_t>(heights.size()));
  if (options.PageBreaks) {
    // A break before the first row of every page but the first; a sheet
    // holds at most 1023 of them.
    std::vector<lxw_row_t> breaks;
    for (TfrExtended y : matrix.PageBreaks()) {
      const std::vector<TfrExtended>& positions = matrix.RowPositions();
      const int row = static_cast<int>(std::lower_bound(positions.begin(), positions.end(), y) - positions.begin());
      if (row > 0 && row < rows && (breaks.empty() || breaks.back() < static_cast<lxw_row_t>(row)))
        breaks.push_back(static_cast<lxw_row_t>(row));
    }
    if (breaks.size() > 1023) breaks.resize(1023);
    if (!breaks.empty()) {
      breaks.push_back(0);
      worksheet_set_h_pagebreaks(ws, breaks.data());
    }
  }
  worksheet_set_selection(ws, 0, 0, 0, 0);

  lxw_workbook* toClose = closer.wb;
  closer.wb = nullptr;
  errno = 0;
  const lxw_error e = workbook_close(toClose);
  // A write the system refused (a full disk) is said with its reason.
  if (e != LXW_NO_ERROR && errno != 0) throw Error(CannotWriteMessage(GbkToUtf8(fileName), errno));
  if (e != LXW_NO_ERROR) throw Error("Cannot create file \"" + fileName + "\": " + ErrorText(e));
  file.Commit();
}

}  // namespace

void InstallWorkbookWriter() { WorkbookWriter() = &WriteWorkbookFile; }

}  // namespace talven
