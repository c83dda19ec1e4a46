// TfrPictureView: a picture object.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "report/model/graphic.h"
#include "report/model/view.h"

namespace talven {

// Picture Flags bits (default Stretched + KeepAspect).
constexpr std::uint16_t flPictCenter = 0x02, flPictRatio = 0x04;

// The graphic kind expected from a database field.
enum TfrBlobType : std::uint8_t { btBMP = 0, btJPG = 1, btICO = 2, btWMF = 3 };

// The files LOADFROMFILE was asked for since the last Reset: how many, and
// which of them were missing, empty (0 bytes) or could not be read (each
// file once, however many passes or objects asked for it), so that a run
// can say so.
class TfrPictureFileTally {
 public:
  void Reset() { *this = TfrPictureFileTally(); }
  void NoteAsked(const std::string& file);
  void NoteMissing(const std::string& file);
  void NoteEmpty(const std::string& file);
  void NoteUnreadable(const std::string& file, const std::string& reason);

  std::size_t Asked() const { return asked_.size(); }
  std::size_t Missing() const { return missing_.size(); }
  std::size_t EmptyFiles() const { return empty_.size(); }
  std::size_t Unreadable() const { return unreadable_.size(); }
  // The first few in the order met: file names, with the reason.
  static constexpr std::size_t kFirstKept = 3;
  const std::vector<std::string>& FirstMissing() const { return firstMissing_; }
  const std::vector<std::string>& FirstEmpty() const { return firstEmpty_; }
  const std::vector<std::pair<std::string, std::string>>& FirstUnreadable() const { return firstUnreadable_; }

 private:
  std::set<std::string> asked_, missing_, empty_, unreadable_;
  std::vector<std::string> firstMissing_, firstEmpty_;
  std::vector<std::pair<std::string, std::string>> firstUnreadable_;
};
TfrPictureFileTally& PictureFileTally();

class TfrPictureView : public TfrView {
 public:
  // The first picture object puts "btBMP" … "btWMF" into the engine's
  // constant list.
  TfrPictureView();
  const char* ClassName() const override { return "TfrPictureView"; }

  TfrGraphic Picture;
  std::uint8_t BlobType = btBMP;

  // "Picture": reading gives the graphic kind's name ("" when empty);
  // writing a file name loads that file.
  void SetPropertyValue(std::string_view name, const Variant& value) override;
  Variant GetPropertyValue(std::string_view name) override;
  // "LOADFROMFILE" (argument: an expression giving the file name): loads the
  // file when it exists, else empties the picture; never fails for a
  // missing file, nor for one that cannot be read (a photograph that is no
  // JPEG, random bytes, a cut-off file): the picture stays empty, as for a
  // missing one, and PictureFileTally() notes each by its cause (missing,
  // empty, unreadable).
  Variant CallMethod(std::string_view name, const Variant& p1, const Variant& p2, const Variant& p3) override;

  void ReadFromStream(TfrStream& s) override;
  void WriteToStream(TfrStream& s) override;
  void TextFields(TfrFieldVisitor& fields) override;
  // The field's bytes, as the graphic kind BlobType names.
  void LoadBlob(std::string_view data) override;

 protected:
  void RegisterProperties() override;
};

}  // namespace talven
