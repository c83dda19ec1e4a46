#include "host/main_window.h"

#include "base/convert.h"
#include "base/error.h"
#include "base/text.h"
#include "base/ui.h"
#include "data/settings.h"
#include "host/module_state.h"
#include "rooms/filter_dialog_model.h"
#include "rooms/room_list.h"
#include "tree/build_org_tree.h"

namespace talven {
namespace {

std::vector<std::string> GridFields() {
  std::vector<std::string> fields;
  for (const RoomColumn& c : RoomColumns()) fields.push_back(c.field);
  return fields;
}

}  // namespace

TMainWindowLogic::TMainWindowLogic(HostConnection* connection, MainWindowView& view)
    : SignIn(connection), Sorting(GridFields()), connection_(connection), view_(view) {
  // Closing the list is a change of state, not of data: the status text
  // stays as it was.
  observer_ = List_Set.AddObserver([this](DataSet::Change change) {
    if (change != DataSet::Change::Closed) DataSource1DataChange();
  });
  Sorting.onChanged = [this] { DBGrid1SortMarkingChanged(); };
}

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
  List_Set.SetConnection(connection_);
  Report_Set.SetConnection(connection_);
  Temp_Set.SetConnection(connection_);

  module.SchemaVersion = ProbeSchemaVersion(connection_);
  module.CodeLength = CodeLengthFor(module.SchemaVersion);

  try {
    BuildOrgTree(Tree, connection_);
  } catch (...) {
    view_.ShowTree(Tree);  // what was built so far stays in the tree
    throw;
  }
  view_.ShowTree(Tree);

  {
    const TSysSetting settings(connection_);
    module.SelectedLevel = settings.jb;
    module.SelectedCode = settings.dm;
    SignIn.ReadSheetTexts(settings);
  }

  if (const OrgNode* node = SelectOrgNode(Tree, module.SelectedLevel, module.SelectedCode)) {
    view_.ShowSelectedNode(*node);
    TreeView1Change(node);
  }

  if (SignIn.PhotosRequired()) {
    view_.SetPhotosEnabled(false);
    view_.SetPhotosChecked(true);
  }
}

void TMainWindowLogic::TreeView1Change(const OrgNode* node) {
  if (!node) return;
  BusyCursor busy;
  ModuleState& module = Module();
  selected_ = node;
  module.SelectedLevel = node->level;
  List_Set.Close();
  module.SelectedCode = SelectedCodeFor(*node, module.CodeLength);
  LoadRoomList(List_Set, node->level, module.SelectedCode);
  ResetRecordRange();
  view_.SetStatusText(0, node->text);
  view_.SetStatusText(1, RoomCountText(List_Set));
}

void TMainWindowLogic::DBGrid1SortMarkingChanged() {
  BusyCursor busy;
  if (List_Set.Active()) List_Set.SetSort(Sorting.SortText());
}

void TMainWindowLogic::CheckBox1Click() {
  const bool checked = view_.PhotosChecked();
  view_.SetSeatOrderVisible(checked);
  Sheets.WithPhotos = checked;
}

void TMainWindowLogic::DataSource1DataChange() {
  view_.SetStatusText(1, RoomCountText(List_Set));
  view_.ShowFilter(List_Set.Filtered() ? Trim(List_Set.Filter()) : std::string());
}

void TMainWindowLogic::ResetRecordRange() {
  view_.SetEdit2Text("1");
  view_.SetEdit3Text(IntToStr(List_Set.RecordCount()));
}

void TMainWindowLogic::BitBtn9Click() {
  Sheets.FirstHeaderPending = true;
  if (Module().SelectedLevel != 3) {
    ShowInfo("请选择一个考点！"_gbk);
    return;
  }
  if (!List_Set.Active() || List_Set.IsEmpty()) return;
  BusyCursor busy;
  // The grid does not follow the walk; it is attached again however the
  // action ends.
  List_Set.DisableControls();
  struct Reattach {
    DataSet& list;
    ~Reattach() { list.EnableControls(); }
  } reattach{List_Set};
  SignInRequest request;
  request.Centre = Module().SelectedCode;
  request.FirstRoom = view_.Edit2Text();
  request.LastRoom = view_.Edit3Text();
  request.Photos = view_.PhotosChecked();
  request.SeatOrder = view_.SeatOrderChecked();
  TfrReport* prepared = SignIn.PrintRooms(List_Set, request);
  if (prepared != nullptr && OnShowPrepared) OnShowPrepared(*prepared);
}

void TMainWindowLogic::PrepareFilterDialog(FilterDialogModel& dialog) {
  dialog.OnFilterApplied = [this] { ResetRecordRange(); };
  dialog.TargetDataSet = &List_Set;
  dialog.SetExcludedFields(FilterExcludedFields());
}

void TMainWindowLogic::ReleaseFilterDialog(FilterDialogModel& dialog) { dialog.ExcludedFields.clear(); }

}  // namespace talven
