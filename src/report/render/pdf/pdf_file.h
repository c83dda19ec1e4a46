// The inside of the PDF writer: the file's objects, written as they are
// finished, with the fonts and pictures the pages share. Used by the PDF
// document and its canvas only.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/format.h"
#include "base/text.h"
#include <vector>

#include "report/render/canvas.h"

struct libdeflate_compressor;

namespace talven {

// Appends a number as the file writes it: at most three decimals, no
// trailing zeros, no exponent.
void AppendNumber(std::string& out, double value);
// The same for a number of tenths, as AppendNumber writes tenths / 10.0,
// without formatting a double.
void AppendTenths(std::string& out, long tenths);
// The same written at out (at most kTenthsRoom bytes); the end written.
constexpr int kTenthsRoom = 24;
char* PutTenths(char* out, long tenths);

// One face as a font of the file: a Type 0 font whose character codes are
// two-byte CIDs given out in the order the glyphs are first drawn.
struct PdfFont {
  FT_Face Face = nullptr;
  std::string File;
  int Index = 0;
  int Object = 0;  // the Type 0 font
  bool Cff = false;  // outlines in CFF: CIDs are the face's glyph indices
  // By glyph index, for the glyphs met so far (0: none yet; glyph 0 is CID
  // 0): a table rather than a hash, as every glyph drawn looks itself up.
  std::vector<std::uint16_t> CidOf;
  std::vector<std::uint32_t> Glyphs;  // by CID (CID 0: .notdef)
  std::vector<char32_t> Unicode;      // by CID
  std::vector<int> Widths;            // by CID, thousandths of an em
};

class PdfFile {
 public:
  PdfFile();
  ~PdfFile();
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  // Starts the file on the stream.
  void Open(std::ostream& out);
  // Whether a write failed.
  bool Failed() const { return failed_; }
  // Flushes and leaves the stream; false when something could not be written.
  bool Close();

  // A number for an object written later.
  int Reserve();
  void BeginObject(int number);
  void EndObject() { Write("endobj\n"); }
  void Write(std::string_view data);
  // How a stream is compressed: not at all (JPEG data), as a page's
  // content (fast, written for every page), or harder for what the file
  // holds once (maps, pictures); Packed: the data is compressed already
  // (Pack).
  enum class Packing { None, Content, Once, Packed };
  // A font program compressed as Packing::Content compresses (it is large,
  // and a harder level gains it little).
  std::string Pack(std::string_view data);
  // A stream object; the dictionary entries (without << >>) precede the
  // length.
  void WriteStream(int number, std::string_view entries, std::string_view data, Packing packing);

  // The font of the file for a face (file and index of a collection), made
  // on first use.
  int FontFor(const std::string& file, int index);
  PdfFont& Font(int slot) { return *fonts_[slot]; }
  // The number of a glyph of the font (its index in the font's lists), and
  // the character it stands for. Its code in a content stream is the
  // number, or for CFF outlines the glyph index.
  std::uint16_t Cid(int slot, std::uint32_t glyph, char32_t unicode) {
    // Inline for a glyph met before with its character known: nearly every
    // glyph drawn.
    const PdfFont& font = *fonts_[static_cast<std::size_t>(slot)];
    if (glyph < font.CidOf.size()) {
      const std::uint16_t known = font.CidOf[glyph];
      if (known != 0 && font.Unicode[known] != 0) return known;
    }
    return NewCid(slot, glyph, unicode);
  }

  // The image object of JPEG data that passes through (written once for
  // the file).
  int JpegImage(std::string_view jpeg, int width, int height, int components, bool adobe);
  // The image object of a picture (written once for the file); 0 for an
  // empty one.
  int PixelImage(const CanvasImage& image);

  // The object of a resource dictionary, written the first time a page
  // uses it.
  int Resources(const std::string& dictionary);
  // Records a page object written.
  void AddPage(int object) { pages_.push_back(object); }
  // Writes the fonts, the page tree, the catalogue, the information (title,
  // creation date) and the cross-reference table.
  void Finish(const Utf8& title);

 private:
  std::uint16_t NewCid(int slot, std::uint32_t glyph, char32_t unicode);
  void WriteFont(PdfFont& font);

  std::ostream* out_ = nullptr;
  std::uint64_t offset_ = 0;
  bool failed_ = false;
  std::vector<std::uint64_t> offsets_{0};
  std::vector<int> pages_;
  int pagesObject_ = 0;
  libdeflate_compressor* content_ = nullptr;
  libdeflate_compressor* once_ = nullptr;
  std::string packed_;

  std::vector<std::unique_ptr<PdfFont>> fonts_;
  std::map<std::pair<std::string, int>, int> fontSlots_;
  int lastSlot_ = -1;  // the font FontFor found last
  // Pictures are told apart by their length and a few samples of their
  // bytes (the whole of each is compared only when these agree): hashing
  // every byte of every photograph cost more than writing them.
  struct DataHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view data) const {
      constexpr std::size_t kSample = 64;
      if (data.size() <= 4 * kSample) return std::hash<std::string_view>{}(data);
      std::size_t h = data.size();
      for (std::size_t at : {data.size() / 4, data.size() / 2, data.size() * 3 / 4, data.size() - kSample})
        h = h * 1099511628211ull ^ std::hash<std::string_view>{}(data.substr(at, kSample));
      return h;
    }
  };
  // A photograph written once is known again by its fingerprint: its
  // length, the samples above, and two checksums of all its bytes (cheap
  // next to writing them), not by a copy of it: a photo sheet's pictures
  // would otherwise all stay in memory until the file is closed.
  struct JpegKey {
    std::uint64_t size = 0, samples = 0;
    std::uint32_t crc = 0, adler = 0;
    bool operator==(const JpegKey&) const = default;
  };
  struct JpegKeyHash {
    std::size_t operator()(const JpegKey& k) const { return k.samples ^ (std::size_t{k.crc} << 32 | k.adler); }
  };
  std::unordered_map<JpegKey, int, JpegKeyHash> jpegs_;
  std::unordered_map<std::string, int, DataHash, std::equal_to<>> images_;
  std::unordered_map<std::string, int> resources_;

 public:
  // The page tree's object: the parent of every page.
  int PagesObject() const { return pagesObject_; }
};

}  // namespace talven
