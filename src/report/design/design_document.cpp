/*
 * Holds the designer's editable report: it owns the TfrReport, makes it the engine's current
 * report, and keeps the current page, the selection and an undo list of commands. Every edit goes
 * through Run, which hands an Edit to a build function. Each Edit call records a TfrDesignStep,
 * with objects and pages held as their JSON text forms, and does the step at once through Apply. A
 * failing build is rolled back; a finished one replaces the redo tail. Undo and Redo replay the
 * steps through Apply and restore page and selection from (page, index) places, because replaced
 * objects are new objects. fileStates_ keeps the bytes last read or saved at each undo position,
 * so Bytes can return them unchanged.
 */
#include "report/design/design_document.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "base/datetime.h"
#include "base/error.h"
#include "base/file_name.h"
#include "base/file_replace.h"
#include "base/rounding.h"
#include "base/text.h"
#include "report/design/design_bands.h"
#include "report/model/factory.h"
#include "report/model/prepare_state.h"
#include "report/model/subreport_view.h"
#include "report/model/printer_adapter.h"
#include "report/template/text_form.h"

namespace talven {
namespace {

using json_form::TextJson;
using json_form::ViewFromJson;
using json_form::ViewJson;

// CopySelection writes this as the format, and Paste requires it when the clipboard text is the
// wrapped form.
constexpr const char* kObjectsFormat = "talven-objects";

TfrRect RectOf(const TfrView& v) { return {v.Left, v.Top, v.Left + v.Width, v.Top + v.Height}; }

// Edges are inclusive, so rectangles that only touch meet: (0,0,10,10) and (10,5,20,8) do.
bool Meets(const TfrRect& a, const TfrRect& b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

bool IsBand(const TfrView* v) { return dynamic_cast<const TfrBandView*>(v) != nullptr; }

// An object made from its text form, not yet on the page. The reader puts
// it on the page; a failure leaves the page as it was.
std::unique_ptr<TfrView> ObjectFromJson(const TfrJson& j, TfrPage& page, TfrReport& report) {
  // ViewFromJson adds what it makes to the page's list. Taking the count first lets a failure
  // remove whatever was added, and on success the made object is expected to be last.
  const std::size_t count = page.ObjectList.size();
  try {
    ViewFromJson(j, "object", page, report);
  } catch (...) {
    while (page.ObjectList.size() > count) page.ObjectList.pop_back();
    throw;
  }
  std::unique_ptr<TfrView> made = std::move(page.ObjectList.back());
  page.ObjectList.pop_back();
  return made;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // An open failure names the system's reason; a failure while reading, seen through bad(), names
  // only the file.
  if (!in) throw Error(Utf8ToGbk(Utf8("Cannot read " + path.string() + ": " + std::strerror(errno))));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error("Cannot read " + PathToGbk(path));
  return bytes;
}

}  // namespace

// ------------------------------------------------------------------ page setup

TfrPageSetup TfrPageSetup::Of(const TfrPage& page) {
  // The Paper step compares two of these to skip a command that changes nothing, so any field page
  // setup edits must be copied both here and in ApplyTo.
  TfrPageSetup s;
  s.Size = page.Size;
  s.PaperWidth = page.PaperWidth;
  s.PaperHeight = page.PaperHeight;
  s.Orientation = page.Orientation;
  s.PaperSource = page.PaperSource;
  s.LeftMargin = page.LeftMargin;
  s.TopMargin = page.TopMargin;
  s.RightMargin = page.RightMargin;
  s.BottomMargin = page.BottomMargin;
  s.Columns = page.Columns;
  s.ColumnGap = page.ColumnGap;
  s.KeepMargins = page.KeepMargins;
  s.PrintToPrevPage = page.PrintToPrevPage;
  return s;
}

void TfrPageSetup::ApplyTo(TfrPage& page) const {
  page.SetPaper(Size, PaperWidth, PaperHeight, PaperSource, Orientation);
  page.LeftMargin = LeftMargin;
  page.TopMargin = TopMargin;
  page.RightMargin = RightMargin;
  page.BottomMargin = BottomMargin;
  page.Columns = Columns;
  page.ColumnGap = ColumnGap;
  page.KeepMargins = KeepMargins;
  page.PrintToPrevPage = PrintToPrevPage;
}

// ------------------------------------------------------------------ edit

// The steps of one command, each done as it is recorded.
class TfrDesignDocument::Edit {
 public:
  // An Edit lives only while Run's build function runs, and every step it records has already been
  // done on the report.
  Edit(TfrDesignDocument& doc, TfrDesignCommand& command) : doc_(doc), command_(command) {}

  TfrPage& Page() { return doc_.Page(doc_.page_); }
  // Throwing here ends the build, and Run then undoes every step recorded so far.
  int IndexOf(const TfrView& v) {
    const int i = Page().IndexOf(&v);
    if (i < 0) throw Error("the object is not on the current page");
    return i;
  }

  // Changes an object where it stands; recorded as its text form before and
  // after.
  template <class F>
  void Change(TfrView& v, F change) {
    ChangeOn(doc_.page_, v, change);
  }
  template <class F>
  void ChangeOn(int page, TfrView& v, F change) {
    // The change is made in place and recorded only when the text form differs; the index is
    // looked up after the change. The page argument lets ShiftShownPages change objects on other
    // pages.
    TfrJson before = ViewJson(v);
    change(v);
    TfrJson after = ViewJson(v);
    if (before == after) return;
    TfrDesignStep step;
    step.What = TfrDesignStep::Kind::Replace;
    step.Page = page;
    step.Index = doc_.Page(page).IndexOf(&v);
    step.Before = std::move(before);
    step.After = std::move(after);
    command_.Steps.push_back(std::move(step));
  }

  // Replaces an object by the one its new text form makes; returns it.
  TfrView& Replace(TfrView& v, TfrJson after) {
    // Apply destroys v and puts the made object at its index, so callers must use the returned
    // reference and never v afterwards.
    TfrDesignStep step;
    step.What = TfrDesignStep::Kind::Replace;
    step.Page = doc_.page_;
    step.Index = IndexOf(v);
    step.Before = ViewJson(v);
    step.After = std::move(after);
    return *Do(std::move(step));
  }

  // Puts a made object on the page at the end of the list.
  TfrView& Insert(std::unique_ptr<TfrView> made) {
    TfrDesignStep step;
    step.What = TfrDesignStep::Kind::Insert;
    step.Page = doc_.page_;
    step.Index = static_cast<int>(Page().ObjectList.size());
    step.After = ViewJson(*made);
    return *Do(std::move(step));
  }

  void Remove(TfrView& v) {
    TfrDesignStep step;
    step.What = TfrDesignStep::Kind::Remove;
    step.Page = doc_.page_;
    step.Index = IndexOf(v);
    step.Before = ViewJson(v);
    Do(std::move(step));
  }

  void Reorder(TfrView& v, int to) {
    TfrDesignStep step;
    step.What = TfrDesignStep::Kind::Reorder;
    step.Page = doc_.page_;
    step.Index = IndexOf(v);
    step.To = to;
    // An object already at the target records no step.
    if (step.Index != to) Do(std::move(step));
  }

  void Paper(const TfrPageSetup& setup) {
    TfrDesignStep step;
    step.What = TfrDesignStep::Kind::Paper;
    step.Page = doc_.page_;
    step.PaperBefore = TfrPageSetup::Of(Page());
    step.PaperAfter = setup;
    if (step.PaperBefore != step.PaperAfter) Do(std::move(step));
  }

  // A new page at `at` with the paper of the setup; it becomes the
  // current page.
  void InsertPage(int at, const TfrPageSetup& setup) {
    // at may equal PageCount, which appends a page.
    if (at < 0 || at > doc_.PageCount()) throw Error("no place " + std::to_string(at) + " for a page");
    // Sub-reports showing pages at or after `at` are shifted first, so inserting at 1 turns a
    // shown page 2 into 3. These Replace steps come before the page step, so undo reverts them
    // after the page is removed again.
    ShiftShownPages(at, +1);
    // The page is made and set up only to take its text form, then deleted; Do makes it again from
    // that form, so doing and redoing take the same path in Apply.
    TfrPage& made = doc_.report_->TemplatePages.Insert(at, setup.Size, setup.PaperWidth, setup.PaperHeight,
                                                         setup.PaperSource, setup.Orientation);
    setup.ApplyTo(made);
    TfrDesignStep step;
    step.What = TfrDesignStep::Kind::InsertPage;
    step.Page = at;
    step.After = json_form::PageJson(made);
    doc_.report_->TemplatePages.Delete(at);
    Do(std::move(step));
    doc_.page_ = at;
  }

  void RemovePage(int at) {
    if (doc_.PageCount() <= 1) throw Error("报表至少要有一页"_gbk);
    // Refused for a page that a sub-report on another page shows.
    for (int p = 0; p < doc_.PageCount(); ++p)
      for (const auto& v : doc_.Page(p).ObjectList)
        if (auto* sub = dynamic_cast<TfrSubReportView*>(v.get()); sub != nullptr && p != at && sub->ShownPage == at)
          throw Error("这一页是子报表 "_gbk + sub->Name + " 的内容，不能删除"_gbk);
    TfrDesignStep step;
    step.What = TfrDesignStep::Kind::RemovePage;
    step.Page = at;
    step.Before = json_form::PageJson(doc_.Page(at));
    Do(std::move(step));
    // After the removal, pages from at + 1 have moved down one, so removing page 1 turns a shown
    // page 3 into 2. Undo reverts these shifts before the page returns.
    ShiftShownPages(at + 1, -1);
    // The page before the removed one becomes current, or page 0.
    doc_.page_ = std::max(0, at - 1);
  }

  void PageFields(TfrJson after) {
    TfrDesignStep step;
    step.What = TfrDesignStep::Kind::PageFields;
    step.Page = doc_.page_;
    step.Before = doc_.PageFields();
    step.After = std::move(after);
    if (step.Before != step.After) Do(std::move(step));
  }

  // What the command leaves selected.
  std::vector<TfrView*> Selected;

 private:
  // Does the step, records it, and gives the object it put on the page.
  TfrView* Do(TfrDesignStep step) {
    // The step is applied before it is recorded, so a step whose apply throws is never in the
    // command. Only Insert and Replace put an object on the page; other steps return null.
    doc_.Apply(step, true);
    TfrView* placed = nullptr;
    if (step.What == TfrDesignStep::Kind::Insert || step.What == TfrDesignStep::Kind::Replace)
      placed = doc_.Page(step.Page).ObjectList[static_cast<std::size_t>(step.Index)].get();
    command_.Steps.push_back(std::move(step));
    return placed;
  }

  // Sub-reports showing a page from `from` on show it `by` places on.
  void ShiftShownPages(int from, int by) {
    for (int p = 0; p < doc_.PageCount(); ++p)
      for (const auto& v : doc_.Page(p).ObjectList)
        if (auto* sub = dynamic_cast<TfrSubReportView*>(v.get()); sub != nullptr && sub->ShownPage >= from)
          ChangeOn(p, *sub, [by](TfrView& view) { static_cast<TfrSubReportView&>(view).ShownPage += by; });
  }

  TfrDesignDocument& doc_;
  TfrDesignCommand& command_;
};

template <class Build>
void TfrDesignDocument::Run(const Utf8& caption, Build build) {
  TfrDesignCommand command;
  command.Caption = caption;
  // Places are stored instead of pointers because undo and redo remake replaced and removed
  // objects.
  command.SelectionBefore = Places(selection_);
  const int pageBefore = page_;
  command.PageBefore = page_;
  Edit edit(*this, command);
  try {
    build(edit);
  } catch (...) {
    // A failing build is rolled back step by step in reverse, and the page and selection come back
    // before the exception goes on.
    for (auto it = command.Steps.rbegin(); it != command.Steps.rend(); ++it) Apply(*it, false);
    page_ = pageBefore;
    SelectPlaces(command.SelectionBefore);
    throw;
  }
  // A build that records nothing leaves no command and does not change the selection.
  if (command.Steps.empty()) return;
  command.SelectionAfter = Places(edit.Selected);
  command.PageAfter = page_;
  selection_ = edit.Selected;
  // A new command drops the redo tail, so a saved position or file state past done_ can no longer
  // be reached. With done_ 2 and states at 0, 2 and 3, states 0 and 2 are kept.
  commands_.resize(done_);
  if (saved_ && *saved_ > done_) saved_.reset();
  fileStates_.erase(fileStates_.upper_bound(done_), fileStates_.end());
  commands_.push_back(std::move(command));
  ++done_;
}

void TfrDesignDocument::Apply(const TfrDesignStep& step, bool forward) {
  using Kind = TfrDesignStep::Kind;
  if (step.What == Kind::InsertPage || step.What == Kind::RemovePage) {
    // InsertPage forward and RemovePage backward both put a page in from its text form. The page
    // is made with default paper, read over, and taken out again if reading fails.
    if ((step.What == Kind::InsertPage) == forward) {
      const TfrJson& j = forward ? step.After : step.Before;
      TfrPage& page = report_->TemplatePages.Insert(step.Page, EngineDefaultPaperCode(), 0, 0, -1, poPortrait);
      try {
        json_form::PageFromJson(j, "page", page, *report_);
      } catch (...) {
        report_->TemplatePages.Delete(step.Page);
        throw;
      }
    } else {
      // The selection drops the objects of the page being deleted, so it keeps no pointers to
      // them.
      std::erase_if(selection_, [&](TfrView* v) { return Page(step.Page).IndexOf(v) >= 0; });
      report_->TemplatePages.Delete(step.Page);
      page_ = std::clamp(page_, 0, PageCount() - 1);
    }
    return;
  }
  if (step.What == Kind::PageFields) {
    json_form::PageFromJson(forward ? step.After : step.Before, "page", Page(step.Page), *report_);
    return;
  }
  TfrPage& page = Page(step.Page);
  auto& list = page.ObjectList;
  const auto at = [&list](int i) { return list.begin() + i; };
  // putting is true for Insert forward and Remove backward, since both put the object back from
  // its text form.
  const bool putting = (step.What == Kind::Insert) == forward;
  switch (step.What) {
    case Kind::Insert:
    case Kind::Remove:
      if (putting)
        list.insert(at(step.Index), ObjectFromJson(forward ? step.After : step.Before, page, *report_));
      else
        list.erase(at(step.Index));
      break;
    case Kind::Replace: {
      std::unique_ptr<TfrView> made = ObjectFromJson(forward ? step.After : step.Before, page, *report_);
      // The assignment below destroys the old object, so it leaves the selection first.
      std::erase(selection_, list[static_cast<std::size_t>(step.Index)].get());
      list[static_cast<std::size_t>(step.Index)] = std::move(made);
      break;
    }
    case Kind::Reorder: {
      // Undo moves the other way: a step from 1 to 4 is undone by moving index 4 to 1. Erase then
      // insert leaves the object exactly at `to`.
      const int from = forward ? step.Index : step.To, to = forward ? step.To : step.Index;
      std::unique_ptr<TfrView> moving = std::move(list[static_cast<std::size_t>(from)]);
      list.erase(at(from));
      list.insert(at(to), std::move(moving));
      break;
    }
    case Kind::Paper:
      (forward ? step.PaperAfter : step.PaperBefore).ApplyTo(page);
      break;
    // These kinds are handled above and listed only so the switch covers every kind.
    case Kind::InsertPage:
    case Kind::RemovePage:
    case Kind::PageFields:
      break;
  }
}

// ------------------------------------------------------------------ document

TfrDesignDocument::TfrDesignDocument() {
  auto report = std::make_unique<TfrReport>();
  EngineState().CurrentReport = report.get();
  TfrPage& page = report->TemplatePages.Add();
  // 10 mm all round.
  page.LeftMargin = page.TopMargin = page.RightMargin = page.BottomMargin = 36;
  report->Info.Reset();
  Reset(std::move(report));
  // Not in any file, but an untouched new report keeps its stamp.
  fileStates_[0] = FileState{{}, false, report_->Info.InfoModified};
}

TfrDesignDocument::~TfrDesignDocument() {
  // The engine's current report is cleared only if it is still this document's.
  if (EngineState().CurrentReport == report_.get()) EngineState().CurrentReport = nullptr;
}

void TfrDesignDocument::Reset(std::unique_ptr<TfrReport> report) {
  if (report_ && EngineState().CurrentReport == report_.get()) EngineState().CurrentReport = nullptr;
  report_ = std::move(report);
  EngineState().CurrentReport = report_.get();
  commands_.clear();
  done_ = 0;
  // saved_ = 0 counts the fresh report as saved; fileStates_ is emptied, so callers fill position
  // 0 themselves.
  saved_ = 0;
  fileStates_.clear();
  page_ = 0;
  selection_.clear();
}

bool TfrDesignDocument::IsJsonPath(const std::filesystem::path& path) {
  const std::string& name = path.native();
  // Only the all-lower and all-upper endings count, so "a.Json" is read as a binary template.
  return name.size() >= 5 && (name.ends_with(".json") || name.ends_with(".JSON"));
}

void TfrDesignDocument::Open(const std::filesystem::path& path) { OpenBytes(ReadWholeFile(path), IsJsonPath(path), path); }

void TfrDesignDocument::OpenBytes(const std::string& bytes, bool json, const std::filesystem::path& path) {
  auto report = std::make_unique<TfrReport>();
  // The report being read is the engine's current one during the read, and the previous one
  // returns on failure, so a failed open leaves the document untouched.
  TfrReport* current = EngineState().CurrentReport;
  EngineState().CurrentReport = report.get();
  TfrDesignLoad load;
  try {
    if (json) {
      ReportFromJson(bytes, *report);
    } else {
      TfrStream stream(bytes, TfrStream::Origin::File);
      TfrReadOptions options;
      // As the text form: the dictionary as stored, so that it is written
      // back as it was.
      options.KeepStoredDictionary = true;
      const TfrReadResult result = ReadTemplate(*report, stream, options);
      const std::string name = path.empty() ? std::string("the template") : PathToGbk(path);
      switch (result) {
        case TfrReadResult::EmptyStream:
          throw Error("报表模板文件是空的："_gbk + name);
        case TfrReadResult::Damaged:
        case TfrReadResult::UnsupportedVersion:
          throw Error("报表模板文件不是报表模板："_gbk + name);
        case TfrReadResult::PasswordRefused:
          throw Error("报表模板的密码不对："_gbk + name);
        // Unknown classes still load, and the document is marked incomplete below.
        case TfrReadResult::MissingClasses:
        case TfrReadResult::Loaded:
          break;
      }
      const TfrTemplateReadNote& note = LastTemplateRead();
      if (note.Incomplete() || result == TfrReadResult::MissingClasses) {
        load.Incomplete = true;
        const std::string what = note.Incomplete() ? note.Text() : "objects of classes this program does not know";
        load.Warning = Utf8("the template " + (path.empty() ? std::string("file") : path.string()) + " is damaged (" + what +
                            "); what could not be read is not in the designer and is lost when it is saved");
      }
    }
  } catch (...) {
    EngineState().CurrentReport = current;
    throw;
  }
  // Other methods index page 0 and clamp to PageCount() - 1, so a report is never left without a
  // page.
  if (report->TemplatePages.Count() == 0) report->TemplatePages.Add();
  Reset(std::move(report));
  path_ = path;
  json_ = json;
  // The file's bytes are kept only for a complete read, so saving an incomplete one writes what
  // the designer holds rather than the old bytes.
  fileStates_[0] = FileState{load.Incomplete ? std::string() : bytes, json, report_->Info.InfoModified};
  load_ = std::move(load);
}

std::string TfrDesignDocument::Bytes(bool json, std::optional<TDateTime> modified) {
  // At the undo position of the last open or save, in the same format and with no stamp asked for,
  // the kept bytes come back unchanged. Otherwise the stamp is the one asked for, else the kept
  // file's, else now, so an unchanged file saved in the other format keeps its stamp.
  const auto file = fileStates_.find(done_);
  const bool asFiled = file != fileStates_.end();
  if (!modified && asFiled && json == file->second.Json && !file->second.Bytes.empty()) return file->second.Bytes;
  const TDateTime stamp = modified ? *modified : asFiled ? file->second.Stamp : Now();
  if (json) {
    // The JSON form carries the stamp in Info, while the binary writer takes it through its
    // options.
    report_->Info.InfoModified = stamp;
    return ReportToJson(*report_);
  }
  TfrStream stream;
  TfrWriteOptions options;
  options.Modified = stamp;
  WriteTemplate(*report_, stream, options);
  return stream.TakeBytes();
}

void TfrDesignDocument::Save(const std::filesystem::path& path) {
  const bool json = IsJsonPath(path);
  std::string bytes = Bytes(json);
  WriteFileReplacing(path, bytes);
  path_ = path;
  json_ = json;
  // The written bytes become this position's file state, so saving again without edits writes the
  // same bytes with the same stamp.
  fileStates_[done_] = FileState{std::move(bytes), json, report_->Info.InfoModified};
  // The load warning no longer holds once the file holds the designer's report.
  load_ = {};
  saved_ = done_;
}

// Always writes the binary form; the path, saved position and file states stay as they are.
void TfrDesignDocument::SaveCopy(const std::filesystem::path& path) { WriteFileReplacing(path, Bytes(false)); }

void TfrDesignDocument::Recover(const std::filesystem::path& copyPath) {
  const std::filesystem::path path = path_;
  const bool json = json_;
  // The copy is read as binary, but the document keeps its own path and format.
  OpenBytes(ReadWholeFile(copyPath), false, path);
  json_ = json;
  // Nothing of it is in the file yet.
  saved_.reset();
  fileStates_.clear();
}

// ------------------------------------------------------------------ undo

Utf8 TfrDesignDocument::UndoCaption() const { return CanUndo() ? commands_[done_ - 1].Caption : Utf8(); }
Utf8 TfrDesignDocument::RedoCaption() const { return CanRedo() ? commands_[done_].Caption : Utf8(); }

void TfrDesignDocument::Undo() {
  if (!CanUndo()) return;
  const TfrDesignCommand& command = commands_[done_ - 1];
  for (auto it = command.Steps.rbegin(); it != command.Steps.rend(); ++it) Apply(*it, false);
  --done_;
  // The page is clamped because the command may have changed the page count; SelectPlaces then
  // moves to the page of the first stored place, if there is one.
  page_ = std::clamp(command.PageBefore, 0, PageCount() - 1);
  SelectPlaces(command.SelectionBefore);
}

void TfrDesignDocument::Redo() {
  if (!CanRedo()) return;
  const TfrDesignCommand& command = commands_[done_];
  for (const TfrDesignStep& step : command.Steps) Apply(step, true);
  ++done_;
  page_ = std::clamp(command.PageAfter, 0, PageCount() - 1);
  SelectPlaces(command.SelectionAfter);
}

// ------------------------------------------------------------------ selection

void TfrDesignDocument::SetCurrentPage(int page) {
  // The selection holds only objects of the current page, so moving to another page clears it.
  if (page < 0 || page >= PageCount() || page == page_) return;
  page_ = page;
  selection_.clear();
}

// Objects not on the current page are dropped, and every place carries the current page.
std::vector<TfrObjectPlace> TfrDesignDocument::Places(const std::vector<TfrView*>& views) {
  std::vector<TfrObjectPlace> places;
  for (TfrView* v : views) {
    const int i = Page(page_).IndexOf(v);
    if (i >= 0) places.push_back({page_, i});
  }
  return places;
}

void TfrDesignDocument::SelectPlaces(const std::vector<TfrObjectPlace>& places) {
  selection_.clear();
  // The first place decides the current page; places on another page or past the end of the list
  // are skipped.
  if (!places.empty()) page_ = places.front().Page;
  for (const TfrObjectPlace& p : places) {
    if (p.Page != page_ || p.Page >= PageCount()) continue;
    auto& list = Page(p.Page).ObjectList;
    if (p.Index >= 0 && static_cast<std::size_t>(p.Index) < list.size()) selection_.push_back(list[static_cast<std::size_t>(p.Index)].get());
  }
}

void TfrDesignDocument::Select(std::vector<TfrView*> views) {
  // Null pointers, objects off the current page and repeats are dropped.
  selection_.clear();
  for (TfrView* v : views)
    if (v != nullptr && Page(page_).IndexOf(v) >= 0 && !IsSelected(v)) selection_.push_back(v);
}

void TfrDesignDocument::ToggleSelected(TfrView* view) {
  if (view == nullptr) return;
  if (IsSelected(view)) std::erase(selection_, view);
  else if (Page(page_).IndexOf(view) >= 0) selection_.push_back(view);
}

bool TfrDesignDocument::IsSelected(const TfrView* view) const {
  return std::find(selection_.begin(), selection_.end(), view) != selection_.end();
}

void TfrDesignDocument::SelectAll() {
  selection_.clear();
  for (const auto& object : Page(page_).ObjectList)
    if (!IsBand(object.get())) selection_.push_back(object.get());
}

std::vector<TfrView*> TfrDesignDocument::ObjectsIn(const TfrRect& area) {
  std::vector<TfrView*> objects, bands;
  for (const auto& object : Page(page_).ObjectList)
    if (Meets(RectOf(*object), area)) (IsBand(object.get()) ? bands : objects).push_back(object.get());
  // Bands are returned only when no other object meets the area, so a drag over objects lying in a
  // band picks the objects.
  return objects.empty() ? bands : objects;
}

TfrView* TfrDesignDocument::ObjectAt(int x, int y) {
  const auto& list = Page(page_).ObjectList;
  // Lines are as thin as nothing: a few units of slack around every object.
  constexpr int kSlack = 2;
  // Later list entries are tried first, and other objects before bands. A horizontal band is hit
  // by y alone and a vertical one by x alone.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const TfrView& v = **it;
    if (IsBand(&v)) continue;
    // An object at Left 100 with Width 0 is hit for any x from 98 to 102.
    if (x >= v.Left - kSlack && x <= v.Left + v.Width + kSlack && y >= v.Top - kSlack && y <= v.Top + v.Height + kSlack)
      return it->get();
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto* band = dynamic_cast<TfrBandView*>(it->get());
    if (band == nullptr) continue;
    const bool inside = IsVerticalBand(band->BandType()) ? x >= band->Left && x <= band->Left + band->Width
                                                         : y >= band->Top && y <= band->Top + band->Height;
    if (inside) return band;
  }
  return nullptr;
}

std::optional<TfrRect> TfrDesignDocument::SelectionBounds() const {
  if (selection_.empty()) return std::nullopt;
  TfrRect r = RectOf(*selection_.front());
  for (const TfrView* v : selection_) {
    const TfrRect o = RectOf(*v);
    r.Left = std::min(r.Left, o.Left);
    r.Top = std::min(r.Top, o.Top);
    r.Right = std::max(r.Right, o.Right);
    r.Bottom = std::max(r.Bottom, o.Bottom);
  }
  return r;
}

std::vector<TfrRect> TfrDesignDocument::UnselectedRects() const {
  std::vector<TfrRect> rects;
  for (const auto& object : report_->TemplatePages[page_].ObjectList)
    if (!IsSelected(object.get())) rects.push_back(RectOf(*object));
  return rects;
}

std::vector<TfrView*> TfrDesignDocument::SelectionWithBandObjects() {
  // A selected band brings the objects BandObjects puts in it; the selection comes first and no
  // object appears twice.
  std::vector<TfrView*> views = selection_;
  for (TfrView* v : selection_)
    if (auto* band = dynamic_cast<TfrBandView*>(v))
      for (TfrView* o : BandObjects(Page(page_), *band))
        if (std::find(views.begin(), views.end(), o) == views.end()) views.push_back(o);
  return views;
}

// ------------------------------------------------------------------ edits

TfrJson TfrDesignDocument::FieldsOf(TfrView& view) { return ViewJson(view); }

TfrView& TfrDesignDocument::InsertObject(const std::string& className, const TfrRect& bounds) {
  const std::optional<TfrObjectClass> cls = FindObjectClass(className);
  // The class is checked before Run, so an unknown class records no command.
  if (!cls) throw Error(Utf8ToGbk(Utf8("unknown object class " + className)));
  TfrView* inserted = nullptr;
  Run(Utf8("插入对象"), [&](Edit& edit) {
    std::unique_ptr<TfrView> made = MakeObject(cls->TypeCode, cls->ClassName);
    if (!made) throw Error(Utf8ToGbk(Utf8("cannot make an object of class " + className)));
    made->Left = bounds.Left;
    made->Top = bounds.Top;
    // A rectangle drawn right to left or bottom to top gives a size of 0, not a negative one.
    made->Width = std::max(0, bounds.Right - bounds.Left);
    made->Height = std::max(0, bounds.Bottom - bounds.Top);
    // The object is named before Insert, so the recorded text form holds the name.
    MakeUniqueName(*made, report_.get());
    inserted = &edit.Insert(std::move(made));
    edit.Selected = {inserted};
  });
  return *inserted;
}

TfrBandView& TfrDesignDocument::InsertBand(int kind, std::optional<int> top, int height) {
  if (kind < 0 || kind >= kBandKindCount || kind == btNone) throw Error(Utf8ToGbk(Utf8("no band kind " + std::to_string(kind))));
  TfrPage& page = Page(page_);
  int at = 0;
  if (top) {
    at = *top;
  } else {
    // Without a top, the band goes 8 units below the lowest horizontal band, or at the top margin
    // if there is none; bands ending at 120 and 200 put it at 208.
    at = page.TopMargin;
    for (TfrBandView* band : PageBands(page))
      if (!IsVerticalBand(band->BandType())) at = std::max(at, band->Top + band->Height + 8);
  }
  TfrBandView* inserted = nullptr;
  Run(Utf8("插入栏"), [&](Edit& edit) {
    if (top) {
      // Room for the band: what lies at or below its top moves down.
      std::vector<TfrView*> below;
      for (const auto& object : page.ObjectList)
        if (object->Top >= at) below.push_back(object.get());
      // Objects at or below the given top move down by the band's height, as Change steps of the
      // same command.
      for (TfrView* v : below) edit.Change(*v, [&](TfrView& o) { o.Top += height; });
    }
    std::unique_ptr<TfrView> made = MakeObject(gtBand, "TfrBandView");
    auto& band = dynamic_cast<TfrBandView&>(*made);
    band.SetBandType(static_cast<std::uint16_t>(kind));
    if (IsVerticalBand(kind)) {
      band.Left = page.LeftMargin;
      band.Top = 0;
      band.Width = 100;
      band.Height = 0;
    } else {
      band.Left = 0;
      band.Top = at;
      band.Width = page.RightLimit();
      band.Height = height;
    }
    MakeUniqueName(band, report_.get());
    inserted = dynamic_cast<TfrBandView*>(&edit.Insert(std::move(made)));
    edit.Selected = {inserted};
  });
  return *inserted;
}

void TfrDesignDocument::DeleteSelection() {
  std::vector<TfrView*> views = SelectionWithBandObjects();
  // From the end of the list, so that every place stays right.
  std::sort(views.begin(), views.end(),
            [this](TfrView* a, TfrView* b) { return Page(page_).IndexOf(a) > Page(page_).IndexOf(b); });
  Run(Utf8("删除"), [&](Edit& edit) {
    for (TfrView* v : views) edit.Remove(*v);
  });
}

void TfrDesignDocument::MoveSelection(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  std::vector<TfrView*> views = SelectionWithBandObjects();
  // Change edits objects in place, so the selected pointers stay valid and the selection carries
  // over.
  Run(Utf8("移动"), [&](Edit& edit) {
    for (TfrView* v : views) edit.Change(*v, [&](TfrView& o) {
        o.Left += dx;
        o.Top += dy;
      });
    edit.Selected = selection_;
  });
}

namespace {

// Whether a band's lower edge is all that moves.
bool OnlyLowerEdge(const TfrView& v, int dLeft, int dTop, int dRight) {
  auto* band = dynamic_cast<const TfrBandView*>(&v);
  return band != nullptr && !IsVerticalBand(band->BandType()) && dLeft == 0 && dTop == 0 && dRight == 0;
}

}  // namespace

void TfrDesignDocument::ResizeSelection(int dLeft, int dTop, int dRight, int dBottom) {
  if (dLeft == 0 && dTop == 0 && dRight == 0 && dBottom == 0) return;
  std::vector<TfrView*> views = selection_;
  Run(Utf8("改变大小"), [&](Edit& edit) {
    for (TfrView* v : views) {
      if (OnlyLowerEdge(*v, dLeft, dTop, dRight)) {
        auto* band = dynamic_cast<TfrBandView*>(v);
        // The same as dragging its lower edge.
        const int height = band->Height + dBottom;
        TfrPage& page = Page(page_);
        int least = 0;
        for (TfrView* o : BandObjects(page, *band)) least = std::max(least, o->Top - band->Top);
        const int newHeight = std::max(height, least);
        const int delta = newHeight - band->Height;
        const int oldBottom = band->Top + band->Height;
        std::vector<TfrView*> below;
        for (const auto& object : page.ObjectList) {
          TfrView* o = object.get();
          if (o == band) continue;
          auto* other = dynamic_cast<TfrBandView*>(o);
          // Moved with the edge are horizontal bands that start lower, and objects at or below the
          // old bottom that belong to another band or to none.
          if (other != nullptr ? (!IsVerticalBand(other->BandType()) && other->Top > band->Top)
                               : (o->Top >= oldBottom && BandOf(page, *o) != band))
            below.push_back(o);
        }
        // With no change in height, nothing is recorded for this band.
        if (delta == 0) continue;
        for (TfrView* o : below) edit.Change(*o, [&](TfrView& m) { m.Top += delta; });
        edit.Change(*band, [&](TfrView& m) { m.Height = newHeight; });
        continue;
      }
      edit.Change(*v, [&](TfrView& o) {
        const int right = o.Left + o.Width + dRight, bottom = o.Top + o.Height + dBottom;
        o.Left += dLeft;
        o.Top += dTop;
        o.Width = std::max(0, right - o.Left);
        o.Height = std::max(0, bottom - o.Top);
      });
    }
    edit.Selected = selection_;
  });
}

void TfrDesignDocument::SetBandHeight(TfrBandView& band, int height) {
  std::vector<TfrView*> kept = selection_;
  // The band is selected for the resize. On success it stays selected, and the earlier selection
  // returns only if the resize throws.
  selection_ = {&band};
  try {
    ResizeSelection(0, 0, 0, height - band.Height);
  } catch (...) {
    selection_ = kept;
    throw;
  }
}

void TfrDesignDocument::SetField(const std::string& name, const TfrJson& value) {
  std::vector<TfrView*> views = selection_;
  // Name is checked before Run: it applies to one object only, must be non-empty once converted to
  // GBK, and must be used by no other object.
  if (name == "Name") {
    // Scripts and the program find objects by name: one name, one object.
    if (views.size() > 1) throw Error("一个名称只能给一个对象"_gbk);
    const std::string wanted = value.is_string() ? Utf8ToGbk(Utf8(value.get<std::string>())) : std::string();
    if (wanted.empty()) throw Error("对象的名称不能为空"_gbk);
    const TfrView* other = report_->ObjectByName(wanted);
    if (other != nullptr && (views.empty() || other != views.front())) throw Error("名称已被使用："_gbk + wanted);
  }
  Run(Utf8("设置属性"), [&](Edit& edit) {
    for (TfrView* v : views) {
      TfrJson fields = ViewJson(*v);
      // Objects without the field are skipped, and unchanged ones stay selected as they are.
      // Changed ones are remade from the new form, and the new object is selected.
      if (!fields.contains(name)) continue;
      fields[name] = value;
      TfrJson before = ViewJson(*v);
      if (fields == before) {
        edit.Selected.push_back(v);
        continue;
      }
      edit.Selected.push_back(&edit.Replace(*v, std::move(fields)));
    }
  });
}

void TfrDesignDocument::SetFieldBits(const std::string& name, int mask, int bits) {
  std::vector<TfrView*> views = selection_;
  Run(Utf8("设置属性"), [&](Edit& edit) {
    for (TfrView* v : views) {
      const TfrJson before = ViewJson(*v);
      if (!before.contains(name)) continue;
      TfrJson fields = before;
      // A field whose value is an object has its Style member changed instead.
      TfrJson& target = fields[name].is_object() ? fields[name]["Style"] : fields[name];
      if (!target.is_number_integer()) throw Error(Utf8ToGbk(Utf8(name + " has no bits")));
      const std::int64_t value = target.get<std::int64_t>();
      // Bits outside the mask stay: value 0b1010 with mask 0b0110 and bits 0b0100 gives 0b1100.
      target = (value & ~static_cast<std::int64_t>(mask)) | (bits & mask);
      edit.Selected.push_back(fields == before ? v : &edit.Replace(*v, std::move(fields)));
    }
  });
}

void TfrDesignDocument::BringToFront() {
  std::vector<TfrView*> views = selection_;
  // Objects are moved in list order, each to the end, so their relative order is kept: A at 1 and
  // B at 3 end as A then B at the end.
  std::sort(views.begin(), views.end(),
            [this](TfrView* a, TfrView* b) { return Page(page_).IndexOf(a) < Page(page_).IndexOf(b); });
  Run(Utf8("移到最前"), [&](Edit& edit) {
    for (TfrView* v : views) edit.Reorder(*v, static_cast<int>(edit.Page().ObjectList.size()) - 1);
    edit.Selected = selection_;
  });
}

void TfrDesignDocument::SendToBack() {
  std::vector<TfrView*> views = selection_;
  // Objects are moved from the last one, each to 0, so their relative order is kept.
  std::sort(views.begin(), views.end(),
            [this](TfrView* a, TfrView* b) { return Page(page_).IndexOf(a) > Page(page_).IndexOf(b); });
  Run(Utf8("移到最后"), [&](Edit& edit) {
    for (TfrView* v : views) edit.Reorder(*v, 0);
    edit.Selected = selection_;
  });
}

void TfrDesignDocument::Align(TfrAlign how) {
  std::vector<TfrView*> views;
  for (TfrView* v : selection_)
    if (!IsBand(v)) views.push_back(v);
  // The first selected non-band object is the reference. Spreading needs three objects, since the
  // outer two stay in place.
  if (views.size() < 2) return;
  const bool spread = how == TfrAlign::SpreadAcross || how == TfrAlign::SpreadDown;
  if (spread && views.size() < 3) return;
  const TfrView& first = *views.front();
  const int l = first.Left, t = first.Top, w = first.Width, h = first.Height;
  Run(Utf8(spread ? "均匀分布" : "对齐"), [&](Edit& edit) {
    if (spread) {
      const bool across = how == TfrAlign::SpreadAcross;
      std::vector<TfrView*> order = views;
      std::stable_sort(order.begin(), order.end(), [across](TfrView* a, TfrView* b) {
        return across ? a->Left < b->Left : a->Top < b->Top;
      });
      const TfrView& a = *order.front();
      const TfrView& z = *order.back();
      const int start = across ? a.Left : a.Top, end = across ? z.Left + z.Width : z.Top + z.Height;
      long long sizes = 0;
      for (TfrView* v : order) sizes += across ? v->Width : v->Height;
      // Each position is start plus the earlier sizes plus gap × i rounded, so rounding does not
      // add up. For widths of 10 at lefts 0, 17 and 50, the gap is (60 − 0 − 30) / 2 = 15, giving
      // lefts 0, 25 and 50.
      const double gap = static_cast<double>(end - start - sizes) / static_cast<double>(order.size() - 1);
      long long before = 0;
      for (std::size_t i = 0; i < order.size(); ++i) {
        const int at = start + static_cast<int>(before) + RoundHalfEven(gap * static_cast<double>(i));
        edit.Change(*order[i], [&](TfrView& o) { (across ? o.Left : o.Top) = at; });
        before += across ? order[i]->Width : order[i]->Height;
      }
    } else {
      for (TfrView* v : views) edit.Change(*v, [&](TfrView& o) {
          switch (how) {
            case TfrAlign::Lefts: o.Left = l; break;
            case TfrAlign::Rights: o.Left = l + w - o.Width; break;
            case TfrAlign::Tops: o.Top = t; break;
            case TfrAlign::Bottoms: o.Top = t + h - o.Height; break;
            // Integer division truncates, so a difference of 5 places the object 2 units in.
            case TfrAlign::HorizontalCentres: o.Left = l + (w - o.Width) / 2; break;
            case TfrAlign::VerticalCentres: o.Top = t + (h - o.Height) / 2; break;
            case TfrAlign::SameWidth: o.Width = w; break;
            case TfrAlign::SameHeight: o.Height = h; break;
            case TfrAlign::SpreadAcross:
            case TfrAlign::SpreadDown: break;
          }
        });
    }
    edit.Selected = selection_;
  });
}

void TfrDesignDocument::SetPageSetup(const TfrPageSetup& setup) {
  Run(Utf8("页面设置"), [&](Edit& edit) {
    edit.Paper(setup);
    edit.Selected = selection_;
  });
}

void TfrDesignDocument::AddPage() { InsertPage(PageCount()); }

void TfrDesignDocument::InsertPage(int at) {
  // The new page takes the current page's paper, margins and columns.
  const TfrPageSetup setup = TfrPageSetup::Of(Page(page_));
  Run(Utf8("新页"), [&](Edit& edit) { edit.InsertPage(at, setup); });
  // An empty page has nothing to select, so the command kept no selection
  // to show; it stands on the new page all the same.
}

void TfrDesignDocument::DeletePage() {
  const int at = page_;
  Run(Utf8("删除页"), [&](Edit& edit) { edit.RemovePage(at); });
}

TfrJson TfrDesignDocument::PageFields() {
  TfrJson fields = json_form::PageJson(Page(page_));
  // The objects are left out, so only the page's own fields are compared and set.
  fields.erase("objects");
  return fields;
}

void TfrDesignDocument::SetPageField(const std::string& name, const TfrJson& value) {
  TfrJson fields = PageFields();
  if (!fields.contains(name)) throw Error(Utf8ToGbk(Utf8("a page has no field " + name)));
  if (name == "Name")
    for (int p = 0; p < PageCount(); ++p)
      if (p != page_ && TextJson(Page(p).Name) == value) throw Error("已经有这个名字的页"_gbk);
  fields[name] = value;
  Run(Utf8("页面属性"), [&](Edit& edit) {
    edit.PageFields(std::move(fields));
    edit.Selected = selection_;
  });
}

std::string TfrDesignDocument::CopySelection() {
  TfrJson objects = TfrJson::array();
  std::vector<TfrView*> views = SelectionWithBandObjects();
  // List order is kept, so pasted objects stack as they did when copied.
  std::sort(views.begin(), views.end(),
            [this](TfrView* a, TfrView* b) { return Page(page_).IndexOf(a) < Page(page_).IndexOf(b); });
  for (TfrView* v : views) objects.push_back(ViewJson(*v));
  TfrJson document;
  document["format"] = kObjectsFormat;
  document["objects"] = std::move(objects);
  return document.dump(2) + "\n";
}

void TfrDesignDocument::Paste(const std::string& json, int gridStep) {
  const TfrJson document = json_form::ParseJson(json);
  TfrJson objects;
  // A bare array, a single object with a class, and the wrapped form are all accepted.
  if (document.is_array()) {
    objects = document;
  } else if (document.is_object() && document.contains("class")) {
    objects = TfrJson::array({document});
  } else {
    json_form::Fields f(document, "clipboard");
    json_form::TakeFormat(f, kObjectsFormat);
    const TfrJson* list = f.Take("objects");
    if (list == nullptr || !list->is_array()) json_form::Fail("clipboard.objects", "expected an array of objects");
    objects = *list;
    f.Finish();
  }
  if (objects.empty()) return;
  TfrPage& page = Page(page_);
  // Pasted where it was copied from, onto itself: a step aside.
  bool onItself = true;
  // If every pasted object shares its Left and Top with some object already on the page, all of
  // them move by gridStep; with a step of 4, 100 becomes 104. A missing Left or Top counts as 0.
  for (const TfrJson& o : objects) {
    if (!o.is_object()) json_form::Fail("clipboard", "expected objects");
    TfrRect r{o.value("Left", 0), o.value("Top", 0), 0, 0};
    bool found = false;
    for (const auto& existing : page.ObjectList)
      if (existing->Left == r.Left && existing->Top == r.Top) found = true;
    onItself = onItself && found;
  }
  Run(Utf8("粘贴"), [&](Edit& edit) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      TfrJson o = objects[i];
      if (onItself) {
        if (o.contains("Left") && o["Left"].is_number_integer()) o["Left"] = o["Left"].get<int>() + gridStep;
        if (o.contains("Top") && o["Top"].is_number_integer()) o["Top"] = o["Top"].get<int>() + gridStep;
      }
      const std::string path = "clipboard.objects[" + std::to_string(i) + "]";
      std::unique_ptr<TfrView> made;
      try {
        made = ObjectFromJson(o, page, *report_);
      } catch (const Error& e) {
        // The reader names the object "object"; say which one it was.
        std::string message = e.message();
        // The six characters of "object" are replaced, so "object.Font: …" becomes
        // "clipboard.objects[2].Font: …".
        if (message.starts_with("object")) message = path + message.substr(6);
        throw Error(message);
      }
      // A pasted name is kept unless it is empty or already used.
      if (made->Name.empty() || report_->ObjectByName(made->Name) != nullptr) MakeUniqueName(*made, report_.get());
      edit.Selected.push_back(&edit.Insert(std::move(made)));
    }
  });
}

}  // namespace talven
