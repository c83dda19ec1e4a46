/*
 * Runs the sign-in sheet window's logic against MainWindowView. The constructor hooks List_Set's
 * changes to the room count panel and the sort markers to the list's sort order. FormShow runs
 * StartUp in a fixed order: it binds the three data sets, reads the schema version and code
 * length, builds the tree, reads the setting texts, selects the stored node (which loads its
 * rooms) and reads the photo requirement. TreeView1Change reloads List_Set for a node.
 * BitBtn9Click collects the candidates in the record range and launches the report through the
 * TSignInPrint state that Report_Set, Temp_Set, Sheets and Report refer into.
 */
#include "host/main_window.h"

#include "base/convert.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/text.h"
#include "base/ui.h"
#include "data/settings.h"
#include "report/model/printer_adapter.h"
#include "report/print/printer.h"
#include "host/module_state.h"
#include "rooms/filter_dialog_model.h"
#include "rooms/room_list.h"
#include "sheets/collection.h"
#include "tree/build_org_tree.h"

namespace talven {
namespace {

// Field names of the grid's columns in column order, so the sort marking numbers its columns as
// the grid does.
std::vector<std::string> GridFields() {
  std::vector<std::string> fields;
  for (const RoomColumn& c : RoomColumns()) fields.push_back(c.field);
  return fields;
}

}  // namespace

TMainWindowLogic::TMainWindowLogic(HostConnection* connection, MainWindowView& view)
    : Sorting(GridFields()), connection_(connection), view_(view) {
  // Closing the list is a change of state, not of data: the status text
  // stays as it was.
  observer_ = List_Set.AddObserver([this](DataSet::Change change) {
    if (change != DataSet::Change::Closed) DataSource1DataChange();
  });
  // Every change of the sort markers re-sorts List_Set at once.
  Sorting.onChanged = [this] { DBGrid1SortMarkingChanged(); };
}

// The observer lambda captures this, so it is removed before the members it could reach are
// destroyed.
TMainWindowLogic::~TMainWindowLogic() { List_Set.RemoveObserver(observer_); }

void TMainWindowLogic::FormShow() {
  try {
    StartUp();
  } catch (const std::exception& e) {
    ShowErrorBox(MessageOf(e));
  }
}

void TMainWindowLogic::StartUp() {
  ModuleState& module = Module();
  // Every query below needs a connection. Report_Set and Temp_Set are SignIn's Candidates and
  // MergedRooms, so SignIn's sets are bound here too.
  List_Set.SetConnection(connection_);
  Report_Set.SetConnection(connection_);
  Temp_Set.SetConnection(connection_);

  module.SchemaVersion = ProbeSchemaVersion(connection_);
  // The code length depends on the schema version, so it is read first. TreeView1Change later uses
  // it to derive the selected code.
  module.CodeLength = CodeLengthFor(module.SchemaVersion);

  try {
    // If the build fails, the rethrow skips the settings, the node selection and the photo
    // requirement.
    BuildOrgTree(Tree, connection_);
  } catch (...) {
    view_.ShowTree(Tree);  // what was built so far stays in the tree
    throw;
  }
  view_.ShowTree(Tree);

  {
    const TSysSetting settings(connection_);
    // jb and dm are the stored level and code of the node that is selected below.
    module.SelectedLevel = settings.jb;
    module.SelectedCode = settings.dm;
    TDateTime date = 0;
    try {
      date = StrToDateTime(settings.date);
    } catch (const ConvertError& e) {
      // The runtime's text alone does not say which setting holds the date.
      throw ConvertError(e.message() + " (the exam date, setting \"date\" of t_setting)");
    }
    // Year plus the month without its leading zero: a month text of "03" goes through StrToInt to
    // 3 and gives "3月".
    TitleMonthText = FormatDateTime("yyyy", date) + "年"_gbk + IntToStr(StrToInt(FormatDateTime("mm", date))) +
                     "月"_gbk;
    KcText = settings.kc;
    // Colons become dots, so "8:30" is printed as "8.30".
    Sheets.StartTimeText = ReplaceAll(settings.time, ":", ".");
    Sheets.ExamDateText = settings.date;
  }

  // If the stored level and code name no node, nothing is selected and List_Set stays closed.
  if (const OrgNode* node = SelectOrgNode(Tree, module.SelectedLevel, module.SelectedCode)) {
    view_.ShowSelectedNode(*node);
    TreeView1Change(node);
  }

  ReadPhotoRequirement();
}

// A BSKCQD value of "1" ticks 含相片 and locks it. Any other value, or no row, leaves both states as
// they are.
void TMainWindowLogic::ReadPhotoRequirement() {
  Temp_Set.Close();
  Temp_Set.SetCommandText("select paramvalue from t_setting where  upper(paramname)='BSKCQD'");
  Temp_Set.Open();
  const std::string value = Temp_Set.IsEmpty() ? std::string() : Temp_Set.Fields(0).AsString();
  if (value == "1") {
    view_.SetPhotosEnabled(false);
    view_.SetPhotosChecked(true);
  }
  Temp_Set.Close();
}

void TMainWindowLogic::TreeView1Change(const OrgNode* node) {
  if (!node) return;
  BusyCursor busy;
  ModuleState& module = Module();
  selected_ = node;
  module.SelectedLevel = node->level;
  // The observer ignores the Closed change, so the room count panel changes only when the new rows
  // arrive.
  List_Set.Close();
  module.SelectedCode = SelectedCodeFor(*node, module.CodeLength);
  LoadRoomList(List_Set, node->level, module.SelectedCode);
  // The range is reset after the load, so Edit3 gets the new list's count.
  ResetRecordRange();
  view_.SetStatusText(0, node->text);
  view_.SetStatusText(1, RoomCountText(List_Set));
}

void TMainWindowLogic::DBGrid1SortMarkingChanged() {
  BusyCursor busy;
  // On a closed list only the markers change; the sort is applied with the next sort change while
  // the list is open.
  if (List_Set.Active()) List_Set.SetSort(Sorting.SortText());
}

void TMainWindowLogic::CheckBox1Click() {
  const bool checked = view_.PhotosChecked();
  view_.SetSeatOrderVisible(checked);
  Sheets.WithPhotos = checked;
}

void TMainWindowLogic::DataSource1DataChange() { view_.SetStatusText(1, RoomCountText(List_Set)); }

void TMainWindowLogic::ResetRecordRange() {
  view_.SetEdit2Text("1");
  // With 12 rooms the range becomes "1" to "12"; an empty list gives "1" to "0".
  view_.SetEdit3Text(IntToStr(List_Set.RecordCount()));
}

void TMainWindowLogic::BitBtn9Click() {
  // This is set before the check, so even a refused print leaves the first header pending.
  Sheets.FirstHeaderPending = true;
  // Only a level-3 node is accepted; any other level gets the information box and nothing is
  // collected.
  if (Module().SelectedLevel != 3) {
    ShowInfo("请选择一个考点！"_gbk);
    return;
  }
  // A closed or empty list ends the action silently, without a message.
  if (!List_Set.Active() || List_Set.IsEmpty()) return;
  BusyCursor busy;
  // The grid does not follow the walk; it is attached again however the
  // action ends.
  List_Set.DisableControls();
  // Reattach's destructor runs on return and when an exception leaves the function, so every
  // DisableControls is matched by EnableControls.
  struct Reattach {
    DataSet& list;
    ~Reattach() { list.EnableControls(); }
  } reattach{List_Set};
  // The lambdas read Edit2 and Edit3 when CollectCandidates asks for them, not before the call.
  CollectCandidates(
      List_Set, Report_Set, Temp_Set, [this] { return view_.Edit2Text(); }, [this] { return view_.Edit3Text(); },
      Sheets.MemTable1);
  // The boxes are read after collecting. The photo sheet is arranged only when 含相片 is ticked.
  Sheets.WithPhotos = view_.PhotosChecked();
  Sheets.SeatOrder = view_.SeatOrderChecked();
  if (Sheets.WithPhotos) Sheets.ArrangePhotoSheet();
  // Reading a template waits for the printer adapter: the engine starts
  // before the first template is loaded.
  if (!EngineReady()) {
    if (StartEngine) StartEngine();
    else StartReportEngine();
  }
  Report.Launch(TitleMonthText, KcText, OnShowPrepared);
}

void TMainWindowLogic::PrepareFilterDialog(FilterDialogModel& dialog) {
  // Applying a filter resets the range to the count of the filtered list.
  dialog.OnFilterApplied = [this] { ResetRecordRange(); };
  dialog.TargetDataSet = &List_Set;
  dialog.SetExcludedFields(FilterExcludedFields());
}

// Only the excluded fields are cleared; the target and the callback set in PrepareFilterDialog
// stay.
void TMainWindowLogic::ReleaseFilterDialog(FilterDialogModel& dialog) { dialog.ExcludedFields.clear(); }

}  // namespace talven
