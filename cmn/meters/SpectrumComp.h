#pragma once

#include "LevelMeterTimeline.h"
#include "cmn/render/Render3DManager.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct NVGcontext;

namespace cmn
{

class PluginProcessor;

/** The input and output spectra of the processor's analysers as filled and stroked curves over a
    logarithmic 20 Hz to 20 kHz axis and a -96 to +12 dB axis, and, when the analysers measure
    levels, the input and output level histories. Background and curves are drawn with NanoVG on the
    render thread; grid lines and captions are painted by JUCE over them. What the view shows is
    fixed when it is built: an analyser that appears later is not shown. */
class SpectrumComp : public juce::Component,
                     public juce::Renderer3D
{
public:
    enum FillFlags
    {
        fillTowardsTop = 1,   // close the shape along the fill rectangle's top edge instead of its bottom
        fillGradient = 8,     // fade the fill colour out towards the closing edge
        fillFromZeroDb = 16   // the fill rectangle starts at the 0 dB line (implies fillTowardsTop)
    };

    struct CurveStyle
    {
        juce::Colour lineColour, fillColour;
        float lineWidth = 0.0f; // no stroke unless above 0
        int fillFlags = 0;      // no fill when 0
    };

    /** One horizontal grid line at a level, with its text. */
    struct LevelLabel
    {
        int depth = 0;
        double db = 0.0;
        float y = 0.0f;
        juce::String text;
        float weight = 0.0f;
    };

    /** One vertical grid line at a frequency. */
    struct GridLine
    {
        int depth = 0;
        float frequency = 0.0f;
        float x = 0.0f;
        float weight = 0.0f;
    };

    struct Caption
    {
        juce::String text;
        juce::Colour colour;
        juce::Rectangle<int> area;
    };

    /** Asks the processor what to show: it must have made its analysers before. */
    SpectrumComp (PluginProcessor& processor, juce::Render3DManager& manager);
    ~SpectrumComp() override;

    // Hooks, set before the view is shown.
    std::function<void (SpectrumComp&, juce::Graphics&, juce::Rectangle<int> area)> onPaint;
    std::function<void (SpectrumComp&, juce::Rectangle<int>& area, std::pair<float, float>& dbRange)> onResized;
    std::function<void (SpectrumComp&, juce::NanoVGGraphicsContext&, juce::Rectangle<int> area)> onRender;

    bool drawGridInPaint = true; // false: the render thread draws the grid lines too
    bool showCaptions = true;
    float captionFontHeight = 20.0f;

    const int analyserFlags;
    const bool showSpectrum;
    const bool hasAnyCurve;
    const bool showInputSpectrum, showOutputSpectrum;
    const bool showInputLevel, showOutputLevel;

    CurveStyle getSpectrumStyle (bool input) const;
    void setSpectrumStyle (bool input, const CurveStyle& style);

    juce::Rectangle<int> getPlotArea() const noexcept { return area; }
    float getZeroDbY() const noexcept { return zeroDbY; }
    /** Message thread: the grids of the current size. */
    const juce::Array<LevelLabel>& getLevelLabels() const noexcept { return levelLabels; }
    const juce::Array<GridLine>& getFrequencyGrid() const noexcept { return frequencyGrid; }
    /** "Input" and "Output" with their places, in the colours of what they name. */
    juce::Array<Caption> getCaptions() const;
    /** Where something drawn over the view sits (in its coordinates): the captions go below it. */
    void setCaptionKeepOut (juce::Rectangle<int> keepOut);

    /** A copy of a spectrum curve as last drawn. */
    juce::Path getSpectrumPath (bool input) const;

    void paint (juce::Graphics&) override;
    void resized() override;

    void contextCreated() override {}
    void render3D() override;
    void contextClosing() override {}
    /** True when an analyser has a new frame (kept until a frame has drawn it) or a level history
        is shown, which scrolls on its own. */
    bool takeChange() override;

    //==============================================================================
    // The geometry of the view as plain functions.

    /** The plot area inside a view of this size: 3 pixels in from each side, empty below 7 pixels. */
    static juce::Rectangle<int> plotAreaFor (int width, int height);
    /** 20 Hz at 0, 20 kHz at 1, on a logarithmic scale. */
    static double normaliseFrequency (double frequency);
    /** +12 dB at the area's top, -96 dB and below at its bottom. */
    static float levelToY (juce::Rectangle<int> area, double decibels);
    /** The level lines: +12, 0 and -96 dB, and midpoints while neighbours are more than 40 pixels
        apart, ordered by depth. `zeroDbY` receives the 0 dB line. */
    static juce::Array<LevelLabel> buildLevelLabels (juce::Rectangle<int> area, float& zeroDbY);
    /** The band lines and midpoints between them while they are more than 30 pixels apart, by depth. */
    static juce::Array<GridLine> buildFrequencyGrid (juce::Rectangle<int> area, const std::vector<float>& bands);
    /** The captions in an area, below `keepOut` when that reaches into the area's top; a transparent
        colour leaves its caption out. */
    static juce::Array<Caption> buildCaptions (juce::Rectangle<int> area, juce::Colour inputColour, juce::Colour outputColour,
                                               juce::Rectangle<int> keepOut = {});
    /** A grid line's alpha from its weight. */
    static juce::uint8 weightToAlpha (float weight);

    /** Emits the path into NanoVG, closed towards the fill rectangle's bottom (or top) when it is
        filled, and returns the bounds of the emitted shape. */
    static juce::Rectangle<float> appendPath (NVGcontext* vg, const juce::Path& path, juce::Rectangle<float> fillArea,
                                              int fillFlags);
    /** The points of a path made of one open sub-path whose x never decreases, its curves flattened;
        false for any other path. */
    static bool flattenToStrip (const juce::Path& path, std::vector<juce::Point<float>>& points);

private:
    /** Moves the curves drawn for the old plot area onto the current one. Under the layout lock. */
    void fitSpectrumPaths (juce::Rectangle<int> oldArea);
    void updateSpectrumPaths();
    void drawGrids (NVGcontext* vg) const;
    /** Fills and strokes one curve as its style says. Render thread, under the layout lock. */
    void drawCurve (juce::NanoVGGraphicsContext& context, const juce::Path& path, const CurveStyle& style);

    PluginProcessor& processor;
    // Held by the render thread for its whole pass, and by resized, so the layout and the paths never
    // change while they are drawn.
    juce::CriticalSection layoutLock;
    juce::Array<LevelLabel> levelLabels;
    juce::Array<GridLine> frequencyGrid;
    float zeroDbY = 0.0f;
    juce::Rectangle<int> area, bounds;
    juce::Rectangle<int> captionKeepOut; // message thread
    const juce::Colour backgroundColour;
    juce::Colour levelGridColour { juce::Colours::silver };
    float levelLineHeight = 1.0f;
    juce::Colour frequencyGridColour { juce::Colours::silver };
    float frequencyLineWidth = 1.0f;
    juce::Path inputSpectrumPath, outputSpectrumPath;
    CurveStyle inputSpectrumStyle, outputSpectrumStyle;
    CurveStyle inputLevelStyle, outputLevelStyle;
    // Set when an analyser has new data that no frame has drawn yet: the frame clock may see it first.
    std::atomic<bool> newDataWaiting { false };
    std::unique_ptr<LevelMeterTimeline> inputTimeline, outputTimeline;
    std::vector<juce::Point<float>> stripPoints; // render thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComp)
};

} // namespace cmn
