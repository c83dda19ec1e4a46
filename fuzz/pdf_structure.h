// A structure check of a PDF file as the program writes it, in process and
// without a PDF library: the header, the end-of-file mark, startxref
// pointing at a cross-reference table whose every entry in use points at
// "N 0 obj" of its own number, a trailer whose /Size matches the table and
// whose /Root is an object in it, and every stream's /Length ending exactly
// at its "endstream". What a reader needs to open the file and find every
// object.
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talven::fuzz {

namespace pdf_detail {

inline void SkipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r')) ++i;
}

inline std::optional<std::uint64_t> Number(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  std::uint64_t n = 0;
  for (int digits = 0; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    if (++digits > 15) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(s[i] - '0');
  }
  return n;
}

// The number after `key` in a dictionary's text ("/Size 12"), with the
// object number of an indirect reference ("/Root 1 0 R") when `reference`.
inline std::optional<std::uint64_t> Entry(std::string_view dict, std::string_view key, bool* reference = nullptr) {
  // The key itself, not a longer one it begins (/Length of /Length1).
  std::size_t at = dict.find(key);
  while (at != std::string_view::npos && at + key.size() < dict.size() &&
         std::isalnum(static_cast<unsigned char>(dict[at + key.size()])))
    at = dict.find(key, at + 1);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + key.size();
  SkipBlanks(dict, i);
  const auto n = Number(dict, i);
  if (reference != nullptr) *reference = dict.substr(i, 4) == " 0 R";
  return n;
}

}  // namespace pdf_detail

// What is wrong with the file's structure; empty when it is sound.
inline std::string PdfStructureProblem(std::string_view pdf) {
  using namespace pdf_detail;
  if (!pdf.starts_with("%PDF-1.")) return "no %PDF-1.x header";
  std::string_view body = pdf;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  if (!body.ends_with("%%EOF")) return "no %%EOF at the end";
  const std::size_t startxref = body.rfind("startxref");
  if (startxref == std::string_view::npos) return "no startxref";
  std::size_t i = startxref + 9;
  SkipBlanks(body, i);
  const auto xref = Number(body, i);
  if (!xref || *xref >= startxref || pdf.substr(*xref, 5) != "xref\n") return "startxref does not point at xref";

  i = *xref + 5;
  const auto first = Number(pdf, i);
  if (!first || *first != 0 || i >= pdf.size() || pdf[i] != ' ') return "the xref table has no subsection 0";
  ++i;
  const auto count = Number(pdf, i);
  if (!count || *count == 0 || i >= pdf.size() || pdf[i] != '\n') return "the xref subsection has no count";
  ++i;
  if (i + *count * 20 > startxref) return "the xref table runs past startxref";
  std::vector<std::uint64_t> offsets(*count, 0);
  for (std::uint64_t n = 0; n < *count; ++n, i += 20) {
    const std::string_view entry = pdf.substr(i, 20);
    std::size_t k = 0;
    const auto offset = Number(entry, k);
    if (!offset || k != 10 || entry[10] != ' ' || entry[16] != ' ' || entry.substr(18) != " \n")
      return "xref entry " + std::to_string(n) + " is malformed";
    if (entry[17] == 'f') continue;
    if (entry[17] != 'n' || n == 0) return "xref entry " + std::to_string(n) + " has no type";
    const std::string head = std::to_string(n) + " 0 obj";
    if (*offset >= *xref || pdf.substr(*offset, head.size()) != head)
      return "xref entry " + std::to_string(n) + " does not point at its object";
    offsets[n] = *offset;
  }

  if (pdf.substr(i, 8) != "trailer\n") return "no trailer after the xref table";
  const std::string_view trailer = pdf.substr(i, startxref - i);
  if (Entry(trailer, "/Size") != *count) return "the trailer's /Size is not the table's";
  bool reference = false;
  const auto root = Entry(trailer, "/Root", &reference);
  if (!root || !reference || *root >= *count || offsets[*root] == 0) return "the trailer's /Root is no object";

  // Every object ends in endobj before the table, and a stream's data ends
  // where its /Length says.
  for (std::uint64_t n = 1; n < *count; ++n) {
    if (offsets[n] == 0) continue;
    const std::string what = "object " + std::to_string(n);
    const std::size_t end = pdf.find("endobj", offsets[n]);
    const std::size_t stream = pdf.find(">>stream", offsets[n]);
    if (end == std::string_view::npos || end > *xref) return what + " has no endobj";
    if (stream == std::string_view::npos || stream > end) continue;
    const std::string_view dict = pdf.substr(offsets[n], stream - offsets[n]);
    const auto length = Entry(dict, "/Length", &reference);
    if (!length || reference) return what + " is a stream without a direct /Length";
    std::size_t data = stream + 8;
    if (pdf.substr(data, 2) == "\r\n") data += 2;
    else if (pdf.substr(data, 1) == "\n") data += 1;
    else return what + "'s stream keyword has no end of line";
    std::size_t after = data + *length;
    if (after > *xref) return what + "'s stream runs past the table";
    if (pdf.substr(after, 1) == "\n") ++after;
    else if (pdf.substr(after, 2) == "\r\n") after += 2;
    if (pdf.substr(after, 9) != "endstream") return what + "'s /Length does not end at endstream";
    if (pdf.find("endobj", after) > *xref) return what + " has no endobj after its stream";
  }
  return {};
}

}  // namespace talven::fuzz
