// The JSON text form of templates. nlohmann::json does the JSON itself
// (parsing with positions in its messages, escaping, exact double output);
// this file maps the object model onto it and back.
#include "report/template/text_form.h"

#include "report/template/json_form.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/text.h"
#include "report/model/band_view.h"
#include "report/model/factory.h"
#include "report/model/line_view.h"
#include "report/model/memo_view.h"
#include "report/model/picture_view.h"
#include "report/model/prepare_state.h"
#include "report/model/rich_view.h"
#include "report/model/subreport_view.h"
#include "report/model/text_fields.h"

namespace talven {

namespace json_form {

// Text that is valid GBK goes out as a readable JSON string in UTF-8; any other byte string is
// kept exactly as {"bytes": base64}, which GbkOf reads back.
TfrJson TextJson(const std::string& text) {
  if (IsValidGbk(text)) return GbkToUtf8(text).str();
  return TfrJson{{"bytes", Base64Encode(text)}};
}

// The path, such as "document.pages[0].objects[2].Left", is turned from UTF-8 into GBK before
// joining the message, so the whole message text is GBK.
[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw Error(Utf8ToGbk(Utf8(path)) + ": " + what);
}

std::string GbkOf(const TfrJson& j, const std::string& path) {
  if (j.is_string()) {
    const std::string& utf8 = j.get_ref<const std::string&>();
    std::string gbk = Utf8ToGbk(Utf8(utf8));
    // A string counts only if converting it back to UTF-8 gives the same string; otherwise the GBK
    // bytes would not stand for what the user wrote, so the read fails.
    if (GbkToUtf8(gbk).str() != utf8) Fail(path, "text that GB18030 cannot hold (write it as {\"bytes\": base64})");
    return gbk;
  }
  // The bytes form must be an object with exactly the one key "bytes" holding a string; extra keys
  // fall through to the failure below.
  if (j.is_object() && j.size() == 1 && j.contains("bytes") && j["bytes"].is_string())
    return Base64Decode(j["bytes"].get_ref<const std::string&>());
  // Fail never returns, so no value is needed after it.
  Fail(path, "expected a text");
}

TfrJson ParseJson(const std::string& text) {
  try {
    return TfrJson::parse(text);
  } catch (const TfrJson::parse_error& e) {
    // The library's text begins with its own tag ("[json.exception.parse_error.101] parse error at line 1,
    // column 1: ..."): the user gets what follows it.
    std::string what = e.what();
    // The tag is dropped only when the text starts with "[json." and holds "] "; any other message
    // is passed on whole.
    if (const std::size_t tag = what.find("] "); what.starts_with("[json.") && tag != std::string::npos)
      what.erase(0, tag + 2);
    throw Error("not JSON: " + what);
  }
}

// An absent "format" is accepted; a present one must equal the expected name exactly. Take removes
// it, so a later Finish does not see it.
void TakeFormat(Fields& document, const char* format) {
  if (const TfrJson* f = document.Take("format"); f != nullptr && *f != format)
    Fail(document.PathOf("format"), std::string("expected \"") + format + "\"");
}

}  // namespace json_form

namespace {

using Json = TfrJson;
using json_form::Fail;
using json_form::Fields;
using json_form::GbkOf;
using json_form::TextJson;
using json_form::ViewFromJson;
using json_form::ViewJson;

constexpr const char* kFormat = "talven-template";

// ---------------------------------------------------------------- writing

Json LinesJson(const TfrStrings& lines) {
  Json a = Json::array();
  for (const std::string& line : lines) a.push_back(TextJson(line));
  return a;
}

// Colours and other bit fields are written as eight upper-case hex digits of their unsigned bits,
// so -1 becomes "0xFFFFFFFF" and 255 becomes "0x000000FF".
Json HexJson(std::int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08" PRIX32, static_cast<std::uint32_t>(v));
  return buf;
}

// Dates that are no number (a NaN or an infinity read from a file) keep
// their exact bits.
Json DateJson(double v) {
  // A finite date is written as a plain JSON number; the library writes doubles exactly, so it
  // reads back to the same value.
  if (std::isfinite(v)) return v;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char buf[24];
  // The sixteen hex digits are the raw IEEE bits, because JSON has no number for a NaN or an
  // infinity.
  std::snprintf(buf, sizeof buf, "0x%016" PRIX64, bits);
  return Json{{"bits", buf}};
}

Json ListJson(const TfrVariables& list) {
  Json a = Json::array();
  // Each entry becomes a two-element array [name, value], with the value taken as text;
  // ListFromJson expects exactly this shape.
  for (int i = 0; i < list.Count(); ++i) a.push_back(Json::array({TextJson(list.NameAt(i)), TextJson(list.ValueAt(i).AsText())}));
  return a;
}

// The fields of an object's own class (TfrView::TextFields) written into its
// JSON object.
class JsonFieldWriter : public TfrFieldVisitor {
 public:
  explicit JsonFieldWriter(Json& o) : o_(o) {}
  void Int(const char* name, std::int32_t& value) override { o_[name] = value; }
  void Word(const char* name, std::uint16_t& value) override { o_[name] = value; }
  void Byte(const char* name, std::uint8_t& value) override { o_[name] = value; }
  void Colour(const char* name, std::int32_t& value) override { o_[name] = HexJson(value); }
  void Text(const char* name, std::string& value) override { o_[name] = TextJson(value); }
  // Raw byte fields are written as a bare base64 string, not as the {"bytes": ...} object that
  // TextJson uses; JsonFieldReader::Bytes expects that bare string.
  void Bytes(const char* name, std::string& value) override { o_[name] = Base64Encode(value); }
  void Font(const char* name, TfrFont& value) override {
    // The font becomes a nested object. Its colour is hex like any other colour, and its name goes
    // through TextJson so non-GBK names survive.
    o_[name] = Json{{"Name", TextJson(value.Name)},
                    {"Size", value.Size},
                    {"Style", value.Style},
                    {"Color", HexJson(value.Color)},
                    {"Charset", value.Charset}};
  }
  void Picture(const char* name, TfrGraphic& value) override {
    // A picture is stored as its kind's name together with its raw bytes in base64; reading
    // rebuilds it through TfrGraphic::FromBytes.
    o_[name] = Json{{"kind", GraphicKindName(value.Kind())}, {"data", Base64Encode(value.Bytes())}};
  }

 private:
  Json& o_;
};

}  // namespace

Json json_form::ViewJson(TfrView& v) {
  Json o;
  o["class"] = v.ClassName();
  o["Name"] = TextJson(v.Name);
  o["ClassRevision"] = v.ClassRevision;
  o["Left"] = v.Left;
  o["Top"] = v.Top;
  o["Width"] = v.Width;
  o["Height"] = v.Height;
  o["Flags"] = v.Flags;
  auto* band = dynamic_cast<TfrBandView*>(&v);
  // On a band, FrameTyp holds the band's kind, so it is written under "BandKind"; every other
  // object writes it as "FrameTyp".
  if (band != nullptr) o["BandKind"] = v.FrameTyp;
  else o["FrameTyp"] = v.FrameTyp;
  o["FrameWidth"] = static_cast<double>(v.FrameWidth);
  o["FrameColor"] = HexJson(v.FrameColor);
  o["FrameStyle"] = v.FrameStyle;
  o["FillColor"] = HexJson(v.FillColor);
  o["DisplayFormat"] = HexJson(v.DisplayFormat);
  // A band keeps its text in DisplayFormatText as well. A group header writes it as "Condition",
  // any other band as "DataSource", and a non-band object as "DisplayFormatText".
  o[band != nullptr ? (v.FrameTyp == btGroupHeader ? "Condition" : "DataSource") : "DisplayFormatText"] =
      TextJson(v.DisplayFormatText);
  o["Visible"] = v.Visible;
  o["GapX"] = v.GapX;
  o["GapY"] = v.GapY;
  o["Restrictions"] = v.Restrictions;
  o["Tag"] = TextJson(v.Tag);
  o["BandAlign"] = v.BandAlign;
  o["Memo"] = LinesJson(v.Memo);
  o["BeforePrintScript"] = LinesJson(v.BeforePrintScript);

  // The common fields come first; then the object's own class adds its fields to the same JSON
  // object through the visitor.
  JsonFieldWriter fields(o);
  v.TextFields(fields);
  return o;
}

namespace {

// The paper of a page as its text form holds it; read, it is set at once
// (TfrPage::SetPaper).
struct PaperFields {
  // Bin defaults to 65535 and Orientation to portrait, so a page read without these keys gets
  // them. The paper values are gathered here and then given to SetPaper together, not set one
  // field at a time.
  int Size = 0, Width = 0, Height = 0, Orientation = poPortrait;
  std::int32_t Bin = 65535;
};

// A page's fields in its text form, one list for writing and reading.
template <class Visit, class Page>
void PageFields(Visit& f, Page& page, PaperFields& paper) {
  // One ordered list of names serves both PageFieldWriter and PageFieldReader, so a page's key
  // names cannot drift apart between writing and reading.
  f.Text("Name", page.Name);
  f.Int("Size", paper.Size);
  f.Int("PaperWidth", paper.Width);
  f.Int("PaperHeight", paper.Height);
  f.Int("LeftMargin", page.LeftMargin);
  f.Int("TopMargin", page.TopMargin);
  f.Int("RightMargin", page.RightMargin);
  f.Int("BottomMargin", page.BottomMargin);
  f.Int("Orientation", paper.Orientation);
  f.Int("PaperSource", paper.Bin);
  f.Bool("PrintToPrevPage", page.PrintToPrevPage);
  f.Bool("KeepMargins", page.KeepMargins);
  f.Int("Columns", page.Columns);
  f.Int("ColumnGap", page.ColumnGap);
  f.Int("Type", page.Type);
  f.Int("BorderStyle", page.BorderStyle);
  f.Text("Caption", page.Caption);
  f.Colour("Color", page.Color);
  f.Int("FormLeft", page.FormLeft);
  f.Int("FormTop", page.FormTop);
  f.Int("FormWidth", page.FormWidth);
  f.Int("FormHeight", page.FormHeight);
  f.Int("Position", page.Position);
  f.Lines("PageScript", page.PageScript);
}

struct PageFieldWriter {
  Json& o;
  template <class T>
  void Int(const char* name, const T& value) {
    // Integer fields of any width go straight into the JSON object as numbers.
    o[name] = value;
  }
  void Bool(const char* name, bool value) { o[name] = value; }
  void Colour(const char* name, std::int32_t value) { o[name] = HexJson(value); }
  void Text(const char* name, const std::string& value) { o[name] = TextJson(value); }
  void Lines(const char* name, const TfrStrings& value) { o[name] = LinesJson(value); }
};

}  // namespace

Json json_form::PageJson(const TfrPage& p) {
  Json o;
  // The page's paper fields are copied into a PaperFields, because PageFields takes the paper
  // through that struct rather than from the page.
  PaperFields paper{p.Size, p.PaperWidth, p.PaperHeight, p.Orientation, p.PaperSource};
  PageFieldWriter writer{o};
  PageFields(writer, p, paper);
  Json objects = Json::array();
  // Objects are written in list order, and reading adds them back in array order.
  for (const auto& view : p.ObjectList) objects.push_back(ViewJson(*view));
  o["objects"] = std::move(objects);
  return o;
}

namespace {

// ---------------------------------------------------------------- reading

void ListFromJson(const Json* j, const std::string& path, TfrVariables& list) {
  // The list is emptied first, so an absent key leaves it empty instead of keeping old entries.
  list.Clear();
  if (j == nullptr) return;
  if (!j->is_array()) Fail(path, "expected an array of [name, value] pairs");
  for (std::size_t i = 0; i < j->size(); ++i) {
    const Json& pair = (*j)[i];
    std::string at = path + "[" + std::to_string(i) + "]";
    if (!pair.is_array() || pair.size() != 2) Fail(at, "expected a [name, value] pair");
    // Both name and value go through GbkOf, so either may be a plain string or a {"bytes": ...}
    // object. The error path names the element, for example
    // "document.dictionary.VariableList[3][1]".
    list.Set(GbkOf(pair[0], at + "[0]"), GbkOf(pair[1], at + "[1]"));
  }
}

std::unique_ptr<TfrView> CreateView(const std::string& cls, const std::string& path) {
  const std::optional<TfrObjectClass> known = FindObjectClass(cls);
  // The class name must be one the object registry knows. Its type code and the name together pick
  // the object that MakeObject builds.
  if (!known) Fail(path, "unknown object class " + cls);
  return MakeObject(known->TypeCode, cls);
}

// The fields of an object's own class (TfrView::TextFields) read from its
// JSON object.
class JsonFieldReader : public TfrFieldVisitor {
 public:
  explicit JsonFieldReader(Fields& f) : f_(f) {}
  void Int(const char* name, std::int32_t& value) override { f_.Int(name, value); }
  void Word(const char* name, std::uint16_t& value) override { f_.Int(name, value); }
  void Byte(const char* name, std::uint8_t& value) override { f_.Int(name, value); }
  void Colour(const char* name, std::int32_t& value) override { f_.Int(name, value); }
  void Text(const char* name, std::string& value) override { f_.Text(name, value); }
  void Bytes(const char* name, std::string& value) override {
    // An absent key leaves the field as the object was created; a present one must be a base64
    // string.
    if (const Json* r = f_.Take(name)) {
      if (!r->is_string()) Fail(f_.PathOf(name), "expected base64 data");
      value = Base64Decode(r->get<std::string>());
    }
  }
  void Font(const char* name, TfrFont& value) override {
    const Json* font = f_.Take(name);
    if (font == nullptr) return;
    // The nested Fields works on the font object under its own path, and its Finish applies to
    // that object alone.
    Fields ff(*font, f_.PathOf(name));
    ff.Text("Name", value.Name);
    ff.Int("Size", value.Size);
    ff.Int("Style", value.Style);
    ff.Int("Color", value.Color);
    ff.Int("Charset", value.Charset);
    ff.Finish();
  }
  void Picture(const char* name, TfrGraphic& value) override {
    const Json* picture = f_.Take(name);
    if (picture == nullptr) return;
    Fields pf(*picture, f_.PathOf(name));
    std::string kindName, data;
    if (const Json* k = pf.Take("kind")) {
      if (!k->is_string()) Fail(pf.PathOf("kind"), "expected a graphic kind");
      kindName = k->get<std::string>();
    }
    if (const Json* d = pf.Take("data")) {
      if (!d->is_string()) Fail(pf.PathOf("data"), "expected base64 data");
      data = Base64Decode(d->get<std::string>());
    }
    pf.Finish();
    // A picture without a "kind" leaves kindName empty, and that empty name is looked up like any
    // other.
    std::optional<TfrGraphicKind> kind = GraphicKindFromName(kindName);
    if (!kind) Fail(pf.PathOf("kind"), "unknown graphic kind " + kindName);
    try {
      value = TfrGraphic::FromBytes(*kind, std::move(data));
    } catch (const Error& e) {
      Fail(pf.PathOf("data"), e.message());
    }
  }

 private:
  Fields& f_;
};

}  // namespace

void json_form::ViewFromJson(const Json& j, const std::string& path, TfrPage& page, TfrReport& report) {
  Fields f(j, path);
  const Json* cls = f.Take("class");
  if (cls == nullptr || !cls->is_string()) Fail(path + ".class", "expected the object's class name");
  std::unique_ptr<TfrView> created = CreateView(cls->get<std::string>(), f.PathOf("class"));
  // The object is placed on the page before its fields are read, so MakeUniqueName below can see
  // the report with the object in it.
  TfrView& v = page.Add(std::move(created));
  auto* band = dynamic_cast<TfrBandView*>(&v);

  if (f.Take("Name") != nullptr) f.Text("Name", v.Name);
  else MakeUniqueName(v, &report);
  f.Int("ClassRevision", v.ClassRevision);
  f.Int("Left", v.Left);
  f.Int("Top", v.Top);
  f.Int("Width", v.Width);
  f.Int("Height", v.Height);
  f.Int("Flags", v.Flags);
  // The key name follows the one ViewJson chose for a band or for any other object.
  f.Int(band != nullptr ? "BandKind" : "FrameTyp", v.FrameTyp);
  f.Real("FrameWidth", v.FrameWidth);
  f.Int("FrameColor", v.FrameColor);
  f.Int("FrameStyle", v.FrameStyle);
  f.Int("FillColor", v.FillColor);
  f.Int("DisplayFormat", v.DisplayFormat);
  if (band != nullptr) {
    // Both band keys are read into the same field, because the writer uses one name or the other
    // depending on the band's kind.
    f.Text("DataSource", v.DisplayFormatText);
    f.Text("Condition", v.DisplayFormatText);
  } else {
    f.Text("DisplayFormatText", v.DisplayFormatText);
  }
  f.Bool("Visible", v.Visible);
  f.Int("GapX", v.GapX);
  f.Int("GapY", v.GapY);
  f.Int("Restrictions", v.Restrictions);
  f.Text("Tag", v.Tag);
  f.Int("BandAlign", v.BandAlign);
  f.Lines("Memo", v.Memo);
  f.Lines("BeforePrintScript", v.BeforePrintScript);

  // The class's own fields are read last, from whatever keys the common fields left, and Finish
  // then applies to the whole object.
  JsonFieldReader fields(f);
  v.TextFields(fields);
  f.Finish();
}

namespace {

// The page's fields read through the same list: a colour is a number as
// any other.
struct PageFieldReader {
  Fields& f;
  template <class T>
  void Int(const char* name, T& value) {
    f.Int(name, value);
  }
  void Bool(const char* name, bool& value) { f.Bool(name, value); }
  void Colour(const char* name, std::int32_t& value) { f.Int(name, value); }
  void Text(const char* name, std::string& value) { f.Text(name, value); }
  void Lines(const char* name, TfrStrings& value) { f.Lines(name, value); }
};

}  // namespace

void json_form::PageFromJson(const Json& j, const std::string& path, TfrPage& page, TfrReport& report) {
  Fields f(j, path);
  PaperFields paper;
  // Before the fields are read, Size starts from the engine's default paper code, so a page
  // without "Size" gets that code.
  paper.Size = EngineDefaultPaperCode();
  PageFieldReader reader{f};
  PageFields(reader, page, paper);
  // Orientation must fit in 0 to 255 before it is handed to SetPaper.
  if (paper.Orientation < 0 || paper.Orientation > 255) Fail(f.PathOf("Orientation"), "out of range");
  page.SetPaper(paper.Size, paper.Width, paper.Height, paper.Bin, paper.Orientation);
  if (const Json* objects = f.Take("objects")) {
    if (!objects->is_array()) Fail(f.PathOf("objects"), "expected an array of objects");
    for (std::size_t i = 0; i < objects->size(); ++i)
      ViewFromJson((*objects)[i], f.PathOf("objects") + "[" + std::to_string(i) + "]", page, report);
  }
  f.Finish();
}


std::string ReportToJson(const TfrReport& report, int sourceVersion) {
  Json o;
  o["format"] = kFormat;
  // The version is the stream version of the source template, and it is for information only:
  // ReportFromJson skips it.
  o["version"] = sourceVersion;
  o["UseDefaultPrinter"] = report.UseDefaultPrinter;
  o["TwoPass"] = report.TwoPass;
  o["PrinterName"] = TextJson(report.PrinterName);
  Json pages = Json::array();
  for (const auto& page : report.TemplatePages) pages.push_back(json_form::PageJson(*page));
  o["pages"] = std::move(pages);
  o["dictionary"] = Json{{"VariableList", ListJson(report.Dictionary.VariableList)},
                         {"FieldAliasList", ListJson(report.Dictionary.FieldAliasList)},
                         {"BandSourceList", ListJson(report.Dictionary.BandSourceList)}};
  const TfrReportInfo& info = report.Info;
  o["info"] = Json{{"InfoComment", TextJson(info.InfoComment)},
                   {"InfoName", TextJson(info.InfoName)},
                   {"InfoAuthor", TextJson(info.InfoAuthor)},
                   {"InfoVersionMajor", TextJson(info.InfoVersionMajor)},
                   {"InfoVersionMinor", TextJson(info.InfoVersionMinor)},
                   {"InfoVersionRelease", TextJson(info.InfoVersionRelease)},
                   {"InfoVersionBuild", TextJson(info.InfoVersionBuild)},
                   {"InfoPassword", TextJson(info.InfoPassword)},
                   {"InfoPasswordProtected", info.InfoPasswordProtected},
                   {"InfoGeneratorVersion", info.InfoGeneratorVersion},
                   {"InfoCreated", DateJson(info.InfoCreated)},
                   {"InfoModified", DateJson(info.InfoModified)}};
  // The JSON is indented by two spaces and ends with a newline.
  return o.dump(2) + "\n";
}

void ReportFromJson(const std::string& json, TfrReport& report) {
  const Json doc = json_form::ParseJson(json);
  Fields f(doc, "document");
  json_form::TakeFormat(f, kFormat);
  // Taking the key means Finish does not reject it; its value is not used.
  f.Take("version");  // the source's stream version: what is built is 25

  PrepareState& state = EngineState();
  // The engine's current report is pointed at this report before any page or object is created
  // from the JSON.
  state.CurrentReport = &report;
  // Pages, dictionary and info are reset first, so a section missing from the JSON leaves them
  // empty or at their defaults, not holding what was there before.
  report.ClearPages();
  report.Dictionary.Clear();
  report.Info.Reset();
  f.Bool("UseDefaultPrinter", report.UseDefaultPrinter);
  f.Bool("TwoPass", report.TwoPass);
  std::string printer;
  f.Text("PrinterName", printer);
  // The printer is picked by the name read, and an absent key gives an empty name.
  report.SelectPrinterByName(printer);

  if (const Json* pages = f.Take("pages")) {
    if (!pages->is_array()) Fail("document.pages", "expected an array of pages");
    for (std::size_t i = 0; i < pages->size(); ++i)
      json_form::PageFromJson((*pages)[i], "document.pages[" + std::to_string(i) + "]", report.TemplatePages.Add(),
                              report);
  }
  if (const Json* d = f.Take("dictionary")) {
    Fields df(*d, "document.dictionary");
    ListFromJson(df.Take("VariableList"), df.PathOf("VariableList"), report.Dictionary.VariableList);
    ListFromJson(df.Take("FieldAliasList"), df.PathOf("FieldAliasList"), report.Dictionary.FieldAliasList);
    ListFromJson(df.Take("BandSourceList"), df.PathOf("BandSourceList"), report.Dictionary.BandSourceList);
    df.Finish();
  }
  if (const Json* i = f.Take("info")) {
    TfrReportInfo& info = report.Info;
    Fields inf(*i, "document.info");
    inf.Text("InfoComment", info.InfoComment);
    inf.Text("InfoName", info.InfoName);
    inf.Text("InfoAuthor", info.InfoAuthor);
    inf.Text("InfoVersionMajor", info.InfoVersionMajor);
    inf.Text("InfoVersionMinor", info.InfoVersionMinor);
    inf.Text("InfoVersionRelease", info.InfoVersionRelease);
    inf.Text("InfoVersionBuild", info.InfoVersionBuild);
    inf.Text("InfoPassword", info.InfoPassword);
    inf.Bool("InfoPasswordProtected", info.InfoPasswordProtected);
    inf.Int("InfoGeneratorVersion", info.InfoGeneratorVersion);
    inf.Real("InfoCreated", info.InfoCreated);
    inf.Real("InfoModified", info.InfoModified);
    inf.Finish();
  }
  f.Finish();
}

// The JSON is produced whatever the read result is; a caller that cares can check the result
// through the pointer.
std::string DumpTemplate(const std::string& templateBytes, TfrReadResult* result) {
  TfrReport report;
  TfrStream s(templateBytes, TfrStream::Origin::File);
  TfrReadOptions options;
  // The dictionary is read exactly as stored, so the text shows what the file holds.
  options.KeepStoredDictionary = true;
  TfrReadResult r = ReadTemplate(report, s, options);
  if (result != nullptr) *result = r;
  // The version is the stream's first byte, and an empty input counts as 25. Versions below 21 are
  // shown as 21, because they are read as 21: a first byte of 12 reports 21, while 23 reports 23.
  int version = templateBytes.empty() ? 25 : static_cast<unsigned char>(templateBytes[0]);
  return ReportToJson(report, version < 21 ? 21 : version);
}

std::string BuildTemplate(const std::string& json) {
  TfrReport report;
  ReportFromJson(json, report);
  TfrWriteOptions options;
  // The info's InfoModified from the JSON is written as it is, instead of the current time, so
  // building the same JSON twice gives the same bytes.
  options.Modified = report.Info.InfoModified;
  TfrStream s;
  WriteTemplate(report, s, options);
  return s.TakeBytes();
}

std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes becomes four characters, so 1 byte needs 4 and 4 bytes need
  // 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    // In a last group that is short, the missing positions become '='. For "M" (0x4D), n is
    // 0x4D0000: bits 18 and up give 19, which is 'T', the next six bits give 16, which is 'Q', so
    // the output is "TQ==".
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kAlphabet[n & 63] : '=');
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Only padded base64 is accepted: the length must be a multiple of four. Whitespace and line
  // breaks are rejected as invalid characters, and empty text decodes to an empty string.
  if (text.size() % 4 != 0) throw Error("Invalid base64 data");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int pad = 0;
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      int v = value(c);
      // '=' counts as padding only in the final group, at the third or fourth place, and at the
      // third place only when the fourth is '=' as well; anything else is an error.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++pad;
        v = 0;
      } else if (v < 0 || pad > 0) {
        throw Error("Invalid base64 data");
      }
      n = (n << 6) | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    // Padding decides how many bytes the group gives: two pads leave one byte and one pad leaves
    // two. "TQ==" gives n = 19<<18 | 16<<12, and the single byte output is 0x4D.
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

}  // namespace talven
