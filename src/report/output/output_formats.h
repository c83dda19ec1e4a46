// The files the program writes from prepared pages, one table for every
// command that writes a file by its extension (print and its many-centre
// form, report run, frp render, frp export, template render) and for the
// preview's save dialog: each format's name, extension, what it writes and
// its writer. A command looks the file's extension up here and calls the
// writer, so a format added to the table is written by every command.
//
// A new format is a file of its own with its writer and its
// TfrOutputFormat, and one line in the table in output_formats.cpp (or one
// RegisterOutputFormat call from a part that is linked in later).
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "report/export/excel_export.h"

namespace talven {

class TfrEMFPages;
class TfrPage;
class TfrReport;

// What a command asks of a writer beyond the file; each format takes what
// concerns it.
struct TfrOutputOptions {
  // The pages (a page list, page_list.h; "" every page). A prepared
  // report is saved whole and takes no list.
  std::string Pages;
  int Dpi = 150;       // pictures of prepared pages: pixels to the inch
  double Scale = 1.0;  // pictures of template pages: pixels to the report unit
  std::string Title;   // the document's title where the format keeps one
  // The workbook's own options; its page range is Pages.
  TfrWorkbookOptions Workbook;
};

struct TfrOutputFormat {
  std::string Name;         // "pdf": what --format takes
  std::string Extension;    // ".pdf": a file name ending so, in any case, is this format
  std::string Description;  // what it writes, as the save dialog and messages say it
  Utf8 Help;                // what it writes, as the commands' --help says it ("a PDF file")
  // Writes the report's prepared pages into the file and
  // returns the files written (pictures are one a page). The file takes its
  // name only when complete (base/file_replace.h).
  std::function<std::vector<std::filesystem::path>(TfrReport& report, const std::filesystem::path& path, const TfrOutputOptions& options)>
      WritePages;
  // A template page as it stands (talven template render); empty for a
  // format that does not draw template pages.
  std::function<void(TfrPage& page, const std::filesystem::path& path, const TfrOutputOptions& options)> WriteTemplatePage;
  bool FilePerPage = false;   // writes OUT-1.png … (NumberedPngPath) instead of OUT
  bool InSaveDialog = false;  // offered by the preview's save dialog
};

// The writers of PNG pictures, which draw through Qt: they are the gui
// part's (base/parts.h), and its start fills them (InstallPictureOutput);
// the PNG format opens the part when they are empty.
struct TfrPictureOutput {
  std::vector<std::filesystem::path> (*WritePages)(TfrEMFPages& pages, const std::vector<int>& indices,
                                                   const std::filesystem::path& path, int dpi) = nullptr;
  void (*WriteTemplatePage)(TfrPage& page, const std::filesystem::path& path, double scale) = nullptr;
};
TfrPictureOutput& PictureOutput();

// Every format in table order, the registered ones after the table's. A
// format found stays where it is when another is registered.
const std::deque<TfrOutputFormat>& OutputFormats();
// Adds a format, or replaces the one with the same extension.
void RegisterOutputFormat(TfrOutputFormat format);

// The format of a file by its name's extension (letters in any case), or
// of a --format name; none when no format has it.
const TfrOutputFormat* FindOutputFormat(const std::filesystem::path& path);
const TfrOutputFormat* OutputFormatNamed(std::string_view name);

// Which formats a command takes: the ones that write prepared pages, those
// of them that write the one file named (the many-centre print, which
// names a file a centre), or the ones that draw a template page.
enum class TfrOutputUse { Pages, OneFile, TemplatePage };
bool OutputFormatServes(const TfrOutputFormat& format, TfrOutputUse use);
// ".frp, .pdf, .png or .xlsx"; with `names`, "frp, pdf, png or xlsx".
std::string OutputFormatList(TfrOutputUse use, bool names = false);
// The format of the file; fails with an Error ("OUT.txt: talven writes
// a .frp, .pdf, .png or .xlsx file") when there is none for that use.
const TfrOutputFormat& OutputFormatFor(const std::filesystem::path& path, TfrOutputUse use = TfrOutputUse::Pages);

// Writes the report's prepared pages into the file by its extension.
std::vector<std::filesystem::path> WriteOutputFile(TfrReport& report, const std::filesystem::path& path,
                                                   const TfrOutputOptions& options = {});

// One entry of the preview's save dialog: the formats offered there, then
// every registered export filter in registry order (ReportActions'
// ExportFilters), which writes through the export run (ExportWith).
struct TfrSaveEntry {
  std::string Description;
  std::string Mask;         // "*.frp"
  bool Default = false;     // the preselected entry: the first that is Default
  // Writes the report's prepared pages into the file (whose extension is
  // already the entry's).
  std::function<void(TfrReport& report, const std::filesystem::path& path)> Write;
};
std::vector<TfrSaveEntry> SaveDialogEntries();

}  // namespace talven
