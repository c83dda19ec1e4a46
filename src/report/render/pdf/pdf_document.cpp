/*
 * Writes a PDF file object by object. PdfFile numbers each object with Reserve, records the byte
 * offset of each as it is written, compresses streams with libdeflate, and reuses one object for
 * repeated JPEG data, identical pixel pictures and identical resource dictionaries.
 * PdfFile::Finish then writes the fonts, page tree, catalogue, information dictionary,
 * cross-reference table and trailer. PdfDocument drives it: the constructor opens the file and a
 * PdfCanvas, BeginPage and EndPage bracket each page, and Finish completes the file. The output
 * goes to a ReplacingFile, which is committed only after a successful Close; every failure path
 * discards it.
 */
#include "report/render/pdf/pdf_document.h"

#include <libdeflate.h>

#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/error.h"
#include "base/file_name.h"
#include "base/rounding.h"
#include "base/text.h"
#include "report/model/page.h"
#include "report/model/printer_adapter.h"
#include "report/render/pdf/pdf_canvas.h"
#include "report/render/pdf/pdf_file.h"
#include "report/render/render_view.h"

namespace talven {

// Values within 0.0005 of a whole number are written as integers (1.9996 gives "2"). Other values
// get three decimals with trailing zeros dropped, so 12.5 is formatted as "12.500" and written as
// "12.5".
void AppendNumber(std::string& out, double value) {
  const double whole = std::round(value);
  if (std::abs(value - whole) < 0.0005) {
    AppendInt(out, static_cast<std::int64_t>(whole));
    return;
  }
  char buffer[48];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3).ptr;
  while (end[-1] == '0') --end;
  // A value such as 2.9995 is not close enough to count as whole, yet can format as "3.000"; after
  // the zeros are stripped, the bare point goes too.
  if (end[-1] == '.') --end;
  out.append(buffer, end);
}

// Writes tenths with at most one decimal digit: 123 gives "12.3", -123 gives "-12.3", 40 gives "4"
// and -5 gives "-0.5". The buffer needs room for the sign, the digits and two more characters.
char* PutTenths(char* out, long tenths) {
  const long whole = tenths / 10, tenth = tenths % 10;
  // Between -1 and 0 the whole part has no sign of its own.
  if (tenth != 0 && tenths < 0 && whole == 0) *out++ = '-';
  out = std::to_chars(out, out + 24, whole).ptr;
  if (tenth != 0) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + (tenth < 0 ? -tenth : tenth));
  }
  return out;
}

void AppendTenths(std::string& out, long tenths) {
  char buffer[kTenthsRoom];
  out.append(buffer, PutTenths(buffer, tenths));
}

namespace {

// The pages' content streams at libdeflate's fastest level: written small
// (a line moves from the line before, glyph codes as bytes, no state set
// twice) they come out smaller than zlib's default level made them of the
// longer text, at a third of level 6's time. The font programs too: a
// subset of the demo's face comes out 5 % larger (89 KB against 85 KB) at
// half of level 6's work (7 M instructions against 15 M for each file).
// What else the file holds once (maps, pictures) at level 6: level 9 took
// visibly more time for well under a kilobyte of the demo's 290.
constexpr int kContentLevel = 1;
constexpr int kOnceLevel = 6;

// The creation date as the document information holds it: local time with
// its offset from UTC.
std::string CreationDate() {
  // The time zone offset comes from tm_gmtoff, in seconds. Dividing by 60 gives minutes: UTC+8
  // gives 480 and writes "+08'00'", while -210 writes "-03'30'".
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &local);
  const int offset = static_cast<int>(local.tm_gmtoff / 60) % (24 * 60);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d'%02d'", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                std::abs(offset) % 60);
  return std::string(text) + zone;
}

// A text string of the document information: UTF-16 with its byte order
// mark, in hexadecimal.
std::string HexText(std::string_view utf8) {
  // The length of each UTF-8 sequence is taken from its lead byte. A sequence cut short by the end
  // of the string uses only the bytes that are present.
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "<FEFF";
  auto unit = [&](unsigned u) {
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    i += n;
    // Code points above the BMP become a surrogate pair. For example, U+1F600 minus 0x10000 is
    // 0xF600, which gives 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out + ">";
}

}  // namespace

// There is one compressor for each level, so page content and data written once can each use their
// own speed.
PdfFile::PdfFile()
    : content_(libdeflate_alloc_compressor(kContentLevel)), once_(libdeflate_alloc_compressor(kOnceLevel)) {}

PdfFile::~PdfFile() {
  libdeflate_free_compressor(content_);
  libdeflate_free_compressor(once_);
}

void PdfFile::Open(std::ostream& out) {
  out_ = &out;
  // The bytes above 127 on the second line mark the file as binary, as the PDF format recommends.
  Write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  // The catalogue and the page tree get their numbers before any other object. Finish writes them
  // last, but pages can refer to the page tree from the start.
  const int catalogue = Reserve();
  pagesObject_ = Reserve();
  (void)catalogue;  // object 1
}

// Returns false when the file is not open, when the final flush fails, or when any earlier write
// failed. Later writes are then dropped.
bool PdfFile::Close() {
  if (out_ == nullptr) return false;
  const bool flushed = static_cast<bool>(out_->flush());
  out_ = nullptr;
  return flushed && !failed_;
}

// The number exists before the object is written, so other objects can refer to it. Its offset
// stays 0 until BeginObject records it.
int PdfFile::Reserve() {
  offsets_.push_back(0);
  return static_cast<int>(offsets_.size() - 1);
}

void PdfFile::BeginObject(int number) {
  offsets_[number] = offset_;
  std::string head;
  AppendInt(head, number);
  head += " 0 obj\n";
  Write(head);
}

// After the first failed write, nothing more is written and offset_ stops advancing. The failure
// is reported through Failed and Close.
void PdfFile::Write(std::string_view data) {
  if (failed_ || out_ == nullptr) return;
  if (!out_->write(data.data(), static_cast<std::streamsize>(data.size()))) failed_ = true;
  offset_ += data.size();
}

// None writes the data raw, with no filter. Packed data is already compressed, so it is marked
// FlateDecode but not compressed again. Content uses the fast compressor and every other packing
// uses the level-6 one. packed_ is reused between calls, and data points into it until it is
// written.
void PdfFile::WriteStream(int number, std::string_view entries, std::string_view data, Packing packing) {
  const bool compress = packing != Packing::None;
  if (compress && packing != Packing::Packed) {
    libdeflate_compressor* c = packing == Packing::Content ? content_ : once_;
    // Sizes the buffer to the compressor's worst case, then shrinks it to the bytes actually
    // produced.
    packed_.resize(libdeflate_zlib_compress_bound(c, data.size()));
    packed_.resize(libdeflate_zlib_compress(c, data.data(), data.size(), packed_.data(), packed_.size()));
    data = packed_;
  }
  BeginObject(number);
  std::string head = "<<";
  head += entries;
  if (compress) head += "/Filter/FlateDecode";
  head += "/Length ";
  AppendInt(head, static_cast<std::int64_t>(data.size()));
  head += ">>stream\n";
  Write(head);
  Write(data);
  Write("\nendstream\nendobj\n");
}

int PdfFile::JpegImage(std::string_view jpeg, int width, int height, int components, bool adobe) {
  // The key combines the size, a hash, CRC-32 and Adler-32. Another JPEG is taken for the same one
  // only if all four match, and that JPEG then reuses the first one's object.
  const JpegKey key{jpeg.size(), DataHash{}(jpeg),
                    static_cast<std::uint32_t>(libdeflate_crc32(0, jpeg.data(), jpeg.size())),
                    static_cast<std::uint32_t>(libdeflate_adler32(1, jpeg.data(), jpeg.size()))};
  auto found = jpegs_.find(key);
  if (found != jpegs_.end()) return found->second;
  const int number = Reserve();
  std::string entries = "/Type/XObject/Subtype/Image/Width ";
  AppendInt(entries, width);
  entries += "/Height ";
  AppendInt(entries, height);
  // One component is grey, four are CMYK, and any other count is written as RGB.
  entries += components == 1 ? "/ColorSpace/DeviceGray" : components == 4 ? "/ColorSpace/DeviceCMYK" : "/ColorSpace/DeviceRGB";
  // CMYK data of an Adobe-marked file is stored inverted.
  if (components == 4 && adobe) entries += "/Decode[1 0 1 0 1 0 1 0]";
  entries += "/BitsPerComponent 8/Interpolate true/Filter/DCTDecode";
  WriteStream(number, entries, jpeg, Packing::None);
  jpegs_.emplace(key, number);
  return number;
}

int PdfFile::PixelImage(const CanvasImage& image) {
  // Returns 0, meaning no object, for an empty size or for fewer than four bytes per pixel.
  if (image.Width <= 0 || image.Height <= 0) return 0;
  const std::size_t pixels = std::size_t(image.Width) * image.Height;
  if (image.Rgba.size() < pixels * 4) return 0;
  // The key is the width, the height and every pixel byte, so only identical pictures share an
  // object.
  std::string key;
  key.reserve(8 + pixels * 4);
  key.append(reinterpret_cast<const char*>(&image.Width), sizeof image.Width);
  key.append(reinterpret_cast<const char*>(&image.Height), sizeof image.Height);
  key.append(reinterpret_cast<const char*>(image.Rgba.data()), pixels * 4);
  auto found = images_.find(key);
  if (found != images_.end()) return found->second;
  std::string rgb(pixels * 3, '\0'), alpha;
  bool opaque = true;
  for (std::size_t i = 0; i < pixels; ++i) {
    rgb[i * 3] = static_cast<char>(image.Rgba[i * 4]);
    rgb[i * 3 + 1] = static_cast<char>(image.Rgba[i * 4 + 1]);
    rgb[i * 3 + 2] = static_cast<char>(image.Rgba[i * 4 + 2]);
    opaque = opaque && image.Rgba[i * 4 + 3] == 255;
  }
  std::string size = "/Width ";
  AppendInt(size, image.Width);
  size += "/Height ";
  AppendInt(size, image.Height);
  int mask = 0;
  // The alpha channel becomes a separate grey soft mask, written only when some pixel is not fully
  // opaque.
  if (!opaque) {
    alpha.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) alpha[i] = static_cast<char>(image.Rgba[i * 4 + 3]);
    mask = Reserve();
    WriteStream(mask, "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceGray/BitsPerComponent 8/Interpolate true",
                alpha, Packing::Once);
  }
  const int number = Reserve();
  std::string entries = "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceRGB/BitsPerComponent 8/Interpolate true";
  if (mask != 0) {
    entries += "/SMask ";
    AppendInt(entries, mask);
    entries += " 0 R";
  }
  WriteStream(number, entries, rgb, Packing::Once);
  images_.emplace(std::move(key), number);
  return number;
}

// Each distinct dictionary text is written once, and pages with the same fonts and images share
// its object.
int PdfFile::Resources(const std::string& dictionary) {
  auto found = resources_.find(dictionary);
  if (found != resources_.end()) return found->second;
  const int number = Reserve();
  BeginObject(number);
  Write(dictionary);
  Write("\n");
  EndObject();
  resources_.emplace(dictionary, number);
  return number;
}

void PdfFile::Finish(const Utf8& title) {
  // Fonts are written only now, after every page has used them.
  for (auto& font : fonts_) WriteFont(*font);
  std::string out;
  BeginObject(pagesObject_);
  out = "<</Type/Pages/Kids[";
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (i > 0) out += ' ';
    AppendInt(out, pages_[i]);
    out += " 0 R";
  }
  out += "]/Count ";
  AppendInt(out, static_cast<std::int64_t>(pages_.size()));
  out += ">>\n";
  Write(out);
  EndObject();
  BeginObject(1);
  out = "<</Type/Catalog/Pages ";
  AppendInt(out, pagesObject_);
  out += " 0 R>>\n";
  Write(out);
  EndObject();
  const int info = Reserve();
  BeginObject(info);
  Write("<</Title " + HexText(title.str()) + "/Author(talven)/Creator(talven)/Producer(talven 3.00)/CreationDate(" +
        CreationDate() + ")>>\n");
  EndObject();
  const std::uint64_t xref = offset_;
  out = "xref\n0 ";
  AppendInt(out, static_cast<std::int64_t>(offsets_.size()));
  // Entry 0 heads the free list with generation 65535. Every entry is exactly 20 bytes, including
  // the space before the newline.
  out += "\n0000000000 65535 f \n";
  for (std::size_t i = 1; i < offsets_.size(); ++i) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[i]));
    out += entry;
  }
  out += "trailer\n<</Size ";
  AppendInt(out, static_cast<std::int64_t>(offsets_.size()));
  out += "/Root 1 0 R/Info ";
  AppendInt(out, info);
  out += " 0 R>>\nstartxref\n";
  AppendInt(out, static_cast<std::int64_t>(xref));
  out += "\n%%EOF\n";
  Write(out);
}

// 254 tenths make an inch, so 2100 tenths of a millimetre (210 mm) comes to about 595.28 points.
double TenthsToPoints(double tenths) { return tenths / 254.0 * 72.0; }
double UnitsToPoints(double units) { return units / kReportUnitsPerInch * 72.0; }

// The members are built in order: the output stream, then the PDF file that writes to it, then the
// canvas that holds a reference to the file.
PdfDocument::PdfDocument(const std::filesystem::path& path, const std::string& title, TextMetrics& metrics)
    : title_(GbkToUtf8(title)), path_(path) {
  // The file goes in place of its name only when complete (Finish).
  out_ = std::make_unique<ReplacingFile>(path_);
  file_ = std::make_unique<PdfFile>();
  file_->Open(out_->Stream());
  canvas_ = std::make_unique<PdfCanvas>(*file_, metrics, kResolution);
}

// A document that was never finished is dropped without replacing the target file.
PdfDocument::~PdfDocument() { Discard(); }

// The canvas refers to the file and the file writes to the output stream, so they are destroyed in
// that order.
void PdfDocument::Discard() {
  canvas_.reset();
  file_.reset();
  out_.reset();  // nothing is left behind
}

void PdfDocument::FailWrite() {
  // out_ is moved out before Discard so that the stream's own error can still be thrown. Without
  // one, a generic I/O error is raised.
  std::unique_ptr<ReplacingFile> out = std::move(out_);
  Discard();
  if (out) out->ThrowIfFailed();
  throw Error(CannotWriteMessage(path_, EIO));
}

Canvas& PdfDocument::BeginPage(double widthPoints, double heightPoints, int originX, int originY) {
  // Starting a new page closes the open one first.
  if (inPage_) EndPage();
  // The page in canvas pixels, with the canvas's origin at 0, 0. At a resolution of 300, a width
  // of 595.28 points is 2480 pixels, and with originX 100 the rect runs from -100 to 2380.
  pageRect_ = TfrRect{-originX, -originY, RoundHalfEven(widthPoints * kResolution / 72.0) - originX,
                      RoundHalfEven(heightPoints * kResolution / 72.0) - originY};
  canvas_->BeginPage(widthPoints, heightPoints, originX, originY);
  inPage_ = true;
  return *canvas_;
}

void PdfDocument::EndPage() {
  if (!inPage_) return;
  inPage_ = false;
  canvas_->EndPage();
  ++pages_;
  // A page that failed to write throws here, and the output is discarded.
  if (file_->Failed()) FailWrite();
}

void PdfDocument::Finish() {
  // Does nothing once the file has been finished or discarded.
  if (!file_) return;
  EndPage();
  if (pages_ == 0) {
    Discard();
    throw Error("No pages to write to \"" + PathToGbk(path_) + "\"");
  }
  // The canvas holds a reference to the file and goes first. No page can be drawn after this
  // point.
  canvas_.reset();
  try {
    file_->Finish(title_);
  } catch (...) {
    Discard();
    throw;
  }
  // Closing flushes the stream. Only a clean close lets Commit put the file in place of its name.
  if (!file_->Close()) FailWrite();
  file_.reset();
  std::unique_ptr<ReplacingFile> out = std::move(out_);
  out->Commit();
}

void WriteTemplatePagePdf(TfrPage& page, const std::filesystem::path& path, const std::string& title) {
  PdfDocument pdf(path, title);
  Canvas& canvas = pdf.BeginPage(TenthsToPoints(page.PaperWidth), TenthsToPoints(page.PaperHeight));
  // Report units become canvas pixels at the document's resolution, with the same scale on both
  // axes.
  const double scale = PdfDocument::kResolution / kReportUnitsPerInch;
  DrawTemplatePage(page, canvas, scale, scale);
  pdf.EndPage();
  pdf.Finish();
}

}  // namespace talven
