// The fonts of a PDF file: every face drawn with is embedded once, as a
// subset made by HarfBuzz, with the widths of its glyphs and a map from its
// glyphs back to their characters.
#include <ft2build.h>
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-subset.h>
#include <hb.h>

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "base/error.h"
#include "report/render/font_faces.h"
#include "report/render/pdf/pdf_file.h"

namespace talven {

namespace {

// Tables a PDF reader never looks at: dropping them keeps the subsets small
// and spares the subsetter the layout closure.
constexpr hb_tag_t kDropped[] = {
    HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'), HB_TAG('B', 'A', 'S', 'E'),
    HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'), HB_TAG('k', 'e', 'r', 'n'), HB_TAG('m', 'o', 'r', 'x'),
    HB_TAG('m', 'o', 'r', 't'), HB_TAG('k', 'e', 'r', 'x'), HB_TAG('E', 'B', 'D', 'T'), HB_TAG('E', 'B', 'L', 'C'),
    HB_TAG('E', 'B', 'S', 'C'), HB_TAG('C', 'B', 'D', 'T'), HB_TAG('C', 'B', 'L', 'C'), HB_TAG('s', 'b', 'i', 'x'),
    HB_TAG('S', 'V', 'G', ' '), HB_TAG('C', 'O', 'L', 'R'), HB_TAG('C', 'P', 'A', 'L'), HB_TAG('D', 'S', 'I', 'G'),
    HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x'), HB_TAG('V', 'O', 'R', 'G'), HB_TAG('h', 'd', 'm', 'x'),
    HB_TAG('L', 'T', 'S', 'H'), HB_TAG('V', 'D', 'M', 'X'), HB_TAG('g', 'a', 's', 'p'), HB_TAG('m', 'e', 't', 'a'),
    HB_TAG('n', 'a', 'm', 'e'), HB_TAG('P', 'C', 'L', 'T'), HB_TAG('f', 'e', 'a', 't'), HB_TAG('t', 'r', 'a', 'k'),
};

// The name of a subset: six capitals from the glyphs it holds, then the
// face's PostScript name.
std::string SubsetName(const PdfFont& font) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint32_t g : font.Glyphs) h = (h ^ g) * 1099511628211ull;
  h ^= std::hash<std::string>{}(font.File) + font.Index;
  std::string name;
  for (int i = 0; i < 6; ++i, h /= 26) name += static_cast<char>('A' + h % 26);
  name += '+';
  const char* ps = FT_Get_Postscript_Name(font.Face);
  std::string base = ps != nullptr ? ps : font.Face->family_name != nullptr ? font.Face->family_name : "Font";
  for (char c : base)
    if (c > ' ' && c < 0x7F && std::strchr("()<>[]{}/%#", c) == nullptr) name += c;
  return name;
}

std::string Reference(int object) {
  std::string r;
  AppendInt(r, object);
  return r + " 0 R";
}

// The map from CIDs back to text: bfchar entries, a hundred to a block.
std::string ToUnicodeMap(const PdfFont& font) {
  static const char digits[] = "0123456789ABCDEF";
  auto hex = [&](std::string& out, unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
  };
  std::string out =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)"
      "/Supplement 0>>def\n/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000><FFFF>\n"
      "endcodespacerange\n";
  std::vector<std::pair<unsigned, char32_t>> entries;
  for (std::size_t cid = 0; cid < font.Unicode.size(); ++cid) {
    const unsigned code = font.Cff ? font.Glyphs[cid] : static_cast<unsigned>(cid);
    if (font.Unicode[cid] != 0) entries.emplace_back(code, font.Unicode[cid]);
  }
  std::sort(entries.begin(), entries.end());
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
    AppendInt(out, static_cast<std::int64_t>(n));
    out += " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k) {
      out += '<';
      hex(out, entries[k].first);
      out += "><";
      char32_t cp = entries[k].second;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        hex(out, 0xD800 | (cp >> 10));
        hex(out, 0xDC00 | (cp & 0x3FF));
      } else {
        hex(out, cp);
      }
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
  return out;
}

// The subset of a font with the given glyphs, their numbers kept for CFF
// outlines (whose CIDs are the glyph numbers), renumbered otherwise; and the
// subset's number of each of those glyphs.
std::string SubsetProgram(const PdfFont& font, const std::vector<std::uint32_t>& kept,
                          std::vector<std::uint16_t>& newGlyph) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(font.File.c_str());
  if (blob == nullptr) throw Error("Cannot read font file \"" + font.File + "\"");
  hb_face_t* whole = hb_face_create(blob, static_cast<unsigned>(font.Index));
  hb_blob_destroy(blob);
  // The subsetter sees the face without its character map: a CID font
  // reaches its glyphs by number, and the map of a large CJK face (and its
  // variation sequences, which pull in glyphs nobody drew) cost more than
  // the whole subset besides.
  hb_face_t* face = hb_face_create_for_tables(
      [](hb_face_t*, hb_tag_t tag, void* data) -> hb_blob_t* {
        if (tag == HB_TAG('c', 'm', 'a', 'p') || std::find(std::begin(kDropped), std::end(kDropped), tag) != std::end(kDropped))
          return nullptr;
        return hb_face_reference_table(static_cast<hb_face_t*>(data), tag);
      },
      whole, [](void* data) { hb_face_destroy(static_cast<hb_face_t*>(data)); });
  hb_face_set_index(face, static_cast<unsigned>(font.Index));
  hb_face_set_upem(face, hb_face_get_upem(whole));
  hb_face_set_glyph_count(face, hb_face_get_glyph_count(whole));
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  for (std::uint32_t g : kept) hb_set_add(glyphs, g);
  hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t tag : kDropped) hb_set_add(dropped, tag);
  hb_subset_input_set_flags(input, font.Cff ? HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_RETAIN_GIDS
                                            : HB_SUBSET_FLAGS_NO_HINTING);
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face, input);
  hb_face_t* subset = plan != nullptr ? hb_subset_plan_execute_or_fail(plan) : nullptr;
  hb_blob_t* data = subset != nullptr ? hb_face_reference_blob(subset) : nullptr;
  unsigned length = 0;
  const char* bytes = data != nullptr ? hb_blob_get_data(data, &length) : nullptr;
  newGlyph.assign(kept.size(), 0);
  if (plan != nullptr) {
    const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const hb_codepoint_t g = hb_map_get(map, kept[i]);
      newGlyph[i] = g == HB_MAP_VALUE_INVALID ? 0 : static_cast<std::uint16_t>(g);
    }
  }
  std::string program(bytes != nullptr ? bytes : "", length);
  hb_blob_destroy(data);
  hb_face_destroy(subset);
  hb_subset_plan_destroy(plan);
  hb_subset_input_destroy(input);
  hb_face_destroy(face);
  if (program.empty()) throw Error("Cannot embed font \"" + font.File + "\"");
  return program;
}

// A subset as the files embed it: its glyphs (in ascending order), the font
// program compressed, its length before, and the subset's number of each
// glyph.
struct MadeSubset {
  std::vector<std::uint32_t> glyphs;
  std::string packed;
  std::size_t length = 0;
  std::vector<std::uint16_t> newGlyph;

  // Whether it holds every glyph of the list.
  bool Holds(const std::vector<std::uint32_t>& list) const {
    for (std::uint32_t g : list)
      if (!std::binary_search(glyphs.begin(), glyphs.end(), g)) return false;
    return true;
  }
  std::uint16_t NewGlyph(std::uint32_t g) const {
    const auto it = std::lower_bound(glyphs.begin(), glyphs.end(), g);
    return it != glyphs.end() && *it == g ? newGlyph[static_cast<std::size_t>(it - glyphs.begin())] : 0;
  }
};

// The subset this process made last for each face. A worker of a batch
// writes file after file with the same faces, whose glyphs differ only by
// the names: a file whose glyphs the face's subset holds embeds that subset
// as it is (made and compressed once), and a file with glyphs beyond it
// makes the subset of both, while that stays within twice the file's own
// glyphs and kSharedGlyphs (a file then carries some glyphs it does not
// draw; beyond that, its own glyphs only).
class SubsetCache {
 public:
  struct Face {
    std::string file;
    int index = 0;
    bool cff = false;
    auto operator<=>(const Face&) const = default;
  };
  static constexpr std::size_t kSharedGlyphs = 4096;

  std::shared_ptr<const MadeSubset> Find(const Face& face) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = made_.find(face);
    return it == made_.end() ? nullptr : it->second;
  }
  void Keep(const Face& face, std::shared_ptr<const MadeSubset> subset) {
    std::lock_guard<std::mutex> lock(mutex_);
    made_[face] = std::move(subset);
  }

 private:
  std::mutex mutex_;
  std::map<Face, std::shared_ptr<const MadeSubset>> made_;
};

SubsetCache& Subsets() {
  static SubsetCache cache;
  return cache;
}

}  // namespace

int PdfFile::FontFor(const std::string& file, int index) {
  // Runs of text mostly keep to the face before: it is found without a
  // key made of the file's name.
  if (lastSlot_ >= 0) {
    const PdfFont& last = *fonts_[static_cast<std::size_t>(lastSlot_)];
    if (last.Index == index && last.File == file) return lastSlot_;
  }
  auto found = fontSlots_.find({file, index});
  if (found != fontSlots_.end()) return lastSlot_ = found->second;
  FT_Face face = OpenFace(file, index);
  if (face == nullptr) return -1;
  auto font = std::make_unique<PdfFont>();
  font->Face = face;
  font->File = file;
  font->Index = index;
  font->Object = Reserve();
  FT_ULong length = 0;  // no glyf table: CFF outlines
  font->Cff = FT_Load_Sfnt_Table(face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &length) != 0;
  // CID 0 is the missing glyph.
  font->Glyphs.push_back(0);
  font->Unicode.push_back(0);
  FT_Fixed advance = 0;
  FT_Get_Advance(face, 0, FT_LOAD_NO_SCALE, &advance);
  font->Widths.push_back(static_cast<int>(std::lround(advance * 1000.0 / face->units_per_EM)));
  font->CidOf.assign(static_cast<std::size_t>(std::max<FT_Long>(face->num_glyphs, 1)), 0);
  fonts_.push_back(std::move(font));
  const int slot = static_cast<int>(fonts_.size() - 1);
  fontSlots_.emplace(std::make_pair(file, index), slot);
  return lastSlot_ = slot;
}

std::uint16_t PdfFile::NewCid(int slot, std::uint32_t glyph, char32_t unicode) {
  PdfFont& font = *fonts_[slot];
  // Glyph indices are 16-bit in every face format.
  if (glyph > 0xFFFF) return 0;
  if (glyph >= font.CidOf.size()) font.CidOf.resize(std::size_t{glyph} + 1, 0);
  std::uint16_t& known = font.CidOf[glyph];
  if (known != 0 || glyph == 0) {
    if (font.Unicode[known] == 0) font.Unicode[known] = unicode;
    return known;
  }
  const auto cid = static_cast<std::uint16_t>(font.Glyphs.size());
  if (font.Glyphs.size() >= 0xFFFF) return 0;
  known = cid;
  font.Glyphs.push_back(glyph);
  font.Unicode.push_back(unicode);
  FT_Fixed advance = 0;
  FT_Get_Advance(font.Face, glyph, FT_LOAD_NO_SCALE, &advance);
  font.Widths.push_back(static_cast<int>(std::lround(advance * 1000.0 / font.Face->units_per_EM)));
  return cid;
}

std::string PdfFile::Pack(std::string_view data) {
  std::string packed(libdeflate_zlib_compress_bound(content_, data.size()), '\0');
  packed.resize(libdeflate_zlib_compress(content_, data.data(), data.size(), packed.data(), packed.size()));
  return packed;
}

void PdfFile::WriteFont(PdfFont& font) {
  const SubsetCache::Face face{font.File, font.Index, font.Cff};
  std::shared_ptr<const MadeSubset> made = Subsets().Find(face);
  if (!made || !made->Holds(font.Glyphs)) {
    std::vector<std::uint32_t> own = font.Glyphs;
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    auto subset = std::make_shared<MadeSubset>();
    if (made) std::set_union(own.begin(), own.end(), made->glyphs.begin(), made->glyphs.end(),
                             std::back_inserter(subset->glyphs));
    if (!made || subset->glyphs.size() > std::min(2 * own.size(), SubsetCache::kSharedGlyphs))
      subset->glyphs = std::move(own);
    const std::string program = SubsetProgram(font, subset->glyphs, subset->newGlyph);
    subset->length = program.size();
    subset->packed = Pack(program);
    made = subset;
    Subsets().Keep(face, std::move(subset));
  }
  std::vector<std::uint16_t> newGlyph(font.Glyphs.size());
  for (std::size_t cid = 0; cid < font.Glyphs.size(); ++cid) newGlyph[cid] = made->NewGlyph(font.Glyphs[cid]);

  const std::string name = SubsetName(font);
  const int fontFile = Reserve(), descriptor = Reserve(), cidFont = Reserve(), toUnicode = Reserve();
  const int cidToGid = font.Cff ? 0 : Reserve();
  WriteStream(fontFile, font.Cff ? "/Subtype/OpenType" : "/Length1 " + std::to_string(made->length), made->packed,
              Packing::Packed);

  const double em = font.Face->units_per_EM;
  auto scaled = [&](long v) { return static_cast<std::int64_t>(std::lround(v * 1000.0 / em)); };
  std::string out = "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[";
  AppendInt(out, scaled(font.Face->bbox.xMin));
  out += ' ';
  AppendInt(out, scaled(font.Face->bbox.yMin));
  out += ' ';
  AppendInt(out, scaled(font.Face->bbox.xMax));
  out += ' ';
  AppendInt(out, scaled(font.Face->bbox.yMax));
  out += "]/ItalicAngle 0/Ascent ";
  AppendInt(out, scaled(font.Face->ascender));
  out += "/Descent ";
  AppendInt(out, scaled(font.Face->descender));
  out += "/CapHeight ";
  AppendInt(out, scaled(font.Face->ascender));
  out += "/StemV 80";
  out += font.Cff ? "/FontFile3 " : "/FontFile2 ";
  out += Reference(fontFile);
  out += ">>\n";
  BeginObject(descriptor);
  Write(out);
  EndObject();

  // The widths, by runs of consecutive CIDs.
  std::vector<std::pair<unsigned, int>> widths;
  for (std::size_t cid = 0; cid < font.Glyphs.size(); ++cid)
    widths.emplace_back(font.Cff ? font.Glyphs[cid] : static_cast<unsigned>(cid), font.Widths[cid]);
  std::sort(widths.begin(), widths.end());
  out = "<</Type/Font/Subtype/";
  out += font.Cff ? "CIDFontType0" : "CIDFontType2";
  out += "/BaseFont/" + name + "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
  out += Reference(descriptor);
  out += "/W[";
  for (std::size_t i = 0; i < widths.size();) {
    std::size_t j = i + 1;
    while (j < widths.size() && widths[j].first == widths[j - 1].first + 1) ++j;
    AppendInt(out, widths[i].first);
    out += '[';
    for (std::size_t k = i; k < j; ++k) {
      if (k > i) out += ' ';
      AppendInt(out, widths[k].second);
    }
    out += ']';
    i = j;
  }
  out += ']';
  if (!font.Cff) {
    out += "/CIDToGIDMap ";
    out += Reference(cidToGid);
  }
  out += ">>\n";
  BeginObject(cidFont);
  Write(out);
  EndObject();

  if (!font.Cff) {
    std::string map(newGlyph.size() * 2, '\0');
    for (std::size_t cid = 0; cid < newGlyph.size(); ++cid) {
      map[cid * 2] = static_cast<char>(newGlyph[cid] >> 8);
      map[cid * 2 + 1] = static_cast<char>(newGlyph[cid] & 0xFF);
    }
    WriteStream(cidToGid, "", map, Packing::Once);
  }
  WriteStream(toUnicode, "", ToUnicodeMap(font), Packing::Once);

  out = "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts[" +
        Reference(cidFont) + "]/ToUnicode " + Reference(toUnicode) + ">>\n";
  BeginObject(font.Object);
  Write(out);
  EndObject();
}

}  // namespace talven
