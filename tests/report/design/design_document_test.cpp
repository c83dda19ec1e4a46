// The designer's document: every edit undone gives the template back byte for
// byte, done again gives the bytes of doing it, and an untouched template
// saves as it was read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "base/error.h"
#include "base/text.h"
#include "base/ui.h"
#include "report/design/design_bands.h"
#include "report/design/design_document.h"
#include "report/model/factory.h"
#include "report/model/memo_view.h"
#include "report/model/subreport_view.h"
#include "report/start/engine_start.h"
#include "report/template/text_form.h"
#include "report/design/same_bytes.h"

namespace talven {
namespace {

// Reads in binary so the bytes compare exactly, with no newline conversion; a file that cannot be
// opened gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The plain sign-in sheet's template, built from its source as the build
// builds 报表/笔试考场清单打印.frf.
std::string PlainSheet() {
  // A function-local static builds the template once, on first call, and every later caller gets
  // those same bytes, so all tests compare against one build.
  static const std::string bytes =
      BuildTemplate(ReadFile(std::filesystem::path(TALVEN_TEMPLATES) / "笔试考场清单打印.json"));
  return bytes;
}

// A fixed stamp is handed to Bytes so that the saved bytes do not depend on when the test runs;
// before and after an edit are both written with it, so they can differ only by the edit.
constexpr TDateTime kStamp = 46000.5;


class DesignDocumentTest : public ::testing::Test {
 protected:
  // Starts the engine and resets its shared state before each test, so nothing one test registers
  // or changes carries into the next.
  void SetUp() override {
    StartReportEngine(nullptr);
    EngineState().Reset();
  }
  // Uses EXPECT rather than ASSERT so the lookup can sit inside an expression; the failure message
  // names the object that was not found.
  TfrView* Named(TfrDesignDocument& doc, const char* name) {
    TfrView* v = doc.Report().ObjectByName(name);
    EXPECT_NE(v, nullptr) << name;
    return v;
  }
  // The recorder is declared before the scope, so it is built first and destroyed last; every
  // message the document raises during a test goes to it rather than to a screen.
  RecordingUi ui;
  UiScope scope{ui};
};

TEST_F(DesignDocumentTest, TheBuiltSheetIsTheSourceAndAnUntouchedOneSavesAsRead) {
  // The built file is compared only when it is present; the rest of the test needs just the
  // template built from its source.
  const std::filesystem::path built = std::filesystem::path(TALVEN_HOME) / "报表" / "笔试考场清单打印.frf";
  if (std::filesystem::exists(built)) {
    EXPECT_EQ(ReadFile(built), PlainSheet());
  }
  TfrDesignDocument doc;
  // A freshly opened template must start unmodified and fully read.
  doc.OpenBytes(PlainSheet(), false);
  EXPECT_FALSE(doc.Modified());
  EXPECT_FALSE(doc.Load().Incomplete);
  // With no stamp, the untouched document must give back exactly the bytes it was opened from.
  EXPECT_TRUE(SameBytes(doc.Bytes(false), PlainSheet()));
  // Written anew from the model with the stamp it had, byte for byte.
  EXPECT_TRUE(SameBytes(doc.Bytes(false, doc.Report().Info.InfoModified), PlainSheet()));
  // Bands in the order they print, and the objects in each.
  std::vector<std::string> order;
  // PageBands lists the bands in the order they print, which this checks against the sheet's four
  // bands.
  for (TfrBandView* band : PageBands(doc.Page(0))) order.push_back(band->Name);
  EXPECT_EQ(order, (std::vector<std::string>{"PageHeader1", "GroupHeader1", "MasterData1", "PageFooter1"}));
  // BandOf finds the band an object lies in; the page footer is expected to hold three objects.
  EXPECT_EQ(BandOf(doc.Page(0), *Named(doc, "Cell3"))->Name, "MasterData1");
  EXPECT_EQ(BandObjects(doc.Page(0), *dynamic_cast<TfrBandView*>(Named(doc, "PageFooter1"))).size(), 3u);
}

// One edit to try: a name for the trace, the objects to select by name before the edit, and the
// edit itself, run on a freshly opened document.
struct EditCase {
  std::string name;
  std::vector<const char*> select;
  std::function<void(TfrDesignDocument&)> edit;
};

TEST_F(DesignDocumentTest, EveryEditUndoesToTheSameBytesAndRedoesToTheBytesOfDoingIt) {
  std::vector<EditCase> cases = {
      {"insert a band at the end", {}, [](TfrDesignDocument& d) { d.InsertBand(btReportSummary); }},
      {"insert a band between", {}, [](TfrDesignDocument& d) { d.InsertBand(btColumnHeader, 196, 30); }},
      {"delete an object", {"Cell5"}, [](TfrDesignDocument& d) { d.DeleteSelection(); }},
      {"delete a band with its objects", {"GroupHeader1"}, [](TfrDesignDocument& d) { d.DeleteSelection(); }},
      {"move", {"memo5", "Heading"}, [](TfrDesignDocument& d) { d.MoveSelection(5, 18); }},
      {"move a band with its objects", {"PageFooter1"}, [](TfrDesignDocument& d) { d.MoveSelection(0, -20); }},
      {"resize", {"RoomNo"}, [](TfrDesignDocument& d) { d.ResizeSelection(-4, 2, 30, 10); }},
      {"set a field", {"memo5"}, [](TfrDesignDocument& d) {
         // SetField replaces the whole Font value with these members on each selected object.
         d.SetField("Font", TfrJson{{"Name", "黑体"}, {"Size", 16}, {"Style", 1}, {"Color", "0x00000000"}, {"Charset", 134}});
       }},
      {"set the text on several", {"Cell1", "Cell2"}, [](TfrDesignDocument& d) {
         d.SetField("Memo", TfrJson::array({"[LINE#]号"}));
       }},
      {"a frame side off, each keeping its others", {"Cell1", "Heading", "RoomNo"}, [](TfrDesignDocument& d) {
         // SetFieldBits changes only the bits in the mask: clearing frbLeft on Cell1, which had
         // all four sides, leaves top, right and bottom, and the other two objects keep whatever
         // sides they had.
         d.SetFieldBits("FrameTyp", frbLeft, 0);
         EXPECT_EQ(d.Report().ObjectByName("Cell1")->FrameTyp, frbTop | frbRight | frbBottom);
       }},
      {"a font style", {"Cell2", "Cell3"}, [](TfrDesignDocument& d) { d.SetFieldBits("Font", fsBoldBit, fsBoldBit); }},
      {"a band flag", {"MasterData1"}, [](TfrDesignDocument& d) {
         // Setting flBandFormNewPage must leave flBandOnFirstPage, which the band already had, in
         // place.
         d.SetFieldBits("Flags", flBandFormNewPage, flBandFormNewPage);
         EXPECT_TRUE(d.Report().ObjectByName("MasterData1")->Flags & flBandFormNewPage);
         EXPECT_TRUE(d.Report().ObjectByName("MasterData1")->Flags & flBandOnFirstPage);
       }},
      {"centred across, each keeping its vertical place", {"Cell1", "RoomNo"}, [](TfrDesignDocument& d) {
         // The mask 3 covers only the horizontal part: Cell1 ends at 10 and RoomNo at frtaMiddle |
         // frtaCenter, so each keeps the bits outside the mask.
         d.SetFieldBits("Alignment", 3, frtaCenter);
         EXPECT_EQ(d.FieldsOf(*d.Report().ObjectByName("Cell1"))["Alignment"], 10);
         EXPECT_EQ(d.FieldsOf(*d.Report().ObjectByName("RoomNo"))["Alignment"], frtaMiddle | frtaCenter);
       }},
      {"band height", {}, [](TfrDesignDocument& d) {
         // SetBandHeight takes the band directly and needs no selection.
         d.SetBandHeight(*dynamic_cast<TfrBandView*>(d.Report().ObjectByName("MasterData1")), 40);
       }},
      {"band height by its lower edge", {"GroupHeader1"}, [](TfrDesignDocument& d) { d.ResizeSelection(0, 0, 0, 20); }},
      {"bring to front", {"Caption1", "Heading"}, [](TfrDesignDocument& d) { d.BringToFront(); }},
      {"send to back", {"PageNo", "Cell4"}, [](TfrDesignDocument& d) { d.SendToBack(); }},
      {"align lefts", {"RoomPlace", "RoomTime"}, [](TfrDesignDocument& d) { d.Align(TfrAlign::Lefts); }},
      {"align bottoms", {"RoomNo", "Caption2"}, [](TfrDesignDocument& d) { d.Align(TfrAlign::Bottoms); }},
      {"align centres", {"Heading", "RoomNo"}, [](TfrDesignDocument& d) { d.Align(TfrAlign::HorizontalCentres); }},
      {"same width", {"Caption1", "Caption3", "Caption5"}, [](TfrDesignDocument& d) { d.Align(TfrAlign::SameWidth); }},
      {"spread across", {"Cell1", "Cell3", "Cell5"}, [](TfrDesignDocument& d) { d.Align(TfrAlign::SpreadAcross); }},
      {"paste a copy", {"Cell2", "Caption2"}, [](TfrDesignDocument& d) { d.Paste(d.CopySelection()); }},
      {"paper", {}, [](TfrDesignDocument& d) {
         // Of reads the page's current setup, so only the orientation and the left margin change.
         TfrPageSetup setup = TfrPageSetup::Of(d.Page(0));
         setup.Orientation = poLandscape;
         setup.LeftMargin = 54;
         d.SetPageSetup(setup);
       }},
      {"a new page", {}, [](TfrDesignDocument& d) { d.AddPage(); }},
      {"a page inserted before the first", {}, [](TfrDesignDocument& d) { d.InsertPage(0); }},
      {"page fields", {}, [](TfrDesignDocument& d) { d.SetPageField("Columns", 2); }},
      {"page script", {}, [](TfrDesignDocument& d) {
         d.SetPageField("PageScript", TfrJson::array({"begin", "  x := 1;", "end"}));
       }},
  };
  // Every registered class, the add-ins too.
  for (const TfrObjectClass& c : ObjectClasses())
    if (c.TypeCode != gtBand)
      cases.push_back({"insert " + c.ClassName, {}, [name = c.ClassName](TfrDesignDocument& d) {
                         // The class name is captured by value, so each lambda stays valid after
                         // the loop's reference to the class is gone; every object goes into the
                         // same rectangle.
                         d.InsertObject(name, {40, 300, 140, 330});
                       }});
  // Each case opens its own document, so no case sees another's edits or undo history.
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    TfrDesignDocument doc;
    doc.OpenBytes(PlainSheet(), false);
    std::vector<TfrView*> select;
    for (const char* name : c.select) select.push_back(Named(doc, name));
    doc.Select(select);
    // Both forms of the saved bytes are taken with the fixed stamp, so undo and redo can be
    // checked in each form.
    const std::string before = doc.Bytes(false, kStamp), beforeJson = doc.Bytes(true, kStamp);
    c.edit(doc);
    // ASSERT stops the case here if the edit left nothing to undo, since the checks below would
    // mean nothing.
    ASSERT_TRUE(doc.CanUndo());
    EXPECT_TRUE(doc.Modified());
    const std::string done = doc.Bytes(false, kStamp), doneJson = doc.Bytes(true, kStamp);
    // The edit has to change the saved bytes, or undoing it would prove nothing.
    EXPECT_NE(done, before);
    doc.Undo();
    // Undoing the only edit brings the document back to unmodified, not merely to equal bytes.
    EXPECT_FALSE(doc.Modified());
    EXPECT_TRUE(SameBytes(doc.Bytes(false, kStamp), before));
    EXPECT_TRUE(SameBytes(doc.Bytes(true, kStamp), beforeJson));
    // Without a stamp, the undone document must give back the template byte for byte, as an
    // untouched one does.
    EXPECT_TRUE(SameBytes(doc.Bytes(false), PlainSheet()));
    // Redo must give the same bytes as doing the edit did, in both forms.
    doc.Redo();
    EXPECT_TRUE(SameBytes(doc.Bytes(false, kStamp), done));
    EXPECT_TRUE(SameBytes(doc.Bytes(true, kStamp), doneJson));
    // The state an undo leaves takes edits as before.
    doc.Undo();
    EXPECT_TRUE(SameBytes(doc.Bytes(false, kStamp), before));
    doc.SelectAll();
    doc.MoveSelection(1, 1);
    doc.Undo();
    EXPECT_TRUE(SameBytes(doc.Bytes(false, kStamp), before));
  }
}

TEST_F(DesignDocumentTest, EditsOfEveryClassOnTheTestTemplatesUndoToTheirBytes) {
  for (const char* fixture : {"report/template/fixtures/every_object.json", "report/render/fixtures/sheet_page.json"}) {
    SCOPED_TRACE(fixture);
    // Each fixture is built from its source, as the sheet templates are.
    const std::string bytes = BuildTemplate(ReadFile(std::filesystem::path(TALVEN_TESTS) / fixture));
    TfrDesignDocument doc;
    doc.OpenBytes(bytes, false);
    // Written anew with the stamp it was read with, the fixture must match its bytes exactly.
    EXPECT_TRUE(SameBytes(doc.Bytes(false, doc.Report().Info.InfoModified), bytes));
    for (int page = 0; page < doc.PageCount(); ++page) {
      // Each page is made current in turn, since the edits below act on the current page.
      doc.SetCurrentPage(page);
      const std::string before = doc.Bytes(false, kStamp);
      // SelectAll comes before each edit because paste and delete change the selection; this way
      // each edit covers every object then on the page, pasted copies included.
      doc.SelectAll();
      doc.MoveSelection(7, 3);
      doc.SelectAll();
      doc.Paste(doc.CopySelection());
      doc.SelectAll();
      doc.SetField("Visible", false);
      doc.SelectAll();
      doc.DeleteSelection();
      // Four undos, one for each of the four edits, in reverse order.
      for (int i = 0; i < 4; ++i) doc.Undo();
      EXPECT_TRUE(SameBytes(doc.Bytes(false, kStamp), before)) << "page " << page;
    }
  }
}

TEST_F(DesignDocumentTest, BothSheetTemplatesSaveAsReadAndUndoToTheirBytes) {
  for (const char* name : {"笔试考场清单打印.json", "笔试考场清单打印(相片).json"}) {
    SCOPED_TRACE(name);
    const std::string bytes = BuildTemplate(ReadFile(std::filesystem::path(TALVEN_TEMPLATES) / name));
    TfrDesignDocument doc;
    doc.OpenBytes(bytes, false);
    // Each template must save as read, before any edit.
    EXPECT_TRUE(SameBytes(doc.Bytes(false, doc.Report().Info.InfoModified), bytes));
    doc.SelectAll();
    doc.MoveSelection(0, 18);
    doc.SelectAll();
    doc.SetField("FrameTyp", 0);
    doc.SelectAll();
    doc.Align(TfrAlign::SameHeight);
    // The three edits together must change the bytes, so the full undo below is tested against a
    // real change.
    EXPECT_FALSE(SameBytes(doc.Bytes(false), bytes));
    while (doc.CanUndo()) doc.Undo();
    EXPECT_TRUE(SameBytes(doc.Bytes(false), bytes));
  }
}

TEST_F(DesignDocumentTest, MovingABandTakesItsObjectsAndAHigherBandPushesWhatIsBelow) {
  TfrDesignDocument doc;
  doc.OpenBytes(PlainSheet(), false);
  doc.Select({Named(doc, "PageHeader1")});
  // Moving the page header 10 down takes memo5 from 40 to 50 with it, while Heading stays at 86.
  doc.MoveSelection(0, 10);
  EXPECT_EQ(Named(doc, "memo5")->Top, 50);
  EXPECT_EQ(Named(doc, "Heading")->Top, 86);
  // Growing the group header to 122 pushes the bands below: MasterData1 and its Cell1 land at 210,
  // while Caption1 inside the grown band stays at 168.
  doc.SetBandHeight(*dynamic_cast<TfrBandView*>(Named(doc, "GroupHeader1")), 122);
  EXPECT_EQ(Named(doc, "MasterData1")->Top, 210);
  EXPECT_EQ(Named(doc, "Cell1")->Top, 210);
  EXPECT_EQ(Named(doc, "Caption1")->Top, 168);  // in the band that grew
  // A band never sheds its objects: its height stops at the lowest top.
  doc.SetBandHeight(*dynamic_cast<TfrBandView*>(Named(doc, "GroupHeader1")), 5);
  // The band's top is 84 and its lowest object top is 168, so asking for 5 gives 168 − 84 = 84.
  EXPECT_EQ(Named(doc, "GroupHeader1")->Height, 168 - 84);
}

TEST_F(DesignDocumentTest, SelectionFollowsUndoAndRedo) {
  TfrDesignDocument doc;
  doc.OpenBytes(PlainSheet(), false);
  doc.Select({Named(doc, "Cell2")});
  doc.SetField("Memo", TfrJson::array({"x"}));
  ASSERT_EQ(doc.Selection().size(), 1u);
  EXPECT_EQ(doc.Selection()[0]->Name, "Cell2");
  EXPECT_EQ(doc.Selection()[0]->Memo, TfrStrings{"x"});
  // The selection is cleared before undo to show that undo restores it, not that it simply stayed.
  doc.Select({});
  doc.Undo();
  ASSERT_EQ(doc.Selection().size(), 1u);
  EXPECT_EQ(doc.Selection()[0]->Memo, TfrStrings{"[zkzh]"});
  // With nothing left to undo the undo caption is empty, and the redo caption names the property
  // edit.
  EXPECT_EQ(doc.UndoCaption().str(), "");
  EXPECT_EQ(doc.RedoCaption().str(), "设置属性");
}

TEST_F(DesignDocumentTest, PagesGoInAndOutWithTheSubReportsThatShowThem) {
  const std::string bytes =
      BuildTemplate(ReadFile(std::filesystem::path(TALVEN_TESTS) / "report/template/fixtures/every_object.json"));
  TfrDesignDocument doc;
  doc.OpenBytes(bytes, false);
  const int pages = doc.PageCount();
  // Finds the first sub-report on any page and returns its page with the index of the page it
  // shows, or -1 and -1 if there is none.
  const auto shown = [&doc] {
    for (int p = 0; p < doc.PageCount(); ++p)
      for (const auto& v : doc.Page(p).ObjectList)
        if (auto* sub = dynamic_cast<TfrSubReportView*>(v.get())) return std::pair{p, sub->ShownPage};
    return std::pair{-1, -1};
  };
  const auto [subPage, shownPage] = shown();
  ASSERT_GE(subPage, 0);
  // The shown page's name is kept to check that, once pages shift, the sub-report still points at
  // the same page, not the same index.
  const std::string shownName = doc.Page(shownPage).Name;
  doc.SetCurrentPage(0);
  // Inserting at 0 shifts every page's index by one, so the sub-report's ShownPage has to be
  // renumbered with it.
  doc.InsertPage(0);
  EXPECT_EQ(doc.CurrentPage(), 0);
  EXPECT_EQ(doc.PageCount(), pages + 1);
  EXPECT_TRUE(doc.Page(0).ObjectList.empty());
  EXPECT_EQ(doc.Page(shown().second).Name, shownName);  // still the same page
  doc.SetCurrentPage(shown().second);
  // A page that a sub-report shows cannot be deleted; the call throws and changes nothing.
  EXPECT_THROW(doc.DeletePage(), Error);
  doc.SetCurrentPage(0);
  // Deleting the inserted empty page shifts the indices back, so the sub-report and its shown page
  // are where they started.
  doc.DeletePage();
  EXPECT_EQ(shown(), std::pair(subPage, shownPage));
  // Two undos, one for the delete and one for the insert, give the template back byte for byte.
  doc.Undo();
  doc.Undo();
  EXPECT_TRUE(SameBytes(doc.Bytes(false, doc.Report().Info.InfoModified), bytes));
  // A page with its objects, and back.
  doc.SetCurrentPage(subPage);
  // Deleting the page that holds the sub-report removes just that page.
  doc.DeletePage();
  EXPECT_EQ(doc.PageCount(), pages - 1);
  doc.Undo();
  // Undo restores the deleted page as the current one.
  EXPECT_EQ(doc.CurrentPage(), subPage);
  EXPECT_TRUE(SameBytes(doc.Bytes(false, doc.Report().Info.InfoModified), bytes));
  // A page's name stays its own.
  EXPECT_THROW(doc.SetPageField("Name", doc.Page(1).Name), Error);
}

TEST_F(DesignDocumentTest, AFailedEditChangesNothing) {
  TfrDesignDocument doc;
  doc.OpenBytes(PlainSheet(), false);
  const std::string before = doc.Bytes(false, kStamp);
  doc.Select({Named(doc, "Cell1"), Named(doc, "Cell2")});
  // A size that is not a number is refused for every selected object.
  EXPECT_THROW(doc.SetField("Font", TfrJson{{"Size", "big"}}), Error);
  // One unknown class fails the whole paste, so the valid memo before it is not added either.
  EXPECT_THROW(doc.Paste(R"({"format": "talven-objects", "objects": [{"class": "TfrMemoView"}, {"class": "NoSuch"}]})"),
               Error);
  EXPECT_THROW(doc.Paste("not json"), Error);
  // With two objects selected, one name would go to both.
  EXPECT_THROW(doc.SetField("Name", "Cell3"), Error);  // two objects, one name
  doc.Select({Named(doc, "Cell1")});
  EXPECT_THROW(doc.SetField("Name", "cell3"), Error);  // names are found in any letter case
  // An empty name is refused.
  EXPECT_THROW(doc.SetField("Name", ""), Error);
  EXPECT_THROW(doc.InsertObject("NoSuch", {0, 0, 10, 10}), Error);
  EXPECT_THROW(doc.DeletePage(), Error);  // the only page
  // With a single page, index 2 is past the end; only 0 and 1 are places to insert.
  EXPECT_THROW(doc.InsertPage(2), Error);
  EXPECT_THROW(doc.SetPageField("Columns", "two"), Error);
  // The page's object list is not a field that SetPageField can set.
  EXPECT_THROW(doc.SetPageField("objects", TfrJson::array()), Error);
  // None of the failed calls left anything on the undo stack, and the bytes and object count are
  // as opened.
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_TRUE(SameBytes(doc.Bytes(false, kStamp), before));
  EXPECT_EQ(doc.Page(0).ObjectList.size(), 24u);
}

TEST_F(DesignDocumentTest, PasteNamesAnewAndStepsAsideFromTheOriginal) {
  TfrDesignDocument doc;
  doc.OpenBytes(PlainSheet(), false);
  doc.Select({Named(doc, "Cell2")});
  const std::string copied = doc.CopySelection();
  // The copy is readable JSON naming the class and carrying the text as text.
  EXPECT_NE(copied.find("\"class\": \"TfrMemoView\""), std::string::npos);
  EXPECT_NE(copied.find("[zkzh]"), std::string::npos);  // readable text, not bytes
  doc.Paste(copied);
  ASSERT_EQ(doc.Selection().size(), 1u);
  TfrView* pasted = doc.Selection()[0];
  // Pasting into the same document gives the copy a new name, since Cell2 is taken.
  EXPECT_NE(pasted->Name, "Cell2");
  // The copy steps 9 units to the right of the original, which sits at 86.
  EXPECT_EQ(pasted->Left, 86 + 9);
  EXPECT_EQ(pasted->Memo, TfrStrings{"[zkzh]"});
  // Into a new report (another window): where it was.
  TfrDesignDocument other;
  // A new document has no Cell2, so the paste keeps the name and the place it had.
  other.Paste(copied);
  EXPECT_EQ(other.Selection()[0]->Name, "Cell2");
  EXPECT_EQ(other.Selection()[0]->Left, 86);
}

TEST_F(DesignDocumentTest, SavingWritesTheFileAndMarksItSaved) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "talven-design-save";
  // The folder is cleared first so files left from an earlier run cannot affect this one.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string frf = (folder / "sheet.frf").string(), json = (folder / "sheet.json").string();
  {
    // The stream is closed at the end of this block, before Open reads the file.
    std::ofstream(frf, std::ios::binary) << PlainSheet();
  }
  TfrDesignDocument doc;
  doc.Open(frf);
  // Saving an untouched document writes exactly the bytes it was opened from.
  doc.Save(frf);
  EXPECT_EQ(ReadFile(frf), PlainSheet());
  doc.Select({Named(doc, "memo5")});
  doc.MoveSelection(0, 18);
  EXPECT_TRUE(doc.Modified());
  // Saving clears the modified mark, here to a file of another extension.
  doc.Save(json);
  EXPECT_FALSE(doc.Modified());
  TfrDesignDocument again;
  again.Open(json);
  // Opened again, memo5 shows the move: 40 + 18 = 58.
  EXPECT_EQ(Named(again, "memo5")->Top, 58);
  // Undone past the save: changed again.
  doc.Undo();
  EXPECT_TRUE(doc.Modified());
  // A failed open keeps the document it had, with the path it was last saved to.
  EXPECT_THROW(doc.Open((folder / "none.frf").string()), Error);
  EXPECT_EQ(doc.Path(), json);
  std::filesystem::remove_all(folder);
}

TEST_F(DesignDocumentTest, ADamagedTemplateOpensWithWhatIsLost) {
  const std::string whole = PlainSheet();
  TfrDesignDocument doc;
  // Two thirds of the bytes, opened under a name that the warning must quote.
  doc.OpenBytes(whole.substr(0, whole.size() * 2 / 3), false, "cut.frf");
  EXPECT_TRUE(doc.Load().Incomplete);
  EXPECT_NE(doc.Load().Warning.str().find("cut.frf"), std::string::npos);
  EXPECT_NE(doc.Load().Warning.str().find("cut off"), std::string::npos);
  // Never the damaged bytes back as if whole.
  EXPECT_NE(doc.Bytes(false), whole.substr(0, whole.size() * 2 / 3));
  // Empty and non-template input throws instead of opening.
  EXPECT_THROW(doc.OpenBytes("", false, "empty.frf"), Error);
  EXPECT_THROW(doc.OpenBytes("garbage that is no template", false, "bad.frf"), Error);
  EXPECT_EQ(doc.Path(), "cut.frf");  // the open document stays
}

TEST_F(DesignDocumentTest, RubberBandAndPointPickObjectsOverBands) {
  TfrDesignDocument doc;
  doc.OpenBytes(PlainSheet(), false);
  // A point inside Cell2 picks the object over the band it lies on.
  EXPECT_EQ(doc.ObjectAt(100, 210)->Name, "Cell2");
  // At x = 10 there is only the band, and below every band there is nothing.
  EXPECT_EQ(doc.ObjectAt(10, 210)->Name, "MasterData1");
  EXPECT_EQ(doc.ObjectAt(10, 600), nullptr);
  std::vector<std::string> names;
  // The rectangle over the column captions picks these three, in this order.
  for (TfrView* v : doc.ObjectsIn({30, 165, 260, 199})) names.push_back(v->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Caption1", "Caption2", "Caption3"}));
  doc.SelectAll();
  // SelectAll picks 20 of the page's 24 objects.
  EXPECT_EQ(doc.Selection().size(), 20u);
}

TEST(DesignSnap, ObjectsEdgesBeforeTheGrid) {
  TfrSnapSettings settings;
  settings.GridSize = 10;
  settings.Reach = 4;
  const std::vector<TfrRect> others = {{100, 100, 200, 150}};
  // The left edge comes within reach of the other's right edge.
  TfrSnap s = SnapMove({0, 0, 50, 20}, 197, 3, others, settings);
  EXPECT_EQ(s.Dx, 200);
  EXPECT_EQ(s.GuideX, std::vector<int>{200});
  EXPECT_EQ(s.Dy, 0);  // the grid
  EXPECT_TRUE(s.GuideY.empty());
  // Centres line up too.
  s = SnapMove({0, 0, 50, 20}, 127, 500, others, settings);
  EXPECT_EQ(s.Dx, 125);
  EXPECT_EQ(s.GuideX, std::vector<int>{150});
  // With both kinds of snapping off, the move is taken as given.
  settings.ToGrid = false;
  settings.ToObjects = false;
  s = SnapMove({0, 0, 50, 20}, 197, 3, others, settings);
  EXPECT_EQ(s.Dx, 197);
  EXPECT_EQ(s.Dy, 3);
  settings.ToGrid = true;
  // With the grid starting at 36 and 10 apart, 49 is nearest the line at 46; objects are off, so
  // no guide is set.
  settings.OriginY = 36;
  std::optional<int> guide;
  EXPECT_EQ(SnapEdge(49, false, others, settings, &guide), 46);
  EXPECT_FALSE(guide);
  settings.ToObjects = true;
  // 148 is 2 from the grid line at 146 and 2 from the other's bottom at 150; the object edge wins
  // and sets the guide.
  EXPECT_EQ(SnapEdge(148, false, others, settings, &guide), 150);
  EXPECT_EQ(guide, 150);
}

}  // namespace
}  // namespace talven
