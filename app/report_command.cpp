// talven report run: prepares a template for its author, over a user
// dataset of N rows or the rows of a query, and writes the prepared report,
// or its pages as a PDF file or PNG pictures.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command.h"
#include "app/command_files.h"
#include "app/command_values.h"
#include "app/output_option.h"
#include "base/convert.h"
#include "base/error.h"
#include "base/text.h"
#include "base/ui.h"
#include "data/host_connection.h"
#include "report/engine/band_engine.h"
#include "report/engine/datasets.h"
#include "report/engine/progress.h"
#include "report/model/report.h"
#include "report/model/report_data_set.h"
#include "report/output/output_formats.h"
#include "report/pages/prepared_pages.h"
#include "report/start/engine_start.h"
#include "report/template/template.h"

namespace talven::app {
namespace {

// The rows of a query as the report engine walks a data set.
class QueryDataSet : public ReportDataSet {
 public:
  // The query's result is moved in and held for the data set's whole life; the cursor starts on
  // row 0 and the set stays inactive until Open.
  QueryDataSet(std::string name, QueryResult result) : ReportDataSet(std::move(name)), result_(std::move(result)) {}
  void Open() override { active_ = true; }
  void Close() override { active_ = false; }
  bool Active() const override { return active_; }
  void First() override { row_ = 0; }
  // Next stops one past the last row, where Eof holds: with 3 rows, row_ goes 0, 1, 2, 3 and then
  // stays at 3.
  void Next() override {
    if (row_ < Rows()) ++row_;
  }
  // Prior stops at row 0, so stepping back from the first row keeps the cursor there.
  void Prior() override {
    if (row_ > 0) --row_;
  }
  // A query with no rows is at Eof at once, since row_ 0 is not below a count of 0.
  bool Eof() const override { return row_ >= Rows(); }
  int RecordCount() const override { return Rows(); }
  // Records count from 1, so row_ 0 is record 1; past the last row RecNo reports 0.
  int RecNo() const override { return Eof() ? 0 : row_ + 1; }
  // Names come in the order of the query's fields, so a position in this list is the field index
  // that FieldValue and FieldKind take.
  std::vector<std::string> FieldNames() const override {
    std::vector<std::string> names;
    for (const FieldDef& f : result_.fields) names.push_back(f.name);
    return names;
  }
  // Past the last row every field reads as Null rather than being looked up in the result.
  Variant FieldValue(int field) const override {
    return Eof() ? Variant::Null()
                 : result_.At(static_cast<std::size_t>(row_), static_cast<std::size_t>(field));
  }
  // Both string kinds of the query become Text; Other, and any kind this switch does not list,
  // falls through to Other.
  TfrFieldKind FieldKind(int field) const override {
    switch (result_.fields[static_cast<std::size_t>(field)].kind) {
      case talven::FieldKind::String:
      case talven::FieldKind::WideString: return TfrFieldKind::Text;
      case talven::FieldKind::Integer: return TfrFieldKind::Integer;
      case talven::FieldKind::Float: return TfrFieldKind::Float;
      case talven::FieldKind::Boolean: return TfrFieldKind::Boolean;
      case talven::FieldKind::DateTime: return TfrFieldKind::DateTime;
      case talven::FieldKind::Other: break;
    }
    return TfrFieldKind::Other;
  }

 private:
  int Rows() const { return static_cast<int>(result_.RowCount()); }
  QueryResult result_;
  int row_ = 0;
  bool active_ = false;
};

// Message boxes on the terminal, with the engine's carriage returns as line
// breaks.
class TerminalUi : public HeadlessUi {
 public:
  // The caption in brackets and the text go to stderr, both turned from GBK into UTF-8, and the
  // box takes the default answer for its flags without anyone being asked.
  int MessageBox(std::string_view text, std::string_view caption, int flags) override {
    std::string lines(text);
    for (char& c : lines)
      if (c == '\r') c = '\n';
    std::fprintf(stderr, "[%s]\n%s\n", GbkToUtf8(caption).c_str(), GbkToUtf8(lines).c_str());
    return DefaultAnswer(flags);
  }
};

// Every option is checked before the engine is started, so a usage error loads nothing. A form
// then owns the report, the user dataset and, with --db, a query wrapped in a DB data set; the
// report is prepared and its pages are written in the format chosen from the --out name. Exit code
// 1 means failed preparation or a damaged template.
int RunReport(const Options& options) {
  const std::string out = options.Value("--out"), url = options.Value("--db");
  // The query is given as UTF-8 and handed on in GBK, the encoding of the engine's texts.
  const std::string sql = Utf8ToGbk(Utf8(options.Value("--sql")));
  const std::string templateFile = options.Operands().empty() ? std::string() : options.Operands()[0];
  // -1 marks a run without --rows; it becomes a count of 0 for the user dataset below.
  int rows = -1;
  int dpi = 150;
  const bool twoPass = options.Has("--two-pass"), quiet = options.Has("--quiet");
  std::vector<std::pair<std::string, Variant>> variables;
  if (auto value = options.Find("--rows")) {
    rows = static_cast<int>(StrToInt(*value));
    if (rows < 0) return UsageError("report run: --rows must not be negative");
  }
  for (const std::string& value : options.Values("--var")) {
    auto variable = VariableArgument(value);
    if (!variable) return UsageError("report run: --var needs NAME=VALUE");
    variables.push_back(std::move(*variable));
  }
  if (auto value = options.Find("--dpi")) {
    dpi = static_cast<int>(StrToInt(*value));
    // Both bounds are inclusive: 10 and 1200 pass, 9 does not.
    if (dpi < 10 || dpi > 1200) return UsageError("report run: --dpi takes a number from 10 to 1200");
  }
  if (templateFile.empty() || out.empty()) return UsageError("report run: a template and --out are needed");
  // --db and --sql come together or not at all; either one alone is refused.
  if (url.empty() != sql.empty()) return UsageError("report run: --db and --sql go together");
  // rows >= 0 means --rows was given, even as --rows 0.
  if (!url.empty() && rows >= 0) return UsageError("report run: --rows or --db, not both");
  // Null when the --out name matches no format that writes prepared pages.
  const TfrOutputFormat* format = FindOutputFormat(out);
  if (format == nullptr)
    return UsageError("report run: --out must name a " + OutputFormatList(TfrOutputUse::Pages) + " file");

  StartReportEngine();
  TfrComponentOwner form("Form1");
  TfrReport report;
  form.Insert(report);
  // Holds a warning text, empty when the template loaded whole; the run still goes on, and the
  // warning sets the exit code at the end.
  const Utf8 damaged = LoadCommandTemplate(report, templateFile);
  // --two-pass can only switch two passes on; without it the template's own setting stands.
  if (twoPass) report.TwoPass = true;
  // The list is searched to its end, so with two --var of one name the later one wins; a name not
  // on the list leaves the value as the engine passed it.
  report.OnGetValue = [&variables](const std::string& name, Variant& value) {
    for (const auto& [n, v] : variables)
      if (n == name) value = v;
  };

  TfrUserDataset user("frUserDataset1");
  form.Insert(user);
  user.RangeEnd = reCount;
  // A run without --rows gives the user dataset a count of 0.
  user.RangeEndCount = rows < 0 ? 0 : rows;
  // Declared outside the branch so the connection and the query outlive preparation and writing,
  // which read their rows.
  std::unique_ptr<HostConnection> connection;
  std::unique_ptr<QueryDataSet> query;
  TfrDBDataSet database("frDBDataSet1");
  if (!url.empty()) {
    connection = HostConnection::Open(url);
    // The query runs once here, and its whole result is held before preparation starts.
    query = std::make_unique<QueryDataSet>("Query1", connection->Run(sql));
    form.Insert(*query);
    database.SetDataSet(query.get());
    form.Insert(database);
  }
  // A master data band that names no dataset lists the rows of the run.
  report.SetDataset(url.empty() ? static_cast<TfrDataset*>(&user) : &database);

  // The terminal boxes and the progress reporter are in place for the rest of the run, so anything
  // raised during preparation goes to stderr; --quiet silences the progress.
  TerminalUi terminal;
  UiScope uiScope(terminal);
  HeadlessProgress progress(quiet);
  ProgressWindowScope progressScope(progress);
  // A failed preparation ends the run with 1 before any file is written.
  if (!PrepareReport(report)) return 1;
  {
    TfrOutputOptions outputOptions;
    outputOptions.Dpi = dpi;
    // Writing happens before the warning is printed, so a damaged template still gives its output
    // but ends with 1.
    format->WritePages(report, out, outputOptions);
  }
  if (!damaged.empty()) std::fprintf(stderr, "talven report: %s\n", damaged.c_str());
  // The page count is read from the prepared pages after they are written.
  if (!quiet) std::fprintf(stderr, "talven report: %d pages\n", PreparedPagesOf(report).PageCount());
  return damaged.empty() ? 0 : 1;
}

TALVEN_COMMAND(
    report, .name = "report",
    .summary = "prepare a template over N rows or a query and write the prepared report, a PDF or PNG pictures",
    .verbs = {{"run", "prepare a template and write the prepared report, a PDF or PNG pictures",
               {.usage = Lasting("report run TEMPLATE.frf [--rows N | --db URL --sql SELECT] [--var NAME=VALUE]... "
                                 "[--two-pass] [--quiet] --out " + OutputUsage(TfrOutputUse::Pages) + " [--dpi N]"),
                .options = {{"--rows", "N", "the rows of the user dataset the master band walks", OptionKind::Value},
                            {"--db", "URL",
                             "a database, sqlite:PATH or odbc:CONNECTION-STRING, whose query gives\n"
                             "the rows instead (with --sql)",
                             OptionKind::Value},
                            {"--sql", "SELECT", "the query over --db", OptionKind::Value},
                            {"--var", "NAME=VALUE", "answer the report variable NAME with VALUE",
                             OptionKind::Repeated},
                            {"--two-pass", nullptr, "prepare in two passes, whatever the template says"},
                            {"--quiet", nullptr, "no progress and no page count on stderr"},
                            OutputOption(TfrOutputUse::Pages),
                            {"--dpi", "N", "the resolution of PNG pictures (default 150)", OptionKind::Value}},
                .operands = {"TEMPLATE.frf", 1, Completion::File, "frf"}},
               RunReport}});

}  // namespace
}  // namespace talven::app
