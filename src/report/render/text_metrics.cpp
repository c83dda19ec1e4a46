/*
 * Fills in FaceSet's lazily allocated glyph tables and sums a text's advances in 1/64 pixel into a
 * whole-pixel width. It also provides fixed-width metrics in which each byte is one unit.
 */
#include "report/render/text_metrics.h"

#include <algorithm>

#include "base/text.h"

namespace talven {

void FaceSet::NewBlock(unsigned block) const {
  auto glyphs = std::make_unique<std::array<Glyph, 256>>();
  // Every slot starts unresolved, so Lookup resolves each code the first time it is met.
  glyphs->fill(Glyph{0, 0, kUnresolved});
  blocks_[block] = std::move(glyphs);
}

const FaceSet::Glyph& FaceSet::LookupFourByte(std::uint32_t code) const {
  auto it = fourByte_.find(code);
  // A four-byte code is resolved once and kept. Map entries don't move, so the returned reference
  // stays valid.
  if (it == fourByte_.end()) it = fourByte_.emplace(code, Resolve(code)).first;
  return it->second;
}

std::int64_t FontMeasure::Width64(std::string_view text, int* chars) const {
  std::int64_t sum = 0;
  int count = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++count) {
    std::size_t len = 1;
    const std::uint32_t code = CharCodeAt(text, i, &len);
    // A one-byte result on a lead byte is a double-byte character cut short, and it is measured as
    // a lone lead.
    sum += len == 1 && IsLeadByte(text[i]) ? LoneLead64() : Advance64(code);
    i += len;
  }
  if (chars) *chars = count;
  return sum;
}

int TextWidthOf(const FontMeasure& measure, std::string_view text, int charExtra) {
  int chars = 0;
  const std::int64_t w = measure.Width64(text, &chars);
  return TextWidthOf(w, chars, charExtra);
}

int TextWidthOf(std::int64_t w, int chars, int charExtra) {
  // Halves round away from zero: 96/64 (1.5) gives 2 and -96 gives -2. The spacing is added after
  // rounding, charExtra once per character.
  const std::int64_t rounded = w >= 0 ? (w + 32) >> 6 : -((-w + 32) >> 6);
  // A damaged character spacing can make any width: it saturates, with room
  // left for the positions the layout adds to it.
  constexpr std::int64_t kWidest = 1 << 30;
  return static_cast<int>(std::clamp(rounded + std::int64_t{charExtra} * chars, -kWidest, kWidest));
}

namespace {

// Every byte one unit: a double-byte character two, a four-byte one four.
class FixedFaceSet : public FaceSet {
 public:
  FixedFaceSet() {
    faces_.push_back(FaceInfo{Utf8("fixed"), "", 0, false, false});
    unitsPerEm_ = 1;
    loneLead_ = 1;
  }

 protected:
  Glyph Resolve(std::uint32_t code) const override {
    // Units are the code's byte count: 4 above 0xFFFF, 2 above 0xFF, otherwise 1. The code doubles
    // as the glyph index.
    return Glyph{code, code > 0xFFFF ? 4 : code > 0xFF ? 2 : 1, 0};
  }
};

}  // namespace

FixedTextMetrics::FixedTextMetrics(int byteWidth) : byteWidth_(byteWidth), faces_(std::make_unique<FixedFaceSet>()) {}

const FontMeasure& FixedTextMetrics::MeasureFor(const CanvasFont&, int pixelHeight) {
  // Measures are shared per pixel height; the font is not looked at.
  for (const auto& m : measures_)
    if (m->PixelHeight() == pixelHeight) return *m;
  // At 20 pixels the ascent is 20 × 64 × 4/5 = 1024 (16 pixels) and the descent 256 (4 pixels).
  // Each unit is byteWidth × 64 in 1/64 pixel.
  const auto ascent = static_cast<std::int32_t>(std::int64_t{pixelHeight} * 64 * 4 / 5);
  measures_.push_back(std::make_unique<FontMeasure>(*faces_, std::int64_t{byteWidth_} * 64, 1, pixelHeight, ascent,
                                                    static_cast<std::int32_t>(std::int64_t{pixelHeight} * 64 - ascent)));
  return *measures_.back();
}

}  // namespace talven
