// Stream routines of the template format and the graphics kept in
// templates.
#include <gtest/gtest.h>

#include "base/jpeg.h"
#include "report/model/graphic.h"
#include "report/model/prepare_state.h"
#include "report/model/record.h"
#include "report/model/stream.h"

namespace talven {
namespace {

// Each int becomes one char, and the narrowing keeps the value's low byte, so values above 127
// such as 0xFE come through as that byte.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// Sets the stream version for one scope and puts back 25 on leaving, whatever was set before.
struct VersionScope {
  explicit VersionScope(int v) { EngineState().StreamVersion = v; }
  ~VersionScope() { EngineState().StreamVersion = 25; }
};

// The two lists go into one stream back to back, so reading them in turn also shows that each read
// stops where the next list begins and nothing is left after.
TEST(Stream, TextListLayouts) {
  TfrStream s;
  WriteStreamTextList(s, {});
  WriteStreamTextList(s, {"a", "bc"});
  EXPECT_EQ(s.Bytes(), Bytes({0, 0, 0, 2, 0, 1, 0, 'a', 13, 2, 0, 'b', 'c', 0}));
  s.Seek(0);
  EXPECT_TRUE(ReadStreamTextList(s).empty());
  EXPECT_EQ(ReadStreamTextList(s), (TfrStrings{"a", "bc"}));
  EXPECT_TRUE(s.AtEnd());
}

// At version 22, a string ends at a zero byte, and a text list is lines ended by CR up to a zero
// byte. Splitting "x\ry\r" gives x, y and an empty last piece, which is dropped. "z\r\r" gives z
// and two empty pieces, and only the last one goes.
TEST(Stream, OldFormsOfVersions21And22) {
  VersionScope v(22);
  // The length 13 keeps the zero bytes, where a plain char-pointer constructor would stop at the
  // first one.
  TfrStream s(std::string("abc\0x\ry\r\0z\r\r\0", 13));
  EXPECT_EQ(ReadStreamString(s), "abc");
  EXPECT_EQ(ReadStreamTextList(s), (TfrStrings{"x", "y"}));  // the empty last line is dropped
  EXPECT_EQ(ReadStreamTextList(s), (TfrStrings{"z", ""}));
  // No zero byte comes before the end, so the string never ends and reading fails.
  TfrStream unterminated(std::string("abc"));
  EXPECT_THROW(ReadStreamString(unterminated), TfrStreamError);
}

TEST(Stream, ReadsNeverPassTheEnd) {
  // The length 5 asks for more than the two bytes that follow it.
  TfrStream s(Bytes({5, 0, 'a', 'b'}));
  EXPECT_THROW(ReadStreamString(s), TfrStreamError);
  s.Seek(0);
  EXPECT_EQ(s.ReadU16(), 5);
  EXPECT_THROW(s.ReadI32(), TfrStreamError);
  // The position stays at 2 after the failed 4-byte read, where the successful 2-byte read left
  // it.
  EXPECT_EQ(s.Position(), 2u);  // a failed read does not move
  // Seeking past the end is allowed; only the read fails.
  s.Seek(100);
  EXPECT_THROW(s.ReadU8(), TfrStreamError);
}

TEST(Stream, IntegersAreLittleEndianBothWays) {
  TfrStream s;
  s.WriteI32(0x01020304);
  s.WriteU16(0xA0B0);
  s.WriteU8(0xFE);
  EXPECT_EQ(s.Bytes(), Bytes({4, 3, 2, 1, 0xB0, 0xA0, 0xFE}));
  TfrStream block;  // a block of fields writes the same bytes at once
  TfrFieldBlock().I32(0x01020304).U16(0xA0B0).U8(0xFE).Write(block);
  EXPECT_EQ(block.Bytes(), s.Bytes());
  // PatchI32 overwrites the first four bytes after both writes, and the position stays at 6, the 4
  // + 2 bytes written. The 16-bit value is the int's low half, so -1 and 0x7FFFFFFF both give -1.
  for (std::int32_t v : {0, 1, -1, 0x7FFFFFFF, INT32_MIN, -0x12345678}) {
    TfrStream t;
    t.WriteI32(v);
    t.WriteI16(static_cast<std::int16_t>(v));
    t.PatchI32(0, v);  // in place, the position kept
    EXPECT_EQ(t.Position(), 6u);
    t.Seek(0);
    EXPECT_EQ(t.ReadI32(), v);
    EXPECT_EQ(t.ReadI16(), static_cast<std::int16_t>(v));
    EXPECT_TRUE(t.AtEnd());
  }
}

// The end position read must lie after the 4 bytes just read and inside the stream. -1 is
// negative, 3 is behind position 4, and 200 is past the 8 bytes. 6 in a 6-byte stream, the very
// end, is accepted.
TEST(Stream, EndPositionsMustLieAheadInsideTheStream) {
  for (std::int32_t end : {-1, 3, 200}) {
    TfrStream s(std::string(8, '\0'));
    s.WriteI32(end);
    s.Seek(0);
    EXPECT_THROW(ReadEndPosition(s), TfrStreamError) << end;
  }
  TfrStream ok(Bytes({6, 0, 0, 0, 9, 9}));
  EXPECT_EQ(ReadEndPosition(ok), 6u);
}

// The text is cut to 0xFFFE bytes, dropping both bytes of the character at 0xFFFE and 0xFFFF
// rather than keeping half of it. A list of more than 0xFFFF lines still comes back with all
// 70000.
TEST(Stream, OverlongTextsAreCutNotMiswritten) {
  TfrStream s;
  std::string text(0x10000, 'x');
  text[0xFFFE] = static_cast<char>(0xB0);  // a double-byte character across the limit
  text[0xFFFF] = static_cast<char>(0xA1);
  WriteStreamString(s, text);
  s.Seek(0);
  EXPECT_EQ(ReadStreamString(s), std::string(0xFFFE, 'x'));
  TfrStrings many(70000, "");
  TfrStream list;
  WriteStreamTextList(list, many);
  list.Seek(0);
  EXPECT_EQ(ReadStreamTextList(list).size(), many.size());
}

// Reading into kept strings and lists gives what the plain routines give,
// from the same bytes to the same position, in both forms; a record cut
// anywhere fails as they fail and leaves the target as it was.
TEST(Stream, ReadingIntoKeptStorageMatchesThePlainReads) {
  // For each version, byte source, cut point and reader kind, records are read one after another
  // until a read fails or the bytes run out. The error text, the result and the position are
  // compared after every read.
  TfrStream lists, strings;
  for (const TfrStrings& lines : {TfrStrings{}, TfrStrings{""}, TfrStrings{"a", "", std::string(40, 'x')}}) {
    WriteStreamTextList(lists, lines);
    for (const std::string& line : lines) WriteStreamString(strings, line);
  }
  // These bytes make the last record incomplete, so even the uncut bytes end in a failing read.
  lists.WriteBytes(Bytes({1, 0, 'a', 13}));  // a list whose next line is missing
  strings.WriteBytes(Bytes({2, 0, 'a'}));
  // These bytes are read at version 25 too, so each byte source is tried under both versions'
  // rules.
  const std::string oldForms = Bytes({'a', 13, 'b', 'c', 0, 'd', 'e', 0});
  for (int version : {25, 22}) {
    VersionScope scope(version);
    for (const std::string& bytes : {lists.Bytes(), strings.Bytes(), oldForms}) {
      for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        const std::string part = bytes.substr(0, cut);
        for (bool list : {true, false}) {
          TfrStream plain(part), into(part);
          // These values are kept across the loop's reads, so after a failure the Into readers
          // must have left them as the last successful read set them.
          TfrStrings keptLines{"kept", std::string(30, 'k'), "three"};
          std::string kept = std::string(30, 'k');
          for (;;) {
            std::string plainError, intoError;
            // Copied before each read, so when the plain read throws, the expected value is the
            // one the Into read must leave untouched.
            TfrStrings expectedLines = keptLines;
            std::string expected = kept;
            try {
              if (list) expectedLines = ReadStreamTextList(plain);
              else expected = ReadStreamString(plain);
            } catch (const TfrStreamError& e) {
              plainError = e.what();
            }
            try {
              if (list) ReadStreamTextListInto(into, keptLines);
              else ReadStreamStringInto(into, kept);
            } catch (const TfrStreamError& e) {
              intoError = e.what();
            }
            ASSERT_EQ(intoError, plainError) << version << " " << cut;
            EXPECT_EQ(keptLines, expectedLines);
            EXPECT_EQ(kept, expected);
            EXPECT_EQ(into.Position(), plain.Position());
            // Reading goes on record by record until the plain read fails or reaches the end.
            if (!plainError.empty() || plain.AtEnd()) break;
          }
        }
      }
    }
  }
}

// CRLF, LF and CR each end a line. A final break adds no empty line, and empty text gives no
// lines. JoinLines puts CRLF only between lines.
TEST(Stream, LinesSplitAtEveryKindOfBreak) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (TfrStrings{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), (TfrStrings{"a"}));
  EXPECT_EQ(SplitLines("\r\n\r\n"), (TfrStrings{"", ""}));
  EXPECT_TRUE(SplitLines("").empty());
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb");
}

TEST(Graphic, KeepsItsBytesAndReadsItsSize) {
  // A 2 × 3 bitmap header (core form), an icon directory, a placeable
  // metafile of 2 × 1 inches, an enhanced metafile header.
  std::string bmp = "BM" + std::string(12, '\0') + Bytes({12, 0, 0, 0, 2, 0, 3, 0, 1, 0, 24, 0});
  // Width and height come from each header, while Bytes() returns the input unchanged.
  TfrGraphic b = TfrGraphic::FromBytes(TfrGraphicKind::Bitmap, bmp);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(b.Bytes(), bmp);

  std::string ico = Bytes({0, 0, 1, 0, 1, 0, 0, 16}) + std::string(14, '\0');
  TfrGraphic i = TfrGraphic::FromBytes(TfrGraphicKind::Icon, ico);
  EXPECT_EQ(i.Width(), 256);
  EXPECT_EQ(i.Height(), 16);

  std::string wmf = Bytes({0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x40, 0x0B, 0xA0, 0x05, 0xA0, 0x05}) +
                    std::string(6, '\0');
  TfrGraphic w = TfrGraphic::FromBytes(TfrGraphicKind::Metafile, wmf);
  EXPECT_EQ(w.Width(), 192);
  EXPECT_EQ(w.Height(), 96);
  EXPECT_FALSE(w.Enhanced());

  std::string emf(88, '\0');
  emf[0] = 1;
  emf[16] = 99;  // right edge of the bounds
  emf[20] = 49;
  emf.replace(40, 4, " EMF");
  TfrGraphic e = TfrGraphic::FromBytes(TfrGraphicKind::Metafile, emf);
  EXPECT_TRUE(e.Enhanced());
  // Width 100 is the right edge 99 minus the left edge 0, plus one; height 50 is 49 plus one.
  EXPECT_EQ(e.Width(), 100);
  EXPECT_EQ(e.Height(), 50);

  RgbImage image{5, 4, std::vector<std::uint8_t>(60, 90)};
  TfrGraphic j = TfrGraphic::FromImage(image);
  EXPECT_EQ(j.Kind(), TfrGraphicKind::Jpeg);
  EXPECT_EQ(j.Width(), 5);
  EXPECT_EQ(j.DecodeJpeg().width, 5);
}

TEST(Graphic, RejectsDataOfAnotherKind) {
  for (TfrGraphicKind kind : {TfrGraphicKind::Bitmap, TfrGraphicKind::Icon, TfrGraphicKind::Metafile,
                              TfrGraphicKind::Jpeg})
    EXPECT_THROW(TfrGraphic::FromBytes(kind, "not a picture at all, just text"), Error)
        << GraphicKindName(kind);
  EXPECT_TRUE(TfrGraphic::FromBytes(TfrGraphicKind::Jpeg, "").Empty());
  EXPECT_EQ(TfrGraphic::FromBytes(TfrGraphicKind::Jpeg, "").Kind(), TfrGraphicKind::Jpeg);
  EXPECT_EQ(GraphicKindOfExtension(".JPEG"), TfrGraphicKind::Jpeg);
  EXPECT_EQ(GraphicKindOfExtension("emf"), TfrGraphicKind::Metafile);
  EXPECT_FALSE(GraphicKindOfExtension(".png"));
}

}  // namespace
}  // namespace talven
