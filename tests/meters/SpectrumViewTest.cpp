/*
 * Tests the spectrum view's geometry and its wiring to a processor, using a bare Render3DManager
 * and no window. The static helpers that map levels and frequencies to pixels and lay out grid
 * lines, captions and labels are called with fixed rectangles, so their results can be checked to
 * the pixel. The component tests check that SpectrumComp picks its curves from the flags and the
 * analysers that exist when it is constructed, and that its grids follow setSize. SpectrumPanel is
 * checked for its label margins and per-side curve styles.
 */
#include "cmn/meters/SpectrumPanel.h"
#include "processor/TestProcessor.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
using Comp = cmn::SpectrumComp;

/** A processor that asks for the analysers the given flags name. */
class FlagsProcessor : public TestProcessor
{
public:
    explicit FlagsProcessor (int f) : flags (f) {}
    int getAnalyserFlags() override { return flags; }
    // Raw, non-owning pointer; null if that analyser was not created.
    cmn::FftAnalyser<float>* analyser (bool input) { return (input ? inputAnalyser : outputAnalyser).get(); }

private:
    const int flags;
};

// Keeps only the texts, in the order the labels were built, so both order and membership can be
// compared as strings.
juce::StringArray textsOf (const juce::Array<Comp::LevelLabel>& labels)
{
    juce::StringArray texts;
    for (const auto& l : labels)
        texts.add (l.text);
    return texts;
}
} // namespace

TEST (SpectrumGrid, PlotAreaAndLevelScale)
{
    // A 3-pixel margin on every side: 256 × 236 gives 250 × 230 at (3, 3); a view too narrow
    // leaves zero width, and one too short an empty rectangle.
    EXPECT_EQ (Comp::plotAreaFor (256, 236), juce::Rectangle<int> (3, 3, 250, 230));
    EXPECT_EQ (Comp::plotAreaFor (6, 100), juce::Rectangle<int> (3, 3, 0, 94));
    EXPECT_TRUE (Comp::plotAreaFor (100, 6).isEmpty());

    const juce::Rectangle<int> area (3, 3, 250, 230);
    // The scale runs from +12 dB at the plot's top to -96 dB at its bottom, 108 dB over 230 px. 0
    // dB lies 12/108 · 230 ≈ 25.556 px down, at 28.556, and anything below -96 clamps to 233.
    EXPECT_FLOAT_EQ (Comp::levelToY (area, 12.0), 3.0f);
    EXPECT_NEAR (Comp::levelToY (area, 0.0), 28.556f, 1.0e-3f);
    EXPECT_FLOAT_EQ (Comp::levelToY (area, -96.0), 233.0f);
    EXPECT_FLOAT_EQ (Comp::levelToY (area, -200.0), 233.0f);

    // Frequencies map onto 0..1 between 20 Hz and 20 kHz; 0 Hz clamps to 0 instead of falling
    // below it.
    EXPECT_DOUBLE_EQ (Comp::normaliseFrequency (20.0), 0.0);
    EXPECT_DOUBLE_EQ (Comp::normaliseFrequency (20000.0), 1.0);
    EXPECT_DOUBLE_EQ (Comp::normaliseFrequency (0.0), 0.0);
}

TEST (SpectrumGrid, LevelLinesSplitWhileNeighboursAreMoreThanFortyPixelsApart)
{
    float zeroY = 0.0f;
    // zeroY is an out parameter that receives the y of 0 dB.
    const auto labels = Comp::buildLevelLabels ({ 3, 3, 250, 230 }, zeroY);
    EXPECT_NEAR (zeroY, 28.556f, 1.0e-3f);

    // +12 and 0 are 25.6 pixels apart; below 0 the lines halve down to 25.6 pixels.
    EXPECT_EQ (textsOf (labels).joinIntoString (" "), "+12 0 -96 -48 -24 -72 -12 -36 -60 -84");

    struct Line
    {
        const char* text;
        int depth;
        juce::uint8 alpha;
    };
    // Alpha falls with depth; a depth-0 line at full weight gets 0.75 of 255, which is 191.
    for (const auto line : { Line { "+12", 0, 191 }, Line { "0", 0, 191 }, Line { "-96", 0, 191 }, Line { "-48", 1, 105 },
                             Line { "-24", 2, 58 }, Line { "-12", 3, 32 } })
    {
        const auto& label = labels.getReference (textsOf (labels).indexOf (line.text));
        EXPECT_EQ (label.depth, line.depth) << line.text;
        EXPECT_EQ (Comp::weightToAlpha (label.weight * 0.75f), line.alpha) << line.text;
    }

    // Taller: the midpoints go on down to an odd -3 and a -1.5 shown rounded (to even).
    const auto tall = textsOf (Comp::buildLevelLabels ({ 3, 3, 250, 1800 }, zeroY));
    for (auto* text : { "+6", "+3", "-3", "-6", "-2", "+2" })
        EXPECT_TRUE (tall.contains (text)) << text;
}

TEST (SpectrumGrid, FrequencyLinesAtTheBandsAndTheirMidpoints)
{
    const std::vector<float> bands { 20, 40, 80, 160, 320, 640, 1250, 2500, 5000, 10000, 20000 };
    const juce::Rectangle<int> area (3, 3, 250, 230);
    const auto grid = Comp::buildFrequencyGrid (area, bands);

    // The 11 bands come at depth 0, followed by the 10 midpoints at depth 1. Each midpoint is the
    // mean of its two bands, for example (640 + 1250)/2 = 945.
    ASSERT_EQ (grid.size(), 21);
    const float midpoints[] = { 30, 60, 120, 240, 480, 945, 1875, 3750, 7500, 15000 };
    for (int i = 0; i < grid.size(); ++i)
    {
        const auto& line = grid.getReference (i);
        EXPECT_EQ (line.depth, i < 11 ? 0 : 1);
        EXPECT_FLOAT_EQ (line.frequency, i < 11 ? bands[(size_t) i] : midpoints[i - 11]);
        // x is the plot's left edge plus its width times the normalised frequency.
        EXPECT_NEAR (line.x, 3.0 + 250.0 * Comp::normaliseFrequency (line.frequency), 1.0e-3);
        EXPECT_EQ (Comp::weightToAlpha (line.weight), i < 11 ? 77 : 42);
    }

    // 1000 pixels wide, 30 Hz lies 42 pixels from 40 Hz: 25 and 35 Hz split its sides, 26 and 19 pixels wide.
    juce::Array<float> firstOctave;
    // Only lines up to 40 Hz are gathered; splitting depends on pixel distance, so this wider plot
    // gets extra midpoints.
    for (const auto& line : Comp::buildFrequencyGrid ({ 3, 3, 1000, 230 }, bands))
        if (line.frequency <= 40.0f)
            firstOctave.add (line.frequency);
    firstOctave.sort();
    EXPECT_EQ (firstOctave, juce::Array<float> ({ 20.0f, 25.0f, 30.0f, 35.0f, 40.0f }));

    // Weights outside 0..1 clamp to alpha 0 and 255.
    EXPECT_EQ (Comp::weightToAlpha (-0.1f), 0);
    EXPECT_EQ (Comp::weightToAlpha (1.5f), 255);
}

TEST (SpectrumGrid, CaptionsSitTopRightInTheirCurvesColours)
{
    // Captions are inset 8 px from the plot. Output sits 20 px below Input, and its area loses 40
    // px of height.
    const auto captions = Comp::buildCaptions ({ 3, 3, 250, 230 }, juce::Colour (0xff3e82a6), juce::Colour (0xffffcc02));
    ASSERT_EQ (captions.size(), 2);
    EXPECT_EQ (captions[0].text, "Input");
    EXPECT_EQ (captions[0].area, juce::Rectangle<int> (11, 11, 234, 214));
    EXPECT_EQ (captions[0].colour, juce::Colour (0xff3e82a6));
    EXPECT_EQ (captions[1].text, "Output");
    EXPECT_EQ (captions[1].area, juce::Rectangle<int> (11, 31, 234, 174));

    // A default input colour drops the input caption. The output caption keeps its place, and its
    // size clamps to 0 in a plot this small.
    const auto onlyOutput = Comp::buildCaptions ({ 3, 3, 10, 40 }, {}, juce::Colours::yellow);
    ASSERT_EQ (onlyOutput.size(), 1);
    EXPECT_EQ (onlyOutput[0].area, juce::Rectangle<int> (11, 31, 0, 0));
}

TEST (SpectrumPanelLabels, FrequencyTextsAreRoundedHalfUp)
{
    struct Case
    {
        float frequency;
        const char* text;
    };
    // Below 1000 Hz the text is whole hertz; from 1000 up it is kHz with one decimal, rounded half
    // up, so 1250 gives "1.3 kHz". 999.6 rounds to 1000 Hz and stays in hertz.
    for (const auto c : { Case { 20, "20 Hz" }, Case { 640, "640 Hz" }, Case { 999.6f, "1000 Hz" }, Case { 1250, "1.3 kHz" },
                          Case { 2500, "2.5 kHz" }, Case { 5000, "5.0 kHz" }, Case { 10000, "10.0 kHz" } })
        EXPECT_EQ (cmn::SpectrumPanel::frequencyText (c.frequency), c.text) << c.frequency;
}

TEST (SpectrumPanelLabels, EvenLevelsOnTheLeftAndAllButTheLastBandBelow)
{
    const std::vector<float> bands { 20, 40, 80, 160, 320, 640, 1250, 2500, 5000, 10000, 20000 };
    const juce::Rectangle<int> view (24, 0, 256, 236), plot (3, 3, 250, 230);
    juce::Array<Comp::LevelLabel> levels;
    for (const auto& l : { Comp::LevelLabel { 0, 12.0, 3.0f, "+12", 1.0f }, Comp::LevelLabel { 0, -96.0, 233.0f, "-96", 1.0f },
                           Comp::LevelLabel { 1, -3.0, 100.0f, "-3", 0.5f }, Comp::LevelLabel { 1, -1.5, 90.0f, "-2", 0.5f },
                           Comp::LevelLabel { 1, -48.0, 130.8f, "-48", 0.5f } })
        levels.add (l);

    // The fifth argument turns the frequency labels on and the sixth the level labels. Here there
    // are 4 level labels, since -3 is dropped as odd, plus 10 band labels, since the 20 kHz band
    // gets none.
    const auto labels = cmn::SpectrumPanel::layoutLabels (view, plot, levels, bands, true, true);
    ASSERT_EQ (labels.size(), 4 + 10);

    // Centred on their lines, kept inside the plot's height; -3 is odd and has no text.
    EXPECT_EQ (labels[0].text, "+12");
    // Level labels are 14 px tall, centred on their line, 22 wide at x 0. +12 at y 3 would start
    // at -4, so it is pushed down to the plot's top; -48 at 130.8 starts at round(123.8) = 124.
    EXPECT_EQ (labels[0].area, juce::Rectangle<int> (0, 3, 22, 14));
    EXPECT_EQ (labels[1].area, juce::Rectangle<int> (0, 226, 22, 14));
    EXPECT_EQ (labels[2].text, "-2");
    EXPECT_EQ (labels[2].area, juce::Rectangle<int> (0, 83, 22, 14));
    EXPECT_EQ (labels[3].area, juce::Rectangle<int> (0, 124, 22, 14));
    EXPECT_EQ (labels[0].justification, juce::Justification::centredRight);

    // Below the view, 50 wide, centred on the band's line and never left of the view.
    EXPECT_EQ (labels[4].text, "20 Hz");
    // Band labels sit at the view's bottom, 236. 20 Hz would start at 0 + 24 + 3 - 25 = 2, so it
    // is moved right to the view's left edge, 24.
    EXPECT_EQ (labels[4].area, juce::Rectangle<int> (24, 236, 50, 14));
    EXPECT_EQ (labels[10].text, "1.3 kHz");
    EXPECT_EQ (labels[10].area.getX(), juce::roundToInt (Comp::normaliseFrequency (1250) * 250 + 24 + 3 - 25));
    EXPECT_EQ (labels.getLast().text, "10.0 kHz");

    // Without a spectrum only level labels, none lower than 14 pixels above the plot's bottom.
    const auto levelsOnly = cmn::SpectrumPanel::layoutLabels (view, plot, levels, bands, false, true);
    ASSERT_EQ (levelsOnly.size(), 4);
    // Without frequency labels, -96 is lifted to 233 - 14 = 219.
    EXPECT_EQ (levelsOnly[1].area.getY(), 219);
    EXPECT_TRUE (cmn::SpectrumPanel::layoutLabels (view, plot, levels, bands, false, false).isEmpty());
}

TEST (SpectrumComp, ShowsWhatTheFlagsAskForOfTheAnalysersThatExistAtConstruction)
{
    juce::Component editor;
    juce::Render3DManager manager (editor);

    struct Case
    {
        int flags;
        bool createAnalysers;
        bool inputSpectrum, outputSpectrum, inputLevel, outputLevel, anyCurve;
    };
    // Per the table, 7 shows both spectra and 6 only the output one. With no analysers created
    // nothing is shown, yet hasAnyCurve stays true. 0x13 shows the two level histories and no
    // spectra, and 0x03 shows nothing.
    for (const auto c : { Case { 7, true, true, true, false, false, true }, Case { 6, true, false, true, false, false, true },
                          Case { 7, false, false, false, false, false, true },
                          Case { 0x13, true, false, false, true, true, true },
                          Case { 0x03, true, false, false, false, false, false } })
    {
        FlagsProcessor processor (c.flags);
        if (c.createAnalysers)
            processor.createAnalysers (false);

        Comp view (processor, manager);
        EXPECT_EQ (view.showInputSpectrum, c.inputSpectrum) << c.flags;
        EXPECT_EQ (view.showOutputSpectrum, c.outputSpectrum) << c.flags;
        EXPECT_EQ (view.showInputLevel, c.inputLevel) << c.flags;
        EXPECT_EQ (view.showOutputLevel, c.outputLevel) << c.flags;
        EXPECT_EQ (view.hasAnyCurve, c.anyCurve) << c.flags;

        // The captions name only what is shown, in its line colour.
        view.setSize (256, 236);
        // Captions are built from the plot area, so the view needs a size first.
        EXPECT_EQ (view.getCaptions().size(), (c.inputSpectrum || c.inputLevel ? 1 : 0) + (c.outputSpectrum || c.outputLevel ? 1 : 0));
    }
}

TEST (SpectrumComp, GridsFollowTheSizeAndATinyViewHasNone)
{
    juce::Component editor;
    juce::Render3DManager manager (editor);
    FlagsProcessor processor (7);
    Comp view (processor, manager);

    view.setSize (256, 236);
    EXPECT_EQ (view.getPlotArea(), juce::Rectangle<int> (3, 3, 250, 230));
    EXPECT_NEAR (view.getZeroDbY(), 28.556f, 1.0e-3f);
    // 10 level labels and 21 frequency lines, as in the grid tests for the same plot.
    EXPECT_EQ (view.getLevelLabels().size(), 10);
    EXPECT_EQ (view.getFrequencyGrid().size(), 21);

    // At 6 px wide the plot has zero width and gets no grids.
    view.setSize (6, 236);
    EXPECT_TRUE (view.getLevelLabels().isEmpty());
    EXPECT_TRUE (view.getFrequencyGrid().isEmpty());
}

TEST (SpectrumComp, AsksForAFrameForANewAnalyserFrameOrALevelHistory)
{
    juce::Component editor;
    juce::Render3DManager manager (editor);

    // Both spectra; level histories only; neither.
    for (const auto flags : { 7, 0x13, 0x03 })
    {
        FlagsProcessor processor (flags);
        // Unprepared analysers run no thread: only the test sets their flags.
        processor.createAnalysers (false);
        Comp view (processor, manager);
        const auto history = view.showInputLevel;

        // A level history changes in every frame on its own, so takeChange reports a change
        // whenever one is shown.
        EXPECT_EQ (view.takeChange(), history) << flags << ": a level history scrolls on its own";

        processor.analyser (false)->newData = true;
        // Kept until a frame draws it, which no frame does here; news of a curve not shown is none.
        const auto shown = view.showOutputSpectrum || history;
        // takeChange moves the analyser's flag into the view and keeps it, so two calls give the
        // same answer. Afterwards the processor reports no news, even for flags that do not show
        // the output curve.
        EXPECT_EQ (view.takeChange(), shown) << flags;
        EXPECT_EQ (view.takeChange(), shown) << flags;
        EXPECT_FALSE (processor.analysersHaveNewData()) << flags;
    }
}

TEST (SpectrumPanel, LeavesRoomForTheLabelsAndSetsTheSpectrumStyles)
{
    juce::Component editor;
    juce::Render3DManager manager (editor);
    FlagsProcessor processor (7);
    processor.createAnalysers (false);
    cmn::SpectrumPanel panel (processor, manager);

    // The default size is 250 × 250. The spectrum leaves 24 px on the left and 20 below for
    // labels; when the panel is smaller than that, the spectrum gets an empty rectangle at x 10.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 250, 250));
    EXPECT_EQ (panel.getSpectrum()->getBounds(), juce::Rectangle<int> (24, 0, 226, 230));
    panel.setSize (10, 15);
    EXPECT_EQ (panel.getSpectrum()->getBounds(), juce::Rectangle<int> (10, 0, 0, 0));

    auto* view = panel.getSpectrum();
    // The initial input style has line colour 0xff3e82a6, 2 px wide, with a fill of the same
    // colour at alpha 0x80.
    const auto initial = view->getSpectrumStyle (true);
    EXPECT_EQ (initial.lineColour, juce::Colour (0xff3e82a6));
    EXPECT_EQ (initial.fillColour, juce::Colour (0x803e82a6));
    EXPECT_EQ (initial.lineWidth, 2.0f);
    EXPECT_EQ (initial.fillFlags, 10);

    // Setters change one side only. Setting the output line colour also sets its fill to that
    // colour at alpha 0xbf, while the input side keeps its 2 px width.
    panel.setCurveColour (juce::Colour (0xffffcc02), false);
    panel.setCurveLineWidth (1.0f, false);
    panel.setCurveFillFlags (0, false);
    const auto output = view->getSpectrumStyle (false);
    EXPECT_EQ (output.lineColour, juce::Colour (0xffffcc02));
    EXPECT_EQ (output.fillColour, juce::Colour (0xbfffcc02));
    EXPECT_EQ (output.lineWidth, 1.0f);
    EXPECT_EQ (output.fillFlags, 0);
    EXPECT_EQ (view->getSpectrumStyle (true).lineWidth, 2.0f);

    // An explicit fill colour replaces the one taken from the line colour.
    panel.setCurveFillColour (juce::Colours::red, true);
    EXPECT_EQ (view->getSpectrumStyle (true).fillColour, juce::Colours::red);
}

TEST (SpectrumComp, OnlyOneOpenCurveThatNeverTurnsBackFillsAsAStrip)
{
    juce::Path spectrum;
    spectrum.startNewSubPath (3.0f, 200.0f);
    spectrum.lineTo (3.0f, 120.0f);
    // 42 points from x = 4 to 250 in steps of 6, after the two at x = 3, give 44 in all.
    for (int x = 4; x <= 250; x += 6)
        spectrum.lineTo ((float) x, 120.0f + 60.0f * std::sin ((float) x * 0.1f));

    juce::Path closed (spectrum), twoCurves (spectrum), turnsBack (spectrum);
    closed.closeSubPath();
    twoCurves.startNewSubPath (3.0f, 10.0f);
    twoCurves.lineTo (20.0f, 10.0f);
    turnsBack.lineTo (200.0f, 50.0f);
    const auto rounded = spectrum.createPathWithRoundedCorners (10.0f);

    struct Case
    {
        const char* name;
        const juce::Path& path;
        bool strip;
    };
    const juce::Path empty;
    std::vector<juce::Point<float>> points;

    for (const auto& c : { Case { "spectrum", spectrum, true }, Case { "rounded corners", rounded, true },
                           Case { "closed", closed, false }, Case { "two curves", twoCurves, false },
                           Case { "turns back", turnsBack, false }, Case { "empty", empty, false } })
    {
        SCOPED_TRACE (c.name);
        // A strip needs exactly one open subpath whose x never falls; equal x, as at the first two
        // points, is allowed.
        ASSERT_EQ (Comp::flattenToStrip (c.path, points), c.strip);
        if (! c.strip)
            continue;

        // From the first point to the last, x never falling, every point on the curve.
        EXPECT_EQ (points.front(), juce::Point<float> (3.0f, 200.0f));
        EXPECT_NEAR (points.back().x, 250.0f, 1.0e-3f);
        for (size_t i = 1; i < points.size(); ++i)
            EXPECT_GE (points[i].x, points[i - 1].x);
        for (auto p : points)
        {
            juce::Point<float> nearest;
            c.path.getNearestPoint (p, nearest);
            // Every flattened point lies within 0.3 px of the path, including around the rounded
            // corners.
            EXPECT_LT (nearest.getDistanceFrom (p), 0.3f) << p.toString();
        }
    }

    // The corners' curves come as more points than the polyline's corners.
    Comp::flattenToStrip (spectrum, points);
    const auto corners = points.size();
    // The plain polyline flattens to exactly its own 44 vertices.
    EXPECT_EQ (corners, 44u);
    Comp::flattenToStrip (rounded, points);
    EXPECT_GT (points.size(), corners);
}
