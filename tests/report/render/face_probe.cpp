// Resolves every face the program asks fontconfig for, in a process of its
// own: the families of the face table, the rare-character faces, a family
// that is not installed, each plain, bold, italic and both; then measures a
// name that needs the rare-character faces. Prints one line for each, and
// last whether fontconfig was started.
#include <cstdio>
#include <string>
#include <vector>

#include "base/fontfaces.h"
#include "base/text.h"
#include "report/model/memo_view.h"
#include "report/render/font_faces.h"

using namespace talven;

int main() {
  std::vector<std::string> families = {"No Such Family", "HanaMinA", "HanaMinB", "Noto Serif CJK SC"};
  for (const FontFace& f : FontFaces()) families.push_back(f.family);
  std::string out;
  auto line = [&](const std::string& what, const FaceInfo& face) {
    out += what + ": " + face.Family.str() + " " + face.File + " " + std::to_string(face.Index) + " " +
           std::to_string(face.SyntheticBold) + "," + std::to_string(face.SyntheticItalic) + "\n";
  };
  for (const std::string& family : families)
    for (int style = 0; style < 4; ++style)
      line(family + " " + std::to_string(style), ResolveFace(Utf8ToGbk(Utf8(family)), (style & 1) != 0, (style & 2) != 0));
  line("Song", SongFace());
  CanvasFont song;
  song.Name = Utf8ToGbk(Utf8("宋体"));
  song.Style = fsBoldBit;
  const FontMeasure& measure = ProductionMetrics().MeasureFor(song, 13);
  out += "王𠮷䶮 " + std::to_string(TextWidthOf(measure, Utf8ToGbk(Utf8("王𠮷䶮")), 0)) + "\n";
  for (const FaceInfo& face : FaceSetFor(song).Faces()) line("face set", face);
  out += FontconfigStarted() ? "fontconfig started\n" : "fontconfig not started\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}
