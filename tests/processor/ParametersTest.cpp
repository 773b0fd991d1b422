/*
 * Checks the processor's parameters as a host and the audio thread see them: the layout and texts
 * against layoutRows, the level law that turns the two level positions into gains, and how changes
 * travel. A change reaches the audio thread at the next block and ramps linearly over 50 ms. The
 * message thread learns of changes only through deliverUpdates, which fills the processor's
 * updates and lastUpdate maps with one entry per changed parameter. Several tests run blocks of
 * ones through processOnes, so each output sample can be compared directly with the gain applied
 * at that sample.
 */
#include "TestProcessor.h"
#include "MessageLoop.h"
#include <gtest/gtest.h>
#include <thread>

namespace
{
// One expected parameter: its id and display name, its plain range and default, its unit label,
// and the text the parameter gives for its default value.
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* label;
    const char* defaultText;
};

// The host's view of the layout: order, ids, names, ranges, defaults and texts.
const ParameterRow layoutRows[] = {
    { "in_level", "Input", 0, 1, 0.7408182f, "", "0.7408182" },
    { "bypass", "Bypass", 0, 1, 0, "", "Off" },
    { "out_level", "Output", 0, 1, 0.7408182f, "", "0.7408182" },
    { "drive", "Drive", 0, 100, 50, "Drive", "50" },
    { "blend", "Blend", 0, 100, 100, "Blend", "100" },
    { "bass", "Bass", 0, 100, 50, "Bass", "50" },
    { "middle", "Middle", 0, 100, 50, "Middle", "50" },
    { "treble", "Treble", 0, 100, 50, "Treble", "50" },
    { "presence", "Presence", 0, 100, 0, "Presence", "0" },
    { "overdrive", "Overdrive", 0, 100, 50, "Overdrive", "50" },
    { "level", "Level", 0, 100, 50, "Level", "50" },
};
} // namespace

TEST (Parameters, LayoutHasElevenParametersInHostOrder)
{
    TestProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 11);

    for (int i = 0; i < 11; ++i)
    {
        const auto& row = layoutRows[i];
        SCOPED_TRACE (row.id);
        // Every parameter must be ranged, or the range and default checks below could not be made;
        // the assert ends this row instead of dereferencing null.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (64), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, row.minimum);
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, row.maximum);
        // getDefaultValue is normalised to 0..1, so it is mapped back into the plain range first,
        // and drive's row then compares with 50 rather than with a 0..1 value.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), row.defaultText);
    }

    // The two level parameters carry the gain categories a host looks for, and the bypass
    // parameter handed to the host is the very object registered under the id bypass.
    EXPECT_EQ (processor.param ("in_level").getCategory(), juce::AudioProcessorParameter::inputGain);
    EXPECT_EQ (processor.param ("out_level").getCategory(), juce::AudioProcessorParameter::outputGain);
    EXPECT_EQ (processor.getBypassParameter(), &processor.param ("bypass"));
}

TEST (Parameters, TextConversions)
{
    TestProcessor processor;
    auto& bypass = processor.param ("bypass");
    const std::pair<const char*, float> bypassTexts[] = { { "On", 1 }, { "on", 1 }, { "ON", 0 }, { "off", 0 },
                                                          { "yes", 0 }, { "1", 0 }, { "Off", 0 } };
    // Only "On" and "on" give 1; every other text here, "ON", "yes" and "1" among them, gives 0.
    for (auto [text, expected] : bypassTexts)
        EXPECT_EQ (bypass.getValueForText (text), expected) << text;
    EXPECT_EQ (bypass.getText (1.0f, 16), "On");

    // The host sets 33.4: the interval keeps 33, shown without decimals.
    processor.setReal ("level", 33.4f);
    // The interval on level is whole numbers, so 33.4 is stored as 33 and its text has no
    // decimals.
    EXPECT_EQ (processor.real ("level"), 33.0f);
    EXPECT_EQ (processor.param ("level").getCurrentValueAsText(), "33");
    // drive's range is 0 to 100, so the text 72 comes back normalised as 0.72.
    EXPECT_FLOAT_EQ (processor.param ("drive").getValueForText ("72"), 0.72f);
}

TEST (Parameters, LevelLawMapsPositionsToGains)
{
    TestProcessor processor;
    // Pairs of a normalised position and the gain it must give. exp(-0.3) is the default position
    // 0.7408182 of both levels, so the default gain is exactly 1. A position as low as 0.0049
    // already gives silence.
    const std::pair<float, float> rows[] = {
        { 1.0f, 1.9952623f }, { std::exp (-0.3f), 1.0f }, { 0.5f, 0.40444f }, { 0.0049f, 0.0f }, { 0.0f, 0.0f },
    };
    for (auto [position, gain] : rows)
        for (auto id : { "in_level", "out_level" })
            EXPECT_NEAR (processor.toProcessingValue (id, position), gain, 1.0e-5f) << id << " " << position;

    // Here exactly zero is required, not merely a value within the tolerance used by the table.
    EXPECT_EQ (processor.toProcessingValue ("in_level", 0.0049f), 0.0f);
    // Parameters other than the levels pass their plain values through unchanged.
    EXPECT_EQ (processor.toProcessingValue ("drive", 37.0f), 37.0f);
}

TEST (Parameters, ChangesBeforeTheUpdateCoalesce)
{
    TestProcessor processor;
    // The first delivery reports all eleven parameters, so it is cleared before the changes under
    // test.
    processor.deliverUpdates();
    EXPECT_EQ (processor.updates.size(), 11u) << "the first update sets every target";
    processor.updates.clear();

    // Two changes before one delivery must give a single update for drive, and it carries only the
    // latest value, 80.
    processor.setReal ("drive", 70.0f);
    processor.setReal ("drive", 80.0f);
    processor.deliverUpdates();

    EXPECT_EQ (processor.updates.size(), 1u);
    EXPECT_EQ (processor.updates["drive"], 1);
    EXPECT_EQ (processor.lastUpdate["drive"], 80.0f);
}

TEST (Parameters, LevelRampTakesExactlyFiftyMilliseconds)
{
    TestProcessor processor;
    processor.deliverUpdates();
    processor.prepareToPlay (44100.0, 256);
    // 4000 samples of ones are processed first so that the output afterwards reflects only the
    // in_level gain.
    processOnes (processor, 4000); // lets the bypass crossfade settle

    // Position 1 gives a gain above 1, so the first sample of the next block already exceeds the
    // unity gain of the default position.
    processor.param ("in_level").setValueNotifyingHost (1.0f);
    processor.deliverUpdates();
    const auto target = processor.toProcessingValue ("in_level", 1.0f);

    auto out = processOnes (processor, 1000);
    EXPECT_GT (out[0], 1.0f);
    // After 1000 samples the 2205-sample ramp has not finished, so the output is still below the
    // target.
    EXPECT_LT (out[999], target);

    // A new target mid-ramp starts a full ramp from the value reached.
    const auto reached = out[999];
    processor.param ("in_level").setValueNotifyingHost (0.5f);
    processor.deliverUpdates();
    const auto newTarget = processor.toProcessingValue ("in_level", 0.5f);
    // 50 ms at 44100 Hz is 44100 * 0.05 = 2205 samples; the ten extra samples check that the value
    // then stays put.
    out = processOnes (processor, 2205 + 10);
    // The ramp restarts from the value reached and moves one 2205th of the remaining distance each
    // sample, so the first sample is exactly one such step away from it.
    EXPECT_NEAR (out[0], reached + (newTarget - reached) / 2205.0f, 1.0e-6f);
    EXPECT_NE (out[2203], newTarget);
    // The 2205th sample, index 2204, must land exactly on the target, with no rounding error left
    // over.
    EXPECT_EQ (out[2204], newTarget);
    EXPECT_EQ (out[2214], newTarget);
}

TEST (Parameters, PreparingTakesThePresentValuesAtOnce)
{
    // Whether or not the message thread has announced the values yet: the audio does not wait for it.
    for (const auto announcedFirst : { true, false })
    {
        SCOPED_TRACE (announcedFirst);
        TestProcessor processor;
        // The value is set before prepareToPlay; preparing must take it at once, so the block
        // starts at the new gain instead of ramping from the default.
        processor.setReal ("in_level", 1.0f);
        if (announcedFirst)
            processor.deliverUpdates();
        processor.prepareToPlay (44100.0, 256);
        const auto out = processOnes (processor, 256);
        const auto gain = processor.toProcessingValue ("in_level", 1.0f);
        EXPECT_NEAR (out.front(), gain, 1.0e-6f);
        // Both ends of the first block match the gain, so no ramp ran inside it.
        EXPECT_NEAR (out.back(), gain, 1.0e-6f);
    }
}

TEST (Parameters, AChangeFromAnyThreadIsHeardFromTheNextBlockWithoutTheMessageThread)
{
    TestProcessor processor;
    processor.deliverUpdates();
    processor.prepareToPlay (44100.0, 256);
    processOnes (processor, 4000); // lets the bypass crossfade settle
    processor.updates.clear();

    // As host automation on the audio thread: nothing is posted, and the message loop does not run.
    std::thread ([&] { processor.param ("in_level").setValueNotifyingHost (1.0f); }).join();
    // The change above was made on another thread and joined, so it is complete before the block
    // runs, and no message loop runs meanwhile.
    const auto target = processor.toProcessingValue ("in_level", 1.0f);
    const auto out = processOnes (processor, 256);
    // The ramp starts from the unity gain of the default position, so the first sample is one
    // 2205th of the way from 1 to the target.
    EXPECT_NEAR (out[0], 1.0f + (target - 1.0f) / 2205.0f, 1.0e-6f) << "the ramp starts with the block";
    // The audio has already moved, yet the message thread has not heard of the change: updates
    // stays empty until the waiting below.
    EXPECT_TRUE (processor.updates.empty());

    // The message thread hears of it by polling.
    EXPECT_TRUE (waitUntil ([&] { return processor.updates["in_level"] == 1; }));
    // lastUpdate holds the processing value, the gain, rather than the position 1 that was set.
    EXPECT_EQ (processor.lastUpdate["in_level"], target);
    EXPECT_EQ (processor.updates.size(), 1u);
}

TEST (Parameters, SmootherIgnoresTargetsWithinTolerance)
{
    cmn::LinearSmoother smoother;
    // reset (100) makes each ramp 100 steps long, so ten steps leave a countdown of 90.
    smoother.reset (100);
    smoother.setTargetValue (1.0f);
    for (int i = 0; i < 10; ++i)
        smoother.getNextValue();
    EXPECT_EQ (smoother.getCountdown(), 90);

    // A target within approximatelyEqual's tolerance of the current one leaves the running ramp
    // alone. A distinct target, as 0.5 below, restarts the full 100 steps.
    smoother.setTargetValue (std::nextafter (1.0f, 2.0f));
    EXPECT_EQ (smoother.getCountdown(), 90) << "a running ramp is left alone";

    smoother.setTargetValue (0.5f);
    EXPECT_EQ (smoother.getCountdown(), 100);

    // Rows of a, b and whether approximatelyEqual counts them equal. A tiny value counts as equal
    // to 0, and a difference of 1e-7 at 1 is tolerated but 1e-6 is not. Equal infinities match,
    // NaN does not match 1, and infinity is not near 1e38.
    const std::tuple<float, float, bool> rows[] = {
        { 0.0f, 1.0e-39f, true },
        { 1.0f, 1.0f + 1.0e-7f, true },
        { 1.0f, 1.0f + 1.0e-6f, false },
        { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), true },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f, false },
        { std::numeric_limits<float>::infinity(), 1.0e38f, false },
    };
    for (auto [a, b, equal] : rows)
        EXPECT_EQ (cmn::approximatelyEqual (a, b), equal) << a << " " << b;
}
