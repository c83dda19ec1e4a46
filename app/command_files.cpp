/*
 * Wraps file reading and writing for the subcommands, so that each failure becomes an Error naming
 * the file as it was given on the command line. Templates and prepared reports are loaded through
 * the engine, and its outcome codes are turned into messages. A template read only in part gives
 * back a warning text instead of an error. BuildFromJson ties these together: it reads the JSON
 * operand, hands the text to the given builder and writes the builder's bytes to the -o file.
 */
#include "app/command_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "base/error.h"
#include "base/file_name.h"
#include "base/file_replace.h"
#include "base/text.h"
#include "report/model/report.h"
#include "report/pages/prepared_pages.h"
#include "report/pages/prepared_text_form.h"
#include "report/template/template.h"

namespace talven::app {

std::string ReadCommandFile(const std::filesystem::path& path) {
  // Opened in binary mode so the bytes come back unchanged, whatever their encoding or line ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot open " + PathToGbk(path));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteCommandFile(const std::filesystem::path& path, const std::string& bytes) {
  WriteFileReplacing(path, bytes);
}

Utf8 LoadCommandTemplate(TfrReport& report, const std::filesystem::path& path) {
  // A false return from LoadTemplateFile is taken to mean a missing file; every other outcome is
  // read afterwards from LastTemplateRead, so this call must come first.
  if (!LoadTemplateFile(report, path)) throw Error("cannot read the template " + PathToGbk(path) + ": no such file");
  switch (LastTemplateRead().Result) {
    case TfrReadResult::EmptyStream: throw Error("the template " + PathToGbk(path) + " is empty");
    case TfrReadResult::UnsupportedVersion:
    case TfrReadResult::Damaged: throw Error(PathToGbk(path) + " is not a report template (not one the engine can read)");
    case TfrReadResult::PasswordRefused:
      throw Error("the template " + PathToGbk(path) + " is protected by a password and was not opened");
    // Missing classes still count as loaded, like a full load; any note of an incomplete read
    // becomes the warning returned below.
    case TfrReadResult::MissingClasses:
    case TfrReadResult::Loaded: break;
  }
  return TemplateReadWarning(path);
}

void LoadCommandPrepared(TfrReport& report, const std::filesystem::path& path) {
  // Checking for a regular file first gives a missing file or a folder the plain "cannot open"
  // message instead of the damaged-report one.
  if (!std::filesystem::is_regular_file(path)) throw Error("cannot open " + PathToGbk(path));
  try {
    LoadPrepared(report, path);
  } catch (const Error& e) {
    throw Error(PathToGbk(path) + " is not a prepared report, or is damaged (" + e.message() + ")");
  }
}

std::string DumpCommandPrepared(const std::filesystem::path& path) {
  const std::string bytes = ReadCommandFile(path);
  try {
    return DumpPrepared(bytes);
  } catch (const Error& e) {
    throw Error(PathToGbk(path) + " is not a prepared report, or is damaged (" + e.message() + ")");
  }
}

Utf8 TemplateReadWarning(const std::filesystem::path& path) {
  const TfrTemplateReadNote& read = LastTemplateRead();
  // An empty Utf8 means the template was read whole.
  if (!read.Incomplete()) return {};
  return Utf8("the template " + path.string() + " is damaged (") + GbkToUtf8(read.Text()) + Utf8("); what could not be read is missing");
}

int BuildFromJson(const Options& options, const std::string& what, std::string (*build)(const std::string& json)) {
  const std::optional<std::string> output = options.Find("-o");
  // Both the operand and -o are checked before anything is read, so a bad line ends with exit 2
  // and no file is touched.
  if (options.Operands().empty() || !output) return UsageError(what + " build: a JSON file and -o FILE are needed");
  const std::string& input = options.Operands()[0];
  std::string bytes;
  try {
    bytes = build(ReadCommandFile(input));
  } catch (const Error& e) {
    // Only Error is rewrapped, with the input name converted to GBK like the other messages; any
    // other exception passes up unchanged to the command's handler.
    throw Error(Utf8ToGbk(Utf8(input + ": ")) + e.message());
  }
  WriteCommandFile(*output, bytes);
  return 0;
}

}  // namespace talven::app
