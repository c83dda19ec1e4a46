/*
 * Serialises matrix objects into length-prefixed byte records and reads them back in the order
 * they were added. Add builds each record in the reused record_ buffer, then appends it to held_
 * while held_ stays within kHeld. After the first record that does not fit, every later record
 * goes to tail_, which is written to a temporary file whenever it reaches kChunk. A Reader walks
 * held_, then the file, then tail_ as one stream, so the records come back in their original
 * order.
 */
#include "report/export/object_spill.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/error.h"

namespace talven {

namespace {

// An extended float's bytes: the ten of the x87 format (its padding is no
// part of the value), else all of them.
constexpr std::size_t kExtendedBytes =
    std::numeric_limits<TfrExtended>::digits == 64 ? 10 : sizeof(TfrExtended);

// These are bits of the record's single flags byte, and Next tests each one on its own.
enum : std::uint8_t { kIsText = 1, kIsRich = 2, kHasImage = 4 };

template <typename T>
void Append(std::string& out, T v) {
  // The value's bytes go in the host's own order and layout, so the reading side must call Get
  // with the same type T.
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void AppendExtended(std::string& out, TfrExtended v) {
  // With the x87 format only its 10 value bytes are written, so the padding never reaches the
  // record; GetExtended zeroes the value before filling those bytes.
  out.append(reinterpret_cast<const char*>(&v), kExtendedBytes);
}

[[noreturn]] void NotWhole() { throw Error("The objects of the export were not kept whole in the temporary folder"); }

}  // namespace

ObjectSpill::ObjectSpill() = default;
ObjectSpill::~ObjectSpill() = default;

// A record: its length after the length itself, the rectangle, the style,
// the flags, the picture when there is one, then the lines of text.
void ObjectSpill::Add(const TfrIEMObject& obj, const TfrStrings& text) {
  std::string& r = record_;
  // Four zero bytes reserve room for the record length, which is written once the record is
  // complete.
  r.assign(4, '\0');
  AppendExtended(r, obj.Left);
  AppendExtended(r, obj.Top);
  AppendExtended(r, obj.Width);
  AppendExtended(r, obj.Height);
  Append<std::int32_t>(r, obj.StyleIndex);
  Append<std::uint8_t>(r, static_cast<std::uint8_t>((obj.IsText ? kIsText : 0) | (obj.IsRich ? kIsRich : 0) |
                                                    (obj.Image ? kHasImage : 0)));
  if (const TfrIEMPicture* p = obj.Image.get()) {
    // Ten 32-bit fields go in a fixed order that Next reads back in the same order, with IsJpeg as
    // 0 or 1.
    for (int v : {p->Width, p->Height, p->Stored, static_cast<int>(p->IsJpeg), p->JpegLeft, p->JpegTop, p->JpegWidth,
                  p->JpegHeight, p->JpegPixelsX, p->JpegPixelsY})
      Append<std::int32_t>(r, v);
    Append<double>(r, p->JpegDpi);
  }
  Append<std::uint32_t>(r, static_cast<std::uint32_t>(text.size()));
  for (const std::string& line : text) {
    Append<std::uint32_t>(r, static_cast<std::uint32_t>(line.size()));
    r += line;
  }
  // The length leaves out its own four bytes, so NextRect reaches the next record at the position
  // after the length plus this value.
  const auto length = static_cast<std::uint32_t>(r.size() - 4);
  std::memcpy(r.data(), &length, 4);
  ++count_;
  // Once spilling_ is set, no record goes to held_ again, even a small one that would fit.
  // Example: with held_ 100 bytes short of kHeld, a 200-byte record goes to tail_, and a later
  // 50-byte record follows it there.
  if (!spilling_ && held_.size() + r.size() <= kHeld) {
    held_ += r;
    return;
  }
  spilling_ = true;
  tail_ += r;
  // Bytes below a chunk stay in tail_ and are read straight from it.
  if (tail_.size() >= kChunk) {
    if (!file_) file_ = std::make_unique<TempFile>("talven-objects.");
    file_->Append(tail_);
    tail_.clear();
  }
}

void ObjectSpill::Clear() {
  // Swapping with an empty string releases the capacity, which clear alone would keep.
  std::string().swap(held_);
  std::string().swap(tail_);
  file_.reset();
  spilling_ = false;
  count_ = 0;
}

ObjectSpill::Reader::Reader(const ObjectSpill& spill)
    : spill_(&spill), end_(spill.held_.size() + (spill.file_ ? spill.file_->Size() : 0) + spill.tail_.size()) {}

// Bytes from the three places in turn: what is held, the file (through a
// buffer read ahead), the tail.
void ObjectSpill::Reader::Take(void* into, std::size_t n) {
  // A request past the stream's end means a cut-short record.
  if (n > end_ - at_) NotWhole();
  auto* out = static_cast<char*>(into);
  const std::uint64_t held = spill_->held_.size();
  const std::uint64_t filed = spill_->file_ ? spill_->file_->Size() : 0;
  while (n > 0) {
    const char* from;
    std::size_t avail;
    if (at_ < held) {
      from = spill_->held_.data() + at_;
      avail = static_cast<std::size_t>(held - at_);
    } else if (at_ < held + filed) {
      // The buffer is refilled only when at_ lies outside it, with up to kChunk bytes from at_
      // clipped at the file's end, so a front-to-back pass reads the file about once per chunk.
      if (at_ < bufferAt_ || at_ >= bufferAt_ + buffer_.size()) {
        buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, held + filed - at_)));
        bufferAt_ = at_;
        if (!spill_->file_->Read(at_ - held, buffer_.data(), buffer_.size()))
          throw Error("Cannot read the objects of the export back from the temporary folder " +
                      spill_->file_->Folder());
      }
      from = buffer_.data() + (at_ - bufferAt_);
      avail = static_cast<std::size_t>(bufferAt_ + buffer_.size() - at_);
    } else {
      from = spill_->tail_.data() + (at_ - held - filed);
      avail = static_cast<std::size_t>(end_ - at_);
    }
    const std::size_t k = std::min(n, avail);
    std::memcpy(out, from, k);
    out += k, at_ += k, n -= k;
  }
}

std::size_t ObjectSpill::Reader::Length(std::size_t bytesEach) {
  const auto n = Get<std::uint32_t>();
  // The count is rejected before any resize can allocate. Example: with 400 bytes left, 1000 lines
  // at 4 bytes each throws.
  if (n > (end_ - at_) / bytesEach) NotWhole();
  return n;
}

TfrExtended ObjectSpill::Reader::GetExtended() {
  TfrExtended v = 0;
  Take(&v, kExtendedBytes);
  return v;
}

void ObjectSpill::Reader::NextRect(TfrExtended& left, TfrExtended& top, TfrExtended& width, TfrExtended& height) {
  const auto length = Get<std::uint32_t>();
  const std::uint64_t next = at_ + length;
  left = GetExtended();
  top = GetExtended();
  width = GetExtended();
  height = GetExtended();
  if (next > end_) NotWhole();
  at_ = next;
}

std::unique_ptr<TfrIEMObject> ObjectSpill::Reader::Next() {
  Get<std::uint32_t>();
  auto obj = std::make_unique<TfrIEMObject>();
  obj->Left = GetExtended();
  obj->Top = GetExtended();
  obj->Width = GetExtended();
  obj->Height = GetExtended();
  obj->StyleIndex = Get<std::int32_t>();
  const auto flags = Get<std::uint8_t>();
  obj->IsText = (flags & kIsText) != 0;
  obj->IsRich = (flags & kIsRich) != 0;
  if (flags & kHasImage) {
    auto p = std::make_unique<TfrIEMPicture>();
    p->Width = Get<std::int32_t>();
    p->Height = Get<std::int32_t>();
    p->Stored = Get<std::int32_t>();
    p->IsJpeg = Get<std::int32_t>() != 0;
    p->JpegLeft = Get<std::int32_t>();
    p->JpegTop = Get<std::int32_t>();
    p->JpegWidth = Get<std::int32_t>();
    p->JpegHeight = Get<std::int32_t>();
    p->JpegPixelsX = Get<std::int32_t>();
    p->JpegPixelsY = Get<std::int32_t>();
    p->JpegDpi = Get<double>();
    obj->Image = std::move(p);
  }
  obj->Text.resize(Length(4));
  for (std::string& line : obj->Text) {
    line.resize(Length(1));
    Take(line.data(), line.size());
  }
  return obj;
}

}  // namespace talven
