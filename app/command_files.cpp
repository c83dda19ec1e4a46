#include "app/command_files.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "base/error.h"
#include "base/file_replace.h"
#include "base/text.h"

namespace talven::app {

std::string ReadCommandFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(Utf8ToGbk("cannot open " + path));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteCommandFile(const std::string& path, const std::string& bytes) {
  WriteFileReplacing(path, bytes);
}

int BuildFromJson(const Options& options, const std::string& what, std::string (*build)(const std::string& json)) {
  const std::optional<std::string> output = options.Find("-o");
  if (options.Operands().empty() || !output) return UsageError(what + " build: a JSON file and -o FILE are needed");
  WriteCommandFile(*output, build(ReadCommandFile(options.Operands()[0])));
  return 0;
}

}  // namespace talven::app
