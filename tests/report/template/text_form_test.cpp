// The JSON text form of templates.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "base/text.h"
#include "base/ui.h"
#include "report/model/factory.h"
#include "report/model/memo_view.h"
#include "report/start/engine_start.h"
#include "report/template/fixture.h"
#include "report/template/stream_bytes.h"
#include "report/template/text_form.h"

namespace talven {
namespace {

class TextFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartReportEngine(nullptr);
    EngineState().Reset();
  }
  RecordingUi ui;
  UiScope scope{ui};
};

// The round trip holds both ways. Building the dump gives back the original file bytes, and
// dumping that rebuilt file gives the same JSON again. So neither form loses anything.
TEST_F(TextFormTest, BuildOfDumpGivesTheSameFile) {
  const std::string file = BuildTemplate(ReadFixture("every_object.json"));
  TfrReadResult result;
  const std::string json = DumpTemplate(file, &result);
  EXPECT_EQ(result, TfrReadResult::Loaded);
  EXPECT_EQ(BuildTemplate(json), file);
  EXPECT_EQ(DumpTemplate(BuildTemplate(json)), json);
  // Texts are UTF-8; bytes that are no GBK text are kept as base64.
  EXPECT_NE(json.find("\"笔试考场签到表\""), std::string::npos);
  // Bytes that are not GBK text appear as an object whose only key is "bytes", at this nesting
  // depth, instead of a plain string.
  EXPECT_NE(json.find("{\n              \"bytes\": \"//4gcmF3\"\n            }"), std::string::npos);
}

// Every published property of the object set to a value other than the one
// it has (those that refuse a value keep theirs).
void SetEveryProperty(TfrView& view) {
  // The loop walks a copy of the property list. Setting values on the view then cannot invalidate
  // the loop's iterators.
  for (const TfrProperty& p : std::vector<TfrProperty>(view.PropertyList())) {
    // A property that refuses its new value throws. The empty catch keeps that property's old
    // value and goes on to the next one.
    try {
      const Variant now = view.GetPropertyValue(p.Name);
      switch (p.Kind) {
        // Each kind gets a value derived from its current one: integers +5, floats +1.5, booleans
        // flipped, and texts and lines with "x1" appended. Colour gets a fixed constant and an
        // enumeration gets its last listed value, either of which can equal the value already
        // held. Font, picture and event properties are left unchanged.
        case TfrPropKind::Integer: view.SetPropertyValue(p.Name, Variant(now.AsInteger() + 5)); break;
        case TfrPropKind::Float: view.SetPropertyValue(p.Name, Variant(now.AsFloat() + 1.5)); break;
        case TfrPropKind::Boolean: view.SetPropertyValue(p.Name, Variant(!now.AsBoolean())); break;
        case TfrPropKind::Colour: view.SetPropertyValue(p.Name, Variant(0x00123456)); break;
        case TfrPropKind::Enumeration:
          // An enumeration with no listed values is skipped rather than indexed past its end.
          if (!p.EnumValues.empty()) view.SetPropertyValue(p.Name, Variant(p.EnumValues.back()));
          break;
        case TfrPropKind::Text:
        case TfrPropKind::Lines: view.SetPropertyValue(p.Name, Variant(now.AsText() + "x1")); break;
        case TfrPropKind::Font:
        case TfrPropKind::Picture:
        case TfrPropKind::Event: break;
      }
    } catch (const std::exception&) {
    }
  }
}

TEST_F(TextFormTest, EveryRegisteredClassKeepsItsFieldsThroughTheTextForm) {
  // Whatever class is registered, with every property it publishes set, its
  // template builds back from its text form byte for byte.
  const std::vector<TfrObjectClass> classes = ObjectClasses();
  // At least six object classes must be registered, so the loop cannot pass by testing nothing.
  ASSERT_GE(classes.size(), 6u);
  for (const TfrObjectClass& c : classes) {
    SCOPED_TRACE(c.ClassName);
    TfrReport r;
    TfrView& view = r.TemplatePages.Add().Add(MakeObject(c.TypeCode, c.ClassName));
    view.Name = "Object1";
    SetEveryProperty(view);
    TfrStream s;
    TfrWriteOptions options;
    options.Modified = 46000;
    WriteTemplate(r, s, options);
    // Dumping and rebuilding must reproduce exactly the bytes that WriteTemplate wrote. This
    // covers every property set above.
    EXPECT_EQ(BuildTemplate(DumpTemplate(s.Bytes())), s.Bytes());
  }
}

TEST_F(TextFormTest, DatesThatAreNoNumberKeepTheirBits) {
  TfrReport r;
  r.TemplatePages.Add();
  // The bit pattern is copied in with memcpy. That sets an exact NaN payload in the date field,
  // which arithmetic on doubles would not do.
  const std::uint64_t bits = 0x7FF8000000000123;
  std::memcpy(&r.Info.InfoCreated, &bits, sizeof bits);
  r.Info.InfoModified = -std::numeric_limits<double>::infinity();
  TfrStream s;
  TfrWriteOptions options;
  // The write options carry the same -infinity, so the written modified date matches Info.
  options.Modified = r.Info.InfoModified;
  WriteTemplate(r, s, options);
  const std::string json = DumpTemplate(s.Bytes());
  // A NaN date is dumped as its raw 64-bit pattern in hex rather than as a number, and building
  // from it restores the same bits.
  EXPECT_NE(json.find("\"bits\": \"0x7FF8000000000123\""), std::string::npos);
  EXPECT_EQ(BuildTemplate(json), s.Bytes());
}

TEST_F(TextFormTest, TheDictionaryIsShownAsStored) {
  // Variables without a heading are flipped when read into a report; the
  // text form keeps them as the file holds them.
  const std::string file = BuildTemplate(
      R"({"pages": [{}], "dictionary": {"VariableList": [["a", "1"], [" b", "2"]]}, "info": {"InfoModified": 1}})");
  const std::string json = DumpTemplate(file);
  // "a" and "1" appear consecutively in the dump, in the same order as in the source array.
  EXPECT_NE(json.find("\"a\",\n        \"1\""), std::string::npos);
  EXPECT_EQ(BuildTemplate(json), file);
}

TEST_F(TextFormTest, ShortDocumentsTakeTheClassDefaults) {
  TfrReport r;
  // Fields left out take the defaults of their class. The page gets Size 9 and PaperHeight 2970,
  // and each memo gets Flags 3 and an Arial font.
  ReportFromJson(R"({"pages": [{"objects": [{"class": "TfrMemoView", "Memo": ["[xm]"]},
                                            {"class": "TfrMemoView", "Name": "Memo7"},
                                            {"class": "TfrMemoView"}]}]})",
                 r);
  ASSERT_EQ(r.TemplatePages.Count(), 1);
  EXPECT_EQ(r.TemplatePages[0].Size, 9);
  EXPECT_EQ(r.TemplatePages[0].PaperHeight, 2970);
  const auto& objects = r.TemplatePages[0].ObjectList;
  // Unnamed objects are numbered Memo1, Memo2 in turn. The explicitly named Memo7 does not use up
  // a number, so the third object gets Memo2.
  EXPECT_EQ(objects[0]->Name, "Memo1");
  EXPECT_EQ(objects[2]->Name, "Memo2");
  auto& memo = dynamic_cast<TfrMemoView&>(*objects[0]);
  EXPECT_EQ(memo.Flags, 3);
  EXPECT_EQ(memo.Font.Name, "Arial");
  EXPECT_EQ(memo.Memo, TfrStrings{"[xm]"});
}

TEST_F(TextFormTest, OlderVersionsDumpAndBuildAsTwentyFive) {
  StreamBytes b;
  // A version 22 file is written by hand, byte by byte.
  b.U8(22).U16(0).U16(0).OldString("");
  b.U8(255).I32(9).I32(2100).I32(2970).I32(0).I32(0).I32(0).I32(0).U8(0).Raw(std::string(6, '\0'));
  b.U16(0).U16(0xFFFF).I32(1).I32(0);
  b.U8(252).Info();
  const std::string json = DumpTemplate(b.str());
  EXPECT_NE(json.find("\"version\": 22"), std::string::npos);
  const std::string built = BuildTemplate(json);
  // The dump keeps "version": 22, but building always writes version byte 25. Dumping the rebuilt
  // file must match the first dump from "UseDefaultPrinter" onward.
  EXPECT_EQ(built[0], 25);
  EXPECT_EQ(DumpTemplate(built).substr(json.find("\"UseDefaultPrinter\"")), json.substr(json.find("\"UseDefaultPrinter\"")));
}

// Each bad document must throw. Its message must contain a path from "document" down to the
// offending key or index, followed by the problem.
TEST_F(TextFormTest, ProblemsAreNamedWithTheirPlace) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"pages": [{"objects": [{"class": "TfrMemoView", "Lefft": 1}]}]})",
       "document.pages[0].objects[0].Lefft: unknown field"},
      {R"({"pages": [{"objects": [{"class": "TfrChartView"}]}]})",
       "document.pages[0].objects[0].class: unknown object class TfrChartView"},
      {R"({"pages": [{"objects": [{"class": "TfrBandView", "FrameTyp": 2}]}]})",
       "document.pages[0].objects[0].FrameTyp: unknown field"},
      {R"({"pages": [{"objects": [{"class": "TfrMemoView", "Flags": 70000}]}]})",
       "document.pages[0].objects[0].Flags: value 70000 out of range"},
      {R"({"pages": [{"objects": [{"class": "TfrMemoView", "Left": "ten"}]}]})",
       "document.pages[0].objects[0].Left: expected an integer"},
      // a private-use character that GB18030 gave up for the ideograph it
      // stood for; every other character has a code
      {R"({"pages": [{"objects": [{"class": "TfrMemoView", "Memo": ["\uE816"]}]}]})",
       "document.pages[0].objects[0].Memo[0]: text that GB18030 cannot hold (write it as {\"bytes\": base64})"},
      {R"({"pages": [{"objects": [{"class": "TfrPictureView", "Picture": {"kind": "jpeg", "data": "AAAA"}}]}]})",
       "document.pages[0].objects[0].Picture.data: JPEG error"},
      {R"({"pages": [{"objects": [{"class": "TfrRichView", "RichText": "###"}]}]})", "Invalid base64 data"},
      {R"({"format": "other"})", "document.format: expected \"talven-template\""},
      {R"({"pages": [)", "parse error"},
  };
  for (const Case& c : cases) {
    try {
      BuildTemplate(c.json);
      // Reaching this line means the document was accepted, which fails the test.
      ADD_FAILURE() << c.json;
    } catch (const Error& e) {
      // Error messages are held in GBK, so they are converted to UTF-8 before being searched.
      EXPECT_NE(GbkToUtf8(e.message()).str().find(c.message), std::string::npos) << e.message();
    }
  }
}

TEST(Base64, EncodesAndDecodesEveryLength) {
  // Inputs of length 0 to 3 cover every padding case. The four-byte string adds a zero byte and
  // high-bit bytes.
  for (const std::string& bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                                   std::string("\0\xff\x10\x80", 4)}) {
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
  }
  // Four input bytes leave one byte over, so the output ends with two padding characters.
  EXPECT_EQ(Base64Encode("foob"), "Zm9vYg==");
  // Each rejected input breaks one rule: a length that is not a multiple of four, "=" before the
  // end, too much padding, a character outside the alphabet, or a leading "=".
  for (const char* bad : {"Zm9", "Zm=v", "Z===", "Zm9v!A==", "=AAA"}) EXPECT_THROW(Base64Decode(bad), Error) << bad;
}

}  // namespace
}  // namespace talven
