/*
 * Prints sign-in sheets without a window. HeadlessPrinter's constructor resets the shared module
 * state, fills in the connection, schema version and centre-code length, builds the organisation
 * tree and reads the unit's own settings. Print then builds a SignInRequest, prepares the report,
 * passes it to the caller's output callback and returns timings, counts and warnings. Both steps
 * run under a CapturingUi, so any box the engine would show is thrown as an Error after the step.
 * PrintHeadless times the constructor as StartUp.
 */
#include "host/headless_print.h"

#include <chrono>
#include <filesystem>
#include <functional>

#include "base/error.h"
#include "base/format.h"
#include "base/formatsettings.h"
#include "base/file_name.h"
#include "base/text.h"
#include "base/ui.h"
#include "data/paths.h"
#include "data/settings.h"
#include "host/module_state.h"
#include "report/model/picture_view.h"
#include "report/pages/prepared_pages.h"
#include "tree/build_org_tree.h"

namespace talven {
namespace {

using Clock = std::chrono::steady_clock;

// Converts a span to seconds as a double; for example, 1500 ms gives 1.5.
double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Without a window every box the action would show means it did not get
// through: the boxes become the error, one line each (the engine separates
// the lines of its composed text with carriage returns), so that a reader's
// own message comes with the action's, which names the file.
class CapturingUi : public Ui {
 public:
  // CRLF pairs are replaced before lone CRs, so "a\r\nb" becomes "a\nb" and not "a\n\nb". A later
  // message is appended only when the collected text does not already contain it. The box returns
  // DefaultAnswer for its flags, so the action carries on.
  int MessageBox(std::string_view text, std::string_view, int flags) override {
    const std::string lines = ReplaceAll(ReplaceAll(std::string(text), "\r\n", "\n"), "\r", "\n");
    if (!shown_) first_ = lines;
    else if (first_.find(lines) == std::string::npos) first_ += "\n" + lines;
    shown_ = true;
    return DefaultAnswer(flags);
  }
  // Every prompt behaves as if it were cancelled.
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view, bool) override {
    return std::nullopt;
  }
  void BeginBusy() override {}
  void EndBusy() override {}
  // The boxes do not stop a step themselves, so this is called after each step to turn whatever
  // was collected into a single Error.
  void ThrowIfShown() const {
    if (shown_) throw Error(first_);
  }

 private:
  bool shown_ = false;
  std::string first_;
};

// 2895 → "2,895", through the runtime's number patterns.
std::string Count(std::size_t n) { return FormatFloat("#,##0", static_cast<double>(n)); }

// The GBK path is decoded so the filesystem can split it, and the result is re-encoded. Example:
// "photos/123.jpg" gives "photos/".
std::string FolderOf(const std::string& gbkFile) {
  const std::filesystem::path file(GbkToUtf8(gbkFile).str());
  return Utf8ToGbk(Utf8(file.parent_path().string() + "/"));
}

std::string FileNameOf(const std::string& gbkFile) {
  return Utf8ToGbk(Utf8(std::filesystem::path(GbkToUtf8(gbkFile).str()).filename().string()));
}

// The photographs the sheets are printed without, by cause: not found,
// empty (0 bytes), or found but not readable as pictures; their cards stay
// empty. The first few are named by file and candidate.
std::vector<std::string> PictureWarnings(const TfrPictureFileTally& tally,
                                         const std::function<std::string(const std::string&)>& candidateOf) {
  std::vector<std::string> warnings;
  const std::string of = " of " + Count(tally.Asked()) + " photographs ";
  // Puts the candidate's name in front of the file name when the lookup finds one.
  auto named = [&](const std::string& file) {
    const std::string candidate = candidateOf(file);
    return (candidate.empty() ? std::string() : candidate + " ") + FileNameOf(file);
  };
  auto list = [&](const std::string& text, std::size_t count, const std::vector<std::string>& first,
                  const std::vector<std::string>& reasons) {
    std::string line = text;
    for (std::size_t i = 0; i < first.size(); ++i)
      line += (i > 0 ? ", " : "") + named(first[i]) + (i < reasons.size() ? " (" + reasons[i] + ")" : "");
    // The ellipsis marks only that the tally counted more files than it lists.
    if (count > first.size()) line += ", …"_gbk;
    warnings.push_back(line);
  };
  // Each non-zero cause gives one line, for example "3 of 2,895 photographs not found in photos/:
  // …". The folder is taken from the first listed file, so this relies on the list being non-empty
  // whenever its count is above zero.
  if (tally.Missing() > 0)
    list(Count(tally.Missing()) + of + "not found in " + FolderOf(tally.FirstMissing().front()) + ": ",
         tally.Missing(), tally.FirstMissing(), {});
  if (tally.EmptyFiles() > 0)
    list(Count(tally.EmptyFiles()) + of + "are empty files (0 bytes), their cards are empty (in " +
             FolderOf(tally.FirstEmpty().front()) + "): ",
         tally.EmptyFiles(), tally.FirstEmpty(), {});
  if (tally.Unreadable() > 0) {
    std::vector<std::string> files, reasons;
    // Files and reasons are split into parallel lists, so each reason is printed after the file at
    // the same index.
    for (const auto& [file, reason] : tally.FirstUnreadable()) {
      files.push_back(file);
      reasons.push_back(reason);
    }
    list(Count(tally.Unreadable()) + of + "cannot be read, their cards are empty (in " + FolderOf(files.front()) +
             "): ",
         tally.Unreadable(), files, reasons);
  }
  return warnings;
}

}  // namespace

// Order matters here. The module state is reset before the connection is stored, and the code
// length is derived from the schema version because CentreCode below needs it.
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
    // A node found in the tree overrides the settings' level. For a centre, the code is rebuilt
    // from the node at this database's code length. If no node is found, the settings' values
    // stand.
    ownLevel_ = node->level;
    if (ownLevel_ == 3) ownCode_ = CentreCode(*node, codeLength_);
  }
  photosRequired_ = signIn_->PhotosRequired();
  ui.ThrowIfShown();
}

HeadlessPrinter::~HeadlessPrinter() = default;

std::string HeadlessPrinter::OwnCentre() const {
  // Only a unit at level 3, a centre, has a centre of its own to print.
  if (ownLevel_ != 3) throw Error("请选择一个考点！"_gbk);
  return ownCode_;
}

HeadlessPrintTimes HeadlessPrinter::Print(const HeadlessPrintOptions& options,
                                          const TSheetReport::ShowPrepared& output) {
  CapturingUi ui;
  UiScope uiScope(ui);
  HeadlessPrintTimes times;
  // The tally is reset so the photo counts belong to this print only.
  PictureFileTally().Reset();
  const Clock::time_point start = Clock::now();

  SignInRequest request;
  if (options.Centre.empty()) {
    request.Centre = OwnCentre();
  } else {
    // Example: with codeLength_ 6 and a 4-character centre, the message also explains the length
    // mismatch from the schema version, where version 1 is reported as missing or below 3.00.
    if (CentresUnder(tree_, 3, options.Centre, codeLength_).empty()) {
      std::string message = "没有考点 "_gbk + options.Centre;
      // A code of the other length is a schema version that is missing or
      // wrong in t_version, not a centre that is missing.
      if (static_cast<int>(options.Centre.size()) != codeLength_)
        message += " (the test centre codes of this database have " + std::to_string(codeLength_) +
                   " characters, as its schema version in t_version " +
                   (Module().SchemaVersion == 1 ? "is missing or below 3.00" : "is 3.00 or later") + ")";
      throw Error(message);
    }
    request.Centre = options.Centre;
  }
  request.FirstRoom = options.From;
  request.LastRoom = options.To;
  // The settings can force photos even when the caller did not ask for them.
  request.Photos = options.Photos || photosRequired_;
  request.SeatOrder = options.SeatOrder;

  TSignInPrint& print = *signIn_;
  // The photo folder comes from the ini file, which GetPhotoPath writes
  // back: once for all the centres, at the first photo print.
  if (request.Photos && print.Report.PhotoFolder.empty()) print.Report.PhotoFolder = PathToGbk(GetPhotoPath());
  print.Report.TemplateFile = options.Template;
  print.Report.PhotoTemplateFile = options.PhotoTemplate;
  Clock::time_point collected = start;
  print.Report.BeforePrepare = [&] { collected = Clock::now(); };
  // The hook captures the local collected by reference. It is cleared on every exit, including
  // throws, so it cannot outlive this frame. If the hook never runs, Collection is 0 and
  // Preparation covers the whole span.
  struct ClearHook {
    std::function<void()>& hook;
    ~ClearHook() { hook = nullptr; }
  } clearHook{print.Report.BeforePrepare};
  TfrReport* report = print.Print(request);
  // The engine's own messages are thrown before the generic null-report error, so the more
  // specific text wins.
  ui.ThrowIfShown();
  if (report == nullptr) throw Error("签到表没有生成"_gbk);
  const Clock::time_point prepared = Clock::now();
  times.Candidates = print.Sheets.MemTable1.RecordCount();
  times.Pages = PreparedPagesOf(*report).PageCount();
  // The empty case is thrown after preparing but before output, so nothing is written for it.
  if (times.Candidates == 0) throw NothingToPrint("所选考场没有考生，没有可打印的签到表"_gbk);
  output(*report);
  const Clock::time_point written = Clock::now();

  const TfrPictureFileTally& tally = PictureFileTally();
  times.PhotosMissing = static_cast<int>(tally.Missing());
  times.PhotosEmpty = static_cast<int>(tally.EmptyFiles());
  times.PhotosUnreadable = static_cast<int>(tally.Unreadable());
  // A photograph is the candidate's admission number with ".jpg".
  times.Warnings = PictureWarnings(tally, [&print](const std::string& file) {
    const std::string stem = Utf8ToGbk(Utf8(std::filesystem::path(GbkToUtf8(file).str()).stem().string()));
    TMemTable& table = print.Sheets.MemTable1;
    for (table.First(); !table.Eof(); table.Next())
      if (Trim(table.FieldByName("zkzh").AsString()) == stem) return Trim(table.FieldByName("xm").AsString());
    return std::string();
  });
  // The report's own prepare warnings are listed before the photo warnings.
  times.Warnings.insert(times.Warnings.begin(), report->PrepareWarnings.begin(), report->PrepareWarnings.end());
  times.TemplateIncomplete = !print.Report.TemplateWarning.empty();
  times.Collection = Seconds(start, collected);
  times.Preparation = Seconds(collected, prepared);
  times.Output = Seconds(prepared, written);
  return times;
}

// Builds a fresh printer for one print and reports its construction time as StartUp, alongside the
// times Print measured.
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
