#include "base/jpeg.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdlib>
#include <cstdio>

#include "base/error.h"

namespace talven {
namespace {

RgbImage Gradient(int w, int h) {
  RgbImage img{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      img.pixels.push_back(static_cast<std::uint8_t>(x * 255 / w));
      img.pixels.push_back(static_cast<std::uint8_t>(y * 255 / h));
      img.pixels.push_back(128);
    }
  return img;
}

TEST(Jpeg, EncodesAndDecodes) {
  const RgbImage img = Gradient(40, 30);
  const std::string bytes = EncodeJpeg(img, 95);
  ASSERT_GT(bytes.size(), 100u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
  int w = 0, h = 0;
  JpegSize(bytes, w, h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  const RgbImage back = DecodeJpeg(bytes);
  ASSERT_EQ(back.pixels.size(), img.pixels.size());
  int worst = 0;
  for (std::size_t i = 0; i < img.pixels.size(); ++i) worst = std::max(worst, std::abs(img.pixels[i] - back.pixels[i]));
  EXPECT_LT(worst, 24);
  EXPECT_EQ(DecodeJpeg(EncodeJpeg(img, 80, true)).width, 40);
}

TEST(Jpeg, DamagedDataFailsWithTheLibrarysCode) {
  const std::string bytes = EncodeJpeg(Gradient(16, 16));
  for (const std::string& bad : {std::string(), std::string("not a jpeg"), bytes.substr(0, 20)}) {
    try {
      DecodeJpeg(bad);
      ADD_FAILURE() << "decoded " << bad.size() << " bytes";
    } catch (const Error& e) {
      EXPECT_EQ(e.message().rfind("JPEG error #", 0), 0u) << e.message();
    }
  }
  EXPECT_THROW(EncodeJpeg(RgbImage{}), Error);
}

// The size is read from the headers; a header the library would refuse is
// refused with the library's code, as is a whole picture's damage.
TEST(Jpeg, TheSizeComesFromSoundHeadersOnly) {
  const std::string good = EncodeJpeg(Gradient(40, 30));
  int w = 0, h = 0;
  JpegSize(good, w, h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  JpegSize(EncodeJpeg(Gradient(7, 5), 90, true), w, h);  // one component
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
  // Each damage at the first byte of the segment's body past its length.
  struct Case {
    const char* what;
    const char* marker;
    std::size_t offset;
    char value;
  };
  const Case cases[] = {
      {"a quantisation table numbered 5", "\xFF\xDB", 4, 0x05},
      {"a Huffman table of more than 256 codes", "\xFF\xC4", 5 + 15, '\xFF'},
      {"a frame of no width", "\xFF\xC0", 8, 0},
      {"a scan of a component the frame has not", "\xFF\xDA", 5, 0x7F},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    const std::size_t at = bad.find(c.marker);
    ASSERT_NE(at, std::string::npos) << c.what;
    bad[at + c.offset] = c.value;
    try {
      JpegSize(bad, w, h);
      ADD_FAILURE() << c.what << ": " << w << " x " << h;
    } catch (const Error& e) {
      EXPECT_EQ(e.message().rfind("JPEG error #", 0), 0u) << c.what << ": " << e.message();
    }
  }
}

// A picture of one colour row after row, as a print shop's scanner (CMYK,
// with Adobe's inverted inks) or a camera at full size writes it.
std::string Plain(int w, int h, bool cmyk, std::uint8_t value) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 50, TRUE);
  if (cmyk) c.write_Adobe_marker = TRUE;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w) * c.input_components, value);
  // Inverted inks: no cyan, full magenta and yellow, no black: red.
  if (cmyk)
    for (int x = 0; x < w; ++x) row[4 * x] = 255, row[4 * x + 1] = 0, row[4 * x + 2] = 0, row[4 * x + 3] = 255;
  JSAMPROW p = row.data();
  while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, &p, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string bytes(reinterpret_cast<char*>(mem), size);
  std::free(mem);
  return bytes;
}

TEST(Jpeg, CmykPicturesComeOutAsRgb) {
  const RgbImage red = DecodeJpeg(Plain(16, 8, true, 0));
  ASSERT_EQ(red.width, 16);
  ASSERT_EQ(red.pixels.size(), 16u * 8 * 3);
  EXPECT_GT(red.pixels[0], 240);
  EXPECT_LT(red.pixels[1], 15);
  EXPECT_LT(red.pixels[2], 15);
}

TEST(Jpeg, AHugePictureIsDecodedScaledDownToWhatItIsDrawnAt) {
  const std::string huge = Plain(10000, 10000, false, 200);
  const RgbImage box = DecodeJpeg(huge, 60, 80);  // a photo card's box
  EXPECT_EQ(box.width, 1250);
  EXPECT_EQ(box.height, 1250);
  EXPECT_EQ(box.pixels.size(), 1250u * 1250 * 3);
  const RgbImage whole = DecodeJpeg(huge);  // over the pixel bound at full size
  EXPECT_EQ(whole.width, 5000);
  const RgbImage small = DecodeJpeg(Plain(100, 100, false, 200), 30, 30);
  EXPECT_EQ(small.width, 50);  // never below the size asked for
}

TEST(Jpeg, ACutOffFileIsToldFromAWholeOne) {
  const std::string whole = EncodeJpeg(Gradient(64, 48));
  EXPECT_TRUE(JpegLooksComplete(whole));
  EXPECT_TRUE(JpegLooksComplete(whole + std::string(16, '\0')));  // padding after the end
  for (std::size_t cut : {std::size_t{2}, std::size_t{40}, whole.size() / 2, whole.size() - 1})
    EXPECT_FALSE(JpegLooksComplete(whole.substr(0, cut))) << cut;
  EXPECT_FALSE(JpegLooksComplete("\x89PNG\r\n\x1a\n and more"));
}

}  // namespace
}  // namespace talven
