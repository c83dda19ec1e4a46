// The prepared pages of a report: the list of page records, and each
// page's object stream written and read back (the band engine writes every
// printed object through WritePreparedObject; MaterializePage rebuilds the
// objects while a page is drawn, searched, printed or exported).
#include "report/pages/prepared_pages.h"

#include <algorithm>
#include <typeinfo>

#include "base/error.h"
#include "base/format.h"
#include "base/text.h"
#include "report/model/factory.h"
#include "report/model/memo_view.h"
#include "report/model/prepare_state.h"
#include "report/render/canvas.h"
#include "report/render/render_view.h"

namespace talven {

namespace {

// The stream version of the page being read, for the length of the read.
class StreamVersionScope {
 public:
  explicit StreamVersionScope(int version) : saved_(EngineState().StreamVersion) {
    EngineState().StreamVersion = version;
  }
  ~StreamVersionScope() { EngineState().StreamVersion = saved_; }
  StreamVersionScope(const StreamVersionScope&) = delete;
  StreamVersionScope& operator=(const StreamVersionScope&) = delete;

 private:
  int saved_;
};

[[noreturn]] void IndexError(int index) {
  throw Error(Format("List index out of bounds (%d)", {index}));
}

// Memos of automatic width measure their text once when they are rebuilt.
void FitAutoWidths(TfrPage& page) {
  for (const auto& view : page.ObjectList)
    if (view && (view->Flags & flAutoWidth) != 0)
      if (auto* memo = dynamic_cast<TfrMemoView*>(view.get())) RenderView(*memo, ScratchCanvas());
}

constexpr std::size_t kMostKept = 4096;
// The smallest record of an object (a memo's is larger): type byte, name,
// fixed fields, an empty text list, tag and gaps.
constexpr std::size_t kSmallestRecord = 59;

}  // namespace

TfrObjectPool::TfrObjectPool() = default;
TfrObjectPool::~TfrObjectPool() = default;

void TfrObjectPool::Keep(std::unique_ptr<TfrPage>& page) {
  fresh_.reset();
  if (!page) return;
  PrepareState& state = EngineState();
  for (auto& view : page->ObjectList) {
    if (memos_.size() >= kMostKept) break;
    if (!view || typeid(*view) != typeid(TfrMemoView)) continue;
    if (state.CurrentObject == view.get()) state.CurrentObject = nullptr;
    std::erase(state.HookObjects, view.get());
    memos_.push_back(std::move(view));
  }
  std::erase(page->ObjectList, nullptr);
  page.reset();
}

std::unique_ptr<TfrView> TfrObjectPool::Take(int typeCode) {
  if (typeCode != gtMemo || memos_.empty()) return nullptr;
  if (!fresh_) fresh_ = std::make_unique<TfrMemoView>();
  std::unique_ptr<TfrView> view = std::move(memos_.back());
  memos_.pop_back();
  static_cast<TfrMemoView&>(*view) = static_cast<const TfrMemoView&>(*fresh_);
  view->ObjectId = TakeObjectId();
  return view;
}

TfrCompressor& Compressor() {
  static TfrCompressor compressor;
  return compressor;
}

TfrEMFPages::TfrEMFPages(TfrReport* owner) : owner_(owner) {}

TfrEMFPages::~TfrEMFPages() { Clear(); }

TfrPreparedPage& TfrEMFPages::PageAt(int index) {
  if (index < 0 || index >= PageCount()) IndexError(index);
  return *pages_[static_cast<std::size_t>(index)];
}

const TfrPreparedPage& TfrEMFPages::PageAt(int index) const {
  if (index < 0 || index >= PageCount()) IndexError(index);
  return *pages_[static_cast<std::size_t>(index)];
}

TfrPreparedPage& TfrEMFPages::NewPage(int index, TfrPage& t) {
  if (index < 0) IndexError(index);
  auto page = std::make_unique<TfrPreparedPage>();
  page->ObjectStream.WriteU8(kPreparedVersion);
  page->SheetCode = static_cast<std::uint16_t>(t.Size);
  page->SheetWidth = t.PaperWidth;
  page->SheetHeight = t.PaperHeight;
  page->SheetOrientation = t.Orientation;
  page->SheetBin = t.PaperSource;
  page->KeepMargins = t.KeepMargins;
  page->Margins = {t.LeftMargin, t.TopMargin, t.RightMargin, t.BottomMargin};
  page->Metrics = t.PrinterMetrics;
  const auto at = pages_.begin() + std::min<std::ptrdiff_t>(index, PageCount());
  return **pages_.insert(at, std::move(page));
}

void TfrEMFPages::InsertPage(int index, TfrPage& templatePage) { NewPage(index, templatePage); }

void TfrEMFPages::AppendPage(TfrPage& templatePage) {
  // The page before is complete: its stream gives back the room it grew
  // beyond its bytes, and goes to the spill file once the finished pages
  // pass the budget (a photo sheet's pages, whose pictures would otherwise
  // all stay in memory until the report is written).
  if (!pages_.empty()) {
    TfrPreparedPage& last = *pages_.back();
    last.ObjectStream.Compact();
    appendedBytes_ += last.ObjectStream.Size();
    if (appendedBytes_ > kSpillBudget) Spill(last);
  }
  NewPage(PageCount(), templatePage);
  const PrepareState& state = EngineState();
  const int pageNo = state.PageIndex;
  TfrReport* current = state.CurrentReport;
  TfrReport* master = state.MasterReport;
  if (current != nullptr && current->OnBeginPage) current->OnBeginPage(pageNo);
  if (master != nullptr && master != current && master->OnBeginPage) master->OnBeginPage(pageNo);
}

void TfrEMFPages::DeletePage(int index) {
  PageAt(index);
  pages_.erase(pages_.begin() + index);
}

void TfrEMFPages::Clear() {
  while (!pages_.empty()) DeletePage(0);
  file_.reset();
  spill_.reset();
  appendedBytes_ = 0;
}

void WritePreparedObject(TfrStream& s, TfrView& view) {
  s.Seek(s.Size());
  const std::uint8_t mode = view.StorageMode;
  view.StorageMode = smPrinting;
  s.WriteU8(view.TypeCode);
  if (view.TypeCode == gtAddIn) WriteStreamString(s, view.ClassName());
  view.WriteToStream(s);
  view.StorageMode = mode;
}

int ReadPreparedObjects(TfrStream& s, TfrPage& page, TfrObjectPool* pool) {
  s.Seek(0);
  // A compressed file's pages come back empty here: no version, no objects.
  if (s.AtEnd()) return -1;
  const int version = s.ReadU8();
  StreamVersionScope scope(version);
  PrepareState& state = EngineState();
  page.ObjectList.reserve(page.ObjectList.size() + std::min(s.Remaining() / kSmallestRecord, kMostKept));
  while (!s.AtEnd()) {
    const int type = s.ReadU8();
    std::unique_ptr<TfrView> view = pool != nullptr ? pool->Take(type) : nullptr;
    if (!view && type != gtAddIn) view = MakeObject(type, {});
    if (type == gtAddIn) {
      const std::string className = ReadStreamString(s);
      // The factory notes a missing class for the template reader's
      // message; here the page's own error says it, and the engine's state
      // stays as it was.
      const bool errorFlag = state.ErrorFlag;
      const std::string errorText = state.ErrorText;
      try {
        view = MakeObject(type, className);
      } catch (const TfrClassNotFound&) {
        state.ErrorFlag = errorFlag;
        state.ErrorText = errorText;
        throw Error("Class " + className + " not found");
      }
    }
    if (!view) throw Error(Format("Unknown object type %d", {type}));
    view->StorageMode = smPrinting;
    view->ReadFromStream(s);
    view->StorageMode = smDesign;
    page.Add(std::move(view));
  }
  return version;
}

void TfrEMFPages::MaterializePage(int index) {
  TfrPreparedPage& p = PageAt(index);
  spare_.Keep(p.LoadedPage);
  p.LoadedPage = std::make_unique<TfrPage>(p.SheetCode, p.SheetWidth, p.SheetHeight, p.SheetBin, p.SheetOrientation);
  TfrPage& page = *p.LoadedPage;
  page.LeftMargin = p.Margins.Left;
  page.TopMargin = p.Margins.Top;
  page.RightMargin = p.Margins.Right;
  page.BottomMargin = p.Margins.Bottom;
  page.KeepMargins = p.KeepMargins;
  // Rebuilt objects are drawn, printed, searched or exported: document mode,
  // in which automatic widths are measured.
  EngineState().DocMode = TfrDocMode::Printing;
  EngineState().CurrentPage = &page;
  try {
    ReadPreparedObjects(StreamOf(index), page, &spare_);
  } catch (...) {
    FitAutoWidths(page);
    throw;
  }
  FitAutoWidths(page);
}

void TfrEMFPages::StorePage(int index) {
  TfrPreparedPage& p = PageAt(index);
  if (!p.LoadedPage) return;
  p.Unread = false;
  p.Spilled = false;
  p.FileBytes = 0;
  p.ObjectStream.Clear();
  EngineState().StreamVersion = kPreparedVersion;
  p.ObjectStream.WriteU8(kPreparedVersion);
  for (const auto& view : p.LoadedPage->ObjectList) {
    view->OutputText = view->Memo;
    WritePreparedObject(p.ObjectStream, *view);
  }
}

std::int32_t SheetWidthUnits(const TfrPreparedPage& p) {
  return p.Metrics.PaperWidthUnits > 0 ? p.Metrics.PaperWidthUnits : TenthsToUnits(p.SheetWidth);
}

std::int32_t SheetHeightUnits(const TfrPreparedPage& p) {
  return p.Metrics.PaperHeightUnits > 0 ? p.Metrics.PaperHeightUnits : TenthsToUnits(p.SheetHeight);
}

TfrEMFPages& PreparedPagesOf(TfrReport& report) {
  if (!report.PreparedPages) report.PreparedPages = std::make_shared<TfrEMFPages>(&report);
  return *report.PreparedPages;
}

}  // namespace talven
