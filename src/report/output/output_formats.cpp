/*
 * Keeps the table of output formats, keyed by file extension, and sends each save to the right
 * writer. A format carries up to two callbacks, WritePages for a prepared report and
 * WriteTemplatePage for one template page. OutputFormatServes decides from which callbacks are
 * set, and from FilePerPage, whether a format fits a use. The built-in formats are made on the
 * first use of Formats, and RegisterOutputFormat replaces an entry with the same extension or
 * appends a new one. A format is found by the extension of a path or by its name, and
 * SaveDialogEntries joins the formats marked InSaveDialog with the report's registered export
 * filters.
 */
#include "report/output/output_formats.h"

#include "base/error.h"
#include "base/file_name.h"
#include "base/parts.h"
#include "base/format.h"
#include "base/text.h"
#include "report/model/report.h"
#include "report/output/prepared_output.h"
#include "report/pages/page_list.h"
#include "report/pages/prepared_pages.h"
#include "report/pages/report_actions.h"
#include "report/render/pdf/pdf_document.h"

namespace talven {

namespace {

// The pages a list selects, in order; fails when it selects none.
std::vector<int> PageIndices(TfrEMFPages& pages, const std::string& list) {
  // SelectedPages gives one flag per page, and the indices are gathered in page order: flags set
  // at 1 and 3 of 5 give {1, 3}.
  const std::vector<bool> selected = SelectedPages(list, pages.PageCount());
  std::vector<int> indices;
  for (std::size_t i = 0; i < selected.size(); ++i)
    if (selected[i]) indices.push_back(static_cast<int>(i));
  // An empty selection is an error rather than an empty output file.
  if (indices.empty()) throw Error(Format("No page of the %d is selected", {pages.PageCount()}));
  return indices;
}

TfrOutputFormat PreparedReportFormat() {
  TfrOutputFormat f{"frp", ".frp", "Report 文件"_gbk, Utf8("a prepared report")};
  f.WritePages = [](TfrReport& report, const std::filesystem::path& path, const TfrOutputOptions& options) {
    // A prepared report is saved whole, so a page list is refused rather than ignored.
    if (!options.Pages.empty()) throw Error("A prepared report is saved whole: it takes no page list");
    SavePrepared(report, path);
    return std::vector<std::filesystem::path>{path};
  };
  f.InSaveDialog = true;
  return f;
}

TfrOutputFormat PdfFormat() {
  TfrOutputFormat f{"pdf", ".pdf", "PDF 文件"_gbk, Utf8("a PDF file")};
  f.WritePages = [](TfrReport& report, const std::filesystem::path& path, const TfrOutputOptions& options) {
    TfrEMFPages& pages = PreparedPagesOf(report);
    // A title given in the options wins over the report's own title.
    WritePreparedPdf(pages, PageIndices(pages, options.Pages), path,
                     options.Title.empty() ? report.Title : options.Title);
    return std::vector<std::filesystem::path>{path};
  };
  f.WriteTemplatePage = [](TfrPage& page, const std::filesystem::path& path, const TfrOutputOptions& options) {
    WriteTemplatePagePdf(page, path, options.Title);
  };
  return f;
}

TfrOutputFormat PngFormat() {
  TfrOutputFormat f{"png", ".png", "PNG 图片"_gbk, Utf8("a PNG picture")};
  f.WritePages = [](TfrReport& report, const std::filesystem::path& path, const TfrOutputOptions& options) {
    TfrEMFPages& pages = PreparedPagesOf(report);
    // The picture writer is reached through PartEntry under the "gui" part, and its result is
    // passed on as the list of files written.
    return PartEntry(PictureOutput().WritePages, "gui")(pages, PageIndices(pages, options.Pages), path, options.Dpi);
  };
  f.WriteTemplatePage = [](TfrPage& page, const std::filesystem::path& path, const TfrOutputOptions& options) {
    PartEntry(PictureOutput().WriteTemplatePage, "gui")(page, path, options.Scale);
  };
  // One file per page keeps this format out of the OneFile use.
  f.FilePerPage = true;
  return f;
}

// The save dialog offers it through the report's own filter, which asks
// for the options (TfrOLEExcelExport registers itself), so it is not
// InSaveDialog here; both name the file alike.
TfrOutputFormat WorkbookFormat() {
  TfrOutputFormat f{"xlsx", kWorkbookExtension, kWorkbookDescription, Utf8("a workbook")};
  f.WritePages = [](TfrReport& report, const std::filesystem::path& path, const TfrOutputOptions& options) {
    // The page list goes to the workbook export as it was given.
    ExportToWorkbook(report, path, options.Workbook, options.Pages);
    return std::vector<std::filesystem::path>{path};
  };
  return f;
}

// The table: one line a format.
std::deque<TfrOutputFormat>& Formats() {
  // Built on the first call. A deque keeps the pointers that FindOutputFormat and
  // OutputFormatNamed return valid when RegisterOutputFormat appends.
  static std::deque<TfrOutputFormat> formats{
      PreparedReportFormat(),
      PdfFormat(),
      PngFormat(),
      WorkbookFormat(),
  };
  return formats;
}

// The extension of a file name: from its last dot on, when that dot is in
// the name's last part.
std::string_view ExtensionOf(std::string_view path) {
  // Only '/' separates the parts of the path. In "a.b/c" the dot comes before the slash, so there
  // is no extension, while "c.pdf" gives ".pdf".
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

bool OutputFormatServes(const TfrOutputFormat& f, TfrOutputUse use) {
  switch (use) {
    case TfrOutputUse::Pages: return static_cast<bool>(f.WritePages);
    case TfrOutputUse::OneFile: return f.WritePages && !f.FilePerPage;
    case TfrOutputUse::TemplatePage: return static_cast<bool>(f.WriteTemplatePage);
  }
  return false;
}

const std::deque<TfrOutputFormat>& OutputFormats() { return Formats(); }

TfrPictureOutput& PictureOutput() {
  static TfrPictureOutput output;
  return output;
}

void RegisterOutputFormat(TfrOutputFormat format) {
  for (TfrOutputFormat& f : Formats()) {
    if (SameText(f.Extension, format.Extension)) {
      f = std::move(format);
      return;
    }
  }
  Formats().push_back(std::move(format));
}

const TfrOutputFormat* FindOutputFormat(const std::filesystem::path& path) {
  const std::string_view extension = ExtensionOf(path.native());
  // No extension, or a dot alone, matches no format.
  if (extension.size() < 2) return nullptr;
  for (const TfrOutputFormat& f : Formats())
    if (SameText(f.Extension, extension)) return &f;
  return nullptr;
}

const TfrOutputFormat* OutputFormatNamed(std::string_view name) {
  for (const TfrOutputFormat& f : Formats())
    if (f.Name == name) return &f;
  return nullptr;
}

std::string OutputFormatList(TfrOutputUse use, bool names) {
  std::vector<std::string> items;
  for (const TfrOutputFormat& f : Formats())
    if (OutputFormatServes(f, use)) items.push_back(names ? f.Name : f.Extension);
  std::string list;
  for (std::size_t i = 0; i < items.size(); ++i)
    list += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
  return list;
}

const TfrOutputFormat& OutputFormatFor(const std::filesystem::path& path, TfrOutputUse use) {
  const TfrOutputFormat* format = FindOutputFormat(path);
  // An unknown extension and a format that cannot serve the use fail alike, with a message that
  // names the formats that can.
  if (format == nullptr || !OutputFormatServes(*format, use))
    throw Error(PathToGbk(path) + ": talven writes a " + OutputFormatList(use) + " file");
  return *format;
}

std::vector<std::filesystem::path> WriteOutputFile(TfrReport& report, const std::filesystem::path& path,
                                                   const TfrOutputOptions& options) {
  // Goes through OutputFormatFor, so a path it cannot match throws before anything is written.
  return OutputFormatFor(path).WritePages(report, path, options);
}

std::vector<TfrSaveEntry> SaveDialogEntries() {
  std::vector<TfrSaveEntry> entries;
  for (const TfrOutputFormat& f : Formats()) {
    // A format without WritePages cannot save a whole report, so it is left out even when marked.
    if (!f.InSaveDialog || !f.WritePages) continue;
    // The entry holds its own copy of the callback and calls it with default options, so no page
    // list or title is passed.
    entries.push_back({f.Description, "*" + f.Extension, false, [write = f.WritePages](TfrReport& report, const std::filesystem::path& path) {
                         write(report, path, {});
                       }});
  }
  const TfrReportActions& actions = ReportActions();
  // Filter entries come after the built-in ones, and only when both actions are set; each entry
  // keeps its filter pointer and does nothing when that pointer is null.
  if (actions.ExportFilters && actions.ExportWith) {
    for (const TfrExportFilterEntry& e : actions.ExportFilters()) {
      entries.push_back({e.Description, e.Mask, e.Default, [filter = e.Filter](TfrReport& report, const std::filesystem::path& path) {
                           if (filter != nullptr) ReportActions().ExportWith(report, *filter, path);
                         }});
    }
  }
  return entries;
}

}  // namespace talven
