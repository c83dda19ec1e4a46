// A zip package (the container of a workbook) written front to back onto a
// stream: no part is held whole, so a sheet of any size goes out as it is
// made. A part of known bytes is stored with its sizes in its header; a part
// written piece by piece is deflated as it comes (ISA-L's fast level, about
// 800 MB of sheet XML a second, in a size near zlib's default level that
// takes twenty times as long) and its sizes follow it in a data descriptor.
// Parts, offsets and sizes beyond 4 GiB take the zip64 records.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace talven {

class ZipPackage {
 public:
  explicit ZipPackage(std::ostream& out);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  // A whole part, stored as it is (pictures that are compressed already).
  void Store(std::string_view name, std::string_view bytes);
  // A whole part, deflated.
  void Deflate(std::string_view name, std::string_view bytes);

  // A part written piece by piece, deflated: Begin, Write …, End. No other
  // part may start before End.
  void Begin(std::string_view name);
  void Write(std::string_view bytes);
  void End();

  // The central directory: the package is then complete. Stream errors are
  // the caller's to check.
  void Finish();

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, size = 0, offset = 0;
    bool deflated = false, described = false;
  };
  void LocalHeader(const Entry& e);
  void Put(const void* data, std::size_t n);
  void Pump(bool finish);

  std::ostream& out_;
  std::uint64_t offset_ = 0;
  std::vector<Entry> entries_;
  struct Stream;
  std::unique_ptr<Stream> stream_;  // the part being written, when open
};

}  // namespace talven
