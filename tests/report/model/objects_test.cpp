// The report object model: defaults, the factory, names, property access
// by name and object methods.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/convert.h"
#include "base/error.h"
#include "base/jpeg.h"
#include "base/text.h"
#include "report/model/band.h"
#include "report/model/band_view.h"
#include "report/model/dataset.h"
#include "report/model/factory.h"
#include "report/model/line_view.h"
#include "report/model/memo_view.h"
#include "report/model/picture_view.h"
#include "report/model/report.h"
#include "report/model/rich_view.h"
#include "report/model/subreport_view.h"
#include "report/model/variables.h"

namespace talven {
namespace {

// Each test gets its own report and starts with the engine state reset, default hooks and that
// report as CurrentReport. Teardown resets both again, so hooks a test installs (Evaluate, Height,
// ToPostfix and the others) and pointers it leaves in the engine state never reach the next test.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineState().Reset();
    Hooks() = EngineHooks{};
    // Assigned after the reset, so the report goes into a state already cleared of what earlier
    // tests left.
    EngineState().CurrentReport = &report;
  }
  // Runs before the report member is destroyed, so the engine state is cleared while that report
  // still exists.
  void TearDown() override {
    EngineState().Reset();
    Hooks() = EngineHooks{};
  }

  // Appends template pages until index page exists; page 1 on an empty report adds two. It then
  // makes the object from its type code with no class name, stores it on that page and sets its
  // name exactly as given, with no check against other names. The dynamic_cast to a reference
  // throws std::bad_cast when the type code makes a class other than T.
  template <class T = TfrView>
  T& AddObject(int type, const std::string& name, int page = 0) {
    while (report.TemplatePages.Count() <= page) report.TemplatePages.Add();
    // Callers pass only codes MakeObject knows, since it gives nullptr for the rest; the page
    // keeps the object and hands back a reference to it.
    TfrView& v = report.TemplatePages[page].Add(MakeObject(type, ""));
    v.Name = name;
    return dynamic_cast<T&>(v);
  }

  TfrReport report;
};

// A fresh memo and a fresh band carry fixed defaults. BandKindName gives an empty name, rather
// than failing, for a kind past the known ones such as 23.
TEST_F(ModelTest, NewMemoAndBandHaveTheirDefaults) {
  TfrMemoView memo;
  EXPECT_EQ(memo.Flags, 3);
  EXPECT_EQ(memo.Font, (TfrFont{"Arial", 10, 0, clBlack, 1}));
  EXPECT_EQ(memo.GapX, 2);
  EXPECT_EQ(memo.GapY, 1);
  EXPECT_EQ(memo.FrameWidth, 1.0f);
  EXPECT_EQ(memo.FillColor, 0x1FFFFFFF);
  EXPECT_TRUE(memo.Visible);
  EXPECT_EQ(memo.NameStem, "Memo");
  EXPECT_EQ(memo.DisplayFormat, 0x200 + '.');
  EXPECT_EQ(memo.HighlightFontStyle, 2);
  EXPECT_EQ(memo.HighlightFillColor, 0xFFFFFF);
  EXPECT_EQ(memo.LineSpacing, 2);

  TfrBandView band;
  EXPECT_EQ(band.Flags, 0x30);
  EXPECT_EQ(band.Columns, 1);
  EXPECT_EQ(band.ColumnWidth, 200);
  EXPECT_EQ(band.ColumnGap, 20);
  EXPECT_EQ(band.NewColumnAfter, 1);
  EXPECT_EQ(band.DisplayFormat, 0);
  EXPECT_EQ(BandKindName(btPageHeader), "页头"_gbk);
  EXPECT_EQ(BandKindName(btCrossData), "交叉表数据"_gbk);
  EXPECT_EQ(BandKindName(btNone), "无"_gbk);
  EXPECT_EQ(BandKindName(23), "");
  EXPECT_TRUE(IsVerticalBand(btCrossHeader));
  EXPECT_FALSE(IsVerticalBand(btChild));
}

// The engine state keeps no pointer to a destroyed object. Destroying the memo clears
// CurrentObject and removes it from HookObjects. Destroying a report clears CurrentPage when it
// names one of that report's pages.
TEST_F(ModelTest, ObjectsThatGoLeaveTheEngineState) {
  auto memo = MakeObject(gtMemo, "");
  EngineState().CurrentObject = memo.get();
  EngineState().HookObjects = {memo.get()};
  // Destroys the memo while both engine references still point at it.
  memo.reset();
  EXPECT_EQ(EngineState().CurrentObject, nullptr);
  EXPECT_TRUE(EngineState().HookObjects.empty());
  {
    TfrReport other;
    EngineState().CurrentPage = &other.TemplatePages.Add();
  }
  EXPECT_EQ(EngineState().CurrentPage, nullptr);
}

// Codes 0 to 4 make the built-in views whatever the class name, and code 10 makes the registered
// add-in of that class name. Every made object takes the counter's value before the call as its
// ObjectId, and the counter rises by one.
TEST_F(ModelTest, FactoryMakesEachTypeAndCountsObjects) {
  struct Case {
    int type;
    const char* className;
    const char* cls;
    const char* stem;
  };
  for (const Case& c : {Case{0, "", "TfrMemoView", "Memo"}, Case{1, "", "TfrPictureView", "Picture"},
                        Case{2, "", "TfrBandView", "Band"}, Case{3, "", "TfrSubReportView", "SubReport"},
                        Case{4, "", "TfrLineView", "Line"}, Case{10, "TfrRichView", "TfrRichView", "Rich"}}) {
    int before = ObjectCounter();
    auto v = MakeObject(c.type, c.className);
    ASSERT_NE(v, nullptr) << c.cls;
    EXPECT_STREQ(v->ClassName(), c.cls);
    EXPECT_EQ(v->NameStem, c.stem);
    EXPECT_EQ(v->TypeCode, c.type);
    // With the counter at 7 before the call, the object gets id 7 and the counter reads 8
    // afterwards.
    EXPECT_EQ(v->ObjectId, before);
    EXPECT_EQ(ObjectCounter(), before + 1);
  }
  EXPECT_EQ(TfrView().NameStem, "View");
  EXPECT_EQ(TfrView().TypeCode, gtAddIn);

  const TfrPictureView picture;
  EXPECT_EQ(picture.Flags, 5);
  const TfrLineView line;
  EXPECT_EQ(line.FrameTyp, 4);
  EXPECT_EQ(line.FillColor, 0xFFFFFF);

  // The other codes give nullptr even with a registered class name and leave the counter alone, so
  // a failed make uses up no id.
  for (int type : {5, 6, 7, 8, 9, 11, 255}) {
    int before = ObjectCounter();
    EXPECT_EQ(MakeObject(type, "TfrRichView"), nullptr) << type;
    EXPECT_EQ(ObjectCounter(), before);
  }
}

// Add-in names match with letter case. Each name that fails is appended, followed by "\r", to one
// message that grows with every failure, so a later failure also carries the earlier names.
// Failing also sets ErrorFlag.
TEST_F(ModelTest, UnknownAddInCollectsItsNameAndFails) {
  EXPECT_THROW(MakeObject(10, "tfrrichview"), TfrClassNotFound);  // letter case counts
  try {
    MakeObject(10, "TfrChartView");
    FAIL();
  } catch (const TfrClassNotFound& e) {
    // Both failed names appear in the order they were asked for; the message held nothing else
    // when this test began.
    EXPECT_EQ(e.message(), "tfrrichview\rTfrChartView\r");
  }
  EXPECT_TRUE(EngineState().ErrorFlag);
}

// Finds the rich-text class in the add-in registry by class name. Registering that class a second
// time leaves the registry's size unchanged, so the class keeps a single entry.
TEST_F(ModelTest, AddInRegistryHoldsTheRichTextClassOnce) {
  // Registered by its own file, as every add-in is; their order is the
  // link's.
  const auto rich = std::find_if(AddIns().begin(), AddIns().end(),
                                 [](const TfrAddInEntry& e) { return e.ClassName == "TfrRichView"; });
  ASSERT_NE(rich, AddIns().end());
  EXPECT_EQ(rich->Hint, "55223");
  std::size_t count = AddIns().size();
  RegisterAddIn<TfrRichView>("again");
  EXPECT_EQ(AddIns().size(), count);
}

// MakeUniqueName replaces the object's name with its class stem plus the lowest positive number no
// object on any page uses. With Memo1 on page 0 and Memo3 on page 1, the free number is 2.
TEST_F(ModelTest, MakeUniqueNameFillsTheFirstGap) {
  AddObject(gtMemo, "Memo1");
  AddObject(gtMemo, "Memo3", 1);
  TfrView& fresh = AddObject(gtMemo, "");
  MakeUniqueName(fresh);
  EXPECT_EQ(fresh.Name, "Memo2");
  // The band's own name is dropped; no other band is named, so 1 is free.
  TfrView& band = AddObject(gtBand, "ignored");
  MakeUniqueName(band);
  EXPECT_EQ(band.Name, "Band1");
}

// Names compare without letter case over all pages, and the first match from page 0 upward wins.
// Two objects can share a name because AddObject doesn't check it.
TEST_F(ModelTest, ObjectByNameIgnoresCaseAndPrefersTheLowerPage) {
  TfrView& first = AddObject(gtMemo, "memo5", 0);
  AddObject(gtMemo, "memo5", 1);
  EXPECT_EQ(report.ObjectByName("MEMO5"), &first);
  EXPECT_EQ(report.ObjectByName("memo6"), nullptr);
}

// An added page gets "Page" plus the lowest free number, so the first two are Page1 and Page2.
// Renaming the first to Page3 frees 1, which the third page then takes.
TEST_F(ModelTest, PagesGetGeneratedNames) {
  report.TemplatePages.Add();
  report.TemplatePages.Add();
  report.TemplatePages[0].Name = "Page3";
  TfrPage& third = report.TemplatePages.Add();
  EXPECT_EQ(report.TemplatePages[1].Name, "Page2");
  EXPECT_EQ(third.Name, "Page1");
}

// Property names match in any letter case. Memo reads the lines joined by CRLF, Memo.Count reads
// their number and DataField reads the first line. Writing DataField replaces all the lines with
// the text split at each line break.
TEST_F(ModelTest, CommonPropertiesByNameInAnyCase) {
  TfrMemoView& m = AddObject<TfrMemoView>(gtMemo, "Memo1");
  m.Memo = {"first", "second"};
  EXPECT_EQ(m.GetPropertyValue("memo"), Variant("first\r\nsecond"));
  EXPECT_EQ(m.GetPropertyValue("MEMO.COUNT"), Variant(2));
  EXPECT_EQ(m.GetPropertyValue("DataField"), Variant("first"));
  // Both CRLF and a lone LF end a line, giving three lines.
  m.SetPropertyValue("DataField", "a\r\nb\nc");
  EXPECT_EQ(m.Memo, (TfrStrings{"a", "b", "c"}));
  m.Memo.clear();
  // With no lines, DataField reads an empty string, not an unassigned value.
  EXPECT_EQ(m.GetPropertyValue("datafield"), Variant(""));

  m.SetPropertyValue("LEFT", 12);
  m.SetPropertyValue("Visible", false);
  // Stretched and WordBreak each set or clear their own bit of Flags, and WordWrap reads one back;
  // the check below shows Flags after both writes.
  m.SetPropertyValue("stretched", false);
  m.SetPropertyValue("font.name", "宋体"_gbk);
  // The constant from the engine table is stored as the style bit, and reading the style back
  // gives that bit as a plain integer, 2.
  m.SetPropertyValue("Font.Style", EngineConstants().Get("fsBold"));
  m.SetPropertyValue("WordBreak", true);
  // The value is stored as a float, and 0.5 is exact in a float, so it compares equal.
  m.SetPropertyValue("FrameWidth", 0.5);
  EXPECT_EQ(m.Left, 12);
  EXPECT_FALSE(m.Visible);
  EXPECT_EQ(m.Flags, flWordWrap | flWordBreak);
  EXPECT_EQ(m.Font.Name, "宋体"_gbk);
  EXPECT_EQ(m.Font.Style, fsBoldBit);
  EXPECT_EQ(m.GetPropertyValue("FONT.STYLE"), Variant(2));
  EXPECT_EQ(m.FrameWidth, 0.5f);
  EXPECT_EQ(m.GetPropertyValue("wordwrap"), Variant(true));

  // A memo copies another's font through "Font".
  TfrMemoView& other = AddObject<TfrMemoView>(gtMemo, "Memo2");
  // Reading Font gives the whole font as one value, and writing it sets every field, so the two
  // fonts compare equal.
  other.SetPropertyValue("Font", m.GetPropertyValue("Font"));
  EXPECT_EQ(other.Font, m.Font);

  // Unknown names: reading gives unassigned, writing is ignored.
  EXPECT_TRUE(m.GetPropertyValue("NoSuchThing").IsUnassigned());
  m.SetPropertyValue("NoSuchThing", 5);
}

TEST_F(ModelTest, PropertyListsFollowTheClass) {
  TfrMemoView memo;
  TfrBandView band;
  TfrPictureView picture;
  EXPECT_TRUE(memo.HasProperty("lines.count"));
  EXPECT_TRUE(memo.HasProperty("FrameTyp"));
  EXPECT_TRUE(band.HasProperty("EOF"));
  EXPECT_TRUE(band.HasProperty("Memo.Count"));
  EXPECT_FALSE(band.HasProperty("FrameTyp"));
  EXPECT_FALSE(band.HasProperty("Tag"));
  EXPECT_TRUE(picture.HasProperty("BLOBTYPE"));
  const TfrProperty* blob = picture.FindProperty("BlobType");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->EnumNames, (std::vector<std::string>{"btBMP", "btJPG", "btICO", "btWMF"}));

  TfrPage page(9, 0, 0, -1, 0);
  EXPECT_TRUE(page.HasProperty("StretchToPrintable"));
  EXPECT_TRUE(page.HasProperty("onactivate"));
}

// A band's own fields are its properties by the same names (the class's one
// field list), in any letter case.
TEST_F(ModelTest, BandFieldsAreItsPropertiesInAnyCase) {
  TfrBandView& band = AddObject<TfrBandView>(gtBand, "MasterData1");
  const struct {
    const char* name;
    Variant value;
  } cases[] = {{"childband", "Child1"},     {"COLUMNS", 3},        {"ColumnWidth", 200},
               {"columngap", 10},          {"NewColumnAfter", 2}, {"MASTER", "Header1"}};
  // Each value is written and read back through the same name in its own mix of letter case; the
  // field checks below show the writes reached the band's fields.
  for (const auto& c : cases) {
    band.SetPropertyValue(c.name, c.value);
    EXPECT_EQ(band.GetPropertyValue(c.name), c.value) << c.name;
  }
  EXPECT_EQ(band.ChildBand, "Child1");
  EXPECT_EQ(band.Columns, 3);
  EXPECT_EQ(band.ColumnWidth, 200);
  EXPECT_EQ(band.ColumnGap, 10);
  EXPECT_EQ(band.NewColumnAfter, 2);
  EXPECT_EQ(band.Master, "Header1");
  // The text of DataSource is not one of them, and stays where it was.
  band.SetPropertyValue("DataSource", "frUserDataset1");
  EXPECT_EQ(band.DisplayFormatText, "frUserDataset1");
}

// For each class, every name in has must be known when asked in upper case and must read as an
// assigned value, and every name in hasNot must be unknown. Memo, picture, line and rich views
// extend the common list, while bands and subreports take the short list, which lacks the frame
// and fill names.
TEST_F(ModelTest, EveryClassRegistersAndAnswersItsPropertyNames) {
  using Names = std::vector<std::string>;
  const Names common = {"Name",      "Left",     "Top",      "Width",       "Height",     "Flags",      "FrameTyp",
                        "FrameWidth", "FrameColor", "FrameStyle", "FillColor", "Tag",        "BandAlign",  "Visible",
                        "Memo",      "Memo.Count", "Restrictions", "GapX",     "GapY",       "Stretched",  "DataField"};
  const Names shortList = {"Name", "Left", "Top", "Width", "Height", "Flags", "Visible", "Memo", "Memo.Count",
                           "Restrictions"};
  const Names notOnBands = {"FrameTyp", "FrameWidth", "FrameColor", "FrameStyle", "FillColor", "Tag", "BandAlign"};
  // Takes the first list by value, so common and shortList stay as they are for the other cases.
  auto plus = [](Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  TfrMemoView memo;
  TfrBandView band;
  TfrSubReportView subreport;
  TfrPictureView picture;
  TfrLineView line;
  TfrRichView rich;
  TfrControl control;
  TfrPage page(9, 0, 0, -1, 0);
  struct Case {
    const char* cls;
    TfrObject& object;
    Names has, hasNot;
  };
  const Case cases[] = {
      {"memo", memo,
       plus(common, {"Font.Name", "Font.Size", "Font.Style", "Font.Color", "Font", "Alignment", "DisplayFormat",
                     "Highlight", "LineSpacing", "CharSpacing", "WordWrap", "WordBreak", "AutoWidth", "TextOnly",
                     "Suppress", "HideZeros", "Lines.Count", "Underlines", "RTLReading"}),
       {}},
      {"band", band,
       plus(shortList, {"ChildBand", "PrintChildIfInvisible", "Stretched", "FormNewPage", "PrintIfSubsetEmpty",
                        "Breaked", "OnFirstPage", "OnLastPage", "RepeatHeader", "DataSource", "Columns",
                        "ColumnWidth", "ColumnGap", "NewColumnAfter", "Condition", "Master", "EOF"}),
       notOnBands},
      {"subreport", subreport, shortList, notOnBands},
      {"picture", picture, plus(common, {"Picture", "Center", "KeepAspect", "BlobType"}), {}},
      {"line", line, common, {}},
      {"rich", rich, plus(common, {"Lines", "TextOnly"}), {}},
      {"control", control, {"Name", "Left", "Top", "Width", "Height", "Visible", "Restrictions"}, {"Memo", "Flags"}},
      {"page", page,
       {"Type", "Visible", "BorderStyle", "Caption", "Color", "Left", "Top", "Width", "Height", "Position",
        "OnActivate", "Size", "LeftMargin", "TopMargin", "RightMargin", "BottomMargin", "Orientation",
        "PrintToPrevPage", "StretchToPrintable", "Columns", "ColumnWidth", "ColumnGap", "OnBeforePrint", "Name"},
       {}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : c.has) {
      // Upper-casing each name also checks, for every listed property, that lookup ignores letter
      // case.
      EXPECT_TRUE(c.object.HasProperty(UpperCase(name))) << c.cls << " " << name;
      EXPECT_FALSE(c.object.GetPropertyValue(name).IsUnassigned()) << c.cls << " " << name;
    }
    for (const std::string& name : c.hasNot) EXPECT_FALSE(c.object.HasProperty(name)) << c.cls << " " << name;
  }
}

// HIDE and SHOW set Visible. The LINES methods work on the memo's lines: INDEXOF matches without
// letter case and gives -1 when the line is absent. The index properties read and write one line
// and throw Error past the last one. An unknown method gives an unassigned value.
TEST_F(ModelTest, HideShowAndMemoLineMethods) {
  TfrMemoView& m = AddObject<TfrMemoView>(gtMemo, "Memo1");
  m.CallMethod("HIDE", {}, {}, {});
  EXPECT_FALSE(m.Visible);
  m.CallMethod("SHOW", {}, {}, {});
  EXPECT_TRUE(m.Visible);

  // Arguments arrive as expression texts; the installed evaluator reads
  // quoted literals here.
  Hooks().Evaluate = [](const std::string& e) -> Variant {
    // A text starting with a quote loses its first and last characters, so "'a'" gives a; any
    // other text is read as an integer, so "0" gives 0.
    if (e.size() >= 2 && e.front() == '\'') return e.substr(1, e.size() - 2);
    return StrToInt(e);
  };
  m.CallMethod("LINES.ADD", "'a'", "", "");
  m.CallMethod("lines.add", "'b'", "", "");
  m.CallMethod("LINES.ADD", "'c'", "", "");
  // 'B' finds "b" at index 1, after a, b and c were added.
  EXPECT_EQ(m.CallMethod("LINES.INDEXOF", "'B'", "", ""), Variant(1));
  EXPECT_EQ(m.CallMethod("LINES.INDEXOF", "'z'", "", ""), Variant(-1));
  // Deletes "a", leaving b and c.
  m.CallMethod("LINES.DELETE", "0", "", "");
  EXPECT_EQ(m.Memo, (TfrStrings{"b", "c"}));
  // Index 1 replaces "c", so the lines become b and x.
  m.CallMethod("SETINDEXPROPERTY", "LINES", 1, "x");
  EXPECT_EQ(m.CallMethod("GETINDEXPROPERTY", "LINES", 1, {}), Variant("x"));
  // Index 2 is past the two lines that are left.
  EXPECT_THROW(m.CallMethod("GETINDEXPROPERTY", "LINES", 2, {}), Error);
  m.CallMethod("LINES.CLEAR", "", "", "");
  EXPECT_TRUE(m.Memo.empty());
  EXPECT_TRUE(m.CallMethod("NOSUCHMETHOD", "", "", "").IsUnassigned());
}

// With the default hooks, CALCHEIGHT gives the current Height; once a Height hook is installed, a
// memo gives the hook's Content answer. A line view gives its own Height even with the hook in
// place, and its minimum height is 1.
TEST_F(ModelTest, CalcHeightAsksTheLayoutHook) {
  TfrMemoView& m = AddObject<TfrMemoView>(gtMemo, "Memo1");
  m.Height = 18;
  EXPECT_EQ(m.CallMethod("CALCHEIGHT", {}, {}, {}), Variant(18));
  // The hook answers 54 for the content height and 0 for any other kind, so a result of 54 shows
  // the memo asked for its content height.
  Hooks().Height = [](TfrStretcheable&, TfrHeightKind kind) { return kind == TfrHeightKind::Content ? 54 : 0; };
  EXPECT_EQ(m.CallMethod("calcheight", {}, {}, {}), Variant(54));
  TfrLineView line;
  line.Height = 7;
  // The Height hook is still installed, yet the line answers 7.
  EXPECT_EQ(line.CallMethod("CALCHEIGHT", {}, {}, {}), Variant(7));
  EXPECT_EQ(line.MinimumHeight(), 1);
}

// The band view forwards FIRST, NEXT, PRIOR and EOF to its run-time band's dataset. It also passes
// writes to Top, Visible, Breaked, Condition and DataSource on to that band, with Condition going
// through the ToPostfix hook and DataSource through BandDataSourceChanged.
TEST_F(ModelTest, BandObjectReachesItsRuntimeBand) {
  TfrBandView& view = AddObject<TfrBandView>(gtBand, "MasterData1");
  TfrBand band(btMasterData, &report.TemplatePages[0]);
  TfrDataset data;
  // A count range of 2 gives the dataset two records.
  data.RangeEnd = reCount;
  data.RangeEndCount = 2;
  int firsts = 0, nexts = 0, priors = 0;
  data.OnFirst = [&](TfrDataset&) { ++firsts; };
  data.OnNext = [&](TfrDataset&) { ++nexts; };
  data.OnPrior = [&](TfrDataset&) { ++priors; };

  // Without a run-time band the methods do nothing.
  view.CallMethod("FIRST", {}, {}, {});
  // With no run-time band, EOF reads true.
  EXPECT_EQ(view.GetPropertyValue("EOF"), Variant(true));

  view.RuntimeBand = &band;
  band.BandDataset = &data;
  view.CallMethod("FIRST", {}, {}, {});
  view.CallMethod("NEXT", {}, {}, {});
  EXPECT_EQ(view.GetPropertyValue("eof"), Variant(false));
  // This NEXT runs past the second record to the end; as the count below shows, OnNext ran only
  // once across the two NEXT calls.
  view.CallMethod("NEXT", {}, {}, {});
  EXPECT_EQ(view.GetPropertyValue("EOF"), Variant(true));
  view.CallMethod("PRIOR", {}, {}, {});
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(nexts, 1);
  EXPECT_EQ(priors, 1);

  std::string resolved;
  Hooks().ToPostfix = [](const std::string& e) { return e + " postfix"; };
  Hooks().BandDataSourceChanged = [&](TfrBand&, const std::string& text) { resolved = text; };
  view.SetPropertyValue("Top", 140);
  view.SetPropertyValue("Visible", false);
  view.SetPropertyValue("Breaked", true);
  view.SetPropertyValue("Condition", "[kch]");
  view.SetPropertyValue("DataSource", "frUserDataset1");
  EXPECT_EQ(band.Top, 140);
  EXPECT_FALSE(band.Visible);
  EXPECT_TRUE(band.Breaked);
  // ToPostfix appended " postfix", so the group expression holds the converted condition, not the
  // raw text.
  EXPECT_EQ(band.GroupExpr, "[kch] postfix");
  EXPECT_EQ(resolved, "frUserDataset1");
  EXPECT_EQ(view.DataSource(), "frUserDataset1");
  // data was declared after band, so it is destroyed first; the band's pointer to it is dropped
  // before that happens.
  band.BandDataset = nullptr;
}

// Engine constants name the blob types in any letter case. LOADFROMFILE reads a JPEG into the
// picture, and the Picture property then names its kind. A path with no file behind it empties the
// picture and sets its kind to None.
TEST_F(ModelTest, PictureLoadsFromFileOrEmptiesItself) {
  TfrPictureView& p = AddObject<TfrPictureView>(gtPicture, "Picture1");
  EXPECT_EQ(EngineConstants().Get("btJPG"), Variant(1));
  EXPECT_EQ(EngineConstants().Get("btwmf"), Variant(3));

  // 18 bytes are 3 × 2 pixels of three channels each, all set to 200.
  RgbImage image{3, 2, std::vector<std::uint8_t>(18, 200)};
  const std::string path = (std::filesystem::path(::testing::TempDir()) / "photo.jpg").string();
  std::ofstream(path, std::ios::binary) << EncodeJpeg(image);
  p.CallMethod("LOADFROMFILE", path, {}, {});
  EXPECT_EQ(p.Picture.Kind(), TfrGraphicKind::Jpeg);
  EXPECT_EQ(p.Picture.Width(), 3);
  EXPECT_EQ(p.GetPropertyValue("Picture"), Variant("jpeg"));
  EXPECT_EQ(p.Picture.DecodeJpeg().height, 2);

  p.CallMethod("LOADFROMFILE", path + ".missing", {}, {});
  EXPECT_TRUE(p.Picture.Empty());
  EXPECT_EQ(p.Picture.Kind(), TfrGraphicKind::None);
}

// What a photograph's name can stand for: each leaves the card empty and is
// counted once as missing or as unreadable, and none stops the run; a pipe
// of the name is passed over without waiting for a writer.
TEST_F(ModelTest, PictureFilesThatCannotBeShownAreCountedByKind) {
  TfrPictureView& p = AddObject<TfrPictureView>(gtPicture, "Picture1");
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "picture-kinds";
  // Clears what an earlier run left, since mkfifo fails when the pipe's path already exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "folder.jpg");
  // Opening a FIFO for reading in blocking mode waits until a writer appears; the case below
  // expects the load to return and count the pipe as missing.
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  const std::string jpeg = EncodeJpeg(RgbImage{3, 2, std::vector<std::uint8_t>(18, 200)});
  // Half the encoded bytes: the file exists but can't be decoded, so it counts as unreadable.
  std::ofstream(dir / "cut.jpg", std::ios::binary) << jpeg.substr(0, jpeg.size() / 2);
  // Valid JPEG bytes under a .gif name still leave the picture empty and count as unreadable.
  std::ofstream(dir / "photo.gif", std::ios::binary) << jpeg;
  struct Case {
    const char* name;
    bool missing;
  };
  for (const Case& c : {Case{"absent.jpg", true}, Case{"folder.jpg", true}, Case{"pipe.jpg", true},
                        Case{"absent.gif", true}, Case{"cut.jpg", false}, Case{"photo.gif", false}}) {
    SCOPED_TRACE(c.name);
    TfrPictureFileTally& tally = PictureFileTally();
    // Reset before each case, so the counts cover only that one load.
    tally.Reset();
    p.CallMethod("LOADFROMFILE", (dir / c.name).string(), {}, {});
    EXPECT_TRUE(p.Picture.Empty());
    EXPECT_EQ(tally.Asked(), 1u);
    EXPECT_EQ(tally.Missing(), c.missing ? 1u : 0u);
    EXPECT_EQ(tally.Unreadable(), c.missing ? 0u : 1u);
  }
  PictureFileTally().Reset();

  // A file longer than one read comes back whole.
  std::string big(200000, '\0');
  // The file is 200000 bytes, more than one read. Cutting i × 7 to a char makes the bytes vary, so
  // a chunk out of place or repeated would change the result.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  std::ofstream(dir / "big.bin", std::ios::binary) << big;
  EXPECT_EQ(ReadWholeFile((dir / "big.bin").string()), big);
  EXPECT_EQ(ReadFileIfPresent((dir / "big.bin").string()), big);
  // An absent file gives nullopt from ReadFileIfPresent but an Error from ReadWholeFile.
  EXPECT_EQ(ReadFileIfPresent((dir / "absent.bin").string()), std::nullopt);
  EXPECT_THROW(ReadWholeFile((dir / "absent.bin").string()), Error);
  std::filesystem::remove_all(dir);
}

// With frame width 1, the region is the box plus one to the right and below: 10 + 100 + 1 = 111
// and 10 + 20 + 1 = 31. Asked with true, it spreads 10 further on each side.
TEST_F(ModelTest, ClipRegionGrowsByTheFrameLines) {
  TfrMemoView m;
  m.Left = 10;
  m.Top = 10;
  m.Width = 100;
  m.Height = 20;
  m.FrameTyp = 15;
  EXPECT_EQ(m.GetClipRegion(false), (TfrRect{10, 10, 111, 31}));
  EXPECT_EQ(m.GetClipRegion(true), (TfrRect{0, 0, 121, 41}));
  m.FrameWidth = 3;
  m.FrameStyle = psDouble;  // outer round(4.5) = 4, inner round(4) = 4
  // Each side moves out by 4: 10 − 4 = 6, 111 + 4 = 115 and 31 + 4 = 35.
  EXPECT_EQ(m.GetClipRegion(false), (TfrRect{6, 6, 115, 35}));
  m.FrameTyp = frbRight;
  // With only the right line, the right edge alone moves out.
  EXPECT_EQ(m.GetClipRegion(false), (TfrRect{10, 10, 115, 31}));
}

// Normalize flattens a line along its longer side. Width 100 over height 20 gives height 0 and a
// top frame line, while width 5 under height 20 gives width 0 and a left one. Normalizing again
// changes nothing.
TEST_F(ModelTest, LineBecomesHorizontalOrVertical) {
  TfrLineView wide;
  wide.Width = 100;
  wide.Height = 20;
  wide.Normalize();
  EXPECT_EQ(wide.Height, 0);
  EXPECT_EQ(wide.FrameTyp, frbTop);
  wide.Normalize();
  EXPECT_EQ(wide.Height, 0);
  EXPECT_EQ(wide.Width, 100);

  TfrLineView tall;
  tall.Width = 5;
  tall.Height = 20;
  tall.Normalize();
  EXPECT_EQ(tall.Width, 0);
  EXPECT_EQ(tall.FrameTyp, frbLeft);
}

TEST_F(ModelTest, PagePropertiesInReportUnits) {
  TfrPage& page = report.TemplatePages.Add(9, 2100, 2970, -1, 0);
  EXPECT_EQ(page.GetPropertyValue("Width"), Variant(756));  // round(2100 / 10 × 18 / 5)
  // 2970 / 10 × 18 / 5 = 1069.2, rounded to 1069.
  EXPECT_EQ(page.GetPropertyValue("height"), Variant(1069));
  // Setting StretchToPrintable to true clears KeepMargins.
  page.SetPropertyValue("StretchToPrintable", true);
  EXPECT_FALSE(page.KeepMargins);
  page.SetPropertyValue("OnBeforePrint", "a\r\nb");
  EXPECT_EQ(page.PageScript, (TfrStrings{"a", "b"}));
  // On a dialog page, Width writes FormWidth as given, with no unit conversion.
  page.Type = ptDialog;
  page.SetPropertyValue("Width", 400);
  EXPECT_EQ(page.FormWidth, 400);
  EXPECT_EQ(page.GetPropertyValue("Left"), Variant(220));
}

// The report's dataset reference goes back to nullptr when the dataset is destroyed.
TEST_F(ModelTest, ReportDatasetReferenceIsClearedWithTheDataset) {
  auto data = std::make_unique<TfrDataset>("frUserDataset1");
  report.SetDataset(data.get());
  EXPECT_EQ(report.Dataset(), data.get());
  data.reset();
  EXPECT_EQ(report.Dataset(), nullptr);
}

}  // namespace
}  // namespace talven
