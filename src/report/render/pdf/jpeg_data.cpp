#include "report/render/pdf/jpeg_data.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace talven {

namespace {

// More pixels than any photograph or scan a sheet holds: a header asking
// for more is taken as damage, and the decoding refuses it too.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

}  // namespace

JpegVerdict CheckJpeg(std::string_view jpeg, int width, int height, JpegFacts* facts) {
  const auto* p = reinterpret_cast<const unsigned char*>(jpeg.data());
  const std::size_t n = jpeg.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return JpegVerdict::Damaged;
  JpegFacts f;
  bool frame = false, passes = false;
  std::size_t i = 2;
  while (true) {
    if (i + 2 > n) return JpegVerdict::Damaged;  // cut off before its end
    if (p[i] != 0xFF) return JpegVerdict::Damaged;
    const unsigned marker = p[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xD9) break;  // the end of the image
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    if (marker == 0xD8 || marker == 0x00) return JpegVerdict::Damaged;
    if (i + 4 > n) return JpegVerdict::Damaged;
    const std::size_t length = std::size_t{p[i + 2]} << 8 | p[i + 3];
    if (length < 2 || i + 2 + length > n) return JpegVerdict::Damaged;
    const unsigned char* body = p + i + 4;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (frame || length < 8) return JpegVerdict::Damaged;
      frame = true;
      f.Height = body[1] << 8 | body[2];
      f.Width = body[3] << 8 | body[4];
      f.Components = body[5];
      if (length < 8u + 3u * f.Components || f.Width == 0 || f.Components == 0) return JpegVerdict::Damaged;
      // Lossless, hierarchical and arithmetic coding and 12-bit samples a
      // PDF does not show as they are.
      passes = marker <= 0xC2 && body[0] == 8 && (f.Components == 1 || f.Components == 3 || f.Components == 4) &&
               f.Width == width && f.Height == height && f.Height > 0 &&
               std::int64_t{f.Width} * f.Height <= kMaxPixels;
    } else if (marker == 0xEE && length >= 7 && std::memcmp(body, "Adobe", 5) == 0) {
      f.Adobe = true;
    }
    i += 2 + length;
    if (marker == 0xDA) {
      if (!frame) return JpegVerdict::Damaged;
      // The coded data of the scan runs to the next marker: 0xFF is
      // followed by a stuffed zero, a restart marker or fill bytes within
      // it.
      while (true) {
        const void* ff = std::memchr(p + i, 0xFF, n - i);
        if (ff == nullptr) return JpegVerdict::Damaged;
        i = static_cast<std::size_t>(static_cast<const unsigned char*>(ff) - p);
        std::size_t k = i + 1;
        while (k < n && p[k] == 0xFF) ++k;
        if (k >= n) return JpegVerdict::Damaged;
        if (p[k] == 0x00 || (p[k] >= 0xD0 && p[k] <= 0xD7)) {
          i = k + 1;
          continue;
        }
        i = k - 1;
        break;
      }
    }
  }
  if (!frame) return JpegVerdict::Damaged;
  if (!passes) return JpegVerdict::Decode;
  if (facts != nullptr) *facts = f;
  return JpegVerdict::PassesThrough;
}

bool JpegPassesThrough(std::string_view jpeg, int width, int height) {
  return CheckJpeg(jpeg, width, height) == JpegVerdict::PassesThrough;
}

}  // namespace talven
