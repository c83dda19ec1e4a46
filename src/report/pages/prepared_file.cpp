// The prepared-report file, all integers little-endian:
//
//   uint8   version, 25
//   uint8   compression flag (the compressor's Active; 0 here)
//   string  the name of the printer selected now (uint16 length, bytes, 0)
//   int32   page count
//   per page:
//     int32   end offset: the absolute position just after the page's data
//             (written as a placeholder holding its own position, patched
//             once the page is written)
//     uint16  paper code; int32 width, int32 height (tenths of a mm);
//     uint8   orientation; int32 bin; uint8 keep-margins flag;
//     4 × int32 margins (left, top, right, bottom)
//     bytes   the page's object stream, up to the end offset
//   uint8   the owner report's InfoGeneratorVersion
//
// A first byte outside 24-31 is no version: the file is read from its
// first byte as version 0 (no bins, no margins). A compression byte other
// than 0, 1 or 255 marks the legacy form: a text block whose first line is
// the printer name, the page count, and per page its end offset, paper code,
// width, height, orientation, keep-margins flag and an enhanced metafile.
#include "report/pages/prepared_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

#include "base/error.h"
#include "base/file_replace.h"
#include "base/text.h"
#include "report/model/factory.h"
#include "report/model/graphic.h"
#include "report/model/picture_view.h"

namespace talven {

namespace {

// The name the file records: the printer selected now.
std::string SelectedPrinterName(const TfrReport* owner) {
  const TfrPrinterAdapter* printer = EnginePrinter();
  if (printer == nullptr) return owner != nullptr ? owner->PrinterName : std::string();
  const auto& names = printer->PrinterNames();
  const int i = printer->PrinterIndex();
  return i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : std::string();
}

// Puts the printer on the page's paper and takes its metrics. A paper the
// printing system refuses leaves the printer where it is, and the page is
// laid out for that. Without a printer adapter the metrics stay empty.
void TakePaperMetrics(TfrPreparedPage& page) {
  TfrPrinterAdapter* printer = EnginePrinter();
  if (printer == nullptr) return;
  try {
    printer->SetPaper(page.SheetCode, page.SheetWidth, page.SheetHeight, page.SheetBin, page.SheetOrientation, false);
  } catch (const Error&) {
  }
  printer->FillMetrics(page.Metrics);
}

// An end offset must lie ahead of what the page has read so far; anything
// else would move the reader backwards.
void CheckAhead(const TfrStream& s, std::size_t end) {
  if (end < s.Position()) throw TfrStreamError("Invalid end position");
}

// A page's paper: code, width, height, orientation, then the bin when the
// file has bins, the keep-margins flag, and the margins when it has bins.
// Without them the bin is the default and the margins are 0.
void ReadPageFields(TfrStream& s, TfrPreparedPage& p, bool binsAndMargins) {
  p.SheetCode = s.ReadU16();
  p.SheetWidth = s.ReadI32();
  p.SheetHeight = s.ReadI32();
  p.SheetOrientation = s.ReadU8();
  p.SheetBin = binsAndMargins ? s.ReadI32() : -1;
  p.KeepMargins = s.ReadU8() != 0;
  if (binsAndMargins) {
    p.Margins.Left = s.ReadI32();
    p.Margins.Top = s.ReadI32();
    p.Margins.Right = s.ReadI32();
    p.Margins.Bottom = s.ReadI32();
  }
}

// Whether the page loop reads another page. A count of zero or less still
// reads one page, as the format's reader always has, unless only the
// trailing byte is left: such a file holds no pages.
bool MorePages(std::int32_t count, int read, std::size_t remaining) {
  if (count > 0) return read < count;
  return read == 0 && remaining > 1;
}

// Lets go of a page's stream, which a file holds a copy of: its bytes are
// given back (assigning an empty stream would keep the room, as a string
// moved from a short one does).
void DropStream(TfrPreparedPage& p) {
  p.ObjectStream.Clear();
  p.ObjectStream.Compact();
  p.Unread = true;
}

void CheckFileSize(const TfrStream& s) {
  if (s.Position() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw Error("A prepared report cannot be larger than 2 GB");
}

}  // namespace

void TfrEMFPages::SaveToStream(TfrStream& s) { SaveToStream(s, SelectedPrinterName(owner_)); }

void TfrEMFPages::SaveToStream(TfrStream& s, const std::string& printerName) {
  TfrCompressor& compressor = Compressor();
  // The whole file is allocated once: its size is known before it is
  // written.
  std::size_t size = s.Position() + 2 + 3 + printerName.size() + 4 + 1;
  for (const auto& page : pages_) size += 36 + (page->Unread ? page->FileBytes : page->ObjectStream.Size());
  s.Reserve(size);
  s.WriteU8(kPreparedVersion);
  s.WriteU8(compressor.Active ? 1 : 0);
  WriteStreamString(s, printerName);
  s.WriteI32(PageCount());
  for (int i = 0; i < PageCount(); ++i) {
    // A page read for this goes back to its file afterwards.
    const bool unread = PageAt(i).Unread;
    StreamOf(i);
    TfrPreparedPage& p = PageAt(i);
    const std::size_t placeholder = s.Position();
    CheckFileSize(s);
    s.WriteI32(static_cast<std::int32_t>(placeholder));
    s.WriteU16(p.SheetCode);
    s.WriteI32(p.SheetWidth);
    s.WriteI32(p.SheetHeight);
    s.WriteU8(p.SheetOrientation);
    s.WriteI32(p.SheetBin);
    s.WriteU8(p.KeepMargins ? 1 : 0);
    s.WriteI32(p.Margins.Left);
    s.WriteI32(p.Margins.Top);
    s.WriteI32(p.Margins.Right);
    s.WriteI32(p.Margins.Bottom);
    if (compressor.Active) {
      TfrStream source(p.ObjectStream.Bytes());
      TfrStream packed;
      compressor.PackStream(source, packed);
      s.WriteBytes(packed.Bytes());
    } else {
      s.WriteBytes(p.ObjectStream.Bytes());
    }
    CheckFileSize(s);
    s.PatchI32(placeholder, static_cast<std::int32_t>(s.Position()));
    if (unread) {
      DropStream(p);
    }
  }
  s.WriteU8(static_cast<std::uint8_t>(owner_ != nullptr ? owner_->Info.InfoGeneratorVersion : 88));
}

void TfrEMFPages::LoadFromStream(TfrStream& s) {
  Clear();
  const std::size_t start = s.Position();
  int version = s.ReadU8();
  if (version < 24 || version > 31) {
    version = 0;
    s.Seek(start);
  }
  const std::uint8_t compression = s.ReadU8();
  if (compression == 0 || compression == 1 || compression == 255) {
    LoadCurrentForm(s, version, compression);
  } else {
    s.Seek(start);
    LoadLegacyForm(s);
  }
}

void TfrEMFPages::LoadCurrentForm(TfrStream& s, int version, std::uint8_t compression) {
  const std::string printer = ReadNewStreamString(s);
  if (owner_ != nullptr) owner_->SelectPrinterByName(printer);
  const std::int32_t count = s.ReadI32();
  for (int read = 0; MorePages(count, read, s.Remaining()); ++read) {
    const std::size_t end = ReadEndPosition(s);
    auto page = std::make_unique<TfrPreparedPage>();
    TfrPreparedPage& p = *page;
    ReadPageFields(s, p, version > 23);
    CheckAhead(s, end);
    std::string data = s.ReadBytes(end - s.Position());
    if (compression != 0) {
      TfrStream packed(std::move(data));
      Compressor().UnpackStream(packed, p.ObjectStream);
    } else {
      p.ObjectStream = TfrStream(std::move(data));
    }
    TakePaperMetrics(p);
    pages_.push_back(std::move(page));
    s.Seek(end);
  }
  const std::uint8_t generator = s.ReadU8();
  if (owner_ != nullptr) owner_->Info.InfoGeneratorVersion = generator;
}

void TfrEMFPages::LoadLegacyForm(TfrStream& s) {
  // The text block: lines ended by carriage returns, the block by a zero
  // byte; only its first line, the printer name, is used.
  std::optional<std::string> printer;
  std::string line;
  for (;;) {
    const char c = static_cast<char>(s.ReadU8());
    if (c == '\0') break;
    if (c == '\r') {
      if (!printer) printer = line;
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!printer && !line.empty()) printer = line;
  if (printer && owner_ != nullptr) owner_->SelectPrinterByName(*printer);

  const std::int32_t count = s.ReadI32();
  for (int read = 0; MorePages(count, read, s.Remaining()); ++read) {
    const std::size_t end = ReadEndPosition(s);
    auto page = std::make_unique<TfrPreparedPage>();
    TfrPreparedPage& p = *page;
    ReadPageFields(s, p, false);
    CheckAhead(s, end);
    TakePaperMetrics(p);
    // The page's picture becomes a picture object over the whole sheet.
    std::unique_ptr<TfrView> view = MakeObject(gtPicture, "");
    auto& picture = static_cast<TfrPictureView&>(*view);
    picture.Left = 0;
    picture.Top = 0;
    picture.Width = p.Metrics.PaperWidthUnits;
    picture.Height = p.Metrics.PaperHeightUnits;
    picture.Picture = TfrGraphic::FromBytes(TfrGraphicKind::Metafile, s.ReadBytes(end - s.Position()));
    p.ObjectStream.WriteU8(kPreparedVersion);
    WritePreparedObject(p.ObjectStream, picture);
    pages_.push_back(std::move(page));
    s.Seek(end);
  }
}

// The open file that the pages not read yet come from.
struct TfrEMFPages::PageFile {
  int fd = -1;
  std::uint64_t size = 0;
  // The prepared report's size and time of change when it was opened: a
  // file changed or cut in place since no longer holds the pages listed.
  struct timespec modified {};
  bool changed = false;

  bool Changed() {
    struct stat st {};
    if (!changed && ::fstat(fd, &st) == 0)
      changed = static_cast<std::uint64_t>(st.st_size) != size || st.st_mtim.tv_sec != modified.tv_sec ||
                st.st_mtim.tv_nsec != modified.tv_nsec;
    return changed;
  }

  PageFile() = default;
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;
  ~PageFile() {
    if (fd >= 0) ::close(fd);
  }

  // Appends the bytes at the end; false when the file takes them not all.
  bool Append(std::string_view bytes) {
    std::size_t put = 0;
    while (put < bytes.size()) {
      const ssize_t w = ::pwrite(fd, bytes.data() + put, bytes.size() - put, static_cast<off_t>(size + put));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      put += static_cast<std::size_t>(w);
    }
    size += bytes.size();
    return true;
  }

  // Up to n bytes at offset, fewer only at the end of the file; a read that
  // fails is a read error of the stream.
  std::string Read(std::uint64_t offset, std::size_t n) const {
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd, bytes.data() + got, n - got, static_cast<off_t>(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw TfrStreamError("Stream read error");
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    bytes.resize(got);
    return bytes;
  }
};

TfrStream& TfrEMFPages::StreamOf(int index) {
  TfrPreparedPage& p = PageAt(index);
  if (p.Unread) {
    // The file was complete when its pages were listed: less now means it
    // was changed since.
    const std::shared_ptr<PageFile>& file = p.Spilled ? spill_ : file_;
    if (!p.Spilled && file && file->Changed()) throw TfrStreamError(kPreparedFileChanged);
    std::string bytes = file ? file->Read(p.FileOffset, static_cast<std::size_t>(p.FileBytes)) : std::string();
    if (bytes.size() != p.FileBytes) throw TfrStreamError("Stream read error");
    p.ObjectStream = TfrStream(std::move(bytes));
    p.Unread = false;
  }
  return p.ObjectStream;
}

TfrStream& TfrEMFPages::WritableStreamOf(int index) {
  TfrStream& s = StreamOf(index);
  TfrPreparedPage& p = PageAt(index);
  p.Spilled = false;
  p.FileBytes = 0;
  return s;
}

void TfrEMFPages::ReleasePage(int index) {
  TfrPreparedPage& p = PageAt(index);
  spare_.Keep(p.LoadedPage);
  // A page read from a file that has changed since keeps its bytes: the
  // file no longer holds them.
  if (p.FileBytes > 0 && !p.Unread && (p.Spilled || !file_ || !file_->Changed())) {
    DropStream(p);
  }
}

void TfrEMFPages::Spill(TfrPreparedPage& p) {
  if (p.Unread || p.FileBytes > 0 || p.ObjectStream.Size() == 0) return;
  if (!spill_) {
    auto file = std::make_shared<PageFile>();
    const char* dir = std::getenv("TMPDIR");
    const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    file->fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file->fd < 0) {
      std::string name = folder + "/talven-pages-XXXXXX";
      file->fd = ::mkostemp(name.data(), O_CLOEXEC);
      if (file->fd >= 0) ::unlink(name.c_str());
    }
    // Without a file the pages stay in memory, as they always could.
    if (file->fd < 0) return;
    spill_ = std::move(file);
  }
  const std::uint64_t at = spill_->size;
  if (!spill_->Append(p.ObjectStream.Bytes())) return;
  p.Spilled = true;
  p.FileOffset = at;
  p.FileBytes = p.ObjectStream.Size();
  DropStream(p);
}

bool TfrEMFPages::LoadPagesOnDemand(const std::filesystem::path& path) {
  auto file = std::make_shared<PageFile>();
  file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  file->size = static_cast<std::uint64_t>(st.st_size);
  file->modified = st.st_mtim;
  // The head: version, compression flag, printer name (at most 65,535
  // bytes), page count. Other forms are read whole.
  TfrStream head(file->Read(0, 2 + 2 + 65535 + 1 + 4));
  if (head.Size() < 2) return false;
  const int version = head.ReadU8();
  if (version < 24 || version > 31 || head.ReadU8() != 0) return false;
  Clear();
  const std::string printer = ReadNewStreamString(head);
  if (owner_ != nullptr) owner_->SelectPrinterByName(printer);
  const std::int32_t count = head.ReadI32();
  file_ = file;
  std::uint64_t at = head.Position();
  // Each page's end offset and paper, read as LoadCurrentForm reads them.
  constexpr std::size_t kPageHead = 4 + 2 + 4 + 4 + 1 + 4 + 1 + 16;
  for (int read = 0; MorePages(count, read, static_cast<std::size_t>(file->size - at)); ++read) {
    TfrStream s(file->Read(at, kPageHead));
    const std::int32_t end = s.ReadI32();
    if (end < 0 || static_cast<std::uint64_t>(end) < at + 4 || static_cast<std::uint64_t>(end) > file->size)
      throw TfrStreamError("Invalid end position");
    auto page = std::make_unique<TfrPreparedPage>();
    TfrPreparedPage& p = *page;
    ReadPageFields(s, p, version > 23);
    const std::uint64_t data = at + s.Position();
    if (static_cast<std::uint64_t>(end) < data) throw TfrStreamError("Invalid end position");
    p.Unread = true;
    p.FileOffset = data;
    p.FileBytes = static_cast<std::uint64_t>(end) - data;
    TakePaperMetrics(p);
    pages_.push_back(std::move(page));
    at = static_cast<std::uint64_t>(end);
  }
  TfrStream tail(file->Read(at, 1));
  const std::uint8_t generator = tail.ReadU8();
  if (owner_ != nullptr) owner_->Info.InfoGeneratorVersion = generator;
  return true;
}

void TfrEMFPages::LoadFromFile(const std::filesystem::path& path) {
  if (LoadPagesOnDemand(path)) return;
  TfrStream s(ReadWholeFile(path), TfrStream::Origin::File);
  LoadFromStream(s);
}

void LoadPrepared(TfrReport& report, const std::filesystem::path& path) {
  report.Info.Reset();
  PreparedPagesOf(report).LoadFromFile(path);
  report.Rebuildable = false;
}

void SavePrepared(TfrReport& report, const std::filesystem::path& path) {
  TfrStream s;
  PreparedPagesOf(report).SaveToStream(s);
  WriteFileReplacing(path, s.Bytes());
}

}  // namespace talven
