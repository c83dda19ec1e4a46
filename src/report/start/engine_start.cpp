#include "report/start/engine_start.h"

#include <cstdint>
#include <functional>

#include "base/parts.h"
#include "report/engine/band_engine.h"
#include "report/expr/report_scope.h"
#include "report/model/printer_adapter.h"
#include "report/model/rich_view.h"
#include "report/render/render_view.h"

namespace talven {

namespace {

// Rich text is laid out and drawn through Qt, by the gui part. Until a
// program has its code (linked in: StartRichEngine; or the part opened),
// the class's entries open the part, whose start registers the class's own
// entries over these, and go on with those.
void RenderRichInPart(TfrView& view, Canvas& canvas);

const TfrViewRenderer& RichRenderer() {
  OpenPart("gui");
  const TfrViewRenderer* r = FindViewRenderer("TfrRichView");
  using Render = void (*)(TfrView&, Canvas&);
  if (r == nullptr || !r->Render || (r->Render.target<Render>() != nullptr && *r->Render.target<Render>() == &RenderRichInPart))
    ThrowPartLacks("gui");
  return *r;
}

void RenderRichInPart(TfrView& view, Canvas& canvas) { RichRenderer().Render(view, canvas); }

std::int32_t RichHeightInPart(TfrStretcheable& view, TfrHeightKind kind) { return RichRenderer().Height(view, kind); }

void EmitRichInPart(TfrView& view, const std::function<void()>& write) { RichRenderer().Emit(view, write); }

}  // namespace

TfrPrinter& StartReportEngine(PrinterSystem* system) {
  TfrPrinter& printer = Printer();
  SetEngineReady(false);
  printer.Attach(system);
  SetEnginePrinter(&printer);
  // A new page gets the printer's own paper; on the virtual printer A4, so
  // that pages never come out without a size.
  SetEngineDefaultPaperCode(!printer.IsVirtual() && printer.DeviceSettings() ? printer.CurPaperCode() : 9);
  StartExpressionEngine();
  StartRenderEngine();
  if (FindViewRenderer("TfrRichView") == nullptr)
    RegisterViewRenderer("TfrRichView", {&RenderRichInPart, &RichHeightInPart, &EmitRichInPart});
  StartBandEngine();
  SetEngineReady(true);
  return printer;
}

}  // namespace talven
