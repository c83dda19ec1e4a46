#include "base/file_name.h"

#include <algorithm>

#include "base/text.h"

namespace talven {

std::filesystem::path GbkToPath(std::string_view gbk) {
  // Below 0x80 both encodings are ASCII: most paths (a photo folder and a
  // candidate's number) need no conversion.
  if (std::all_of(gbk.begin(), gbk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::filesystem::path(gbk);
  return std::filesystem::path(GbkToUtf8(gbk).str());
}

std::string PathToGbk(const std::filesystem::path& path) { return Utf8ToGbk(Utf8(path.string())); }

}  // namespace talven
