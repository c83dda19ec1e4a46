// The rich-text object as an add-in: its class and the entries of its
// drawing. Rich text is laid out and drawn through Qt, by the gui part.
// Until a program has its code (linked in: StartRichEngine; or the part
// opened), the class's entries open the part, whose start registers the
// class's own entries over these, and go on with those.
#include <cstdint>
#include <functional>

#include "base/parts.h"
#include "report/model/factory.h"
#include "report/model/rich_view.h"
#include "report/render/render_view.h"

namespace talven {

TALVEN_ADDIN_CLASS(TfrRichView, "55223");

namespace {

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

TALVEN_VIEW_RENDERER(TfrRichView, {&RenderRichInPart, &RichHeightInPart, &EmitRichInPart});

}  // namespace talven
