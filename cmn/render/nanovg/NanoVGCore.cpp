// NanoVG's core with its font stash, compiled as C++ (the installed copy needs it).
#include "nanovg.c"

#include "cmn/render/NanoVGBackend.h"

// NanoVG keeps its state private; the scissor is read here, next to it.
bool cmn::nanovg::getScissor (NVGcontext* ctx, float xform[6], float extent[2])
{
    const NVGscissor& scissor = nvg__getState (ctx)->scissor;

    if (scissor.extent[0] < 0.0f)
        return false;

    memcpy (xform, scissor.xform, sizeof (float) * 6);
    extent[0] = scissor.extent[0];
    extent[1] = scissor.extent[1];
    return true;
}
