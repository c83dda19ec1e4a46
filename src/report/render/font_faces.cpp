#include "report/render/font_faces.h"

#include <fontconfig/fontconfig.h>

#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "base/error.h"
#include "base/fontfaces.h"
#include "base/text.h"
#include "report/model/memo_view.h"
#include "report/render/face_cache.h"

namespace talven {

namespace {

// Advances are kept in 1/65536 em, whatever the face's own units, so that a
// character of the fallback face adds up with the others.
constexpr int kUnitsPerEm = 1 << 16;

const char* const kSongFamily = "AR PL UMing CN";

// Faces for the characters that neither a family nor the Song face has, such
// as the rarer ideographs of CJK Extensions A and B in candidates' names:
// tried in this order, each opened only when a character first needs it; one
// that is not installed is skipped. The Song-style TrueType faces of
// Hanazono come first: they cover Extensions A and B and embed as cheaply as
// the Song face, where the CFF outlines of Noto Serif CJK cost the PDF
// writer some 50 MB for a single name.
const char* const kRareFamilies[] = {"HanaMinA", "HanaMinB", "Noto Serif CJK SC"};

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw Error("FreeType cannot start");
    return lib;
  }();
  return library;
}

std::string FcText(FcPattern* p, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || value == nullptr) return {};
  return reinterpret_cast<const char*>(value);
}

bool HasFamily(FcPattern* p, const std::string& family) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &value) == FcResultMatch; ++i)
    if (SameText(reinterpret_cast<const char*>(value), family)) return true;
  return false;
}

bool fontconfigStarted = false;

// fontconfig with its configuration and font caches loaded, once for the
// process.
bool StartFontconfig() {
  static const bool ready = (fontconfigStarted = true, FcInit());
  return ready;
}

// fontconfig's best match for an installed family, or nothing when the match
// is another family.
bool FontconfigMatch(const std::string& family, bool bold, bool italic, FaceInfo& out) {
  if (!StartFontconfig()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  bool found = HasFamily(match, family);
  if (found) {
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcBool embolden = FcFalse;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // fontconfig reports the weight asked for when it would embolden a
    // lighter face itself.
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    FcMatrix* matrix = nullptr;
    const bool sheared = FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix != nullptr &&
                         matrix->xy != 0;
    out.Family = Utf8(family);
    out.File = FcText(match, FC_FILE);
    out.Index = index;
    out.SyntheticBold = bold && (weight < FC_WEIGHT_DEMIBOLD || embolden == FcTrue);
    out.SyntheticItalic = italic && (slant == FC_SLANT_ROMAN || sheared);
    found = !out.File.empty();
  }
  FcPatternDestroy(match);
  return found;
}

// fontconfig's answer, from the answers kept across runs when they hold it.
bool Match(const std::string& family, bool bold, bool italic, FaceInfo& out) {
  static FaceCache cache = FaceCache::ForThisProcess();
  if (const std::optional<FaceAnswer> known = cache.Find(family, bold, italic)) {
    out = known->Face;
    return known->Found;
  }
  FaceAnswer answer;
  answer.Found = FontconfigMatch(family, bold, italic, answer.Face);
  if (StartFontconfig()) cache.Record(family, bold, italic, answer);
  out = answer.Face;
  return answer.Found;
}

std::int32_t NormalizedUnits(FT_Face face, std::int64_t units) {
  const std::int64_t em = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  return static_cast<std::int32_t>((units * kUnitsPerEm * 2 + em) / (2 * em));
}

// A family's faces: the primary one and, unless it is the Song face itself,
// the Song face for the characters it lacks.
class FreeTypeFaceSet : public FaceSet {
 public:
  FreeTypeFaceSet(const FaceInfo& primary, bool bold, bool italic) : bold_(bold), italic_(italic) {
    faces_.push_back(primary);
    ft_.push_back(OpenFace(primary.File, primary.Index));
    if (!SameText(primary.Family.str(), kSongFamily)) {
      FaceInfo song = SongFace();
      song.SyntheticBold = bold;
      song.SyntheticItalic = italic;
      if (FT_Face f = OpenFace(song.File, song.Index)) {
        faces_.push_back(song);
        ft_.push_back(f);
      }
    }
    unitsPerEm_ = kUnitsPerEm;
    FT_Face face = ft_[0];
    if (face != nullptr) {
      auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
        ascender_ = NormalizedUnits(face, os2->usWinAscent);
        descender_ = NormalizedUnits(face, os2->usWinDescent);
      } else {
        ascender_ = NormalizedUnits(face, face->ascender);
        descender_ = NormalizedUnits(face, -face->descender);
      }
    } else {
      ascender_ = kUnitsPerEm * 4 / 5;
      descender_ = kUnitsPerEm / 5;
    }
    // The width of an ideograph stands for a character cut after its lead
    // byte.
    loneLead_ = Resolve(0xD2BB).Units;  // 一
    if (loneLead_ == 0) loneLead_ = kUnitsPerEm;
  }

 protected:
  Glyph Resolve(std::uint32_t code) const override {
    const char32_t cp = CharCodeToUnicode(code);
    std::size_t use = ft_.size();
    FT_UInt gi = 0;
    for (std::size_t i = 0; i < ft_.size() && use == ft_.size(); ++i) {
      if (ft_[i] == nullptr || cp == 0) continue;
      gi = FT_Get_Char_Index(ft_[i], cp);
      if (gi != 0) use = i;
    }
    // The rare-character faces, one after the other, until one has it; not
    // for private-use codes (GBK's user-defined areas fill whole blocks of
    // the table), which no face of theirs has either.
    const bool privateUse = cp >= 0xE000 && cp <= 0xF8FF;
    while (use == ft_.size() && cp >= 0x80 && !privateUse && nextRare_ < std::size(kRareFamilies)) {
      FaceInfo info;
      const char* family = kRareFamilies[nextRare_++];
      if (!Match(family, bold_, italic_, info)) continue;
      FT_Face f = OpenFace(info.File, info.Index);
      if (f == nullptr || ft_.size() >= 255) continue;
      faces_.push_back(info);
      ft_.push_back(f);
      gi = FT_Get_Char_Index(f, cp);
      if (gi != 0) use = ft_.size() - 1;
    }
    // A character that no face has is drawn as the first face's missing
    // glyph.
    if (use == ft_.size()) {
      use = 0;
      gi = 0;
      while (use < ft_.size() && ft_[use] == nullptr) ++use;
      if (use == ft_.size()) return Glyph{0, code > 0xFF ? kUnitsPerEm : kUnitsPerEm / 2, 0};
    }
    FT_Fixed advance = 0;
    FT_Get_Advance(ft_[use], gi, FT_LOAD_NO_SCALE, &advance);
    return Glyph{gi, NormalizedUnits(ft_[use], advance), static_cast<std::uint8_t>(use)};
  }

 private:
  bool bold_, italic_;
  mutable std::vector<FT_Face> ft_;
  mutable std::size_t nextRare_ = 0;
};

}  // namespace

bool FontconfigStarted() { return fontconfigStarted; }

FaceInfo ResolveFace(const std::string& family, bool bold, bool italic) {
  FaceInfo face;
  const std::string installed = InstalledFaceFor(GbkToUtf8(family).str());
  if (Match(installed, bold, italic, face)) return face;
  face = SongFace();
  face.SyntheticBold = bold;
  face.SyntheticItalic = italic;
  return face;
}

const FaceInfo& SongFace() {
  static const FaceInfo song = [] {
    FaceInfo face;
    if (!Match(kSongFamily, false, false, face)) face.Family = Utf8(kSongFamily);
    return face;
  }();
  return song;
}

FT_Face OpenFace(const std::string& file, int index) {
  static std::map<std::pair<std::string, int>, FT_Face> faces;
  if (file.empty()) return nullptr;
  auto key = std::make_pair(file, index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), file.c_str(), index, &face) != 0) face = nullptr;
  faces.emplace(key, face);
  return face;
}

const FaceSet& FaceSetFor(const CanvasFont& font) {
  // By family name, and by the face the name resolves to: the names that
  // fall back to one face (every family not installed, as a damaged
  // template may name thousands) share its set, its glyphs and its
  // measures, so that the sets grow with the faces installed, not with the
  // names asked for.
  static std::map<std::tuple<std::string, bool, bool>, const FreeTypeFaceSet*> byName;
  static std::map<std::tuple<std::string, int, std::string, bool, bool, bool, bool>, std::unique_ptr<FreeTypeFaceSet>>
      byFace;
  const bool bold = (font.Style & fsBoldBit) != 0, italic = (font.Style & fsItalicBit) != 0;
  const auto name = std::make_tuple(UpperCase(font.Name), bold, italic);
  if (auto it = byName.find(name); it != byName.end()) return *it->second;
  const FaceInfo primary = ResolveFace(font.Name, bold, italic);
  std::unique_ptr<FreeTypeFaceSet>& set = byFace[std::make_tuple(
      primary.File, primary.Index, UpperCase(primary.Family.str()), primary.SyntheticBold, primary.SyntheticItalic, bold, italic)];
  if (!set) set = std::make_unique<FreeTypeFaceSet>(primary, bold, italic);
  byName.emplace(name, set.get());
  return *set;
}

const FontMeasure& FreeTypeMetrics::MeasureFor(const CanvasFont& font, int pixelHeight) {
  static std::map<std::pair<const FaceSet*, int>, std::unique_ptr<FontMeasure>> measures;
  const FaceSet& set = FaceSetFor(font);
  auto key = std::make_pair(&set, pixelHeight);
  auto it = measures.find(key);
  if (it == measures.end()) {
    auto scale = [&](std::int64_t units) {
      return static_cast<std::int32_t>((units * pixelHeight * 64 * 2 + kUnitsPerEm) / (2 * kUnitsPerEm));
    };
    it = measures
             .emplace(key, std::make_unique<FontMeasure>(set, std::int64_t{pixelHeight} * 64, kUnitsPerEm, pixelHeight,
                                                         scale(set.AscenderUnits()), scale(set.DescenderUnits())))
             .first;
  }
  return *it->second;
}

TextMetrics& ProductionMetrics() {
  static FreeTypeMetrics metrics;
  return metrics;
}

}  // namespace talven
