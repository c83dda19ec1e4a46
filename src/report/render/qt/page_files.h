// A template page written as a picture through the Qt canvas (talven
// template render; its PDF goes through report/render/pdf). Needs a
// QGuiApplication.
#pragma once

#include <filesystem>
#include <string>

class QImage;

namespace talven {

// A picture written as a PNG file, put in place only when complete; fails
// with "Cannot write PATH: REASON". `quality` as QImage::save takes it.
void WritePngFile(const QImage& image, const std::filesystem::path& path, int quality = -1);
// The PNG file's bytes of a picture; fails as WritePngFile does.
std::string EncodePng(const QImage& image, const std::filesystem::path& path, int quality = -1);

class TfrPage;

// A PNG picture of the page: `scale` pixels to the report unit, on white.
void WriteTemplatePagePng(TfrPage& page, const std::filesystem::path& path, double scale);

}  // namespace talven
