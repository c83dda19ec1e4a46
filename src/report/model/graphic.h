// The graphic of a picture object: a bitmap (BMP file form), a Windows
// metafile (placeable WMF or EMF), an icon or a JPEG image. A graphic keeps
// the exact bytes it was read from and writes them back unchanged, so that
// templates and prepared pages round-trip byte for byte; reading checks the
// header of the kind and takes the picture's size from it. JPEG images are
// decoded and encoded through libjpeg (base/jpeg.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/jpeg.h"

namespace talven {

// The graphic kinds of the picture record.
enum class TfrGraphicKind : std::uint8_t { None = 0, Bitmap = 1, Metafile = 2, Icon = 3, Jpeg = 4 };

class TfrGraphic {
 public:
  TfrGraphic() = default;

  // An empty graphic of a kind (no bytes, size 0).
  static TfrGraphic EmptyOf(TfrGraphicKind kind);
  // The graphic held by the bytes of a file of that kind; empty bytes give
  // an empty graphic. Fails with an Error naming the kind when the header
  // is not one of that kind.
  static TfrGraphic FromBytes(TfrGraphicKind kind, std::string bytes);
  // Loads a file, the kind following the extension: .bmp,
  // .ico, .wmf, .emf, .jpg, .jpeg. Fails for another extension or an
  // unreadable file.
  static TfrGraphic LoadFromFile(const std::filesystem::path& path);
  // The same for a file that may be absent: nothing when there is no such
  // regular file, and the same errors otherwise. One open, one status and
  // one read of the file, where a check before LoadFromFile costs a look-up
  // of its own (a photo sheet loads thousands of photographs).
  static std::optional<TfrGraphic> LoadIfPresent(const std::filesystem::path& path);
  // A JPEG image encoded from pixels.
  static TfrGraphic FromImage(const RgbImage& image, int quality = 90);

  TfrGraphicKind Kind() const { return kind_; }
  // No graphic at all, or a graphic without bytes.
  bool Empty() const { return bytes_.empty(); }
  const std::string& Bytes() const { return bytes_; }
  // Size in pixels (for metafiles at 96 pixels to the inch).
  int Width() const { return width_; }
  int Height() const { return height_; }
  // A metafile in the enhanced form.
  bool Enhanced() const { return enhanced_; }

  // The pixels of a JPEG image; fails for other kinds.
  // At least minWidth × minHeight pixels when given (see talven::DecodeJpeg).
  RgbImage DecodeJpeg(int minWidth = 0, int minHeight = 0) const;

  bool operator==(const TfrGraphic& o) const { return kind_ == o.kind_ && bytes_ == o.bytes_; }

 private:
  TfrGraphicKind kind_ = TfrGraphicKind::None;
  std::string bytes_;
  int width_ = 0;
  int height_ = 0;
  bool enhanced_ = false;
};

// The kind a file extension (with or without the point, any case) stands
// for, or none.
std::optional<TfrGraphicKind> GraphicKindOfExtension(std::string_view extension);
// "bitmap", "metafile", "icon", "jpeg", or "" for none.
const char* GraphicKindName(TfrGraphicKind kind);
std::optional<TfrGraphicKind> GraphicKindFromName(std::string_view name);

// Reads a whole file; fails with "Cannot open file "<name>"".
std::string ReadWholeFile(const std::filesystem::path& path);
// The same, nothing when there is no such regular file.
std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& path);
bool FileExists(const std::filesystem::path& path);
// Reads the regular file at a path whole; nothing when
// there is none or it cannot be read: for the program's own files (caches,
// pictures it keeps for a while), whose absence is no error.
std::optional<std::string> ReadOwnFile(const std::filesystem::path& path);

}  // namespace talven
