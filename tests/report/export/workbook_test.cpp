// The workbook writer, read back with a real reader: cell names, texts,
// merged ranges, borders, styles, row and column sizes, pictures, print
// setup, write errors and cancelling.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/jpeg.h"
#include "report/export/picture_store.h"
#include "report/export/matrix.h"
#include "report/export/workbook.h"
#include "report/export/xlsx/workbook_writer.h"
#include "report/model/memo_view.h"
#include "report/model/picture_view.h"
#include "report/model/prepare_state.h"
#include "report/model/progress_box.h"
#include "report/render/canvas.h"
#include "report/render/render_view.h"
#include "support/fixture.h"
#include "workbook_reader.h"

namespace talven {
namespace {

using nlohmann::json;

// The writer linked in, as the desktop part has it (every test of the
// program, the export run's too).
class WorkbookWriterLinked : public ::testing::Environment {
  void SetUp() override { InstallWorkbookWriter(); }
};
const auto* const kWriterLinked = ::testing::AddGlobalTestEnvironment(new WorkbookWriterLinked);

TEST(CellNames, CountColumnsInLettersFromOne) {
  const std::pair<int, const char*> cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},  {52, "AZ"},
                                               {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
  for (auto [n, name] : cases) EXPECT_EQ(ColumnName(n), name) << n;
  EXPECT_EQ(CellName(2, 3), "B3");
}

TEST(CellTexts, DropCarriageReturnsParagraphMarksAndTrailingBreaks) {
  const std::pair<TfrStrings, const char*> cases[] = {
      {{"a", "b"}, "a\nb"},
      {{"last", "", ""}, "last"},
      {{"x\r", "\x01y\x01", ""}, "x\ny"},
      {{"", "mid", ""}, "\nmid"},
      {{}, ""},
  };
  for (const auto& [lines, text] : cases) EXPECT_EQ(CellText(lines), text);
}

class Workbook : public ::testing::Test {
 protected:
  Workbook() {
    EngineState().Reset();
    EngineState().DocMode = TfrDocMode::Printing;
    SetScratchMetrics(&metrics);
    StartRenderEngine();
    matrix.ProgressShown = false;
  }
  ~Workbook() override {
    SetScratchMetrics(nullptr);
    EngineState().Reset();
  }

  TfrMemoView& Memo(int left, int top, int width, int height, TfrStrings text, std::uint16_t frame = 0) {
    auto m = std::make_unique<TfrMemoView>();
    m->Left = left, m->Top = top, m->Width = width, m->Height = height;
    m->Memo = std::move(text);
    m->FrameTyp = frame;
    views.push_back(std::move(m));
    return static_cast<TfrMemoView&>(*views.back());
  }
  json Write(const TfrWorkbookOptions& options = {}, const TfrWorkbookPageSetup& setup = {}) {
    for (auto& v : views) matrix.AddObject(*v);
    matrix.Prepare();
    WriteWorkbook(matrix, file, options, setup);
    return test::ReadWorkbook(file);
  }

  FixedTextMetrics metrics;
  TfrIEMatrix matrix;
  std::vector<std::unique_ptr<TfrView>> views;
  test::TempDir dir;
  std::string file = dir.File("out.xlsx");
};

TEST_F(Workbook, AMemoOverThreeColumnsIsOneMergedRangeWithItsTextFirst) {
  // Three narrow memos give the columns, the wide one below spans them.
  Memo(0, 0, 40, 18, {"A"});
  Memo(40, 0, 40, 18, {"B"});
  Memo(80, 0, 40, 18, {"C"});
  TfrMemoView& wide = Memo(0, 18, 120, 18, {"wide text"}, 15);
  wide.Font.Name = "Liberation Serif";
  wide.Font.Size = 14;
  wide.Font.Style = fsBoldBit | fsItalicBit;
  wide.Font.Color = 0x0000FF;  // red
  wide.FillColor = 0xFF0000;   // blue
  wide.Alignment = frtaCenter | frtaMiddle;
  json merged = Write();
  EXPECT_EQ(merged["merged"], json::array({"A2:C2"}));
  const json& a2 = merged["cells"]["A2"];
  EXPECT_EQ(a2["value"], "wide text");
  EXPECT_EQ(a2["font"], "Liberation Serif");
  EXPECT_EQ(a2["size"], 14);
  EXPECT_TRUE(a2["bold"]);
  EXPECT_TRUE(a2["italic"]);
  EXPECT_FALSE(a2["underline"]);
  EXPECT_EQ(a2["color"], "FF0000");
  EXPECT_EQ(a2["fill"], "0000FF");
  EXPECT_EQ(a2["horizontal"], "center");
  EXPECT_EQ(a2["vertical"], "center");
  EXPECT_TRUE(a2["wrap"]);
  EXPECT_EQ(merged["cells"]["C1"]["value"], "C");

  // Without merging the three cells stay apart, the text in the first, and
  // the frame runs round the outside of the range.
  TfrWorkbookOptions separate;
  separate.CellsMerged = false;
  matrix.Clear();
  json apart = Write(separate);
  EXPECT_TRUE(apart["merged"].empty());
  EXPECT_EQ(apart["cells"]["A2"]["value"], "wide text");
  EXPECT_TRUE(apart["cells"]["B2"]["value"].is_null());
  EXPECT_EQ(apart["cells"]["A2"]["borders"], "LTB");
  EXPECT_EQ(apart["cells"]["B2"]["borders"], "TB");
  EXPECT_EQ(apart["cells"]["C2"]["borders"], "RTB");
  EXPECT_EQ(apart["cells"]["B2"]["fill"], "0000FF");
}

TEST_F(Workbook, MergedRangesPastWhatTheWriterHoldsAreAllWritten) {
  // More merged ranges than the writer holds in memory: the first block of
  // them waits in its file, the rest in memory, and every one is written.
  Memo(0, 0, 40, 18, {"A"});
  Memo(40, 0, 40, 18, {"B"});
  constexpr int kRanges = (16 << 10) + 100;
  std::vector<std::string> expected;
  for (int i = 1; i <= kRanges; ++i) {
    Memo(0, 18 * i, 80, 18, {});
    expected.push_back("A" + std::to_string(i + 1) + ":B" + std::to_string(i + 1));
  }
  std::sort(expected.begin(), expected.end());
  const json wb = Write();
  EXPECT_EQ(wb["merged"].get<std::vector<std::string>>(), expected);
}

TEST_F(Workbook, OptionsLeaveOutStylesBordersAndWrapping) {
  TfrMemoView& m = Memo(0, 0, 80, 20, {"plain"}, 15);
  m.Font.Style = fsBoldBit;
  TfrWorkbookOptions fast;
  fast.HighQuality = false;
  fast.CellsBorders = false;
  fast.CellsWrapWords = false;
  json wb = Write(fast);
  const json& a1 = wb["cells"]["A1"];
  EXPECT_EQ(a1["value"], "plain");
  EXPECT_FALSE(a1["bold"]);
  EXPECT_EQ(a1["borders"], "");
  EXPECT_FALSE(a1["wrap"]);
}

TEST_F(Workbook, RowsAndColumnsTakeTheirSizesWithTheScales) {
  Memo(0, 0, 80, 131, {"a"});
  Memo(80, 131, 16, 600, {"tall"});  // no row limit here: the height is capped
  TfrWorkbookOptions scaled;
  scaled.ScaleX = 2.0;
  scaled.ScaleY = 0.5;
  json wb = Write(scaled);
  EXPECT_DOUBLE_EQ(wb["rows"]["1"].get<double>(), 50);
  EXPECT_NEAR(wb["rows"]["2"].get<double>(), 600 * 0.5 / 1.31, 0.01);
  EXPECT_NEAR(wb["cols"]["A"].get<double>(), 20, 0.01);
  EXPECT_NEAR(wb["cols"]["B"].get<double>(), 4, 0.01);
  matrix.Clear();
  json unscaled = Write();
  EXPECT_DOUBLE_EQ(unscaled["rows"]["2"].get<double>(), kMaxRowHeight);
}

TEST_F(Workbook, APictureIsInsertedAtItsCellAndSize) {
  Memo(0, 0, 30, 20, {"left of it"});
  auto picture = std::make_unique<TfrPictureView>();
  picture->Left = 30, picture->Top = 20, picture->Width = 100, picture->Height = 50;
  picture->FillColor = 0x00FF00;
  views.push_back(std::move(picture));
  json wb = Write();
  ASSERT_EQ(wb["pictures"].size(), 1u);
  const json& p = wb["pictures"][0];
  EXPECT_EQ(p["anchor"], "B2");
  // The drawing is (100 + 1) × (50 + 1) pixels, 1/1.33 point each.
  EXPECT_NEAR(p["width"].get<double>(), 101 / 1.33, 0.05);
  EXPECT_NEAR(p["height"].get<double>(), 51 / 1.33, 0.05);
  matrix.Clear();
  TfrWorkbookOptions without;
  without.ExportPictures = false;
  EXPECT_TRUE(Write(without)["pictures"].empty());
}

TEST_F(Workbook, PrintSetupComesFromTheFirstPage) {
  Memo(0, 0, 30, 20, {"x"});
  TfrWorkbookPageSetup setup;
  setup.Known = true;
  setup.Margins = {72, 36, 144, 0};  // left, top, right, bottom
  setup.Landscape = true;
  json wb = Write({}, setup);
  // A quarter of the units in points: 18 pt = 0.25 inch and so on.
  EXPECT_EQ(wb["margins"], json::array({0.25, 0.5, 0.125, 0.0}));
  EXPECT_EQ(wb["orientation"], "landscape");
}

TEST_F(Workbook, ATextLongerThanACellHoldsKeepsItsStart) {
  Memo(0, 0, 80, 20, {std::string(40000, 'x')});
  json wb = Write();
  EXPECT_EQ(wb["cells"]["A1"]["value"], std::string(32767, 'x'));
}

TEST_F(Workbook, TextsThatLookLikeEscapedCharactersReadBackAsWritten) {
  // The file format reads "_xHHHH_" as an escaped character; each text must
  // come back as it stands, in a plain cell and in a merged range.
  const std::vector<std::string> texts = {"ID_x0041_", "a_x00e9_b_x0042_", "_x41_ _xZZZZ_ _X0041_"};
  Memo(0, 0, 40, 18, {"left"});
  Memo(40, 0, 40, 18, {"right"});
  for (std::size_t i = 0; i < texts.size(); ++i) Memo(0, 18 * static_cast<int>(i + 1), i == 0 ? 80 : 40, 18, {texts[i]});
  json wb = Write();
  EXPECT_EQ(wb["merged"], json::array({"A2:B2"}));
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(wb["cells"]["A" + std::to_string(i + 2)]["value"], texts[i]);
}

TEST_F(Workbook, MarkupControlCharactersAndEdgeSpacesReadBackAsWritten) {
  // Markup must be escaped, a control character (a stray byte of a
  // database field) written as the format's escape rather than breaking the
  // sheet's XML, and spaces at either end kept.
  const std::vector<std::string> texts = {"a<b>&\"c\"", std::string("x\x02y\x1Fz"), " lead", "trail "};
  for (std::size_t i = 0; i < texts.size(); ++i) Memo(0, 18 * static_cast<int>(i), 80, 18, {texts[i]});
  json wb = Write();
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(wb["cells"]["A" + std::to_string(i + 1)]["value"], texts[i]);
}

TEST_F(Workbook, NothingPlacedGivesAnEmptyWorkbook) {
  json wb = Write();
  EXPECT_TRUE(wb["cells"].empty());
  EXPECT_TRUE(wb["merged"].empty());
}

TEST_F(Workbook, AFileThatCannotBeWrittenIsAnErrorNamingIt) {
  Memo(0, 0, 30, 20, {"x"});
  for (auto& v : views) matrix.AddObject(*v);
  matrix.Prepare();
  const std::string missing = dir.File("no such folder/out.xlsx");
  try {
    WriteWorkbook(matrix, missing, {}, {});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(e.message().find(missing), std::string::npos) << e.message();
  }
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool canStillWrite = ::access(dir.path().c_str(), W_OK) == 0;  // root ignores the bits
  if (!canStillWrite) {
    EXPECT_THROW(WriteWorkbook(matrix, file, {}, {}), Error);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  // Nothing half-written stays behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ADD_FAILURE() << "left behind: " << entry.path();
}

// A JPEG photograph goes into the workbook as its file only when the file is
// all the drawing shows; one with a fill or a frame is drawn whole, fill and
// frame included.
TEST_F(Workbook, AJpegWithAFillOrAFrameIsDrawnWithThem) {
  const std::string jpeg = EncodeJpeg(RgbImage{24, 32, std::vector<std::uint8_t>(24 * 32 * 3, 90)});
  auto picture = [&](int left, TColor fill, std::uint16_t frame) {
    auto p = std::make_unique<TfrPictureView>();
    p->Left = left, p->Top = 0, p->Width = 48, p->Height = 64;
    p->FillColor = fill;
    p->FrameTyp = frame;
    p->Picture = TfrGraphic::FromBytes(TfrGraphicKind::Jpeg, jpeg);
    matrix.AddObject(*p);
    views.push_back(std::move(p));
  };
  picture(0, clNone, 0);
  picture(100, 0x00FFFF, 0);
  picture(200, clNone, frbLeft | frbTop | frbRight | frbBottom);
  matrix.Prepare();
  WriteWorkbook(matrix, file, {}, {});
  const json book = test::ReadWorkbook(file);
  ASSERT_EQ(book["pictures"].size(), 3u);
  std::vector<double> widths;
  for (const json& p : book["pictures"]) widths.push_back(p["width"].get<double>());
  std::sort(widths.begin(), widths.end());
  // The file fills its 48 units (36 points); a drawing is 49 pixels at 1/1.33 point.
  EXPECT_NEAR(widths[0], 36, 0.05);
  EXPECT_NEAR(widths[1], 49 / 1.33, 0.05);
  EXPECT_NEAR(widths[2], 49 / 1.33, 0.05);
}

// Three sign-in pages, each with a card frame behind its texts (cut into
// pieces around them), a title over several columns, two photographs that
// repeat on every page and one cut off, and a column added last that spans
// the page: written band by band, as the export writes them, the workbook is
// the one the whole matrix gives.
TEST_F(Workbook, PagesWrittenBandByBandGiveTheWholeMatrixsWorkbook) {
  auto photo = [](std::uint8_t shade) {
    return EncodeJpeg(RgbImage{24, 32, std::vector<std::uint8_t>(24 * 32 * 3, shade)});
  };
  // The cut one keeps its header but loses the end of its picture data.
  const std::string a = photo(60), b = photo(200), cut = a.substr(0, a.size() - 12);
  auto picture = [this](int left, int top, const std::string& bytes) {
    auto p = std::make_unique<TfrPictureView>();
    p->Left = left, p->Top = top, p->Width = 48, p->Height = 64;
    p->Picture = TfrGraphic::FromBytes(TfrGraphicKind::Jpeg, bytes);
    views.push_back(std::move(p));
  };
  std::vector<std::size_t> pageEnds;
  for (int page = 1; page <= 3; ++page) {
    Memo(0, 0, 300, 30, {"Room " + std::to_string(page)}, 15);
    Memo(0, 30, 300, 120, {}, 15);  // the card, behind what follows
    for (int k = 0; k < 3; ++k) {
      Memo(10 + 100 * k, 110, 80, 20, {"candidate " + std::to_string(page) + "." + std::to_string(k)}, 15);
      picture(10 + 100 * k, 40, k == 0 ? a : k == 1 ? b : cut);
    }
    // Last on the page, from its top to its bottom: no band may end before it.
    Memo(300, 0, 40, 150, {"remarks"}, 15);
    pageEnds.push_back(views.size());
  }
  auto fill = [&](TfrIEMatrix& m) {
    m.ProgressShown = false;
    m.RowLimit = 535.79L;
    m.MergeTolerance = 0.5L;
    std::size_t i = 0;
    for (std::size_t end : pageEnds) {
      for (; i < end; ++i) m.AddObject(*views[i]);
      m.AddPageBreak();
    }
  };
  fill(matrix);
  matrix.Prepare();
  WriteWorkbook(matrix, file, {}, {});
  const json whole = test::ReadWorkbook(file);

  TfrIEMatrix counted;
  fill(counted);
  counted.PrepareBands();
  int bands = 0;
  while (counted.NextBand()) ++bands;
  EXPECT_GE(bands, 3);

  TfrIEMatrix banded;
  fill(banded);
  banded.PrepareBands();
  const std::string bandedFile = dir.File("banded.xlsx");
  WriteWorkbook(banded, bandedFile, {}, {});
  const json byBands = test::ReadWorkbook(bandedFile);
  for (const char* part : {"cells", "merged", "rows", "cols", "pictures", "row_breaks", "media"})
    EXPECT_EQ(byBands[part], whole[part]) << part;

  // Every page's rows, in order; each photograph on each page, stored once;
  // the cut-off one drawn (one picture for the three pages) rather than
  // passed on.
  std::map<int, std::string> rooms;  // by row
  for (const auto& [name, cell] : byBands["cells"].items())
    if (cell["value"].is_string() && cell["value"].get<std::string>().starts_with("Room "))
      rooms[std::stoi(name.substr(1))] = cell["value"];
  std::vector<std::string> inOrder;
  for (const auto& [row, text] : rooms) inOrder.push_back(text);
  EXPECT_EQ(inOrder, (std::vector<std::string>{"Room 1", "Room 2", "Room 3"}));
  EXPECT_EQ(byBands["max_row"], whole["max_row"]);
  EXPECT_EQ(byBands["pictures"].size(), 9u);
  EXPECT_EQ(byBands["media"], 3);
  for (const json& p : byBands["pictures"]) {
    const double w = p["width"].get<double>();
    // A photograph fills its 48 units (36 points); a drawing is 49 pixels at 1/1.33 point.
    EXPECT_TRUE(std::abs(w - 36) < 0.05 || std::abs(w - 49 / 1.33) < 0.05) << w;
  }
  EXPECT_EQ(byBands["merged"].size(), whole["merged"].size());
  EXPECT_FALSE(byBands["merged"].empty());
}

TEST(PictureStores, KeepEachDistinctPictureOnceAndLeaveNoFile) {
  // The store's file has no name: nothing of it shows in the folder. The
  // folder is the test's own, so that other processes' stores (made, or
  // swept away as left by a killed process) do not change the count.
  test::TempDir temp;
  const char* const previous = std::getenv("TMPDIR");
  const std::string restore = previous != nullptr ? previous : "";
  setenv("TMPDIR", temp.path().c_str(), 1);
  struct Restore {
    bool had;
    std::string value;
    ~Restore() {
      if (had) setenv("TMPDIR", value.c_str(), 1);
      else unsetenv("TMPDIR");
    }
  } restoreAtEnd{previous != nullptr, restore};
  const auto entries = [] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
      n += e.path().filename().string().starts_with("talven-pictures.") ? 1 : 0;
    return n;
  };
  const auto before = entries();
  PictureStore store;
  // The store holds no bytes: an equal picture, large or small, is
  // compared with what the file holds.
  const std::string big(9 << 20, 'b');
  const std::string x(5000, 'x'), y(5000, 'y');
  const int fb = store.Keep(big), fx = store.Keep(x), fy = store.Keep(y);
  EXPECT_NE(fx, fy);
  EXPECT_EQ(store.Keep(std::string(x)), fx);
  EXPECT_EQ(store.Keep(std::string(y)), fy);
  EXPECT_EQ(store.Keep(std::string(big)), fb);
  EXPECT_NE(store.Keep(std::string(5000, 'z')), fy);
  // A picture that differs from a kept one only where the hash does not
  // look is still a picture of its own.
  std::string nearX = x;
  nearX[100] = 'n';
  ASSERT_EQ(PictureStore::Hash(nearX), PictureStore::Hash(x));
  const int fn = store.Keep(nearX);
  EXPECT_NE(fn, fx);
  EXPECT_EQ(store.Read(fn), nearX);
  EXPECT_EQ(store.Count(), 5);
  EXPECT_EQ(store.Read(fx), x);
  EXPECT_EQ(store.Read(fy), y);
  EXPECT_EQ(store.Read(fb), big);
  EXPECT_EQ(entries(), before);
}

TEST(PictureStores, FoldersOfProcessesThatAreGoneAreRemoved) {
  // A process that has ended: a child that exits at once.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const std::filesystem::path dead = temp / ("talven-pictures." + std::to_string(child) + ".left");
  const std::filesystem::path living = temp / ("talven-pictures." + std::to_string(::getppid()) + ".kept");
  for (const auto& d : {dead, living}) {
    std::filesystem::create_directories(d);
    std::ofstream(d / "1.jpg") << "photo";
  }
  { PictureStore store; }
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(living));
  std::filesystem::remove_all(living);
}

TEST_F(Workbook, CancelStopsThePassesAndKeepsWhatWasWritten) {
  class CancelAfterRows : public TfrProgress {
   public:
    void Start(int, const std::string& message, bool, bool) override { started_ = message; }
    void Step() override {}
    bool Cancelled() const override { return started_ == "Please wait"; }
    void Close() override {}

   private:
    std::string started_;
  };
  auto previous = SetProgressBoxFactory([] { return std::make_unique<CancelAfterRows>(); });
  Memo(0, 0, 80, 131, {"a"});
  json wb = Write();
  SetProgressBoxFactory(previous);
  EXPECT_DOUBLE_EQ(wb["rows"]["1"].get<double>(), 100);
  EXPECT_TRUE(wb["cols"].empty());
  EXPECT_TRUE(wb["cells"].empty());
}

}  // namespace
}  // namespace talven
