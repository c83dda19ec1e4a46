/*
 * An in-memory table with the fixed twelve-field candidate schema of kFields, read and written
 * through TMemField handles that hold a table pointer and a field index. A table is Inactive,
 * Browse, Insert or Edit. Append and Edit fill the variant row pending_, and Post, any move,
 * Locate or Delete pack it into bytes placed in a 64 KiB block, with rows_ keeping one pointer per
 * row. A packed row is a 14-byte head of null flags and field end offsets, followed by the field
 * bytes. Every field read goes through CurrentCell, which picks the pending row or the current
 * packed row.
 */
#include "sheets/memtable.h"

#include <cstring>

#include "base/convert.h"
#include "base/error.h"
#include "base/rounding.h"
#include "base/text.h"

namespace talven {

namespace {

// The fixed schema of every TMemTable: array order is the field index, and width caps a text
// field's bytes. The width of a numeric field is not used by the shown code.
constexpr std::array<TMemFieldDef, kCandidateFieldCount> kFields = {{
    {"dwmc", TMemFieldType::Text, 30},
    {"zkzh", TMemFieldType::Text, 20},
    {"xm", TMemFieldType::Text, 8},
    {"sfzh", TMemFieldType::Text, 20},
    {"jbyy", TMemFieldType::Text, 26},
    {"jbyydm", TMemFieldType::Text, 2},
    {"BMH", TMemFieldType::Text, 15},
    {"wzh", TMemFieldType::Integer, 0},
    {"kcwz", TMemFieldType::Text, 40},
    {"bssj", TMemFieldType::Float, 0},
    {"kch", TMemFieldType::Text, 40},
    {"rs", TMemFieldType::Integer, 0},
}};

// The most bytes a stored row's fields take: texts are cut to their widths.
constexpr std::size_t PackedFieldBytes() {
  std::size_t bytes = 0;
  // Numbers are counted at 8 bytes, the larger of the two numeric kinds: 201 text bytes plus 3 × 8
  // gives 225.
  for (const TMemFieldDef& f : kFields) bytes += f.type == TMemFieldType::Text ? f.width : sizeof(double);
  return bytes;
}
// Each end offset is kept from the head in one unsigned char, so the total must stay below 256.
static_assert(PackedFieldBytes() <= 255, "a stored row's field ends are single bytes");
// A stored row's head: two bytes of null flags, then the end of each
// field's bytes.
constexpr std::size_t kPackedHead = 2 + kCandidateFieldCount;

}  // namespace

const std::array<TMemFieldDef, kCandidateFieldCount> kCandidateFields = kFields;

namespace {

std::size_t FieldIndex(std::string_view name) {
  // The names measured once: the lookup runs for every field of every row.
  static const auto names = [] {
    std::array<std::string_view, kCandidateFieldCount> n;
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = kCandidateFields[i].name;
    return n;
  }();
  // The size check runs first, so name[0] is read only for a name as long as a stored one and
  // never for an empty one. An empty or unknown name reaches the throw.
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The length and the first letter in either case sort out the others.
    if (names[i].size() == name.size() && (names[i][0] | 0x20) == (name[0] | 0x20) && SameText(names[i], name))
      return i;
  }
  throw Error("Field '" + std::string(name) + "' not found");
}

// Lets std::visit take one lambda for each alternative of a cell.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// ---- TMemField ----

const char* TMemField::FieldName() const { return kCandidateFields[index_].name; }

TMemFieldType TMemField::DataType() const { return kCandidateFields[index_].type; }

bool TMemField::IsNull() const { return table_->CurrentCell(index_).null; }

// Reads whichever row CurrentCell picks: the pending row while inserting or editing, otherwise the
// stored current row. A null cell gives an empty string.
std::string TMemField::AsString() const {
  const TMemTable::CellView cell = table_->CurrentCell(index_);
  if (cell.null) return {};
  switch (DataType()) {
    case TMemFieldType::Text:
      return std::string(cell.text);
    case TMemFieldType::Integer:
      return IntToStr(cell.integer);
    case TMemFieldType::Float:
      break;
  }
  return FloatToStr(cell.real);
}

// A null cell gives 0, text goes through StrToInt, and a float goes through RoundHalfEven.
std::int32_t TMemField::AsInteger() const {
  const TMemTable::CellView cell = table_->CurrentCell(index_);
  if (cell.null) return 0;
  switch (DataType()) {
    case TMemFieldType::Text:
      return StrToInt(cell.text);
    case TMemFieldType::Integer:
      return cell.integer;
    case TMemFieldType::Float:
      break;
  }
  return RoundHalfEven(cell.real);
}

double TMemField::AsFloat() const {
  const TMemTable::CellView cell = table_->CurrentCell(index_);
  if (cell.null) return 0;
  switch (DataType()) {
    case TMemFieldType::Text:
      return StrToFloat(cell.text);
    case TMemFieldType::Integer:
      return static_cast<double>(cell.integer);
    case TMemFieldType::Float:
      break;
  }
  return cell.real;
}

// Text is cut by CutToWidth to the field's width, 8 for xm. An empty string makes a number field
// null but a text field an empty, non-null text.
void TMemField::SetAsString(std::string_view value) const {
  const TMemFieldDef& def = kCandidateFields[index_];
  TMemTable::Cell& cell = table_->WritableRow()[index_];
  if (def.type == TMemFieldType::Text) {
    cell = CutToWidth(value, def.width);
  } else if (value.empty()) {
    cell = std::monostate{};
  } else if (def.type == TMemFieldType::Integer) {
    cell = StrToInt(value);
  } else {
    cell = StrToFloat(value);
  }
}

void TMemField::SetAsStringOf(const TMemField& from) const {
  const TMemFieldDef& def = kCandidateFields[index_];
  // Any other pair goes round through text, so its conversions follow AsString and SetAsString.
  if (from.index_ != index_ || def.type != TMemFieldType::Text) {
    SetAsString(from.AsString());
    return;
  }
  // Stored through SetAsString already, so within the width: a null text
  // reads as "", which SetAsString keeps as it is.
  const TMemTable::CellView cell = from.table_->CurrentCell(index_);
  table_->WritableRow()[index_] = std::string(cell.text);
}

// A text field takes the decimal text. All setters need Insert or Edit state, or WritableRow
// throws.
void TMemField::SetAsInteger(std::int32_t value) const {
  const TMemFieldType type = DataType();
  if (type == TMemFieldType::Text) {
    SetAsString(IntToStr(value));
    return;
  }
  TMemTable::Cell& cell = table_->WritableRow()[index_];
  if (type == TMemFieldType::Integer) {
    cell = value;
  } else {
    cell = static_cast<double>(value);
  }
}

void TMemField::SetAsFloat(double value) const {
  const TMemFieldType type = DataType();
  if (type == TMemFieldType::Text) {
    SetAsString(FloatToStr(value));
    return;
  }
  TMemTable::Cell& cell = table_->WritableRow()[index_];
  if (type == TMemFieldType::Integer) {
    // An Integer field takes the value through RoundHalfEven.
    cell = RoundHalfEven(value);
  } else {
    cell = value;
  }
}

void TMemField::Clear() const { table_->WritableRow()[index_] = std::monostate{}; }

// ---- TMemTable ----

void TMemTable::Open() {
  // Opening a table that is already open keeps its rows.
  if (Active()) return;
  rows_.clear();
  ReleaseBlocks();
  current_ = 0;
  bof_ = eof_ = true;
  state_ = State::Browse;
}

void TMemTable::Close() {
  rows_.clear();
  // Frees the row array and all blocks, so every packed row and every text view taken from one
  // ends here.
  rows_.shrink_to_fit();
  ReleaseBlocks();
  current_ = 0;
  bof_ = eof_ = true;
  state_ = State::Inactive;
}

void TMemTable::Empty() {
  // Leaves the table open in Browse with no rows and no blocks.
  Close();
  Open();
}

void TMemTable::RequireActive() const {
  if (!Active()) throw Error("Cannot perform this operation on a closed dataset");
}

// Insert adds the pending row at the end and makes it current, and Edit replaces the current row's
// pointer. In Browse or Inactive nothing happens.
void TMemTable::StorePending() {
  if (state_ == State::Insert) {
    rows_.push_back(Pack(pending_));
    current_ = rows_.size() - 1;
  } else if (state_ == State::Edit) {
    // The row's earlier bytes stay unused in their block until the table
    // is emptied.
    rows_[current_] = Pack(pending_);
  }
  if (state_ == State::Insert || state_ == State::Edit) {
    pending_ = Row{};
    state_ = State::Browse;
  }
}

void TMemTable::Append() {
  RequireActive();
  // A row still pending from an earlier Append or Edit is stored first, so two Appends in a row
  // keep both rows.
  StorePending();
  pending_ = Row{};
  state_ = State::Insert;
  bof_ = eof_ = false;
}

void TMemTable::Edit() {
  RequireActive();
  // Edit during Insert or Edit keeps the row already pending. On an empty table it starts an
  // insert instead.
  if (state_ != State::Browse) return;
  if (rows_.empty()) {
    Append();
    return;
  }
  // The stored row is copied into variants, because stored bytes are never changed in place.
  pending_ = UnpackRow(rows_[current_]);
  state_ = State::Edit;
}

void TMemTable::Post() {
  RequireActive();
  StorePending();
}

void TMemTable::First() {
  if (!Active()) return;
  StorePending();
  current_ = 0;
  bof_ = true;
  // With no rows, First sets both ends.
  eof_ = rows_.empty();
}

void TMemTable::Next() { Step(true); }

void TMemTable::Prior() { Step(false); }

void TMemTable::Step(bool forward) {
  if (!Active()) return;
  StorePending();
  if (rows_.empty()) {
    bof_ = eof_ = true;
    return;
  }
  // A move that starts at its own end does nothing; one that starts at the
  // other end leaves it.
  bool& atEnd = forward ? eof_ : bof_;
  bool& atOtherEnd = forward ? bof_ : eof_;
  if (atEnd) return;
  atOtherEnd = false;
  // For example, with 3 rows Next on the third sets eof and stays there. Prior then clears eof and
  // moves to the second row.
  const bool canMove = forward ? current_ + 1 < rows_.size() : current_ > 0;
  if (!canMove) {
    atEnd = true;
  } else if (forward) {
    ++current_;
  } else {
    --current_;
  }
}

// A closed table reads as being at both ends, so a First/Eof loop over it does nothing.
bool TMemTable::Bof() const { return !Active() || bof_; }

bool TMemTable::Eof() const { return !Active() || eof_; }

int TMemTable::RecordCount() const { return static_cast<int>(rows_.size()); }

TMemField TMemTable::FieldByName(std::string_view name) { return TMemField(this, FieldIndex(name)); }

std::size_t TMemTable::FieldNumber(std::string_view name) { return FieldIndex(name); }

void TMemTable::MoveTo(int row) {
  RequireActive();
  StorePending();
  // row counts from 0, while the message counts from 1.
  if (row < 0 || row >= RecordCount()) throw Error("Row " + std::to_string(row + 1) + " not found");
  current_ = static_cast<std::size_t>(row);
  bof_ = eof_ = false;
}

TMemTable::CellView TMemTable::CurrentCell(std::size_t index) const {
  // A closed table and an empty table in Browse both give the default view, which reads as null.
  switch (state_) {
    case State::Inactive:
      return {};
    case State::Insert:
    case State::Edit:
      break;
    case State::Browse:
      return rows_.empty() ? CellView{} : Unpack(rows_[current_], index);
  }
  // Text views of the pending row point into pending_, so they last only until it changes or is
  // stored.
  CellView view;
  std::visit(Overloaded{
                 [](std::monostate) {},
                 [&view](const std::string& v) { view.null = false, view.text = v; },
                 [&view](std::int32_t v) { view.null = false, view.integer = v; },
                 [&view](double v) { view.null = false, view.real = v; },
             },
             pending_[index]);
  return view;
}

TMemTable::Row& TMemTable::WritableRow() {
  // In Browse or Inactive a setter throws here, so Append or Edit must come first.
  if (state_ == State::Insert) return pending_;
  if (state_ == State::Edit) return pending_;
  throw Error("Dataset not in edit or insert mode");
}

const char* TMemTable::Pack(const Row& row) {
  // Text fields are cut to their widths, so a row's fields end within a
  // byte's reach.
  constexpr std::size_t kBlockSize = 64 << 10;
  // Built in a local array first, so the exact size is known before any space is taken from a
  // block.
  std::array<unsigned char, kPackedHead + PackedFieldBytes()> packed;
  std::size_t at = kPackedHead;
  unsigned nulls = 0;
  for (std::size_t i = 0; i < kCandidateFieldCount; ++i) {
    std::visit(Overloaded{
                   [&](std::monostate) { nulls |= 1u << i; },
                   [&](const std::string& v) {
                     std::memcpy(packed.data() + at, v.data(), v.size());
                     at += v.size();
                   },
                   [&](std::int32_t v) {
                     std::memcpy(packed.data() + at, &v, sizeof v);
                     at += sizeof v;
                   },
                   [&](double v) {
                     std::memcpy(packed.data() + at, &v, sizeof v);
                     at += sizeof v;
                   },
               },
               row[i]);
    // The end of field i, counted from the head. A null field takes no bytes, so its end equals
    // the one before. For example, dwmc "AB" with all else null stores 2 for every end and takes
    // 16 bytes.
    packed[2 + i] = static_cast<unsigned char>(at - kPackedHead);
  }
  packed[0] = static_cast<unsigned char>(nulls);
  packed[1] = static_cast<unsigned char>(nulls >> 8);
  // A row never spans two blocks. When the current block has fewer than at bytes left, a new 64
  // KiB block is started and the rest of the old one stays unused.
  if (blocks_.empty() || blockFree_ < at) {
    blocks_.push_back(std::make_unique<char[]>(kBlockSize));
    blockFree_ = kBlockSize;
  }
  char* to = blocks_.back().get() + (kBlockSize - blockFree_);
  std::memcpy(to, packed.data(), at);
  blockFree_ -= at;
  // The pointer is owned by blocks_ and stays valid until ReleaseBlocks.
  return to;
}

TMemTable::CellView TMemTable::Unpack(const char* packed, std::size_t index) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(packed);
  CellView view;
  // Bit index of the two flag bytes marks the field as null.
  if (((bytes[0] | bytes[1] << 8) >> index & 1) != 0) return view;
  view.null = false;
  // A field starts where the previous one ends, and the first one starts right after the head.
  const char* begin = packed + kPackedHead + (index == 0 ? 0 : bytes[2 + index - 1]);
  const char* end = packed + kPackedHead + bytes[2 + index];
  switch (kCandidateFields[index].type) {
    case TMemFieldType::Text:
      view.text = std::string_view(begin, static_cast<std::size_t>(end - begin));
      break;
    case TMemFieldType::Integer:
      std::memcpy(&view.integer, begin, sizeof view.integer);
      break;
    case TMemFieldType::Float:
      std::memcpy(&view.real, begin, sizeof view.real);
      break;
  }
  return view;
}

TMemTable::Row TMemTable::UnpackRow(const char* packed) {
  Row row;
  for (std::size_t i = 0; i < kCandidateFieldCount; ++i) {
    const CellView cell = Unpack(packed, i);
    if (cell.null) continue;
    switch (kCandidateFields[i].type) {
      case TMemFieldType::Text:
        row[i] = std::string(cell.text);
        break;
      case TMemFieldType::Integer:
        row[i] = cell.integer;
        break;
      case TMemFieldType::Float:
        row[i] = cell.real;
        break;
    }
  }
  return row;
}

void TMemTable::ReleaseBlocks() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  blockFree_ = 0;
}

bool TMemTable::Locate(std::string_view keyFields, std::initializer_list<Variant> values) {
  // Splits on ';', so "zkzh;xm" gives two keys. An empty name, as from a trailing ';' or an empty
  // list, throws in FieldIndex.
  std::vector<std::size_t> keys;
  std::size_t start = 0;
  while (start <= keyFields.size()) {
    std::size_t end = keyFields.find(';', start);
    if (end == std::string_view::npos) end = keyFields.size();
    keys.push_back(FieldIndex(keyFields.substr(start, end - start)));
    start = end + 1;
  }
  // The count check runs before the active check, so a mismatch throws even on a closed table.
  if (keys.size() != values.size()) {
    throw Error("Locate: " + std::to_string(keys.size()) + " key fields but " + std::to_string(values.size()) +
                " values");
  }
  if (!Active()) return false;
  // The pending row is stored first so that it can be found too. Storing an insert also moves
  // current_ to the last row.
  StorePending();

  auto matches = [&](const char* row) {
    const Variant* value = values.begin();
    for (std::size_t key : keys) {
      const CellView cell = Unpack(row, key);
      const Variant& v = *value++;
      const TMemFieldType type = kCandidateFields[key].type;
      if (type == TMemFieldType::Text) {
        // A null text reads as empty text here and is compared with v.AsText().
        if (cell.text != v.AsText()) return false;
        continue;
      }
      // For numbers, a null cell matches only an empty value, and an empty value matches only a
      // null cell.
      if (cell.null || v.IsEmpty()) {
        if (cell.null != v.IsEmpty()) return false;
        continue;
      }
      // Both sides compare as double, so an integer 3 matches 3.0.
      double number = type == TMemFieldType::Integer ? cell.integer : cell.real;
      if (number != v.AsFloat()) return false;
    }
    return true;
  };

  // The first matching row from the top becomes current. Without a match the position stays as it
  // is.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (matches(rows_[i])) {
      current_ = i;
      bof_ = eof_ = false;
      return true;
    }
  }
  return false;
}

void TMemTable::Delete() {
  RequireActive();
  StorePending();
  if (rows_.empty()) throw Error("Cannot perform this operation on an empty dataset");
  // Only the pointer is removed; the packed bytes stay in their block until the table is emptied
  // or closed.
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(current_));
  if (rows_.empty()) {
    current_ = 0;
    bof_ = eof_ = true;
    return;
  }
  // Deleting the last row makes the new last row current. Otherwise the following row takes
  // current_'s place.
  if (current_ >= rows_.size()) current_ = rows_.size() - 1;
  bof_ = eof_ = false;
}

}  // namespace talven
