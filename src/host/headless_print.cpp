#include "host/headless_print.h"

#include <chrono>
#include <filesystem>

#include "base/error.h"
#include "base/formatsettings.h"
#include "base/text.h"
#include "base/ui.h"
#include "host/main_window.h"
#include "host/module_state.h"
#include "report/model/picture_view.h"
#include "report/pages/prepared_pages.h"
#include "rooms/room_list.h"

namespace talven {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The window's controls as values; nobody looks at them.
class HeadlessView : public MainWindowView {
 public:
  std::string edit2, edit3;
  bool photos = false, seatOrder = true;
  TMainWindowLogic* logic = nullptr;

  std::string Edit2Text() const override { return edit2; }
  void SetEdit2Text(const std::string& text) override { edit2 = text; }
  std::string Edit3Text() const override { return edit3; }
  void SetEdit3Text(const std::string& text) override { edit3 = text; }
  void SetStatusText(int, const std::string&) override {}
  void ShowTree(const OrgTree&) override {}
  void ShowSelectedNode(const OrgNode&) override {}
  bool PhotosChecked() const override { return photos; }
  void SetPhotosChecked(bool checked) override {
    photos = checked;
    if (logic != nullptr) logic->CheckBox1Click();
  }
  void SetPhotosEnabled(bool) override {}
  bool SeatOrderChecked() const override { return seatOrder; }
  void SetSeatOrderVisible(bool) override {}
};

// Without a window every box the action would show means it did not get
// through: the boxes become the error, one line each (the engine separates
// the lines of its composed text with carriage returns), so that a reader's
// own message comes with the action's, which names the file.
class CapturingUi : public Ui {
 public:
  int MessageBox(std::string_view text, std::string_view, int flags) override {
    const std::string lines = ReplaceAll(ReplaceAll(std::string(text), "\r\n", "\n"), "\r", "\n");
    if (!shown_) first_ = lines;
    else if (first_.find(lines) == std::string::npos) first_ += "\n" + lines;
    shown_ = true;
    return DefaultAnswer(flags);
  }
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view, bool) override {
    return std::nullopt;
  }
  void BeginBusy() override {}
  void EndBusy() override {}
  void ThrowIfShown() const {
    if (shown_) throw Error(first_);
  }

 private:
  bool shown_ = false;
  std::string first_;
};

const OrgNode* FindCentre(const OrgTree& tree, const std::string& code, int codeLength) {
  for (const OrgNode* node : tree.InTreeOrder())
    if (node->level == 3 && SelectedCodeFor(*node, codeLength) == code) return node;
  return nullptr;
}

// 2895 → "2,895".
std::string Count(std::size_t n) {
  std::string digits = std::to_string(n), text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string FolderOf(const std::string& gbkFile) {
  const std::filesystem::path file(GbkToUtf8(gbkFile));
  return Utf8ToGbk(file.parent_path().string() + "/");
}

std::string FileNameOf(const std::string& gbkFile) {
  return Utf8ToGbk(std::filesystem::path(GbkToUtf8(gbkFile)).filename().string());
}

// The photographs the sheets are printed without: not found, or found but
// not readable as pictures; their cards stay empty.
std::vector<std::string> PictureWarnings(const TfrPictureFileTally& tally) {
  std::vector<std::string> warnings;
  const std::string of = " of " + Count(tally.Asked()) + " photographs ";
  if (tally.Missing() > 0)
    warnings.push_back(Count(tally.Missing()) + of + "not found in " + FolderOf(tally.FirstMissing().front()));
  if (tally.Unreadable() > 0) {
    const auto& first = tally.FirstUnreadable();
    std::string text = Count(tally.Unreadable()) + of + "cannot be read, their cards are empty (in " +
                       FolderOf(first.front().first) + "): ";
    for (std::size_t i = 0; i < first.size(); ++i)
      text += (i > 0 ? ", " : "") + FileNameOf(first[i].first) + " (" + first[i].second + ")";
    if (tally.Unreadable() > first.size()) text += ", …"_gbk;
    warnings.push_back(text);
  }
  return warnings;
}

}  // namespace

HeadlessPrintTimes PrintHeadless(HostConnection* connection, const HeadlessPrintOptions& options,
                                 const TSheetReport::ShowPrepared& output) {
  CapturingUi ui;
  UiScope uiScope(ui);
  Settings().dateSeparator = '-';
  Module() = ModuleState{};
  Module().Connection = connection;

  HeadlessPrintTimes times;
  PictureFileTally().Reset();
  const Clock::time_point start = Clock::now();
  HeadlessView view;
  TMainWindowLogic logic(connection, view);
  view.logic = &logic;
  logic.FormShow();
  ui.ThrowIfShown();

  if (!options.Centre.empty()) {
    const OrgNode* node = FindCentre(logic.Tree, options.Centre, Module().CodeLength);
    if (node == nullptr) {
      std::string message = "没有考点 "_gbk + options.Centre;
      // A code of the other length is a schema version that is missing or
      // wrong in t_version, not a centre that is missing.
      if (static_cast<int>(options.Centre.size()) != Module().CodeLength)
        message += " (the test centre codes of this database have " + std::to_string(Module().CodeLength) +
                   " characters, as its schema version in t_version " +
                   (Module().SchemaVersion == 1 ? "is missing or below 3.00" : "is 3.00 or later") + ")";
      throw Error(message);
    }
    logic.TreeView1Change(node);
  }
  if (Module().SelectedLevel == 3 && (!logic.List_Set.Active() || logic.List_Set.IsEmpty()))
    throw Error("考点 "_gbk + Module().SelectedCode + " 没有笔试考场"_gbk);
  if (!options.From.empty()) view.edit2 = options.From;
  if (!options.To.empty()) view.edit3 = options.To;
  if (options.Photos && !view.photos) view.SetPhotosChecked(true);
  view.seatOrder = options.SeatOrder;

  Clock::time_point collected = start, prepared = start, written = start;
  bool shown = false;
  logic.Report.BeforePrepare = [&] { collected = Clock::now(); };
  logic.OnShowPrepared = [&](TfrReport& report) {
    prepared = Clock::now();
    shown = true;
    times.Candidates = logic.Sheets.MemTable1.RecordCount();
    times.Pages = PreparedPagesOf(report).PageCount();
    if (times.Candidates == 0) throw Error("所选考场没有考生，没有可打印的签到表"_gbk);
    output(report);
    written = Clock::now();
  };
  const Clock::time_point opened = Clock::now();
  logic.BitBtn9Click();
  ui.ThrowIfShown();
  if (!shown) throw Error("签到表没有生成"_gbk);

  times.Warnings = PictureWarnings(PictureFileTally());
  if (!logic.Report.TemplateWarning.empty()) times.Warnings.insert(times.Warnings.begin(), logic.Report.TemplateWarning);
  times.StartUp = Seconds(start, opened);
  times.Collection = Seconds(opened, collected);
  times.Preparation = Seconds(collected, prepared);
  times.Output = Seconds(prepared, written);
  return times;
}

}  // namespace talven
