// Prepared pages as PNG pictures, drawn through the Qt canvas: the gui
// part's side of the output formats (output_formats.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class QPainter;

namespace talven {

class TfrEMFPages;

// One page on a painter whose device shows the page's sheet from its
// top-left corner at `resolution` pixels to the inch.
void PaintPreparedPage(TfrEMFPages& pages, int index, QPainter& painter, int resolution);

// The pages as PNG pictures at `dpi` pixels to the inch, on white; returns
// the files written (NumberedPngPath): all of them put in place together
// once every page is written, or none (the earlier files stay). Starts the
// Qt application it needs.
std::vector<std::filesystem::path> WritePreparedPng(TfrEMFPages& pages, const std::vector<int>& indices,
                                                    const std::filesystem::path& path, int dpi);

// Fills the picture entries of the output formats (PictureOutput) with
// these writers and the template page's picture.
void InstallPictureOutput();

}  // namespace talven
