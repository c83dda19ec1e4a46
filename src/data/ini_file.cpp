/*
 * Reads and rewrites ini files one key at a time, loading the whole file on every call. Load turns
 * the bytes into GBK lines and records the encoding, byte-order mark and line ends. ReadString and
 * WriteString scan those lines with SectionOf and KeyOf. WriteString edits the list, and Save
 * restores the same encoding, mark and line ends before replacing the file. Nothing is kept
 * between calls.
 */
#include "data/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "base/error.h"
#include "base/file_name.h"
#include "base/file_replace.h"
#include "base/format.h"
#include "base/text.h"

namespace talven {
namespace {

struct Contents {
  std::vector<std::string> lines;  // GBK, without line ends
  // Starts true so that a file that does not exist yet is written as UTF-8.
  bool utf8 = true;
  bool bom = false;
  bool crlf = false;
  bool exists = false;
};

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (c < 0x80)
      n = 0;
    else if (c >= 0xC2 && c <= 0xDF)
      n = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      n = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 3;
    else
      return false;
    // A lead byte whose continuation bytes would run past the end fails. Example: E4 B8 as a whole
    // two-byte text gives n = 2 and 0 + 2 >= 2.
    if (i + n >= s.size() && n > 0) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

Contents Load(const std::filesystem::path& fileName) {
  Contents c;
  std::ifstream in(fileName, std::ios::binary);
  // A file that cannot be opened yields no lines and exists false, so every key reads as missing.
  if (!in) return c;
  c.exists = true;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string bytes = buffer.str();
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    c.bom = true;
    bytes.erase(0, 3);
  }
  // ASCII reads the same either way; new text then goes in as UTF-8.
  c.utf8 = IsValidUtf8(bytes);
  std::string text = c.utf8 ? Utf8ToGbk(Utf8(bytes)) : bytes;
  c.crlf = text.find("\r\n") != std::string::npos;
  std::size_t start = 0;
  // A final line end adds no empty line: "a\nb\n" gives the lines a and b.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    c.lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return c;
}

// The section name of a "[name]" line.
std::optional<std::string> SectionOf(const std::string& line) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  std::size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// The key and value of a "key=value" line.
bool KeyOf(const std::string& line, std::string& key, std::string& value) {
  std::string t = TrimLeft(line);
  if (t.empty() || t[0] == ';') return false;
  std::size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  // Only a value quoted at both ends loses one pair of quotes, and a lone quote stays.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return true;
}

[[noreturn]] void CannotWrite(const std::filesystem::path& fileName) {
  throw Error(Format("Unable to write to %s", {PathToGbk(fileName)}));
}

void Save(const std::filesystem::path& fileName, const Contents& c) {
  std::string text;
  const char* eol = c.crlf ? "\r\n" : "\n";
  for (const std::string& line : c.lines) text += line + eol;
  std::string bytes = c.utf8 ? GbkToUtf8(text).str() : text;
  if (c.bom) bytes.insert(0, "\xEF\xBB\xBF");

  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = fileName;
  if (fs::symlink_status(target, ec).type() == fs::file_type::symlink) {
    target = fs::canonical(target, ec);  // the file the link names is the one to replace
    if (ec) CannotWrite(fileName);
  }
  struct stat st {};
  // A file that may not be written is not replaced behind its back.
  if (::stat(target.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0))
    CannotWrite(fileName);
  // A file that does not exist passes the check above. Any failure of the replacement is reported
  // under the name the caller gave, not the link's target.
  try {
    WriteFileReplacing(target.string(), bytes);
  } catch (const Error&) {
    CannotWrite(fileName);
  }
}

}  // namespace

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  Contents c = Load(fileName_);
  bool inSection = false;
  for (const std::string& line : c.lines) {
    // Every header resets inSection, so a key is also found in a later section of the same name,
    // whereas WriteString stops at the first.
    if (auto name = SectionOf(line)) {
      inSection = SameText(*name, section);
      continue;
    }
    std::string k, v;
    if (inSection && KeyOf(line, k, v) && SameText(k, key)) return v;
  }
  return std::string(fallback);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Contents c = Load(fileName_);
  const std::string entry = std::string(key) + "=" + std::string(value);
  bool inSection = false, found = false;
  std::size_t insertAt = std::string::npos;  // after the section's last entry
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    if (auto name = SectionOf(c.lines[i])) {
      if (inSection) break;  // the key goes at the end of the first matching section
      inSection = SameText(*name, section);
      // insertAt starts right after the header, so an empty section gets the key as its first
      // line.
      if (inSection) insertAt = i + 1;
      continue;
    }
    if (!inSection) continue;
    std::string k, v;
    if (KeyOf(c.lines[i], k, v) && SameText(k, key)) {
      // The key keeps its spelling from the file. The new value goes in unquoted, without the old
      // line's spacing.
      c.lines[i] = k + "=" + std::string(value);
      found = true;
      break;
    }
    // Comment lines count as non-blank, but blank lines do not move insertAt. A new key therefore
    // lands before the blank lines that separate the next section.
    if (!Trim(c.lines[i]).empty()) insertAt = i + 1;
  }
  if (!found) {
    if (insertAt != std::string::npos) {
      c.lines.insert(c.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    } else {
      // A missing section is appended after one blank line, unless the file is empty or already
      // ends with a blank line.
      if (!c.lines.empty() && !Trim(c.lines.back()).empty()) c.lines.emplace_back();
      std::string header(1, '[');
      header.append(section).push_back(']');
      c.lines.push_back(std::move(header));
      c.lines.push_back(entry);
    }
  }
  Save(fileName_, c);
}

}  // namespace talven
