// Building the run-time bands of a template page, binding objects to data
// fields and registering the accumulators of aggregate functions.
#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "base/rounding.h"
#include "base/text.h"
#include "report/engine/datasets.h"
#include "report/engine/engine_run.h"
#include "report/expr/interpreter.h"
#include "report/expr/parser.h"
#include "report/expr/splitter.h"
#include "report/model/band_view.h"
#include "report/model/memo_view.h"
#include "report/model/subreport_view.h"

namespace talven {

namespace {

// Compiles the script into code. An empty source leaves code empty, and compile errors go into a
// local list that nothing here reads.
void Compile(const TfrStrings& source, TfrStrings& code) {
  code.clear();
  if (source.empty()) return;
  std::vector<std::string> errors;
  EngineInterpreter().CompileScript(source, code, errors);
}

// What a band takes from its band object.
void TakeFromObject(TfrBand& band, TfrBandView& view) {
  // Links both ways, so the band finds its object and the object finds its run-time band.
  // ScriptCode is already compiled by PrepareObjects, so BandScript receives compiled code.
  band.BandView = &view;
  view.RuntimeBand = &band;
  band.Name = view.Name;
  band.Flags = view.Flags;
  band.Visible = view.Visible;
  band.BandScript = view.ScriptCode;
}

// Inclusive at both ends. It takes 64-bit values so callers can pass a bottom edge that would
// overflow 32 bits.
bool Within(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

// The bands of one template page while they are built: the objects no
// band has taken yet, the band objects, and the horizontal bands of each
// kind in the order of their objects.
struct BandBuild {
  TfrReport& report;
  TfrPage& page;
  // Non-band objects that no horizontal band has joined yet. JoinObjects erases an object once it
  // joins, and CollectOutsideObjects takes what is left.
  std::set<TfrView*> unassigned;
  std::vector<TfrBandView*> bandViews;
  // Indexed by band kind and filled in object order; LinkBandsOfEachKind sorts each list by Top.
  std::array<std::vector<TfrBand*>, kBandKindCount> lists;
};

// The band's dataset from a data source naming one ("a;b" lists are the
// cross data band's and are read later).
void ResolveBandDataset(const TfrReport& report, TfrBand& band, const std::string& text) {
  // Lists with ';' are left for ResolveCrossDatasets, so the band gets no dataset here.
  if (text.find(';') != std::string::npos) return;
  TfrResolvedDataset resolved = ResolveDataSource(report, text);
  band.BandDataset = resolved.Dataset;
  // release hands an owned dataset to the band, which marks it with OwnsDataset. Without it the
  // unique_ptr would free the dataset at the end of this function and leave BandDataset dangling.
  band.OwnsDataset = resolved.Owned != nullptr;
  resolved.Owned.release();
}

// A band of each kind, the page's bands until band objects fill them.
void MakeKindBands(TfrPage& page) {
  // Each kind gets one placeholder band with no BandView. The first band object of a kind takes it
  // later. Kinds with no object keep it, and btNone's becomes the band of objects outside all
  // bands.
  page.BandList.clear();
  for (int kind = 0; kind < kBandKindCount; ++kind) {
    page.BandList.push_back(std::make_unique<TfrBand>(kind, &page));
    page.KindBands[static_cast<std::size_t>(kind)] = page.BandList.back().get();
  }
}

// Every object in printing mode, with its script compiled; the band objects
// collected.
void PrepareObjects(BandBuild& b) {
  PrepareState& state = EngineState();
  for (const auto& owned : b.page.ObjectList) {
    TfrView* view = owned.get();
    view->StorageMode = smPrinting;
    if (auto* memo = dynamic_cast<TfrMemoView*>(view))
      memo->HighlightPostfix = memo->HighlightCondition.empty() ? std::string()
                                                                  : EngineParser().ToPostfix(memo->HighlightCondition);
    if ((view->Flags & flHookObject) != 0) state.HookObjects.push_back(view);
    // Band objects never enter unassigned, so no band can join another band object.
    if (dynamic_cast<TfrBandView*>(view) == nullptr) b.unassigned.insert(view);
    // Cleared so that parents from an earlier build do not survive. Later steps read a null
    // ParentBand as "not yet in any band".
    view->ParentBand = nullptr;
    Compile(view->BeforePrintScript, view->ScriptCode);
    // Marks the page a sub-report shows. On that page, TakeHorizontalBand then drops the new-page
    // and break flags. The index is bounds-checked against TemplatePages.
    if (auto* sub = dynamic_cast<TfrSubReportView*>(view);
        sub != nullptr && sub->ShownPage >= 0 && sub->ShownPage < b.report.TemplatePages.Count())
      b.report.TemplatePages[sub->ShownPage].SubreportOnly = true;
  }
  // Band objects of kinds at or past kBandKindCount are left out. They join nothing and hold no
  // objects.
  for (const auto& owned : b.page.ObjectList)
    if (auto* view = dynamic_cast<TfrBandView*>(owned.get()); view != nullptr && view->BandType() < kBandKindCount)
      b.bandViews.push_back(view);
}

// Vertical bands and the objects within their width.
void BuildVerticalBands(BandBuild& b) {
  bool anyVertical = false;
  for (TfrBandView* view : b.bandViews) {
    if (!IsVerticalBand(view->BandType())) continue;
    // Vertical kinds use the placeholder band directly. A second object of the same vertical kind
    // takes that band again, so the last one's values stand.
    TfrBand& band = *b.page.KindBands[view->BandType()];
    TakeFromObject(band, *view);
    band.Left = view->Left;
    band.Width = view->Width;
    ResolveBandDataset(b.report, band, view->DataSource());
    anyVertical = true;
  }
  if (!anyVertical) return;
  // Only runs when some vertical band object exists. An object joins when it lies wholly within
  // the band's horizontal span, and its Left becomes relative to the band. Example: band Left 100,
  // Width 50; object Left 110, Width 30 ends at 140 ≤ 150, so it joins with Left 10.
  for (int kind : {btCrossHeader, btCrossData, btCrossFooter}) {
    TfrBand& band = *b.page.KindBands[static_cast<std::size_t>(kind)];
    if (band.BandView == nullptr) continue;
    for (const auto& owned : b.page.ObjectList) {
      TfrView* view = owned.get();
      // Objects stay in unassigned, so a horizontal band can still take them later. The ParentBand
      // check keeps an object in the first cross band, in header, data, footer order.
      if (!b.unassigned.count(view) || view->ParentBand != nullptr) continue;
      if (view->Left >= band.Left && view->Left + view->Width <= band.Left + band.Width) {
        band.Objects.push_back(view);
        view->Left -= band.Left;
        view->ParentBand = &band;
      }
    }
  }
}

// A horizontal band of the kind for the band object: the kind's first band,
// or a new one when that is taken.
TfrBand& TakeHorizontalBand(BandBuild& b, int kind, TfrBandView& view) {
  TfrBand* band = b.page.KindBands[static_cast<std::size_t>(kind)];
  // The first object of a kind takes the placeholder. Each later one gets a new band appended to
  // BandList.
  if (band->BandView != nullptr) {
    b.page.BandList.push_back(std::make_unique<TfrBand>(kind, &b.page));
    band = b.page.BandList.back().get();
  }
  b.lists[static_cast<std::size_t>(kind)].push_back(band);
  TakeFromObject(*band, view);
  band->Top = view.Top;
  band->Height = view.Height;
  band->Left = view.Left;
  band->Width = view.Width;
  band->ColumnNo = 1;
  // A group header's data source is a grouping expression kept in postfix, not a dataset.
  if (kind == btGroupHeader)
    band->GroupExpr = view.DataSource().empty() ? std::string() : EngineParser().ToPostfix(view.DataSource());
  else
    ResolveBandDataset(b.report, *band, view.DataSource());
  // A simple report's master data band that names no dataset walks the
  // report's own.
  if (kind == btMasterData && band->BandDataset == nullptr && b.report.ReportType == rtSimple &&
      b.report.Dataset() != nullptr) {
    // The report's own dataset is initialised here, each time a master data band falls back to it.
    band->BandDataset = b.report.Dataset();
    band->BandDataset->Init();
  }
  const bool subreportOnly = b.page.SubreportOnly;
  const std::uint16_t f = view.Flags;
  band->Stretched = (f & flStretched) != 0;
  band->PrintIfSubsetEmpty = (f & flBandPrintIfSubsetEmpty) != 0;
  band->PrintChildIfInvisible = (f & flBandPrintChildIfInvisible) != 0;
  // On a page shown only by a sub-report, these band flags are ignored.
  band->FormNewPage = !subreportOnly && (f & flBandFormNewPage) != 0;
  band->Breaked = !subreportOnly && (f & flBandBreaked) != 0;
  return *band;
}

// The objects within the band's height, in three sweeps: those of no band,
// those a vertical band holds already (which keep it as their parent),
// then sub-reports.
void JoinObjects(BandBuild& b, TfrBand& band) {
  // Top becomes relative to the band, and erasing the object from unassigned keeps a second
  // horizontal band from taking it. Bands are built kind by kind in object order, so an object
  // within two overlapping bands joins the one built first. An object whose Top equals the band's
  // bottom still joins.
  auto join = [&](TfrView* object, bool setParent) {
    // A damaged band may reach past the coordinates' end: its bottom is
    // worked out wide, and an object inside lies within its height.
    if (!Within(object->Top, band.Top, std::int64_t{band.Top} + band.Height)) return;
    band.Objects.push_back(object);
    if (setParent) object->ParentBand = &band;
    object->Top -= band.Top;
    b.unassigned.erase(object);
  };
  for (const auto& owned : b.page.ObjectList)
    if (b.unassigned.count(owned.get()) && owned->ParentBand == nullptr &&
        dynamic_cast<TfrSubReportView*>(owned.get()) == nullptr)
      join(owned.get(), true);
  // The second sweep takes objects already held by a vertical band. They join the horizontal band
  // but keep the vertical one as their parent.
  for (const auto& owned : b.page.ObjectList)
    if (b.unassigned.count(owned.get()) && owned->ParentBand != nullptr) join(owned.get(), false);
  // Sub-reports come last and take the horizontal band as parent, whatever band held them before.
  for (const auto& owned : b.page.ObjectList)
    if (b.unassigned.count(owned.get()) && dynamic_cast<TfrSubReportView*>(owned.get()) != nullptr)
      join(owned.get(), true);
}

void BuildHorizontalBands(BandBuild& b) {
  for (int kind = 0; kind < kBandKindCount; ++kind) {
    // Horizontal kinds in enum order; each kind's band objects in ObjectList order.
    if (IsVerticalBand(kind) || kind == btNone) continue;
    for (TfrBandView* view : b.bandViews)
      if (view->BandType() == kind) JoinObjects(b, TakeHorizontalBand(b, kind, *view));
  }
}

// Each kind ordered by Top and linked; the first is the page's band.
void LinkBandsOfEachKind(BandBuild& b) {
  for (int kind = 0; kind < kBandKindCount; ++kind) {
    std::vector<TfrBand*>& list = b.lists[static_cast<std::size_t>(kind)];
    if (list.empty()) continue;
    // Selection sort by Top. Then Prev/Next links are set, and the kind's first band becomes the
    // topmost.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
      std::size_t lowest = i;
      for (std::size_t j = i + 1; j < list.size(); ++j)
        if (list[j]->Top < list[lowest]->Top) lowest = j;
      std::swap(list[i], list[lowest]);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      list[i]->PrevBand = i > 0 ? list[i - 1] : nullptr;
      list[i]->NextBand = i + 1 < list.size() ? list[i + 1] : nullptr;
    }
    b.page.KindBands[static_cast<std::size_t>(kind)] = list.front();
  }
}

// Follows the NextBand chain. A kind with no band object yields just its placeholder.
std::vector<TfrBand*> BandsOf(const TfrPage& page, int kind) {
  std::vector<TfrBand*> result;
  for (TfrBand* b = page.KindBands[static_cast<std::size_t>(kind)]; b != nullptr; b = b->NextBand) result.push_back(b);
  return result;
}

// The objects outside all bands.
void CollectOutsideObjects(BandBuild& b) {
  // Takes unjoined objects that have no parent. Objects held only by a vertical band keep that
  // band and are not added here.
  TfrBand& outside = *b.page.KindBands[btNone];
  outside.Top = 0;
  for (const auto& owned : b.page.ObjectList)
    if (b.unassigned.count(owned.get()) && owned->ParentBand == nullptr) {
      outside.Objects.push_back(owned.get());
      owned->ParentBand = &outside;
    }
}

// Headers and footers paired with the data bands of their level; group
// headers and footers, innermost first.
void PairHeadersAndFooters(const TfrPage& page) {
  // Relies on each level's header kind being one below its data kind and the footer kind one
  // above. A header pairs with the first data band below its bottom, but only if that band has no
  // header yet. Example: header Top 0, Height 20; data at Top 10 and 40. The band at 40 is first
  // with Top > 20.
  for (int level = 0; level < 3; ++level) {
    const int data = kDataKinds[level];
    const std::vector<TfrBand*> datas = BandsOf(page, data);
    for (TfrBand* header : BandsOf(page, data - 1)) {
      for (TfrBand* d : datas)
        if (d->Top > header->Top + header->Height) {
          if (d->HeaderLink == nullptr) {
            d->HeaderLink = header;
            header->DataLink = d;
          }
          break;
        }
    }
    // A footer pairs with the last data band whose bottom does not pass the footer's Top. Example:
    // footer Top 100; data Top 40, Height 20 passes (60); data Top 90, Height 20 (110) stops the
    // walk, so the first data band is paired.
    for (TfrBand* footer : BandsOf(page, data + 1)) {
      TfrBand* passed = nullptr;
      for (TfrBand* d : datas) {
        if (d->Top + d->Height > footer->Top) break;
        passed = d;
      }
      if (passed != nullptr && passed->FooterLink == nullptr) {
        passed->FooterLink = footer;
        footer->DataLink = passed;
      }
    }
  }

  // Headers and footers are paired from the inside out: the lowest header gets the first footer.
  // Example: headers H1, H2, H3 and footers F1, F2 give H3–F1 and H2–F2, while H1 gets none.
  const std::vector<TfrBand*> headers = BandsOf(page, btGroupHeader), footers = BandsOf(page, btGroupFooter);
  for (std::size_t i = 0; i < headers.size() && i < footers.size(); ++i)
    headers[headers.size() - 1 - i]->FooterLink = footers[i];
}

// The cross-tab list of the cross data band: "band=source;" entries.
void ResolveCrossDatasets(const TfrReport& report, const TfrPage& page) {
  // Reads entries such as "Master=Orders;" and skips any entry without '='. Names and sources are
  // trimmed. Each matching band among the kinds btMasterHeader to btChild gets the resolved
  // dataset.
  const TfrBand& cross = *page.KindBands[btCrossData];
  if (cross.BandView == nullptr || cross.BandView->DataSource().find(';') == std::string::npos) return;
  const std::string& text = cross.BandView->DataSource();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(';', start);
    const std::string entry = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = Trim(entry.substr(0, eq)), source = Trim(entry.substr(eq + 1));
    for (int kind = btMasterHeader; kind <= btChild; ++kind)
      for (TfrBand* b : BandsOf(page, kind)) {
        if (b->BandView == nullptr || !SameText(b->BandView->Name, name)) continue;
        // Frees a cross dataset the band owns before replacing it, so a name listed twice keeps
        // the last source without leaking the first.
        if (b->OwnsCrossDataset) delete b->CrossDataset;
        TfrResolvedDataset resolved = ResolveDataSource(report, source);
        b->CrossDataset = resolved.Dataset;
        b->OwnsCrossDataset = resolved.Owned != nullptr;
        resolved.Owned.release();
      }
  }
}

// The page's band whose object has the name, or none.
TfrBand* BandNamed(const TfrPage& page, const std::string& name) {
  // The first match in BandList order wins.
  for (const auto& band : page.BandList)
    if (band->BandView != nullptr && SameText(band->BandView->Name, name)) return band.get();
  return nullptr;
}

// Child bands, and group headers attached to their data band.
void LinkChildrenAndGroups(const TfrPage& page) {
  for (const auto& band : page.BandList) {
    if (band->BandView == nullptr || band->BandView->ChildBand.empty()) continue;
    // A child name that matches no band leaves ChildLink unchanged.
    if (TfrBand* child = BandNamed(page, band->BandView->ChildBand)) band->ChildLink = child;
  }

  for (TfrBand* group : BandsOf(page, btGroupHeader)) {
    if (group->BandView == nullptr) continue;
    // A group with no Master attaches to the page's first master data band. Groups are appended in
    // Top order to the data band's doubly linked group list.
    TfrBand* data =
        group->BandView->Master.empty() ? page.KindBands[btMasterData] : BandNamed(page, group->BandView->Master);
    if (data == nullptr) continue;
    group->PrevGroup = data->GroupTail;
    if (data->GroupTail != nullptr) data->GroupTail->NextGroup = group;
    else data->GroupHead = group;
    data->GroupTail = group;
  }
}

}  // namespace

// Order matters here. Vertical bands come before horizontal ones, so their objects already have a
// parent for JoinObjects' second sweep. Pairing, cross datasets and linking all walk the NextBand
// chains set by LinkBandsOfEachKind.
void TfrEngineRun::BuildBands(TfrPage& page) {
  MakeKindBands(page);
  BandBuild build{report_, page, {}, {}, {}};
  PrepareObjects(build);
  BuildVerticalBands(build);
  BuildHorizontalBands(build);
  LinkBandsOfEachKind(build);
  CollectOutsideObjects(build);
  PairHeadersAndFooters(page);
  ResolveCrossDatasets(report_, page);
  LinkChildrenAndGroups(page);

  // Page columns.
  if (page.Columns <= 0) page.Columns = 1;
  // The width is worked out in 64 bits and then saturated. Example: RightLimit 2000, left margin
  // 100, 2 columns, gap 50 gives (2000 − 100 − 50) / 2 = 925.
  page.ColumnWidth = Saturated32((std::int64_t{page.RightLimit()} - LeftMargin(page) -
                                  std::int64_t{page.Columns - 1} * page.ColumnGap) /
                                 page.Columns);
}

void TfrEngineRun::BindFields(TfrPage& page) {
  PrepareState& state = EngineState();
  for (const auto& owned : page.ObjectList) {
    TfrView& view = *owned;
    // Old bindings are cleared first, so an object whose text no longer names a field ends
    // unbound.
    view.BoundDataSet = nullptr;
    view.BoundField.clear();
    if (view.Memo.empty()) continue;
    const std::string& first = view.Memo.front();
    const auto* memo = dynamic_cast<const TfrMemoView*>(&view);
    // Binds only a first line starting with '[' and longer than two characters. Memos flagged
    // text-only are skipped.
    if (first.size() <= 2 || first[0] != '[' || (memo != nullptr && (memo->Flags & flTextOnly) != 0)) continue;
    const std::size_t close = first.rfind(']');
    // The name runs from after '[' to the last ']', or to the end when there is none. So
    // "[Orders.Total]" gives "Orders.Total", and "[a] + [b]" gives "a] + [b".
    const std::string name = first.substr(1, close == std::string::npos || close < 1 ? std::string::npos : close - 1);
    // With UseDefaultDataSetName, the lookup sees the object's band. Otherwise it sees no band.
    // The band is cleared once the loop ends.
    state.CurrentBand = report_.UseDefaultDataSetName ? view.ParentBand : nullptr;
    try {
      const TfrFieldTarget target = binding_->Scope().FindField(name);
      if (target.DataSet != nullptr && !target.FieldName.empty()) {
        view.BoundDataSet = target.DataSet;
        view.BoundField = target.FieldName;
      }
    } catch (const std::exception&) {
      // A first line that names no field binds nothing.
    }
  }
  state.CurrentBand = nullptr;
}

void TfrEngineRun::ScanForAggregates(TfrBand* band) {
  if (band == nullptr) return;
  std::vector<std::string> calls;
  // Collects the aggregate calls in the band's script, its memos' text and its objects' scripts.
  // Evaluating them with CurrentBand set is what RegisterAggregates runs under RegistrationMode.
  TAggregateFunctionsSplitter splitter(calls, report_.Dictionary.VariableList);
  splitter.SplitScript(band->BandScript);
  for (TfrView* view : band->Objects) {
    if (dynamic_cast<TfrMemoView*>(view) != nullptr) splitter.SplitMemo(view->Memo);
    splitter.SplitScript(view->ScriptCode);
  }
  EngineState().CurrentBand = band;
  for (const std::string& call : calls) EngineParser().Evaluate(call);
}

void TfrEngineRun::RegisterAggregates(TfrPage& page) {
  PrepareState& state = EngineState();
  // The footer kinds where a data level's aggregates may land; each deeper level adds its own
  // footers.
  static constexpr int kMaster[] = {btPageFooter, btColumnFooter, btMasterFooter, btGroupFooter, btReportSummary};
  static constexpr int kDetail[] = {btPageFooter,   btColumnFooter, btMasterFooter,
                                    btDetailFooter, btGroupFooter,  btReportSummary};
  static constexpr int kSubDetail[] = {btPageFooter,      btColumnFooter, btMasterFooter, btDetailFooter,
                                       btSubDetailFooter, btGroupFooter,  btReportSummary};
  auto scanKind = [&](int kind) {
    TfrBand* first = page.KindBands[static_cast<std::size_t>(kind)];
    // The first band is followed along its child links, stopping if the chain comes back to it.
    // The later bands of the kind are scanned without their children.
    for (TfrBand* b = first; b != nullptr; b = b->ChildLink) {
      ScanForAggregates(b);
      if (b->ChildLink == first) break;
    }
    for (TfrBand* b = first != nullptr ? first->NextBand : nullptr; b != nullptr; b = b->NextBand) ScanForAggregates(b);
  };
  auto scanTargets = [&](int dataKind, const int* kinds, std::size_t n) {
    // The walk goes along the data bands of the kind only while the next one has a dataset. Each
    // band becomes the target while every footer kind in the table is scanned for it.
    for (TfrBand* data = page.KindBands[static_cast<std::size_t>(dataKind)]; data != nullptr;
         data = data->NextBand != nullptr && data->NextBand->BandDataset != nullptr ? data->NextBand : nullptr) {
      state.AggregateTarget = data;
      for (std::size_t i = 0; i < n; ++i) scanKind(kinds[i]);
    }
  };
  state.RegistrationMode = true;
  // An error is reported rather than thrown. In either case the mode and targets are reset below,
  // so registration never stays on.
  try {
    scanTargets(btMasterData, kMaster, std::size(kMaster));
    scanTargets(btDetailData, kDetail, std::size(kDetail));
    scanTargets(btSubDetailData, kSubDetail, std::size(kSubDetail));
    state.AggregateTarget = page.KindBands[btCrossData];
    scanKind(btCrossFooter);
  } catch (const std::exception& e) {
    ReportError(e);
  }
  state.RegistrationMode = false;
  state.AggregateTarget = nullptr;
  state.CurrentBand = nullptr;
}

}  // namespace talven
