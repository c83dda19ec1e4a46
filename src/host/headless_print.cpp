#include "host/headless_print.h"

#include <chrono>

#include "base/error.h"
#include "base/formatsettings.h"
#include "base/text.h"
#include "base/ui.h"
#include "data/paths.h"
#include "data/settings.h"
#include "host/module_state.h"
#include "report/pages/prepared_pages.h"
#include "tree/build_org_tree.h"

namespace talven {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Without a window every box the action would show means it did not get
// through: the first one becomes the error (the engine separates the
// lines of its composed text with carriage returns).
class CapturingUi : public Ui {
 public:
  int MessageBox(std::string_view text, std::string_view, int flags) override {
    if (!shown_) {
      shown_ = true;
      first_ = ReplaceAll(ReplaceAll(std::string(text), "\r\n", "\n"), "\r", "\n");
    }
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

}  // namespace

HeadlessPrinter::HeadlessPrinter(HostConnection* connection) : connection_(connection) {
  CapturingUi ui;
  UiScope uiScope(ui);
  Settings().dateSeparator = '-';
  Module() = ModuleState{};
  Module().Connection = connection;
  Module().SchemaVersion = ProbeSchemaVersion(connection);
  Module().CodeLength = codeLength_ = CodeLengthFor(Module().SchemaVersion);
  BuildOrgTree(tree_, connection);
  signIn_ = std::make_unique<TSignInPrint>(connection);
  {
    const TSysSetting settings(connection);
    ownLevel_ = settings.jb;
    ownCode_ = settings.dm;
    signIn_->ReadSheetTexts(settings);
  }
  // The window selects its own unit; a node found there speaks for itself.
  if (const OrgNode* node = SelectOrgNode(tree_, ownLevel_, ownCode_)) {
    ownLevel_ = node->level;
    if (ownLevel_ == 3) ownCode_ = CentreCode(*node, codeLength_);
  }
  photosRequired_ = signIn_->PhotosRequired();
  ui.ThrowIfShown();
}

HeadlessPrinter::~HeadlessPrinter() = default;

std::string HeadlessPrinter::OwnCentre() const {
  if (ownLevel_ != 3) throw Error("请选择一个考点！"_gbk);
  return ownCode_;
}

HeadlessPrintTimes HeadlessPrinter::Print(const HeadlessPrintOptions& options,
                                          const TSheetReport::ShowPrepared& output) {
  CapturingUi ui;
  UiScope uiScope(ui);
  HeadlessPrintTimes times;
  const Clock::time_point start = Clock::now();

  SignInRequest request;
  if (options.Centre.empty()) {
    request.Centre = OwnCentre();
  } else {
    if (CentresUnder(tree_, 3, options.Centre, codeLength_).empty())
      throw Error("没有考点 "_gbk + options.Centre);
    request.Centre = options.Centre;
  }
  request.FirstRoom = options.From;
  request.LastRoom = options.To;
  request.Photos = options.Photos || photosRequired_;
  request.SeatOrder = options.SeatOrder;

  TSignInPrint& print = *signIn_;
  // The photo folder comes from the ini file, which GetPhotoPath writes
  // back: once for all the centres, at the first photo print.
  if (request.Photos && print.Report.PhotoFolder.empty()) print.Report.PhotoFolder = GetPhotoPath();
  Clock::time_point collected = start;
  print.Report.BeforePrepare = [&] { collected = Clock::now(); };
  struct ClearHook {
    std::function<void()>& hook;
    ~ClearHook() { hook = nullptr; }
  } clearHook{print.Report.BeforePrepare};
  TfrReport* report = print.Print(request);
  ui.ThrowIfShown();
  if (report == nullptr) throw Error("签到表没有生成"_gbk);
  const Clock::time_point prepared = Clock::now();
  times.Candidates = print.Sheets.MemTable1.RecordCount();
  times.Pages = PreparedPagesOf(*report).PageCount();
  if (times.Candidates == 0) throw NothingToPrint("所选考场没有考生，没有可打印的签到表"_gbk);
  output(*report);
  const Clock::time_point written = Clock::now();

  times.Collection = Seconds(start, collected);
  times.Preparation = Seconds(collected, prepared);
  times.Output = Seconds(prepared, written);
  return times;
}

HeadlessPrintTimes PrintHeadless(HostConnection* connection, const HeadlessPrintOptions& options,
                                 const TSheetReport::ShowPrepared& output) {
  const Clock::time_point start = Clock::now();
  HeadlessPrinter printer(connection);
  const double startUp = Seconds(start, Clock::now());
  HeadlessPrintTimes times = printer.Print(options, output);
  times.StartUp = startUp;
  return times;
}

}  // namespace talven
