/*
 * Loads the sign-in sheet template and prepares the report over the tables of a TSheetData. The
 * constructor routes the report engine's band, value and user-dataset events to the TSheetData
 * handlers, so the engine reads rows only through them. Launch picks the photo or plain template
 * from WithPhotos and refuses a missing, empty or unreadable template. It then sets the title memo
 * and the photo path, takes the dataset's row count from the active table and prepares the report.
 * The print action must have filled MemTable1, and for photo sheets run ArrangePhotoSheet, before
 * it.
 */
#include "sheets/sheet_report.h"

#include <algorithm>

#include "base/convert.h"
#include "base/error.h"
#include "base/file_name.h"
#include "base/text.h"
#include "data/dataset.h"
#include "data/paths.h"
#include "report/engine/band_engine.h"
#include "report/model/band.h"
#include "report/model/variables.h"
#include "report/model/view.h"
#include "report/template/template.h"
#include "sheets/sheet_data.h"
#include "sheets/sheet_templates.h"

namespace talven {

std::string SheetTitle(const std::string& titleMonthText) { return titleMonthText + "全国泓图考试"_gbk; }

std::string SheetJobTitle(const DataSet& rooms, const std::string& firstRecord, const std::string& lastRecord) {
  std::string title = "笔试考场签到表"_gbk;
  // Clamps the record range to the rooms: first "0" and last "12" over 9 rooms give 1 to 9. A
  // range that ends before it starts leaves the bare title.
  const int first = std::max(1, StrToInt(firstRecord)), last = std::min(StrToInt(lastRecord), rooms.RecordCount());
  if (first > last) return title;
  const int centre = rooms.FieldByName("考点代码"_gbk).Index(), room = rooms.FieldByName("笔试考场号"_gbk).Index();
  const auto text = [&](int recNo, int field) { return Trim(rooms.ValueAt(recNo, field).AsText()); };
  title += " " + text(first, centre) + " " + text(first, room);
  // Only a range of several records adds the last room, giving centre, first room "-" last room.
  if (last > first) title += "-" + text(last, room);
  return title;
}

TSheetReport::TSheetReport(TSheetData& sheets) : sheets_(sheets) {
  Form.Insert(frReport1);
  Form.Insert(frUserDataset1);
  Form.Insert(frOLEExcelExport1);
  frOLEExcelExport1.CellsAlign = frOLEExcelExport1.CellsFillColor = frOLEExcelExport1.CellsFontColor = false;
  frOLEExcelExport1.CellsFontName = frOLEExcelExport1.CellsFontSize = frOLEExcelExport1.CellsFontStyle = false;

  frReport1.SetDataset(&frUserDataset1);
  frReport1.InitialZoom = pzDefault;
  frReport1.PreviewButtons = pbZoom | pbLoad | pbSave | pbPrint | pbFind | pbExit | pbPageSetup;
  frReport1.RebuildPrinter = false;
  frReport1.ModalPreview = true;
  frReport1.OnBeginBand = [this](TfrBand* band) { sheets_.frReport1BeginBand(band->Name); };
  frReport1.OnEndBand = [this](TfrBand* band) { sheets_.frReport1EndBand(band->Name); };
  frReport1.OnGetValue = [this](const std::string& name, Variant& value) { sheets_.frReport1GetValue(name, value); };

  frUserDataset1.RangeBegin = rbFirst;
  // The dataset stops after RangeEndCount rows, which Launch sets afresh for each run from the
  // active table.
  frUserDataset1.RangeEnd = reCount;
  frUserDataset1.OnFirst = [this](TfrDataset&) { sheets_.frUserDataset1First(); };
  frUserDataset1.OnNext = [this](TfrDataset&) { sheets_.frUserDataset1Next(); };
  frUserDataset1.OnPrior = [this](TfrDataset&) { sheets_.frUserDataset1Prior(); };
}

bool TSheetReport::Launch(const std::string& titleMonthText, const std::string& kcText, const ShowPrepared& show) {
  const bool withPhotos = sheets_.WithPhotos;
  const std::filesystem::path& chosen = withPhotos ? PhotoTemplateFile : TemplateFile;
  // An empty configured file falls back to the default template of that kind.
  const std::filesystem::path file = chosen.empty() ? SheetTemplatePath(withPhotos) : chosen;
  const std::string path = PathToGbk(file);  // as the messages name it
  if (!LoadTemplateFile(frReport1, file)) throw Error("报表模板文件不存在："_gbk + path);
  // A file that is no template at all is refused as such (the reader has
  // said why for one it could not take); one that was cut off or damaged
  // on the way prints what could be read, and says so.
  const TfrTemplateReadNote& read = LastTemplateRead();
  if (read.Result == TfrReadResult::EmptyStream) throw Error("报表模板文件是空的："_gbk + path);
  if (read.Result == TfrReadResult::Damaged || read.Result == TfrReadResult::UnsupportedVersion)
    throw Error("报表模板文件不是报表模板："_gbk + path);
  TemplateWarning.clear();
  if (read.Incomplete())
    TemplateWarning = "the template " + path + " is damaged (" + read.Text() + "); the sheets lack what could not be read";
  // Said first among the warnings of the preparation.
  frReport1.ReadWarning = TemplateWarning;
  // The photo path is the configured folder, or the default photo path when none is set, followed
  // by kcText and a slash.
  if (withPhotos) EngineVariables().Set("path", (PhotoFolder.empty() ? PathToGbk(GetPhotoPath()) : PhotoFolder) + kcText + "/");
  TfrView* title = frReport1.ObjectByName("memo5");
  if (title == nullptr) throw Error("报表模板中没有对象 memo5："_gbk + path);
  title->Memo = {SheetTitle(titleMonthText)};

  // MemTable1 is rewound even for photo sheets, whose rows the engine walks in MemTable2 through
  // OnFirst.
  sheets_.MemTable1.First();
  frUserDataset1.RangeEndCount = sheets_.ReportRowCount();
  if (BeforePrepare) BeforePrepare();
  // A failed preparation answers false without showing anything; show may be empty.
  if (!PrepareReport(frReport1)) return false;
  if (show) show(frReport1);
  return true;
}

}  // namespace talven
