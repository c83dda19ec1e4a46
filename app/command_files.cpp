#include "app/command_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "base/error.h"
#include "base/file_replace.h"
#include "base/text.h"
#include "report/model/report.h"
#include "report/pages/prepared_pages.h"
#include "report/pages/prepared_text_form.h"
#include "report/template/template.h"

namespace talven::app {

std::string ReadCommandFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(Utf8ToGbk("cannot open " + path));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteCommandFile(const std::string& path, const std::string& bytes) {
  WriteFileReplacing(path, bytes);
}

std::string LoadCommandTemplate(TfrReport& report, const std::string& path) {
  if (!LoadTemplateFile(report, Utf8ToGbk(path))) throw Error(Utf8ToGbk("cannot read the template " + path + ": no such file"));
  switch (LastTemplateRead().Result) {
    case TfrReadResult::EmptyStream: throw Error(Utf8ToGbk("the template " + path + " is empty"));
    case TfrReadResult::UnsupportedVersion:
    case TfrReadResult::Damaged: throw Error(Utf8ToGbk(path + " is not a report template (not one the engine can read)"));
    case TfrReadResult::PasswordRefused:
      throw Error(Utf8ToGbk("the template " + path + " is protected by a password and was not opened"));
    case TfrReadResult::MissingClasses:
    case TfrReadResult::Loaded: break;
  }
  return TemplateReadWarning(path);
}

void LoadCommandPrepared(TfrReport& report, const std::string& path) {
  if (!std::filesystem::is_regular_file(std::filesystem::path(path))) throw Error(Utf8ToGbk("cannot open " + path));
  try {
    LoadPrepared(report, Utf8ToGbk(path));
  } catch (const Error& e) {
    throw Error(Utf8ToGbk(path + " is not a prepared report, or is damaged (") + e.message() + ")");
  }
}

std::string DumpCommandPrepared(const std::string& path) {
  const std::string bytes = ReadCommandFile(path);
  try {
    return DumpPrepared(bytes);
  } catch (const Error& e) {
    throw Error(Utf8ToGbk(path + " is not a prepared report, or is damaged (") + e.message() + ")");
  }
}

std::string TemplateReadWarning(const std::string& path) {
  const TfrTemplateReadNote& read = LastTemplateRead();
  if (!read.Incomplete()) return {};
  return "the template " + path + " is damaged (" + GbkToUtf8(read.Text()) + "); what could not be read is missing";
}

int BuildFromJson(const Options& options, const std::string& what, std::string (*build)(const std::string& json)) {
  const std::optional<std::string> output = options.Find("-o");
  if (options.Operands().empty() || !output) return UsageError(what + " build: a JSON file and -o FILE are needed");
  const std::string& input = options.Operands()[0];
  std::string bytes;
  try {
    bytes = build(ReadCommandFile(input));
  } catch (const Error& e) {
    throw Error(Utf8ToGbk(input + ": ") + e.message());
  }
  WriteCommandFile(*output, bytes);
  return 0;
}

}  // namespace talven::app
