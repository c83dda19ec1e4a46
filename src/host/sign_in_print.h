// 打印 as one use case: the sign-in sheets of a range of one test centre's
// rooms, collected, arranged and prepared. The window's BitBtn9Click and
// every command that prints without the window go through TSignInPrint;
// none of them drives the other's controls.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "data/dataset.h"
#include "sheets/sheet_data.h"
#include "sheets/sheet_report.h"

namespace talven {

class HostConnection;
struct TSysSetting;

// A print that has nothing to print: a centre without rooms, rooms without
// candidates.
class NothingToPrint : public Error {
 public:
  using Error::Error;
};

// What to print.
struct SignInRequest {
  std::string Centre;           // the test centre's code
  // Record numbers in the room list, as typed into 从 and 到; for Print,
  // empty means the first and the last room.
  std::string FirstRoom, LastRoom;
  bool Photos = false;          // 含相片
  bool SeatOrder = true;        // 按座位顺序的S型打印 (photo sheets only)
};

// The print's working state: the data sets and tables it fills, named for
// what they hold. The window owns one and shows its members under their
// design names (Report_Set, Temp_Set, the sheet data, frReport1); a command
// keeps one for all the centres it prints, so that the settings, the data
// sets and the report are set up once.
class TSignInPrint {
 public:
  explicit TSignInPrint(HostConnection* connection);
  TSignInPrint(const TSignInPrint&) = delete;
  TSignInPrint& operator=(const TSignInPrint&) = delete;

  // The sheet texts of the settings (start-up steps 7 to 10): the sheet
  // title's month, the photo sub-folder, the start time ("9.00") and the
  // exam date. A date that is no date fails with the conversion's message
  // and changes nothing.
  void ReadSheetTexts(const TSysSetting& settings);
  // Whether the setting "BSKCQD" makes photo sheets mandatory (its value is
  // exactly "1"); asked through MergedRooms, which is closed again.
  bool PhotosRequired();

  // Loads the rooms of request.Centre into Rooms (the room list of a test
  // centre, by room number) and prints request's range of them; a centre
  // without rooms fails with "考点 <code> 没有笔试考场", leaving Rooms empty.
  TfrReport* Print(const SignInRequest& request);

  // Prints the rooms FirstRoom to LastRoom of a room list that is open, as
  // it stands (sorted and filtered as the window left it); request.Centre
  // is not read. Collects every candidate of those rooms into
  // Sheets.MemTable1, with photographs arranges the photo slots, starts the
  // engine if need be (StartEngine) and launches the report (the template
  // of the mode, the title, "path"). Returns the prepared report, or
  // nullptr when the preparation failed (the engine has shown its message
  // through the Ui seam). A range text that is no integer, a start outside
  // the list, a database error, a missing template or photo folder raise;
  // the rows collected until then stay in MemTable1, and rooms stays on the
  // row where the walk stopped.
  TfrReport* PrintRooms(DataSet& rooms, const SignInRequest& request);

  // The room list of Print.
  DataSet Rooms;
  // One room's candidates (the candidate query) and the rooms merged into
  // a host room (the merged-room query); both stay open after a print.
  DataSet Candidates;
  DataSet MergedRooms;
  // MemTable1 (the candidates), MemTable2 (the photo slots), Temp_Mem, the
  // handlers the report calls, and the report with its user dataset.
  TSheetData Sheets;
  TSheetReport Report{Sheets};
  std::string TitleMonthText;  // "2008年4月": the sheet title's month
  std::string KcText;          // the photo sub-folder
  // Starts the report engine before the first template is read; unset, on
  // the virtual printer.
  std::function<void()> StartEngine;
};

}  // namespace talven
