/*
 * Draws JUCE's low-level graphics calls through NanoVG on the owner's GL context. Paths, fills,
 * images and text become NanoVG calls, and clipping and saved state live in NanoVG's own scissor
 * and state stack. Glyphs arrive one at a time, so they are queued in a run and drawn before the
 * shape drawn next, before the NanoVG context is handed out and at the end of the frame. Images
 * are uploaded once and cached by pixel address and size. A texture dropped from the cache is
 * deleted only after the frame ends. Nested beginFrame and endFrame pairs are counted, and only
 * the outermost pair starts and ends NanoVG's frame.
 */
#include "NanoVGGraphicsContext.h"

#include "NanoVGBackend.h"
#include "RenderFontData.h"

#include <nanovg.h>
#include <algorithm>
#include <limits>

namespace juce
{

namespace
{
// JUCE's Colour keeps unpremultiplied 8-bit channels, which nvgRGBA takes as they are.
NVGcolor toNVG (Colour c)
{
    return nvgRGBA (c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
}

// Texels of the fade image: its first texel is opaque, its last transparent.
constexpr int fadeTexels = 256;

// The cast is needed only because nvgCreateFontMem takes a non-const pointer.
unsigned char* fontData()
{
    // NanoVG only reads the data (it is registered with freeData 0).
    return reinterpret_cast<unsigned char*> (const_cast<char*> (RenderFontData::RobotoRegular_ttf));
}
} // namespace

// Buffers that outlive a single call: the glyph run collects characters across drawGlyph calls,
// and the strip is refilled by each fillToEdge so its capacity is reused.
struct NanoVGGraphicsContext::Batches
{
    cmn::nanovg::GlyphRun glyphs;
    std::vector<NVGvertex> strip;
};

// When the owner's context is not current, or NanoVG creation fails, nvg stays null and every
// drawing method returns early. The default font is registered at once so that drawGlyph finds at
// least one font.
NanoVGGraphicsContext::NanoVGGraphicsContext (OpenGLContext& owner, bool multisampled)
    : context (owner), batches (std::make_unique<Batches>())
{
    // NanoVG's GL3 back end reads an uninitialised status when no GL context is current, so
    // creation without the owner's context is refused here rather than left to chance.
    if (OpenGLContext::getCurrentContext() != &context)
        return;

    // A multisampled framebuffer smooths edges itself, so NanoVG's own fringe anti-aliasing is
    // requested only without it.
    nvg = cmn::nanovg::create (! multisampled);

    if (nvg != nullptr)
        loadFont (defaultFontName);
}

NanoVGGraphicsContext::~NanoVGGraphicsContext()
{
    // Deleting NanoVG deletes every texture it made, so the cache needs no sweep of its own.
    if (nvg != nullptr)
        cmn::nanovg::destroy (nvg);
}

//==============================================================================
void NanoVGGraphicsContext::beginFrame (int width, int height)
{
    if (nvg == nullptr)
        return;

    // Only the first of nested calls begins NanoVG's frame. For example, begin, begin, end, end
    // starts one frame and ends it on the second end.
    if (frameDepth++ > 0)
        return;

    // Fill and font go back to their defaults for each outermost frame.
    fill = FillType (Colours::black);
    font = Font();
    nvgBeginFrame (nvg, (float) width, (float) height, (float) context.getRenderingScale());
}

void NanoVGGraphicsContext::endFrame()
{
    // An endFrame without a matching beginFrame is ignored rather than driving the depth below
    // zero.
    if (nvg == nullptr || frameDepth <= 0)
        return;

    if (--frameDepth > 0)
        return;

    // Glyphs still queued must join the frame before nvgEndFrame renders it.
    flushText();
    nvgEndFrame (nvg);

    // Textures dropped by trimImageCache during the frame may still be used by draw calls NanoVG
    // has queued, so they are deleted only once the frame has rendered.
    for (auto imageId : imagesToDelete)
        nvgDeleteImage (nvg, imageId);

    imagesToDelete.clear();
}

void NanoVGGraphicsContext::strokePath (const Path& path, const PathStrokeType& strokeType,
                                        const AffineTransform& transform)
{
    if (nvg == nullptr)
        return;

    switch (strokeType.getEndStyle())
    {
        case PathStrokeType::butt:    nvgLineCap (nvg, NVG_BUTT); break;
        case PathStrokeType::square:  nvgLineCap (nvg, NVG_SQUARE); break;
        case PathStrokeType::rounded: nvgLineCap (nvg, NVG_ROUND); break;
    }

    switch (strokeType.getJointStyle())
    {
        case PathStrokeType::mitered: nvgLineJoin (nvg, NVG_MITER); break;
        case PathStrokeType::curved:  nvgLineJoin (nvg, NVG_ROUND); break;
        case PathStrokeType::beveled: nvgLineJoin (nvg, NVG_BEVEL); break;
    }

    // The path is replayed after the width and caps are set. These are NanoVG state, so they apply
    // when nvgStroke runs.
    nvgStrokeWidth (nvg, strokeType.getStrokeThickness());
    replayPath (path, transform);
    applyStrokePaint();
    flushText();
    nvgStroke (nvg);
}

//==============================================================================
void NanoVGGraphicsContext::setOrigin (Point<int> p)
{
    // The translation joins the current transform, so it adds to earlier ones and is undone by
    // restoreState.
    if (nvg != nullptr)
        nvgTranslate (nvg, (float) p.x, (float) p.y);
}

void NanoVGGraphicsContext::addTransform (const AffineTransform& t)
{
    // JUCE's fields in this order match NanoVG's a, b, c, d, e, f matrix layout.
    if (nvg != nullptr)
        nvgTransform (nvg, t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12);
}

bool NanoVGGraphicsContext::clipToRectangle (const Rectangle<int>& r)
{
    if (nvg == nullptr)
        return false;

    nvgIntersectScissor (nvg, (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight());
    // The result reports whether anything is still visible after the intersection.
    return ! getClipBounds().isEmpty();
}

bool NanoVGGraphicsContext::clipToRectangleList (const RectangleList<int>& list)
{
    if (nvg == nullptr)
        return false;

    // An empty region clips everything away, as JUCE's own contexts do.
    if (list.isEmpty())
        nvgIntersectScissor (nvg, 0.0f, 0.0f, 0.0f, 0.0f);

    // NanoVG keeps one rectangular scissor, so each rectangle narrows it in turn. The clip becomes
    // the common area of the rectangles, not their union.
    for (auto& r : list)
        nvgIntersectScissor (nvg, (float) r.getX(), (float) r.getY(), (float) r.getWidth(), (float) r.getHeight());

    return ! getClipBounds().isEmpty();
}

void NanoVGGraphicsContext::clipToPath (const Path& p, const AffineTransform& t)
{
    if (nvg == nullptr)
        return;

    // Only the path's transformed bounding box is clipped to, not its outline.
    const auto r = p.getBounds().transformedBy (t);
    nvgIntersectScissor (nvg, r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

void NanoVGGraphicsContext::getClipArea (float& x, float& y, float& w, float& h) const
{
    // With no scissor set, the clip is the whole default area.
    x = 0.0f;
    y = 0.0f;
    w = (float) defaultClipWidth;
    h = (float) defaultClipHeight;

    float scissor[6], extent[2];

    if (nvg == nullptr || ! cmn::nanovg::getScissor (nvg, scissor, extent))
        return;

    // The scissor's box seen from the current transform, as nvgIntersectScissor computes it.
    float current[6], inverse[6];
    nvgCurrentTransform (nvg, current);
    nvgTransformInverse (inverse, current);
    // This gives the scissor's matrix relative to the current transform. The half extents
    // projected through its absolute entries give an axis-aligned box. For example, extent (50,
    // 20) under a quarter turn (scissor[0] = 0, |scissor[2]| = 1) gives halfW 20 and halfH 50.
    nvgTransformMultiply (scissor, inverse);
    const auto halfW = extent[0] * std::abs (scissor[0]) + extent[1] * std::abs (scissor[2]);
    const auto halfH = extent[0] * std::abs (scissor[1]) + extent[1] * std::abs (scissor[3]);
    x = scissor[4] - halfW;
    y = scissor[5] - halfH;
    w = halfW * 2.0f;
    h = halfH * 2.0f;
}

Rectangle<int> NanoVGGraphicsContext::getClipBounds() const
{
    float x, y, w, h;
    getClipArea (x, y, w, h);
    // The casts truncate, so an x of 10.7 becomes 10 and a width of 5.9 becomes 5.
    return { (int) x, (int) y, (int) w, (int) h };
}

bool NanoVGGraphicsContext::clipRegionIntersects (const Rectangle<int>& r)
{
    return getClipBounds().intersects (r);
}

bool NanoVGGraphicsContext::isClipEmpty() const
{
    float x, y, w, h;
    getClipArea (x, y, w, h);
    return w < 0.0f || h < 0.0f;
}

void NanoVGGraphicsContext::saveState()
{
    if (nvg != nullptr)
        nvgSave (nvg);
}

void NanoVGGraphicsContext::restoreState()
{
    if (nvg != nullptr)
        nvgRestore (nvg);
}

// Opacity is applied as NanoVG's global alpha over saved state rather than through an offscreen
// layer. Each shape inside the layer is therefore faded on its own.
void NanoVGGraphicsContext::beginTransparencyLayer (float opacity)
{
    if (nvg == nullptr)
        return;

    saveState();
    nvgGlobalAlpha (nvg, opacity);
}

void NanoVGGraphicsContext::endTransparencyLayer()
{
    restoreState();
}

void NanoVGGraphicsContext::setFill (const FillType& f)
{
    fill = f;
}

void NanoVGGraphicsContext::setOpacity (float a)
{
    // Out-of-range opacities are clamped: 1.5 becomes 1 and -0.2 becomes 0.
    fill.setOpacity (jlimit (0.0f, 1.0f, a));
}

//==============================================================================
void NanoVGGraphicsContext::applyFillPaint()
{
    if (fill.isGradient())
    {
        const auto& gradient = *fill.gradient;
        const auto numStops = gradient.getNumColours();

        // Only the first and last colours reach NanoVG, because its gradients take two colours.
        // With no stops, the previous fill paint stays.
        if (numStops == 1)
            nvgFillColor (nvg, toNVG (gradient.getColour (0)));
        else if (numStops >= 2)
        {
            const auto first = toNVG (gradient.getColour (0));
            const auto last = toNVG (gradient.getColour (numStops - 1));
            const auto p1 = gradient.point1, p2 = gradient.point2;

            nvgFillPaint (nvg, gradient.isRadial ? nvgRadialGradient (nvg, p1.x, p1.y, p2.x, p2.y, first, last)
                                                 : nvgLinearGradient (nvg, p1.x, p1.y, p2.x, p2.y, first, last));
        }
    }
    else if (fill.isTiledImage())
    {
        // The image once, placed by the fill's transform; outside it the edge texels stretch on.
        if (const auto imageId = getImageId (fill.image); imageId > 0)
        {
            // The pattern is built at the origin at the image's size. Its translation-only
            // transform is then overwritten by the fill's transform, and NanoVG applies the
            // current transform on top when filling.
            auto paint = nvgImagePattern (nvg, 0.0f, 0.0f, (float) fill.image.getWidth(), (float) fill.image.getHeight(),
                                          0.0f, imageId, fill.getOpacity());
            const auto& t = fill.transform;
            const float xform[6] = { t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12 };
            std::copy (std::begin (xform), std::end (xform), paint.xform);
            nvgFillPaint (nvg, paint);
        }
    }
    else
    {
        nvgFillColor (nvg, toNVG (fill.colour));
    }
}

void NanoVGGraphicsContext::applyStrokePaint()
{
    // Only a solid colour sets the stroke. Gradient and image fills leave whatever stroke colour
    // was set before.
    if (fill.isColour())
        nvgStrokeColor (nvg, toNVG (fill.colour));
}

void NanoVGGraphicsContext::replayPath (const Path& path, const AffineTransform& transform)
{
    // The copy keeps the caller's path untouched. The transform is baked into the points, and
    // NanoVG's current transform still applies on top.
    Path p (path);
    p.applyTransform (transform);

    nvgBeginPath (nvg);
    int closedSubPaths = 0;

    for (Path::Iterator it (p); it.next();)
    {
        switch (it.elementType)
        {
            case Path::Iterator::startNewSubPath: nvgMoveTo (nvg, it.x1, it.y1); break;
            case Path::Iterator::lineTo:          nvgLineTo (nvg, it.x1, it.y1); break;
            case Path::Iterator::quadraticTo:     nvgQuadTo (nvg, it.x1, it.y1, it.x2, it.y2); break;
            case Path::Iterator::cubicTo:         nvgBezierTo (nvg, it.x1, it.y1, it.x2, it.y2, it.x3, it.y3); break;
            case Path::Iterator::closePath:
                nvgClosePath (nvg);
                // Closed subpaths alternate between solid and hole: the first is solid, the second
                // a hole, the third solid again.
                nvgPathWinding (nvg, (closedSubPaths++ % 2) == 0 ? NVG_SOLID : NVG_HOLE);
                break;
        }
    }
}

// The bool is not used; the rectangle is filled like any other.
void NanoVGGraphicsContext::fillRect (const Rectangle<int>& r, bool)
{
    fillRect (r.toFloat());
}

void NanoVGGraphicsContext::fillRect (const Rectangle<float>& r)
{
    if (nvg == nullptr)
        return;

    nvgBeginPath (nvg);
    applyFillPaint();
    nvgRect (nvg, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    flushText();
    nvgFill (nvg);
}

void NanoVGGraphicsContext::fillRectList (const RectangleList<float>& list)
{
    // Each rectangle is a separate fill, and so a separate draw call.
    for (auto& r : list)
        fillRect (r);
}

void NanoVGGraphicsContext::fillPath (const Path& p, const AffineTransform& t)
{
    if (nvg == nullptr)
        return;

    replayPath (p, t);
    applyFillPaint();
    flushText();
    nvgFill (nvg);
}

void NanoVGGraphicsContext::drawLine (const Line<float>& l)
{
    if (nvg == nullptr)
        return;

    nvgBeginPath (nvg);
    nvgMoveTo (nvg, l.getStartX(), l.getStartY());
    nvgLineTo (nvg, l.getEndX(), l.getEndY());
    applyStrokePaint();
    flushText();
    nvgStroke (nvg);
}

//==============================================================================
void NanoVGGraphicsContext::drawImage (const Image& image, const AffineTransform& t)
{
    if (nvg == nullptr)
        return;

    const auto imageId = getImageId (image);

    if (imageId <= 0)
        return;

    // Only the bounding box of the transformed image is used. A 100 by 50 image scaled by 2 fills
    // a 200 by 100 box, and a rotation is reduced to its bounding box.
    const auto b = image.getBounds().toFloat().transformedBy (t);
    nvgBeginPath (nvg);
    nvgRect (nvg, b.getX(), b.getY(), b.getWidth(), b.getHeight());
    nvgFillPaint (nvg, nvgImagePattern (nvg, b.getX(), b.getY(), b.getWidth(), b.getHeight(), 0.0f, imageId, 1.0f));
    flushText();
    nvgFill (nvg);
}

int NanoVGGraphicsContext::getImageId (const Image& image)
{
    if (! image.isValid())
        return 0;

    // The key is the address of pixel (0, 0) together with the size. The cache holds a copy of the
    // Image, which keeps that pixel storage alive so another image cannot reuse the address while
    // the entry exists.
    const ImageKey key { Image::BitmapData (image, 0, 0, 1, 1).data, image.getWidth(), image.getHeight() };
    const auto found = imageCache.find (key);

    if (found != imageCache.end())
    {
        // Hits are counted so that trimImageCache can drop the entries used least.
        ++found->second.uses;
        return found->second.imageId;
    }

    // Converting to ARGB lets every pixel be read as PixelARGB and reordered into the RGBA bytes
    // that NanoVG takes.
    auto argb = image.convertedToFormat (Image::ARGB);
    const auto w = argb.getWidth(), h = argb.getHeight();
    std::vector<unsigned char> rgba ((size_t) w * (size_t) h * 4);
    const Image::BitmapData pixels (argb, Image::BitmapData::readOnly);
    auto* out = rgba.data();

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto* p = reinterpret_cast<const PixelARGB*> (pixels.getPixelPointer (x, y));
            *out++ = p->getRed();
            *out++ = p->getGreen();
            *out++ = p->getBlue();
            *out++ = p->getAlpha();
        }
    }

    // JUCE's pixels are premultiplied already; unflagged, NanoVG would multiply by alpha twice. Mipmaps
    // keep fine detail of an image drawn smaller (a meter's segment gaps) from coming and going.
    const auto imageId = nvgCreateImageRGBA (nvg, w, h, NVG_IMAGE_PREMULTIPLIED | NVG_IMAGE_GENERATE_MIPMAPS, rgba.data());

    if (imageId <= 0)
        return 0;

    // The cache is trimmed before the new entry goes in, so the new entry cannot be evicted at
    // once.
    if (imageCache.size() >= maxCachedImages)
        trimImageCache();

    imageCache[key] = { image, imageId, 1 };
    return imageId;
}

void NanoVGGraphicsContext::trimImageCache()
{
    // Every entry with the lowest use count is dropped, and that count is taken from each survivor
    // to keep counts small. For example, uses of 3, 5, 3 and 9 drop both 3s and leave 2 and 6.
    auto leastUses = std::numeric_limits<int>::max();

    for (auto& entry : imageCache)
        leastUses = jmin (leastUses, entry.second.uses);

    for (auto it = imageCache.begin(); it != imageCache.end();)
    {
        if (it->second.uses == leastUses)
        {
            imagesToDelete.push_back (it->second.imageId);
            it = imageCache.erase (it);
        }
        else
        {
            it->second.uses -= leastUses;
            ++it;
        }
    }
}

//==============================================================================
NVGcontext* NanoVGGraphicsContext::getNVGContext()
{
    // Flushing first lets outside NanoVG calls draw after the glyphs already queued.
    flushText();
    return nvg;
}

int NanoVGGraphicsContext::getDrawCallCount()
{
    flushText();
    // The flush puts queued glyphs into the count.
    return nvg != nullptr ? cmn::nanovg::getDrawCallCount (nvg) : 0;
}

void NanoVGGraphicsContext::flushText()
{
    if (nvg != nullptr)
        cmn::nanovg::flushGlyphs (nvg, batches->glyphs);
}

void NanoVGGraphicsContext::clearRectangle (const Rectangle<float>& area, Colour colour)
{
    if (nvg == nullptr)
        return;

    // In NanoVG's view coordinates, inside the scissor; NanoVG's general shader would shade every pixel.
    float xform[6];
    // The area is mapped into view coordinates, and the min and max of the two corners keep it
    // ordered under a flipped transform.
    nvgCurrentTransform (nvg, xform);
    float x0, y0, x1, y1;
    nvgTransformPoint (&x0, &y0, xform, area.getX(), area.getY());
    nvgTransformPoint (&x1, &y1, xform, area.getRight(), area.getBottom());
    auto view = Rectangle<float>::leftTopRightBottom (jmin (x0, x1), jmin (y0, y1), jmax (x0, x1), jmax (y0, y1));

    float scissor[6], extent[2];
    if (cmn::nanovg::getScissor (nvg, scissor, extent))
    {
        const auto halfW = extent[0] * std::abs (scissor[0]) + extent[1] * std::abs (scissor[2]);
        const auto halfH = extent[0] * std::abs (scissor[1]) + extent[1] * std::abs (scissor[3]);
        view = view.getIntersection ({ scissor[4] - halfW, scissor[5] - halfH, halfW * 2.0f, halfH * 2.0f });
    }

    const auto pixels = Rectangle<int>::leftTopRightBottom (roundToInt (view.getX()), roundToInt (view.getY()),
                                                           roundToInt (view.getRight()), roundToInt (view.getBottom()));
    if (pixels.isEmpty())
        return;

    using namespace gl;
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    glEnable (GL_SCISSOR_TEST);
    // GL counts scissor rows from the bottom. With a viewport of (0, 0, 800, 600), pixels with
    // bottom 150 and height 50 give a GL y of 450.
    glScissor (viewport[0] + pixels.getX(), viewport[1] + viewport[3] - pixels.getBottom(), pixels.getWidth(), pixels.getHeight());
    // Alpha is forced to 1, so the cleared pixels are opaque.
    glClearColor (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    glDisable (GL_SCISSOR_TEST);
}

int NanoVGGraphicsContext::getFadeImage()
{
    // Zero means the image has not been made yet. jmax turns a failed creation into 0, so the next
    // call tries again.
    if (fadeImage > 0)
        return fadeImage;

    // Premultiplied white whose alpha falls linearly, texel centre to texel centre.
    std::vector<unsigned char> rgba ((size_t) fadeTexels * 4);
    // Each texel stores the same value in all four bytes. Texel 0 gives 255, texel 128 gives 127
    // and texel 255 gives 0.
    for (int i = 0; i < fadeTexels; ++i)
        std::fill_n (rgba.begin() + i * 4, 4, (unsigned char) roundToInt (255.0 * (1.0 - (double) i / (fadeTexels - 1))));

    fadeImage = jmax (0, nvgCreateImageRGBA (nvg, fadeTexels, 1, NVG_IMAGE_PREMULTIPLIED, rgba.data()));
    return fadeImage;
}

void NanoVGGraphicsContext::fillToEdge (const std::vector<Point<float>>& points, float edgeY, Colour colour,
                                        float fadeStartY, float fadeEndY)
{
    if (nvg == nullptr || points.size() < 2)
        return;

    const auto image = getFadeImage();
    if (image <= 0)
        return;

    // The fade image's texel centres span the fade; outside it its end texels carry on.
    const auto fadeLength = fadeEndY - fadeStartY;
    auto u = [&] (float y)
    {
        // The fade maps onto texel centres: t = 0 gives u = 0.5/256 and t = 1 gives u = 255.5/256.
        // A zero-length fade gives t = 0, the opaque end.
        const auto t = fadeLength != 0.0f ? jlimit (0.0f, 1.0f, (y - fadeStartY) / fadeLength) : 0.0f;
        return (0.5f + t * (float) (fadeTexels - 1)) / (float) fadeTexels;
    };

    auto& strip = batches->strip;
    strip.clear();
    const auto edgeU = u (edgeY);

    // Only segments running left to right are filled. A segment whose end is not to the right of
    // its start is skipped.
    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto a = points[i - 1], b = points[i];
        if (b.x <= a.x)
            continue;

        // v = 0.5 samples the middle of the one-row image.
        const NVGvertex topLeft { a.x, a.y, u (a.y), 0.5f }, topRight { b.x, b.y, u (b.y), 0.5f },
                        bottomRight { b.x, edgeY, edgeU, 0.5f }, bottomLeft { a.x, edgeY, edgeU, 0.5f };

        // NanoVG culls triangles turning the other way: a piece above its edge turns one way, below it the other.
        if (a.y <= edgeY)
            strip.insert (strip.end(), { topLeft, bottomRight, topRight, topLeft, bottomLeft, bottomRight });
        else
            strip.insert (strip.end(), { topLeft, topRight, bottomRight, topLeft, bottomRight, bottomLeft });
    }

    flushText();
    cmn::nanovg::fillTriangles (nvg, strip.data(), (int) strip.size(), image,
                                nvgRGBA (colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha()));
}

void NanoVGGraphicsContext::prepareGlyphMap()
{
    getGlyphMap();
}

const NanoVGGraphicsContext::GlyphMap& NanoVGGraphicsContext::getGlyphMap()
{
    // Every font name is registered with the same face, so one map serves them all.
    static const GlyphMap map = []
    {
        // Maps glyph numbers of the embedded face back to the printable ASCII characters 32 to
        // 126.
        GlyphMap m;
        auto typeface = Typeface::createSystemTypefaceFor (RenderFontData::RobotoRegular_ttf,
                                                           (size_t) RenderFontData::RobotoRegular_ttfSize);
        if (typeface == nullptr)
            return m;

        String text;
        for (juce_wchar c = 32; c <= 126; ++c)
            text += String::charToString (c);

        Array<int> glyphs;
        Array<float> offsets;
        typeface->getGlyphPositions (text, glyphs, offsets);

        for (int i = 0; i < text.length(); ++i)
            m[i < glyphs.size() ? glyphs[i] : 0] = text[i];

        return m;
    }();

    return map;
}

bool NanoVGGraphicsContext::loadFont (const String& name)
{
    // Each name is registered with NanoVG only once; the set records which ones already are.
    if (fonts.count (name) > 0)
        return true;

    // Each name registers the same embedded font data.
    if (nvgCreateFontMem (nvg, name.toRawUTF8(), fontData(), RenderFontData::RobotoRegular_ttfSize, 0) < 0)
        return false;

    fonts.insert (name);
    return true;
}

void NanoVGGraphicsContext::updateFont()
{
    // For example, typeface "Arial" with style "Bold" is registered as "Arial-Bold".
    const auto name = font.getTypefaceName() + "-" + font.getTypefaceStyle();
    const auto loaded = loadFont (name);
    // When registration failed, the default font is used.
    nvgFontFaceId (nvg, nvgFindFont (nvg, (loaded ? name : defaultFontName).toRawUTF8()));
    nvgFontSize (nvg, font.getHeight());
}

void NanoVGGraphicsContext::setFont (const Font& f)
{
    font = f;

    if (nvg != nullptr)
        updateFont();
}

void NanoVGGraphicsContext::drawGlyph (int glyphNumber, const AffineTransform& t)
{
    // Without any registered font there is nothing to draw with.
    if (nvg == nullptr || fonts.empty())
        return;

    const auto& glyphMap = getGlyphMap();
    const auto found = glyphMap.find (glyphNumber);
    nvgFillColor (nvg, toNVG (fill.colour));
    // JUCE hands text over glyph by glyph: each one a draw call of its own would cost more than its pixels.
    cmn::nanovg::queueGlyph (nvg, batches->glyphs, t.mat02, t.mat12, found != glyphMap.end() ? (char) (found->second & 0xff) : '?');
}

bool NanoVGGraphicsContext::drawTextLayout (const AttributedString& s, const Rectangle<float>& area)
{
    if (nvg == nullptr)
        return true;

    flushText();
    nvgSave (nvg);
    // Text is clipped to the area, and nvgRestore removes that scissor afterwards.
    nvgIntersectScissor (nvg, area.getX(), area.getY(), area.getWidth(), area.getHeight());

    const auto bytes = s.getText().toStdString();
    const auto numBytes = (int) bytes.size();
    auto x = area.getX();
    nvgTextAlign (nvg, NVG_ALIGN_TOP);

    // The attributes are drawn one after another on a single line from the area's left edge, each
    // starting where nvgText's returned position left the previous one. There is no wrapping.
    for (int i = 0; i < s.getNumAttributes(); ++i)
    {
        const auto& attribute = s.getAttribute (i);
        setFont (attribute.font);
        nvgFillColor (nvg, toNVG (attribute.colour));

        // Ranges count characters while the text is UTF-8: keep them inside the bytes.
        const auto start = jlimit (0, numBytes, attribute.range.getStart());
        const auto end = jlimit (start, numBytes, attribute.range.getEnd());
        x = nvgText (nvg, x, area.getY(), bytes.data() + start, bytes.data() + end);
    }

    nvgRestore (nvg);
    return true;
}

} // namespace juce
