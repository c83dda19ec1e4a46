#include "report/export/matrix.h"

#include <algorithm>
#include <cctype>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "base/error.h"
#include "base/jpeg.h"
#include "base/rounding.h"
#include "base/text.h"
#include "report/export/object_spill.h"
#include "report/export/picture_store.h"
#include "report/export/pixel_canvas.h"
#include "report/model/progress_box.h"
#include "report/model/picture_view.h"
#include "report/model/rich_view.h"
#include "report/render/render_view.h"

namespace talven {

bool TfrIEMStyle::SameAs(const TfrIEMStyle& o) const {
  return Font.Color == o.Font.Color && Font.Name == o.Font.Name && Font.Size == o.Font.Size &&
         Font.Style == o.Font.Style && Alignment == o.Alignment && FrameTyp == o.FrameTyp &&
         FrameWidth == o.FrameWidth && FrameColor == o.FrameColor && FrameStyle == o.FrameStyle &&
         FillColor == o.FillColor;
}

std::size_t TfrIEMatrix::StyleKey::operator()(const TfrIEMStyle& s) const {
  // Font names are short: a byte at a time is quicker than a string hash.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : s.Font.Name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 0x9e3779b97f4a7c15ULL; };
  // Equal widths hash alike (0 and -0 too).
  const float width = s.FrameWidth == 0 ? 0.0f : s.FrameWidth;
  mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.Font.Color)) << 32 | static_cast<std::uint32_t>(s.Font.Size));
  mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.Font.Style)) << 32 | static_cast<std::uint32_t>(s.Alignment));
  mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.FrameTyp)) << 32 | std::bit_cast<std::uint32_t>(width));
  mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.FrameColor)) << 32 | static_cast<std::uint32_t>(s.FrameStyle));
  mix(static_cast<std::uint32_t>(s.FillColor));
  return static_cast<std::size_t>(h ^ h >> 32);
}

// The objects of a band, read back from the spill.
struct TfrIEMatrix::Source {
  explicit Source(const ObjectSpill& spill) : Reader(spill) {}
  ObjectSpill::Reader Reader;
  std::size_t Next = 0;  // the number of the next object, the background counted
  int ColIndex = 0, ColEnd = 0, RowIndex = 0, RowEnd = 0;
};

TfrIEMatrix::TfrIEMatrix() : spill_(std::make_unique<ObjectSpill>()) {}
TfrIEMatrix::~TfrIEMatrix() = default;

int TfrIEMatrix::AddStyle(const TfrIEMStyle& style) {
  auto [it, added] = styleIndex_.try_emplace(style, static_cast<int>(styles_.size()));
  if (added) styles_.push_back(style);
  return it->second;
}

int TfrIEMatrix::Derived(int style, bool fill, std::uint32_t value) {
  const std::uint64_t key = static_cast<std::uint64_t>(style) << 33 | std::uint64_t{fill} << 32 | value;
  if (auto it = derived_.find(key); it != derived_.end()) return it->second;
  TfrIEMStyle changed = styles_[static_cast<std::size_t>(style)];
  if (fill) changed.FillColor = static_cast<TColor>(value);
  else changed.FrameTyp = static_cast<std::int32_t>(value);
  const int number = AddStyle(changed);
  derived_.emplace(key, number);
  return number;
}

int TfrIEMatrix::WithFrame(int style, std::int32_t frameTyp) {
  return Derived(style, false, static_cast<std::uint32_t>(frameTyp));
}

int TfrIEMatrix::WithFill(int style, TColor fill) { return Derived(style, true, static_cast<std::uint32_t>(fill)); }

// A value already among the last 100 of the list is not added again: edges
// of neighbouring objects repeat close together, and looking no further
// keeps adding linear. The exact merge comes after sorting.
void TfrIEMatrix::AddPosition(std::vector<TfrExtended>& list, TfrExtended value) {
  const std::size_t from = list.size() > 100 ? list.size() - 100 : 0;
  for (std::size_t i = list.size(); i > from; --i)
    if (list[i - 1] == value) return;
  list.push_back(value);
}

void TfrIEMatrix::AddEdge(std::vector<TfrExtended>& list, RecentPositions& recent, TfrExtended value) {
  // The 64 bits of the significand and the sign and exponent.
  std::uint64_t significand = 0;
  std::uint16_t exponent = 0;
  static_assert(sizeof(TfrExtended) >= 10);
  std::memcpy(&significand, &value, 8);
  std::memcpy(&exponent, reinterpret_cast<const char*>(&value) + 8, 2);
  const std::uint64_t h = (significand ^ (std::uint64_t{exponent} << 48)) * 0x9e3779b97f4a7c15ULL;
  constexpr std::size_t kMask = RecentPositions::kSlots - 1;
  if (recent.Used.empty() || recent.Count >= RecentPositions::kSlots / 2) {
    recent.Value.assign(RecentPositions::kSlots, 0);
    recent.Used.assign(RecentPositions::kSlots, 0);
    recent.Count = 0;
  }
  std::size_t slot = static_cast<std::size_t>(h >> 52) & kMask;
  for (; recent.Used[slot] != 0; slot = (slot + 1) & kMask)
    if (recent.Value[slot] == value) return;
  recent.Used[slot] = 1;
  recent.Value[slot] = value;
  ++recent.Count;
  list.push_back(value);
}

namespace {

// 40 million pixels: a picture of 6000 × 6000 units, far beyond any paper.
constexpr std::int64_t kMaxPicturePixels = 40'000'000;

// The resolution the workbook reader takes a JPEG's pixels at: its JFIF
// density in dots per inch or centimetre, else 96.
double JpegDotsPerInch(const std::string& jpeg) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(jpeg[i]); };
  if (jpeg.size() < 18 || at(2) != 0xFF || at(3) != 0xE0 || jpeg.compare(6, 5, std::string("JFIF\0", 5)) != 0)
    return 96;
  const int units = at(13), density = at(14) * 256 + at(15);
  if (density == 0) return 96;
  if (units == 1) return density;
  if (units == 2) return density * 2.54;
  return 96;
}

// A stretched JPEG picture, placed in its object as the drawing places it,
// when the file is all the drawing shows: none for anything else (drawn
// instead), for a picture with a fill or a frame (the drawing of the whole
// box holds them), and for a JPEG whose size cannot be read.
const std::string* PassJpeg(TfrView& view, TfrIEMPicture& out) {
  auto* p = dynamic_cast<TfrPictureView*>(&view);
  if (p == nullptr || !p->Stretched() || p->Picture.Kind() != TfrGraphicKind::Jpeg || p->Picture.Empty()) return nullptr;
  if (p->FillColor != clNone || (p->FrameTyp & (frbLeft | frbTop | frbRight | frbBottom)) != 0) return nullptr;
  const double pw = p->Picture.Width(), ph = p->Picture.Height();
  if (pw <= 0 || ph <= 0 || !JpegLooksComplete(p->Picture.Bytes())) return nullptr;
  int w = out.Width - 1, h = out.Height - 1, x = 0, y = 0;
  if (p->Flags & flPictRatio) {
    const double kx = w / pw, ky = h / ph;
    if (kx >= ky) w = RoundHalfEven(pw * ky);
    else h = RoundHalfEven(ph * kx);
    if (p->Flags & flPictCenter) x = (out.Width - 1 - w) / 2, y = (out.Height - 1 - h) / 2;
  }
  if (w <= 0 || h <= 0) return nullptr;
  int jw = 0, jh = 0;
  try {
    JpegSize(p->Picture.Bytes(), jw, jh);
  } catch (const Error&) {
    return nullptr;
  }
  if (jw <= 0 || jh <= 0) return nullptr;
  out.IsJpeg = true;
  out.JpegLeft = x, out.JpegTop = y, out.JpegWidth = w, out.JpegHeight = h;
  out.JpegPixelsX = jw, out.JpegPixelsY = jh;
  out.JpegDpi = JpegDotsPerInch(p->Picture.Bytes());
  return &p->Picture.Bytes();
}

}  // namespace

namespace {
constexpr std::size_t kDrawnBytes = 8 << 20;
}  // namespace

TfrIEMPicture TfrIEMatrix::DrawPicture(TfrView& view) {
  // One pixel per unit, with a pixel to spare on the right and below for
  // the frame line on the object's far edges.
  const int w = RoundHalfEven(static_cast<double>(view.Width)) + 1;
  const int h = RoundHalfEven(static_cast<double>(view.Height)) + 1;
  TfrIEMPicture picture;
  picture.Width = w;
  picture.Height = h;
  // An object larger than any sheet (a damaged file) keeps its place but
  // gets no picture, rather than gigabytes of pixels.
  if (w <= 1 || h <= 1 || static_cast<std::int64_t>(w) * h > kMaxPicturePixels) return picture;
  if (!pictures_) pictures_ = std::make_unique<PictureStore>();
  if (const std::string* jpeg = PassJpeg(view, picture)) {
    picture.Stored = pictures_->Keep(*jpeg);
    return picture;
  }
  PixelCanvas canvas(ScratchCanvas().Metrics(), w, h);
  const std::int32_t left = view.Left, top = view.Top;
  const double scaleX = view.DrawScaleX, scaleY = view.DrawScaleY;
  const std::int32_t offX = view.DrawOffsetX, offY = view.DrawOffsetY;
  view.Left = view.Top = 0;
  view.DrawScaleX = view.DrawScaleY = 1.0;
  view.DrawOffsetX = view.DrawOffsetY = 0;
  struct Restore {
    TfrView& v;
    std::int32_t left, top, offX, offY;
    double scaleX, scaleY;
    ~Restore() {
      v.Left = left, v.Top = top;
      v.DrawScaleX = scaleX, v.DrawScaleY = scaleY;
      v.DrawOffsetX = offX, v.DrawOffsetY = offY;
    }
  } restore{view, left, top, offX, offY, scaleX, scaleY};
  RenderView(view, canvas);
  const CanvasImage& image = canvas.Image();
  const std::string_view pixels(reinterpret_cast<const char*>(image.Rgba.data()), image.Rgba.size());
  std::vector<Drawn>& same = drawn_[PictureStore::Hash(pixels)];
  for (const Drawn& d : same)
    if (d.Width == image.Width && d.Height == image.Height && d.Rgba == image.Rgba) {
      picture.Stored = d.Stored;
      return picture;
    }
  picture.Stored = pictures_->Keep(EncodePng(image));
  // Held up to a few megabytes of pixels; past them a picture is encoded
  // each time (the store still keeps it once).
  if (drawnBytes_ + image.Rgba.size() <= kDrawnBytes) {
    drawnBytes_ += image.Rgba.size();
    same.push_back({image.Width, image.Height, image.Rgba, picture.Stored});
  }
  return picture;
}

void TfrIEMatrix::AddObject(TfrView& view) {
  TfrIEMStyle style;
  auto* memo = dynamic_cast<TfrMemoView*>(&view);
  if (memo != nullptr) {
    style.Font = memo->Font;
    style.Alignment = memo->Alignment;
    style.FrameTyp = memo->FrameTyp;
    style.FrameWidth = memo->FrameWidth;
    style.FrameColor = memo->FrameColor;
    style.FrameStyle = memo->FrameStyle;
  } else {
    style.Font = TfrFont{};  // Arial, 10, black
  }
  style.FillColor = view.FillColor;

  TfrIEMObject obj;
  // Neighbouring objects often share their style.
  const bool asLast = lastStyle_ >= 0 && styles_[static_cast<std::size_t>(lastStyle_)].SameAs(style);
  obj.StyleIndex = lastStyle_ = asLast ? lastStyle_ : AddStyle(style);
  obj.Left = view.Left;
  obj.Top = view.Top + PageOffsetY;
  obj.Width = view.Width;
  obj.Height = view.Height;
  auto* rich = memo == nullptr ? dynamic_cast<TfrRichView*>(&view) : nullptr;
  static const TfrStrings kNoText;
  const TfrStrings* text = &kNoText;
  TfrStrings richText;
  if (memo != nullptr) {
    text = &memo->Memo;
  } else if (rich != nullptr && ExportRich) {
    richText = RichAsPlain ? RichTextPlainLines(rich->RichText) : TfrStrings{rich->RichText};
    text = &richText;
    obj.IsRich = true;
  } else {
    obj.IsText = false;
    if (DrawPictures) obj.Image = std::make_unique<TfrIEMPicture>(DrawPicture(view));
  }
  ContentRight = std::max(ContentRight, obj.Left + obj.Width);
  ContentBottom = std::max(ContentBottom, obj.Top + obj.Height);
  AddEdge(columns_, recentColumns_, obj.Left);
  AddEdge(columns_, recentColumns_, obj.Left + obj.Width);
  AddEdge(rows_, recentRows_, obj.Top);
  AddEdge(rows_, recentRows_, obj.Top + obj.Height);
  spill_->Add(obj, *text);
}

void TfrIEMatrix::AddPageBreak() {
  PageOffsetY = ContentBottom;
  pageBreaks_.push_back(ContentBottom);
}

void TfrIEMatrix::PrepareBoundaries(std::vector<TfrExtended>& list, TfrExtended limit, TfrProgress& progress) {
  std::sort(list.begin(), list.end());
  // Edges are added without looking far for an equal one.
  list.erase(std::unique(list.begin(), list.end()), list.end());
  progress.Step();
  // Of values that lie within the tolerance of their successor only the
  // successor stays, so a run of close values ends in its last one.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (i + 1 == list.size() || list[i + 1] - list[i] > MergeTolerance) list[kept++] = list[i];
  list.resize(kept);
  progress.Step();
  bool added = false;
  if (limit > 0) {
    const std::size_t pairs = list.size();
    for (std::size_t i = 0; i + 1 < pairs; ++i) {
      const TfrExtended first = list[i], gap = list[i + 1] - first;
      if (gap <= limit) continue;
      const auto count = static_cast<long long>(std::trunc(gap / limit));
      for (long long k = 1; k <= count; ++k) AddPosition(list, first + static_cast<TfrExtended>(k) * limit);
      added = true;
    }
  }
  progress.Step();
  if (added) std::sort(list.begin(), list.end());
  progress.Step();
}

namespace {

// The first position at or after the value, searched outwards from the
// index of an earlier search: objects come page by page, row by row, so
// the answer is mostly at or next to the last one.
int LowerBoundNear(const std::vector<TfrExtended>& list, int hint, TfrExtended value) {
  const int n = static_cast<int>(list.size());
  hint = std::clamp(hint, 0, n);
  int lo = 0, hi = n;  // the answer lies in [lo, hi]
  if (hint < n && list[static_cast<std::size_t>(hint)] < value) {
    lo = hint + 1;
    for (int step = 1, probe = lo; ; step *= 2) {
      if (probe >= n) break;
      if (!(list[static_cast<std::size_t>(probe)] < value)) {
        hi = probe;
        break;
      }
      lo = probe + 1;
      probe = probe + step > n ? n : probe + step;
    }
  } else {
    hi = hint;
    for (int step = 1, probe = hint - 1; ; step *= 2) {
      if (probe < 0) break;
      if (list[static_cast<std::size_t>(probe)] < value) {
        lo = probe + 1;
        break;
      }
      hi = probe;
      probe = probe - step < 0 ? -1 : probe - step;
    }
  }
  return static_cast<int>(std::lower_bound(list.begin() + lo, list.begin() + hi, value) - list.begin());
}

// The index of the first position at or after the value, and the span up to
// the first position at or after the far edge (stopping at the last); the
// hints are the index and end found for the object before.
void SpanOf(const std::vector<TfrExtended>& list, TfrExtended start, TfrExtended extent, int& index, int& span,
            int& hintIndex, int& hintEnd) {
  const int last = static_cast<int>(list.size()) - 1;
  hintIndex = LowerBoundNear(list, hintIndex, start);
  index = std::min(hintIndex, std::max(last, 0));
  // In sorted positions, the first at or after the far edge from the index
  // on is the later of the index and the first of all.
  hintEnd = LowerBoundNear(list, hintEnd, start + extent);
  int end = std::max(hintEnd, index);
  end = std::min(end, last);
  span = std::max(end - index, 0);
}

}  // namespace

std::size_t TfrIEMatrix::SourceCount() const { return spill_->Count() + (background_ ? 1 : 0); }

TfrIEMPlacement TfrIEMatrix::Place(TfrExtended left, TfrExtended top, TfrExtended width, TfrExtended height,
                                   Source& from) {
  TfrIEMPlacement p;
  SpanOf(columns_, left, width, p.Col, p.ColSpan, from.ColIndex, from.ColEnd);
  SpanOf(rows_, top, height, p.Row, p.RowSpan, from.RowIndex, from.RowEnd);
  return p;
}

TfrIEMObjectList TfrIEMatrix::NextEntry(Source& from) {
  TfrIEMObjectList e;
  e.Obj = from.Next++ == 0 && background_ ? std::move(background_) : from.Reader.Next();
  const TfrIEMPlacement p = Place(e.Obj->Left, e.Obj->Top, e.Obj->Width, e.Obj->Height, from);
  e.Col = p.Col, e.Row = p.Row, e.ColSpan = p.ColSpan, e.RowSpan = p.RowSpan;
  return e;
}

void TfrIEMatrix::Render() {
  cells_.assign(static_cast<std::size_t>(width_) * (bandBottom_ - bandTop_), -1);
  for (std::size_t n = 0; n < objects_.size(); ++n) {
    TfrIEMObjectList& e = objects_[n];
    if (e.Col >= width_ || e.Row >= height_ || e.Row < bandTop_ || e.Row >= bandBottom_) continue;
    // A transparent object takes the fill of what it lies on.
    const int under = Cell(e.Col, e.Row);
    if (styles_[e.Obj->StyleIndex].FillColor == clNone && under >= 0)
      e.Obj->StyleIndex = WithFill(e.Obj->StyleIndex, styles_[objects_[under].Obj->StyleIndex].FillColor);
    for (int r = e.Row; r < e.Row + e.RowSpan; ++r)
      std::fill_n(&Cell(e.Col, r), e.ColSpan, static_cast<int>(n));
  }
}

void TfrIEMatrix::Analyze() {
  for (int row = bandTop_; row < bandBottom_; ++row) {
    for (int col = 0; col < width_; ++col) {
      const int n = Cell(col, row);
      if (n < 0) continue;
      if (objects_[n].Placed) {
        // Its cells are exactly its rectangle: the rest of this row of it
        // needs no look.
        col = std::max(col, objects_[n].Col + objects_[n].ColSpan - 1);
        continue;
      }
      // The block of equal cells that starts here: as wide as the run in its
      // first row, as deep as the rows whose run is at least that wide.
      int w = 1;
      while (col + w < width_ && Cell(col + w, row) == n) ++w;
      int h = 1;
      for (; row + h < bandBottom_; ++h) {
        int run = 0;
        while (run < w && Cell(col + run, row + h) == n) ++run;
        if (run < w) break;
      }
      TfrIEMObjectList& e = objects_[n];
      if (col == e.Col && row == e.Row && w == e.ColSpan && h == e.RowSpan) {
        e.Placed = true;
        continue;
      }
      CutBlock(n, col, row, w, h);
    }
  }
}

// A block of an object that overlaps others becomes an object of its own.
// The first block takes the text (or picture) with it; the object it came
// from is left without content.
void TfrIEMatrix::CutBlock(int number, int col, int row, int w, int h) {
  TfrIEMObjectList& from = objects_[number];
  TfrIEMObject& old = *from.Obj;
  auto made = std::make_unique<TfrIEMObject>();
  TfrIEMObject& piece = *made;
  piece.StyleIndex = old.StyleIndex;
  piece.Left = columns_[col];
  piece.Top = rows_[row];
  piece.Width = columns_[col + w] - piece.Left;
  piece.Height = rows_[row + h] - piece.Top;
  piece.Text = std::move(old.Text);
  old.Text.clear();
  piece.Image = std::move(old.Image);
  piece.IsText = old.IsText;
  piece.IsRich = old.IsRich;
  piece.Source = &old;
  old.IsText = true;
  // Each piece keeps only the borders on the outside of the object it was
  // cut from. The edges are compared as cells: an object whose edge was
  // merged onto a neighbouring boundary still starts in its own first cell.
  if (piece.IsText) {
    const TfrIEMStyle& style = styles_[piece.StyleIndex];
    std::int32_t bits = style.FrameTyp;
    if (row != from.Row) bits &= ~frbTop;
    if (col != from.Col) bits &= ~frbLeft;
    if (row + h != from.Row + from.RowSpan) bits &= ~frbBottom;
    if (col + w != from.Col + from.ColSpan) bits &= ~frbRight;
    if (bits != style.FrameTyp) piece.StyleIndex = WithFrame(piece.StyleIndex, bits);
  }
  const int newNumber = static_cast<int>(objects_.size());
  TfrIEMObjectList& entry = objects_.emplace_back();  // `from` and `old` are not used past here
  entry.Obj = std::move(made);
  entry.Col = col, entry.Row = row, entry.ColSpan = w, entry.RowSpan = h;
  entry.Placed = true;
  for (int r = row; r < row + h; ++r)
    for (int c = col; c < col + w; ++c)
      if (Cell(c, r) == number) Cell(c, r) = newNumber;
}

void TfrIEMatrix::DropBorders() {
  auto clearBit = [this](int n, std::int32_t bit) {
    TfrIEMObject& obj = *objects_[n].Obj;
    const std::int32_t frame = styles_[obj.StyleIndex].FrameTyp;
    if ((frame & bit) == 0) return;
    obj.StyleIndex = WithFrame(obj.StyleIndex, frame & ~bit);
  };
  auto shares = [this](int n, int other, std::int32_t otherBit) {
    const TfrIEMStyle& mine = styles_[objects_[n].Obj->StyleIndex];
    const TfrIEMStyle& theirs = styles_[objects_[other].Obj->StyleIndex];
    return (theirs.FrameTyp & otherBit) != 0 && theirs.FrameWidth == mine.FrameWidth &&
           theirs.FrameColor == mine.FrameColor;
  };
  for (int row = bandTop_; row < bandBottom_; ++row)
    for (int col = 0; col < width_; ++col) {
      const int n = Cell(col, row);
      if (n < 0) continue;
      if (row > bandTop_) {
        const int above = Cell(col, row - 1);
        if (above >= 0 && above != n && shares(n, above, frbBottom)) clearBit(n, frbTop);
      }
      if (col > 0) {
        const int left = Cell(col - 1, row);
        if (left >= 0 && left != n && shares(n, left, frbRight)) clearBit(n, frbLeft);
      }
    }
}

void TfrIEMatrix::Bounds(TfrProgress& progress) {
  if (Background) {
    TfrIEMStyle style;
    style.FrameTyp = 0;
    style.FillColor = clWhite;
    background_ = std::make_unique<TfrIEMObject>();
    background_->StyleIndex = AddStyle(style);
    background_->Width = ContentRight;
    background_->Height = ContentBottom;
    columns_.insert(columns_.begin(), 0);
    rows_.insert(rows_.begin(), 0);
  }
  PrepareBoundaries(columns_, ColumnLimit, progress);
  PrepareBoundaries(rows_, RowLimit, progress);
  width_ = static_cast<int>(columns_.size());
  height_ = static_cast<int>(rows_.size());
}

namespace {

// The preparation's progress box, closed when the preparation ends.
class PrepareProgress {
 public:
  PrepareProgress(bool shown, int steps) : box_(shown ? NewProgressBox() : std::make_unique<SilentProgressBox>()) {
    box_->Start(steps, "Prepare export", true, false);
  }
  ~PrepareProgress() { box_->Close(); }
  PrepareProgress(const PrepareProgress&) = delete;
  PrepareProgress& operator=(const PrepareProgress&) = delete;
  TfrProgress& operator*() const { return *box_; }
  TfrProgress* operator->() const { return box_.get(); }

 private:
  std::unique_ptr<TfrProgress> box_;
};

}  // namespace

void TfrIEMatrix::Prepare() {
  PrepareProgress progress(ProgressShown, 11);

  Bounds(*progress);
  {
    Source source(*spill_);
    const std::size_t n = SourceCount();
    objects_.reserve(objects_.size() + n);
    for (std::size_t i = 0; i < n; ++i) objects_.push_back(NextEntry(source));
  }
  spill_->Clear();
  progress->Step();
  bandTop_ = 0;
  bandBottom_ = height_;
  Render();
  progress->Step();
  Analyze();
  progress->Step();
  if (DropSharedBorders) DropBorders();
}

void TfrIEMatrix::PrepareBands() {
  PrepareProgress progress(ProgressShown, 9);

  Bounds(*progress);
  // A band may end after an object when every later object starts at or
  // below every row the objects so far reach. Objects that get no cells
  // (no rows, or outside the grid) count for neither. Shared borders look
  // at the row above, so with them the matrix is one band.
  //
  // The objects' rectangles are read once, front to back: each end is
  // proposed after its object with the rows reached so far, and an object
  // that starts above the rows an end proposed reaches withdraws it (the
  // ends proposed last reach furthest, so they go first).
  const std::size_t n = SourceCount();
  bandEnds_.clear();
  {
    Source rects(*spill_);
    int reach = 0;
    for (std::size_t i = 0; i < n; ++i) {
      TfrIEMPlacement p;
      if (i == 0 && background_) {
        p = Place(background_->Left, background_->Top, background_->Width, background_->Height, rects);
      } else {
        TfrExtended left, top, width, height;
        rects.Reader.NextRect(left, top, width, height);
        p = Place(left, top, width, height, rects);
      }
      if (p.RowSpan > 0 && p.Col < width_ && p.Row < height_) {
        while (!bandEnds_.empty() && bandEnds_.back().second > p.Row) bandEnds_.pop_back();
        reach = std::max(reach, std::min(p.Row + p.RowSpan, height_));
      }
      if (!DropSharedBorders && i + 1 < n) bandEnds_.emplace_back(i + 1, reach);
    }
  }
  progress->Step();
  bandEnds_.emplace_back(n, height_);
  bandSource_ = std::make_unique<Source>(*spill_);
  objects_.clear();
  cells_.clear();
  nextBand_ = 0;
  bandTop_ = bandBottom_ = 0;
}

bool TfrIEMatrix::NextBand() {
  if (nextBand_ >= bandEnds_.size()) return false;
  const std::size_t from = nextBand_ == 0 ? 0 : bandEnds_[nextBand_ - 1].first;
  const auto [to, bottom] = bandEnds_[nextBand_++];
  objects_.clear();
  objects_.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) objects_.push_back(NextEntry(*bandSource_));
  if (nextBand_ == bandEnds_.size()) {
    bandSource_.reset();
    spill_->Clear();
  }
  bandTop_ = bandBottom_;
  bandBottom_ = std::max(bottom, bandTop_);
  Render();
  Analyze();
  if (DropSharedBorders) DropBorders();
  return true;
}

void TfrIEMatrix::Clear() {
  objects_.clear();
  styles_.clear();
  styleIndex_.clear();
  derived_.clear();
  lastStyle_ = -1;
  recentColumns_ = {};
  recentRows_ = {};
  drawn_.clear();
  drawnBytes_ = 0;
  columns_.clear();
  rows_.clear();
  pageBreaks_.clear();
  cells_.clear();
  width_ = height_ = 0;
  bandTop_ = bandBottom_ = 0;
  bandSource_.reset();
  spill_->Clear();
  background_.reset();
  bandEnds_.clear();
  nextBand_ = 0;
  PageOffsetY = 0;
  pictures_.reset();
}

TfrStrings RichTextPlainLines(const std::string& rtf) {
  TfrStrings lines(1);
  // Groups whose text is not shown: font and colour tables, pictures,
  // "\*" destinations.
  std::vector<bool> hidden{false};
  char32_t highSurrogate = 0;
  for (std::size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (c == '{') {
      hidden.push_back(hidden.back());
      ++i;
      continue;
    }
    if (c == '}') {
      if (hidden.size() > 1) hidden.pop_back();
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      if (!hidden.back()) lines.back() += c;
      ++i;
      continue;
    }
    // A control word, a control symbol or an escape.
    if (i + 1 >= rtf.size()) break;
    const char next = rtf[i + 1];
    if (next == '\'' && i + 3 < rtf.size()) {
      const std::string hex = rtf.substr(i + 2, 2);
      if (!hidden.back()) lines.back() += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
      i += 4;
      continue;
    }
    if (next == '*') {
      hidden.back() = true;
      i += 2;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(next))) {
      if (!hidden.back() && (next == '\\' || next == '{' || next == '}')) lines.back() += next;
      i += 2;
      continue;
    }
    std::size_t j = i + 1;
    while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
    const std::string word = rtf.substr(i + 1, j - i - 1);
    const std::size_t paramAt = j;
    if (j < rtf.size() && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) {
      ++j;
      while (j < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[j]))) ++j;
    }
    const long param =
        j > paramAt && j - paramAt < 8 ? std::strtol(rtf.substr(paramAt, j - paramAt).c_str(), nullptr, 10) : 0;
    if (j < rtf.size() && rtf[j] == ' ') ++j;
    i = j;
    if (word == "u") {
      // A Unicode character (a surrogate pair beyond the BMP), then the one
      // fallback character that stands for it elsewhere.
      const char32_t unit = static_cast<char32_t>(param < 0 ? param + 65536 : param) & 0xFFFF;
      if (unit >= 0xD800 && unit < 0xDC00) {
        highSurrogate = unit;
      } else {
        char32_t cp = unit;
        if (unit >= 0xDC00 && unit < 0xE000)
          cp = highSurrogate != 0 ? 0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00) : 0;
        highSurrogate = 0;
        const std::uint32_t code = cp == 0 ? '?' : UnicodeToCharCode(cp);
        if (!hidden.back()) AppendCharCode(lines.back(), code == 0 ? '?' : code);
      }
      if (i + 3 < rtf.size() && rtf[i] == '\\' && rtf[i + 1] == '\'') i += 4;
      else if (i < rtf.size() && rtf[i] != '\\' && rtf[i] != '{' && rtf[i] != '}') ++i;
      continue;
    }
    if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict")
      hidden.back() = true;
    else if (!hidden.back() && (word == "par" || word == "line"))
      lines.emplace_back();
    else if (!hidden.back() && word == "tab")
      lines.back() += '\t';
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace talven
