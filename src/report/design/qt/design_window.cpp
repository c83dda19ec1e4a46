/*
 * Builds the report designer's main window around one TfrDesignDocument. The centre holds page
 * tabs, two rulers and a scrolling canvas; an object tree and a property grid are docked on the
 * right; menus and tool bars are made from QActions found by object name. Edits from any part run
 * through RunEdit or the canvas's callbacks and end in Edited, which rebuilds tabs, tree and grid
 * from the document. Selection changes take the lighter SelectionChanged path. filling_ is set
 * while widgets are refilled, so their change signals do not write back into the document. File
 * handling, a timed recovery copy, preview over sample rows and page setup sit on top of this.
 */
#include "report/design/qt/design_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>

#include "base/error.h"
#include "base/text.h"
#include "base/ui.h"
#include "qtui/qt_ui.h"
#include "report/design/design_bands.h"
#include "report/design/qt/design_editors.h"
#include "report/print/qt/page_setup_form.h"
#include "report/engine/band_engine.h"
#include "report/engine/datasets.h"
#include "report/model/factory.h"
#include "report/model/memo_view.h"
#include "report/pages/prepared_pages.h"
#include "report/preview/show_prepared.h"
#include "report/render/qt/page_files.h"
#include "report/template/template.h"

namespace talven {
namespace {

// The std::string and Utf8 overloads take UTF-8 bytes; S gives a QString back as UTF-8.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }
QString U(const Utf8& utf8) { return QString::fromStdString(utf8.str()); }
std::string S(const QString& q) { return q.toStdString(); }

// The designer's name, used in the window title and as the caption of every message box.
const char kCaption[] = "报表设计";

// ------------------------------------------------------------------ icons

// The tool bars' pictures, drawn here so that the window looks the same on
// every desktop theme.
QIcon Icon(const QString& kind) {
  // Each kind is an action's icon name or an object class name. A name no branch knows, such as an
  // add-in class, falls through to the lettered page at the end.
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(0x33, 0x44, 0x5c), blue(0x1e, 0x6f, 0xd9), paper(0xff, 0xff, 0xff);
  p.setPen(QPen(ink, 1.4));
  auto page = [&] {
    p.setBrush(paper);
    p.drawRect(QRectF(5.5, 3.5, 13, 17));
  };
  if (kind == "new") {
    page();
    p.setPen(QPen(blue, 1.6));
    p.drawLine(QPointF(15, 6), QPointF(21, 6));
    p.drawLine(QPointF(18, 3), QPointF(18, 9));
  } else if (kind == "open") {
    p.setBrush(QColor(0xf4, 0xc8, 0x5a));
    p.drawRect(QRectF(3.5, 7.5, 17, 12));
    p.drawLine(QPointF(3.5, 7.5), QPointF(8, 4.5));
    p.drawLine(QPointF(8, 4.5), QPointF(12, 4.5));
  } else if (kind == "save") {
    p.setBrush(blue);
    p.drawRect(QRectF(4.5, 4.5, 15, 15));
    p.setBrush(paper);
    p.drawRect(QRectF(7.5, 4.5, 9, 6));
    p.drawRect(QRectF(7.5, 13.5, 9, 6));
  } else if (kind == "undo" || kind == "redo") {
    if (kind == "redo") {
      // Redo is the undo arrow mirrored across the pixmap's vertical middle.
      p.translate(24, 0);
      p.scale(-1, 1);
    }
    p.setPen(QPen(blue, 2));
    QPainterPath path;
    path.moveTo(7, 10);
    path.cubicTo(12, 5, 20, 7, 19, 15);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setBrush(blue);
    p.drawPolygon(QPolygonF({QPointF(4, 11), QPointF(10, 5), QPointF(11, 12)}));
  } else if (kind == "cut") {
    p.drawEllipse(QRectF(5, 15, 5, 5));
    p.drawEllipse(QRectF(14, 15, 5, 5));
    p.drawLine(QPointF(9, 15), QPointF(16, 3));
    p.drawLine(QPointF(15, 15), QPointF(8, 3));
  } else if (kind == "copy") {
    p.setBrush(paper);
    p.drawRect(QRectF(4.5, 3.5, 10, 13));
    p.drawRect(QRectF(9.5, 7.5, 10, 13));
  } else if (kind == "paste") {
    p.setBrush(QColor(0xc9, 0x9a, 0x5b));
    p.drawRect(QRectF(4.5, 4.5, 13, 16));
    p.setBrush(paper);
    p.drawRect(QRectF(10.5, 9.5, 9, 11));
  } else if (kind == "delete") {
    p.setPen(QPen(QColor(0xc8, 0x30, 0x30), 2.4));
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
  } else if (kind == "preview") {
    page();
    p.setPen(QPen(blue, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(9, 9, 8, 8));
    p.drawLine(QPointF(16, 16), QPointF(21, 21));
  } else if (kind == "front" || kind == "back") {
    const bool front = kind == "front";
    p.setBrush(front ? QColor(0xcc, 0xd6, 0xe4) : blue);
    p.drawRect(QRectF(4.5, 4.5, 10, 10));
    p.setBrush(front ? blue : QColor(0xcc, 0xd6, 0xe4));
    p.drawRect(QRectF(9.5, 9.5, 10, 10));
    // For "back" the light square is painted again after the blue one, so the blue one lies
    // underneath.
    if (!front) {
      p.setBrush(QColor(0xcc, 0xd6, 0xe4));
      p.drawRect(QRectF(4.5, 4.5, 10, 10));
    }
  } else if (kind.startsWith("align")) {
    p.setBrush(blue);
    p.setPen(Qt::NoPen);
    if (kind == "alignLeft") {
      p.fillRect(QRectF(4, 3, 1.5, 18), ink);
      p.drawRect(QRectF(6, 6, 12, 4));
      p.drawRect(QRectF(6, 13, 8, 4));
    } else if (kind == "alignRight") {
      p.fillRect(QRectF(18.5, 3, 1.5, 18), ink);
      p.drawRect(QRectF(6, 6, 12, 4));
      p.drawRect(QRectF(10, 13, 8, 4));
    } else if (kind == "alignTop") {
      p.fillRect(QRectF(3, 4, 18, 1.5), ink);
      p.drawRect(QRectF(6, 6, 4, 12));
      p.drawRect(QRectF(13, 6, 4, 8));
    } else if (kind == "alignBottom") {
      p.fillRect(QRectF(3, 18.5, 18, 1.5), ink);
      p.drawRect(QRectF(6, 6, 4, 12));
      p.drawRect(QRectF(13, 10, 4, 8));
    } else if (kind == "alignHCentre") {
      p.fillRect(QRectF(11.25, 3, 1.5, 18), ink);
      p.drawRect(QRectF(5, 6, 14, 4));
      p.drawRect(QRectF(8, 13, 8, 4));
    } else {
      p.fillRect(QRectF(3, 11.25, 18, 1.5), ink);
      p.drawRect(QRectF(6, 5, 4, 14));
      p.drawRect(QRectF(13, 8, 4, 8));
    }
  } else if (kind == "select") {
    p.setBrush(paper);
    p.drawPolygon(QPolygonF({QPointF(7, 3), QPointF(7, 19), QPointF(11, 15), QPointF(14, 21), QPointF(16, 20),
                             QPointF(13, 14), QPointF(18, 14)}));
  } else if (kind == "TfrMemoView") {
    p.setBrush(paper);
    p.drawRect(QRectF(3.5, 4.5, 17, 15));
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(blue);
    p.drawText(QRectF(3.5, 4.5, 17, 15), Qt::AlignCenter, QStringLiteral("A"));
  } else if (kind == "TfrPictureView") {
    p.setBrush(QColor(0xdd, 0xee, 0xff));
    p.drawRect(QRectF(3.5, 4.5, 17, 15));
    p.setBrush(QColor(0x4c, 0x9a, 0x4c));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(4, 19), QPointF(10, 10), QPointF(14, 15), QPointF(16, 12), QPointF(20, 19)}));
    p.setBrush(QColor(0xf4, 0xb4, 0x30));
    p.drawEllipse(QRectF(14, 6, 4, 4));
  } else if (kind == "TfrLineView") {
    p.setPen(QPen(ink, 2));
    p.drawLine(QPointF(4, 19), QPointF(20, 5));
  } else if (kind == "TfrSubReportView") {
    p.setBrush(paper);
    p.drawRect(QRectF(3.5, 3.5, 17, 17));
    p.setBrush(QColor(0xcc, 0xd6, 0xe4));
    p.drawRect(QRectF(8.5, 8.5, 9, 9));
  } else if (kind == "TfrRichView") {
    p.setBrush(paper);
    p.drawRect(QRectF(3.5, 4.5, 17, 15));
    QFont f = p.font();
    f.setPixelSize(11);
    f.setItalic(true);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0xc0, 0x30, 0x60));
    p.drawText(QRectF(3.5, 4.5, 17, 15), Qt::AlignCenter, QStringLiteral("Rt"));
  } else if (kind == "band") {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5b, 0x73, 0x94));
    p.drawRect(QRectF(3, 5, 18, 4));
    p.setBrush(QColor(0xcc, 0xd6, 0xe4));
    p.drawRect(QRectF(3, 10, 18, 4));
    p.drawRect(QRectF(3, 15, 18, 4));
  } else if (kind == "zoomIn" || kind == "zoomOut") {
    p.setBrush(paper);
    p.drawEllipse(QRectF(3.5, 3.5, 13, 13));
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
    p.setPen(QPen(blue, 2));
    p.drawLine(QPointF(7, 10), QPointF(13, 10));
    if (kind == "zoomIn") p.drawLine(QPointF(10, 7), QPointF(10, 13));
  } else if (kind == "grid") {
    p.setPen(QPen(ink, 1));
    for (int i = 5; i <= 19; i += 4) {
      p.drawLine(QPointF(i, 4), QPointF(i, 20));
      p.drawLine(QPointF(4, i), QPointF(20, i));
    }
  } else {
    // An add-in class: the first letters of its name.
    p.setBrush(paper);
    p.drawRect(QRectF(3.5, 4.5, 17, 15));
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    QString text = kind;
    // For example TfrBarCodeView drops its prefix and shows as "Bar".
    if (text.startsWith("Tfr")) text = text.mid(3);
    p.drawText(QRectF(3.5, 4.5, 17, 15), Qt::AlignCenter, text.left(3));
  }
  return QIcon(pm);
}

// The tool box's name of an object class.
QString ClassCaption(const TfrObjectClass& c) {
  // Known classes get fixed captions. Other class names lose a leading Tfr and a trailing View, so
  // a class named TfrChartView would show as "Chart".
  static const std::pair<const char*, const char*> names[] = {
      {"TfrMemoView", "文本"},   {"TfrPictureView", "图片"},    {"TfrLineView", "线条"},
      {"TfrSubReportView", "子报表"}, {"TfrRichView", "RTF 文本"}, {"TfrBarCodeView", "条形码"},
      {"TfrShapeView", "图形"},
  };
  for (const auto& [cls, caption] : names)
    if (c.ClassName == cls) return U(caption);
  QString name = U(c.ClassName);
  if (name.startsWith("Tfr")) name = name.mid(3);
  if (name.endsWith("View")) name.chop(4);
  return name;
}

// ------------------------------------------------------------------ fields

enum class FieldKind { Text, Int, Mm, Real, Bool, Choice, Colour, Font, Lines, Picture, Sides, Align, Fixed };

// A memo's Alignment in parts: the horizontal and the vertical place by
// name, and upright text.
struct AlignPart {
  // Caption of the part's row in the property grid.
  const char* caption;
  // Bits of Alignment that belong to this part; the part's value is Alignment & mask.
  int mask;
  // Each value the masked bits can take, with its caption. Shown and PropertyActivated look values
  // up here by match and by index.
  std::vector<std::pair<int, const char*>> values;
};
// The vertical flag frtaVertical is no part here: the grid shows it as its own check box.
const std::vector<AlignPart>& AlignParts() {
  static const std::vector<AlignPart> parts = {
      {"水平对齐", 3, {{frtaLeft, "左"}, {frtaRight, "右"}, {frtaCenter, "居中"}, {3, "两端"}}},
      {"垂直对齐", frtaMiddle | frtaDown, {{0, "顶端"}, {frtaMiddle, "居中"}, {frtaDown, "底端"}}},
  };
  return parts;
}

// Captions for the property grid; any field not listed shows its own JSON name.
const std::pair<const char*, const char*> kFieldCaptions[] = {
    {"class", "类"},
    {"Name", "名称"},
    {"Left", "左"},
    {"Top", "上"},
    {"Width", "宽"},
    {"Height", "高"},
    {"Flags", "标志"},
    {"FrameTyp", "框线"},
    {"FrameWidth", "框线宽度"},
    {"FrameColor", "框线颜色"},
    {"FrameStyle", "框线样式"},
    {"FillColor", "填充颜色"},
    {"DisplayFormat", "显示格式"},
    {"DisplayFormatText", "格式文本"},
    {"Visible", "可见"},
    {"GapX", "左右边距"},
    {"GapY", "上下边距"},
    {"Restrictions", "限制"},
    {"Tag", "标记"},
    {"BandAlign", "栏内对齐"},
    {"Memo", "文本"},
    {"BeforePrintScript", "打印前脚本"},
    {"BandKind", "栏类型"},
    {"DataSource", "数据源"},
    {"Condition", "分组条件"},
    {"Font", "字体"},
    {"Alignment", "对齐"},
    {"Picture", "图片"},
    {"ClassRevision", "类版本"},
    {"ChildBand", "子栏"},
    {"Master", "主栏"},
    {"Columns", "栏数"},
    {"ColumnWidth", "栏宽"},
    {"ColumnGap", "栏间距"},
    {"HighlightCondition", "突出显示条件"},
    {"Size", "纸张代码"},
    {"PaperWidth", "纸宽 (0.1 mm)"},
    {"PaperHeight", "纸高 (0.1 mm)"},
    {"LeftMargin", "左边距"},
    {"TopMargin", "上边距"},
    {"RightMargin", "右边距"},
    {"BottomMargin", "下边距"},
    {"Orientation", "方向"},
    {"PaperSource", "纸盒"},
    {"PrintToPrevPage", "接着上页打印"},
    {"KeepMargins", "保留边距"},
    {"Type", "页类型"},
    {"BorderStyle", "窗口边框"},
    {"Caption", "窗口标题"},
    {"Color", "颜色"},
    {"FormLeft", "窗口左"},
    {"FormTop", "窗口上"},
    {"FormWidth", "窗口宽"},
    {"FormHeight", "窗口高"},
    {"Position", "窗口位置"},
    {"PageScript", "页脚本"},
};

QString FieldCaption(const std::string& name) {
  for (const auto& [field, caption] : kFieldCaptions)
    if (name == field) return U(caption);
  return U(name);
}

// A choice's index is the value stored, so the order of these names must follow the stored
// numbers.
const QStringList& FrameStyles() {
  static const QStringList names = {U("实线"), U("虚线"), U("点线"), U("点划线"), U("双点划线"), U("双线")};
  return names;
}
const QStringList& BandAligns() {
  static const QStringList names = {U("无"), U("左"), U("右"), U("居中"), U("宽度"), U("底"), U("顶"), U("剩余")};
  return names;
}
// Built on each call so that index i shows BandKindCaption(i) for every kind below kBandKindCount.
QStringList BandKinds() {
  QStringList names;
  for (int kind = 0; kind < kBandKindCount; ++kind) names << U(BandKindCaption(kind));
  return names;
}

// Picks the grid row's kind and fills choices for the Choice fields. The name rules come first, so
// Left stays Mm and FrameStyle stays a Choice whatever JSON type they hold. Type and Alignment
// take their special kind only when they are integers. A colour counts as Colour only when it is a
// "0x…" string under a name containing "Color"; an integer colour falls through to Int. Anything
// unmatched, such as null, is Fixed and read-only.
FieldKind KindOf(const std::string& name, const TfrJson& value, QStringList* choices) {
  if (name == "class") return FieldKind::Fixed;
  if (name == "Left" || name == "Top" || name == "Width" || name == "Height" || name.ends_with("Margin") ||
      name == "ColumnGap")
    return FieldKind::Mm;
  if (name == "Orientation") {
    *choices = {U("纵向"), U("横向")};
    return FieldKind::Choice;
  }
  if (name == "Type" && value.is_number_integer()) {
    *choices = {U("报表页"), U("对话框页")};
    return FieldKind::Choice;
  }
  if (name == "FrameTyp") return FieldKind::Sides;
  if (name == "Alignment" && value.is_number_integer()) return FieldKind::Align;
  if (name == "FrameStyle") {
    *choices = FrameStyles();
    return FieldKind::Choice;
  }
  if (name == "BandAlign") {
    *choices = BandAligns();
    return FieldKind::Choice;
  }
  if (name == "BandKind") {
    *choices = BandKinds();
    return FieldKind::Choice;
  }
  if (value.is_boolean()) return FieldKind::Bool;
  if (value.is_array()) return FieldKind::Lines;
  if (value.is_object() && value.contains("Size") && value.contains("Name")) return FieldKind::Font;
  if (value.is_object() && value.contains("kind") && value.contains("data")) return FieldKind::Picture;
  if (value.is_string() && name.find("Color") != std::string::npos && value.get<std::string>().starts_with("0x"))
    return FieldKind::Colour;
  if (value.is_number_float()) return FieldKind::Real;
  if (value.is_number_integer()) return FieldKind::Int;
  if (value.is_string()) return FieldKind::Text;
  return FieldKind::Fixed;
}

// Reads a colour either as an integer or as a "0x"-prefixed hex string, e.g. "0x000000FF" gives
// 255. Any other value gives clBlack.
std::int32_t ColourOf(const TfrJson& value) {
  if (value.is_number_integer()) return value.get<std::int32_t>();
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s.starts_with("0x")) return static_cast<std::int32_t>(std::stoul(s.substr(2), nullptr, 16));
  }
  return clBlack;
}

// The low byte is red, then green, then blue, so 0x0000FF00 is pure green. clNone becomes
// transparent, and any other negative value shows as light grey.
QColor QtColour(std::int32_t c) {
  if (c == clNone) return QColor(Qt::transparent);
  if (c < 0) return QColor(Qt::lightGray);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TfrJson ColourJson(const QColor& q) {
  char buf[16];
  // The inverse of QtColour: QColor(255, 0, 0) is stored as "0x000000FF".
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(q.red() | (q.green() << 8) | (q.blue() << 16)));
  return buf;
}

// A value as the grid shows it.
QString Shown(FieldKind kind, const TfrJson& value, const QStringList& choices) {
  switch (kind) {
    case FieldKind::Mm: return QString::number(UnitsToMm(value.get<double>()), 'f', 1) + U(" mm");
    case FieldKind::Real: return QString::number(value.get<double>());
    case FieldKind::Int: return QString::number(value.get<long long>());
    case FieldKind::Bool: return {};
    case FieldKind::Choice: {
      const int i = value.is_number_integer() ? value.get<int>() : -1;
      return i >= 0 && i < choices.size() ? choices[i] : QString::number(i);
    }
    case FieldKind::Colour: {
      const std::int32_t c = ColourOf(value);
      if (c == clNone) return U("透明");
      return U(value.get<std::string>());
    }
    case FieldKind::Font: {
      QString s = U(value["Name"].is_string() ? value["Name"].get<std::string>() : std::string("?")) + U("，") +
                  QString::number(value["Size"].get<int>()) + U(" 磅");
      const int style = value.value("Style", 0);
      if (style & fsBoldBit) s += U("，粗体");
      if (style & fsItalicBit) s += U("，斜体");
      return s;
    }
    case FieldKind::Lines: {
      QStringList lines;
      for (const auto& line : value)
        if (line.is_string()) lines << U(line.get<std::string>());
      // The lines join onto one row with a visible return mark between them; no lines show as the
      // empty placeholder.
      QString s = lines.join(U(" ⏎ "));
      return s.isEmpty() ? U("（空）") : s;
    }
    case FieldKind::Picture: return value["data"].get<std::string>().empty() ? U("（无）") : U("（图片）");
    case FieldKind::Sides: {
      const int sides = value.get<int>();
      QStringList on;
      if (sides & frbLeft) on << U("左");
      if (sides & frbTop) on << U("上");
      if (sides & frbRight) on << U("右");
      if (sides & frbBottom) on << U("下");
      return on.isEmpty() ? U("无") : on.join(U(" "));
    }
    case FieldKind::Align: {
      QStringList parts;
      const int a = value.get<int>();
      for (const AlignPart& part : AlignParts())
        for (const auto& [v, caption] : part.values)
          if ((a & part.mask) == v) parts << U(caption);
      if (a & frtaVertical) parts << U("竖排");
      return parts.join(U("，"));
    }
    case FieldKind::Text:
    case FieldKind::Fixed:
      if (value.is_string()) return U(value.get<std::string>());
      return U(value.dump());
  }
  return {};
}

// The Flags bits the grid shows as check boxes, for the classes that have
// them.
using BitList = std::vector<std::pair<int, const char*>>;
// Only memos and bands get flag check boxes. For other classes this gives nullptr, and
// FillProperties then leaves Flags as a plain editable integer.
const BitList* FlagBits(const std::string& className) {
  static const BitList memo = {{flStretched, "可伸展"},   {flWordWrap, "自动换行"},   {flWordBreak, "断字"},
                               {flAutoWidth, "自动宽度"}, {flTextOnly, "仅文本"},     {flSuppress, "隐藏重复值"},
                               {flHideZeros, "不显示零"}, {flUnderlines, "行下划线"}};
  static const BitList band = {{flStretched, "可伸展"},
                               {flBandFormNewPage, "打印后换页"},
                               {flBandPrintIfSubsetEmpty, "子集为空也打印"},
                               {flBandBreaked, "可拆分"},
                               {flBandOnFirstPage, "首页打印"},
                               {flBandOnLastPage, "末页打印"},
                               {flBandRepeatHeader, "每页重复"},
                               {flBandPrintChildIfInvisible, "不可见时打印子栏"}};
  if (className == "TfrMemoView") return &memo;
  if (className == "TfrBandView") return &band;
  return nullptr;
}

// In the property grid these roles hold the field name, the FieldKind, the choices, the bit of a
// check-box child and the mask of an Alignment part. The object tree reuses the first two for the
// page number and the object's index in that page's ObjectList, with -1 on page and outside-band
// nodes.
constexpr int kFieldRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kChoicesRole = Qt::UserRole + 2;
constexpr int kBitRole = Qt::UserRole + 3;   // a flag, frame side or font style row
constexpr int kMaskRole = Qt::UserRole + 4;  // a part of Alignment

}  // namespace

// ------------------------------------------------------------------ window

TfrDesignWindow::TfrDesignWindow(QWidget* parent)
    : QMainWindow(parent), doc_(std::make_unique<TfrDesignDocument>()) {
  setObjectName(QStringLiteral("TfrDesignWindow"));
  resize(1280, 860);
  setWindowIcon(Icon(QStringLiteral("TfrMemoView")));

  // Grid layout: page tabs across row 0; the corner square and horizontal ruler in row 1; the
  // vertical ruler and the scroll area in row 2. The rulers line up with the canvas only in this
  // arrangement.
  auto* centre = new QWidget(this);
  auto* grid = new QGridLayout(centre);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  pageTabs_ = new QTabBar(centre);
  pageTabs_->setDocumentMode(true);
  pageTabs_->setExpanding(false);
  scroll_ = new QScrollArea(centre);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setBackgroundRole(QPalette::Dark);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Canvas and window share view_, so zoom, grid and snap settings changed here reach the canvas
  // directly.
  canvas_ = new TfrDesignCanvas(*doc_, view_, scroll_);
  scroll_->setWidget(canvas_);
  hRuler_ = new TfrDesignRuler(Qt::Horizontal, *canvas_, centre);
  vRuler_ = new TfrDesignRuler(Qt::Vertical, *canvas_, centre);
  auto* corner = new QWidget(centre);
  corner->setFixedSize(26, 22);
  corner->setAutoFillBackground(true);
  grid->addWidget(pageTabs_, 0, 0, 1, 2);
  grid->addWidget(corner, 1, 0);
  grid->addWidget(hRuler_, 1, 1);
  grid->addWidget(vRuler_, 2, 0);
  grid->addWidget(scroll_, 2, 1);
  setCentralWidget(centre);
  // The rulers follow the canvas's scrolling, so they repaint on every scroll-bar move.
  connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, hRuler_, [this] { hRuler_->update(); });
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, vRuler_, [this] { vRuler_->update(); });
  connect(pageTabs_, &QTabBar::currentChanged, this, [this](int i) {
    // Tab changes made by FillPageTabs arrive while filling_ is set and are ignored; only the
    // user's switch changes the document's page.
    if (filling_ || i < 0) return;
    doc_->SetCurrentPage(i);
    canvas_->Relayout();
    SelectionChanged();
  });

  canvas_->Edited = [this] { Edited(); };
  canvas_->SelectionChanged = [this] { SelectionChanged(); };
  canvas_->CursorMoved = [this] {
    UpdateStatus();
    hRuler_->update();
    vRuler_->update();
  };
  canvas_->EditObject = [this](TfrView& v) { EditObject(v); };
  canvas_->Failed = [this](const std::string& m) { Fail(m); };
  // After the canvas has placed an insert-tool object, the tool box falls back to the selecting
  // tool.
  canvas_->ToolDone = [this] {
    for (QAction* a : toolActions_) a->setChecked(a->objectName() == QLatin1String("toolSelect"));
  };

  // BuildActions must run first: the menus, tool bars and the tab context menu below look each
  // action up by name.
  BuildActions();
  BuildMenus();
  BuildToolBars();
  BuildDocks();
  // The page tabs offer what the 页 menu does.
  pageTabs_->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (const char* name : {"pageSetup", "insertPage", "deletePage", "pageScript"}) pageTabs_->addAction(Action(name));

  cursorLabel_ = new QLabel(this);
  selectionLabel_ = new QLabel(this);
  zoomLabel_ = new QLabel(this);
  cursorLabel_->setMinimumWidth(200);
  statusBar()->addWidget(cursorLabel_);
  statusBar()->addWidget(selectionLabel_, 1);
  statusBar()->addPermanentWidget(zoomLabel_);

  // Every minute a copy of unsaved changes is written next to nothing the user chose;
  // WriteRecoveryCopy does nothing when the document is unmodified.
  recoveryTimer_ = new QTimer(this);
  recoveryTimer_->setInterval(60 * 1000);
  connect(recoveryTimer_, &QTimer::timeout, this, [this] { WriteRecoveryCopy(); });
  recoveryTimer_->start();

  // The default preview shows the prepared report. It and the hooks PreviewWithData and
  // ProgramNames can be replaced by the program that embeds the designer.
  ShowPreview = [](TfrReport& report) { ShowPrepared(report); };
  Refresh();
}

TfrDesignWindow::~TfrDesignWindow() = default;

// Actions are found by object name among the window's children, where add registers each one.
QAction* TfrDesignWindow::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }

void TfrDesignWindow::BuildActions() {
  // Creates a window-level action: the object name is the key used by Action, the menus and the
  // tool bars, and adding it to the window makes its shortcut work wherever the focus is in the
  // window.
  auto add = [this](const char* name, const char* text, const QKeySequence& keys, const char* icon,
                    std::function<void()> run) {
    auto* a = new QAction(U(text), this);
    a->setObjectName(QLatin1String(name));
    if (!keys.isEmpty()) a->setShortcut(keys);
    if (icon != nullptr) a->setIcon(Icon(QLatin1String(icon)));
    connect(a, &QAction::triggered, this, [run] { run(); });
    addAction(a);
    return a;
  };
  add("new", "新建(&N)", QKeySequence::New, "new", [this] { NewReport(); });
  add("open", "打开(&O)...", QKeySequence::Open, "open", [this] { Open(); });
  add("save", "保存(&S)", QKeySequence::Save, "save", [this] { Save(); });
  add("saveAs", "另存为(&A)...", QKeySequence::SaveAs, nullptr, [this] { SaveAs(); });
  add("preview", "预览(&V)", QKeySequence(Qt::Key_F5), "preview", [this] { Preview(); });
  add("previewRows", "预览行数...", {}, nullptr, [this] {
    bool ok = false;
    // The number of sample rows the preview prepares, from 0 to 100000.
    const int n = QInputDialog::getInt(this, U("预览行数"), U("预览时的示例数据行数："), PreviewRows, 0, 100000, 1, &ok);
    if (ok) PreviewRows = n;
  });
  add("pageSetup", "页面设置(&U)...", {}, nullptr, [this] { PageSetup(); });
  add("addPage", "添加页(&P)", {}, nullptr, [this] {
    RunEdit([this] { doc_->AddPage(); });
    canvas_->Relayout();
  });
  add("insertPage", "插入页(&I)", {}, nullptr, [this] {
    RunEdit([this] { doc_->InsertPage(doc_->CurrentPage() + 1); });
    canvas_->Relayout();
  });
  add("deletePage", "删除页(&L)", {}, nullptr, [this] {
    const std::string name = GbkToUtf8(doc_->Page(doc_->CurrentPage()).Name).str();
    const std::size_t objects = doc_->Page(doc_->CurrentPage()).ObjectList.size();
    // A confirmation is asked only when the page holds objects; an empty page is deleted at once.
    if (objects > 0 && CurrentUi().MessageBox(Utf8ToGbk(Utf8("删除页“" + name + "”和它的 " + std::to_string(objects) +
                                                             " 个对象吗？（可以撤销）")),
                                              Utf8ToGbk(Utf8(kCaption)), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    RunEdit([this] { doc_->DeletePage(); });
    canvas_->Relayout();
  });
  add("pageScript", "页脚本(&T)...", {}, nullptr, [this] {
    // The selection is cleared first, so CurrentFields and SetCurrentField address the page and
    // the script edited is the page's own.
    doc_->Select({});
    SelectionChanged();
    EditLines("PageScript", true);
  });
  add("close", "退出(&X)", QKeySequence(Qt::ALT | Qt::Key_F4), nullptr, [this] { close(); });

  add("undo", "撤销(&U)", QKeySequence::Undo, "undo", [this] {
    // Undo and redo change the document outside RunEdit, so Edited is called to rebuild the views
    // and the undo captions.
    doc_->Undo();
    Edited();
  });
  add("redo", "重做(&R)", QKeySequence(Qt::CTRL | Qt::Key_Y), "redo", [this] {
    doc_->Redo();
    Edited();
  });
  add("cut", "剪切(&T)", QKeySequence::Cut, "cut", [this] { Cut(); });
  add("copy", "复制(&C)", QKeySequence::Copy, "copy", [this] { Copy(); });
  add("paste", "粘贴(&P)", QKeySequence::Paste, "paste", [this] { Paste(); });
  add("delete", "删除(&D)", QKeySequence::Delete, "delete", [this] { RunEdit([this] { doc_->DeleteSelection(); }); });
  add("selectAll", "全选(&A)", QKeySequence::SelectAll, nullptr, [this] {
    doc_->SelectAll();
    SelectionChanged();
  });
  add("front", "移到最前(&F)", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), "front",
      [this] { RunEdit([this] { doc_->BringToFront(); }); });
  add("back", "移到最后(&B)", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), "back",
      [this] { RunEdit([this] { doc_->SendToBack(); }); });
  add("font", "字体(&N)...", QKeySequence(Qt::CTRL | Qt::Key_D), nullptr, [this] { EditFontOf("Font"); });
  add("editObject", "编辑对象(&E)...", {}, nullptr, [this] {
    if (!doc_->Selection().empty()) EditObject(*doc_->Selection().front());
  });

  // Each alignment action and the TfrAlign it runs on the selection.
  const std::pair<const char*, std::pair<const char*, TfrAlign>> aligns[] = {
      {"alignLeft", {"左对齐", TfrAlign::Lefts}},
      {"alignRight", {"右对齐", TfrAlign::Rights}},
      {"alignTop", {"顶端对齐", TfrAlign::Tops}},
      {"alignBottom", {"底端对齐", TfrAlign::Bottoms}},
      {"alignHCentre", {"水平居中", TfrAlign::HorizontalCentres}},
      {"alignVCentre", {"垂直居中", TfrAlign::VerticalCentres}},
      {"sameWidth", {"同宽", TfrAlign::SameWidth}},
      {"sameHeight", {"同高", TfrAlign::SameHeight}},
      {"spreadAcross", {"横向均匀分布", TfrAlign::SpreadAcross}},
      {"spreadDown", {"纵向均匀分布", TfrAlign::SpreadDown}},
  };
  for (const auto& [name, what] : aligns) {
    const TfrAlign how = what.second;
    // Only names starting with "align" have a drawn icon; the size and spread actions go without.
    const bool drawn = QLatin1String(name).startsWith(QLatin1String("align"));
    add(name, what.first, {}, drawn ? name : nullptr, [this, how] { RunEdit([this, how] { doc_->Align(how); }); });
  }

  // Each step multiplies or divides by 1.25, then SetZoom clamps: from 3.5, zoom in gives 4.375,
  // shown as 4.
  add("zoomIn", "放大(&I)", QKeySequence::ZoomIn, "zoomIn", [this] { SetZoom(view_.Zoom * 1.25); });
  add("zoomOut", "缩小(&O)", QKeySequence::ZoomOut, "zoomOut", [this] { SetZoom(view_.Zoom / 1.25); });
  add("zoom100", "实际大小", QKeySequence(Qt::CTRL | Qt::Key_0), nullptr, [this] { SetZoom(1.0); });
  add("zoomWidth", "页宽(&W)", {}, nullptr, [this] { ZoomToWidth(); });
  add("zoomPage", "整页(&P)", {}, nullptr, [this] { ZoomToPage(); });
  QAction* grid = add("showGrid", "显示网格(&G)", {}, "grid", [this] {
    // The action's own checked state, already toggled when triggered fires, becomes the view
    // setting.
    view_.ShowGrid = Action("showGrid")->isChecked();
    canvas_->update();
  });
  grid->setCheckable(true);
  grid->setChecked(view_.ShowGrid);
  QAction* snapGrid = add("snapGrid", "对齐到网格", {}, nullptr, [this] { view_.Snap.ToGrid = Action("snapGrid")->isChecked(); });
  snapGrid->setCheckable(true);
  snapGrid->setChecked(view_.Snap.ToGrid);
  QAction* snapObjects =
      add("snapObjects", "对齐到对象", {}, nullptr, [this] { view_.Snap.ToObjects = Action("snapObjects")->isChecked(); });
  snapObjects->setCheckable(true);
  snapObjects->setChecked(view_.Snap.ToObjects);
  add("gridSize", "网格大小...", {}, nullptr, [this] {
    bool ok = false;
    const double mm = QInputDialog::getDouble(this, U("网格大小"), U("网格间距（毫米）："),
                                              UnitsToMm(view_.Snap.GridSize), 0.5, 50, 1, &ok);
    if (!ok) return;
    // The dialog takes 0.5 to 50 mm. The step is stored in report units, rounded and kept at 1 or
    // more.
    view_.Snap.GridSize = std::max(1, static_cast<int>(std::lround(MmToUnits(mm))));
    canvas_->update();
  });
}

void TfrDesignWindow::BuildMenus() {
  // Builds a menu from action names, where "-" stands for a separator.
  auto menu = [this](const char* title, std::initializer_list<const char*> names) {
    QMenu* m = menuBar()->addMenu(U(title));
    for (const char* name : names) {
      if (std::string_view(name) == "-") m->addSeparator();
      else m->addAction(Action(name));
    }
    return m;
  };
  menu("文件(&F)", {"new", "open", "save", "saveAs", "-", "preview", "previewRows", "-", "close"});
  menu("编辑(&E)", {"undo", "redo", "-", "cut", "copy", "paste", "delete", "-", "selectAll", "editObject", "font", "-",
                   "front", "back"});
  menu("对齐(&A)", {"alignLeft", "alignRight", "alignHCentre", "-", "alignTop", "alignBottom", "alignVCentre", "-",
                   "sameWidth", "sameHeight", "-", "spreadAcross", "spreadDown"});
  menu("页(&G)", {"pageSetup", "-", "addPage", "insertPage", "deletePage", "-", "pageScript"});
  menu("视图(&V)", {"zoomIn", "zoomOut", "zoom100", "zoomWidth", "zoomPage", "-", "showGrid", "snapGrid", "snapObjects",
                   "gridSize"});
  QMenu* insert = menuBar()->addMenu(U("插入(&I)"));
  for (const TfrObjectClass& c : ObjectClasses()) {
    // Bands are not inserted as objects; they have their own submenu below.
    if (c.TypeCode == gtBand) continue;
    QAction* a = insert->addAction(Icon(U(c.ClassName)), ClassCaption(c));
    const std::string cls = c.ClassName;
    connect(a, &QAction::triggered, this, [this, cls] {
      // Inserted where the page's content begins, or below the selection.
      TfrPage& page = doc_->Page(doc_->CurrentPage());
      // A new object is 108 by 18 report units at the page's top-left margin, or 4 units below the
      // selection's bounds when there is a selection. A line gets no height.
      TfrRect at{page.LeftMargin, page.TopMargin, page.LeftMargin + 108, page.TopMargin + (cls == "TfrLineView" ? 0 : 18)};
      if (auto bounds = doc_->SelectionBounds()) {
        at = {bounds->Left, bounds->Bottom + 4, bounds->Left + 108, bounds->Bottom + 4 + (cls == "TfrLineView" ? 0 : 18)};
      }
      RunEdit([&] { doc_->InsertObject(cls, at); });
    });
  }
  QMenu* bands = insert->addMenu(Icon(QStringLiteral("band")), U("栏(&B)"));
  for (int kind : InsertableBandKinds()) {
    QAction* a = bands->addAction(U(BandKindCaption(kind)));
    connect(a, &QAction::triggered, this, [this, kind] { RunEdit([&] { doc_->InsertBand(kind); }); });
  }
}

void TfrDesignWindow::BuildToolBars() {
  QToolBar* file = addToolBar(U("标准"));
  file->setObjectName(QStringLiteral("standardBar"));
  file->setIconSize(QSize(20, 20));
  for (const char* name : {"new", "open", "save", "-", "undo", "redo", "-", "cut", "copy", "paste", "delete", "-",
                           "preview", "-", "front", "back"}) {
    // "-" stands for a separator, as in the menus.
    if (std::string_view(name) == "-") file->addSeparator();
    else file->addAction(Action(name));
  }
  QToolBar* align = addToolBar(U("对齐"));
  align->setObjectName(QStringLiteral("alignBar"));
  align->setIconSize(QSize(20, 20));
  for (const char* name : {"alignLeft", "alignHCentre", "alignRight", "alignTop", "alignVCentre", "alignBottom"})
    align->addAction(Action(name));
  align->addSeparator();
  align->addAction(Action("zoomOut"));
  auto* zoom = new QComboBox(align);
  zoom->setObjectName(QStringLiteral("zoomBox"));
  zoom->setEditable(true);
  zoom->setInsertPolicy(QComboBox::NoInsert);
  zoom->setMinimumContentsLength(5);
  connect(zoom->lineEdit(), &QLineEdit::returnPressed, this, [this, zoom] {
    // Typed zoom may carry a percent sign: "150%" becomes 1.5. Text that is not a number is
    // ignored, and the focus goes back to the canvas either way.
    QString text = zoom->currentText();
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const double percent = text.trimmed().toDouble(&ok);
    if (ok) SetZoom(percent / 100);
    canvas_->setFocus();
  });
  // Each item's data is the zoom factor; -1 and -2 mark fit-to-width and whole page. Index 3 is
  // the 100% entry.
  for (int percent : {25, 50, 75, 100, 125, 150, 200, 300, 400}) zoom->addItem(QString::number(percent) + "%", percent / 100.0);
  zoom->addItem(U("页宽"), -1.0);
  zoom->addItem(U("整页"), -2.0);
  zoom->setCurrentIndex(3);
  connect(zoom, &QComboBox::activated, this, [this, zoom](int i) {
    const double z = zoom->itemData(i).toDouble();
    if (z == -1.0) ZoomToWidth();
    else if (z == -2.0) ZoomToPage();
    else SetZoom(z);
  });
  align->addWidget(zoom);
  align->addAction(Action("zoomIn"));
  align->addAction(Action("showGrid"));

  // The tool box: selecting, each object class, the bands.
  QToolBar* tools = new QToolBar(U("工具箱"), this);
  tools->setObjectName(QStringLiteral("toolBox"));
  tools->setIconSize(QSize(22, 22));
  tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
  addToolBar(Qt::LeftToolBarArea, tools);
  // The group makes the tool box's checkable actions exclusive: checking one unchecks the others.
  auto* group = new QActionGroup(this);
  // Each tool sets the canvas's insert tool to its class name; the selecting tool passes an empty
  // name, which means selecting.
  auto tool = [&](const QString& name, const QString& caption, const QIcon& icon, const std::string& insert) {
    auto* a = new QAction(icon, caption, this);
    a->setObjectName(name);
    a->setCheckable(true);
    a->setToolTip(caption);
    group->addAction(a);
    tools->addAction(a);
    toolActions_.push_back(a);
    connect(a, &QAction::triggered, this, [this, insert] { canvas_->SetInsertTool(insert); });
    return a;
  };
  tool(QStringLiteral("toolSelect"), U("选择"), Icon(QStringLiteral("select")), {})->setChecked(true);
  for (const TfrObjectClass& c : ObjectClasses())
    if (c.TypeCode != gtBand) tool(U("tool" + c.ClassName), U("插入") + ClassCaption(c), Icon(U(c.ClassName)), c.ClassName);
  auto* bandButton = new QToolButton(tools);
  bandButton->setObjectName(QStringLiteral("toolBand"));
  bandButton->setIcon(Icon(QStringLiteral("band")));
  bandButton->setToolTip(U("插入栏"));
  bandButton->setPopupMode(QToolButton::InstantPopup);
  auto* bandMenu = new QMenu(bandButton);
  for (int kind : InsertableBandKinds()) {
    QAction* a = bandMenu->addAction(U(BandKindCaption(kind)));
    connect(a, &QAction::triggered, this, [this, kind] {
      // The band goes where the next click on the page puts it.
      canvas_->SetInsertTool("band:" + std::to_string(kind));
      for (QAction* t : toolActions_) t->setChecked(false);
      statusBar()->showMessage(U("在页面上单击放置") + U(BandKindCaption(kind)) + U("栏"), 4000);
    });
  }
  bandButton->setMenu(bandMenu);
  tools->addWidget(bandButton);
}

void TfrDesignWindow::BuildDocks() {
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("objectTree"));
  tree_->setHeaderHidden(true);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] {
    // Tree rows selected by SelectionChanged or FillTree arrive while filling_ is set and are
    // ignored.
    if (filling_) return;
    std::vector<TfrView*> picked;
    for (QTreeWidgetItem* item : tree_->selectedItems()) {
      const int page = item->data(0, kFieldRole).toInt();
      const int index = item->data(0, kKindRole).toInt();
      // Page and outside-band nodes carry index -1 and select nothing.
      if (index < 0) continue;
      // Picking an object on another page makes that page current before the object is selected.
      if (page != doc_->CurrentPage()) {
        doc_->SetCurrentPage(page);
        canvas_->Relayout();
      }
      if (page == doc_->CurrentPage()) picked.push_back(doc_->Page(page).ObjectList[static_cast<std::size_t>(index)].get());
    }
    doc_->Select(picked);
    // The grid and tabs are refilled under the guard. The tree itself is not rebuilt, so the
    // user's picked rows stay as they are.
    filling_ = true;
    FillProperties();
    FillPageTabs();
    filling_ = false;
    UpdateStatus();
    UpdateActions();
    canvas_->update();
  });
  auto* treeDock = new QDockWidget(U("对象"), this);
  treeDock->setObjectName(QStringLiteral("treeDock"));
  treeDock->setWidget(tree_);
  addDockWidget(Qt::RightDockWidgetArea, treeDock);

  properties_ = new QTreeWidget(this);
  properties_->setObjectName(QStringLiteral("propertyGrid"));
  properties_->setColumnCount(2);
  properties_->setHeaderLabels({U("属性"), U("值")});
  properties_->setAlternatingRowColors(true);
  properties_->setRootIsDecorated(true);
  properties_->setIndentation(12);
  properties_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  properties_->header()->resizeSection(0, 110);
  properties_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
  connect(properties_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    // Rows being filled by FillProperties also raise itemChanged, and those must not be taken as
    // edits.
    if (!filling_) PropertyChanged(item, column);
  });
  connect(properties_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int column) { PropertyActivated(item, column); });
  auto* propertyDock = new QDockWidget(U("属性"), this);
  propertyDock->setObjectName(QStringLiteral("propertyDock"));
  propertyDock->setWidget(properties_);
  addDockWidget(Qt::RightDockWidgetArea, propertyDock);
  // The two docks share the right side: equal widths, with the property grid taller.
  resizeDocks({treeDock, propertyDock}, {300, 300}, Qt::Horizontal);
  resizeDocks({treeDock, propertyDock}, {300, 460}, Qt::Vertical);
}

// ------------------------------------------------------------------ refresh

void TfrDesignWindow::Refresh() {
  // The canvas is resized first for the document's current page; then tabs, tree and grid are
  // rebuilt under the filling_ guard, so none of their signals echo back.
  canvas_->Relayout();
  filling_ = true;
  FillPageTabs();
  FillTree();
  FillProperties();
  filling_ = false;
  UpdateTitle();
  UpdateActions();
  UpdateStatus();
  hRuler_->update();
  vRuler_->update();
}

// Called after every change to the document, including failed edits, so the views show whatever
// state was left.
void TfrDesignWindow::Edited() {
  Refresh();
  canvas_->update();
}

void TfrDesignWindow::SelectionChanged() {
  filling_ = true;
  FillPageTabs();
  // The tree follows the canvas's selection.
  tree_->clearSelection();
  QTreeWidgetItemIterator it(tree_);
  for (; *it; ++it) {
    const int page = (*it)->data(0, kFieldRole).toInt(), index = (*it)->data(0, kKindRole).toInt();
    if (page != doc_->CurrentPage() || index < 0) continue;
    TfrView* v = doc_->Page(page).ObjectList[static_cast<std::size_t>(index)].get();
    if (doc_->IsSelected(v)) {
      (*it)->setSelected(true);
      tree_->scrollToItem(*it);
    }
  }
  FillProperties();
  filling_ = false;
  UpdateActions();
  UpdateStatus();
  canvas_->update();
}

void TfrDesignWindow::UpdateTitle() {
  QString name = doc_->Path().empty() ? U("未命名") : QFileInfo(U(doc_->Path())).fileName();
  // "[*]" is Qt's place for the modified mark, which setWindowModified shows or hides.
  setWindowTitle(name + U("[*] - ") + U(kCaption));
  setWindowModified(doc_->Modified());
}

void TfrDesignWindow::UpdateActions() {
  // Bands count for cut, copy, delete and the others, but not for alignment. Aligning needs two
  // non-band objects and spreading three.
  const bool any = !doc_->Selection().empty();
  int objects = 0;
  for (TfrView* v : doc_->Selection())
    if (dynamic_cast<TfrBandView*>(v) == nullptr) ++objects;
  Action("undo")->setEnabled(doc_->CanUndo());
  Action("redo")->setEnabled(doc_->CanRedo());
  Action("undo")->setText(doc_->CanUndo() ? U("撤销 ") + U(doc_->UndoCaption()) + U("(&U)") : U("撤销(&U)"));
  Action("redo")->setText(doc_->CanRedo() ? U("重做 ") + U(doc_->RedoCaption()) + U("(&R)") : U("重做(&R)"));
  for (const char* name : {"cut", "copy", "delete", "front", "back", "editObject", "font"}) Action(name)->setEnabled(any);
  for (const char* name : {"alignLeft", "alignRight", "alignTop", "alignBottom", "alignHCentre", "alignVCentre",
                           "sameWidth", "sameHeight"})
    Action(name)->setEnabled(objects >= 2);
  Action("deletePage")->setEnabled(doc_->PageCount() > 1);
  Action("spreadAcross")->setEnabled(objects >= 3);
  Action("spreadDown")->setEnabled(objects >= 3);
  if (auto* zoom = findChild<QComboBox*>(QStringLiteral("zoomBox"))) {
    // The zoom box shows the clamped zoom, e.g. 1.25 as "125%".
    const int percent = static_cast<int>(std::lround(view_.Zoom * 100));
    zoom->setEditText(QString::number(percent) + "%");
  }
}

void TfrDesignWindow::UpdateStatus() {
  auto mm = [](double units) { return QString::number(UnitsToMm(units), 'f', 1); };
  if (std::optional<QPointF> c = canvas_->Cursor())
    cursorLabel_->setText(U("光标 ") + mm(c->x()) + U(", ") + mm(c->y()) + U(" mm"));
  else
    cursorLabel_->setText({});
  const std::vector<TfrView*>& sel = doc_->Selection();
  if (sel.empty()) {
    selectionLabel_->setText(U("未选择对象"));
  } else {
    // SelectionBounds is taken only when the selection is not empty, which is the case checked
    // just above.
    const TfrRect r = *doc_->SelectionBounds();
    const QString what = sel.size() == 1 ? ToQt(sel[0]->Name) : QString::number(sel.size()) + U(" 个对象");
    selectionLabel_->setText(what + U("    左 ") + mm(r.Left) + U("  上 ") + mm(r.Top) + U("  宽 ") +
                             mm(r.Right - r.Left) + U("  高 ") + mm(r.Bottom - r.Top) + U(" mm"));
  }
  zoomLabel_->setText(QString::number(std::lround(view_.Zoom * 100)) + "%");
}

void TfrDesignWindow::FillPageTabs() {
  // The caller's guard is restored rather than cleared, so a call from inside another refill
  // leaves that refill guarded.
  const bool was = filling_;
  filling_ = true;
  while (pageTabs_->count() > doc_->PageCount()) pageTabs_->removeTab(pageTabs_->count() - 1);
  for (int i = 0; i < doc_->PageCount(); ++i) {
    const QString name = ToQt(doc_->Page(i).Name);
    if (i < pageTabs_->count()) pageTabs_->setTabText(i, name);
    else pageTabs_->addTab(name);
  }
  pageTabs_->setCurrentIndex(doc_->CurrentPage());
  filling_ = was;
}

// One node per page with its bands and each band's objects beneath. Objects lying in no band are
// gathered under a node created only when the first such object turns up.
void TfrDesignWindow::FillTree() {
  tree_->clear();
  QFont bold = tree_->font();
  bold.setBold(true);
  for (int p = 0; p < doc_->PageCount(); ++p) {
    TfrPage& page = doc_->Page(p);
    auto* pageItem = new QTreeWidgetItem(tree_, {U("页 ") + ToQt(page.Name)});
    pageItem->setData(0, kFieldRole, p);
    pageItem->setData(0, kKindRole, -1);
    pageItem->setFont(0, bold);
    auto objectItem = [&](QTreeWidgetItem* parent, TfrView& v) {
      const std::optional<TfrObjectClass> cls = FindObjectClass(v.ClassName());
      QString text = ToQt(v.Name);
      // A non-band object's row adds up to 24 characters of its first memo line after its name.
      if (!v.Memo.empty() && dynamic_cast<TfrBandView*>(&v) == nullptr) text += U("  ") + ToQt(v.Memo.front()).left(24);
      auto* item = new QTreeWidgetItem(parent, {text});
      item->setIcon(0, Icon(U(v.ClassName())));
      item->setData(0, kFieldRole, p);
      // The index in ObjectList is what the selection handlers read back through kKindRole.
      item->setData(0, kKindRole, page.IndexOf(&v));
      item->setToolTip(0, cls ? ClassCaption(*cls) : U(v.ClassName()));
      return item;
    };
    for (TfrBandView* band : PageBands(page)) {
      QTreeWidgetItem* bandItem = objectItem(pageItem, *band);
      bandItem->setText(0, U(BandKindCaption(band->BandType())) + U("：") + ToQt(band->Name));
      bandItem->setIcon(0, Icon(QStringLiteral("band")));
      for (TfrView* v : BandObjects(page, *band)) objectItem(bandItem, *v);
    }
    QTreeWidgetItem* outside = nullptr;
    for (const auto& object : page.ObjectList) {
      if (dynamic_cast<TfrBandView*>(object.get()) != nullptr || BandOf(page, *object) != nullptr) continue;
      if (outside == nullptr) {
        outside = new QTreeWidgetItem(pageItem, {U("（栏外）")});
        outside->setData(0, kFieldRole, p);
        outside->setData(0, kKindRole, -1);
      }
      objectItem(outside, *object);
    }
  }
  tree_->expandAll();
  QTreeWidgetItemIterator it(tree_);
  // After the rebuild, the rows of the current page's selected objects are selected again.
  for (; *it; ++it) {
    const int page = (*it)->data(0, kFieldRole).toInt(), index = (*it)->data(0, kKindRole).toInt();
    if (page == doc_->CurrentPage() && index >= 0 &&
        doc_->IsSelected(doc_->Page(page).ObjectList[static_cast<std::size_t>(index)].get()))
      (*it)->setSelected(true);
  }
}

// Shows each field the first selected object has (or the page's when nothing is selected) that
// every selected object also has. A value shows only when all agree; otherwise the row stays
// blank. Sub-rows hold flag, side, style and alignment parts.
void TfrDesignWindow::FillProperties() {
  const bool was = filling_;
  filling_ = true;
  properties_->clear();
  const std::vector<TfrView*>& sel = doc_->Selection();
  // The fields every selected object has; a value shows when they agree.
  // Without a selection, the current page's fields.
  TfrJson first = CurrentFields();
  std::vector<TfrJson> all;
  bool oneClass = true;
  for (TfrView* v : sel) {
    all.push_back(TfrDesignDocument::FieldsOf(*v));
    oneClass = oneClass && std::string(v->ClassName()) == sel.front()->ClassName();
  }
  if (sel.empty()) all.push_back(first);
  // Flag check boxes appear only when every selected object is of one class that FlagBits knows.
  const BitList* flagBits = oneClass && !sel.empty() ? FlagBits(sel.front()->ClassName()) : nullptr;
  for (auto it = first.begin(); it != first.end(); ++it) {
    const std::string name = it.key();
    // With several objects, Name and class are not shown, since they cannot be set on all at once.
    if (sel.size() > 1 && (name == "Name" || name == "class")) continue;
    bool common = true, same = true;
    // common fails when any object lacks the field, and same fails when any value differs from the
    // first object's.
    for (const TfrJson& j : all) {
      if (!j.contains(name)) common = false;
      else if (j[name] != it.value()) same = false;
    }
    if (!common) continue;
    QStringList choices;
    FieldKind kind = KindOf(name, it.value(), &choices);
    // Flags with a known bit list is handled like frame sides below, so its bits become check
    // boxes.
    if (name == "Flags" && flagBits != nullptr) kind = FieldKind::Sides;
    auto* item = new QTreeWidgetItem(properties_);
    item->setText(0, FieldCaption(name));
    item->setToolTip(0, U(name));
    item->setData(0, kFieldRole, U(name));
    item->setData(0, kKindRole, static_cast<int>(kind));
    item->setData(0, kChoicesRole, choices);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (kind == FieldKind::Bool) {
      item->setFlags(flags | Qt::ItemIsUserCheckable);
      // With differing values the box shows unchecked; checking it then sets the value on all.
      item->setCheckState(1, same && it.value().get<bool>() ? Qt::Checked : Qt::Unchecked);
    } else if (kind == FieldKind::Text || kind == FieldKind::Int || kind == FieldKind::Real || kind == FieldKind::Mm) {
      item->setFlags(flags | Qt::ItemIsEditable);
      if (same) item->setText(1, Shown(kind, it.value(), choices));
    } else {
      item->setFlags(flags);
      if (same) item->setText(1, Shown(kind, it.value(), choices));
    }
    if (kind == FieldKind::Colour && same) {
      QPixmap swatch(14, 14);
      const std::int32_t c = ColourOf(it.value());
      // A transparent colour shows a white swatch.
      swatch.fill(c == clNone ? QColor(Qt::white) : QtColour(c));
      item->setIcon(1, QIcon(swatch));
    }
    if (kind == FieldKind::Sides || kind == FieldKind::Font) {
      // Sides, flags and the font's styles as check boxes beneath, each
      // checked when every selected object has it.
      static const BitList sides = {{frbLeft, "左框线"}, {frbTop, "上框线"}, {frbRight, "右框线"}, {frbBottom, "下框线"}};
      static const BitList styles = {{fsBoldBit, "粗体"}, {fsItalicBit, "斜体"}, {fsUnderlineBit, "下划线"}};
      // Fonts take the style bits from their Style key; Flags take the class's bit list, and
      // FrameTyp the four sides.
      const BitList& list = kind == FieldKind::Font ? styles : name == "Flags" ? *flagBits : sides;
      for (const auto& [bit, caption] : list) {
        bool all_on = true;
        for (const TfrJson& j : all) {
          const TfrJson& v = j[name];
          // A font field is an object whose Style holds the bits; Flags and FrameTyp are plain
          // integers.
          const int bits = v.is_object() ? v.value("Style", 0) : v.get<int>();
          // A bit is checked only when every selected object has it set.
          all_on = all_on && (bits & bit) != 0;
        }
        auto* child = new QTreeWidgetItem(item, {U(caption)});
        child->setData(0, kFieldRole, U(name));
        child->setData(0, kBitRole, bit);
        child->setFlags(flags | Qt::ItemIsUserCheckable);
        child->setCheckState(1, all_on ? Qt::Checked : Qt::Unchecked);
      }
      // Shown would have named frame sides for Flags, so its value text is cleared and only the
      // check boxes below tell.
      if (name == "Flags") item->setText(1, {});
    }
    if (kind == FieldKind::Align) {
      // Each part a choice by name, shown when the selection agrees on it.
      for (const AlignPart& part : AlignParts()) {
        auto* child = new QTreeWidgetItem(item, {U(part.caption)});
        child->setData(0, kFieldRole, U(name));
        child->setData(0, kMaskRole, part.mask);
        child->setFlags(flags);
        // The part shows its caption only when every object's masked bits agree and match a listed
        // value.
        std::optional<int> agreed;
        bool agree = true;
        for (const TfrJson& j : all) {
          const int v = j[name].get<int>() & part.mask;
          if (agreed && *agreed != v) agree = false;
          agreed = v;
        }
        for (const auto& [v, caption] : part.values)
          if (agree && agreed == v) child->setText(1, U(caption));
      }
      bool allUpright = true;
      for (const TfrJson& j : all) allUpright = allUpright && (j[name].get<int>() & frtaVertical) != 0;
      auto* upright = new QTreeWidgetItem(item, {U("竖排")});
      upright->setData(0, kFieldRole, U(name));
      upright->setData(0, kBitRole, frtaVertical);
      upright->setFlags(flags | Qt::ItemIsUserCheckable);
      upright->setCheckState(1, allUpright ? Qt::Checked : Qt::Unchecked);
    }
  }
  properties_->expandAll();
  // The caller's guard state comes back, as in FillPageTabs.
  filling_ = was;
}

// ------------------------------------------------------------------ editing

void TfrDesignWindow::Fail(const std::string& message) {
  // Shows message through the current UI's message box, converting it to GBK for that box.
  CurrentUi().MessageBox(Utf8ToGbk(Utf8(message)), Utf8ToGbk(Utf8(kCaption)), MB_OK | MB_ICONWARNING);
}

// Runs an edit of the document and refreshes every view whether it succeeds or throws; the
// exception's message is shown after the refresh.
void TfrDesignWindow::RunEdit(const std::function<void()>& edit) {
  try {
    edit();
  } catch (const std::exception& e) {
    Edited();
    Fail(GbkToUtf8(MessageOf(e)).str());
    return;
  }
  Edited();
}

// With no selection the page's fields are edited; otherwise those of the first selected object.
TfrJson TfrDesignWindow::CurrentFields() {
  return doc_->Selection().empty() ? doc_->PageFields() : TfrDesignDocument::FieldsOf(*doc_->Selection().front());
}

void TfrDesignWindow::SetCurrentField(const std::string& name, const TfrJson& value) {
  // With a selection, doc_->SetField applies the value to the selected objects; with none it goes
  // to the current page.
  if (doc_->Selection().empty()) doc_->SetPageField(name, value);
  else doc_->SetField(name, value);
}

// Takes a value typed into column 1 or a check box toggled there and writes it to the document.
// Column 0 edits are ignored.
void TfrDesignWindow::PropertyChanged(QTreeWidgetItem* item, int column) {
  if (column != 1) return;
  // The grid is filled anew after an edit: not while its item is still
  // telling of its change.
  struct Later {
    // Whatever path leaves after this point, including an empty name, a parse failure or a thrown
    // edit, the destructor queues Edited. The grid cannot be cleared while Qt is still inside this
    // item's itemChanged, so the rebuild runs from the event loop afterwards.
    TfrDesignWindow* window;
    ~Later() {
      QTimer::singleShot(0, window, [w = window] { w->Edited(); });
    }
  };
  Later later{this};
  // Like RunEdit but without the refresh, which Later queues.
  const auto runEdit = [this](const std::function<void()>& edit) {
    try {
      edit();
    } catch (const std::exception& e) {
      Fail(GbkToUtf8(MessageOf(e)).str());
    }
  };
  const std::string name = S(item->data(0, kFieldRole).toString());
  if (name.empty()) return;
  TfrJson value;
  if (item->data(0, kBitRole).isValid()) {
    // A flag, a frame side or a font style.
    const int bit = item->data(0, kBitRole).toInt();
    const bool on = item->checkState(1) == Qt::Checked;
    // SetFieldBits takes the bit as mask and the bit or 0 as the new value, so only that one bit
    // of Flags, FrameTyp or the font's Style changes.
    runEdit([&] { doc_->SetFieldBits(name, bit, on ? bit : 0); });
    return;
  }
  const auto kind = static_cast<FieldKind>(item->data(0, kKindRole).toInt());
  const QString text = item->text(1).trimmed();
  bool ok = true;
  switch (kind) {
    case FieldKind::Bool: value = item->checkState(1) == Qt::Checked; break;
    // A typed "12.5 mm" or "12.5" is read as millimetres and stored as the nearest whole report
    // unit.
    case FieldKind::Mm: {
      QString digits = text;
      digits.remove(U("mm"));
      const double mm = digits.trimmed().toDouble(&ok);
      value = static_cast<int>(std::lround(MmToUnits(mm)));
      break;
    }
    case FieldKind::Int: {
      value = text.toLongLong(&ok);
      break;
    }
    case FieldKind::Real: value = text.toDouble(&ok); break;
    case FieldKind::Text: value = S(text); break;
    // Choices, colours, fonts and the other dialog-edited kinds are not typed; they keep their
    // value.
    default: return;
  }
  if (!ok) {
    // The queued refresh puts the previous value back into the grid.
    Fail("“" + S(text) + "”不是数值");
    return;
  }
  runEdit([&] { SetCurrentField(name, value); });
}

void TfrDesignWindow::PropertyActivated(QTreeWidgetItem* item, int column) {
  (void)column;
  // Check-box rows are changed by toggling them, which PropertyChanged handles.
  if (item->data(0, kBitRole).isValid()) return;
  const std::string name = S(item->data(0, kFieldRole).toString());
  if (name.empty()) return;
  if (item->data(0, kMaskRole).isValid()) {
    // A part of Alignment, by name.
    const int mask = item->data(0, kMaskRole).toInt();
    for (const AlignPart& part : AlignParts()) {
      if (part.mask != mask) continue;
      QStringList names;
      for (const auto& [v, caption] : part.values) names << U(caption);
      bool ok = false;
      const QString picked = QInputDialog::getItem(this, U(part.caption), U(part.caption) + U("："), names,
                                                   std::max(0, static_cast<int>(names.indexOf(item->text(1)))), false, &ok);
      // The picked caption's index gives the part's value, which replaces only the part's masked
      // bits.
      if (ok) RunEdit([&] { doc_->SetFieldBits(name, mask, part.values[static_cast<std::size_t>(names.indexOf(picked))].first); });
    }
    return;
  }
  const auto kind = static_cast<FieldKind>(item->data(0, kKindRole).toInt());
  TfrJson current = CurrentFields();
  switch (kind) {
    case FieldKind::Choice: {
      bool ok = false;
      const QStringList choices = item->data(0, kChoicesRole).toStringList();
      // The first selected object's value, or 0 when it is not an integer, is preselected.
      const int now = current[name].is_number_integer() ? current[name].get<int>() : 0;
      const QString picked =
          QInputDialog::getItem(this, FieldCaption(name), FieldCaption(name) + U("："), choices, now, false, &ok);
      // The picked caption's position is the number stored.
      if (ok) RunEdit([&] { SetCurrentField(name, static_cast<int>(choices.indexOf(picked))); });
      break;
    }
    case FieldKind::Colour: {
      const std::int32_t c = ColourOf(current[name]);
      // The dialog starts from the first selected object's colour, or white for a transparent one.
      QColorDialog dialog(c == clNone ? QColor(Qt::white) : QtColour(c), this);
      dialog.setWindowTitle(FieldCaption(name));
      if (dialog.exec() == QDialog::Accepted) RunEdit([&] { SetCurrentField(name, ColourJson(dialog.selectedColor())); });
      break;
    }
    case FieldKind::Font: EditFontOf(name); break;
    // Fields whose name contains "Script" open the script editor; other line lists open the memo
    // editor.
    case FieldKind::Lines: EditLines(name, name.find("Script") != std::string::npos); break;
    case FieldKind::Picture: {
      const QString file = QFileDialog::getOpenFileName(this, U("选择图片"), {}, U("图片 (*.jpg *.jpeg *.bmp *.png)"));
      if (file.isEmpty()) break;
      try {
        RunEdit([&] { doc_->SetField(name, PictureJson(S(file))); });
      } catch (const std::exception& e) {
        Fail(GbkToUtf8(MessageOf(e)).str());
      }
      break;
    }
    default: break;
  }
}

void TfrDesignWindow::EditFontOf(const std::string& field) {
  // The first selected object's font, set on every selected one that has
  // a font.
  if (doc_->Selection().empty()) return;
  TfrJson current = CurrentFields();
  if (!current.contains(field) || !current[field].is_object()) return;
  TfrJson font = current[field];
  // The edited font replaces the whole field on the selected objects. Only its Name, Size and
  // Style bits are changed from the first object's, while its other keys are copied from the first
  // object's font.
  if (EditFont(this, font)) RunEdit([&] { doc_->SetField(field, font); });
}

// Edits a line list of the first selected object, or of the page when nothing is selected. The
// result replaces the field on every selected object.
void TfrDesignWindow::EditLines(const std::string& field, bool script) {
  // The lines of the first selected object, or of the page.
  TfrJson current = CurrentFields();
  if (!current.contains(field)) return;
  const std::string owner =
      GbkToUtf8(doc_->Selection().empty() ? doc_->Page(doc_->CurrentPage()).Name : doc_->Selection().front()->Name)
          .str();
  std::vector<std::string> lines;
  // Every line must be a JSON string before the editor opens; a single line that is not aborts the
  // whole edit.
  for (const auto& line : current[field]) {
    // A line that is no text of the character set is kept as bytes; the
    // editor would lose it.
    if (!line.is_string()) {
      Fail("“" + owner + "”的文本含有不是文字的字节，不能在编辑器中修改。");
      return;
    }
    lines.push_back(line.get<std::string>());
  }
  // The names come from the template; the embedding program may add its own through ProgramNames.
  TfrMemoNames names = ReportNames(doc_->Report());
  if (ProgramNames) ProgramNames(doc_->Path(), names);
  std::optional<std::vector<std::string>> edited =
      script ? EditScript(this, FieldCaption(field).toStdString() + " - " + owner, lines)
             : EditMemo(this, owner, lines, names);
  // Cancelling leaves the document untouched and adds no undo step.
  if (!edited) return;
  TfrJson value = TfrJson::array();
  for (const std::string& line : *edited) value.push_back(line);
  RunEdit([&] { SetCurrentField(field, value); });
}

void TfrDesignWindow::EditObject(TfrView& view) {
  // A band's double-click edits its group condition when it has a Condition field, and its data
  // source otherwise.
  if (auto* band = dynamic_cast<TfrBandView*>(&view)) {
    // A band's data source (a group header's condition).
    TfrJson fields = TfrDesignDocument::FieldsOf(*band);
    const std::string key = fields.contains("Condition") ? "Condition" : "DataSource";
    bool ok = false;
    const QString text = QInputDialog::getText(this, U(BandKindCaption(band->BandType())), FieldCaption(key) + U("："),
                                               QLineEdit::Normal, U(fields[key].is_string() ? fields[key].get<std::string>() : ""), &ok);
    if (ok) {
      // SetField works on the selection, so the band is made the selection before the edit.
      // RunEdit's refresh then updates the views.
      doc_->Select({band});
      RunEdit([&] { doc_->SetField(key, S(text)); });
    }
    return;
  }
  // Other objects become the only selection first, so the grid shows the object while its editor
  // is open and the edit lands on it alone.
  doc_->Select({&view});
  SelectionChanged();
  TfrJson fields = TfrDesignDocument::FieldsOf(view);
  // An object with a Picture field takes a new picture file; any other object's Memo opens in the
  // memo editor.
  if (fields.contains("Picture")) {
    const QString file = QFileDialog::getOpenFileName(this, U("选择图片"), {}, U("图片 (*.jpg *.jpeg *.bmp *.png)"));
    if (!file.isEmpty()) RunEdit([&] { doc_->SetField("Picture", PictureJson(S(file))); });
    return;
  }
  EditLines("Memo", false);
}

void TfrDesignWindow::Copy() {
  if (doc_->Selection().empty()) return;
  // The selection goes to the clipboard as text; Paste reads the same form back.
  QApplication::clipboard()->setText(U(doc_->CopySelection()));
}

void TfrDesignWindow::Cut() {
  // Cut is copy then delete, as two steps: the delete is a normal edit, and so undoable.
  Copy();
  RunEdit([this] { doc_->DeleteSelection(); });
}

void TfrDesignWindow::Paste() {
  const QString text = QApplication::clipboard()->text();
  if (text.trimmed().isEmpty()) return;
  // The grid step, at least 1, is passed to Paste with the clipboard text.
  RunEdit([&] { doc_->Paste(S(text), std::max(1, view_.Snap.GridSize)); });
}

// ------------------------------------------------------------------ zoom

void TfrDesignWindow::SetZoom(double zoom) {
  // Zoom stays between 25% and 400%, whatever the caller asks.
  view_.Zoom = std::clamp(zoom, 0.25, 4.0);
  canvas_->Relayout();
  UpdateActions();
  UpdateStatus();
  hRuler_->update();
  vRuler_->update();
}

void TfrDesignWindow::ZoomToWidth() {
  TfrPage& page = doc_->Page(doc_->CurrentPage());
  const double units = TenthsToUnits(page.PaperWidth);
  // The width left for the page is the viewport less the gutter (PageOrigin's x, 132) and the pad
  // (its y, 24) and 4 more pixels: a 1000-pixel viewport leaves 840. The paper width in units
  // times the factor is taken as the page's width in pixels at 100%, and the zoom is the ratio
  // between them.
  const int room = scroll_->viewport()->width() - canvas_->PageOrigin().x() - canvas_->PageOrigin().y() - 4;
  SetZoom(room / (units * 96.0 / 25.4 * 5.0 / 18.0));
}

void TfrDesignWindow::ZoomToPage() {
  TfrPage& page = doc_->Page(doc_->CurrentPage());
  const double k = 96.0 / 25.4 * 5.0 / 18.0;
  const double w = TenthsToUnits(page.PaperWidth) * k, h = TenthsToUnits(page.PaperHeight) * k;
  const double across = canvas_->PageOrigin().x() + canvas_->PageOrigin().y() + 4;
  const double down = 2 * canvas_->PageOrigin().y() + 4;
  // The same fit in both directions, the smaller zoom winning. Down the page the pad is counted
  // above and below: 2 × 24 + 4 = 52 pixels.
  SetZoom(std::min((scroll_->viewport()->width() - across) / w, (scroll_->viewport()->height() - down) / h));
}

// ------------------------------------------------------------------ files

bool TfrDesignWindow::MayDiscard() {
  // Gives whether the current document may be replaced or closed. An unmodified document may be at
  // once; Yes saves and gives the save's result, so a cancelled or failed save keeps the document;
  // No discards; Cancel refuses.
  if (!doc_->Modified()) return true;
  const std::string name = doc_->Path().empty() ? "未命名" : doc_->Path().filename().string();
  const int answer = CurrentUi().MessageBox(Utf8ToGbk(Utf8("是否保存对“" + name + "”的修改？")), Utf8ToGbk(Utf8(kCaption)),
                                            MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return false;
  if (answer == IDYES) return Save();
  return true;
}

// Opens path after MayDiscard. A load that threw leaves the error shown and gives false. A
// template read only in part opens with a warning.
bool TfrDesignWindow::OpenFile(const std::filesystem::path& path) {
  if (!MayDiscard()) return false;
  try {
    doc_->Open(path);
  } catch (const std::exception& e) {
    Fail(GbkToUtf8(MessageOf(e)).str());
    return false;
  }
  if (doc_->Load().Incomplete) Fail(doc_->Load().Warning.str());
  // The recovery offer comes before the refresh, so a recovered copy is what the views show.
  OfferRecovery(path);
  Refresh();
  return true;
}

void TfrDesignWindow::NewReport() {
  if (!MayDiscard()) return;
  // The canvas and rulers hold references to the document, so they are rebuilt over the new one.
  // Every callback is copied from the old canvas before that is deleted.
  doc_ = std::make_unique<TfrDesignDocument>();
  // The canvas keeps its document: a new window part over the new one.
  auto* canvas = new TfrDesignCanvas(*doc_, view_, scroll_);
  canvas->Edited = canvas_->Edited;
  canvas->SelectionChanged = canvas_->SelectionChanged;
  canvas->CursorMoved = canvas_->CursorMoved;
  canvas->EditObject = canvas_->EditObject;
  canvas->Failed = canvas_->Failed;
  canvas->ToolDone = canvas_->ToolDone;
  // takeWidget hands the old canvas back to the caller, which deletes it here.
  delete scroll_->takeWidget();
  canvas_ = canvas;
  scroll_->setWidget(canvas_);
  auto* grid = static_cast<QGridLayout*>(centralWidget()->layout());
  auto* h = new TfrDesignRuler(Qt::Horizontal, *canvas_, centralWidget());
  auto* v = new TfrDesignRuler(Qt::Vertical, *canvas_, centralWidget());
  // The layout hands back the old rulers' items, which are the caller's.
  delete grid->replaceWidget(hRuler_, h);
  delete grid->replaceWidget(vRuler_, v);
  delete hRuler_;
  delete vRuler_;
  hRuler_ = h;
  vRuler_ = v;
  Refresh();
}

void TfrDesignWindow::Open() {
  if (!MayDiscard()) return;
  // The dialog starts in StartFolder for an untitled document, else in the current file's folder.
  const QString start = doc_->Path().empty() ? U(StartFolder.string()) : QFileInfo(U(doc_->Path().string())).absolutePath();
  const QString file = QFileDialog::getOpenFileName(this, U("打开报表模板"), start, U("报表模板 (*.frf *.json);;所有文件 (*)"));
  if (file.isEmpty()) return;
  try {
    doc_->Open(S(file));
  } catch (const std::exception& e) {
    Fail(GbkToUtf8(MessageOf(e)).str());
    return;
  }
  if (doc_->Load().Incomplete) Fail(doc_->Load().Warning.str());
  OfferRecovery(S(file));
  Refresh();
}

bool TfrDesignWindow::SaveTo(const std::filesystem::path& path) {
  // A template that loaded only in part asks first, since saving writes only the parts that were
  // read.
  if (doc_->Load().Incomplete) {
    // Saving a damaged template writes only what could be read.
    const int answer = CurrentUi().MessageBox(
        Utf8ToGbk(doc_->Load().Warning + Utf8("\n\n仍要保存吗？未能读出的部分将不再在文件中。")), Utf8ToGbk(Utf8(kCaption)),
        MB_YESNO | MB_ICONWARNING);
    if (answer != IDYES) return false;
  }
  try {
    doc_->Save(path);
  } catch (const std::exception& e) {
    Fail(GbkToUtf8(MessageOf(e)).str());
    return false;
  }
  std::error_code ignored;
  // After a save the recovery copy is removed; a failure to remove it is ignored.
  std::filesystem::remove(RecoveryPath(), ignored);
  UpdateTitle();
  statusBar()->showMessage(U("已保存 ") + U(path.string()), 4000);
  return true;
}

bool TfrDesignWindow::Save() {
  if (doc_->Path().empty()) return SaveAs();
  return SaveTo(doc_->Path());
}

bool TfrDesignWindow::SaveAs() {
  const QString file = QFileDialog::getSaveFileName(this, U("另存为"), doc_->Path().empty() ? U(StartFolder.string()) : U(doc_->Path().string()),
                                                    U("报表模板 (*.frf);;模板文本 (*.json)"));
  if (file.isEmpty()) return false;
  std::string path = S(file);
  // A name without a .json-type ending (by IsJsonPath) or ".frf" gets ".frf" added: "report"
  // becomes "report.frf", "a.txt" becomes "a.txt.frf".
  if (!TfrDesignDocument::IsJsonPath(path) && !path.ends_with(".frf")) path += ".frf";
  return SaveTo(path);
}

std::filesystem::path TfrDesignWindow::RecoveryPath() const {
  // recoveryFolder_, when set, replaces the user's data folder.
  std::filesystem::path folder = recoveryFolder_;
  if (folder.empty()) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    folder = std::filesystem::path(S(data)) / "talven" / "recovery";
  }
  std::string name = doc_->Path().empty() ? std::string("未命名") : doc_->Path().stem().string();
  // One copy per file: the folder's path folded into the name.
  const std::size_t hash = std::hash<std::string>{}(doc_->Path().native());
  return folder / (name + "-" + std::to_string(hash % 100000) + ".frf");
}

void TfrDesignWindow::WriteRecoveryCopy() {
  // Only a modified document is copied. A failure to write goes to the status bar for eight
  // seconds instead of a box, since this runs from the timer.
  if (!doc_->Modified()) return;
  try {
    const std::filesystem::path path = RecoveryPath();
    std::filesystem::create_directories(path.parent_path());
    doc_->SaveCopy(path);
  } catch (const std::exception& e) {
    statusBar()->showMessage(U("无法写恢复副本：") + U(GbkToUtf8(MessageOf(e)).str()), 8000);
  }
}

void TfrDesignWindow::OfferRecovery(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path copy = RecoveryPath();
  if (!std::filesystem::exists(copy, error)) return;
  // The copy is offered only when it exists and is newer than the file. With the error_code form,
  // a time that cannot be read comes back as the earliest time.
  if (std::filesystem::last_write_time(copy, error) <= std::filesystem::last_write_time(path, error)) return;
  const int answer = CurrentUi().MessageBox(
      Utf8ToGbk(Utf8("有“" + path.filename().string() +
                "”的一份较新的恢复副本（上次没有保存就关闭了）。要打开恢复副本吗？")),
      Utf8ToGbk(Utf8(kCaption)), MB_YESNO | MB_ICONQUESTION);
  if (answer != IDYES) return;
  try {
    // Recover loads the copy into the open document; a failure leaves the error shown.
    doc_->Recover(copy);
  } catch (const std::exception& e) {
    Fail(GbkToUtf8(MessageOf(e)).str());
  }
}

void TfrDesignWindow::closeEvent(QCloseEvent* e) {
  if (!MayDiscard()) {
    e->ignore();
    return;
  }
  std::error_code ignored;
  // A confirmed close drops the recovery copy, saved or discarded alike.
  std::filesystem::remove(RecoveryPath(), ignored);
  e->accept();
}

// ------------------------------------------------------------------ preview, page

void TfrDesignWindow::Preview() {
  // Prepares a copy of the template, serialised with Bytes(false), and shows it. The embedding
  // program's PreviewWithData is tried first; when it shows nothing, the copy is prepared over
  // PreviewRows rows of an empty user dataset.
  std::string bytes;
  try {
    bytes = doc_->Bytes(false);
  } catch (const std::exception& e) {
    Fail(GbkToUtf8(MessageOf(e)).str());
    return;
  }
  // A copy of the template as it stands, prepared over the sample rows; the
  // designer's own objects are never touched by a preparation.
  TfrReport* designing = EngineState().CurrentReport;
  if (PreviewWithData) {
    bool shown = false;
    try {
      shown = PreviewWithData(doc_->Path(), bytes);
    } catch (const std::exception& e) {
      EngineState().CurrentReport = designing;
      Fail(GbkToUtf8(MessageOf(e)).str());
      return;
    }
    EngineState().CurrentReport = designing;
    // A hook that showed the preview ends the call; one that gave false falls back to the sample
    // rows.
    if (shown) return;
  }
  // The preview report and its dataset live in a local owner and are gone when the call returns.
  TfrComponentOwner form("Form1");
  TfrReport report;
  form.Insert(report);
  report.Title = Utf8ToGbk(Utf8(doc_->Path().empty() ? "未命名" : doc_->Path().stem().string()));
  report.PreviewButtons = pbZoom | pbPrint | pbFind | pbExit | pbSave;
  TfrUserDataset user("frUserDataset1");
  form.Insert(user);
  // The dataset ends after a count of rows, set by PreviewRows.
  user.RangeEnd = reCount;
  user.RangeEndCount = PreviewRows;
  // Names the program would answer while printing stand for themselves in
  // the sample.
  report.OnGetValue = [](const std::string& name, Variant& value) {
    // A name no one assigned prints as itself, so a [Total] still shows where it would print.
    if (value.IsUnassigned()) value = Variant(name);
  };
  try {
    TfrStream stream(bytes, TfrStream::Origin::Memory);
    ReadTemplate(report, stream);
    report.SetDataset(&user);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool prepared = PrepareReport(report);
    // The wait cursor is restored before showing the preview, and in the handler when preparing
    // throws.
    QApplication::restoreOverrideCursor();
    if (prepared && ShowPreview) ShowPreview(report);
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    Fail(GbkToUtf8(MessageOf(e)).str());
  }
  EngineState().CurrentReport = designing;
}

namespace {

// The fields a page's setup and the page-setup dialog name alike.
template <class From, class To>
void CopyPageFields(const From& from, To& to) {
  // Fields copied one to one between the page setup and the dialog's choice; paper size is handled
  // apart because its sides may swap.
  to.Orientation = from.Orientation;
  to.LeftMargin = from.LeftMargin;
  to.TopMargin = from.TopMargin;
  to.RightMargin = from.RightMargin;
  to.BottomMargin = from.BottomMargin;
  to.Columns = from.Columns;
  to.ColumnGap = from.ColumnGap;
}

}  // namespace

void TfrDesignWindow::PageSetup() {
  // The program's one page-setup dialog, with the page's columns. The
  // dialog has the sheet upright, the page as it lies.
  TfrPageSetup setup = TfrPageSetup::Of(doc_->Page(doc_->CurrentPage()));
  TfrPageSetupChoice choice;
  CopyPageFields(setup, choice);
  const bool across = setup.Orientation == poLandscape;
  choice.PaperCode = setup.Size;
  choice.PaperWidth = across ? setup.PaperHeight : setup.PaperWidth;
  choice.PaperHeight = across ? setup.PaperWidth : setup.PaperHeight;
  choice.WithColumns = true;
  // A cancelled dialog changes nothing.
  if (!ShowPageSetupForm(this, choice)) return;
  CopyPageFields(choice, setup);
  const bool chosenAcross = choice.Orientation == poLandscape;
  setup.Size = choice.PaperCode;
  setup.PaperWidth = chosenAcross ? choice.PaperHeight : choice.PaperWidth;
  setup.PaperHeight = chosenAcross ? choice.PaperWidth : choice.PaperHeight;
  RunEdit([&] { doc_->SetPageSetup(setup); });
  // The canvas is resized for the new paper size and margins.
  canvas_->Relayout();
}

// ------------------------------------------------------------------ running

int RunDesigner(const std::string& file, const std::string& screenshot,
                const std::function<void(TfrDesignWindow&)>& setUp) {
  // setUp runs before the UI is in place, e.g. to set hooks or the recovery folder.
  TfrDesignWindow window;
  if (setUp) setUp(window);
  QtUi ui;
  UiScope scope(ui);
  ui.SetOwner(&window);
  // With a screenshot path, the file is opened straight into the document, skipping the save
  // question and the recovery offer. Boxes go to the headless UI, and the window is grabbed to a
  // PNG. The path is printed on success and 0 returned.
  if (!screenshot.empty()) {
    // Nobody answers boxes off screen: they say what they say on stderr.
    HeadlessUi headless;
    UiScope quiet(headless);
    if (!file.empty()) {
      window.Document().Open(file);
      if (window.Document().Load().Incomplete) std::fprintf(stderr, "talven design: %s\n", window.Document().Load().Warning.c_str());
    }
    window.Refresh();
    window.show();
    // Events are processed before and after zooming so the viewport has its real size when the
    // width is fitted and the page is painted before the grab.
    QApplication::processEvents();
    window.ZoomToWidth();
    QApplication::processEvents();
    WritePngFile(window.grab().toImage(), screenshot);
    std::printf("%s\n", screenshot.c_str());
    return 0;
  }
  // A file that fails to open ends the run with 1 before the window shows.
  if (!file.empty() && !window.OpenFile(file)) return 1;
  window.show();
  // The fit to width waits for the event loop, when the window has been shown and laid out.
  QTimer::singleShot(0, &window, [&window] { window.ZoomToWidth(); });
  return QApplication::exec();
}

}  // namespace talven
