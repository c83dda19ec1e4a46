#include "base/file_name.h"

#include "base/text.h"

namespace talven {

std::filesystem::path GbkToPath(std::string_view gbk) { return std::filesystem::path(GbkToUtf8(gbk).str()); }

std::string PathToGbk(const std::filesystem::path& path) { return Utf8ToGbk(Utf8(path.string())); }

}  // namespace talven
