// The meters and the spectrum view drawn through the render manager, read back by pixels.
#include "cmn/editor/PluginStatusBar.h"
#include "cmn/meters/SpectrumComp.h"
#include "processor/TestProcessor.h"
#include "render/GLTestWindow.h"

#include <cmath>

using namespace rendertest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Low enough that every analyser bin has a pixel column of its own, so each tone's peak is drawn.
constexpr double inputHz = 60.0, outputHz = 600.0, betweenHz = 250.0;
// Both tones stop while set: the device plays silence.
std::atomic<bool> tonesMuted { false };

/** Both analysers; the input tone goes in and the product turns it into the output tone. */
class TwoToneProcessor : public TestProcessor
{
public:
    int getAnalyserFlags() override { return 7; }

    void processDSP (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i, ++outputPosition)
        {
            const auto v = tonesMuted ? 0.0f : 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * outputHz * (double) outputPosition / sampleRate);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, v);
        }
    }

    juce::CriticalSection& getAnalyserSetupLock() { return analyserSetupLock; }

private:
    juce::int64 outputPosition = 0;
};

/** Ready to play, with its analysers, as when an editor is open. */
void prepareWithAnalysers (TwoToneProcessor& processor)
{
    processor.deliverUpdates();
    processor.createAnalysers (false);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** Plays the input tone through the processor in real time, as an audio device would. */
class Player : public juce::Thread
{
public:
    explicit Player (TestProcessor& p) : juce::Thread ("test audio"), processor (p) { startThread(); }
    ~Player() override { stopThread (2000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::int64 position = 0;

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                const auto v = tonesMuted ? 0.0f : 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * inputHz * (double) position / sampleRate);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }

            processor.processBlock (buffer, midi);
            ++blocksPlayed;
            wait ((int) (blockSize * 1000 / sampleRate));
        }
    }

    std::atomic<int> blocksPlayed { 0 };

private:
    TestProcessor& processor;
};

/** The first row from the top, in a column of the plot, whose pixel is not the background. */
int firstCurveRow (ReadbackManager& m, int x, int fromY, int toY, juce::Colour background)
{
    for (int y = fromY; y < toY; ++y)
        if (! near (m.pixelAt (x, y), background, 12))
            return y;
    return -1;
}

const juce::Colour windowColour (0xff0e1621);

/** The product's styles: the input filled and stroked, the output stroked only. */
void giveTheProductsStyles (cmn::SpectrumComp& view)
{
    view.setSpectrumStyle (true, { juce::Colour (0xff3e82a6), juce::Colour (0xbf3e82a6), 1.0f, 10 });
    view.setSpectrumStyle (false, { juce::Colour (0xffffcc02), juce::Colour (0xbfffcc02), 2.0f, 0 });
}
} // namespace

TEST (SpectrumCompGL, DrawsEachSpectrumWhereItsToneIs)
{
    SKIP_WITHOUT_DISPLAY();

    TwoToneProcessor processor;
    prepareWithAnalysers (processor);

    GLTestWindow gl (400, 300);
    cmn::SpectrumComp view (processor, *gl.manager);
    giveTheProductsStyles (view);
    view.setBounds (gl.editor.getLocalBounds());
    gl.editor.addAndMakeVisible (view);
    ASSERT_TRUE (gl.show());

    const auto area = view.getPlotArea();
    auto columnOf = [&] (double hz) { return juce::roundToInt (area.getX() + area.getWidth() * cmn::SpectrumComp::normaliseFrequency (hz)); };
    auto rowOf = [&] (double db) { return juce::roundToInt (cmn::SpectrumComp::levelToY (area, db)); };
    const auto top = rowOf (12.0) + 4, bottom = rowOf (-90.0);

    {
        Player player (processor);
        // Past the start, whose fades would still be in the spectra's averages.
        ASSERT_TRUE (waitUntil ([&] { return player.blocksPlayed > (int) (0.6 * sampleRate / blockSize); }));

        // Each tone reads about -12 dB.
        ASSERT_TRUE (waitUntil ([&]
        {
            gl.frame();
            const auto in = firstCurveRow (*gl.manager, columnOf (inputHz), top, bottom, windowColour);
            const auto out = firstCurveRow (*gl.manager, columnOf (outputHz), top, bottom, windowColour);
            return in > rowOf (-6.0) && in < rowOf (-24.0) && out > rowOf (-6.0) && out < rowOf (-24.0);
        }));

        // Just inside the curve's line, past its anti-aliased edge.
        auto colourAt = [&] (double hz) { return gl.manager->pixelAt (columnOf (hz), firstCurveRow (*gl.manager, columnOf (hz), top, bottom, windowColour) + 2); };
        const auto input = colourAt (inputHz), output = colourAt (outputHz);
        EXPECT_GT (input.getBlue(), input.getRed() + 30) << input.toDisplayString (true);
        EXPECT_GT (output.getRed(), output.getBlue() + 60) << output.toDisplayString (true);

        // Under the input's peak its fill; between the tones nothing above the floor.
        const auto underInput = gl.manager->pixelAt (columnOf (inputHz), rowOf (-40.0));
        EXPECT_GT (underInput.getBlue(), windowColour.getBlue() + 20) << underInput.toDisplayString (true);

        // The input's fill reaches down to the bottom, fading as it goes; the output has no fill.
        int fillBlue = 255;
        for (auto db : { -30.0, -50.0, -70.0 })
        {
            const auto fill = gl.manager->pixelAt (columnOf (inputHz), rowOf (db));
            EXPECT_GT (fill.getBlue(), windowColour.getBlue() + 10) << db << " dB: " << fill.toDisplayString (true);
            EXPECT_LT (fill.getBlue(), fillBlue) << db << " dB";
            fillBlue = fill.getBlue();
        }
        EXPECT_TRUE (near (gl.manager->pixelAt (columnOf (outputHz), rowOf (-40.0)), windowColour, 4))
            << gl.manager->pixelAt (columnOf (outputHz), rowOf (-40.0)).toDisplayString (true);
        EXPECT_EQ (firstCurveRow (*gl.manager, columnOf (betweenHz), top, rowOf (-70.0), windowColour), -1);
        EXPECT_TRUE (near (gl.manager->pixelAt (area.getRight() - 10, top), windowColour, 2));

        // While the analysers are being changed the frame is drawn anyway, with the curves it had.
        {
            const juce::ScopedLock busy (processor.getAnalyserSetupLock());
            ASSERT_TRUE (gl.frame());
            EXPECT_NE (firstCurveRow (*gl.manager, columnOf (inputHz), top, bottom, windowColour), -1);
        }

        // The host deactivates while the view stays: the curves keep their last shape.
        processor.destroyAnalysers();
        ASSERT_TRUE (gl.frame());
        ASSERT_TRUE (gl.frame());
        EXPECT_NE (firstCurveRow (*gl.manager, columnOf (outputHz), top, bottom, windowColour), -1);
    }
}

TEST (SpectrumCompGL, AResizeWithoutNewSoundDrawsTheLastCurvesForTheNewSize)
{
    SKIP_WITHOUT_DISPLAY();

    tonesMuted = false;
    TwoToneProcessor processor;
    prepareWithAnalysers (processor);

    GLTestWindow gl (600, 450);
    cmn::SpectrumComp view (processor, *gl.manager);
    giveTheProductsStyles (view);
    view.setBounds (0, 0, 400, 300);
    gl.editor.addAndMakeVisible (view);
    ASSERT_TRUE (gl.show());

    const auto columnOf = [&] (double hz)
    {
        const auto area = view.getPlotArea();
        return juce::roundToInt (area.getX() + area.getWidth() * cmn::SpectrumComp::normaliseFrequency (hz));
    };
    const auto rowOf = [&] (double db) { return juce::roundToInt (cmn::SpectrumComp::levelToY (view.getPlotArea(), db)); };
    const auto curveRow = [&] (double hz) { return firstCurveRow (*gl.manager, columnOf (hz), rowOf (12.0) + 4, rowOf (-90.0), windowColour); };
    // Each tone where it is in the plot as it is now: its peak about -12 dB, nothing between them
    // above the floor.
    const auto tonesInPlace = [&]
    {
        for (auto hz : { inputHz, outputHz })
            if (const auto row = curveRow (hz); ! (row > rowOf (-6.0) && row < rowOf (-24.0)))
                return false;
        return firstCurveRow (*gl.manager, columnOf (betweenHz), rowOf (12.0) + 4, rowOf (-70.0), windowColour) == -1;
    };
    // Nothing heard: no curve above -90 dB anywhere.
    const auto silent = [&]
    {
        for (auto hz : { 25.0, inputHz, betweenHz, outputHz, 2000.0, 8000.0, 18000.0 })
            if (curveRow (hz) != -1)
                return false;
        return true;
    };

    Player player (processor);
    ASSERT_TRUE (waitUntil ([&] { gl.frame(); return tonesInPlace(); }));

    // The tones stop and the curves fall to the floor, where the analysers find nothing more to
    // report: no frame comes for silence. Then the window grows by the device notice's strip, and
    // once more, as when it is maximised.
    tonesMuted = true;
    ASSERT_TRUE (waitUntil ([&] { gl.frame(); return silent(); }));
    ASSERT_TRUE (waitUntil ([&]
    {
        const auto quietSince = juce::Time::getMillisecondCounter();
        while (! processor.analysersHaveNewData())
            if (juce::Time::getMillisecondCounter() - quietSince > 1000)
                return true;
            else
                juce::Thread::sleep (20);
        return false;
    }));
    for (const auto& size : { juce::Rectangle<int> (0, 0, 400, 330), juce::Rectangle<int> (0, 0, 590, 440) })
    {
        view.setBounds (size);
        ASSERT_TRUE (gl.frame());
        EXPECT_TRUE (silent()) << size.toString();
    }

    // The tones again; then the host deactivates and the analysers go, leaving the last curves,
    // which a new size shows at that size.
    view.setBounds (0, 0, 400, 300);
    tonesMuted = false;
    ASSERT_TRUE (waitUntil ([&] { gl.frame(); return tonesInPlace(); }));
    processor.destroyAnalysers();
    for (const auto& size : { juce::Rectangle<int> (0, 0, 560, 420), juce::Rectangle<int> (0, 0, 300, 380) })
    {
        view.setBounds (size);
        ASSERT_TRUE (gl.frame());
        EXPECT_TRUE (tonesInPlace()) << size.toString();
    }
}

TEST (LevelMeterGL, StatusBarMetersShowTheirEmptyTrackBeforeAnyAudio)
{
    SKIP_WITHOUT_DISPLAY();

    for (const bool prepared : { false, true })
    {
        TestProcessor processor;
        processor.deliverUpdates();
        if (prepared)
            processor.prepareToPlay (sampleRate, 64);

        GLTestWindow gl (400, 30);
        cmn::PluginStatusBar bar (processor, *gl.manager, &gl.editor);
        bar.setBounds (gl.editor.getLocalBounds());
        gl.editor.addAndMakeVisible (bar);
        ASSERT_TRUE (gl.show());
        ASSERT_TRUE (gl.frame());

        // Both meters: two empty bars for the stereo buses, with the background between them and
        // around them.
        for (auto* meter : { &bar.getInputMeter(), &bar.getOutputMeter() })
        {
            const auto x = meter->getX() + meter->getLabelWidth()
                         + juce::roundToInt (meter->getVolumeSlider().getThumbSize().getWidth());
            for (const auto y : { 9, 20 })
                EXPECT_TRUE (near (gl.manager->pixelAt (x, y), juce::Colour (0xff454d55), 2))
                    << (prepared ? "prepared" : "not prepared") << ", " << x << ", " << y << ": "
                    << gl.manager->pixelAt (x, y).toDisplayString (false);
            EXPECT_TRUE (near (gl.manager->pixelAt (x, 1), juce::Colour (0xff17212b), 2));
            EXPECT_TRUE (near (gl.manager->pixelAt (x, 15), juce::Colour (0xff17212b), 2));
        }
    }
}

TEST (LevelMeterGL, StatusBarMetersShowTheProcessorsLevels)
{
    SKIP_WITHOUT_DISPLAY();

    TestProcessor processor;
    processor.deliverUpdates();
    processor.prepareToPlay (sampleRate, 64);

    GLTestWindow gl (400, 30);
    cmn::PluginStatusBar bar (processor, *gl.manager, &gl.editor);
    bar.setBounds (gl.editor.getLocalBounds());
    gl.editor.addAndMakeVisible (bar);
    ASSERT_TRUE (gl.show());

    // A full-scale peak on the left channel only, past the level ramps.
    juce::MidiBuffer midi;
    for (int i = 0; i < 100; ++i)
    {
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        block.setSample (0, 5, 0.9f);
        processor.processBlock (block, midi);
    }

    // The bars fall at each tick of the meter's timer, which can come while a frame is drawn on a
    // busy machine: the frame checked is one drawn while the level stood still, with a fresh peak.
    auto& meter = bar.getInputMeter();
    auto level = -1.0f;
    for (int attempt = 0; attempt < 100 && meter.getDisplayLevel (0) != level; ++attempt)
    {
        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        block.setSample (0, 5, 0.9f);
        processor.processBlock (block, midi);
        meter.updateLevels();
        level = meter.getDisplayLevel (0);
        ASSERT_TRUE (gl.frame());
    }
    ASSERT_EQ (meter.getDisplayLevel (0), level) << "the meter's level never stood still for a frame";

    // Two bars 8.7 pixels thick under the slider, from half a thumb after the label.
    const auto barsStart = meter.getLabelWidth() + juce::roundToInt (meter.getVolumeSlider().getThumbSize().getWidth() / 2.0f);
    EXPECT_TRUE (near (gl.manager->pixelAt (barsStart + 1, 9), juce::Colour (0xff3bd00c), 2));
    EXPECT_TRUE (near (gl.manager->pixelAt (barsStart + 1, 20), juce::Colour (0xff454d55), 2));
    EXPECT_TRUE (near (gl.manager->pixelAt (2, 2), juce::Colour (0xff17212b), 2));

    // Segments along the lit part, green then yellow, with the empty bar showing in their gaps and
    // past the level.
    const juce::Colour empty (0xff454d55);
    const auto thumb = meter.getVolumeSlider().getThumbSize().getWidth();
    const auto barX = (float) meter.getLabelWidth() + thumb / 2.0f;
    const auto length = (float) meter.getWidth() - (float) meter.getLabelWidth() - thumb;
    const auto pitch = length / 32.0f, litEnd = barX + length * meter.getDisplayLevel (0) - 1.0f;
    auto pixelAround = [&] (float x) { return gl.manager->pixelAt (juce::roundToInt (x - 0.5f), 9); };
    int segments = 0;

    for (; barX + (float) (segments + 1) * pitch < litEnd; ++segments)
    {
        const auto segment = pixelAround (barX + ((float) segments + 5.0f / 12.0f) * pitch);
        const auto gap = pixelAround (barX + ((float) segments + 11.0f / 12.0f) * pitch);
        EXPECT_TRUE (near (segment, juce::Colour (segments < 19 ? 0xff3bd00c : 0xffffce01), 12)) << segments << ": " << segment.toDisplayString (false);
        // A gap narrower than a pixel still shows.
        EXPECT_LT (gap.getGreen(), segment.getGreen() - 20) << segments << ": " << gap.toDisplayString (false);
    }

    EXPECT_GT (segments, 19);
    EXPECT_TRUE (near (pixelAround (litEnd + pitch), empty, 2)) << pixelAround (litEnd + pitch).toDisplayString (false);
    EXPECT_TRUE (near (pixelAround (barX + length - 2.0f), empty, 2));
}
