#include "TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** A product that negates its input, so that its share of the crossfade shows in the output. */
class NegatingProcessor : public TestProcessor
{
public:
    NegatingProcessor() { deliverUpdates(); }

    void processDSP (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        TestProcessor::processDSP (buffer, midi);
        denormalsFlushed = denormalsFlushed && juce::FloatVectorOperations::areDenormalsDisabled();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::negate (buffer.getWritePointer (c), buffer.getReadPointer (c),
                                                 buffer.getNumSamples());
    }

    void setBypass (bool on) { param ("bypass").setValueNotifyingHost (on ? 1.0f : 0.0f); }
    float levelGain (const char* id) { return getSmoother (id)->getTargetValue(); }
    const float* dryStorage() const { return dryBuffer.getReadPointer (0); }

    bool denormalsFlushed = true;
};

} // namespace

TEST (BlockProcessing, FadeInTakes3307SamplesAt44100AndStartsWithoutTheProduct)
{
    NegatingProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    const auto dry = 1.0f * processor.levelGain ("in_level") * processor.levelGain ("out_level");
    const auto wet = -1.0f * processor.levelGain ("in_level") * processor.levelGain ("out_level");

    const auto first = processOnes (processor, 512, 512);
    EXPECT_EQ (processor.processCount, 0);
    for (auto v : first)
        ASSERT_NEAR (v, dry, 1.0e-6f);

    const auto rest = processOnes (processor, 4096, 512);
    EXPECT_EQ (processor.processCount, 8);
    EXPECT_TRUE (processor.denormalsFlushed);

    // out = (1 - d) dry + d wet with d = (i + 1) / 3307, exactly wet from the 3307th sample on.
    for (size_t j = 0; j < rest.size(); ++j)
    {
        const auto i = j + 512;
        if (i < 3306)
            ASSERT_NEAR (rest[j], dry + (wet - dry) * (float) (i + 1) / 3307.0f, 1.0e-4f) << i;
        else
            ASSERT_EQ (rest[j], wet) << i;
    }
    EXPECT_NE (rest[3305 - 512], wet);
}

TEST (BlockProcessing, BypassFadesOutWhileTheProductRunsThenStopsCallingIt)
{
    NegatingProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processOnes (processor, 4096, 512);
    const auto dry = 1.0f * processor.levelGain ("in_level") * processor.levelGain ("out_level");

    processor.setBypass (true);
    processor.processCount = 0;
    const auto fading = processOnes (processor, 4096, 512);
    // Blocks starting at 0, 512, ..., 3072 still see some wet share; the eighth is fully dry.
    EXPECT_EQ (processor.processCount, 7);
    EXPECT_NE (fading[3305], dry);
    for (size_t i = 3306; i < fading.size(); ++i)
        ASSERT_EQ (fading[i], dry) << i;

    const auto bypassed = processOnes (processor, 2048, 512);
    EXPECT_EQ (processor.processCount, 7);
    for (auto v : bypassed)
        ASSERT_EQ (v, dry);

    // Switched back on: the first block is still dry, the product runs from the next one.
    processor.setBypass (false);
    processOnes (processor, 512, 512);
    EXPECT_EQ (processor.processCount, 7);
    processOnes (processor, 512, 512);
    EXPECT_EQ (processor.processCount, 8);
}

TEST (BlockProcessing, VaryingBlockSizesLeaveNoStaleSamplesAndKeepTheDryStorage)
{
    NegatingProcessor processor;
    processor.prepareToPlay (44100.0, 1024);
    const auto gIn = processor.levelGain ("in_level"), gOut = processor.levelGain ("out_level");
    const auto* storage = processor.dryStorage();

    // The fade runs across the first blocks, so the output mixes the dry copy of each block.
    cmn::LinearSmoother fade;
    fade.reset ((int) std::floor (44100.0 * 0.075));
    fade.setTargetValue (1.0f);

    juce::MidiBuffer midi;
    int position = 0;
    for (int b = 0; b < 30; ++b)
    {
        const int sizes[] = { 512, 17, 1024 };
        const auto n = sizes[b % 3];
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, (float) std::sin (0.001 * (position + i) + c));

        const auto inputs = buffer;
        const auto productRuns = fade.getCurrentValue() > 0.0f;
        processor.processBlock (buffer, midi);
        ASSERT_EQ (processor.dryStorage(), storage);

        for (int i = 0; i < n; ++i)
        {
            const auto d = fade.getNextValue();
            for (int c = 0; c < 2; ++c)
            {
                const auto x = inputs.getSample (c, i) * gIn;
                const auto expected = ((1.0f - d) * x + d * (productRuns ? -x : x)) * gOut;
                ASSERT_NEAR (buffer.getSample (c, i), expected, 1.0e-6f) << "block " << b << " sample " << i;
            }
        }
        position += n;
    }
}

TEST (BlockProcessing, ABlockLongerThanPreparedPlaysAsPreparedBlocksWouldAndKeepsTheDryStorage)
{
    // JUCE lets a host send more samples than it prepared for.
    NegatingProcessor whole, pieces;
    for (auto* processor : { &whole, &pieces })
    {
        processor->prepareToPlay (44100.0, 256);
        processor->setReal ("in_level", 0.3f);
        processor->deliverUpdates();
    }
    const auto* storage = whole.dryStorage();

    // Across the fade-in and an input-level ramp, both of which run on from block to block.
    EXPECT_EQ (processOnes (whole, 1000, 1000), processOnes (pieces, 1000, 256));
    EXPECT_EQ (whole.processCount, pieces.processCount);
    EXPECT_EQ (whole.dryStorage(), storage);
}

TEST (BlockProcessing, AcceptsMonoAndStereoWithMatchingInput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    NegatingProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}
