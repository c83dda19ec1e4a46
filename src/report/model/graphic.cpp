#include "report/model/graphic.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/error.h"
#include "base/file_name.h"
#include "base/jpeg.h"
#include "base/text.h"

namespace talven {

namespace {

std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}
std::uint16_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::int32_t I32(std::string_view b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }
std::int16_t I16(std::string_view b, std::size_t at) { return static_cast<std::int16_t>(U16(b, at)); }

[[noreturn]] void Invalid(const char* what) { throw Error(std::string("Invalid ") + what + " data"); }

// Windows bitmap file: file header, then a core (12 bytes) or info (40 or
// more bytes) header.
void ReadBitmapSize(std::string_view b, int& w, int& h) {
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') Invalid("bitmap");
  std::uint32_t headerSize = U32(b, 14);
  if (headerSize == 12) {
    w = U16(b, 18);
    h = U16(b, 20);
  } else if (headerSize >= 40 && b.size() >= 26) {
    std::int64_t sw = I32(b, 18), sh = I32(b, 22);
    if (sw <= 0 || sh == 0 || sw > 0x7FFF || std::llabs(sh) > 0x7FFF) Invalid("bitmap");
    w = static_cast<int>(sw);
    h = static_cast<int>(std::llabs(sh));
  } else {
    Invalid("bitmap");
  }
}

// Icon file: reserved 0, type 1, a count, then 16-byte directory entries.
void ReadIconSize(std::string_view b, int& w, int& h) {
  if (b.size() < 6 || U16(b, 0) != 0 || U16(b, 2) != 1) Invalid("icon");
  std::size_t count = U16(b, 4);
  if (count == 0 || b.size() < 6 + 16 * count) Invalid("icon");
  unsigned char bw = static_cast<unsigned char>(b[6]), bh = static_cast<unsigned char>(b[7]);
  w = bw == 0 ? 256 : bw;
  h = bh == 0 ? 256 : bh;
}

// A placeable metafile (key 0x9AC6CDD7, bounds in logical units and units
// per inch), a plain Windows metafile (no size) or an enhanced metafile
// (record 1 with the " EMF" signature, bounds in device pixels).
void ReadMetafileSize(std::string_view b, int& w, int& h, bool& enhanced) {
  if (b.size() >= 22 && U32(b, 0) == 0x9AC6CDD7u) {
    int left = I16(b, 6), top = I16(b, 8), right = I16(b, 10), bottom = I16(b, 12);
    int inch = U16(b, 14);
    if (inch == 0) inch = 1440;
    w = static_cast<int>((static_cast<long long>(right) - left) * 96 / inch);
    h = static_cast<int>((static_cast<long long>(bottom) - top) * 96 / inch);
    if (w < 0) w = -w;
    if (h < 0) h = -h;
    enhanced = false;
    return;
  }
  if (b.size() >= 88 && U32(b, 0) == 1 && U32(b, 40) == 0x464D4520u) {
    long long left = I32(b, 8), top = I32(b, 12), right = I32(b, 16), bottom = I32(b, 20);
    long long ww = right - left + 1, hh = bottom - top + 1;
    w = static_cast<int>(ww < 0 ? 0 : (ww > 0x7FFF ? 0x7FFF : ww));
    h = static_cast<int>(hh < 0 ? 0 : (hh > 0x7FFF ? 0x7FFF : hh));
    enhanced = true;
    return;
  }
  if (b.size() >= 18 && (U16(b, 0) == 1 || U16(b, 0) == 2) && U16(b, 2) == 9) {
    w = h = 0;
    enhanced = false;
    return;
  }
  Invalid("metafile");
}

}  // namespace

TfrGraphic TfrGraphic::EmptyOf(TfrGraphicKind kind) {
  TfrGraphic g;
  g.kind_ = kind;
  return g;
}

TfrGraphic TfrGraphic::FromBytes(TfrGraphicKind kind, std::string bytes) {
  TfrGraphic g = EmptyOf(kind);
  if (bytes.empty() || kind == TfrGraphicKind::None) return g;
  switch (kind) {
    case TfrGraphicKind::Bitmap: ReadBitmapSize(bytes, g.width_, g.height_); break;
    case TfrGraphicKind::Icon: ReadIconSize(bytes, g.width_, g.height_); break;
    case TfrGraphicKind::Metafile: ReadMetafileSize(bytes, g.width_, g.height_, g.enhanced_); break;
    case TfrGraphicKind::Jpeg: JpegSize(bytes, g.width_, g.height_); break;
    case TfrGraphicKind::None: break;
  }
  g.bytes_ = std::move(bytes);
  return g;
}

namespace {

std::optional<TfrGraphicKind> KindOfFileName(const std::string& fileName, std::size_t& dot) {
  dot = fileName.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  return GraphicKindOfExtension(std::string_view(fileName).substr(dot));
}

[[noreturn]] void UnknownExtension(const std::string& fileName, std::size_t dot) {
  throw Error("Unknown picture file extension (" + (dot == std::string::npos ? "" : Utf8ToGbk(Utf8(fileName.substr(dot)))) + ")");
}

TfrGraphic FromFileBytes(TfrGraphicKind kind, std::string bytes) {
  if (kind == TfrGraphicKind::Jpeg && !bytes.empty()) {
    // Checked here so that no output is handed data it would copy or
    // decode as it stands.
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xD8') throw Error("not a JPEG file");
    if (!JpegLooksComplete(bytes)) throw Error("the JPEG file is cut off");
  }
  return TfrGraphic::FromBytes(kind, std::move(bytes));
}

}  // namespace

TfrGraphic TfrGraphic::LoadFromFile(const std::filesystem::path& path) {
  std::size_t dot = 0;
  const std::optional<TfrGraphicKind> kind = KindOfFileName(path.string(), dot);
  if (!kind) UnknownExtension(path.string(), dot);
  return FromFileBytes(*kind, ReadWholeFile(path));
}

std::optional<TfrGraphic> TfrGraphic::LoadIfPresent(const std::filesystem::path& path) {
  std::size_t dot = 0;
  const std::optional<TfrGraphicKind> kind = KindOfFileName(path.string(), dot);
  std::optional<std::string> bytes = ReadFileIfPresent(path);
  if (!bytes) return std::nullopt;
  if (!kind) UnknownExtension(path.string(), dot);
  return FromFileBytes(*kind, std::move(*bytes));
}

TfrGraphic TfrGraphic::FromImage(const RgbImage& image, int quality) {
  return FromBytes(TfrGraphicKind::Jpeg, EncodeJpeg(image, quality));
}

RgbImage TfrGraphic::DecodeJpeg(int minWidth, int minHeight) const {
  if (kind_ != TfrGraphicKind::Jpeg) throw Error("Not a JPEG image");
  return talven::DecodeJpeg(bytes_, minWidth, minHeight);
}

std::optional<TfrGraphicKind> GraphicKindOfExtension(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (SameText(extension, "bmp")) return TfrGraphicKind::Bitmap;
  if (SameText(extension, "ico")) return TfrGraphicKind::Icon;
  if (SameText(extension, "wmf") || SameText(extension, "emf")) return TfrGraphicKind::Metafile;
  if (SameText(extension, "jpg") || SameText(extension, "jpeg")) return TfrGraphicKind::Jpeg;
  return std::nullopt;
}

const char* GraphicKindName(TfrGraphicKind kind) {
  switch (kind) {
    case TfrGraphicKind::Bitmap: return "bitmap";
    case TfrGraphicKind::Metafile: return "metafile";
    case TfrGraphicKind::Icon: return "icon";
    case TfrGraphicKind::Jpeg: return "jpeg";
    case TfrGraphicKind::None: break;
  }
  return "";
}

std::optional<TfrGraphicKind> GraphicKindFromName(std::string_view name) {
  for (TfrGraphicKind k : {TfrGraphicKind::None, TfrGraphicKind::Bitmap, TfrGraphicKind::Metafile,
                           TfrGraphicKind::Icon, TfrGraphicKind::Jpeg})
    if (SameText(name, GraphicKindName(k))) return k;
  return std::nullopt;
}

namespace {

// Files below this size are read through a buffer on the stack.
constexpr std::size_t kSmallFile = 16384;

// Reads from an open descriptor to the end: one read of the size the
// status gave (and a byte more, so that a short read says the end is
// reached), and on while a file that grows meanwhile goes on. A small file
// (a photograph) is read into a buffer on the stack and copied once, where
// making the text its size first would clear every byte only to read over
// it.
bool ReadToEnd(int fd, std::size_t expected, std::string& bytes) {
  std::size_t got = 0;
  if (expected < kSmallFile) {
    char chunk[kSmallFile];
    ssize_t n;
    do n = ::read(fd, chunk, expected + 1);
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    bytes.assign(chunk, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) <= expected) return true;
    got = bytes.size();
  }
  bytes.resize(std::max(expected + 1, got));
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() + 65536);
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // A regular file reads short only at its end.
    if (got < bytes.size()) break;
  }
  bytes.resize(got);
  return true;
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("Cannot open file \"" + PathToGbk(path) + "\"");
  struct stat st{};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string bytes;
  bool ok;
  if (regular) {
    ok = ReadToEnd(fd, static_cast<std::size_t>(st.st_size), bytes);
  } else {
    // A pipe or device: read to its end, however short each read.
    ok = true;
    for (char chunk[65536];;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!ok) throw Error("Cannot read file \"" + PathToGbk(path) + "\"");
  return bytes;
}

std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& path) {
  // Not blocking, so that a pipe of that name is passed over unopened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // What the status alone says: absent, or there but not to be opened.
    if (!FileExists(path)) return std::nullopt;
    throw Error("Cannot open file \"" + PathToGbk(path) + "\"");
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  const bool ok = ReadToEnd(fd, static_cast<std::size_t>(st.st_size), bytes);
  ::close(fd);
  if (!ok) throw Error("Cannot read file \"" + PathToGbk(path) + "\"");
  return bytes;
}

std::optional<std::string> ReadOwnFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  std::string bytes;
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadToEnd(fd, static_cast<std::size_t>(st.st_size), bytes);
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

bool FileExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace talven
