// The table of output formats: finding a file's format, the lists commands
// and the save dialog show, and a format added later.
#include "report/output/output_formats.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "base/text.h"
#include "report/model/export_filter.h"
#include "report/model/report.h"
#include "report/pages/prepared_pages.h"
#include "report/pages/report_actions.h"
#include "support/fixture.h"

namespace talven {
namespace {

std::string NameOf(const TfrOutputFormat* format) { return format == nullptr ? "none" : format->Name; }

TEST(OutputFormats, AFileIsFoundByItsExtensionInAnyCase) {
  const struct {
    const char* path;
    const char* format;
  } cases[] = {
      {"sheets.pdf", "pdf"},
      {"/tmp/x/Sheets.PDF", "pdf"},
      {"a.b/c.frp", "frp"},
      {"page.png", "png"},
      {"rooms.xLsX", "xlsx"},
      {"sheets.pdf.txt", "none"},
      {"a.pdf/sheets", "none"},  // the dot is in a folder's name
      {"sheets", "none"},
      {"sheets.", "none"},
      {".pdf", "pdf"},
      {"", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(NameOf(FindOutputFormat(c.path)), c.format) << c.path;
  EXPECT_EQ(NameOf(OutputFormatNamed("xlsx")), "xlsx");
  EXPECT_EQ(NameOf(OutputFormatNamed("PDF")), "none");  // --format names are as written
  EXPECT_EQ(NameOf(OutputFormatNamed(".pdf")), "none");
}

TEST(OutputFormats, EachUseListsTheFormatsThatServeIt) {
  EXPECT_EQ(OutputFormatList(TfrOutputUse::Pages), ".frp, .pdf, .png or .xlsx");
  EXPECT_EQ(OutputFormatList(TfrOutputUse::OneFile, true), "frp, pdf or xlsx");
  EXPECT_EQ(OutputFormatList(TfrOutputUse::TemplatePage), ".pdf or .png");
  EXPECT_EQ(OutputFormatFor("x.png", TfrOutputUse::TemplatePage).Name, "png");
  try {
    OutputFormatFor("rooms.xlsx", TfrOutputUse::TemplatePage);
    ADD_FAILURE() << "a workbook of a template page";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "rooms.xlsx: talven writes a .pdf or .png file");
  }
  EXPECT_THROW(OutputFormatFor("rooms.txt"), Error);
  // The file is named in the message as the program's text, whatever its
  // characters.
  try {
    OutputFormatFor("考场.txt");
    ADD_FAILURE() << "a .txt file";
  } catch (const Error& e) {
    EXPECT_EQ(GbkToUtf8(e.message()).str(), "考场.txt: talven writes a .frp, .pdf, .png or .xlsx file");
  }
}

// The save dialog: the prepared report first, then the export filters in
// registry order, each writing through the export run.
TEST(OutputFormats, TheSaveDialogOffersThePreparedReportAndTheExportFilters) {
  const TfrReportActions saved = ReportActions();
  TfrExportFilter text("Text1");
  ReportActions().ExportFilters = [&] {
    return std::vector<TfrExportFilterEntry>{{&text, "Text (*.txt)", "*.txt", true}};
  };
  std::vector<std::string> exported;
  ReportActions().ExportWith = [&](TfrReport&, TfrExportFilter& filter, const std::string& fileName) {
    EXPECT_EQ(&filter, &text);
    exported.push_back(fileName);
  };
  const std::vector<TfrSaveEntry> entries = SaveDialogEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Description, "Report 文件"_gbk);
  EXPECT_EQ(entries[0].Mask, "*.frp");
  EXPECT_FALSE(entries[0].Default);
  EXPECT_EQ(entries[1].Mask, "*.txt");
  EXPECT_TRUE(entries[1].Default);

  TfrReport report;
  test::TempDir dir;
  const std::string frp = dir.File("考场.frp");
  entries[0].Write(report, frp);
  EXPECT_TRUE(std::filesystem::exists(frp));
  entries[1].Write(report, "r.txt");
  EXPECT_EQ(exported, std::vector<std::string>{"r.txt"});

  ReportActions() = saved;
  EXPECT_EQ(SaveDialogEntries().size(), saved.ExportFilters ? 1 + saved.ExportFilters().size() : 1u);
}

// A format of another part: found by every command, listed, and one of the
// same extension replaced.
TEST(OutputFormats, AFormatRegisteredLaterIsFoundAndListed) {
  std::vector<std::string> written;
  TfrOutputFormat csv{"csv", ".csv", "CSV"};
  csv.WritePages = [&](TfrReport&, const std::filesystem::path& path, const TfrOutputOptions& options) {
    written.push_back(path.string() + " " + options.Pages);
    return std::vector<std::filesystem::path>{path};
  };
  RegisterOutputFormat(csv);
  EXPECT_EQ(NameOf(FindOutputFormat("rooms.CSV")), "csv");
  EXPECT_EQ(OutputFormatList(TfrOutputUse::Pages, true), "frp, pdf, png, xlsx or csv");
  EXPECT_EQ(OutputFormatList(TfrOutputUse::TemplatePage), ".pdf or .png");
  TfrReport report;
  TfrOutputOptions options;
  options.Pages = "2-3";
  WriteOutputFile(report, "rooms.csv", options);
  EXPECT_EQ(written, std::vector<std::string>{"rooms.csv 2-3"});

  csv.Name = "comma";
  RegisterOutputFormat(csv);
  EXPECT_EQ(NameOf(FindOutputFormat("rooms.csv")), "comma");
  EXPECT_EQ(OutputFormatNamed("csv"), nullptr);
}

}  // namespace
}  // namespace talven
