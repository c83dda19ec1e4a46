/*
 * Draws report objects through a table of drawing and height functions keyed by class name, and
 * draws the built-in picture, line and subreport objects. RenderView and the height hook find a
 * class's entry through a per-thread cache of the last lookup, which a registration counter
 * invalidates. Until StartRenderEngine fills the table, RenderView draws nothing for the built-in
 * classes. ExportView and DrawTemplatePage change shared state for one drawing and put it back
 * even when drawing throws.
 */
#include "report/render/render_view.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "base/rounding.h"
#include "base/text.h"
#include "report/expr/report_scope.h"
#include "report/model/export_filter.h"
#include "report/model/line_view.h"
#include "report/model/memo_view.h"
#include "report/model/page.h"
#include "report/model/picture_view.h"
#include "report/model/subreport_view.h"
#include "report/render/images.h"
#include "report/render/memo_layout.h"
#include "report/render/metafile.h"
#include "report/render/paint.h"

namespace talven {

namespace {

// A function-local static is built on first use, so registrars that run during static
// initialisation in other files find the map ready.
std::map<std::string, TfrViewRenderer>& Renderers() {
  static std::map<std::string, TfrViewRenderer> renderers;
  return renderers;
}

// The renderer found last, by the class name's own text: a page draws one
// class after another, and a class gives the same name every time. A new
// registration makes every thread look again.
std::atomic<unsigned> registrations{0};
struct LastRenderer {
  const char* Name = nullptr;
  unsigned Registrations = 0;
  const TfrViewRenderer* Renderer = nullptr;
};
thread_local LastRenderer lastRenderer;

// The cache is hit only for the same name pointer and the same registration count. The same text
// at another address just looks up again.
const TfrViewRenderer* RendererOf(const TfrView& view) {
  const char* name = view.ClassName();
  LastRenderer& last = lastRenderer;
  const unsigned now = registrations.load(std::memory_order_acquire);
  if (name != last.Name || now != last.Registrations) last = LastRenderer{name, now, FindViewRenderer(name)};
  return last.Renderer;
}

int Width(const TfrRect& r) { return r.Right - r.Left; }
int Height(const TfrRect& r) { return r.Bottom - r.Top; }

void Offset(TfrRect& r, int dx, int dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
}

}  // namespace

void RegisterViewRenderer(const std::string& className, TfrViewRenderer renderer) {
  Renderers()[className] = std::move(renderer);
  // The release after the map changes pairs with the acquire in RendererOf, so a thread that sees
  // the new count looks up the new entry.
  registrations.fetch_add(1, std::memory_order_release);
}

const TfrViewRenderer* FindViewRenderer(const std::string& className) {
  auto it = Renderers().find(className);
  return it == Renderers().end() ? nullptr : &it->second;
}

void RenderView(TfrView& view, Canvas& canvas) {
  if (const TfrViewRenderer* r = RendererOf(view); r != nullptr && r->Render) r->Render(view, canvas);
}

void ExportView(TfrView& view) {
  TfrExportFilter* filter = CurrentExportFilter();
  if (filter == nullptr) return;
  filter->ExportObject(view.Left, view.Top, view);
  if (!filter->WantsTextLines()) return;
  // Only memos go on to the scratch canvas. Exporting is cleared on the way out whether or not
  // drawing throws.
  if (auto* memo = dynamic_cast<TfrMemoView*>(&view)) {
    memo->Exporting = true;
    try {
      RenderView(*memo, ScratchCanvas());
    } catch (...) {
      memo->Exporting = false;
      throw;
    }
    memo->Exporting = false;
  }
}

void DrawGraphic(Canvas& canvas, const TfrRect& area, const TfrGraphic& graphic, bool printing) {
  if (graphic.Empty()) return;
  if (graphic.Kind() == TfrGraphicKind::Metafile) {
    PlayMetafile(canvas, area, graphic);
    return;
  }
  // Metafiles are played even on canvases that want no images. Icons are skipped only when
  // printing.
  if (printing && graphic.Kind() == TfrGraphicKind::Icon) return;
  if (!canvas.WantsImages()) return;
  // A canvas that takes JPEG data whole returns true, and nothing is decoded.
  if (graphic.Kind() == TfrGraphicKind::Jpeg &&
      canvas.StretchJpeg(area, graphic.Bytes(), graphic.Width(), graphic.Height()))
    return;
  // A picture is decoded no larger than it is drawn: a huge photograph (or
  // a damaged header claiming one) costs what its box does.
  const std::int64_t w = std::abs(std::int64_t{area.Right} - area.Left), h = std::abs(std::int64_t{area.Bottom} - area.Top);
  if (w == 0 || h == 0) return;
  if (auto image = DecodeGraphicImage(graphic, static_cast<int>(std::min<std::int64_t>(w, 1 << 16)),
                                      static_cast<int>(std::min<std::int64_t>(h, 1 << 16))))
    canvas.StretchImage(area, *image);
}

void RenderPicture(TfrPictureView& p, Canvas& c) {
  SettleBandAlign(p, c);
  BeginPaint(p);
  PaintBackground(p, c);
  if (!p.Picture.Empty() && p.Picture.Width() > 0 && p.Picture.Height() > 0) {
    const double pw = p.Picture.Width(), ph = p.Picture.Height();
    const TfrRect& dr = p.DrawRect;
    TfrRect area = dr;
    const bool center = (p.Flags & flPictCenter) != 0;
    if (p.Stretched()) {
      if (p.Flags & flPictRatio) {
        // The smaller scale fits both sides. A 200 × 100 box and a 400 × 100 picture give kx 0.5
        // and ky 1, so the width stays and Bottom becomes Top + 50.
        const double kx = p.Width / pw, ky = p.Height / ph;
        if (kx >= ky) area.Right = dr.Left + RoundHalfEven(pw * ky);
        else area.Bottom = dr.Top + RoundHalfEven(ph * kx);
        // Centring shifts by half the space left over: here (100 - 50) / 2 = 25 down.
        if (center) Offset(area, (Width(dr) - Width(area)) / 2, (Height(dr) - Height(area)) / 2);
      }
    } else {
      // Unstretched, the picture keeps its size times the draw scale. When it is larger than the
      // box, the centring offset is negative and the picture starts left of or above the box.
      const int w = RoundHalfEven(pw * p.DrawScaleX), h = RoundHalfEven(ph * p.DrawScaleY);
      if (center) Offset(area, (Width(dr) - w) / 2, (Height(dr) - h) / 2);
      area.Right = area.Left + w;
      area.Bottom = area.Top + h;
    }
    DrawGraphic(c, area, p.Picture, p.Printing);
  }
  PaintFrame(p, c);
  EndPaint(p);
}

void RenderLine(TfrLineView& line, Canvas& c) {
  SettleBandAlign(line, c);
  // The line is normalized before painting starts and is drawn by PaintFrame alone, with no
  // background.
  line.Normalize();
  BeginPaint(line);
  PaintFrame(line, c);
  EndPaint(line);
}

void RenderSubReport(TfrSubReportView& s, Canvas& c) {
  // Only editing tools show the placeholder; it never reaches a page.
  if (DocumentMode()) return;
  BeginPaint(s);
  c.SetBrush(CanvasBrush{clWhite, false});
  // FillRect's Right and Bottom are exclusive, so the + 1 takes in the outline drawn on Kept.Right
  // and Kept.Bottom.
  c.FillRect(TfrRect{s.Left, s.Top, s.Kept.Right + 1, s.Kept.Bottom + 1});
  c.SetPen(CanvasPen{clBlack, 1, PenStyle::Solid});
  const int l = s.Left, t = s.Top, r = s.Kept.Right, b = s.Kept.Bottom;
  c.Line(l, t, r, t);
  c.Line(r, t, r, b);
  c.Line(r, b, l, b);
  c.Line(l, b, l, t);
  CanvasFont font;
  font.Name = "Arial";
  font.PointSize = 8;
  c.SetFont(font);
  c.SetOpaque(false);
  c.TextOut(l + 2, t + 2, s.Name, s.DrawRect);
  EndPaint(s);
}

void DrawTemplatePage(TfrPage& page, Canvas& canvas, double scaleX, double scaleY, int offsetX, int offsetY) {
  PrepareState& state = EngineState();
  const TfrDocMode mode = state.DocMode;
  // Every object is drawn in printing mode. The caller's mode comes back after the loop, or when a
  // render throws.
  state.DocMode = TfrDocMode::Printing;
  struct Saved {
    std::int32_t left, top, width, height;
    std::uint16_t frameTyp;
    double sx, sy;
    std::int32_t ox, oy;
    TfrStrings output;
  };
  try {
    for (const auto& object : page.ObjectList) {
      TfrView& v = *object;
      if (v.TypeCode == gtBand) continue;
      const Saved saved{v.Left, v.Top, v.Width, v.Height, v.FrameTyp, v.DrawScaleX, v.DrawScaleY,
                        v.DrawOffsetX, v.DrawOffsetY, v.OutputText};
      v.DrawScaleX = scaleX;
      v.DrawScaleY = scaleY;
      v.DrawOffsetX = offsetX;
      v.DrawOffsetY = offsetY;
      RenderView(v, canvas);
      v.Left = saved.left;
      v.Top = saved.top;
      v.Width = saved.width;
      v.Height = saved.height;
      v.FrameTyp = saved.frameTyp;
      v.DrawScaleX = saved.sx;
      v.DrawScaleY = saved.sy;
      v.DrawOffsetX = saved.ox;
      v.DrawOffsetY = saved.oy;
      v.OutputText = saved.output;
    }
  } catch (...) {
    state.DocMode = mode;
    throw;
  }
  state.DocMode = mode;
}

void StartRenderEngine() {
  static const bool started = [] {
    // The static's initialiser runs once, even across threads, so classes are registered once
    // however often the engine starts.
    RegisterViewRenderer("TfrMemoView",
                         {[](TfrView& v, Canvas& c) { RenderMemo(static_cast<TfrMemoView&>(v), c); },
                          [](TfrStretcheable& v, TfrHeightKind kind) -> std::int32_t {
                            auto& m = static_cast<TfrMemoView&>(v);
                            switch (kind) {
                              case TfrHeightKind::Content: return MemoContentHeight(m);
                              case TfrHeightKind::Minimum: return MemoMinimumHeight(m);
                              case TfrHeightKind::Remaining: return MemoRemainingHeight(m);
                            }
                            return m.Height;
                          }});
    RegisterViewRenderer("TfrPictureView",
                         {[](TfrView& v, Canvas& c) { RenderPicture(static_cast<TfrPictureView&>(v), c); }, {}});
    RegisterViewRenderer("TfrLineView", {[](TfrView& v, Canvas& c) { RenderLine(static_cast<TfrLineView&>(v), c); }, {}});
    RegisterViewRenderer("TfrSubReportView",
                         {[](TfrView& v, Canvas& c) { RenderSubReport(static_cast<TfrSubReportView&>(v), c); }, {}});
    return true;
  }();
  (void)started;
  // The hooks are set on every call and look up the class's entry each time, so a class registered
  // later is measured by its own Height. A class without one gets its design height, and 0
  // remaining.
  Hooks().Height = [](TfrStretcheable& v, TfrHeightKind kind) -> int {
    if (const TfrViewRenderer* r = RendererOf(v); r != nullptr && r->Height) return r->Height(v, kind);
    return kind == TfrHeightKind::Remaining ? 0 : v.Height;
  };
  ReportHooks().MemoWidth = [](TfrMemoView& memo, const TfrStrings& lines) {
    return MeasureTextWidth(memo, lines, ScratchCanvas());
  };
}

}  // namespace talven
