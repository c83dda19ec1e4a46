// JPEG data checked before it goes into a PDF file as it is: its markers
// walked from the start of the image to its end, its frame header read, no
// pixel decoded.
#pragma once

#include <string_view>

namespace talven {

enum class JpegVerdict {
  PassesThrough,  // a PDF shows the data as it is
  Decode,         // sound, but of a kind a PDF does not show: decode it
  Damaged,        // cut off or broken: draw nothing
};

struct JpegFacts {
  int Width = 0, Height = 0;
  int Components = 0;  // 1 grey, 3 colour, 4 CMYK (or YCCK)
  bool Adobe = false;  // an Adobe marker: CMYK data is stored inverted
};

// What to do with JPEG data said to be width × height pixels; facts is
// filled for data that passes through.
JpegVerdict CheckJpeg(std::string_view jpeg, int width, int height, JpegFacts* facts = nullptr);

// Whether JPEG data can go into a PDF file as it is: a complete baseline or
// progressive 8-bit image of one, three or four components whose size is
// width × height.
bool JpegPassesThrough(std::string_view jpeg, int width, int height);

}  // namespace talven
