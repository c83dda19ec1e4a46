#include "base/jpeg.h"

#include <algorithm>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "base/error.h"

namespace talven {
namespace {

constexpr std::size_t kMaxPixelBytes = 256u << 20;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void Silence(j_common_ptr, int) {}

// The library reports errors by longjmp; the C parts below keep no C++
// objects alive across it, and the caller turns the code into an exception.
// Returns 0 on success, else the library's message code (or -1 when the
// picture is too large).
int DecodeInto(std::string_view bytes, RgbImage* out, bool headerOnly, int denominator = 1) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = Silence;
  std::uint8_t* buffer = nullptr;
  if (setjmp(err.jump)) {
    int code = err.pub.msg_code;
    jpeg_destroy_decompress(&cinfo);
    return code == 0 ? 1 : code;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  out->width = static_cast<int>(cinfo.image_width);
  out->height = static_cast<int>(cinfo.image_height);
  if (headerOnly) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(denominator);
  jpeg_calc_output_dimensions(&cinfo);
  if (static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 3 > kMaxPixelBytes) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  // Four-colour pictures (from print shops' scanners) come out as CMYK and
  // are turned into RGB row by row; Adobe's files store the inks inverted.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool inverted = cmyk && cinfo.saw_Adobe_marker;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  out->pixels.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height * 3);
  buffer = out->pixels.data();
  const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 3;
  JSAMPARRAY inks = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                       cinfo.output_width * 4, 1)
                         : nullptr;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = buffer + stride * cinfo.output_scanline;
    if (!cmyk) {
      jpeg_read_scanlines(&cinfo, &row, 1);
      continue;
    }
    jpeg_read_scanlines(&cinfo, inks, 1);
    const JSAMPLE* ink = inks[0];
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x, ink += 4, row += 3) {
      const unsigned c = inverted ? ink[0] : 255u - ink[0], m = inverted ? ink[1] : 255u - ink[1],
                     y = inverted ? ink[2] : 255u - ink[2], k = inverted ? ink[3] : 255u - ink[3];
      row[0] = static_cast<std::uint8_t>(c * k / 255);
      row[1] = static_cast<std::uint8_t>(m * k / 255);
      row[2] = static_cast<std::uint8_t>(y * k / 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

[[noreturn]] void Fail(int code) {
  if (code < 0) throw Error("JPEG image too large");
  throw Error("JPEG error #" + std::to_string(code));
}

}  // namespace

RgbImage DecodeJpeg(std::string_view bytes, int minWidth, int minHeight) {
  RgbImage image;
  // Size the pixel buffer before decoding so that the longjmp path never
  // has to free memory owned by a C++ object it skipped.
  int w = 0, h = 0;
  JpegSize(bytes, w, h);
  // Even a picture of one colour takes a few bits for every 8 × 8 block of
  // every component; a header that claims far more pixels than its data can
  // hold (over a thousand a byte) is damage, and decoding it would only
  // spend time and memory on grey.
  if (static_cast<std::size_t>(w) * static_cast<std::size_t>(h) / 1024 > bytes.size()) Fail(-1);
  auto scaled = [](int size, int d) { return static_cast<std::size_t>((size + d - 1) / d); };
  int d = 1;
  if (minWidth > 0 && minHeight > 0)
    while (d < 8 && scaled(w, 2 * d) >= static_cast<std::size_t>(minWidth) &&
           scaled(h, 2 * d) >= static_cast<std::size_t>(minHeight))
      d *= 2;
  while (d < 8 && scaled(w, d) * scaled(h, d) * 3 > kMaxPixelBytes) d *= 2;
  if (scaled(w, d) * scaled(h, d) * 3 > kMaxPixelBytes) Fail(-1);
  image.pixels.reserve(scaled(w, d) * scaled(h, d) * 3);
  if (int code = DecodeInto(bytes, &image, false, d)) Fail(code);
  return image;
}

bool JpegLooksComplete(std::string_view bytes) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() < 4 || at(0) != 0xFF || at(1) != 0xD8) return false;
  std::size_t pos = 2;
  for (;;) {
    if (pos + 1 >= bytes.size() || at(pos) != 0xFF) return false;
    while (pos + 1 < bytes.size() && at(pos + 1) == 0xFF) ++pos;  // fill bytes
    if (pos + 1 >= bytes.size()) return false;
    const unsigned marker = at(pos + 1);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || pos + 4 > bytes.size()) return false;
    const std::size_t length = at(pos + 2) * 256u + at(pos + 3);
    if (length < 2 || pos + 2 + length > bytes.size()) return false;
    pos += 2 + length;
    if (marker == 0xDA) break;
  }
  // In the coded data a 0xFF byte is followed by 0 or a restart marker, so
  // an end marker after the first scan is the file's end.
  const std::size_t end = bytes.rfind("\xFF\xD9");
  return end != std::string_view::npos && end >= pos;
}

namespace {

// The size from the frame header, read without the library when every
// segment before the first scan is of the common kinds and well formed:
// quantisation and Huffman tables whole and in range, one baseline,
// extended or progressive frame of 8-bit samples in one, three or four
// components, a scan of the frame's components. Anything else goes to the
// library, which also says what is wrong. (The library's header reading
// cost more than all else a photograph takes on its way into a PDF.)
bool ScanJpegSize(std::string_view bytes, int& width, int& height) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  std::size_t i = 2;
  int components = 0;
  unsigned char ids[4] = {};
  int w = 0, h = 0;
  while (i + 4 <= n) {
    if (p[i] != 0xFF) return false;
    const unsigned marker = p[i + 1];
    const std::size_t length = std::size_t{p[i + 2]} << 8 | p[i + 3];
    if (length < 2 || i + 2 + length > n) return false;
    const unsigned char* body = p + i + 4;
    const std::size_t size = length - 2;
    if (marker >= 0xE0 || marker == 0xFE) {
      // application data and comments
    } else if (marker == 0xDB) {
      for (std::size_t k = 0; k < size;) {
        const unsigned precision = body[k] >> 4, table = body[k] & 0x0F;
        if (precision > 1 || table > 3) return false;
        k += 1 + (precision ? 128 : 64);
        if (k > size) return false;
      }
    } else if (marker == 0xC4) {
      for (std::size_t k = 0; k < size;) {
        if (k + 17 > size || (body[k] >> 4) > 1 || (body[k] & 0x0F) > 3) return false;
        std::size_t count = 0;
        for (int b = 1; b <= 16; ++b) count += body[k + b];
        if (count > 256) return false;
        k += 17 + count;
        if (k > size) return false;
      }
    } else if (marker == 0xDD) {
      if (size != 2) return false;
    } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      if (components != 0 || size < 6) return false;
      components = body[5];
      h = body[1] << 8 | body[2];
      w = body[3] << 8 | body[4];
      if (body[0] != 8 || (components != 1 && components != 3 && components != 4) ||
          size != 6u + 3u * components || w == 0 || h == 0 || w > 65500 || h > 65500)
        return false;
      for (int c = 0; c < components; ++c) {
        const unsigned char* d = body + 6 + 3 * c;
        const unsigned hs = d[1] >> 4, vs = d[1] & 0x0F;
        if (hs < 1 || hs > 4 || vs < 1 || vs > 4 || d[2] > 3) return false;
        ids[c] = d[0];
      }
    } else if (marker == 0xDA) {
      if (components == 0 || size < 1) return false;
      const unsigned count = body[0];
      if (count < 1 || count > static_cast<unsigned>(components) || size != 4u + 2u * count) return false;
      for (unsigned c = 0; c < count; ++c) {
        const unsigned char id = body[1 + 2 * c], tables = body[2 + 2 * c];
        if (std::find(ids, ids + components, id) == ids + components || (tables >> 4) > 3 || (tables & 0x0F) > 3)
          return false;
      }
      width = w;
      height = h;
      return true;
    } else {
      return false;
    }
    i += 2 + length;
  }
  return false;
}

}  // namespace

void JpegSize(std::string_view bytes, int& width, int& height) {
  if (ScanJpegSize(bytes, width, height)) return;
  RgbImage image;
  if (int code = DecodeInto(bytes, &image, true)) Fail(code);
  width = image.width;
  height = image.height;
}

std::string EncodeJpeg(const RgbImage& image, int quality, bool gray) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3)
    throw Error("JPEG image is empty");
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = Silence;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  std::vector<std::uint8_t> grayRow(gray ? static_cast<std::size_t>(image.width) : 0);
  if (setjmp(err.jump)) {
    int code = err.pub.msg_code;
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    Fail(code == 0 ? 1 : code);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = gray ? 1 : 3;
  cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    const std::uint8_t* src = image.pixels.data() + stride * cinfo.next_scanline;
    JSAMPROW row;
    if (gray) {
      for (int x = 0; x < image.width; ++x) {
        const std::uint8_t* p = src + 3 * x;
        grayRow[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
      }
      row = grayRow.data();
    } else {
      row = const_cast<JSAMPROW>(src);
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(mem), memSize);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

}  // namespace talven
