#include "report/export/xlsx/workbook_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/file_replace.h"
#include "base/format.h"
#include "base/text.h"
#include "report/export/picture_store.h"
#include "report/export/temp_file.h"
#include "report/export/workbook.h"
#include "report/export/xlsx/zip_package.h"
#include "report/model/progress_box.h"
#include "report/render/canvas.h"

namespace talven {

namespace {

// A worksheet's bounds.
constexpr int kMaxColumns = 16384, kMaxRows = 1048576;
// A sheet holds at most 1023 manual page breaks.
constexpr std::size_t kMaxBreaks = 1023;
// Rows and columns a sheet sizes itself: 15 points (20 pixels) and 8.43
// characters (64 pixels).
constexpr double kDefaultRowHeight = 15, kDefaultColumnWidth = 8.43;
constexpr std::int64_t kDefaultRowPixels = 20, kDefaultColumnPixels = 64;
// A pixel is 9525 English metric units.
constexpr double kUnitsPerPixel = 9525;

// Numbers as the file format reads them: 16 significant digits, the
// shortest of fixed and scientific notation ("%.16G").
void AppendNumber(std::string& out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
  for (char* c = buf; c != r.ptr; ++c)
    if (*c == 'e') *c = 'E';
  out.append(buf, r.ptr);
}

// Text in an element or an attribute: the markup characters escaped, and
// control characters XML cannot carry written as the format's "_xHHHH_".
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) out += "&quot;";
        else out += ch;
        break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          static const char hex[] = "0123456789ABCDEF";
          out += "_x00";
          out += hex[c >> 4];
          out += hex[c & 15];
          out += '_';
        } else {
          out += ch;
        }
    }
  }
}

// A cell holds at most 32767 characters; a longer text keeps its start.
constexpr std::size_t kMaxCellChars = 32767;
std::string CutToCell(std::string utf8) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (++chars > kMaxCellChars) {
      utf8.resize(i);
      break;
    }
  }
  return utf8;
}

// The file format reads "_xHHHH_" in a cell's text as the character HHHH; a
// text that holds such a sequence keeps it by escaping its underscore as
// "_x005F_".
std::string EscapeCellText(const std::string& utf8) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '_' && i + 6 < utf8.size() && utf8[i + 1] == 'x' && hex(utf8[i + 2]) &&
        hex(utf8[i + 3]) && hex(utf8[i + 4]) && hex(utf8[i + 5]) && utf8[i + 6] == '_')
      out += "_x005F";
    out += utf8[i];
  }
  return out;
}

std::uint32_t ToRgb(TColor color) {
  const Rgb c = ColorToRgb(color);
  return static_cast<std::uint32_t>(c.R) << 16 | static_cast<std::uint32_t>(c.G) << 8 | c.B;
}

void AppendRgb(std::string& out, std::uint32_t rgb) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "FF%06X", rgb & 0xFFFFFF);
  out += buf;
}

enum class Horizontal : std::uint8_t { None, Left, Center, Right, Justify };
enum class Vertical : std::uint8_t { None, Top, Center, Bottom };

// What a cell format shows. A format equal to the default one is the
// sheet's format 0.
struct CellFormat {
  bool HasFont = false;
  bool Bold = false, Italic = false, Underline = false;
  std::string FontName;  // "" for the default face
  double FontSize = 11;
  std::uint32_t FontColor = 0;
  bool Filled = false;
  std::uint32_t Fill = 0;
  Horizontal HAlign = Horizontal::None;
  Vertical VAlign = Vertical::None;
  int Edges = 0;  // frbLeft, frbRight, frbTop, frbBottom
  bool Wrap = false;

  std::string FontKey() const {
    std::string k = FontName;
    k += '\0';
    auto add = [&k](const auto& v) { k.append(reinterpret_cast<const char*>(&v), sizeof v); };
    add(Bold), add(Italic), add(Underline), add(FontSize), add(FontColor);
    return k;
  }
  std::string Key() const {
    std::string k = HasFont ? FontKey() : std::string();
    auto add = [&k](const auto& v) { k.append(reinterpret_cast<const char*>(&v), sizeof v); };
    add(HasFont), add(Filled), add(Fill), add(HAlign), add(VAlign), add(Edges), add(Wrap);
    return k;
  }
  bool IsDefault() const {
    return !HasFont && !Filled && HAlign == Horizontal::None && VAlign == Vertical::None && Edges == 0 && !Wrap;
  }
};

// The workbook's cell formats (the styles part), numbered in the order
// they are asked for; fonts, fills and frames each written once.
class StyleSheet {
 public:
  int Index(const CellFormat& f) {
    if (f.IsDefault()) return 0;
    auto [it, added] = byKey_.emplace(f.Key(), static_cast<int>(xfs_.size()) + 1);
    if (!added) return it->second;
    Xf xf;
    xf.Format = f;
    if (f.HasFont) xf.Font = Number(fonts_, f.FontKey(), [&] { return FontXml(f); });
    if (f.Filled) {
      std::string xml = "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"";
      AppendRgb(xml, f.Fill);
      xml += "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
      xf.Fill = Number(fills_, xml, [&] { return xml; });
    }
    if (f.Edges != 0) xf.Border = Number(borders_, std::string(1, static_cast<char>(f.Edges)), [&] { return BorderXml(f.Edges); });
    xfs_.push_back(std::move(xf));
    return it->second;
  }

  std::string Xml() const {
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    x += "<fonts count=\"";
    AppendInt(x, static_cast<std::int64_t>(fonts_.list.size()) + 1);
    x += "\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
         "<scheme val=\"minor\"/></font>";
    for (const std::string& f : fonts_.list) x += f;
    x += "</fonts><fills count=\"";
    AppendInt(x, static_cast<std::int64_t>(fills_.list.size()) + 2);
    x += "\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
    for (const std::string& f : fills_.list) x += f;
    x += "</fills><borders count=\"";
    AppendInt(x, static_cast<std::int64_t>(borders_.list.size()) + 1);
    x += "\"><border><left/><right/><top/><bottom/><diagonal/></border>";
    for (const std::string& b : borders_.list) x += b;
    x += "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
         "</cellStyleXfs><cellXfs count=\"";
    AppendInt(x, static_cast<std::int64_t>(xfs_.size()) + 1);
    x += "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    for (const Xf& xf : xfs_) AppendXf(x, xf);
    x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
         "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
    return x;
  }

 private:
  struct Xf {
    CellFormat Format;
    int Font = 0, Fill = 0, Border = 0;
  };
  // Distinct elements by key; numbers follow the built-in first ones.
  struct Numbered {
    int first;
    std::map<std::string, int> byKey;
    std::vector<std::string> list;
  };
  template <typename Make>
  static int Number(Numbered& n, const std::string& key, Make make) {
    auto [it, added] = n.byKey.emplace(key, n.first + static_cast<int>(n.list.size()));
    if (added) n.list.push_back(make());
    return it->second;
  }

  static std::string FontXml(const CellFormat& f) {
    std::string x = "<font>";
    if (f.Bold) x += "<b/>";
    if (f.Italic) x += "<i/>";
    if (f.Underline) x += "<u/>";
    x += "<sz val=\"";
    AppendNumber(x, f.FontSize);
    x += "\"/><color rgb=\"";
    AppendRgb(x, f.FontColor);
    x += "\"/><name val=\"";
    const bool standard = f.FontName.empty() || f.FontName == "Calibri";
    AppendEscaped(x, standard ? std::string_view("Calibri") : std::string_view(f.FontName), true);
    x += "\"/><family val=\"2\"/>";
    if (standard) x += "<scheme val=\"minor\"/>";
    x += "</font>";
    return x;
  }

  static std::string BorderXml(int edges) {
    auto side = [](const char* name, bool on) {
      return on ? std::string("<") + name + " style=\"thin\"><color auto=\"1\"/></" + name + ">"
                : std::string("<") + name + "/>";
    };
    return "<border>" + side("left", edges & frbLeft) + side("right", edges & frbRight) +
           side("top", edges & frbTop) + side("bottom", edges & frbBottom) + "<diagonal/></border>";
  }

  static void AppendXf(std::string& x, const Xf& xf) {
    const CellFormat& f = xf.Format;
    x += "<xf numFmtId=\"0\" fontId=\"";
    AppendInt(x, xf.Font);
    x += "\" fillId=\"";
    AppendInt(x, xf.Fill);
    x += "\" borderId=\"";
    AppendInt(x, xf.Border);
    x += "\" xfId=\"0\"";
    if (xf.Font > 0) x += " applyFont=\"1\"";
    if (xf.Fill > 0) x += " applyFill=\"1\"";
    if (xf.Border > 0) x += " applyBorder=\"1\"";
    const bool apply = f.HAlign != Horizontal::None || f.VAlign != Vertical::None || f.Wrap;
    const bool has = f.HAlign != Horizontal::None || f.VAlign == Vertical::Top || f.VAlign == Vertical::Center || f.Wrap;
    if (apply) x += " applyAlignment=\"1\"";
    if (!has) {
      x += "/>";
      return;
    }
    x += "><alignment";
    static const char* const horizontal[] = {"", "left", "center", "right", "justify"};
    if (f.HAlign != Horizontal::None) x += std::string(" horizontal=\"") + horizontal[static_cast<int>(f.HAlign)] + "\"";
    if (f.VAlign == Vertical::Top) x += " vertical=\"top\"";
    if (f.VAlign == Vertical::Center) x += " vertical=\"center\"";
    if (f.Wrap) x += " wrapText=\"1\"";
    x += "/></xf>";
  }

  std::map<std::string, int> byKey_;
  std::vector<Xf> xfs_;
  Numbered fonts_{1, {}, {}}, fills_{2, {}, {}}, borders_{1, {}, {}};
};

// The cell formats of one export: a matrix style (or none), the frame
// lines a cell draws on its edges, and wrapping, looked up once each.
class Formats {
 public:
  Formats(StyleSheet& sheet, const TfrIEMatrix& matrix, bool wrap) : sheet_(sheet), matrix_(matrix), wrap_(wrap) {}

  // The format number for a cell: its style (-1: none) and the frame bits
  // of its own edges.
  int For(int style, int edges) {
    const std::size_t key = static_cast<std::size_t>(style + 1) << 4 | static_cast<std::size_t>(edges & 15);
    if (key >= made_.size()) made_.resize(std::max(key + 1, made_.size() * 2), -1);
    int& index = made_[key];
    if (index < 0) index = sheet_.Index(Make(style, edges));
    return index;
  }

  // What empty cells carry: wrapping, when on (-1: nothing).
  int Plain() { return wrap_ ? For(-1, 0) : -1; }

 private:
  CellFormat Make(int style, int edges) const {
    CellFormat f;
    if (style >= 0 && style < matrix_.StyleCount()) {
      const TfrIEMStyle& s = matrix_.StyleByNumber(style);
      f.HasFont = true;
      f.Bold = (s.Font.Style & fsBoldBit) != 0;
      f.Italic = (s.Font.Style & fsItalicBit) != 0;
      f.Underline = (s.Font.Style & fsUnderlineBit) != 0;
      f.FontName = GbkToUtf8(s.Font.Name).str();
      f.FontSize = s.Font.Size;
      f.FontColor = ToRgb(s.Font.Color);
      f.Filled = s.FillColor != clNone;
      f.Fill = f.Filled ? ToRgb(s.FillColor) : 0;
      switch (s.Alignment & 3) {
        case 3: f.HAlign = Horizontal::Justify; break;
        case 1: f.HAlign = Horizontal::Right; break;
        case 2: f.HAlign = Horizontal::Center; break;
        default: f.HAlign = Horizontal::Left; break;
      }
      if (s.Alignment & frtaMiddle) f.VAlign = Vertical::Center;
      else if (s.Alignment & frtaDown) f.VAlign = Vertical::Bottom;
      else f.VAlign = Vertical::Top;
    }
    f.Edges = edges & 15;
    f.Wrap = wrap_;
    return f;
  }

  StyleSheet& sheet_;
  const TfrIEMatrix& matrix_;
  bool wrap_;
  std::vector<int> made_;
};

// A column's width in pixels, as a worksheet application rounds a width in
// characters of its standard font (7 pixels a digit, 5 of padding).
std::int64_t ColumnPixels(double width) {
  if (width < 1.0) return static_cast<std::uint32_t>(width * 12.0 + 0.5);
  return static_cast<std::uint32_t>(width * 7.0 + 0.5) + 5;
}

// The width a column element states: the pixels back in characters, in
// 256ths.
double StoredColumnWidth(double width) {
  if (width <= 0) return width;
  const double pixels = width < 1 ? static_cast<std::uint16_t>(width * 12.0 + 0.5)
                                  : static_cast<std::uint16_t>(static_cast<std::uint16_t>(width * 7.0 + 0.5) + 5.0);
  return static_cast<std::uint16_t>(pixels / 7.0 * 256.0) / 256.0;
}

// A picture placed at a cell: where its object starts, its offset there and
// its size, in pixels.
struct Anchor {
  int Row = 0, Col = 0;
  std::int64_t X = 0, Y = 0;
  double Width = 0, Height = 0;
  int Media = 0;  // number of the picture's file, from 1
};

// The rows and columns in pixels, for placing pictures.
class Grid {
 public:
  Grid(const std::vector<std::int64_t>& columns, const std::vector<double>& heights) : columns_(columns) {
    rows_.reserve(heights.size());
    for (double h : heights) rows_.push_back(h == 0 ? 0 : static_cast<std::uint32_t>(h / 0.75));
    for (std::int64_t c : columns_) columnStarts_.push_back(columnStarts_.back() + c);
    for (std::int64_t r : rows_) rowStarts_.push_back(rowStarts_.back() + r);
  }
  std::int64_t Column(std::size_t c) const { return c < columns_.size() ? columns_[c] : kDefaultColumnPixels; }
  std::int64_t Row(std::size_t r) const { return r < rows_.size() ? rows_[r] : kDefaultRowPixels; }
  std::int64_t ColumnStart(std::size_t c) const {
    return c < columnStarts_.size() ? columnStarts_[c]
                                    : columnStarts_.back() + static_cast<std::int64_t>(c - columns_.size()) * kDefaultColumnPixels;
  }
  std::int64_t RowStart(std::size_t r) const {
    return r < rowStarts_.size() ? rowStarts_[r]
                                 : rowStarts_.back() + static_cast<std::int64_t>(r - rows_.size()) * kDefaultRowPixels;
  }

 private:
  std::vector<std::int64_t> columns_, rows_;
  std::vector<std::int64_t> columnStarts_{0}, rowStarts_{0};
};

// Hands a part's text gathered so far to the package once it makes a piece
// worth deflating, so that no part is held whole.
void PassOnWhenFull(ZipPackage& zip, std::string& x) {
  if (x.size() < (1u << 16)) return;
  zip.Write(x);
  x.clear();
}

// The drawing part: each picture in a two-cell anchor that moves with its
// cells and keeps its size. Its corners are found by walking the rows and
// columns from the cell it was inserted at.
void WriteDrawing(ZipPackage& zip, const std::vector<Anchor>& anchors, const Grid& grid) {
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
  zip.Begin("xl/drawings/drawing1.xml");
  int number = 0;
  for (const Anchor& a : anchors) {
    std::size_t col = static_cast<std::size_t>(a.Col), row = static_cast<std::size_t>(a.Row);
    std::int64_t x1 = std::max<std::int64_t>(a.X, 0), y1 = std::max<std::int64_t>(a.Y, 0);
    const std::int64_t left = grid.ColumnStart(col) + x1, top = grid.RowStart(row) + y1;
    while (x1 >= grid.Column(col)) x1 -= grid.Column(col++);
    while (y1 >= grid.Row(row)) y1 -= grid.Row(row++);
    double width = a.Width, height = a.Height;
    if (grid.Column(col) > 0) width += static_cast<double>(x1);
    if (grid.Row(row) > 0) height += static_cast<double>(y1);
    std::size_t endCol = col, endRow = row;
    while (width >= static_cast<double>(grid.Column(endCol))) width -= static_cast<double>(grid.Column(endCol++));
    while (height >= static_cast<double>(grid.Row(endRow))) height -= static_cast<double>(grid.Row(endRow++));
    ++number;
    x += "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>";
    AppendInt(x, static_cast<std::int64_t>(col));
    x += "</xdr:col><xdr:colOff>";
    AppendInt(x, static_cast<std::int64_t>(static_cast<double>(x1) * kUnitsPerPixel));
    x += "</xdr:colOff><xdr:row>";
    AppendInt(x, static_cast<std::int64_t>(row));
    x += "</xdr:row><xdr:rowOff>";
    AppendInt(x, static_cast<std::int64_t>(static_cast<double>(y1) * kUnitsPerPixel));
    x += "</xdr:rowOff></xdr:from><xdr:to><xdr:col>";
    AppendInt(x, static_cast<std::int64_t>(endCol));
    x += "</xdr:col><xdr:colOff>";
    AppendInt(x, static_cast<std::int64_t>(width * kUnitsPerPixel + 0.5));
    x += "</xdr:colOff><xdr:row>";
    AppendInt(x, static_cast<std::int64_t>(endRow));
    x += "</xdr:row><xdr:rowOff>";
    AppendInt(x, static_cast<std::int64_t>(height * kUnitsPerPixel + 0.5));
    x += "</xdr:rowOff></xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"";
    AppendInt(x, number + 1);
    x += "\" name=\"Picture ";
    AppendInt(x, number);
    x += "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill>"
         "<a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:embed=\"rId";
    AppendInt(x, a.Media);
    x += "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"";
    AppendInt(x, left * static_cast<std::int64_t>(kUnitsPerPixel));
    x += "\" y=\"";
    AppendInt(x, top * static_cast<std::int64_t>(kUnitsPerPixel));
    x += "\"/><a:ext cx=\"";
    AppendInt(x, static_cast<std::int64_t>(0.5 + a.Width * kUnitsPerPixel));
    x += "\" cy=\"";
    AppendInt(x, static_cast<std::int64_t>(0.5 + a.Height * kUnitsPerPixel));
    x += "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/>"
         "</xdr:twoCellAnchor>";
    PassOnWhenFull(zip, x);
  }
  x += "</xdr:wsDr>";
  zip.Write(x);
  zip.End();
}

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

constexpr const char* kRelationshipsHead =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";

void AppendRelationship(std::string& x, int id, std::string_view type, std::string_view target) {
  x += "<Relationship Id=\"rId";
  AppendInt(x, id);
  x += "\" Type=\"";
  x += type;
  x += "\" Target=\"";
  x += target;
  x += "\"/>";
}

std::string Relationships(const std::vector<std::pair<std::string, std::string>>& typeAndTarget) {
  std::string x = kXmlHead;
  x += kRelationshipsHead;
  int id = 0;
  for (const auto& [type, target] : typeAndTarget) AppendRelationship(x, ++id, type, target);
  x += "</Relationships>";
  return x;
}

// The parts around the sheet: content types, relationships, the workbook
// with its one sheet, and the document's properties.
void WritePackageParts(ZipPackage& zip, bool drawing, bool png, bool jpeg) {
  std::string types = kXmlHead;
  types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  if (png) types += "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  if (jpeg) types += "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
  types += "<Override PartName=\"/docProps/app.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  if (drawing)
    types += "<Override PartName=\"/xl/drawings/drawing1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
  types += "</Types>";
  zip.Deflate("[Content_Types].xml", types);

  const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string package = "http://schemas.openxmlformats.org/package/2006/relationships/";
  zip.Deflate("_rels/.rels", Relationships({{office + "officeDocument", "xl/workbook.xml"},
                                            {package + "metadata/core-properties", "docProps/core.xml"},
                                            {office + "extended-properties", "docProps/app.xml"}}));
  zip.Deflate("docProps/app.xml",
              std::string(kXmlHead) +
                  "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                  "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                  "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
                  "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
                  "</vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs>"
                  "<TitlesOfParts><vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>Sheet1</vt:lpstr></vt:vector>"
                  "</TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
                  "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion></Properties>");
  char now[32];
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  std::strftime(now, sizeof now, "%Y-%m-%dT%H:%M:%SZ", &utc);
  zip.Deflate("docProps/core.xml",
              std::string(kXmlHead) +
                  "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                  "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                  "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                  "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
                  "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:created>"
                  "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:modified></cp:coreProperties>");
  zip.Deflate("xl/_rels/workbook.xml.rels",
              Relationships({{office + "worksheet", "worksheets/sheet1.xml"}, {office + "styles", "styles.xml"}}));
  zip.Deflate("xl/workbook.xml",
              std::string(kXmlHead) +
                  "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                  kRelationships +
                  "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
                  "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" "
                  "windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
                  "r:id=\"rId1\"/></sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>");
  if (drawing)
    zip.Deflate("xl/worksheets/_rels/sheet1.xml.rels",
                Relationships({{office + "drawing", "../drawings/drawing1.xml"}}));
}

// The sheet's XML, gathered in pieces and handed to the package as they fill.
class SheetOut {
 public:
  explicit SheetOut(ZipPackage& zip) : zip_(zip) { x_.reserve(kPiece + 4096); }
  std::string& x() { return x_; }
  void Flush(bool always = false) {
    if (x_.size() >= kPiece || (always && !x_.empty())) {
      zip_.Write(x_);
      x_.clear();
    }
  }

 private:
  static constexpr std::size_t kPiece = 1 << 16;
  ZipPackage& zip_;
  std::string x_;
};

// The merged ranges of the sheet, which follow its cells: past the first
// block of them in an unnamed temporary file, so that a centre's hundreds of
// thousands do not wait in memory for the sheet's end.
class MergedRanges {
 public:
  // First row, first column, last row, last column.
  using Range = std::array<std::uint32_t, 4>;

  void Add(const Range& range) {
    block_.push_back(range);
    ++count_;
    if (block_.size() < kBlock) return;
    if (!file_) file_ = std::make_unique<TempFile>("talven-merges.");
    file_->Append(std::string_view(reinterpret_cast<const char*>(block_.data()), kBlockBytes));
    block_.clear();
  }
  std::size_t Count() const { return count_; }

  // Calls `each` with every range, in the order they were added.
  template <typename F>
  void ForEach(F each) const {
    if (file_) {
      std::vector<Range> read(kBlock);
      for (std::uint64_t at = 0; at < file_->Size(); at += kBlockBytes) {
        if (!file_->Read(at, reinterpret_cast<char*>(read.data()), kBlockBytes))
          throw Error("Cannot read the merged cells back from the temporary folder " + file_->Folder());
        for (const Range& range : read) each(range);
      }
    }
    for (const Range& range : block_) each(range);
  }

 private:
  static constexpr std::size_t kBlock = 16 << 10;
  static constexpr std::size_t kBlockBytes = kBlock * sizeof(Range);
  std::vector<Range> block_;
  std::unique_ptr<TempFile> file_;
  std::size_t count_ = 0;
};

// One workbook being written: the matrix's passes under the progress box,
// then the sheet's parts in the order the package holds them.
class WorkbookFile {
 public:
  WorkbookFile(TfrIEMatrix& matrix, const std::filesystem::path& path, const TfrWorkbookOptions& options,
               const TfrWorkbookPageSetup& setup, bool* cancelFlag)
      : matrix_(matrix),
        options_(options),
        setup_(setup),
        columns_(std::max(matrix.Width() - 1, 0)),
        rows_(std::max(matrix.Height() - 1, 0)),
        // Written beside the user's file and put in place when complete, so
        // a failed export leaves an earlier file as it was.
        file_(path),
        zip_(file_.Stream()),
        reportCancelled_(cancelFlag != nullptr ? *cancelFlag : ignored_) {
    reportCancelled_ = false;
    box_ = NewProgressBox();
  }
  ~WorkbookFile() { box_->Close(); }
  WorkbookFile(const WorkbookFile&) = delete;
  WorkbookFile& operator=(const WorkbookFile&) = delete;

  void Write() {
    MeasureRowsAndColumns();
    NameColumns();
    zip_.Begin("xl/worksheets/sheet1.xml");
    out_.emplace(zip_);
    WriteSheetStart();
    WriteSheetData();
    WriteMergedCells();
    WritePrintSetup();
    if (!anchors_.empty()) out_->x() += "<drawing r:id=\"rId1\"/>";
    out_->x() += "</worksheet>";
    out_->Flush(true);
    zip_.End();
    file_.ThrowIfFailed();
    if (!anchors_.empty()) WriteDrawingAndMedia();
    zip_.Deflate("xl/styles.xml", styles_.Xml());
    WritePackageParts(zip_, !anchors_.empty(), png_, jpeg_);
    zip_.Finish();
    file_.Commit();
  }

 private:
  bool Stopped() const { return box_->Cancelled() || reportCancelled_; }

  // The first passes: row heights (only the report's flag can stop this
  // one), column widths, and the styles pass, which only keeps its place in
  // the progress (and its chance to cancel): formats are made as cells first
  // ask for them.
  void MeasureRowsAndColumns() {
    heights_.reserve(static_cast<std::size_t>(rows_));
    box_->Start(rows_, "Please wait", true, true);
    for (int s = 1; s <= rows_ && !reportCancelled_; ++s) {
      box_->Step();
      heights_.push_back(WorkbookRowHeight(matrix_.RowPosition(s - 1), matrix_.RowPosition(s), options_.ScaleY));
    }
    if (!Stopped()) {
      box_->Start(columns_, "Progress columns", true, true);
      for (int u = 1; u <= columns_ && !Stopped(); ++u) {
        box_->Step();
        widths_.push_back(
            WorkbookColumnWidth(matrix_.ColumnPosition(u - 1), matrix_.ColumnPosition(u), options_.ScaleX));
      }
    }
    if (!Stopped()) {
      box_->Start(std::max(matrix_.StyleCount() - 1, 0), "Progress styles", true, true);
      for (int i = 0; i < matrix_.StyleCount() && !Stopped(); ++i) box_->Step();
    }
  }

  // The names of the columns and a cell's opening "<c r=\"B" in each, made
  // once.
  void NameColumns() {
    columnNames_.reserve(static_cast<std::size_t>(matrix_.Width()) + 1);
    for (int c = 0; c <= std::max(matrix_.Width(), columns_); ++c) columnNames_.push_back(ColumnName(c + 1));
    cellOpenings_.reserve(columnNames_.size());
    for (const std::string& name : columnNames_) cellOpenings_.push_back("<c r=\"" + name);
  }

  // The worksheet's head: its dimension, view, and the columns' widths.
  void WriteSheetStart() {
    std::string& x = out_->x();
    x += kXmlHead;
    x += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"";
    x += kRelationships;
    x += "\"><dimension ref=\"A1";
    if (rows_ > 0 || columns_ > 0) {
      x += ':';
      x += columnNames_[static_cast<std::size_t>(std::max(columns_ - 1, 0))];
      AppendInt(x, std::max(rows_, 1));
    }
    x += "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
         "<sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!widths_.empty()) {
      const int plain = formats_.Plain();
      x += "<cols>";
      for (std::size_t u = 0; u < widths_.size(); ++u) {
        columnPixels_.push_back(ColumnPixels(widths_[u]));
        x += "<col min=\"";
        AppendInt(x, static_cast<std::int64_t>(u) + 1);
        x += "\" max=\"";
        AppendInt(x, static_cast<std::int64_t>(u) + 1);
        x += "\" width=\"";
        AppendNumber(x, StoredColumnWidth(widths_[u]));
        x += '"';
        if (plain > 0) {
          x += " style=\"";
          AppendInt(x, plain);
          x += '"';
        }
        if (widths_[u] != kDefaultColumnWidth) x += " customWidth=\"1\"";
        x += "/>";
        out_->Flush();
      }
      x += "</cols>";
    }
  }

  // The rows, with the objects pass: row by row, left to right, an
  // object's first cell takes its text (or merged range, or picture), every
  // other cell of its range its style and frame edges. Rows the pass did not
  // reach keep their heights.
  void WriteSheetData() {
    out_->x() += "<sheetData>";
    if (!Stopped()) {
      box_->Start(matrix_.Height(), "Progress objects", true, true);
      for (int s = 1; s <= matrix_.Height() && !Stopped(); ++s) {
        box_->Step();
        WriteRow(static_cast<std::size_t>(s - 1));
        if (rowOpen_) {
          out_->x() += "</row>";
          rowOpen_ = false;
        }
        out_->Flush();
      }
    }
    for (; rowsWritten_ < heights_.size(); ++rowsWritten_) {
      OpenRow(rowsWritten_, true);
      out_->Flush();
    }
    out_->x() += "</sheetData>";
  }

  void WriteRow(std::size_t row) {
    const int s = static_cast<int>(row) + 1;
    while (s - 1 >= matrix_.BandBottom() && matrix_.NextBand()) {
    }
    started_ = false;
    const int width = matrix_.Width();
    for (int c = 0; c < width;) {
      const int number = matrix_.CellAt(c, s - 1);
      TfrIEMObject* obj = matrix_.ObjectByNumber(number);
      if (obj == nullptr) {
        ++c;
        continue;
      }
      // The object's cells on this row, looked up once for all of them.
      int end = c + 1;
      while (end < width && matrix_.CellAt(end, s - 1) == number) ++end;
      const TfrIEMPlacement p = matrix_.Placement(number);
      const auto r0 = static_cast<std::size_t>(p.Row);
      const auto c0 = static_cast<std::size_t>(p.Col);
      const bool firstRow = row == r0;
      const bool startsHere = c0 >= static_cast<std::size_t>(c) && c0 < static_cast<std::size_t>(end);
      if (firstRow && startsHere) obj->Written = true;
      if (obj->IsText) WriteTextCells(*obj, p, row, c, end);
      else if (firstRow && startsHere && options_.ExportPictures && obj->Image != nullptr && obj->Image->Stored >= 0)
        PlacePicture(*obj->Image, r0, c0);
      c = end;
    }
  }

  // A text object's cells from column `c` to before `end` on the row.
  void WriteTextCells(const TfrIEMObject& obj, const TfrIEMPlacement& p, std::size_t row, int c, int end) {
    const auto r0 = static_cast<std::size_t>(p.Row), r1 = static_cast<std::size_t>(p.Row + p.RowSpan - 1);
    const auto c0 = static_cast<std::size_t>(p.Col), c1 = static_cast<std::size_t>(p.Col + p.ColSpan - 1);
    const bool firstRow = row == r0;
    const int style = options_.HighQuality ? obj.StyleIndex : -1;
    const int bits = options_.CellsBorders ? matrix_.StyleByNumber(obj.StyleIndex).FrameTyp & 15 : 0;
    const bool merge = options_.CellsMerged && (p.ColSpan > 1 || p.RowSpan > 1);
    // The frame lines go on the outer edges of the range.
    const int rowEdges = (firstRow ? bits & frbTop : 0) | (row == r1 ? bits & frbBottom : 0);
    for (auto col = static_cast<std::size_t>(c); col < static_cast<std::size_t>(end); ++col) {
      const int edges = rowEdges | (col == c0 ? bits & frbLeft : 0) | (col == c1 ? bits & frbRight : 0);
      if (firstRow && col == c0) {
        text_ = EscapeCellText(CutToCell(GbkToUtf8(CellText(obj.Text)).str()));
        if (merge)
          merges_.Add({static_cast<std::uint32_t>(r0), static_cast<std::uint32_t>(c0),
                       static_cast<std::uint32_t>(r1), static_cast<std::uint32_t>(c1)});
        if (merge || !text_.empty()) {
          StartRow(row);
          if (text_.empty()) BlankCell(col, formats_.For(style, edges));
          else TextCell(col, formats_.For(style, edges), text_);
          continue;
        }
      }
      // The other cells of the range carry the style and their edges.
      if (style >= 0 || edges != 0 || merge) {
        StartRow(row);
        BlankCell(col, formats_.For(style, edges));
      }
    }
  }

  // A picture anchored at its object's first cell; each distinct picture of
  // the store goes into the package once.
  void PlacePicture(const TfrIEMPicture& picture, std::size_t r0, std::size_t c0) {
    const auto stored = static_cast<std::size_t>(picture.Stored);
    if (stored >= mediaByStored_.size()) mediaByStored_.resize(stored + 1, 0);
    if (mediaByStored_[stored] == 0) {
      media_.emplace_back(picture.Stored, picture.IsJpeg);
      mediaByStored_[stored] = static_cast<int>(media_.size());
      (picture.IsJpeg ? jpeg_ : png_) = true;
    }
    Anchor a;
    a.Row = static_cast<int>(r0), a.Col = static_cast<int>(c0), a.Media = mediaByStored_[stored];
    if (picture.IsJpeg) {
      // A photograph as it is, scaled to where the drawing puts it.
      a.X = picture.JpegLeft, a.Y = picture.JpegTop;
      const double scaleX = picture.JpegWidth / (picture.JpegPixelsX * 96.0 / picture.JpegDpi);
      const double scaleY = picture.JpegHeight / (picture.JpegPixelsY * 96.0 / picture.JpegDpi);
      a.Width = picture.JpegPixelsX * scaleX * (96.0 / picture.JpegDpi);
      a.Height = picture.JpegPixelsY * scaleY * (96.0 / picture.JpegDpi);
    } else {
      // Pictures keep their size: a pixel of the drawing is 1/1.33 point.
      const double scale = 1.0 / (1.33 * 0.75);
      a.Width = picture.Width * scale;
      a.Height = picture.Height * scale;
    }
    anchors_.push_back(a);
  }

  // A row's opening: its height, unless the standard one.
  void OpenRow(std::size_t r, bool empty) {
    std::string& x = out_->x();
    rowNumber_.clear();
    AppendInt(rowNumber_, static_cast<std::int64_t>(r) + 1);
    x += "<row r=\"";
    x += rowNumber_;
    x += '"';
    const double h = r < heights_.size() ? heights_[r] : kDefaultRowHeight;
    if (h != 0 && h != kDefaultRowHeight) {
      x += " ht=\"";
      AppendNumber(x, h);
      x += '"';
    }
    if (h == 0) x += " hidden=\"1\"";
    if (h != 0 && h != kDefaultRowHeight) x += " customHeight=\"1\"";
    x += empty ? "/>" : ">";
    rowOpen_ = !empty;
  }

  // A row with cells is opened at its first cell; rows between get their
  // heights.
  void StartRow(std::size_t row) {
    if (started_) return;
    for (; rowsWritten_ < row; ++rowsWritten_) OpenRow(rowsWritten_, true);
    OpenRow(row, false);
    rowsWritten_ = row + 1;
    started_ = true;
  }

  // A cell's markup in three pieces: its column's opening, the row's number,
  // and the format's attribute, made once a format.
  void CellStart(std::size_t col, int format) {
    std::string& x = out_->x();
    x += cellOpenings_[col];
    x += rowNumber_;
    x += FormatAttribute(format);
  }

  const std::string& FormatAttribute(int format) {
    const auto f = static_cast<std::size_t>(format);
    if (f >= formatAttributes_.size()) formatAttributes_.resize(f + 1);
    std::string& a = formatAttributes_[f];
    if (a.empty()) {
      a = "\"";
      if (format > 0) {
        a += " s=\"";
        AppendInt(a, format);
        a += '"';
      }
    }
    return a;
  }

  // A blank cell: its format and no value.
  void BlankCell(std::size_t col, int format) {
    CellStart(col, format);
    out_->x() += "/>";
  }

  void TextCell(std::size_t col, int format, const std::string& text) {
    CellStart(col, format);
    std::string& x = out_->x();
    x += " t=\"inlineStr\"><is><t";
    if (std::isspace(static_cast<unsigned char>(text.front())) || std::isspace(static_cast<unsigned char>(text.back())))
      x += " xml:space=\"preserve\"";
    x += '>';
    AppendEscaped(x, text, false);
    x += "</t></is></c>";
  }

  // Merged ranges follow the cells.
  void WriteMergedCells() {
    if (merges_.Count() == 0) return;
    std::string& x = out_->x();
    x += "<mergeCells count=\"";
    AppendInt(x, static_cast<std::int64_t>(merges_.Count()));
    x += "\">";
    merges_.ForEach([&](const MergedRanges::Range& m) {
      x += "<mergeCell ref=\"";
      x += columnNames_[m[1]];
      AppendInt(x, m[0] + 1);
      x += ':';
      x += columnNames_[m[3]];
      AppendInt(x, m[2] + 1);
      x += "\"/>";
      out_->Flush();
    });
    x += "</mergeCells>";
  }

  // Margins and orientation of the first page, and a page break before the
  // first row of every page but the first.
  void WritePrintSetup() {
    std::string& x = out_->x();
    // Margins in points are a quarter of the report units; the sheet wants
    // inches.
    auto inches = [](std::int32_t units) { return units / 4.0 / 72.0; };
    x += "<pageMargins left=\"";
    AppendNumber(x, setup_.Known ? inches(setup_.Margins.Left) : 0.7);
    x += "\" right=\"";
    AppendNumber(x, setup_.Known ? inches(setup_.Margins.Right) : 0.7);
    x += "\" top=\"";
    AppendNumber(x, setup_.Known ? inches(setup_.Margins.Top) : 0.75);
    x += "\" bottom=\"";
    AppendNumber(x, setup_.Known ? inches(setup_.Margins.Bottom) : 0.75);
    x += "\" header=\"0.3\" footer=\"0.3\"/>";
    if (setup_.Known)
      x += setup_.Landscape ? "<pageSetup orientation=\"landscape\"/>" : "<pageSetup orientation=\"portrait\"/>";
    if (!options_.PageBreaks) return;
    std::vector<int> breaks;
    const std::vector<TfrExtended>& positions = matrix_.RowPositions();
    for (TfrExtended y : matrix_.PageBreaks()) {
      const int row = static_cast<int>(std::lower_bound(positions.begin(), positions.end(), y) - positions.begin());
      if (row > 0 && row < rows_ && (breaks.empty() || breaks.back() < row)) breaks.push_back(row);
    }
    if (breaks.size() > kMaxBreaks) breaks.resize(kMaxBreaks);
    if (breaks.empty()) return;
    x += "<rowBreaks count=\"";
    AppendInt(x, static_cast<std::int64_t>(breaks.size()));
    x += "\" manualBreakCount=\"";
    AppendInt(x, static_cast<std::int64_t>(breaks.size()));
    x += "\">";
    for (int b : breaks) {
      x += "<brk id=\"";
      AppendInt(x, b);
      x += "\" max=\"16383\" man=\"1\"/>";
    }
    x += "</rowBreaks>";
  }

  // The drawing with its anchors and the pictures' files.
  void WriteDrawingAndMedia() {
    WriteDrawing(zip_, anchors_, Grid(columnPixels_, heights_));
    const auto name = [this](std::size_t i) {
      return "image" + std::to_string(i + 1) + (media_[i].second ? ".jpeg" : ".png");
    };
    for (std::size_t i = 0; i < media_.size(); ++i) {
      const std::string bytes = matrix_.Pictures()->Read(media_[i].first);
      // Photographs are compressed already.
      if (media_[i].second) zip_.Store("xl/media/" + name(i), bytes);
      else zip_.Deflate("xl/media/" + name(i), bytes);
      file_.ThrowIfFailed();
    }
    // A relationship a picture, tens of thousands for a centre's
    // photographs: handed to the package in pieces as they are made.
    zip_.Begin("xl/drawings/_rels/drawing1.xml.rels");
    std::string x = kXmlHead;
    x += kRelationshipsHead;
    for (std::size_t i = 0; i < media_.size(); ++i) {
      AppendRelationship(x, static_cast<int>(i + 1),
                         "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image",
                         "../media/" + name(i));
      PassOnWhenFull(zip_, x);
    }
    x += "</Relationships>";
    zip_.Write(x);
    zip_.End();
  }

  TfrIEMatrix& matrix_;
  const TfrWorkbookOptions& options_;
  const TfrWorkbookPageSetup& setup_;
  const int columns_, rows_;
  ReplacingFile file_;
  ZipPackage zip_;
  bool ignored_ = false;
  bool& reportCancelled_;
  StyleSheet styles_;
  Formats formats_{styles_, matrix_, options_.CellsWrapWords};
  std::unique_ptr<TfrProgress> box_;
  std::optional<SheetOut> out_;

  std::vector<double> heights_, widths_;
  std::vector<std::int64_t> columnPixels_;
  std::vector<std::string> columnNames_, cellOpenings_, formatAttributes_;
  std::string rowNumber_, text_;
  bool rowOpen_ = false, started_ = false;
  std::size_t rowsWritten_ = 0;
  MergedRanges merges_;
  std::vector<Anchor> anchors_;
  // Each distinct picture's number in the package (0: not yet), and the
  // store's pictures in package order.
  std::vector<int> mediaByStored_;
  std::vector<std::pair<int, bool>> media_;  // stored picture, JPEG
  bool png_ = false, jpeg_ = false;
};

void WriteWorkbookFile(TfrIEMatrix& matrix, const std::filesystem::path& path, const TfrWorkbookOptions& options,
                       const TfrWorkbookPageSetup& setup, bool* cancelFlag) {
  const int columns = std::max(matrix.Width() - 1, 0), rows = std::max(matrix.Height() - 1, 0);
  if (columns > kMaxColumns || rows > kMaxRows)
    throw Error(Format("The export needs %d columns and %d rows; a worksheet holds %d columns and %d rows",
                       {columns, rows, kMaxColumns, kMaxRows}));
  WorkbookFile(matrix, path, options, setup, cancelFlag).Write();
}

}  // namespace

void InstallWorkbookWriter() { WorkbookWriter() = &WriteWorkbookFile; }

}  // namespace talven
