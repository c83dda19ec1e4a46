/*
 * Writes a zip archive front to back onto an ostream, counting every byte written so that each
 * part's local header offset is known when the central directory is built. Store computes the CRC
 * and sizes first, then writes a complete local header followed by the raw bytes. Begin, Write and
 * End deflate a part through one reused ISA-L stream: the header goes out with flag bit 3 and zero
 * sizes, and a data descriptor follows the data. Each part adds an Entry to entries_. Finish
 * writes one central record per entry, zip64 end records when needed, and the end record. Store
 * and Begin throw while a streamed part is still open.
 */
#include "report/export/xlsx/zip_package.h"

#include <isa-l.h>

#include <algorithm>
#include <vector>

#include "base/error.h"

namespace talven {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50, kCentralSignature = 0x02014b50,
                        kDescriptorSignature = 0x08074b50, kEndSignature = 0x06054b50,
                        kZip64EndSignature = 0x06064b50, kZip64LocatorSignature = 0x07064b50;
// A size or offset at or above this value is written as 0xFFFFFFFF in its 32-bit field, and its
// real value goes into a zip64 field.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kDescribed = 1 << 3;  // sizes and CRC follow the data
// Every part is dated 1980-01-01 00:00, the first date the format has: a
// workbook's bytes then depend on its content only.
constexpr std::uint16_t kTime = 0, kDate = (0 << 9) | (1 << 5) | 1;

// Little-endian fields of the records.
struct Record {
  std::string bytes;
  // Bytes go low byte first, so U16(0x0403) appends 0x03 and then 0x04. U32 and U64 write their
  // low half before their high half in the same way.
  void U16(std::uint32_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>((v >> 8) & 0xFF);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
};

// Continues a running CRC-32 from crc (0 starts a new one) in chunks of at most 2^30 bytes. The
// chunks are fed in order, so the result is the CRC of the whole view, and Write can extend one
// part's CRC across several calls.
std::uint32_t Crc(std::uint32_t crc, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = static_cast<std::uint64_t>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
  return crc;
}

// The largest piece handed to the compressor at once.
constexpr std::size_t kMaxPiece = 1u << 30;

}  // namespace

struct ZipPackage::Stream {
  isal_zstream z{};
  // ISA-L needs this work buffer to compress at level 1, and Begin points the stream at it each
  // time a part starts.
  std::vector<std::uint8_t> levelBuffer = std::vector<std::uint8_t>(ISAL_DEF_LVL1_DEFAULT);
  bool open = false;
  // Pump drains this 64 KiB output window to the stream after each deflate call.
  std::uint8_t out[1 << 16];
};

ZipPackage::ZipPackage(std::ostream& out) : out_(out) {}
ZipPackage::~ZipPackage() = default;

// All package bytes pass through here, so offset_ always equals the number of bytes written. Entry
// offsets and the start of the central directory both come from it.
void ZipPackage::Put(const void* data, std::size_t n) {
  out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  offset_ += n;
}

// Version 4.5 where zip64 records may follow, 2.0 otherwise.
void ZipPackage::LocalHeader(const Entry& e) {
  Record r;
  r.U32(kLocalSignature);
  r.U16(20);
  r.U16(e.described ? kDescribed : 0);
  r.U16(e.deflated ? 8 : 0);
  r.U16(kTime);
  r.U16(kDate);
  // For a described entry the CRC and sizes are still unknown here, so those fields are zero. When
  // a size reaches kMax32, both 32-bit fields hold 0xFFFFFFFF and a 20-byte zip64 field (tag 1, 16
  // data bytes) carries the uncompressed size and then the compressed size.
  const bool big = e.size >= kMax32 || e.compressed >= kMax32;
  r.U32(e.described ? 0 : e.crc);
  r.U32(e.described ? 0 : big ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(e.compressed));
  r.U32(e.described ? 0 : big ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(e.size));
  r.U16(static_cast<std::uint32_t>(e.name.size()));
  r.U16(big ? 20 : 0);
  r.bytes += e.name;
  if (big) {
    r.U16(1);
    r.U16(16);
    r.U64(e.size);
    r.U64(e.compressed);
  }
  Put(r.bytes.data(), r.bytes.size());
}

// The CRC is taken over the whole input before the header is written, so the header carries real
// values and no descriptor follows. The compressed size equals the size because the bytes go out
// unchanged.
void ZipPackage::Store(std::string_view name, std::string_view bytes) {
  if (stream_ && stream_->open) throw Error("A part of the package is still open");
  Entry e;
  e.name = name;
  e.crc = Crc(0, bytes);
  e.size = e.compressed = bytes.size();
  e.offset = offset_;
  LocalHeader(e);
  Put(bytes.data(), bytes.size());
  entries_.push_back(std::move(e));
}

void ZipPackage::Deflate(std::string_view name, std::string_view bytes) {
  Begin(name);
  Write(bytes);
  End();
}

void ZipPackage::Begin(std::string_view name) {
  // The stream is created on the first deflated part and reused after that. The deflate state is
  // reset for each part, and the entry pushed below stays at entries_.back(), where Write, Pump
  // and End update it.
  if (!stream_) stream_ = std::make_unique<Stream>();
  if (stream_->open) throw Error("A part of the package is still open");
  isal_deflate_init(&stream_->z);
  stream_->z.level = 1;
  stream_->z.level_buf = stream_->levelBuffer.data();
  stream_->z.level_buf_size = static_cast<std::uint32_t>(stream_->levelBuffer.size());
  stream_->z.end_of_stream = 0;
  stream_->z.flush = NO_FLUSH;
  stream_->open = true;
  Entry e;
  e.name = name;
  e.deflated = e.described = true;
  e.offset = offset_;
  LocalHeader(e);
  entries_.push_back(std::move(e));
}

// Calls isal_deflate into the 64 KiB window over and over, writing each chunk and adding it to the
// entry's compressed size. It loops while input remains, while the window came back full (more
// output may be waiting), and, when finishing, until the stream reaches ZSTATE_END so the final
// block is written.
void ZipPackage::Pump(bool finish) {
  isal_zstream& z = stream_->z;
  z.end_of_stream = finish ? 1 : 0;
  do {
    z.next_out = stream_->out;
    z.avail_out = sizeof stream_->out;
    if (isal_deflate(&z) != COMP_OK) throw Error("The workbook's data could not be compressed");
    const std::size_t made = sizeof stream_->out - z.avail_out;
    Put(stream_->out, made);
    entries_.back().compressed += made;
  } while (z.avail_in > 0 || z.avail_out == 0 || (finish && z.internal_state.state != ZSTATE_END));
}

void ZipPackage::Write(std::string_view bytes) {
  // The CRC and the uncompressed size cover the whole view first. The input is then fed in pieces
  // of at most kMaxPiece, because avail_in is a 32-bit count.
  Entry& e = entries_.back();
  e.crc = Crc(e.crc, bytes);
  e.size += bytes.size();
  isal_zstream& z = stream_->z;
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kMaxPiece);
    z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<std::uint32_t>(n);
    Pump(false);
    bytes.remove_prefix(n);
  }
}

void ZipPackage::End() {
  // An empty input with end_of_stream set flushes what the compressor still holds. The descriptor
  // then carries the CRC followed by the compressed and uncompressed sizes: 8 bytes each if either
  // size reached kMax32, 4 bytes otherwise.
  stream_->z.next_in = nullptr;
  stream_->z.avail_in = 0;
  Pump(true);
  stream_->open = false;
  const Entry& e = entries_.back();
  Record r;
  r.U32(kDescriptorSignature);
  r.U32(e.crc);
  if (e.size >= kMax32 || e.compressed >= kMax32) {
    r.U64(e.compressed);
    r.U64(e.size);
  } else {
    r.U32(static_cast<std::uint32_t>(e.compressed));
    r.U32(static_cast<std::uint32_t>(e.size));
  }
  Put(r.bytes.data(), r.bytes.size());
}

void ZipPackage::Finish() {
  const std::uint64_t start = offset_;
  for (const Entry& e : entries_) {
    // Only the fields that overflowed go into the extra field, in the order uncompressed size,
    // compressed size, offset. For example, a small part at offset 5 GiB gets tag 1, length 8 and
    // a single 64-bit offset.
    const bool bigSize = e.size >= kMax32 || e.compressed >= kMax32, bigOffset = e.offset >= kMax32;
    Record extra;
    if (bigSize || bigOffset) {
      extra.U16(1);
      extra.U16((bigSize ? 16 : 0) + (bigOffset ? 8 : 0));
      if (bigSize) extra.U64(e.size), extra.U64(e.compressed);
      if (bigOffset) extra.U64(e.offset);
    }
    Record r;
    r.U32(kCentralSignature);
    r.U16(extra.bytes.empty() ? 20 : 45);  // made by: version, MS-DOS attributes
    r.U16(extra.bytes.empty() ? 20 : 45);
    r.U16(e.described ? kDescribed : 0);
    r.U16(e.deflated ? 8 : 0);
    r.U16(kTime);
    r.U16(kDate);
    r.U32(e.crc);
    r.U32(bigSize ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(e.compressed));
    r.U32(bigSize ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(e.size));
    r.U16(static_cast<std::uint32_t>(e.name.size()));
    r.U16(static_cast<std::uint32_t>(extra.bytes.size()));
    r.U16(0);  // comment
    r.U16(0);  // disk
    r.U16(0);  // internal attributes
    r.U32(0);  // external attributes
    r.U32(bigOffset ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(e.offset));
    r.bytes += e.name;
    r.bytes += extra.bytes;
    Put(r.bytes.data(), r.bytes.size());
  }
  const std::uint64_t size = offset_ - start, count = entries_.size();
  Record r;
  // The zip64 end record's size field, 44, counts the bytes that follow it. The locator points at
  // `at`, the offset of that record, and gives one disk in total.
  if (start >= kMax32 || size >= kMax32 || count >= 0xFFFF) {
    const std::uint64_t at = offset_;
    r.U32(kZip64EndSignature);
    r.U64(44);
    r.U16(45);
    r.U16(45);
    r.U32(0);
    r.U32(0);
    r.U64(count);
    r.U64(count);
    r.U64(size);
    r.U64(start);
    r.U32(kZip64LocatorSignature);
    r.U32(0);
    r.U64(at);
    r.U32(1);
  }
  // The counts, size and offset are capped at 0xFFFF and 0xFFFFFFFF. A capped value tells readers
  // to use the zip64 record written just before.
  r.U32(kEndSignature);
  r.U16(0);
  r.U16(0);
  r.U16(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  r.U16(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  r.U32(static_cast<std::uint32_t>(std::min(size, kMax32)));
  r.U32(static_cast<std::uint32_t>(std::min(start, kMax32)));
  r.U16(0);
  Put(r.bytes.data(), r.bytes.size());
  out_.flush();
}

}  // namespace talven
