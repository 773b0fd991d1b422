// NanoVG's core with its font stash, compiled as C++ (the installed copy needs it).
#include "nanovg.c"

#include "cmn/render/NanoVGBackend.h"

#include <utility>

// NanoVG keeps its state private; the scissor is read here, next to it.
bool cmn::nanovg::getScissor (NVGcontext* ctx, float xform[6], float extent[2])
{
    const NVGscissor& scissor = nvg__getState (ctx)->scissor;

    // A negative extent marks no scissor; then xform and extent are left untouched and false is
    // returned.
    if (scissor.extent[0] < 0.0f)
        return false;

    memcpy (xform, scissor.xform, sizeof (float) * 6);
    extent[0] = scissor.extent[0];
    extent[1] = scissor.extent[1];
    return true;
}

int cmn::nanovg::getDrawCallCount (NVGcontext* ctx)
{
    return ctx->drawCallCount;
}

namespace
{
/** A paint as nvgFill hands it to the back end: under the state's global tint. */
NVGpaint tinted (const NVGstate* state, NVGpaint paint)
{
    // Each component is multiplied separately: a tint of (1, 1, 1, 0.5) halves both colours' alpha
    // and keeps their RGB.
    for (int i = 0; i < 4; ++i)
    {
        paint.innerColor.rgba[i] *= state->tint.rgba[i];
        paint.outerColor.rgba[i] *= state->tint.rgba[i];
    }

    return paint;
}
} // namespace

void cmn::nanovg::fillTriangles (NVGcontext* ctx, const NVGvertex* verts, int numVerts, int image, NVGcolor colour)
{
    // Fewer than three vertices make no triangle, so nothing is drawn or counted.
    if (numVerts < 3)
        return;

    NVGstate* state = nvg__getState (ctx);
    // Vertices go into NanoVG's temporary buffer; when it cannot grow, the call draws nothing.
    NVGvertex* out = nvg__allocTempVerts (ctx, numVerts);

    if (out == nullptr)
        return;

    for (int i = 0; i < numVerts; ++i)
    {
        // Only positions go through the current transform; texture coordinates pass unchanged.
        // Every three vertices form one triangle.
        nvgTransformPoint (&out[i].x, &out[i].y, state->xform, verts[i].x, verts[i].y);
        out[i].u = verts[i].u;
        out[i].v = verts[i].v;
    }

    NVGpaint paint;
    memset (&paint, 0, sizeof (paint));
    nvgTransformIdentity (paint.xform);
    // The same inner and outer colour gives a flat paint, tinted below like any fill paint.
    paint.innerColor = paint.outerColor = colour;
    paint.image = image;
    paint = tinted (state, paint);

    // Drawn at once under the current composite and scissor, and counted so that getDrawCallCount
    // includes it.
    ctx->params.renderTriangles (ctx->params.userPtr, &paint, state->compositeOperation, &state->scissor, out, numVerts,
                                 ctx->fringeWidth);
    ctx->drawCallCount++;
}

void cmn::nanovg::flushGlyphs (NVGcontext* ctx, GlyphRun& run)
{
    // An empty run costs no draw call.
    if (run.verts.empty())
        return;

    // The atlas may have grown since the glyphs were placed in it.
    nvg__flushTextTexture (ctx);
    // All queued glyphs go in one call, with the paint, scissor, composite and fringe stored as
    // they were queued.
    ctx->params.renderTriangles (ctx->params.userPtr, &run.paint, run.composite, &run.scissor, run.verts.data(),
                                 (int) run.verts.size(), run.fringe);
    ctx->drawCallCount++;
    // Each glyph adds six vertices, so two triangles per glyph.
    ctx->textTriCount += (int) run.verts.size() / 3;
    run.verts.clear();
}

void cmn::nanovg::queueGlyph (NVGcontext* ctx, GlyphRun& run, float x, float y, char character)
{
    // nvgText for one character, with its triangles kept for the run instead of drawn at once.
    NVGstate* state = nvg__getState (ctx);

    // Without a font set, nothing is queued.
    if (state->fontId == FONS_INVALID)
        return;

    // Glyphs are rasterised at device pixels: font scale 1, pixel ratio 2 and size 12 ask for
    // 24-pixel glyphs; invscale brings the quad back to user units.
    const float scale = nvg__getFontScale (state) * ctx->devicePxRatio;
    const float invscale = 1.0f / scale;
    FONScontext* fs = ctx->fontContext->fs;
    fonsSetSize (fs, state->fontSize * scale);
    fonsSetSpacing (fs, state->letterSpacing * scale);
    fonsSetBlur (fs, state->fontBlur * scale);
    fonsSetAlign (fs, state->textAlign);
    fonsSetFont (fs, state->fontId);

    const char text[2] = { character, 0 };
    FONStextIter iter, prevIter;
    FONSquad q;
    fonsTextIterInit (fs, &iter, x * scale, y * scale, text, text + 1, FONS_GLYPH_BITMAP_REQUIRED);
    prevIter = iter;

    // No glyph came out of the one character, so nothing is queued.
    if (! fonsTextIterNext (fs, &iter, &q))
        return;

    if (iter.prevGlyphIndex == -1)
    {
        // The atlas is full: what is queued draws from the old one, the glyph goes into a new one.
        flushGlyphs (ctx, run);
        if (! nvg__allocTextAtlas (ctx))
            return;
        // The iterator restarts from before the failed step so the same character lands in the new
        // atlas; failing again drops the glyph.
        iter = prevIter;
        fonsTextIterNext (fs, &iter, &q);
        if (iter.prevGlyphIndex == -1)
            return;
    }

    NVGpaint paint = state->fill;
    // The current atlas texture, read after any new atlas was made.
    paint.image = ctx->fontContext->fontImages[ctx->fontContext->fontImageIdx];
    paint = tinted (state, paint);

    // A glyph joins the run only while paint, scissor, composite and fringe match byte for byte;
    // otherwise what is queued is drawn first, so each draw has one state.
    if (! run.verts.empty()
        && (memcmp (&paint, &run.paint, sizeof (paint)) != 0 || memcmp (&state->scissor, &run.scissor, sizeof (NVGscissor)) != 0
            || memcmp (&state->compositeOperation, &run.composite, sizeof (NVGcompositeOperationState)) != 0
            || run.fringe != ctx->fringeWidth))
        flushGlyphs (ctx, run);

    run.paint = paint;
    run.scissor = state->scissor;
    run.composite = state->compositeOperation;
    run.fringe = ctx->fringeWidth;

    // Under a flipped transform the quad's top and bottom, and their texture rows, are swapped.
    if (nvg__isTransformFlipped (state->xform))
    {
        std::swap (q.y0, q.y1);
        std::swap (q.t0, q.t1);
    }

    float c[8];
    // Corners in the order top-left, top-right, bottom-right, bottom-left, taken back to user
    // units and then through the transform.
    nvgTransformPoint (&c[0], &c[1], state->xform, q.x0 * invscale, q.y0 * invscale);
    nvgTransformPoint (&c[2], &c[3], state->xform, q.x1 * invscale, q.y0 * invscale);
    nvgTransformPoint (&c[4], &c[5], state->xform, q.x1 * invscale, q.y1 * invscale);
    nvgTransformPoint (&c[6], &c[7], state->xform, q.x0 * invscale, q.y1 * invscale);
#if NVG_FONT_TEXTURE_FLAGS
    // Corners snap to whole pixels: 10.4 becomes 10, 10.6 becomes 11.
    for (auto& v : c)
        v = (float) (int) (v + 0.5f);
#endif

    // Two triangles per quad: top-left, bottom-right, top-right, then top-left, bottom-left,
    // bottom-right.
    run.verts.push_back ({ c[0], c[1], q.s0, q.t0 });
    run.verts.push_back ({ c[4], c[5], q.s1, q.t1 });
    run.verts.push_back ({ c[2], c[3], q.s1, q.t0 });
    run.verts.push_back ({ c[0], c[1], q.s0, q.t0 });
    run.verts.push_back ({ c[6], c[7], q.s0, q.t1 });
    run.verts.push_back ({ c[4], c[5], q.s1, q.t1 });
}
