#pragma once

#include <juce_opengl/juce_opengl.h>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

struct NVGcontext;

namespace juce
{

/** A graphics context that draws with NanoVG into the current OpenGL framebuffer. It belongs to one
    OpenGL context and is used only on that context's thread while it is current. Text is always
    drawn with the one embedded TrueType face, whatever font is selected.

    When NanoVG could not be created, the object still exists and every operation does nothing. */
class NanoVGGraphicsContext : public LowLevelGraphicsContext
{
public:
    /** Needs `context` current on the calling thread; NanoVG is not created otherwise. */
    explicit NanoVGGraphicsContext (OpenGLContext& context, bool multisampled = false);
    ~NanoVGGraphicsContext() override;

    /** False when NanoVG could not be created: nothing can be drawn then. */
    bool isValid() const noexcept { return nvg != nullptr; }

    /** Frames nest; only the outermost one starts and flushes NanoVG. Sizes in physical pixels. */
    void beginFrame (int width, int height);
    void endFrame();

    void strokePath (const Path& path, const PathStrokeType& strokeType, const AffineTransform& transform);

    /** For renderers that call NanoVG directly; null when NanoVG could not be created. Text drawn
        before is drawn first. */
    NVGcontext* getNVGContext();

    /** Sets the pixels of an area (in the current transform, limited by the clip) to an opaque colour at
        once, beneath everything drawn in this frame so far: the cheapest background for a renderer that
        covers its own bounds, before it draws anything else. */
    void clearRectangle (const Rectangle<float>& area, Colour colour);

    /** Fills the area between a polyline whose x never decreases and the horizontal line at edgeY, as
        one strip of vertical pieces in a single pass (no stencil): in the colour, fading linearly to
        transparent from fadeStartY to fadeEndY, or solid when they are equal. */
    void fillToEdge (const std::vector<Point<float>>& points, float edgeY, Colour colour, float fadeStartY, float fadeEndY);

    /** The draw calls recorded since the frame began. */
    int getDrawCallCount();

    /** Builds the glyph map of the embedded face. JUCE's typeface list is not thread-safe, so this is
        called on the message thread before any render thread needs it. */
    static void prepareGlyphMap();

    //==============================================================================
    bool isVectorDevice() const override { return false; }
    void setOrigin (Point<int>) override;
    void addTransform (const AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override { return pixelScale; }

    bool clipToRectangle (const Rectangle<int>&) override;
    bool clipToRectangleList (const RectangleList<int>&) override;
    void excludeClipRectangle (const Rectangle<int>&) override {}
    void clipToPath (const Path&, const AffineTransform&) override;
    void clipToImageAlpha (const Image&, const AffineTransform&) override {}

    bool clipRegionIntersects (const Rectangle<int>&) override;
    Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;

    void saveState() override;
    void restoreState() override;

    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;

    void setFill (const FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (Graphics::ResamplingQuality) override {}

    void fillRect (const Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const Rectangle<float>&) override;
    void fillRectList (const RectangleList<float>&) override;
    void fillPath (const Path&, const AffineTransform&) override;
    void drawImage (const Image&, const AffineTransform&) override;
    void drawLine (const Line<float>&) override;

    void setFont (const Font&) override;
    const Font& getFont() override { return font; }
    void drawGlyph (int glyphNumber, const AffineTransform&) override;
    bool drawTextLayout (const AttributedString&, const Rectangle<float>&) override;

    /** The most textures kept; more distinct images evict the least used. */
    static constexpr size_t maxCachedImages = 256;

private:
    using GlyphMap = std::map<int, juce_wchar>;

    /** A sub-image can start at its parent's first pixel: only address and size together name a picture. */
    struct ImageKey
    {
        const void* pixels;
        int width, height;

        bool operator< (const ImageKey& other) const
        {
            return std::tie (pixels, width, height) < std::tie (other.pixels, other.width, other.height);
        }
    };

    struct CachedImage
    {
        Image image; // keeps the pixel data, and so the key's address, from being reused by another image
        int imageId = 0;
        int uses = 0;
    };

    static const GlyphMap& getGlyphMap();
    bool loadFont (const String& name);
    void updateFont();
    void applyFillPaint();
    void applyStrokePaint();
    void replayPath (const Path& path, const AffineTransform& transform);
    int getImageId (const Image& image);
    void trimImageCache();
    void getClipArea (float& x, float& y, float& w, float& h) const;
    void flushText();
    int getFadeImage();

    OpenGLContext& context;
    const String defaultFontName { "Roboto-regular" };
    NVGcontext* nvg = nullptr;
    int frameDepth = 0;
    int defaultClipWidth = 0, defaultClipHeight = 0;
    float pixelScale = 1.0f;
    FillType fill { Colours::black };
    Font font;
    std::set<String> fonts; // names registered with NanoVG, all on the one embedded face
    std::map<ImageKey, CachedImage> imageCache;
    std::vector<int> imagesToDelete; // evicted during a frame that may still draw them
    struct Batches; // queued glyphs, drawn in one call before anything else is drawn; strip vertices
    std::unique_ptr<Batches> batches;
    int fadeImage = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NanoVGGraphicsContext)
};

} // namespace juce
