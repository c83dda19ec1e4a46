// Prepared pages drawn on a canvas, handed to an export filter, and asked
// which object lies under a point (the preview's links and clicks).
#include "report/pages/prepared_pages.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/rounding.h"
#include "base/text.h"
#include "report/model/prepare_state.h"
#include "report/model/run_context.h"
#include "report/pages/shell.h"
#include "report/render/canvas.h"
#include "report/render/render_view.h"

namespace talven {

namespace {

// The canvas of the print job that is open (SetPrinterCanvas).
Canvas* printerCanvas = nullptr;

// Geometry from files may lie anywhere: sums are taken in 64 bits.
std::int64_t Rounded(double v) { return RoundHalfEven(v); }

std::int32_t Clamped(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void TfrEMFPages::DrawPage(int index, Canvas& canvas, const TfrRect& rect) {
  const TfrPrinterAdapter* printer = EnginePrinter();
  Draw(index, canvas, rect, printer != nullptr && printer->Printing() && &canvas == printerCanvas);
}

void TfrEMFPages::DrawPageOnPaper(int index, Canvas& canvas, const TfrRect& rect) { Draw(index, canvas, rect, true); }

void TfrEMFPages::Draw(int index, Canvas& canvas, const TfrRect& rect, bool printing) {
  // Drawn while another report prepares (a preview painting), the page
  // leaves that run's state alone.
  TfrRunScope run(owner_);
  if (run.Own()) EngineState().CurrentReport = EngineState().MasterReport = owner_;
  TfrPreparedPage& p = PageAt(index);
  EngineState().DocMode = TfrDocMode::Printing;
  if (!p.InView) {
    ReleasePage(index);
    return;
  }
  if (!p.LoadedPage) MaterializePage(index);

  const double width = SheetWidthUnits(p);
  const double height = SheetHeightUnits(p);
  if (width <= 0 || height <= 0) return;  // a sheet of no size shows nothing
  const double sx = (static_cast<double>(rect.Right) - rect.Left) / width;
  const double sy = (static_cast<double>(rect.Bottom) - rect.Top) / height;
  // The screen's clip, with 10 pixels to spare; nothing is skipped on
  // paper nor in a metafile.
  const bool clipped = !printing && !canvas.IsMetafile() && canvas.ClipRect().has_value();
  const TfrRect clip = clipped ? *canvas.ClipRect() : TfrRect{};
  for (const auto& object : p.LoadedPage->ObjectList) {
    TfrView& v = *object;
    if (clipped) {
      const double left = v.Left, top = v.Top;
      const std::int64_t l = Rounded(left * sx) + rect.Left - 10, t = Rounded(top * sy) + rect.Top - 10;
      const std::int64_t r = Rounded((left + v.Width) * sx) + rect.Left + 10;
      const std::int64_t b = Rounded((top + v.Height) * sy) + rect.Top + 10;
      if (!(l < clip.Right && clip.Left < r && t < clip.Bottom && clip.Top < b)) continue;
    }
    v.DrawScaleX = sx;
    v.DrawScaleY = sy;
    v.DrawOffsetX = rect.Left;
    v.DrawOffsetY = rect.Top;
    v.Printing = printing;
    RenderView(v, canvas);
  }
}

void TfrEMFPages::ExportPage(int index) {
  MaterializePage(index);
  TfrPreparedPage& p = PageAt(index);
  for (const auto& object : p.LoadedPage->ObjectList) ExportView(*object);
  ReleasePage(index);
}

bool TfrEMFPages::HitTest(int index, int x, int y, bool click, std::string& hint, int& cursor) {
  TfrPreparedPage& p = PageAt(index);
  if (!p.LoadedPage) MaterializePage(index);
  bool result = false;
  hint.clear();

  // The page's content fitted into the printable area inside the margins,
  // unless the page keeps its own coordinates. A page without metrics maps
  // 1:1.
  double sx = 1, sy = 1, ox = 0, oy = 0;
  if (!p.KeepMargins) {
    const TfrPrinterMetrics& m = p.Metrics;
    if (m.PaperWidthUnits != 0)
      sx = (static_cast<double>(m.PrintWidthUnits) - p.Margins.Left - p.Margins.Right) / m.PaperWidthUnits;
    if (m.PaperHeightUnits != 0)
      sy = (static_cast<double>(m.PrintHeightUnits) - p.Margins.Top - p.Margins.Bottom) / m.PaperHeightUnits;
    ox = static_cast<double>(p.Margins.Left) + m.OffsetXUnits;
    oy = static_cast<double>(p.Margins.Top) + m.OffsetYUnits;
  }

  const auto& objects = p.LoadedPage->ObjectList;
  TfrView* hit = nullptr;
  for (auto it = objects.rbegin(); it != objects.rend() && hit == nullptr; ++it) {
    TfrView& v = **it;
    const double left = v.Left, top = v.Top;
    const std::int32_t l = RoundHalfEven(left * sx + ox), t = RoundHalfEven(top * sy + oy);
    const std::int32_t r = RoundHalfEven(ox + (left + v.Width) * sx), b = RoundHalfEven(oy + (top + v.Height) * sy);
    // A box holds its left and top edges but not its right and bottom ones.
    if (x >= l && x < r && y >= t && y < b) hit = &v;
  }
  if (hit == nullptr) return false;

  const bool link = UpperCase(hit->Name).starts_with("URL");
  if (click) {
    if (owner_ != nullptr && owner_->OnObjectClick) {
      owner_->OnObjectClick(hit);
      result = true;
    }
    if (link) {
      if (hit->Tag.find('@') == std::string::npos) CurrentShell().Open(hit->Tag);
      else hint = hit->Tag;
      result = true;
    }
  } else {
    if (owner_ != nullptr && owner_->OnMouseOverObject) {
      owner_->OnMouseOverObject(hit, cursor);
      result = true;
    }
    if (link) {
      cursor = crHandPoint;
      hint = hit->Tag;
      result = true;
    }
  }
  return result;
}

TfrRect PageDrawRect(const TfrPreparedPage& p, const TfrRect& sheet, double factor) {
  if (p.KeepMargins) return sheet;
  const TfrPrinterMetrics& m = p.Metrics;
  const TfrRect& margins = p.Margins;
  const std::int64_t left = sheet.Left + Rounded((static_cast<double>(m.OffsetXUnits) + margins.Left) * factor);
  const std::int64_t top = sheet.Top + Rounded((static_cast<double>(m.OffsetYUnits) + margins.Top) * factor);
  return {Clamped(left), Clamped(top),
          Clamped(left + Rounded((static_cast<double>(m.PrintWidthUnits) - margins.Left - margins.Right) * factor)),
          Clamped(top + Rounded((static_cast<double>(m.PrintHeightUnits) - margins.Top - margins.Bottom) * factor))};
}

Canvas* PrinterCanvas() { return printerCanvas; }
void SetPrinterCanvas(Canvas* canvas) { printerCanvas = canvas; }

}  // namespace talven
