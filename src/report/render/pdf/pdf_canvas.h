// The canvas of a PDF page: what is drawn becomes the page's content
// stream. Text goes in as glyph runs at the positions the canvas's layout
// gives, in the faces the metrics measured, so that a PDF breaks and places
// text exactly as every other output does. Shapes follow the same pixel
// rules as the Qt canvas. JPEG pictures go in as their own data, undecoded.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/render/canvas.h"

namespace talven {

class PdfFile;

class PdfCanvas : public Canvas {
 public:
  // One unit of the canvas is one device pixel at resolution pixels per
  // inch.
  PdfCanvas(PdfFile& file, TextMetrics& metrics, int resolution);
  ~PdfCanvas() override;

  int ResolutionX() const override { return resolution_; }
  int ResolutionY() const override { return resolution_; }

  void SetClipRect(const std::optional<TfrRect>& clip) override;
  void Line(int x1, int y1, int x2, int y2) override;
  void FillRect(const TfrRect& r) override;
  void StretchImage(const TfrRect& r, const CanvasImage& image) override;
  void Polygon(const std::vector<CanvasPoint>& points) override;
  void Ellipse(const TfrRect& r) override;
  // Baseline and progressive JPEG data of one, three or four components
  // goes in as it is; damaged data draws nothing; other data is decoded by
  // the caller.
  bool StretchJpeg(const TfrRect& r, std::string_view jpeg, int width, int height) override;

  // A page of the size in points; the canvas's origin lies originX, originY
  // pixels in from its top-left corner.
  void BeginPage(double widthPoints, double heightPoints, int originX, int originY);
  // Writes the page's content and the page to the file.
  void EndPage();

 protected:
  void DrawText(const PlacedText& text) override;

 private:
  // A dashed line of one pixel is held back while the next ones lie beside
  // it (a frame line of n pixels is drawn as n of them), and the run is
  // stroked as one line of its whole width.
  struct PendingLine {
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int Count = 0;  // lines held back
    CanvasPen Pen;
  };
  // Solid lines parallel to the axes are bands of pixels. They are held
  // back while nothing drawn after them covers them, and put down at once:
  // bands of one colour that continue each other become one (the ruled
  // lines of a table become one line a row and a column). Held-back bands
  // of different colours never overlap, so their order does not show.
  struct Band {
    TfrRect Box;
    TColor Color;
  };
  void AddBand(const TfrRect& box, TColor color);
  // PutBands' rows and columns, kept for their room, with their order.
  struct SortedBand {
    std::uint64_t Key = 0;
    TfrRect Box;
  };
  std::vector<SortedBand> rows_, columns_;
  // Puts the held-back bands down before something that covers `box` is
  // drawn (nothing when none touches it).
  void BandsUnder(const TfrRect& box);
  void PutBands();
  void PutDashes();
  void Flush();

  // Sets a colour of the content (grey or RGB) unless it is set already.
  void Color(TColor color, std::int64_t& current, const char* grey, const char* rgb);
  void FillColor(TColor color);
  void StrokeColor(TColor color);
  void LineWidth(double width);
  void LineCap(int cap);
  void Dash(PenStyle style);
  // What the content has set of the graphics state (-1: unknown). A Q
  // takes it back to what it was at its q.
  struct Tracked {
    int Font = -1;
    double FontSize = -1;
    int Render = -1;
    std::int64_t Fill = -1, Stroke = -1;
    double LineWidth = -1;
    int Cap = -1;
    int Dash = -1;
  };
  Tracked Current() const;
  void Restore(const Tracked& state);
  // Nothing known (a page's start).
  void Restore();
  // Closes the open text object: paths and pictures go outside one.
  void EndText();
  void Rect(double x, double y, double w, double h);
  void Rect(const TfrRect& r);
  void Point(double x, double y, const char* op);
  // Fills the path written with the brush and outlines it with the pen.
  void FillAndStroke();
  void StrokeLine(double x1, double y1, double x2, double y2, int width, const CanvasPen& pen);
  void PaintImage(const TfrRect& r, int object);

  // The steps of drawing a text. Puts down what lies under the text's ink
  // (held-back dashes and bands); true when its clip cuts the ink.
  bool ClearUnderText(const PlacedText& text);
  void BeginTextObject();
  // The text rendering mode, outline and font of a run in one face slot.
  void SetRunFont(const PlacedText& text, int slot, bool embolden);
  // Moves the text matrix to a glyph that starts a line of glyphs.
  void StartGlyphLine(const PlacedChar& at, bool slant, const TextTurn& turn);
  // The glyphs from .. to - 1 of a run in one face (uses_), as TJ arrays.
  void PutGlyphRun(const PlacedText& text, std::size_t from, std::size_t to, int slot, bool slant);
  // Underline and strike-out bars.
  void PutTextBars(const PlacedText& text);

  // What drawing a character of a face set needs, found once for the
  // canvas's file: the face that draws it, and the number written for its
  // glyph. The sheets draw the same few hundred characters thousands of
  // times.
  struct GlyphUse {
    std::uint16_t Cid = 0;
    std::uint8_t Face = 0;
    enum : std::uint8_t { Unknown, Drawn, Skipped, NoFont } State = Unknown;
  };
  struct FaceSetUse {
    std::vector<int> Slots;                    // the file's font slot of each face (-2: not asked yet)
    std::vector<std::array<GlyphUse, 256>> Blocks;  // by the code's high byte, as needed
    std::vector<std::int32_t> BlockOf;         // index into Blocks + 1; 0: none yet
  };
  GlyphUse Use(const FaceSet& faces, std::uint32_t code) {
    // Inline for a character met before in the face set met last: nearly
    // every one drawn.
    if (&faces == lastFaces_ && code <= 0xFFFF) {
      if (const std::int32_t block = lastUse_->BlockOf[code >> 8]; block != 0) {
        const GlyphUse& g = lastUse_->Blocks[static_cast<std::size_t>(block - 1)][code & 0xFF];
        if (g.State != GlyphUse::Unknown) return g;
      }
    }
    return NewUse(faces, code);
  }
  GlyphUse NewUse(const FaceSet& faces, std::uint32_t code);
  GlyphUse Resolve(FaceSetUse& use, const FaceSet& faces, std::uint32_t code);
  int SlotOf(FaceSetUse& use, const FaceSet& faces, std::uint8_t face);
  std::unordered_map<const FaceSet*, FaceSetUse> faceSets_;
  const FaceSet* lastFaces_ = nullptr;
  FaceSetUse* lastUse_ = nullptr;
  std::vector<GlyphUse> uses_;  // the text being drawn's characters

  PdfFile& file_;
  int resolution_;
  std::string content_;
  double pageWidth_ = 0, pageHeight_ = 0;
  bool clipped_ = false;
  Tracked beforeClip_;  // the state at the clip's q
  std::set<int> fonts_;   // font slots used on the page
  std::set<int> images_;  // image objects used on the page
  bool inText_ = false;
  Tracked set_;  // what the content has set (Render: the text rendering mode)
  // The start of the text object's line, in tenths of a pixel, when its
  // text matrix only places (no turn, no slant): the next line moves from it.
  bool lineLevel_ = false;
  long lineX_ = 0, lineY_ = 0;

  PendingLine pending_;
  std::vector<Band> bands_;
  // The held-back bands by strips of the page (kStrip pixels high), so
  // that looking for the ones under a box does not go through all of them.
  static constexpr int kStrip = 256;
  std::vector<std::vector<std::size_t>> strips_;  // from firstStrip_ on
  int firstStrip_ = 0;
  std::vector<std::size_t>& Strip(int s) { return strips_[static_cast<std::size_t>(s - firstStrip_)]; }
  // How far from the origin a band can show (NearPage), device pixels;
  // set with the page's size.
  std::int64_t reachX_ = 1, reachY_ = 1;
  void SetReach();
  bool oneColor_ = true;  // all held-back bands have one colour
};

}  // namespace talven
