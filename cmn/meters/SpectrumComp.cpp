/*
 * Draws the processor's analyser spectra and level histories, with JUCE painting on the message
 * thread and NanoVG drawing on a render thread. The constructor reads the analyser flags once,
 * registers the view with the render manager and creates a level timeline for each analyser that
 * measures levels. resized, under layoutLock, computes the plot area, moves the last spectrum
 * paths onto it and rebuilds the depth-sorted level and frequency grids. paint draws the captions
 * and, when drawGridInPaint is set, the grid lines. render3D takes the same lock, clears the
 * background, rebuilds the spectrum paths when newDataWaiting says a frame has arrived, and fills
 * and strokes each curve through appendPath or flattenToStrip inside a scissor; takeChange sets
 * that flag for the frame clock.
 */
#include "SpectrumComp.h"

#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/processor/PluginProcessor.h"

#include <nanovg.h>
#include <algorithm>
#include <cmath>

namespace cmn
{

namespace
{
// The level axis spans 108 dB; levelToY and buildLevelLabels both map onto this range.
constexpr double topDb = 12.0, bottomDb = -96.0;
constexpr float spectrumCornerRadius = 10.0f;

using Flags = FftAnalyser<float>;
// Either level flag alone is enough to show a level history.
constexpr int levelModes = Flags::rmsLevelFlag | Flags::peakLevelFlag;

NVGcolor toNVG (juce::Colour c)
{
    return nvgRGBA (c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
}

/** A line in the colour over a gradient fill towards the bottom edge in the colour at half alpha. */
SpectrumComp::CurveStyle makeStyle (juce::uint32 colour, float width)
{
    const juce::Colour line (colour);
    // Any non-zero fillFlags turns the fill on; 10 includes fillGradient (8) but not
    // fillTowardsTop (1), so these curves close along the bottom edge and fade towards it.
    return { line, line.withAlpha (0.5f), width, 10 };
}

template <typename Entry>
void sortByDepth (juce::Array<Entry>& entries)
{
    // The sort is stable, so each depth stays one contiguous run in its original order. paint and
    // drawGrids change colour once per run.
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.depth < b.depth; });
}
} // namespace

//==============================================================================
SpectrumComp::SpectrumComp (PluginProcessor& processorToShow, juce::Render3DManager& manager)
    : Renderer3D (manager),
      analyserFlags (processorToShow.getAnalyserFlags()),
      showSpectrum ((analyserFlags & Flags::spectrumFlag) != 0),
      hasAnyCurve (showSpectrum || (analyserFlags & levelModes) != 0),
      showInputSpectrum (showSpectrum && processorToShow.hasAnalyser (true)),
      showOutputSpectrum (showSpectrum && processorToShow.hasAnalyser (false)),
      showInputLevel ((analyserFlags & levelModes) != 0 && processorToShow.hasAnalyser (true)),
      showOutputLevel ((analyserFlags & levelModes) != 0 && processorToShow.hasAnalyser (false)),
      processor (processorToShow),
      backgroundColour (PluginLookAndFeel::getInstance()->windowColour),
      inputSpectrumStyle (makeStyle (0xff3e82a6, 2.0f)),
      outputSpectrumStyle (makeStyle (0xffffcc02, 2.0f)),
      inputLevelStyle (makeStyle (0xff3e82a6, 1.0f)),
      outputLevelStyle (makeStyle (0xffffcc02, 1.0f))
{
    // Registered here and removed first in the destructor, so render3D only runs while the whole
    // object exists.
    manager.addRenderer (this);

    // The lambdas capture this, which is fine because the timelines are members and are destroyed
    // with the view.
    if (showInputLevel)
        inputTimeline = std::make_unique<LevelMeterTimeline> ([this] { return processor.getAnalyserLevel (true); });
    if (showOutputLevel)
        outputTimeline = std::make_unique<LevelMeterTimeline> ([this] { return processor.getAnalyserLevel (false); });

    // render3D clears the whole bounds in the background colour, so nothing behind the view shows
    // through.
    setOpaque (true);
}

SpectrumComp::~SpectrumComp()
{
    // Before any member goes: no frame may draw the view half destroyed.
    renderManager.removeRenderer (this);
}

SpectrumComp::CurveStyle SpectrumComp::getSpectrumStyle (bool input) const
{
    // The render thread reads the styles under the same lock, so a copy is returned instead of a
    // reference.
    const juce::ScopedLock sl (layoutLock);
    return input ? inputSpectrumStyle : outputSpectrumStyle;
}

void SpectrumComp::setSpectrumStyle (bool input, const CurveStyle& style)
{
    {
        const juce::ScopedLock sl (layoutLock);
        (input ? inputSpectrumStyle : outputSpectrumStyle) = style;
    }
    // repaint is called after the scoped lock has been released.
    repaint();
}

juce::Path SpectrumComp::getSpectrumPath (bool input) const
{
    const juce::ScopedLock sl (layoutLock);
    return input ? inputSpectrumPath : outputSpectrumPath;
}

//==============================================================================
juce::Rectangle<int> SpectrumComp::plotAreaFor (int width, int height)
{
    // A width of 100 gives x 3 and width 94. A width of 6 gives width 0, and the plot is empty.
    return { 3, 3, width < 7 ? 0 : width - 6, height < 7 ? 0 : height - 6 };
}

double SpectrumComp::normaliseFrequency (double frequency)
{
    // This is log base 1000 of f/20: 20 Hz maps to 0, 632 Hz to about 0.5 and 20 kHz to 1.
    // Frequencies between 0.01 and 20 Hz give negative values.
    return frequency > 0.01 ? std::log (frequency / 20.0) / std::log (1000.0) : 0.0;
}

float SpectrumComp::levelToY (juce::Rectangle<int> plot, double decibels)
{
    // For a plot at y 3 with height 108, 0 dB lands at 3 + 108*12/108 = 15. -120 dB is clamped to
    // -96 and gives 111. Levels above +12 are not clamped and land above the top.
    return (float) (plot.getY() + plot.getHeight() * (topDb - juce::jmax (decibels, bottomDb)) / (topDb - bottomDb));
}

juce::Array<SpectrumComp::LevelLabel> SpectrumComp::buildLevelLabels (juce::Rectangle<int> plot, float& zeroY)
{
    auto makeLabel = [plot] (int depth, double db, float weight)
    {
        const auto rounded = juce::roundToInt (db);
        // Only positive levels get a sign, so the texts read "+12", "0" and "-96".
        return LevelLabel { depth, db, levelToY (plot, db), (db > 0.0 ? "+" : "") + juce::String (rounded), weight };
    };

    // Ordered by decreasing level while it is built.
    juce::Array<LevelLabel> labels { makeLabel (0, topDb, 1.0f), makeLabel (0, bottomDb, 1.0f) };

    // This is a std::function because the lambda calls itself; it returns the y of the label it
    // was given.
    std::function<float (int, double, float)> add = [&] (int depth, double db, float weight)
    {
        auto indexOf = [&]
        {
            int i = 0;
            // The list is kept descending, so this finds the first label at or below db. Right
            // after an insert, that is the new label itself.
            while (i < labels.size() && labels.getReference (i).db > db)
                ++i;
            return i;
        };

        const auto label = makeLabel (depth, db, weight);
        labels.insert (indexOf(), label);
        const auto finer = weight * 0.55f;

        auto index = indexOf();
        // With the plot above, adding 0 dB (y 15) sees -96 dB 96 px below and adds -48 dB at depth
        // 1 (weight 0.55). That line then adds -24 and -72 at depth 2, and the splitting stops
        // once the gaps are 24 px.
        if (index > 0 && label.y - labels.getReference (index - 1).y > 40.0f)
            add (depth + 1, (db + labels.getReference (index - 1).db) * 0.5, finer);

        // The lines added above moved this one down the list.
        index = indexOf();
        if (index + 1 < labels.size() && labels.getReference (index + 1).y - label.y > 40.0f)
            add (depth + 1, (db + labels.getReference (index + 1).db) * 0.5, finer);

        return label.y;
    };

    // The outermost call's y is the 0 dB line, which drawCurve uses for fillFromZeroDb.
    zeroY = add (0, 0.0, 1.0f);
    // After sorting, depth 0 holds +12, 0 and -96 in that order, followed by deeper midpoints.
    // Each depth d has weight 0.55^d.
    sortByDepth (labels);
    return labels;
}

juce::Array<SpectrumComp::GridLine> SpectrumComp::buildFrequencyGrid (juce::Rectangle<int> plot,
                                                                     const std::vector<float>& bands)
{
    auto xOf = [plot] (float frequency)
    {
        return (float) (plot.getX() + plot.getWidth() * normaliseFrequency (frequency));
    };

    juce::Array<GridLine> grid;

    // Band lines sit at depth 0 with weight 0.3. Their midpoints start at depth 1 with weight
    // 0.165.
    for (auto f : bands)
        grid.add ({ 0, f, xOf (f), 0.3f });

    std::function<void (int, float, float, float)> split = [&] (int depth, float low, float high, float weight)
    {
        // This is an arithmetic midpoint in Hz, so on the log axis it lies nearer high. For
        // example, 100 and 1000 give 550 Hz.
        const auto mid = low + (high - low) / 2.0f;
        const auto finer = weight * 0.55f;
        grid.add ({ depth, mid, xOf (mid), finer });

        // Only the upper half is measured: since mid is at least the geometric mean, that half is
        // the narrower one on screen. If it exceeds 30 px, the lower half does too.
        if (xOf (high) - xOf (mid) > 30.0f)
        {
            split (depth + 1, low, juce::jmax (mid, low), finer);
            split (depth + 1, mid, juce::jmax (high, mid), finer);
        }
    };

    for (size_t i = 1; i < bands.size(); ++i)
        split (1, bands[i - 1], juce::jmax (bands[i], bands[i - 1]), 0.3f);

    sortByDepth (grid);
    return grid;
}

juce::Array<SpectrumComp::Caption> SpectrumComp::buildCaptions (juce::Rectangle<int> plot, juce::Colour inputColour,
                                                                juce::Colour outputColour, juce::Rectangle<int> keepOut)
{
    // A keep-out whose top is within 8 px of the plot top pushes the captions below it. With the
    // plot at y 3 and a keep-out of y 0, height 30, below is 27.
    const auto below = keepOut.getWidth() > 0 && keepOut.getY() <= plot.getY() + 8 ? keepOut.getBottom() - plot.getY() : 0;
    auto place = [plot, below] (int top, int shrink)
    {
        // Captions are drawn right-aligned at the top of these rectangles. The output caption
        // starts 20 px under the input caption, which matches the default caption font height.
        return juce::Rectangle<int> (plot.getX() + 8, plot.getY() + below + top, juce::jmax (0, plot.getWidth() - 16),
                                     juce::jmax (0, plot.getHeight() - below - shrink));
    };

    juce::Array<Caption> captions;

    // colourFor returns a default, transparent Colour for a side that shows nothing, so that side
    // gets no caption.
    if (! inputColour.isTransparent())
        captions.add ({ "Input", inputColour, place (8, 16) });
    if (! outputColour.isTransparent())
        captions.add ({ "Output", outputColour, place (28, 56) });

    return captions;
}

juce::uint8 SpectrumComp::weightToAlpha (float weight)
{
    if (weight <= 0.0f)
        return 0;
    if (weight >= 1.0f)
        return 255;
    // For example, a weight of 0.55 gives 140, and a level line at depth 1 (0.55 * 0.75) gives
    // 105.
    return (juce::uint8) juce::roundToInt ((double) weight * 255.0);
}

juce::Array<SpectrumComp::Caption> SpectrumComp::getCaptions() const
{
    const juce::ScopedLock sl (layoutLock);
    auto colourFor = [] (bool spectrum, bool level, const CurveStyle& spectrumStyle, const CurveStyle& levelStyle)
    {
        // When a side shows both a spectrum and a level history, the caption takes the spectrum
        // colour.
        return spectrum ? spectrumStyle.lineColour : level ? levelStyle.lineColour : juce::Colour();
    };

    return buildCaptions (area, colourFor (showInputSpectrum, showInputLevel, inputSpectrumStyle, inputLevelStyle),
                          colourFor (showOutputSpectrum, showOutputLevel, outputSpectrumStyle, outputLevelStyle),
                          captionKeepOut);
}

void SpectrumComp::setCaptionKeepOut (juce::Rectangle<int> keepOut)
{
    // An unchanged keep-out does not trigger a repaint.
    if (keepOut == captionKeepOut)
        return;
    captionKeepOut = keepOut;
    repaint();
}

//==============================================================================
void SpectrumComp::resized()
{
    const juce::ScopedLock sl (layoutLock);

    // The previous area is kept so fitSpectrumPaths can map the old curves onto the new one.
    const auto oldArea = area;
    bounds = getLocalBounds();
    area = plotAreaFor (getWidth(), getHeight());
    std::pair<float, float> dbRange { (float) bottomDb, (float) topDb };

    for (auto* timeline : { inputTimeline.get(), outputTimeline.get() })
        if (timeline != nullptr)
            timeline->setArea (area, dbRange);

    // The hook may change area and dbRange through the references. The timelines have already
    // received the unchanged values, and the grids below always use the fixed topDb and bottomDb.
    if (onResized != nullptr)
        onResized (*this, area, dbRange);

    fitSpectrumPaths (oldArea);

    // A view too small for a plot shows no grid at all.
    if (area.isEmpty())
    {
        levelLabels.clear();
        frequencyGrid.clear();
        zeroDbY = (float) area.getY();
        return;
    }

    levelLabels = buildLevelLabels (area, zeroDbY);
    frequencyGrid = buildFrequencyGrid (area, processor.bandFrequencies);
}

void SpectrumComp::paint (juce::Graphics& g)
{
    // The font is set even when captions are hidden, so onPaint receives it.
    g.setFont (PluginLookAndFeel::getInstance()->boldFont.withHeight (captionFontHeight));

    if (showCaptions)
    {
        for (const auto& caption : getCaptions())
        {
            g.setColour (caption.colour);
            g.drawText (caption.text, caption.area, juce::Justification::topRight, true);
        }
    }

    if (drawGridInPaint)
    {
        // Starting at -1 forces the colour to be set on the first line. After that it changes only
        // when a new depth group begins.
        int depth = -1;

        if (showSpectrum)
        {
            for (const auto& line : frequencyGrid)
            {
                if (line.depth != depth)
                    g.setColour (frequencyGridColour.withAlpha (weightToAlpha (line.weight)));
                depth = line.depth;
                g.fillRect (juce::Rectangle<float> (line.x, (float) area.getY(), frequencyLineWidth, (float) area.getHeight()));
            }
        }

        depth = -1;

        if (hasAnyCurve)
        {
            for (const auto& label : levelLabels)
            {
                if (label.depth != depth)
                    g.setColour (levelGridColour.withAlpha (weightToAlpha (label.weight * 0.75f)));
                depth = label.depth;
                g.fillRect (juce::Rectangle<float> ((float) area.getX(), label.y, (float) area.getWidth(), levelLineHeight));
            }
        }
    }

    // The hook runs last, so its drawing lies over the captions and the grid.
    if (onPaint != nullptr)
        onPaint (*this, g, area);
}

//==============================================================================
void SpectrumComp::render3D()
{
    auto* context = renderManager.getNanoVGContext();
    // With no NanoVG context, nothing is drawn this frame.
    auto* vg = context != nullptr ? context->getNVGContext() : nullptr;

    if (vg == nullptr)
        return;

    // The lock is held for the rest of the pass, so resized waits until the frame is finished.
    const juce::ScopedLock sl (layoutLock);

    context->clearRectangle (bounds.withZeroOrigin().toFloat(), backgroundColour);

    if (! drawGridInPaint)
        drawGrids (vg);

    if (! (showInputSpectrum || showOutputSpectrum || showInputLevel || showOutputLevel))
        return;

    // Inset by the widest line, so the edges that close a filled curve along the border stay hidden.
    const auto inset = juce::jmax (inputSpectrumStyle.lineWidth, outputSpectrumStyle.lineWidth);
    // For a 200 px wide area and 2 px lines, the clip is 196 px wide. The jmax calls below keep
    // the scissor from getting a negative size.
    const auto clip = area.toFloat().reduced (inset);
    // The save/restore pair limits the scissor to this frame's curves.
    nvgSave (vg);
    nvgIntersectScissor (vg, clip.getX(), clip.getY(), juce::jmax (0.0f, clip.getWidth()), juce::jmax (0.0f, clip.getHeight()));

    updateSpectrumPaths();

    if (showInputSpectrum)
        drawCurve (*context, inputSpectrumPath, inputSpectrumStyle);
    if (showOutputSpectrum)
        drawCurve (*context, outputSpectrumPath, outputSpectrumStyle);

    // Level histories are redrawn on every frame, because takeChange keeps reporting changes while
    // a timeline exists.
    if (inputTimeline != nullptr)
        drawCurve (*context, inputTimeline->getPath(), inputLevelStyle);
    if (outputTimeline != nullptr)
        drawCurve (*context, outputTimeline->getPath(), outputLevelStyle);

    if (onRender != nullptr)
        onRender (*this, *context, area);

    nvgRestore (vg);
}

bool SpectrumComp::takeChange()
{
    // A view without spectrum curves never takes the news off again.
    if (processor.analysersHaveNewData() && (showInputSpectrum || showOutputSpectrum))
        newDataWaiting = true;

    // A view with level timelines always reports a change, so frames keep coming.
    return newDataWaiting || inputTimeline != nullptr || outputTimeline != nullptr;
}

void SpectrumComp::fitSpectrumPaths (juce::Rectangle<int> oldArea)
{
    if (area == oldArea)
        return;

    // Until the analysers bring a new frame (silence brings none), the last one is drawn again: its
    // curves move with the plot's edges. Curves of no size to speak of are built anew instead.
    if (oldArea.isEmpty() || area.isEmpty())
    {
        // A scale from or to an empty rectangle cannot be computed, so the next render rebuilds
        // the curves from the analysers.
        newDataWaiting = true;
        return;
    }

    const auto from = oldArea.toFloat(), to = area.toFloat();
    // For a change from (3,3,94,94) to (3,3,194,94), x 50 becomes (50-3)*194/94 + 3 = 100, and y
    // stays the same.
    const auto fit = juce::AffineTransform::translation (-from.getX(), -from.getY())
                         .scaled (to.getWidth() / from.getWidth(), to.getHeight() / from.getHeight())
                         .translated (to.getX(), to.getY());
    inputSpectrumPath.applyTransform (fit);
    outputSpectrumPath.applyTransform (fit);
}

void SpectrumComp::updateSpectrumPaths()
{
    if (processor.analysersHaveNewData())
        newDataWaiting = true;

    // exchange reads and clears the flag in one step, so data that arrives later sets it again for
    // the next frame.
    if (! newDataWaiting.exchange (false))
        return;

    // The processor's operations only build a path while they hold the analysers; while the analysers
    // are being made or deleted they leave it alone, and the curves of the last frame are drawn again.
    bool built = true;
    const auto plot = area.toFloat();

    if (showInputSpectrum)
        built = processor.createSpectrumPath (inputSpectrumPath, plot, spectrumCornerRadius, true) && built;
    if (showOutputSpectrum)
        built = processor.createSpectrumPath (outputSpectrumPath, plot, spectrumCornerRadius, false) && built;

    // Tried again in the next frame.
    if (! built)
        newDataWaiting = true;
}

void SpectrumComp::drawGrids (NVGcontext* vg) const
{
    // Each depth run becomes one NanoVG path filled once. This depends on the entries being sorted
    // by depth.
    auto fillGroups = [vg] (const auto& entries, juce::Colour colour, float weightScale, auto rectangleOf)
    {
        for (int start = 0; start < entries.size();)
        {
            const auto depth = entries.getReference (start).depth;
            nvgBeginPath (vg);

            int end = start;
            for (; end < entries.size() && entries.getReference (end).depth == depth; ++end)
            {
                const auto r = rectangleOf (entries.getReference (end));
                nvgRect (vg, r.getX(), r.getY(), r.getWidth(), r.getHeight());
            }

            // Every entry of a depth has the same weight, so the first entry's weight stands for
            // the whole group.
            nvgFillColor (vg, toNVG (colour.withAlpha (weightToAlpha (entries.getReference (start).weight * weightScale))));
            nvgFill (vg);
            start = end;
        }
    };

    if (showSpectrum)
        fillGroups (frequencyGrid, frequencyGridColour, 1.0f, [this] (const GridLine& line)
        {
            return juce::Rectangle<float> (line.x, (float) area.getY(), frequencyLineWidth, (float) area.getHeight());
        });

    if (hasAnyCurve)
        fillGroups (levelLabels, levelGridColour, 0.75f, [this] (const LevelLabel& label)
        {
            return juce::Rectangle<float> ((float) area.getX(), label.y, (float) area.getWidth(), levelLineHeight);
        });
}

//==============================================================================
juce::Rectangle<float> SpectrumComp::appendPath (NVGcontext* vg, const juce::Path& path, juce::Rectangle<float> fillArea,
                                                 int fillFlags)
{
    const auto towardsTop = (fillFlags & fillTowardsTop) != 0;
    const auto edgeY = towardsTop ? fillArea.getY() : fillArea.getBottom();
    // These are sentinels for the bounds. drawCurve rejects empty paths, so they are always
    // replaced.
    float minX = 20000.0f, maxX = -20000.0f, minY = 20000.0f, maxY = -20000.0f;
    float lastX = 0.0f;
    int closes = 0;

    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType != juce::Path::Iterator::closePath)
        {
            minX = juce::jmin (minX, it.x1);
            maxX = juce::jmax (maxX, it.x1);
            minY = juce::jmin (minY, it.y1);
            maxY = juce::jmax (maxY, it.y1);
        }

        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                // Each sub-path starts a new NanoVG path: only the last one is drawn.
                nvgBeginPath (vg);
                if (fillFlags != 0)
                {
                    // For a filled shape, the sub-path starts on the closing edge and rises to the
                    // first point.
                    nvgMoveTo (vg, it.x1, edgeY);
                    nvgLineTo (vg, it.x1, it.y1);
                }
                else
                {
                    nvgMoveTo (vg, it.x1, it.y1);
                }
                lastX = it.x1;
                break;

            case juce::Path::Iterator::lineTo:
                nvgLineTo (vg, it.x1, it.y1);
                lastX = it.x1;
                break;

            case juce::Path::Iterator::quadraticTo:
                nvgQuadTo (vg, it.x1, it.y1, it.x2, it.y2);
                lastX = it.x2;
                break;

            case juce::Path::Iterator::cubicTo:
                nvgBezierTo (vg, it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                lastX = it.x3;
                break;

            case juce::Path::Iterator::closePath:
                nvgClosePath (vg);
                // Closed sub-paths alternate between solid and hole, in the order they are closed.
                nvgPathWinding (vg, (closes++ % 2) == 0 ? NVG_SOLID : NVG_HOLE);
                break;
        }
    }

    if (closes == 0 && fillFlags != 0)
    {
        // An open filled curve drops to the edge at its last x and closes, enclosing the band
        // between the curve and the edge.
        nvgLineTo (vg, lastX, edgeY);
        nvgClosePath (vg);
    }

    if (towardsTop)
        return { minX, fillArea.getY(), maxX - minX, maxY - fillArea.getY() };

    return { minX, minY, maxX - minX, fillArea.getBottom() - minY };
}

bool SpectrumComp::flattenToStrip (const juce::Path& path, std::vector<juce::Point<float>>& points)
{
    points.clear();

    // Curves are flattened to within 0.25 px.
    for (juce::PathFlatteningIterator it (path, {}, 0.25f); it.next();)
    {
        // A closed shape, a second sub-path or a curve that turns back: not one strip.
        if (it.closesSubPath || (it.subPathIndex == 0 && ! points.empty()) || it.x2 < it.x1 - 1.0e-3f)
            return false;

        // The first segment supplies both of its end points; later segments add only their end
        // point.
        if (points.empty())
            points.push_back ({ it.x1, it.y1 });
        points.push_back ({ it.x2, it.y2 });
    }

    // A strip needs at least one segment.
    return points.size() > 1;
}

void SpectrumComp::drawCurve (juce::NanoVGGraphicsContext& context, const juce::Path& path, const CurveStyle& style)
{
    // A curve with neither a visible line nor a visible fill emits nothing.
    if (path.isEmpty() || (style.lineColour.isTransparent() && style.fillColour.isTransparent()))
        return;

    auto* vg = context.getNVGContext();
    auto fillArea = area.toFloat();
    auto shapeFlags = style.fillFlags;

    if ((shapeFlags & fillFromZeroDb) != 0)
    {
        // For a plot at y 3 with height 108 and 0 dB at 15, the fill's top becomes 3 + min(108,
        // 13) = 16, one pixel under the 0 dB line.
        fillArea.setTop ((float) area.getY() + juce::jmin ((float) area.getHeight(), zeroDbY - (float) area.getY() + 1.0f));
        shapeFlags |= fillTowardsTop;
    }

    const auto shape = appendPath (vg, path, fillArea, shapeFlags);

    if (shapeFlags != 0 && ! style.fillColour.isTransparent() && ! shape.isEmpty())
    {
        const auto towardsTop = (shapeFlags & fillTowardsTop) != 0;
        const auto gradient = (shapeFlags & fillGradient) != 0;
        // The fill is opaque at the far side of the shape and transparent at the closing edge.
        // Without fillGradient, from and to are unused.
        const auto from = gradient ? (towardsTop ? shape.getBottom() : shape.getY()) : 0.0f;
        const auto to = gradient ? (towardsTop ? shape.getY() : shape.getBottom()) : 0.0f;

        // A curve over its edge fills as one strip of thin pieces in one pass; NanoVG's own fill would
        // shade its bounds twice over, through the stencil.
        if (flattenToStrip (path, stripPoints))
        {
            // The strip is filled to the same edge that appendPath closed to, with the same
            // gradient span.
            context.fillToEdge (stripPoints, towardsTop ? fillArea.getY() : fillArea.getBottom(), style.fillColour, from, to);
        }
        else
        {
            const auto x = shape.getCentreX();
            if (gradient)
                nvgFillPaint (vg, nvgLinearGradient (vg, x, from, x, to, toNVG (style.fillColour),
                                                     toNVG (style.fillColour.withAlpha ((juce::uint8) 0))));
            else
                nvgFillColor (vg, toNVG (style.fillColour));
            // This fills the path that appendPath left current in NanoVG.
            nvgFill (vg);
        }
    }

    if (style.lineWidth > 0.0f && ! style.lineColour.isTransparent())
    {
        nvgStrokeColor (vg, toNVG (style.lineColour));
        nvgStrokeWidth (vg, style.lineWidth);
        // The stroke uses the same current path, including its closing edges along the fill
        // rectangle; the inset scissor in render3D hides those edges.
        nvgStroke (vg);
    }
}

} // namespace cmn
