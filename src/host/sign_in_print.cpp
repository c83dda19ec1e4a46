/*
 * Runs the sign-in print without the window. The constructor binds the room, candidate and merged
 * room data sets to one connection. ReadSheetTexts fills the title and sheet texts from the
 * settings, and PhotosRequired reads the BSKCQD flag. Print loads a test centre's rooms and fills
 * an empty record range with the whole list. PrintRooms then collects the candidates, arranges the
 * photo sheet if asked, starts the engine when needed and launches the report, returning the
 * report the launch hands back.
 */
#include "host/sign_in_print.h"

#include "base/convert.h"
#include "base/datetime.h"
#include "base/text.h"
#include "data/settings.h"
#include "report/model/printer_adapter.h"
#include "report/start/engine_start.h"
#include "rooms/room_list.h"
#include "sheets/collection.h"

namespace talven {

TSignInPrint::TSignInPrint(HostConnection* connection) {
  Rooms.SetConnection(connection);
  Candidates.SetConnection(connection);
  MergedRooms.SetConnection(connection);
}

void TSignInPrint::ReadSheetTexts(const TSysSetting& settings) {
  TDateTime date = 0;
  try {
    date = StrToDateTime(settings.date);
  } catch (const ConvertError& e) {
    // The runtime's text alone does not say which setting holds the date.
    throw ConvertError(e.message() + " (the exam date, setting \"date\" of t_setting)");
  }
  // A month text of "03" becomes 3, giving the year followed by "3月".
  TitleMonthText =
      FormatDateTime("yyyy", date) + "年"_gbk + IntToStr(StrToInt(FormatDateTime("mm", date))) + "月"_gbk;
  KcText = settings.kc;
  Sheets.StartTimeText = ReplaceAll(settings.time, ":", ".");
  Sheets.ExamDateText = settings.date;
}

// MergedRooms is used as a scratch query and is closed again before returning. No row, or any
// value but "1", gives false.
bool TSignInPrint::PhotosRequired() {
  MergedRooms.Close();
  MergedRooms.SetCommandText("select paramvalue from t_setting where  upper(paramname)='BSKCQD'");
  MergedRooms.Open();
  const std::string value = MergedRooms.IsEmpty() ? std::string() : MergedRooms.Fields(0).AsString();
  MergedRooms.Close();
  return value == "1";
}

TfrReport* TSignInPrint::Print(const SignInRequest& request) {
  // Level 3 loads the rooms of a test centre, whatever level the caller's unit has.
  LoadRoomList(Rooms, 3, request.Centre);
  // With no rooms this raises NothingToPrint before any candidate is collected.
  if (Rooms.IsEmpty()) throw NothingToPrint("考点 "_gbk + request.Centre + " 没有笔试考场"_gbk);
  SignInRequest whole = request;
  // With 8 rooms and an empty range, the range becomes "1" to "8"; an end that was given stays as
  // typed.
  if (whole.FirstRoom.empty()) whole.FirstRoom = "1";
  if (whole.LastRoom.empty()) whole.LastRoom = IntToStr(Rooms.RecordCount());
  return PrintRooms(Rooms, whole);
}

TfrReport* TSignInPrint::PrintRooms(DataSet& rooms, const SignInRequest& request) {
  // Set on every run, so each print starts with its first header pending.
  Sheets.FirstHeaderPending = true;
  CollectCandidates(
      rooms, Candidates, MergedRooms, [&] { return request.FirstRoom; }, [&] { return request.LastRoom; },
      Sheets.MemTable1);
  Sheets.WithPhotos = request.Photos;
  Sheets.SeatOrder = request.SeatOrder;
  if (Sheets.WithPhotos) Sheets.ArrangePhotoSheet();
  // Reading a template waits for the printer adapter: the engine starts
  // before the first template is loaded.
  if (!EngineReady()) {
    if (StartEngine) StartEngine();
    else StartReportEngine();
  }
  // The job title is built from the same range that is used for collecting.
  Report.frReport1.Title = SheetJobTitle(rooms, request.FirstRoom, request.LastRoom);
  TfrReport* prepared = nullptr;
  // The callback only keeps a pointer to the report it receives. If Launch never calls it, Print
  // returns null.
  Report.Launch(TitleMonthText, KcText, [&](TfrReport& report) { prepared = &report; });
  return prepared;
}

}  // namespace talven
