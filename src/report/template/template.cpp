/*
 * Reads and writes the binary report template: a version byte, two printer flags and the printer
 * name, tagged page, object and dictionary records, an end mark, then the report information.
 * ReadTemplate clears lastRead and calls ReadTemplateStream, which sets the engine state's mode,
 * current report and StreamVersion (put back to kCurrentVersion by a scope guard) and hands each
 * record tag to ReadPageRecord, ReadDictionary or ReadObjectRecord. A failing object record is
 * counted in lastRead and, from version 24, stepped over by its end position; any other failure
 * leaves the report with one empty page. WriteTemplate writes the same order, patching each
 * object's end position after its data, and the file and form functions wrap both around whole
 * files or embedded byte blocks.
 */
#include "report/template/template.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "base/error.h"
#include "base/file_name.h"
#include "base/file_replace.h"
#include "base/text.h"
#include "base/ui.h"
#include "report/model/factory.h"
#include "report/model/graphic.h"
#include "report/model/prepare_state.h"
#include "report/model/printer_adapter.h"

namespace talven {

namespace {

// Record tags; bytes up to gtAddIn are object type codes, and any other byte above gtAddIn makes
// the whole read fail as damage.
constexpr std::uint8_t kPageRecord = 255, kDictionaryRecord = 254, kExtensionRecord = 253, kEndOfPages = 252;
// The newest version that can be read and the only one written; StreamVersion returns to it after
// every read.
constexpr int kCurrentVersion = 25;

// The single byte that stands for the virtual printer's name in the file.
const std::string kVirtualPrinterMark = "\x01";

void ShowError(const std::string& text) { CurrentUi().MessageBox(text, "错误"_gbk, MB_OK | MB_ICONERROR); }

// Used after damage and a refused password, so the report always keeps at least one template page.
void EmptyToOnePage(TfrReport& report) {
  report.ClearPages();
  report.TemplatePages.Add();
}

// The special values of the old dictionary form, by index (1 has no name).
const std::array<const char*, 18> kOldSpecialNames = {
    "PAGE#",    "",           "DATE",          "TIME",        "LINE#",       "LINETHROUGH#",
    "COLUMN#",  "CURRENT#",   "TOTALPAGES",    "REPORTCOMMENT", "REPORTNAME", "REPORTAUTOR",
    "VMAJOR",   "VMINOR",     "VRELEASE",      "VBUILD",      "REPORTDATE",  "REPORTLASTCHANGE",
};

// A negative count reads nothing; each entry is a name string then a value string.
void ReadNameValueList(TfrVariables& list, TfrStream& s) {
  // Every entry takes bytes, so a count larger than the data ends with the
  // stream rather than with an allocation.
  const std::int32_t count = s.ReadI32();
  for (std::int32_t i = 0; i < count; ++i) {
    std::string name = ReadStreamString(s);
    std::string value = ReadStreamString(s);
    list.Set(name, value);
  }
}

// Values are written as text, so whatever they held is read back as text.
void WriteNameValueList(const TfrVariables& list, TfrStream& s) {
  s.WriteI32(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    WriteStreamString(s, list.NameAt(i));
    WriteStreamString(s, list.ValueAt(i).AsText());
  }
}

// Old form: kind 1 gives the value `s1."s2"`, kind 2 a special name by index (index 1 takes s2),
// anything else an empty value, stored under " " + s3 in FieldAliasList as a temporary lookup.
// Example: kind 1 with "Table1", "Name", "Cust" maps " Cust" to Table1."Name".
void ReadOldDictionary(TfrDataDictionary& d, TfrStream& s) {
  const std::int32_t count = s.ReadI32();
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t kind = s.ReadU8();
    std::int32_t index = s.ReadI32();
    std::string s1 = ReadShortString(s), s2 = ReadShortString(s), s3 = ReadShortString(s);
    std::string value;
    if (kind == 1) {
      value = s1 + ".\"" + s2 + "\"";
    } else if (kind == 2) {
      if (index == 1) value = s2;
      else if (index >= 0 && index < static_cast<std::int32_t>(kOldSpecialNames.size()))
        value = kOldSpecialNames[static_cast<std::size_t>(index)];
    }
    d.FieldAliasList.Set(" " + s3, value);
  }
  // Lines that are empty or start with a blank take their value from the temporary lookup, other
  // lines get an empty value; the lookup is then cleared.
  for (const std::string& line : ReadStreamTextList(s)) {
    if (line.empty() || line[0] == ' ') d.VariableList.Set(line, d.FieldAliasList.Get(line).AsText());
    else d.VariableList.Set(line, std::string());
  }
  d.FieldAliasList.Clear();
}

// Category headings begin with a blank in memory; a list whose first name
// does not was stored the other way round.
void FlipVariableNames(TfrVariables& list) {
  // An empty list, or one already starting with a blank, is kept. Example: "Cat", " Var" become "
  // Cat", "Var".
  if (list.Count() == 0) return;
  const std::string first = list.NameAt(0);
  if (first.empty() || first[0] == ' ') return;
  TfrVariables flipped;
  for (int i = 0; i < list.Count(); ++i) {
    std::string name = list.NameAt(i);
    flipped.Set(!name.empty() && name[0] == ' ' ? name.substr(1) : " " + name, list.ValueAt(i));
  }
  list = std::move(flipped);
}

// Takes 0 to 15 and gives an uppercase digit, e.g. 11 gives 'B'.
char HexDigit(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

// Either case is accepted; any other character throws TfrStreamError.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw TfrStreamError("Invalid password data");
}

// The end position of an object record. A template cut off inside the
// object (the position lies past the end of the stream, or the stream ends
// before the position) ends there: reading goes to the end of the stream and
// keeps what it has read. A position that points back into the record would
// make reading loop: that is damage.
std::size_t ReadObjectEnd(TfrStream& s) {
  // Fewer than 4 bytes left means the record was cut off before its end position, so the end is
  // the stream's size.
  if (s.Remaining() < 4) return s.Size();
  const std::int32_t end = s.ReadI32();
  // The end is compared after its own 4 bytes are read; e.g. end 10 with position 20 throws.
  if (end < 0 || static_cast<std::size_t>(end) < s.Position()) throw TfrStreamError("Invalid end position");
  return std::min(static_cast<std::size_t>(end), s.Size());
}

// The note of the latest read, shared by ReadObjectRecord, ReadTemplateStream and
// LastTemplateRead; ReadTemplate resets it.
TfrTemplateReadNote lastRead;

// One object record; failures inside it are the object's own and skip it.
void ReadObjectRecord(TfrReport& report, TfrStream& s, std::uint8_t typeCode) {
  const int v = EngineState().StreamVersion;
  // The caller has already read the type byte, so the record starts one byte back.
  const std::size_t recordStart = s.Position() - 1;
  std::optional<std::size_t> end;
  bool endTried = false;
  try {
    int type = typeCode;
    bool framedMemo = false;
    std::string className;
    // Add-in records carry a class name; two lookup class names are read as TfrDBLookupControl,
    // and a framed memo is read as a memo followed by 8 more bytes.
    if (typeCode == gtAddIn) {
      className = ReadStreamString(s);
      const std::string upper = UpperCase(className);
      if (upper == "TFRBDELOOKUPCONTROL" || upper == "TFRIBXLOOKUPCONTROL") className = "TfrDBLookupControl";
      if (upper == "TFRFRAMEDMEMOVIEW") {
        type = gtMemo;
        framedMemo = true;
      }
    }
    // The page index is one byte and must name a page already read; WriteTemplate puts all page
    // records before the objects.
    const int pageIndex = s.ReadU8();
    if (pageIndex >= report.TemplatePages.Count()) throw TfrStreamError("Invalid page index");
    TfrPage& page = report.TemplatePages[pageIndex];
    EngineState().CurrentPage = &page;
    TfrView* view = nullptr;
    // When MakeObject gives nothing, the object's data is not read and only the end position
    // (version 24 on) steps over it.
    if (auto created = MakeObject(type, className)) view = &page.Add(std::move(created));
    // endTried marks that the end was read, so a refused end is not read again from the object's
    // data in the handler.
    if (v > 23) {
      endTried = true;
      end = ReadObjectEnd(s);
    }
    if (view != nullptr) {
      try {
        view->ReadFromStream(s);
      } catch (...) {
        view->SetPropertyValue("Name", view->Name);
        throw;
      }
      view->SetPropertyValue("Name", view->Name);
      if (framedMemo) s.ReadBytes(8);
    }
    // Seeking to the end skips whatever of the record the view did not read.
    if (end) s.Seek(*end);
  } catch (const std::exception&) {
    // Only the first skipped record's start is kept; later ones only raise the count.
    if (lastRead.SkippedObjects++ == 0) lastRead.FirstSkippedAt = recordStart;
    // Before version 24 there is no end position: nothing moves and reading goes on from where the
    // object failed.
    if (v >= 24) {
      // An end position that points back leaves no way to step over the
      // object: that is damage to the whole template. One that was refused
      // is not read again from the object's data.
      if (!end) {
        // A failure before the end position was reached (for instance a bad page index) leaves the
        // stream just before it, so it is read now.
        if (endTried) throw TfrStreamError("Invalid end position");
        end = ReadObjectEnd(s);
      }
      s.Seek(*end);
    }
  }
}

}  // namespace

// The first int is either -1, followed by the paper size and marking that a page script is stored,
// or the size itself.
void ReadPageRecord(TfrPage& page, TfrStream& s) {
  const int v = EngineState().StreamVersion;
  const std::int32_t first = s.ReadI32();
  const bool marker = first == -1;
  const std::int32_t size = marker ? s.ReadI32() : first;
  const std::int32_t width = s.ReadI32();
  const std::int32_t height = s.ReadI32();
  page.LeftMargin = s.ReadI32();
  page.TopMargin = s.ReadI32();
  page.RightMargin = s.ReadI32();
  page.BottomMargin = s.ReadI32();
  const std::uint8_t orientation = s.ReadU8();
  // Versions below 23 carry 6 extra bytes here; only versions above 23 store the paper bin,
  // otherwise -1.
  if (v < 23) s.ReadBytes(6);
  const std::int32_t bin = v > 23 ? s.ReadI32() : -1;
  page.PrintToPrevPage = ReadBoolean16(s);
  page.KeepMargins = ReadBoolean16(s);
  page.Columns = s.ReadI32();
  page.ColumnGap = s.ReadI32();
  if (v > 23) {
    page.Type = s.ReadU8();
    page.Name = ReadNewStreamString(s);
    std::uint8_t border = s.ReadU8();
    // Stored borders 0 and 1 become 3 and 2; other values stay as stored, and a nonzero position
    // byte becomes 4.
    page.BorderStyle = border == 0 ? 3 : border == 1 ? 2 : border;
    page.Caption = ReadNewStreamString(s);
    page.Color = s.ReadI32();
    page.FormLeft = s.ReadI32();
    page.FormTop = s.ReadI32();
    page.FormWidth = s.ReadI32();
    page.FormHeight = s.ReadI32();
    page.Position = s.ReadU8() != 0 ? 4 : 0;
    if (marker) page.PageScript = ReadNewStreamTextList(s);
  } else {
    // Older records have no name, so the page is given a unique one.
    MakeUniquePageName(page);
  }
  // The paper is set last, from the size, width, height, bin and orientation read above.
  page.SetPaper(size, width, height, bin, orientation);
}

// Always the marker form with every field, so reading it back takes the newest path including the
// page script.
void WritePageRecord(const TfrPage& page, TfrStream& s) {
  s.WriteI32(-1);
  s.WriteI32(page.Size);
  s.WriteI32(page.PaperWidth);
  s.WriteI32(page.PaperHeight);
  s.WriteI32(page.LeftMargin);
  s.WriteI32(page.TopMargin);
  s.WriteI32(page.RightMargin);
  s.WriteI32(page.BottomMargin);
  s.WriteU8(page.Orientation);
  s.WriteI32(page.PaperSource);
  WriteBoolean16(s, page.PrintToPrevPage);
  WriteBoolean16(s, page.KeepMargins);
  s.WriteI32(page.Columns);
  s.WriteI32(page.ColumnGap);
  s.WriteU8(page.Type);
  WriteStreamString(s, page.Name);
  s.WriteU8(page.BorderStyle);
  WriteStreamString(s, page.Caption);
  s.WriteI32(page.Color);
  s.WriteI32(page.FormLeft);
  s.WriteI32(page.FormTop);
  s.WriteI32(page.FormWidth);
  s.WriteI32(page.FormHeight);
  s.WriteU8(page.Position);
  WriteStreamTextList(s, page.PageScript);
}

void ReadDictionary(TfrReport& report, TfrStream& s, const TfrReadOptions& options) {
  TfrDataDictionary& d = report.Dictionary;
  // -1 and -2 mark the new form; otherwise the two bytes belong to the old form's count, so the
  // stream steps back before reading it.
  const std::int16_t marker = s.ReadI16();
  if (marker == -1 || marker == -2) {
    ReadNameValueList(d.VariableList, s);
    ReadNameValueList(d.FieldAliasList, s);
    ReadNameValueList(d.BandSourceList, s);
  } else {
    s.Seek(s.Position() - 2);
    ReadOldDictionary(d, s);
  }
  // KeepStoredDictionary keeps the lists exactly as stored: no flipping and no pruning.
  if (options.KeepStoredDictionary) return;
  FlipVariableNames(d.VariableList);
  // Only the -1 form is pruned: aliases whose field FindDataField cannot find and band sources
  // with empty values go. Going backwards keeps DeleteAt from shifting entries not yet visited.
  if (marker == -1) {
    for (int i = d.FieldAliasList.Count() - 1; i >= 0; --i) {
      std::string value = d.FieldAliasList.ValueAt(i).AsText();
      if (!value.empty() && !FindDataField(report, value)) d.FieldAliasList.DeleteAt(i);
    }
    for (int i = d.BandSourceList.Count() - 1; i >= 0; --i)
      if (d.BandSourceList.ValueAt(i).AsText().empty()) d.BandSourceList.DeleteAt(i);
  }
}

void WriteDictionary(const TfrDataDictionary& d, TfrStream& s) {
  // WriteDictionary always writes -2, so its lists are read back unpruned.
  s.WriteI16(-2);
  WriteNameValueList(d.VariableList, s);
  WriteNameValueList(d.FieldAliasList, s);
  WriteNameValueList(d.BandSourceList, s);
}

void ReadReportInfo(TfrReportInfo& info, TfrStream& s) {
  info.InfoComment = ReadLengthText(s);
  info.InfoName = ReadLengthText(s);
  info.InfoAuthor = ReadLengthText(s);
  info.InfoVersionMajor = ReadLengthText(s);
  info.InfoVersionMinor = ReadLengthText(s);
  info.InfoVersionRelease = ReadLengthText(s);
  info.InfoVersionBuild = ReadLengthText(s);
  // The password is stored as hex pairs; a trailing odd digit is ignored. Example: "4142" gives
  // "AB".
  std::string hex = ReadLengthText(s);
  std::string password;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    password.push_back(static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1])));
  info.InfoPassword = std::move(password);
  info.InfoGeneratorVersion = s.ReadU8();
  info.InfoPasswordProtected = s.ReadU8() != 0;
  info.InfoCreated = s.ReadF64();
  info.InfoModified = s.ReadF64();
}

void WriteReportInfo(const TfrReportInfo& info, TfrStream& s) {
  WriteLengthText(s, info.InfoComment);
  WriteLengthText(s, info.InfoName);
  WriteLengthText(s, info.InfoAuthor);
  WriteLengthText(s, info.InfoVersionMajor);
  WriteLengthText(s, info.InfoVersionMinor);
  WriteLengthText(s, info.InfoVersionRelease);
  WriteLengthText(s, info.InfoVersionBuild);
  std::string hex;
  // The password is cut with CutToWidth before encoding; each byte becomes two digits.
  for (char c : CutToWidth(info.InfoPassword, 0x7FFF)) {
    unsigned char b = static_cast<unsigned char>(c);
    hex.push_back(HexDigit(b >> 4));
    hex.push_back(HexDigit(b & 15));
  }
  WriteLengthText(s, hex);
  s.WriteU8(static_cast<std::uint8_t>(info.InfoGeneratorVersion));
  s.WriteU8(info.InfoPasswordProtected ? 1 : 0);
  s.WriteF64(info.InfoCreated);
  s.WriteF64(info.InfoModified);
}

// Example: cut off at 100 with two objects skipped, the first at 40, gives "cut off after 100
// bytes; 2 objects could not be read (the first at byte 40)".
std::string TfrTemplateReadNote::Text() const {
  std::string text;
  if (CutOff) text = "cut off after " + std::to_string(CutAt) + " bytes";
  if (SkippedObjects > 0)
    text += (text.empty() ? "" : "; ") + std::to_string(SkippedObjects) +
            (SkippedObjects == 1 ? " object" : " objects") + " could not be read (the first at byte " +
            std::to_string(FirstSkippedAt) + ")";
  return text;
}

const TfrTemplateReadNote& LastTemplateRead() { return lastRead; }

namespace {

TfrReadResult ReadTemplateStream(TfrReport& report, TfrStream& s, const TfrReadOptions& options) {
  PrepareState& state = EngineState();
  state.DocMode = TfrDocMode::Designing;
  state.CurrentReport = &report;
  report.Dictionary.Clear();
  // An empty stream returns before the pages are cleared, leaving them as they were.
  if (s.AtEnd()) return TfrReadResult::EmptyStream;

  const std::size_t start = s.Position();
  int version = s.ReadU8();
  // A first byte below 21 is taken as the oldest form, which has no version byte, so it is read
  // again as data.
  if (version < 21) {
    version = 21;
    s.Seek(start);
  }
  state.ErrorFlag = false;
  state.ErrorText.clear();
  // A newer version is refused before pages or info are touched.
  if (version > kCurrentVersion) {
    ShowError("不支持的FRF格式"_gbk);
    return TfrReadResult::UnsupportedVersion;
  }
  state.StreamVersion = version;
  // The version holds while this stream is read.
  struct VersionScope {
    ~VersionScope() { EngineState().StreamVersion = kCurrentVersion; }
  } versionScope;

  bool missingClasses = false;
  try {
    report.ClearPages();
    report.Dictionary.Clear();
    report.TwoPass = false;
    report.Info.Reset();

    report.UseDefaultPrinter = ReadBoolean16(s);
    report.TwoPass = ReadBoolean16(s);
    std::string printer = ReadStreamString(s);
    // The one-byte mark written by WriteTemplate stands for the virtual printer.
    report.SelectPrinterByName(printer == kVirtualPrinterMark ? VirtualPrinterName() : printer);

    bool ended = false;
    while (!s.AtEnd()) {
      const std::uint8_t b = s.ReadU8();
      if (b == kPageRecord) {
        ReadPageRecord(report.TemplatePages.Add(), s);
      } else if (b == kDictionaryRecord) {
        ReadDictionary(report, s, options);
      } else if (b == kExtensionRecord) {
        // No extension component here: its record is not read.
        if (!s.AtEnd()) s.ReadU8();
        ended = true;
        break;
      } else if (b == kEndOfPages) {
        ended = true;
        break;
      } else if (b > gtAddIn) {
        throw TfrStreamError("");
      } else {
        ReadObjectRecord(report, s, b);
      }
    }
    if (!ended) {
      // A whole template ends with its end mark: the stream was cut off.
      lastRead.CutOff = true;
      lastRead.CutAt = s.Size();
    }
    // When ErrorFlag was set during the read, no object gets AfterTemplateLoad and the result
    // becomes MissingClasses after the password check.
    if (state.ErrorFlag) {
      missingClasses = true;
    } else {
      for (const auto& page : report.TemplatePages)
        for (const auto& view : page->ObjectList) view->AfterTemplateLoad();
    }

    // The report information and the password are read and checked even
    // when classes were missing, so that a protected template never opens
    // unasked.
    if (!s.AtEnd()) ReadReportInfo(report.Info, s);
    else report.Info.Reset();

    // Memory streams, such as templates stored in a report form, are not asked for a password; a
    // cancelled or wrong entry empties the report and names it untitled.
    if (report.Info.InfoPasswordProtected && !s.IsMemory()) {
      std::optional<std::string> entry =
          CurrentUi().InputBox("Password", "Enter password for opening report", "", true);
      if (!entry || *entry != report.Info.InfoPassword) {
        report.Info.Reset();
        report.TemplateFileName = kUntitled;
        EmptyToOnePage(report);
        return TfrReadResult::PasswordRefused;
      }
    }
  } catch (const std::exception&) {
    ShowError("不支持的FRF格式"_gbk);
    EmptyToOnePage(report);
    return TfrReadResult::Damaged;
  }
  if (missingClasses) {
    ShowError("Report contains the following non-plugged components:\r" + state.ErrorText +
              "You must include these components into your project.");
    return TfrReadResult::MissingClasses;
  }
  return TfrReadResult::Loaded;
}

}  // namespace

TfrReadResult ReadTemplate(TfrReport& report, TfrStream& s, const TfrReadOptions& options) {
  // Resetting here makes LastTemplateRead describe only this call, with its result.
  lastRead = TfrTemplateReadNote();
  const TfrReadResult result = ReadTemplateStream(report, s, options);
  lastRead.Result = result;
  return result;
}


void WriteTemplate(TfrReport& report, TfrStream& s, const TfrWriteOptions& options) {
  PrepareState& state = EngineState();
  state.CurrentReport = &report;
  state.StreamVersion = kCurrentVersion;
  // The page index is written as one byte, so objects may stand only on the first 256 pages;
  // emptier pages past them are still written.
  if (report.TemplatePages.Count() > 256) {
    for (int i = 256; i < report.TemplatePages.Count(); ++i)
      if (!report.TemplatePages[i].ObjectList.empty())
        throw Error("A template holds objects on at most 256 pages");
  }
  s.WriteU8(kCurrentVersion);
  WriteBoolean16(s, report.UseDefaultPrinter);
  WriteBoolean16(s, report.TwoPass);
  WriteStreamString(s, report.PrinterName == VirtualPrinterName() ? kVirtualPrinterMark : report.PrinterName);
  for (const auto& page : report.TemplatePages) {
    s.WriteU8(kPageRecord);
    WritePageRecord(*page, s);
  }
  for (int i = 0; i < report.TemplatePages.Count(); ++i) {
    for (const auto& view : report.TemplatePages[i].ObjectList) {
      s.WriteU8(view->TypeCode);
      if (view->TypeCode == gtAddIn) WriteStreamString(s, view->ClassName());
      s.WriteU8(static_cast<std::uint8_t>(i));
      // The end position is written as 0 and patched with the position after the object's data,
      // which ReadObjectEnd reads back.
      const std::size_t placeholder = s.Position();
      s.WriteI32(0);
      // Objects are always written in design mode; their own mode is put back afterwards.
      const std::uint8_t mode = view->StorageMode;
      view->StorageMode = smDesign;
      view->WriteToStream(s);
      view->StorageMode = mode;
      s.PatchI32(placeholder, static_cast<std::int32_t>(s.Position()));
    }
  }
  s.WriteU8(kDictionaryRecord);
  WriteDictionary(report.Dictionary, s);
  s.WriteU8(kEndOfPages);
  // The generator version and modified time are stored into the report's own info;
  // options.Modified gives a fixed time instead of now.
  report.Info.InfoGeneratorVersion = 88;
  report.Info.InfoModified = options.Modified ? *options.Modified : Now();
  WriteReportInfo(report.Info, s);
}

// False only when the file is missing; a damaged read still returns true, and the file name is
// kept unless the password was refused.
bool LoadTemplateFile(TfrReport& report, const std::filesystem::path& path) {
  if (!FileExists(path)) return false;
  TfrStream s(ReadWholeFile(path), TfrStream::Origin::File);
  if (ReadTemplate(report, s) != TfrReadResult::PasswordRefused) report.TemplateFileName = PathToGbk(path);
  return true;
}

void SaveTemplateFile(TfrReport& report, const std::filesystem::path& path, const TfrWriteOptions& options) {
  TfrStream s;
  WriteTemplate(report, s, options);
  WriteFileReplacing(path, s.Bytes());
}

// The version int is always written; the template follows as a length-prefixed block only when
// StoreInDFM is set.
void WriteReportForm(TfrReport& report, TfrStream& s) {
  s.WriteI32(kCurrentVersion);
  if (!report.StoreInDFM) return;
  TfrStream t;
  WriteTemplate(report, t);
  s.WriteI32(static_cast<std::int32_t>(t.Size()));
  s.WriteBytes(t.Bytes());
}

// The bytes are kept until ReportFormLoaded; a negative length or a stream cut short leaves none.
void ReadReportForm(TfrReport& report, TfrStream& s) {
  report.StoredTemplate.reset();
  try {
    s.ReadI32();
    if (!report.StoreInDFM) return;
    const std::int32_t n = s.ReadI32();
    if (n < 0) return;
    report.StoredTemplate = s.ReadBytes(static_cast<std::size_t>(n));
  } catch (const TfrStreamError&) {
    // A value cut short holds no template.
  }
}

void ReportFormLoaded(TfrReport& report) {
  if (!report.StoredTemplate) return;
  // A memory stream, so the password is not asked; StoredTemplate is cleared before the read so it
  // is read once.
  TfrStream s(std::move(*report.StoredTemplate), TfrStream::Origin::Memory);
  report.StoredTemplate.reset();
  ReadTemplate(report, s);
}

}  // namespace talven
