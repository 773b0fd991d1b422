#pragma once

// The few NanoVG entry points that need its internals or its GL back end. They live in NanoVG's own
// translation units, which include no JUCE header.

struct NVGcontext;

namespace cmn::nanovg
{

/** Creates a NanoVG context on the GL3 back end for the GL context current on this thread, with stencil
    strokes, and with NanoVG's own anti-aliasing unless the framebuffer is multisampled. */
NVGcontext* create (bool antialias);

/** Deletes a context made by create(), with its GL objects; the same GL context must be current. */
void destroy (NVGcontext* ctx);

/** The current scissor: its transform and half extents. False when no scissor is set. */
bool getScissor (NVGcontext* ctx, float xform[6], float extent[2]);

} // namespace cmn::nanovg
