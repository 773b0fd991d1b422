// NanoVG's GL3 back end. It calls GL directly, so it must not see JUCE's GL loader.
#include <GL/gl.h>
#include <GL/glext.h>

#include "nanovg.h"

#define NANOVG_GL3_IMPLEMENTATION 1
#include "nanovg_gl.h"

#include "cmn/render/NanoVGBackend.h"

NVGcontext* cmn::nanovg::create (bool antialias, bool stencilStrokes)
{
    return nvgCreateGL3 ((stencilStrokes ? NVG_STENCIL_STROKES : 0) | (antialias ? NVG_ANTIALIAS : 0));
}

void cmn::nanovg::destroy (NVGcontext* ctx)
{
    nvgDeleteGL3 (ctx);
}
