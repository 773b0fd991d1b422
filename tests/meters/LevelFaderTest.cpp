/*
 * Tests the level fader and VU meter through their public calls: a fixture writes one peak sample
 * per channel into a level measurer, each updateLevels call is one display tick, and the bar
 * position, clip glow and change flag are read back. Positions follow exp((dB - 6) / 20), so +6 dB
 * is 1.0 and 0 dB is e^-0.3; readings far down the scale, such as -90 dB at 0.0082, show nothing.
 * Later tests cover the volume slider's snapping, texts and thumb, the VU meter's label layout,
 * and the pixels of bars drawn by the software renderer.
 */
#include "cmn/meters/VUMeter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace
{
/** A fader on a render manager that is never shown, attached to a measurer of its own. */
struct Fixture
{
    juce::Component editor;
    juce::Render3DManager manager { editor };
    cmn::LevelFader fader { manager };
    // The measurer is held through its Ptr, so the detaching test can keep writing into it after
    // the fader has let it go.
    cmn::LevelMeasurer::Ptr measurer { new cmn::LevelMeasurer() };

    // Attaching counts as a change: the first takeChange after construction returns true, which
    // the floor test clears before it counts.
    Fixture() { fader.setMeasurer (measurer); }

    /** One block whose channels peak at the given levels in dB. */
    void measure (std::initializer_list<float> decibels)
    {
        // One channel per level and 16 samples, all zero except sample 3, so each channel's peak
        // is exactly that one sample.
        juce::AudioBuffer<float> block ((int) decibels.size(), 16);
        block.clear();
        int channel = 0;
        for (auto db : decibels)
            block.setSample (channel++, 3, std::isfinite (db) ? std::pow (10.0f, db / 20.0f) : db);
        measurer->measureBlock (block, block.getNumSamples());
    }

    void ticks (int count)
    {
        // Each call stands for one display tick, the unit in which the fall of the bars and the
        // fade of the glow are counted below.
        for (int i = 0; i < count; ++i)
            fader.updateLevels();
    }

    float level (int channel = 0) const { return fader.getDisplayLevel (channel); }
};

const float notANumberDb = std::numeric_limits<float>::quiet_NaN();
const float infiniteDb = std::numeric_limits<float>::infinity();
} // namespace

TEST (LevelFader, BarPositionFollowsTheLevelScale)
{
    struct Case
    {
        float decibels;
        float position;
    };
    // 0 dB sits at e^-0.3; a sample that is infinite or silence shows nothing.
    for (const auto c : { Case { 0.0f, 0.7408f }, Case { 6.0f, 1.0f }, Case { -12.0f, 0.4066f }, Case { -100.0f, 0.0f },
                          Case { infiniteDb, 0.0f } })
    {
        // -12 dB gives exp(-0.9) = 0.4066; -100 dB gives exp(-5.3) = 0.005, which the bar does not
        // show.
        Fixture f;
        f.measure ({ c.decibels });
        f.ticks (1);
        EXPECT_NEAR (f.level(), c.position, 1.0e-4f) << c.decibels;
        // 0.98 is the position of about +5.6 dB, exp(-0.02); only the +6 dB case is above it.
        EXPECT_EQ (f.fader.getClipGlow (0), c.position > 0.98f ? 1.0f : 0.0f) << c.decibels;
    }

    // toPosition maps NaN and minus infinity to 0 directly, without a measurer.
    EXPECT_EQ (cmn::LevelFader::toPosition (notANumberDb), 0.0f);
    EXPECT_EQ (cmn::LevelFader::toPosition (-infiniteDb), 0.0f);
}

TEST (LevelFader, BarsFallByThreePercentPerTickUntilTheyStop)
{
    Fixture f;
    // toDecibels inverts the scale: 20 ln(0.5) + 6 = -7.86 dB, so the bar starts at exactly 0.5.
    f.measure ({ (float) cmn::LevelFader::toDecibels (0.5) });
    f.ticks (1);
    ASSERT_NEAR (f.level(), 0.5f, 1.0e-5f);

    struct Step
    {
        int ticks;
        float low, high;
    };
    // After 129 ticks the bar is no longer above 0.01, and the next tick takes it to 0 (about 4.3 s).
    for (const auto s : { Step { 1, 0.4849f, 0.4851f }, Step { 127, 0.0101f, 0.0102f }, Step { 1, 0.0098f, 0.0100f },
                          Step { 1, 0.0f, 0.0f } })
    {
        // Each tick multiplies by 0.97: one tick gives 0.485, 128 ticks 0.5 x 0.97^128 = 0.01013,
        // 129 ticks 0.00983, and the 130th gives 0.
        f.ticks (s.ticks);
        EXPECT_GE (f.level(), s.low);
        EXPECT_LE (f.level(), s.high);
    }

    // A louder reading lifts the bar at once; a quieter one does not stop its fall.
    f.measure ({ -12.0f });
    f.ticks (1);
    EXPECT_NEAR (f.level(), 0.4066f, 1.0e-4f);
    // -40 dB is position exp(-2.3) = 0.1003, below 0.4066 x 0.97, so the bar takes its ordinary
    // falling step instead of dropping to the reading.
    f.measure ({ -40.0f });
    f.ticks (1);
    EXPECT_NEAR (f.level(), 0.4066f * 0.97f, 1.0e-4f);
}

TEST (LevelFader, ReadingsAtTheFloorShowNothingAndChangeNothing)
{
    struct Row
    {
        const char* what;
        float decibels;
        bool changes;
    };
    // Silence reads -96 dB: below where a falling bar goes out, as -90 dB is.
    for (const auto row : { Row { "silence", -1000.0f, false }, Row { "-90 dB", -90.0f, false },
                            Row { "-60 dB", -60.0f, true } })
    {
        Fixture f;
        // Clears the change from attaching the measurer, so that only changes made by ticks are
        // counted.
        f.fader.takeChange();
        int changes = 0;
        for (int i = 0; i < 10; ++i)
        {
            // -90 dB is position exp(-4.8) = 0.0082 and -60 dB exp(-3.3) = 0.0369; both channels
            // get the same level every time, so the channel count changes on the first tick alone.
            f.measure ({ row.decibels, row.decibels });
            f.ticks (1);
            changes += f.fader.takeChange() ? 1 : 0;
        }

        if (row.changes)
        {
            EXPECT_GT (f.level(), 0.0f) << row.what;
            EXPECT_GT (changes, 0) << row.what;
        }
        else
        {
            EXPECT_EQ (f.level(), 0.0f) << row.what;
            // The first tick finds the two channels.
            EXPECT_EQ (changes, 1) << row.what;
        }
    }
}

TEST (LevelFader, ClipGlowNeedsMoreThanFivePointSixDecibelsAndHalvesInTwentyThreeTicks)
{
    Fixture f;
    // +5.5 dB is position 0.975 and +5.7 dB is 0.985, one on each side of the 0.98 threshold.
    f.measure ({ 5.5f });
    f.ticks (1);
    EXPECT_EQ (f.fader.getClipGlow (0), 0.0f);

    f.measure ({ 5.7f });
    f.ticks (1);
    EXPECT_EQ (f.fader.getClipGlow (0), 1.0f);

    f.ticks (22);
    EXPECT_GT (f.fader.getClipGlow (0), 0.5f);
    f.ticks (1);
    EXPECT_LT (f.fader.getClipGlow (0), 0.5f);
}

TEST (LevelFader, ChannelsTheBlockNoLongerHasDropToZeroAndLevelsThatAreNotNumbersShowNothing)
{
    Fixture f;
    f.measure ({ -6.0f, -6.0f });
    f.ticks (1);
    EXPECT_GT (f.level (1), 0.5f);

    // A block with one channel fewer: channel 1 goes straight to 0 on this tick instead of falling
    // 3% at a time.
    f.measure ({ -6.0f });
    f.ticks (1);
    EXPECT_GT (f.level (0), 0.5f);
    EXPECT_EQ (f.level (1), 0.0f);

    // An infinite sample reads +inf dB: the bar falls as from silence, without a clip.
    const auto before = f.level (0);
    f.measure ({ infiniteDb });
    f.ticks (1);
    EXPECT_FLOAT_EQ (f.level (0), before * 0.97f);
    EXPECT_EQ (f.fader.getClipGlow (0), 0.0f);
}

TEST (LevelFader, DetachingStopsTheReadingsAndAMeasurerInAnotherModeIsSwitchedToPeaks)
{
    Fixture f;
    f.measure ({ -6.0f });
    // Detaching clears the displayed level at once, before any tick, and later blocks written into
    // the old measurer no longer reach the fader.
    f.fader.setMeasurer (nullptr);
    EXPECT_EQ (f.level(), 0.0f);
    f.measure ({ -6.0f });
    f.ticks (1);
    EXPECT_EQ (f.level(), 0.0f);

    cmn::LevelMeasurer::Ptr rms (new cmn::LevelMeasurer());
    // Attaching resets the measurer's mode from 1 to 0, the peak mode whose readings the bars
    // show.
    rms->mode = 1;
    f.fader.setMeasurer (rms);
    EXPECT_EQ (rms->mode.load(), 0);
    EXPECT_EQ (f.fader.getMeasurer(), rms);
}

TEST (LevelFader, AsksForAFrameOnlyWhileABarMoves)
{
    Fixture f;
    EXPECT_TRUE (f.fader.takeChange()) << "a new measurer";
    f.ticks (5);
    EXPECT_FALSE (f.fader.takeChange()) << "silence leaves the bars at rest";

    // The bar rises to 0.5 on the first tick and then falls for 130 ticks, 129 steps of 3% and one
    // step to 0, giving 131 ticks with a change; the remaining 69 ticks find it at 0 and report
    // none.
    f.measure ({ (float) cmn::LevelFader::toDecibels (0.5) });
    int ticksThatMoved = 0;
    for (int i = 0; i < 200; ++i)
    {
        f.ticks (1);
        ticksThatMoved += f.fader.takeChange() ? 1 : 0;
    }

    // The rise, then the 130 ticks of the fall to 0 measured above; none once the bar is out.
    EXPECT_EQ (ticksThatMoved, 131);
    EXPECT_EQ (f.level(), 0.0f);
}

TEST (LevelFader, SliderSnapsToTenthsOfADecibelAndExactlyZero)
{
    Fixture f;
    auto& slider = f.fader.getVolumeSlider();
    // The slider's value is the bar position, exp((dB - 6) x 0.05), so +6 dB is 1.0 and 0 dB is
    // exp(-0.3).
    auto positionOf = [] (double db) { return std::exp ((db - 6.0) * 0.05); };
    auto snappedDb = [&] (double db) { return cmn::LevelFader::toDecibels (slider.snapValue (positionOf (db), juce::Slider::absoluteDrag)); };

    // -0.12 and +0.14 land exactly on the 0 dB position rather than on -0.1 or +0.1, while -0.16
    // goes to the nearest tenth, -0.2.
    EXPECT_EQ (slider.snapValue (positionOf (-0.12), juce::Slider::absoluteDrag), std::exp (-0.3));
    EXPECT_EQ (slider.snapValue (positionOf (0.14), juce::Slider::absoluteDrag), std::exp (-0.3));
    EXPECT_NEAR (snappedDb (-0.16), -0.2, 1.0e-9);
    EXPECT_NEAR (snappedDb (-12.04), -12.0, 1.0e-9);
    EXPECT_NEAR (snappedDb (5.97), 6.0, 1.0e-9);
    // -100 dB is position 0.005, which snaps to 0, the bottom of the slider.
    EXPECT_EQ (slider.snapValue (positionOf (-100.0), juce::Slider::absoluteDrag), 0.0);
    EXPECT_EQ (slider.snapValue (0.0, juce::Slider::absoluteDrag), 0.0);
}

TEST (LevelFader, SliderTextsShowDecibelsWithASignAndMinusInfinity)
{
    Fixture f;
    auto& slider = f.fader.getVolumeSlider();
    auto positionOf = [] (double db) { return std::exp ((db - 6.0) * 0.05); };

    // A new fader's slider starts at exactly 0 dB.
    EXPECT_EQ (slider.getValue(), std::exp (-0.3));
    EXPECT_EQ (slider.getTextFromValue (1.0), "+6.0 dB");
    EXPECT_EQ (slider.getTextFromValue (std::exp (-0.3)), "0 dB");
    // -0.05 dB rounds to the zero text, which has no sign and no decimal; other values show one
    // decimal with a sign, and position 0 shows minus infinity.
    EXPECT_EQ (slider.getTextFromValue (positionOf (-0.05)), "0 dB");
    EXPECT_EQ (slider.getTextFromValue (positionOf (3.5)), "+3.5 dB");
    EXPECT_EQ (slider.getTextFromValue (positionOf (-12.0)), "-12.0 dB");
    EXPECT_EQ (slider.getTextFromValue (0.0), "-inf");
}

TEST (LevelFader, ThumbIsTheImageScaledToTheSliderAndCentredOnTheValue)
{
    Fixture f;
    auto& slider = f.fader.getVolumeSlider();
    ASSERT_TRUE (slider.getThumbImage().isValid());
    // Sizing the fader gives the slider its 30-pixel height, and the thumb image is scaled to that
    // height while keeping its aspect ratio.
    f.fader.setSize (200, 30);

    const auto& image = slider.getThumbImage();
    const auto thumb = slider.getThumbBounds();
    EXPECT_FLOAT_EQ (thumb.getHeight(), 30.0f);
    EXPECT_FLOAT_EQ (thumb.getWidth(), (float) image.getWidth() * 30.0f / (float) image.getHeight());
    EXPECT_FLOAT_EQ (thumb.getCentreX(), slider.getPositionOfValue (std::exp (-0.3)));
    EXPECT_FLOAT_EQ (thumb.getCentreY(), 15.0f);

    // A double click returns to exactly 0 dB.
    slider.setValue (0.2);
    // A MouseEvent from the main mouse source with a click count of 2, passed straight to the
    // slider's handler.
    slider.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f,
                                               0.0f, 0.0f, &slider, &slider, juce::Time(), {}, juce::Time(), 2, false));
    EXPECT_EQ (slider.getValue(), std::exp (-0.3));
}

TEST (VUMeter, LabelTakesItsWidthAndTheSliderTheRest)
{
    juce::Component editor;
    juce::Render3DManager manager (editor);
    cmn::VUMeter named (manager, &editor, "INP", juce::Colours::blue);
    cmn::VUMeter unnamed (manager, &editor, {}, juce::Colours::blue);

    const auto& bold = cmn::PluginLookAndFeel::getInstance()->boldFont;
    // The label's width is the bold font's width of its text, rounded up and then widened by a
    // quarter.
    const auto expected = juce::roundToInt (std::ceil (bold.getStringWidthFloat ("INP")) * 1.25f);
    EXPECT_EQ (named.getLabelWidth(), expected);
    EXPECT_EQ (unnamed.getLabelWidth(), 0);

    named.setSize (180, 30);
    unnamed.setSize (180, 30);
    EXPECT_EQ (named.getVolumeSlider().getBounds(), juce::Rectangle<int> (expected, 0, 180 - expected, 30));
    EXPECT_EQ (unnamed.getVolumeSlider().getBounds(), juce::Rectangle<int> (0, 0, 180, 30));

    // Narrower than its label: the slider has no room at all.
    named.setSize (expected / 2, 30);
    EXPECT_EQ (named.getVolumeSlider().getWidth(), 0);
}

namespace
{
/** The fader's bars drawn by JUCE's software renderer into a transparent image. */
juce::Image drawBars (cmn::LevelFader& fader, juce::Rectangle<float> area, int numChannels)
{
    // The image reaches two pixels past the area and starts out transparent ARGB, so whatever the
    // bars cover, fully or partly, shows in the alpha channel.
    juce::Image image (juce::Image::ARGB, (int) area.getRight() + 2, (int) area.getBottom() + 2, true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    fader.drawMeter (g, area, numChannels);
    return image;
}

// The exact colours expected for an unlit segment, the green, yellow and red lit ranges, and the
// overload mark.
const juce::Colour empty (0xff454d55), green (0xff3bd00c), yellow (0xffffce01), red (0xffff3f2b), clip (0xffff0000);
} // namespace

TEST (LevelFaderDrawing, BarsShareTheThicknessWithQuarterGapsOnAPaleBackground)
{
    Fixture f;
    // 2 bars in 14 pixels: 5.09 thick from 1.27 and from 7.64, gaps of 1.27.
    const auto image = drawBars (f.fader, { 0, 0, 100, 14 }, 2);

    // A bar thickness t with gaps of t/4 solves 2t + 3t/4 = 14; rows wholly inside a bar are the
    // unlit colour, rows 1, 6, 7 and 12 are partly covered edges, and rows 0 and 13 lie in the
    // gaps.
    for (int y : { 2, 3, 4, 5, 8, 9, 10, 11 })
        EXPECT_EQ (image.getPixelAt (50, y), empty) << y;
    for (int y : { 0, 13 })
        EXPECT_EQ (image.getPixelAt (50, y).getAlpha(), 0) << y;
    for (int y : { 1, 6, 7, 12 })
    {
        EXPECT_GT (image.getPixelAt (50, y).getAlpha(), 0) << y;
        EXPECT_LT (image.getPixelAt (50, y).getAlpha(), 255) << y;
    }

    // With no channels nothing is drawn.
    EXPECT_EQ (drawBars (f.fader, { 0, 0, 100, 14 }, 0).getPixelAt (50, 4).getAlpha(), 0);
}

TEST (LevelFaderDrawing, LitPartIsCutIntoThirtyTwoColouredSegments)
{
    Fixture f;
    f.measure ({ 0.0f });
    f.ticks (1);

    // A 192-pixel bar: segments of 5 pixels every 6; 0 dB lights 192 x 0.741 - 1 = 141.2 pixels.
    auto image = drawBars (f.fader, { 0, 0, 192, 15 }, 1);
    struct Pixel
    {
        int x;
        juce::Colour colour;
    };
    // 113 lies in the gap after the 19th segment, which spans 108 to 112, and 114 starts the 20th
    // segment, the first yellow one; 142 lies past the 141.2 lit pixels.
    for (const auto p : { Pixel { 0, green }, Pixel { 4, green }, Pixel { 5, empty }, Pixel { 108, green },
                          Pixel { 113, empty }, Pixel { 114, yellow }, Pixel { 140, yellow }, Pixel { 142, empty },
                          Pixel { 191, empty } })
        EXPECT_EQ (image.getPixelAt (p.x, 7), p.colour) << p.x;

    // +6 dB fills the bar: red from the 26th segment on, and the overload marks the bar's far end.
    f.measure ({ 6.1f });
    f.ticks (1);
    image = drawBars (f.fader, { 0, 0, 192, 15 }, 1);
    // 150 = 25 x 6 starts the 26th segment; the overload mark covers 188 to 191, the end of the
    // last segment and the gap after it.
    for (const auto p : { Pixel { 149, empty }, Pixel { 150, red }, Pixel { 186, red }, Pixel { 187, red },
                          Pixel { 188, clip }, Pixel { 191, clip } })
        EXPECT_EQ (image.getPixelAt (p.x, 7), p.colour) << p.x;
}

TEST (LevelFaderDrawing, VerticalBarsStandSideBySideAndLightFromTheBottom)
{
    Fixture f;
    f.fader.getVolumeSlider().setSliderStyle (juce::Slider::LinearVertical);
    f.fader.setSize (30, 200);
    f.measure ({ 0.0f, -100.0f });
    f.ticks (1);

    // 2 bars across 15 pixels: 5.45 thick from 1.36 and from 8.18. 0 dB lights the bottom 142.2 pixels.
    const auto image = drawBars (f.fader, { 0, 0, 15, 192 }, 2);
    // The bars light upward from y 191: the first segment covers 191 to 187 and 186 is its gap;
    // the lit part ends near 192 - 142.2 = 49.8, so 52 is lit yellow and 48 is not. Column 11 lies
    // in the second bar, whose -100 dB channel is unlit, and column 7 lies in the gap from 6.82 to
    // 8.18.
    EXPECT_EQ (image.getPixelAt (4, 191), green);
    EXPECT_EQ (image.getPixelAt (4, 186), empty);
    EXPECT_EQ (image.getPixelAt (4, 52), yellow);
    EXPECT_EQ (image.getPixelAt (4, 48), empty);
    EXPECT_EQ (image.getPixelAt (11, 191), empty);
    EXPECT_EQ (image.getPixelAt (7, 191).getAlpha(), 0);
}
