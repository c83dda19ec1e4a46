// The template designer's document: a template as it is being edited, the
// selection, and every edit as a command that can be undone and done again.
//
// An edit is recorded as steps on the page's object list, each holding the
// objects' text form (the JSON of the template text form, made from each
// class's one field list) before and after: inserting, removing or replacing
// an object, moving it in the drawing order, or changing a page's paper.
// Undoing plays the steps backwards, so an undo gives the template back byte
// for byte, and doing again plays the same steps forwards. The window only
// drives this; nothing here needs a display.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "report/design/design_snap.h"
#include "report/model/band_view.h"
#include "report/model/report.h"
#include "report/template/json_form.h"
#include "report/template/template.h"

namespace talven {

// Where an object stands: its page and its place in the page's list.
struct TfrObjectPlace {
  int Page = 0;
  int Index = 0;
  bool operator==(const TfrObjectPlace&) const = default;
};

// A page's paper and layout, as page setup changes them.
struct TfrPageSetup {
  std::int32_t Size = 0, PaperWidth = 0, PaperHeight = 0, Orientation = poPortrait, PaperSource = 65535;
  std::int32_t LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
  std::int32_t Columns = 1, ColumnGap = 0;
  bool KeepMargins = true, PrintToPrevPage = false;
  bool operator==(const TfrPageSetup&) const = default;
  static TfrPageSetup Of(const TfrPage& page);
  void ApplyTo(TfrPage& page) const;
};

struct TfrDesignStep {
  // InsertPage and RemovePage put or take the page `Page`, its text form
  // with its objects in After or Before; PageFields sets a page's fields
  // (its text form without objects).
  enum class Kind { Insert, Remove, Replace, Reorder, Paper, InsertPage, RemovePage, PageFields };
  Kind What = Kind::Replace;
  int Page = 0;
  int Index = 0;  // the object's place (Reorder: from)
  int To = 0;     // Reorder: to
  TfrJson Before, After;  // the object's (or page's) text form (Insert: After; Remove: Before)
  TfrPageSetup PaperBefore, PaperAfter;
};

struct TfrDesignCommand {
  Utf8 Caption;  // "移动" …, for the undo menu item
  std::vector<TfrDesignStep> Steps;
  std::vector<TfrObjectPlace> SelectionBefore, SelectionAfter;
  int PageBefore = 0, PageAfter = 0;  // the current page
};

// Alignment of the selection on its first object (the one selected first).
enum class TfrAlign {
  Lefts,
  Rights,
  Tops,
  Bottoms,
  HorizontalCentres,
  VerticalCentres,
  SameWidth,
  SameHeight,
  SpreadAcross,  // equal gaps between left and right
  SpreadDown,    // equal gaps between top and bottom
};

// A damaged template as it was opened: what could not be read.
struct TfrDesignLoad {
  bool Incomplete = false;
  Utf8 Warning;  // empty when the template was read whole
};

class TfrDesignDocument {
 public:
  // An empty report: one A4 page without objects.
  TfrDesignDocument();
  ~TfrDesignDocument();
  TfrDesignDocument(const TfrDesignDocument&) = delete;
  TfrDesignDocument& operator=(const TfrDesignDocument&) = delete;

  // Opens a template file: a ".json" file is the text form,
  // any other the template stream. Fails with an Error, the document left as
  // it was, when the file cannot be read or holds no template; a template
  // that could be read only in part opens with Load() saying what is lost.
  void Open(const std::filesystem::path& path);
  // The same from bytes; `json` for the text form.
  void OpenBytes(const std::string& bytes, bool json, const std::filesystem::path& path = {});

  // The template as it stands: the template stream (or the text form).
  // Where it stands as it was opened or saved (also after undoing back to
  // there), these are the bytes of that file, unless it could be read only
  // in part. `modified` stamps InfoModified (none: that file's stamp, or
  // now for a state no file has).
  std::string Bytes(bool json, std::optional<TDateTime> modified = std::nullopt);
  // Writes the template to the file (".json": the text form) through the
  // replacing writer, and takes that as the file and the saved state.
  void Save(const std::filesystem::path& path);
  // Writes the template stream to the file (a recovery copy) and leaves
  // the document's file and saved state as they are.
  void SaveCopy(const std::filesystem::path& path);
  // Takes a recovery copy's template as the document's, changed against
  // the document's file.
  void Recover(const std::filesystem::path& copyPath);
  // Whether a path names the text form.
  static bool IsJsonPath(const std::filesystem::path& path);

  const std::filesystem::path& Path() const { return path_; }  // empty for a new report
  bool IsJson() const { return json_; }
  const TfrDesignLoad& Load() const { return load_; }
  TfrReport& Report() { return *report_; }
  TfrPage& Page(int i) { return report_->TemplatePages[i]; }
  int PageCount() const { return report_->TemplatePages.Count(); }

  // Changed since it was opened or saved.
  bool Modified() const { return done_ != saved_; }

  // ------------------------------------------------------------ undo
  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < commands_.size(); }
  Utf8 UndoCaption() const;
  Utf8 RedoCaption() const;
  void Undo();
  void Redo();

  // ------------------------------------------------------------ selection
  int CurrentPage() const { return page_; }
  void SetCurrentPage(int page);
  // Selected objects of the current page, in the order they were selected.
  const std::vector<TfrView*>& Selection() const { return selection_; }
  void Select(std::vector<TfrView*> views);
  // Adds the object, or takes it out when selected (Shift/Ctrl+click).
  void ToggleSelected(TfrView* view);
  bool IsSelected(const TfrView* view) const;
  void SelectAll();
  // The objects (bands too) whose rectangle meets the area, as a rubber band
  // selects them: an object lying wholly inside a band is taken over the band.
  std::vector<TfrView*> ObjectsIn(const TfrRect& area);
  // The topmost object under the point: objects over bands, later over
  // earlier.
  TfrView* ObjectAt(int x, int y);
  // The selection's bounding rectangle (report units), none when empty.
  std::optional<TfrRect> SelectionBounds() const;
  // The rectangles of the current page's objects and bands that are not
  // selected, for snapping.
  std::vector<TfrRect> UnselectedRects() const;

  // ------------------------------------------------------------ edits
  // Each edit is one undoable command and leaves its objects selected; one
  // that fails changes nothing and throws.

  // An object of a registered class (ObjectClasses) with a new name, at the
  // rectangle, on the current page.
  TfrView& InsertObject(const std::string& className, const TfrRect& bounds);
  // A band of the kind spanning the page between the margins, its top at
  // `top` (none: below the last horizontal band); what lies at or below the
  // top moves down by its height.
  TfrBandView& InsertBand(int kind, std::optional<int> top = std::nullopt, int height = 40);
  // The selection and the objects of its bands.
  void DeleteSelection();
  // Moves the selection (with the objects of its bands).
  void MoveSelection(int dx, int dy);
  // Moves the edges of every selected object (width and height stay at
  // least 1); a selected horizontal band changes its height instead.
  void ResizeSelection(int dLeft, int dTop, int dRight, int dBottom);
  // Sets one field of the text form on every selected object that has it,
  // as the text form reads it ({"Name": …, "Size": 16} for a font). Fails
  // with the text form's error for a value the field does not take.
  void SetField(const std::string& name, const TfrJson& value);
  // Sets the bits `mask` of a field to `bits` on every selected object that
  // has it, each keeping its other bits: a flag of Flags, a frame side of
  // FrameTyp, the horizontal or vertical part of Alignment, a style of a
  // font ("Font": its Style).
  void SetFieldBits(const std::string& name, int mask, int bits);
  // A band's height; the bands and objects below it move with its lower
  // edge. A band keeps the objects it holds inside it.
  void SetBandHeight(TfrBandView& band, int height);
  void BringToFront();
  void SendToBack();
  void Align(TfrAlign how);
  void SetPageSetup(const TfrPageSetup& setup);
  // A new page after the last one, with the current page's paper; it
  // becomes the current page.
  void AddPage();
  // A new page at place `at` (0 to PageCount()), with the current page's
  // paper; it becomes the current page. Sub-reports showing pages from
  // there on go on showing them.
  void InsertPage(int at);
  // Deletes the current page with its objects; the page before it (or the
  // first) becomes the current page. Fails for the only page and for a page
  // a sub-report shows.
  void DeletePage();
  // Sets one field of the current page's text form ("Name", "Columns",
  // "PageScript" …), as the text form reads it. Fails with the text form's
  // error for a value the field does not take, and for "objects".
  void SetPageField(const std::string& name, const TfrJson& value);
  // The current page's fields as the text form has them, without objects.
  TfrJson PageFields();

  // The selection (with the objects of its bands) as the text form:
  // {"format": "talven-objects", "objects": [...]}.
  std::string CopySelection();
  // Objects from the text form (that document, an array of objects, or one
  // object) onto the current page; a name the report has already is
  // replaced by a new one, and an object that would lie exactly on one of
  // the page moves down and right by a grid step.
  void Paste(const std::string& json, int gridStep = 9);

  // The text form of an object, as the property grid reads it.
  static TfrJson FieldsOf(TfrView& view);

 private:
  class Edit;
  // Runs `build` as one command: every step is done as it is recorded; a
  // failure undoes the steps done and rethrows.
  template <class Build>
  void Run(const Utf8& caption, Build build);
  void Apply(const TfrDesignStep& step, bool forward);
  std::vector<TfrObjectPlace> Places(const std::vector<TfrView*>& views);
  void SelectPlaces(const std::vector<TfrObjectPlace>& places);
  // The selection with the objects of its selected bands.
  std::vector<TfrView*> SelectionWithBandObjects();
  void Reset(std::unique_ptr<TfrReport> report);

  std::unique_ptr<TfrReport> report_;
  std::filesystem::path path_;
  bool json_ = false;
  // The states the template stood in a file as they are: where it was
  // opened and every save, by command count, with the bytes (none for a
  // template read only in part) and the stamp written then. Gone once an
  // edit drops the redo list past them.
  struct FileState {
    std::string Bytes;
    bool Json = false;
    TDateTime Stamp = 0;
  };
  std::map<std::size_t, FileState> fileStates_;
  TfrDesignLoad load_;
  std::vector<TfrDesignCommand> commands_;
  std::size_t done_ = 0;
  // The command count of the saved state; none once that state was undone
  // away and the redo list dropped.
  std::optional<std::size_t> saved_ = 0;
  int page_ = 0;
  std::vector<TfrView*> selection_;
};

}  // namespace talven
