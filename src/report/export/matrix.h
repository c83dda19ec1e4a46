// TfrIEMatrix, the cell-layout matrix: objects of prepared pages, which sit
// anywhere on a page, mapped onto a grid of cells for table-like outputs.
//
// Objects are added one by one with their positions and styles; pages are
// stacked downwards (AddPageBreak). Prepare then derives the column and row
// boundaries from the objects' edges, merges boundaries that lie within
// MergeTolerance of each other (the later one survives), splits rows and
// columns longer than RowLimit / ColumnLimit, gives every object its
// rectangle of cells, cuts objects that overlap into rectangular pieces
// (the first piece keeps the text, each piece keeps only the borders it
// shares with the outside of the object it was cut from), and fills the
// cell array with object numbers.
//
// Objects wait for Prepare as bytes (ObjectSpill: a few megabytes in
// memory, the rest in a temporary file), not as objects: only their edges
// and styles are kept in memory, so adding a centre's pages costs memory
// for its rows and columns, not for its objects.
//
// PrepareBands is Prepare a band of rows at a time, for a writer that goes
// down the rows once: boundaries and placements are made for the whole
// matrix, objects, cells and pieces only for the rows of the current band
// (NextBand, which reads the band's objects back), and a band's objects and
// pieces go when the next band is made. A band ends where no object reaches
// across, so each is laid out exactly as the whole matrix would lay it out;
// a centre's pages then never hold their objects, cells and pieces all at
// once.
//
// The matrix knows nothing of spreadsheets. Coordinates are report units,
// as long doubles; equality tests on them are exact.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/model/memo_view.h"
#include "report/model/view.h"

namespace talven {

using TfrExtended = long double;

// The visual style of a matrix object. Two styles are the same style when
// every field but the font's character set is equal (the font name
// compared exactly).
struct TfrIEMStyle {
  TfrFont Font;
  std::int32_t Alignment = 0;  // the memo's Alignment bits
  std::int32_t FrameTyp = 0;   // frbRight, frbBottom, frbLeft, frbTop
  float FrameWidth = 1.0f;
  TColor FrameColor = clBlack;
  std::int32_t FrameStyle = psSolid;
  TColor FillColor = clNone;

  bool SameAs(const TfrIEMStyle& o) const;
};

// The picture of a non-text object, drawn at one pixel per report unit and
// kept as a PNG in the matrix's picture store (a page of photographs
// would otherwise hold megabytes of raw pixels until the workbook is
// written, and a centre's photographs hundreds of megabytes of bytes).
//
// A JPEG picture object's own bytes go into the workbook as they are
// instead (a photograph keeps its quality and costs no decoding): Stored
// is then the JPEG, JpegArea where the picture lies in the object, in pixels,
// and JpegPixels its own size and JpegDpi the resolution a workbook reader
// takes it at.
struct TfrIEMPicture {
  int Width = 0, Height = 0;  // pixels
  int Stored = -1;            // its number in the matrix's picture store; -1: no picture
  bool IsJpeg = false;
  int JpegLeft = 0, JpegTop = 0, JpegWidth = 0, JpegHeight = 0;
  int JpegPixelsX = 0, JpegPixelsY = 0;
  double JpegDpi = 96;
};

struct TfrIEMObject {
  TfrStrings Text;
  int StyleIndex = 0;
  bool IsText = true;
  bool IsRich = false;
  TfrExtended Left = 0, Top = 0, Width = 0, Height = 0;
  std::unique_ptr<TfrIEMPicture> Image;
  // The object this piece was cut from, or none.
  TfrIEMObject* Source = nullptr;
  // Set by a writer once the object is out.
  bool Written = false;
};

// A placement entry: the object and its rectangle of cells.
struct TfrIEMObjectList {
  std::unique_ptr<TfrIEMObject> Obj;
  int Col = 0, Row = 0;
  int ColSpan = 1, RowSpan = 1;
  // The entry's cells form exactly its rectangle.
  bool Placed = false;
};

struct TfrIEMPlacement {
  int Col = 0, Row = 0, ColSpan = 0, RowSpan = 0;
};

class TfrProgress;
class PictureStore;
class ObjectSpill;

class TfrIEMatrix {
 public:
  TfrIEMatrix();
  ~TfrIEMatrix();
  TfrIEMatrix(const TfrIEMatrix&) = delete;
  TfrIEMatrix& operator=(const TfrIEMatrix&) = delete;

  // Options.
  bool ProgressShown = true;
  TfrExtended RowLimit = 0;     // largest row height; 0: none
  TfrExtended ColumnLimit = 0;  // largest column width; 0: none
  TfrExtended MergeTolerance = 0;
  bool RichAsPlain = true;
  bool ExportRich = false;
  bool Background = false;
  bool DropSharedBorders = false;
  // Draw the pictures of non-text objects; without, they keep their place
  // and have no picture.
  bool DrawPictures = true;

  // Added to every object's top: the height of the pages stacked so far.
  TfrExtended PageOffsetY = 0;
  TfrExtended ContentRight = 0, ContentBottom = 0;

  // Adds a report object at its Left and Top (the page offset added): a
  // memo with its text and style, a rich-text object as text when
  // ExportRich is set, anything else as a picture drawn at one pixel per
  // unit. The objects are numbered and can be read once prepared.
  void AddObject(TfrView& view);
  // The next page starts below the lowest object so far.
  void AddPageBreak();
  // Boundaries, cells and pieces; see the file comment.
  void Prepare();
  // Boundaries and placements only; the cells come band by band.
  void PrepareBands();
  // The cells and pieces of the next band, the objects of the band before
  // released (object numbers then count in the band); false when no band
  // remains. After Prepare there is one band, every row.
  bool NextBand();
  // The rows whose cells are made: from BandTop up to, not with, BandBottom.
  int BandTop() const { return bandTop_; }
  int BandBottom() const { return bandBottom_; }
  // Drops objects, styles, boundaries and page breaks and the cells; the
  // page offset returns to 0 (the content extent stays).
  void Clear();

  // The number of an equal style, or the style appended.
  int AddStyle(const TfrIEMStyle& style);

  // After Prepare: Width column positions and Height row positions; cells
  // are Width × Height, so the grid proper has Width − 1 columns and
  // Height − 1 rows.
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The objects are those of the matrix after Prepare, of the current band
  // after NextBand; none before.
  // The object number of a cell; -1 for an empty cell, outside the grid or
  // outside the current band.
  int CellAt(int col, int row) const {
    if (col < 0 || row < bandTop_ || col >= width_ || row >= bandBottom_) return -1;
    return cells_[static_cast<std::size_t>(row - bandTop_) * width_ + col];
  }
  TfrIEMObject* ObjectAt(int col, int row) const { return ObjectByNumber(CellAt(col, row)); }
  TfrIEMObject* ObjectByNumber(int number) const {
    if (number < 0 || number >= ObjectCount()) return nullptr;
    return objects_[static_cast<std::size_t>(number)].Obj.get();
  }
  int ObjectCount() const { return static_cast<int>(objects_.size()); }
  TfrIEMPlacement Placement(int number) const {
    const TfrIEMObjectList& e = objects_.at(static_cast<std::size_t>(number));
    return {e.Col, e.Row, e.ColSpan, e.RowSpan};
  }
  const TfrIEMObjectList& Entry(int number) const { return objects_.at(static_cast<std::size_t>(number)); }
  const TfrIEMStyle& StyleByNumber(int number) const { return styles_.at(static_cast<std::size_t>(number)); }
  int StyleCount() const { return static_cast<int>(styles_.size()); }
  TfrExtended ColumnPosition(int i) const { return columns_.at(static_cast<std::size_t>(i)); }
  TfrExtended RowPosition(int i) const { return rows_.at(static_cast<std::size_t>(i)); }
  int ColumnPositionCount() const { return static_cast<int>(columns_.size()); }
  int RowPositionCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<TfrExtended>& RowPositions() const { return rows_; }
  const std::vector<TfrExtended>& PageBreaks() const { return pageBreaks_; }

 private:
  struct StyleKey {
    std::size_t operator()(const TfrIEMStyle& s) const;
  };
  struct StyleEq {
    bool operator()(const TfrIEMStyle& a, const TfrIEMStyle& b) const { return a.SameAs(b); }
  };

  // A style as another one with its frame bits, or its fill, replaced.
  int WithFrame(int style, std::int32_t frameTyp);
  int WithFill(int style, TColor fill);
  int Derived(int style, bool fill, std::uint32_t value);

  static void AddPosition(std::vector<TfrExtended>& list, TfrExtended value);
  // An object edge: kept once, more or less (the boundaries are sorted and
  // merged later, which removes what repeats): a value in the table of
  // values added lately, hashed by its bits, is not added again. The table
  // starts afresh when half full, so a page's few column edges stay in it
  // and the rows going down the pages pass through.
  struct RecentPositions {
    static constexpr std::size_t kSlots = 4096;
    std::vector<TfrExtended> Value;
    std::vector<std::uint8_t> Used;
    std::size_t Count = 0;
  };
  static void AddEdge(std::vector<TfrExtended>& list, RecentPositions& recent, TfrExtended value);
  void PrepareBoundaries(std::vector<TfrExtended>& list, TfrExtended limit, TfrProgress& progress);
  void Bounds(TfrProgress& progress);
  // Reading the objects back in the order they were added, the background
  // first, each placed on the boundaries: the positions found for one
  // object are where the search for the next one starts.
  struct Source;
  std::size_t SourceCount() const;
  TfrIEMPlacement Place(TfrExtended left, TfrExtended top, TfrExtended width, TfrExtended height, Source& from);
  TfrIEMObjectList NextEntry(Source& from);
  void Render();
  void Analyze();
  void CutBlock(int number, int col, int row, int w, int h);
  TfrIEMPicture DrawPicture(TfrView& view);
  void DropBorders();
  int& Cell(int col, int row) { return cells_[static_cast<std::size_t>(row - bandTop_) * width_ + col]; }

  std::vector<TfrIEMObjectList> objects_;
  std::vector<TfrIEMStyle> styles_;
  std::unordered_map<TfrIEMStyle, int, StyleKey, StyleEq> styleIndex_;
  // Derived styles made so far: the style, what was replaced and its new
  // value, to the style's number.
  std::unordered_map<std::uint64_t, int> derived_;
  // The style of the object added last.
  int lastStyle_ = -1;
  std::vector<TfrExtended> columns_, rows_, pageBreaks_;
  RecentPositions recentColumns_, recentRows_;
  std::vector<int> cells_;
  int width_ = 0, height_ = 0;
  int bandTop_ = 0, bandBottom_ = 0;
  // The objects added, as bytes, and Prepare's background object.
  std::unique_ptr<ObjectSpill> spill_;
  std::unique_ptr<TfrIEMObject> background_;
  // PrepareBands: where the objects of the bands come from, and where each
  // band's objects and rows end.
  std::unique_ptr<Source> bandSource_;
  std::vector<std::pair<std::size_t, int>> bandEnds_;
  std::size_t nextBand_ = 0;
  // Made with the first picture.
  std::unique_ptr<PictureStore> pictures_;
  // Pictures drawn before, by their pixels: a drawing that repeats (an
  // empty photograph frame) is stored without encoding it again.
  struct Drawn {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgba;
    int Stored = -1;
  };
  std::unordered_map<std::size_t, std::vector<Drawn>> drawn_;
  std::size_t drawnBytes_ = 0;

 public:
  // The store of the pictures' bytes; none before the first picture.
  const PictureStore* Pictures() const { return pictures_.get(); }
};

// The lines of a rich text without its markup: paragraphs become lines,
// control words and groups of destinations are dropped, \'hh escapes give
// their byte.
TfrStrings RichTextPlainLines(const std::string& rtf);

}  // namespace talven
