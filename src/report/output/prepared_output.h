// Prepared pages written as files, the headless output of the program: a
// PDF of one page per prepared page, each with its own paper size and
// orientation (fonts embedded as subsets, text selectable, JPEG pictures as
// they are); PNG pictures, one file a page, are drawn through Qt in the gui
// part (qt/prepared_png.h).
//
// Pages are drawn through TfrEMFPages::DrawPage as the preview and the
// printer draw them; a page that does not keep its margins is fitted into
// its sheet's printable area inside its margins. Each page's objects are
// released once it is written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace talven {

class Canvas;
class TfrEMFPages;
struct TfrRect;

// Draws one page on a canvas whose sheet lies in `sheet` (device pixels,
// `factor` of them to the report unit), then releases its objects; on
// `paper` as the printer draws it (TfrEMFPages::DrawPageOnPaper).
void DrawPreparedSheet(TfrEMFPages& pages, int index, Canvas& canvas, const TfrRect& sheet, double factor,
                       bool paper = false);

// The pages (0-based indices, in the order given) as one PDF file, drawn as
// on paper: texts at their point size, as the print run draws them; the
// title goes into the document information. The file takes
// its name only once it is complete. Fails with an Error when the file
// cannot be written, there is no page to write, or a page has no paper size
// or one larger than a PDF page can be (200 inches a side).
void WritePreparedPdf(TfrEMFPages& pages, const std::vector<int>& indices, const std::filesystem::path& path,
                      const std::string& title = "");

// The name of a page's picture: "OUT.png" becomes "OUT-7.png" for page 7,
// the number padded with zeros to the width of the page count, so that the
// files sort in page order.
std::filesystem::path NumberedPngPath(const std::filesystem::path& path, int pageNo, int pageCount);

}  // namespace talven
