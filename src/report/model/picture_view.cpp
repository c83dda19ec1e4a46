/*
 * Implements the picture object: named properties over its graphic and flag bits, the LOADFROMFILE
 * script method, stream reading and writing, and filling from a database field. LOADFROMFILE
 * records each requested file's outcome in one process-wide tally, so a run can report missing,
 * empty or unreadable pictures without stopping. A stream record holds the graphic kind byte, the
 * BlobType byte, an end position and then the graphic's bytes.
 */
#include "report/model/picture_view.h"

#include "base/error.h"
#include "base/file_name.h"
#include "base/text.h"
#include "report/model/property_names.h"
#include "report/model/text_fields.h"
#include "report/model/variables.h"

namespace talven {

namespace {

using props::Is;

TfrGraphicKind KindOfBlobType(std::uint8_t blobType) {
  switch (blobType) {
    case btJPG: return TfrGraphicKind::Jpeg;
    case btICO: return TfrGraphicKind::Icon;
    case btWMF: return TfrGraphicKind::Metafile;
    default: return TfrGraphicKind::Bitmap;
  }
}

}  // namespace

void TfrPictureFileTally::NoteAsked(const std::string& file) { asked_.insert(file); }

void TfrPictureFileTally::NoteMissing(const std::string& file) {
  // insert's second is true only for a new name, so a file asked for again is counted once, and
  // only the first kFirstKept (3) are listed.
  if (missing_.insert(file).second && firstMissing_.size() < kFirstKept) firstMissing_.push_back(file);
}

void TfrPictureFileTally::NoteEmpty(const std::string& file) {
  if (empty_.insert(file).second && firstEmpty_.size() < kFirstKept) firstEmpty_.push_back(file);
}

void TfrPictureFileTally::NoteUnreadable(const std::string& file, const std::string& reason) {
  if (unreadable_.insert(file).second && firstUnreadable_.size() < kFirstKept)
    firstUnreadable_.emplace_back(file, reason);
}

TfrPictureFileTally& PictureFileTally() {
  // A function-local static: every picture view shares this tally until someone calls Reset.
  static TfrPictureFileTally tally;
  return tally;
}

TfrPictureView::TfrPictureView() {
  NameStem = "Picture";
  TypeCode = gtPicture;
  Flags = flStretched | flPictRatio;
  // The lambda runs once, for the first picture object built, so the constants are set only once.
  static const bool constantsRegistered = [] {
    TfrVariables& c = EngineConstants();
    c.Set("btBMP", static_cast<int>(btBMP));
    c.Set("btJPG", static_cast<int>(btJPG));
    c.Set("btICO", static_cast<int>(btICO));
    c.Set("btWMF", static_cast<int>(btWMF));
    return true;
  }();
  (void)constantsRegistered;
}

void TfrPictureView::SetPropertyValue(std::string_view name, const Variant& value) {
  if (Is(name, "Picture")) {
    std::string file = value.AsText();
    // Empty text clears the picture; any other text is converted with GbkToPath and then loaded.
    Picture = file.empty() ? TfrGraphic() : TfrGraphic::LoadFromFile(GbkToPath(file));
  } else if (Is(name, "Center")) {
    SetFlag(flPictCenter, value.AsBoolean());
  } else if (Is(name, "KeepAspect")) {
    SetFlag(flPictRatio, value.AsBoolean());
  } else if (Is(name, "BlobType")) {
    BlobType = static_cast<std::uint8_t>(value.AsInteger());
  } else {
    TfrView::SetPropertyValue(name, value);
  }
}

Variant TfrPictureView::GetPropertyValue(std::string_view name) {
  if (Is(name, "Picture")) return Picture.Empty() ? std::string() : std::string(GraphicKindName(Picture.Kind()));
  if (Is(name, "Center")) return (Flags & flPictCenter) != 0;
  if (Is(name, "KeepAspect")) return (Flags & flPictRatio) != 0;
  if (Is(name, "BlobType")) return static_cast<int>(BlobType);
  return TfrView::GetPropertyValue(name);
}

Variant TfrPictureView::CallMethod(std::string_view name, const Variant& p1, const Variant& p2, const Variant& p3) {
  if (Is(name, "LOADFROMFILE")) {
    std::string file = EvaluateArgument(p1).AsText();
    // Cleared first, so a missing, empty or unreadable file leaves the card blank instead of
    // keeping an earlier picture.
    Picture = TfrGraphic();
    if (file.empty()) return {};
    TfrPictureFileTally& tally = PictureFileTally();
    tally.NoteAsked(file);
    // One damaged photograph leaves its own card empty, not the whole run.
    try {
      std::optional<TfrGraphic> picture = TfrGraphic::LoadIfPresent(GbkToPath(file));
      if (!picture)
        tally.NoteMissing(file);
      else if (picture->Empty())
        tally.NoteEmpty(file);  // a file of 0 bytes: the card stays as empty as for a missing one
      else
        Picture = std::move(*picture);
    } catch (const Error& e) {
      // Only Error is caught here; any other exception still leaves this method.
      tally.NoteUnreadable(file, e.message());
    }
    return {};
  }
  return TfrView::CallMethod(name, p1, p2, p3);
}

void TfrPictureView::RegisterProperties() {
  TfrView::RegisterProperties();
  AddProperty("Picture", TfrPropKind::Picture);
  AddProperty("Center", TfrPropKind::Boolean);
  AddProperty("KeepAspect", TfrPropKind::Boolean);
  AddEnumProperty("BlobType", {"btBMP", "btJPG", "btICO", "btWMF"}, {0, 1, 2, 3});
}

void TfrPictureView::ReadFromStream(TfrStream& s) {
  TfrView::ReadFromStream(s);
  std::uint8_t kind = s.ReadU8();
  // Older records have no BlobType byte: base 1 with class 0 gives 10 and skips it, class 1 gives
  // 11 and reads it.
  if (BaseRevision * 10 + ClassRevision > 10) BlobType = s.ReadU8();
  std::size_t end = ReadEndPosition(s);
  // Kinds 1 to 4 start as an empty graphic of that kind, so a record without bytes keeps its kind;
  // any other kind byte gives no graphic.
  Picture = kind >= 1 && kind <= 4 ? TfrGraphic::EmptyOf(static_cast<TfrGraphicKind>(kind)) : TfrGraphic();
  try {
    if (kind >= 1 && kind <= 4)
      Picture = TfrGraphic::FromBytes(static_cast<TfrGraphicKind>(kind), s.ReadBytes(end - s.Position()));
  } catch (...) {
    // Moves past the record before rethrowing, so the stream is left at the record's end even when
    // the bytes fail.
    s.Seek(end);
    throw;
  }
  s.Seek(end);
}

void TfrPictureView::TextFields(TfrFieldVisitor& fields) {
  fields.Byte("BlobType", BlobType);
  fields.Picture("Picture", Picture);
}

void TfrPictureView::WriteToStream(TfrStream& s) {
  TfrView::WriteToStream(s);
  s.WriteU8(static_cast<std::uint8_t>(Picture.Kind()));
  s.WriteU8(BlobType);
  // Reserves four bytes and later patches them with the absolute stream position after the
  // graphic, which marks the record's end.
  std::size_t placeholder = s.Position();
  s.WriteI32(0);
  s.WriteBytes(Picture.Bytes());
  s.PatchI32(placeholder, static_cast<std::int32_t>(s.Position()));
}

void TfrPictureView::LoadBlob(std::string_view data) {
  // Any BlobType other than JPG, ICO or WMF is read as a bitmap.
  Picture = TfrGraphic::FromBytes(KindOfBlobType(BlobType), std::string(data));
}

}  // namespace talven
