#pragma once

// The few NanoVG entry points that need its internals or its GL back end. They live in NanoVG's own
// translation units, which include no JUCE header.

#include <nanovg.h>
#include <vector>

namespace cmn::nanovg
{

/** Creates a NanoVG context on the GL3 back end for the GL context current on this thread, with
    NanoVG's own anti-aliasing unless the framebuffer is multisampled. Stencil strokes keep translucent
    strokes from darkening where they overlap themselves, at three passes per stroke instead of one. */
NVGcontext* create (bool antialias, bool stencilStrokes = false);

/** Deletes a context made by create(), with its GL objects; the same GL context must be current. */
void destroy (NVGcontext* ctx);

/** The current scissor: its transform and half extents. False when no scissor is set. */
bool getScissor (NVGcontext* ctx, float xform[6], float extent[2]);

/** Draw calls recorded since the frame began. */
int getDrawCallCount (NVGcontext* ctx);

/** Triangles in the current transform, each pixel the image at the vertices' (u, v) times the colour,
    under the current scissor and global alpha: one draw call, one pass, no stencil. */
void fillTriangles (NVGcontext* ctx, const NVGvertex* verts, int numVerts, int image, NVGcolor colour);

/** Glyphs queued one at a time, drawn in one call for as long as their paint, scissor and font
    atlas stay the same. */
struct GlyphRun
{
    std::vector<NVGvertex> verts;
    NVGpaint paint {};
    NVGscissor scissor {};
    NVGcompositeOperationState composite {};
    float fringe = 1.0f;
};

/** Queues one character as nvgText would draw it at (x, y), with the current font, fill colour and
    transform; a run drawn under another paint or scissor is drawn first. */
void queueGlyph (NVGcontext* ctx, GlyphRun& run, float x, float y, char character);

/** Draws what the run holds, and empties it. */
void flushGlyphs (NVGcontext* ctx, GlyphRun& run);

} // namespace cmn::nanovg
