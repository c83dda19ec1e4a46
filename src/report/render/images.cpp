/*
 * Decodes BMP files, bare DIBs, DIBs split across a record, and ICO icons into RGBA images, and
 * hands JPEG graphics to their own decoder. DecodeDibAt does the work for every DIB source. It
 * reads the header, chooses channel masks, palette and pixel start, expands RLE rows through
 * Unpack and converts each pixel. For icons it then applies the AND mask. Reads are checked
 * against the data length: pixels whose bytes are missing stay opaque white, and a header that
 * cannot be used gives nullopt.
 */
#include "report/render/images.h"

#include <cstdint>
#include <cstring>

#include "base/error.h"
#include "base/jpeg.h"

namespace talven {

namespace {

// More pixels than this is damage, not a picture.
constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;

// Little-endian readers; a field that runs past the data reads as 0.
std::uint32_t U32(std::string_view d, std::size_t at) {
  if (at + 4 > d.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(std::string_view d, std::size_t at) {
  if (at + 2 > d.size()) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct Mask {
  std::uint32_t bits = 0;
  int shift = 0, width = 0;
  // shift is the lowest set bit of the mask, and width is the run of set bits above it; for
  // 0x7C00, shift is 10 and width is 5.
  explicit Mask(std::uint32_t m = 0) : bits(m) {
    if (m == 0) return;
    while (((m >> shift) & 1) == 0) ++shift;
    while (shift + width < 32 && ((m >> (shift + width)) & 1)) ++width;
  }
  // Scales the channel to 0..255. With width 5 the maximum is 31, so 31 gives 255 and 16 gives
  // 16*255/31 = 131. An empty mask gives 0.
  std::uint8_t Of(std::uint32_t v) const {
    if (width == 0) return 0;
    const std::uint32_t x = (v & bits) >> shift;
    const std::uint32_t max = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    return static_cast<std::uint8_t>(x * 255 / max);
  }
};

// Expands run-length coded rows (RLE8 or RLE4) into one index per pixel,
// bottom row first.
std::vector<std::uint8_t> Unpack(std::string_view d, std::size_t at, int w, int h, bool rle4) {
  // Indices start at 0, so pixels that the codes skip or never reach take palette entry 0.
  std::vector<std::uint8_t> idx(static_cast<std::size_t>(w) * h, 0);
  int x = 0, y = 0;
  auto put = [&](std::uint8_t v) {
    // Pixels beyond the width or height are dropped rather than written into the next row.
    if (x < w && y < h) idx[static_cast<std::size_t>(y) * w + x] = v;
    ++x;
  };
  while (at + 1 < d.size() && y < h) {
    const auto n = static_cast<unsigned char>(d[at]), v = static_cast<unsigned char>(d[at + 1]);
    at += 2;
    if (n > 0) {
      // An encoded run repeats v for n pixels. In RLE4 the pixels alternate between the high and
      // low nibble, so n=3 with v=0x12 gives 1, 2, 1.
      for (int i = 0; i < n; ++i) put(rle4 ? ((i & 1) ? (v & 0xF) : (v >> 4)) : v);
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      if (at + 1 >= d.size()) break;
      x += static_cast<unsigned char>(d[at]);
      y += static_cast<unsigned char>(d[at + 1]);
      at += 2;
    } else {
      // Absolute mode: v literal pixels follow, taking v bytes in RLE8 or (v+1)/2 bytes in RLE4,
      // padded to an even count. RLE8 with v=3 reads 3 bytes and skips 4; RLE4 with v=5 also reads
      // 3 and skips 4.
      const int bytes = rle4 ? (v + 1) / 2 : v;
      for (int i = 0; i < v && at + static_cast<std::size_t>(rle4 ? i / 2 : i) < d.size(); ++i) {
        const auto b = static_cast<unsigned char>(d[at + static_cast<std::size_t>(rle4 ? i / 2 : i)]);
        put(rle4 ? ((i & 1) ? (b & 0xF) : (b >> 4)) : b);
      }
      at += static_cast<std::size_t>((bytes + 1) & ~1);
    }
  }
  return idx;
}

// header is the offset of the info header. bits is the offset of the pixels and is used only when
// haveBits is set; otherwise the pixels follow the palette. masked marks an icon image, whose
// height counts the colour rows and the AND mask together.
std::optional<CanvasImage> DecodeDibAt(std::string_view d, std::size_t header, std::size_t bits, bool haveBits,
                                       bool masked) {
  const std::uint32_t size = U32(d, header);
  int w, h, bpp;
  std::uint32_t compression = 0, colours = 0;
  std::size_t paletteEntry = 4;
  // A 12-byte core header has a 16-bit width and height and 3-byte palette entries. A header of 40
  // bytes or more must lie wholly inside the data.
  if (size == 12) {
    w = U16(d, header + 4);
    h = static_cast<std::int16_t>(U16(d, header + 6));
    bpp = U16(d, header + 10);
    paletteEntry = 3;
  } else if (size >= 40 && header + size <= d.size()) {
    w = static_cast<std::int32_t>(U32(d, header + 4));
    h = static_cast<std::int32_t>(U32(d, header + 8));
    bpp = U16(d, header + 14);
    compression = U32(d, header + 16);
    colours = U32(d, header + 32);
  } else {
    return std::nullopt;
  }
  const bool topDown = h < 0;
  if (topDown) h = -h;
  // An icon's stored height of 64 means 32 colour rows.
  if (masked) h /= 2;
  // The product is taken in 64 bits, so huge sizes are rejected before anything is allocated.
  if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > kMaxPixels) return std::nullopt;
  Mask rm(0x00FF0000), gm(0x0000FF00), bm(0x000000FF), am(0);
  std::size_t palette = header + size;
  // Compression 3 and 6 are bit-field images. For headers of 52 bytes or more the masks are read
  // inside the header at offset 40; otherwise they follow the header. A 40-byte header then moves
  // the palette past them, by 12 bytes, or 16 with an alpha mask.
  if (compression == 3 || compression == 6) {  // bit fields
    const std::size_t masks = size >= 52 ? header + 40 : header + size;
    rm = Mask(U32(d, masks));
    gm = Mask(U32(d, masks + 4));
    bm = Mask(U32(d, masks + 8));
    if (compression == 6 || size >= 56) am = Mask(U32(d, masks + 12));
    if (size == 40) palette += compression == 6 ? 16 : 12;
  } else if (bpp == 16) {
    rm = Mask(0x7C00);
    gm = Mask(0x03E0);
    bm = Mask(0x001F);
  }
  // Only compressions 0, 1 (RLE8), 2 (RLE4) and the two bit-field kinds are decoded.
  if (compression != 0 && compression != 1 && compression != 2 && compression != 3 && compression != 6)
    return std::nullopt;
  // A colour count outside 1..256 falls back to 2 to the power bpp; above 8 bpp there is no
  // palette.
  const int paletteSize = bpp <= 8 ? (colours > 0 && colours <= 256u ? static_cast<int>(colours) : 1 << bpp) : 0;
  if (!haveBits) bits = palette + static_cast<std::size_t>(paletteSize) * paletteEntry;
  // Palette entries are stored blue, green, red. An index past the palette or past the data gives
  // black.
  auto paletteColour = [&](int i, std::uint8_t* px) {
    const std::size_t at = palette + static_cast<std::size_t>(i) * paletteEntry;
    if (i >= paletteSize || at + 3 > d.size()) {
      px[0] = px[1] = px[2] = 0;
      return;
    }
    px[0] = static_cast<std::uint8_t>(d[at + 2]);
    px[1] = static_cast<std::uint8_t>(d[at + 1]);
    px[2] = static_cast<std::uint8_t>(d[at]);
  };

  CanvasImage img;
  img.Width = w;
  img.Height = h;
  img.Rgba.assign(static_cast<std::size_t>(w) * h * 4, 255);
  // Rows are padded to 4 bytes: a width of 10 at 24 bpp is 240 bits, which is (240+31)/32 = 8
  // words, or 32 bytes.
  const std::size_t stride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  std::vector<std::uint8_t> unpacked;
  if (compression == 1 || compression == 2) unpacked = Unpack(d, bits, w, h, compression == 2);
  bool anyAlpha = false;
  for (int row = 0; row < h; ++row) {
    // Rows are stored bottom up unless the image is top-down. Unpack's output is in stored order
    // too, so both read the stored row and write the mapped y.
    const int y = topDown ? row : h - 1 - row;
    std::uint8_t* out = &img.Rgba[static_cast<std::size_t>(y) * w * 4];
    const std::size_t line = bits + static_cast<std::size_t>(row) * stride;
    for (int x = 0; x < w; ++x, out += 4) {
      if (!unpacked.empty()) {
        paletteColour(unpacked[static_cast<std::size_t>(row) * w + x], out);
        continue;
      }
      if (bpp <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * bpp;
        if (line + bit / 8 >= d.size()) continue;
        const auto byte = static_cast<unsigned char>(d[line + bit / 8]);
        // The leftmost pixel is in the high bits: at 4 bpp, x=1 starts at bit 4 and is shifted
        // right by 8-4-4 = 0, which gives the low nibble.
        const int i = (byte >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
        paletteColour(i, out);
      } else if (bpp == 24) {
        const std::size_t at = line + static_cast<std::size_t>(x) * 3;
        if (at + 3 > d.size()) continue;
        out[0] = static_cast<std::uint8_t>(d[at + 2]);
        out[1] = static_cast<std::uint8_t>(d[at + 1]);
        out[2] = static_cast<std::uint8_t>(d[at]);
      } else if (bpp == 16 || bpp == 32) {
        const std::size_t at = line + static_cast<std::size_t>(x) * (bpp / 8);
        if (at + bpp / 8 > d.size()) continue;
        const std::uint32_t v = bpp == 16 ? U16(d, at) : U32(d, at);
        out[0] = rm.Of(v);
        out[1] = gm.Of(v);
        out[2] = bm.Of(v);
        // A 32-bit icon takes its top byte as alpha whatever the masks are. anyAlpha becomes true
        // only when some pixel is not fully transparent, so an icon whose alpha is all zero uses
        // its AND mask instead.
        if (bpp == 32 && masked) {
          out[3] = static_cast<std::uint8_t>(v >> 24);
          anyAlpha = anyAlpha || out[3] != 0;
        } else if (am.width > 0) {
          out[3] = am.Of(v);
          anyAlpha = true;
        }
      } else {
        return std::nullopt;
      }
    }
  }
  if (masked) {
    // The AND mask follows the colour rows: a set bit is transparent. An
    // icon with its own alpha channel keeps that instead.
    const std::size_t maskStart = bits + stride * static_cast<std::size_t>(h);
    // Mask rows hold 1 bit per pixel, padded to 4 bytes: a width of 16 needs 4 bytes, and a width
    // of 48 needs 8.
    const std::size_t maskStride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
    for (int row = 0; row < h && !anyAlpha; ++row) {
      const int y = topDown ? row : h - 1 - row;
      for (int x = 0; x < w; ++x) {
        const std::size_t at = maskStart + static_cast<std::size_t>(row) * maskStride + x / 8;
        // A mask byte past the data leaves the pixel opaque.
        const bool clear = at < d.size() && ((static_cast<unsigned char>(d[at]) >> (7 - x % 8)) & 1);
        img.Rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] = clear ? 0 : 255;
      }
    }
  } else if (!anyAlpha) {
    for (std::size_t i = 3; i < img.Rgba.size(); i += 4) img.Rgba[i] = 255;
  }
  return img;
}

// Adds an opaque alpha byte to each RGB pixel. If the pixel data is shorter than width times
// height, the remaining bytes stay 0, which is transparent black.
CanvasImage FromRgb(const RgbImage& rgb) {
  CanvasImage img;
  img.Width = rgb.width;
  img.Height = rgb.height;
  img.Rgba.resize(static_cast<std::size_t>(rgb.width) * rgb.height * 4);
  for (std::size_t i = 0, j = 0; j + 2 < rgb.pixels.size() && i + 3 < img.Rgba.size(); i += 4, j += 3) {
    img.Rgba[i] = rgb.pixels[j];
    img.Rgba[i + 1] = rgb.pixels[j + 1];
    img.Rgba[i + 2] = rgb.pixels[j + 2];
    img.Rgba[i + 3] = 255;
  }
  return img;
}

}  // namespace

std::optional<CanvasImage> DecodeBmp(std::string_view file) {
  // A BMP file starts with a 14-byte file header beginning "BM", with the pixel offset at byte 10.
  // The DIB header follows, so 26 bytes is the file header plus the smallest DIB header.
  if (file.size() < 26 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  const std::uint32_t bits = U32(file, 10);
  // A pixel offset outside the file is not used; the pixels are then taken to follow the palette.
  return DecodeDibAt(file, 14, bits, bits > 14 && bits < file.size(), false);
}

std::optional<CanvasImage> DecodeDib(std::string_view dib, bool masked) { return DecodeDibAt(dib, 0, 0, false, masked); }

std::optional<CanvasImage> DecodeDibParts(std::string_view record, std::size_t header, std::size_t bits) {
  // The header must start inside the record. A bits offset equal to the size passes this check,
  // but its reads then fall outside the data and the pixels stay white.
  if (header >= record.size() || bits > record.size()) return std::nullopt;
  return DecodeDibAt(record, header, bits, true, false);
}

std::optional<CanvasImage> DecodeIcon(std::string_view file) {
  // An ICO header holds reserved 0, type 1 and the entry count; the 16-byte entries follow at byte
  // 6.
  if (file.size() < 6 || U16(file, 0) != 0 || U16(file, 2) != 1) return std::nullopt;
  const int count = U16(file, 4);
  int best = -1;
  std::int64_t bestScore = -1;
  for (int i = 0; i < count; ++i) {
    const std::size_t e = 6 + static_cast<std::size_t>(i) * 16;
    if (e + 16 > file.size()) break;
    // A width or height byte of 0 stands for 256.
    const int w = static_cast<unsigned char>(file[e]) ? static_cast<unsigned char>(file[e]) : 256;
    const int h = static_cast<unsigned char>(file[e + 1]) ? static_cast<unsigned char>(file[e + 1]) : 256;
    // The score is area times 64 plus bit count, so area decides and depth breaks ties. For
    // example, 32 by 32 at 32 bpp scores 65568, against 65544 at 8 bpp. Equal scores keep the
    // earlier entry.
    const std::int64_t score = static_cast<std::int64_t>(w) * h * 64 + U16(file, e + 6);
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  if (best < 0) return std::nullopt;
  const std::size_t e = 6 + static_cast<std::size_t>(best) * 16;
  const std::uint32_t size = U32(file, e + 8), offset = U32(file, e + 12);
  if (offset >= file.size()) return std::nullopt;
  // The entry's size is clipped to the end of the file.
  const std::string_view data = file.substr(offset, std::min<std::size_t>(size, file.size() - offset));
  // Icons that hold a PNG image are not drawn.
  if (data.size() >= 4 && data.substr(1, 3) == "PNG") return std::nullopt;
  return DecodeDib(data, true);
}

std::optional<CanvasImage> DecodeGraphicImage(const TfrGraphic& graphic, int width, int height) {
  // Only JPEG decoding uses width and height. An Error thrown while decoding becomes nullopt, as
  // does any other kind of graphic.
  try {
    switch (graphic.Kind()) {
      case TfrGraphicKind::Jpeg: return FromRgb(graphic.DecodeJpeg(width, height));
      case TfrGraphicKind::Bitmap: return DecodeBmp(graphic.Bytes());
      case TfrGraphicKind::Icon: return DecodeIcon(graphic.Bytes());
      default: return std::nullopt;
    }
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace talven
