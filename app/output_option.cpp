/*
 * Builds the --out option of a command from the output format registry: its help text, the OUT.ext
 * usage alternatives and its completion choices. Each is filtered to the formats that serve the
 * given use. Joined walks the formats and joins one piece per serving format. Because Option holds
 * const char*, the generated texts are kept alive by Lasting.
 */
#include "app/output_option.h"

#include <deque>
#include <vector>

namespace talven::app {

namespace {

template <typename Each>
std::string Joined(TfrOutputUse use, const char* separator, Each each) {
  std::string text;
  for (const TfrOutputFormat& f : OutputFormats()) {
    if (!OutputFormatServes(f, use)) continue;
    if (!text.empty()) text += separator;
    text += each(f);
  }
  return text;
}

}  // namespace

// A deque does not move its existing elements on emplace_back, so every pointer returned earlier
// stays valid. The texts live until the program ends.
const char* Lasting(std::string text) {
  static std::deque<std::string> texts;
  return texts.emplace_back(std::move(text)).c_str();
}

std::string OutputUsage(TfrOutputUse use) {
  return Joined(use, "|", [](const TfrOutputFormat& f) { return "OUT" + f.Extension; });
}

std::string OutputNames(TfrOutputUse use, const char* separator) {
  return Joined(use, separator, [](const TfrOutputFormat& f) { return f.Name; });
}

Option OutputOption(TfrOutputUse use) {
  std::vector<std::string> items;
  for (const TfrOutputFormat& f : OutputFormats()) {
    if (!OutputFormatServes(f, use)) continue;
    std::string item = (f.Help.empty() ? f.Name : f.Help.str()) + " (" + f.Extension;
    // The OUT-1, OUT-2 naming is shown for file-per-page formats except when the use is
    // TemplatePage.
    if (use != TfrOutputUse::TemplatePage && f.FilePerPage)
      item += " a page: OUT-1" + f.Extension + ", OUT-2" + f.Extension + " …";
    items.push_back(item + ")");
  }
  std::string help = "the file to write, by its extension:";
  // A comma follows every item but the last two, and "or" precedes the last. Items a, b, c give
  // "a," "b" "or c"; two items give "a" "or b".
  for (std::size_t i = 0; i < items.size(); ++i)
    help += "\n" + std::string(i > 0 && i + 1 == items.size() ? "or " : "") + items[i] +
            (i + 2 < items.size() ? "," : "");
  // The formats' names serve as the completion choices of the file.
  return {"--out", "FILE", Lasting(std::move(help)), OptionKind::Value, Completion::File,
          Lasting(OutputNames(use))};
}

}  // namespace talven::app
