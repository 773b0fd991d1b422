#include "TestProcessor.h"
#include "support/LargestStep.h"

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

    /** Records how many blocks the product had processed when it was told to resume. */
    void resumeDSP() override { resumedAfter.push_back (processCount); }

    void setBypass (bool on) { param ("bypass").setValueNotifyingHost (on ? 1.0f : 0.0f); }
    float levelGain (const char* id) { return getSmoother (id)->getTargetValue(); }
    const float* dryStorage() const { return dryBuffer.getReadPointer (0); }

    bool denormalsFlushed = true;
    std::vector<int> resumedAfter;
};

/** A bass note: 110 Hz at 0.5. */
float note (int i, double sampleRate)
{
    return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / sampleRate));
}

/** Plays the note from 0 to length in stereo blocks of the size, switching bypass before the block
    that holds each change's sample, as a host does; channel 0 of the output. */
std::vector<float> playNote (NegatingProcessor& processor, double sampleRate, int blockSize, int length,
                             const std::vector<std::pair<int, bool>>& bypassChanges)
{
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blockSize)
    {
        const auto n = std::min (blockSize, length - start);
        for (const auto& [sample, on] : bypassChanges)
            if (sample >= start && sample < start + n)
                processor.setBypass (on);
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, note (start + i, sampleRate));
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    return out;
}

} // namespace

TEST (BlockProcessing, TheProductFadesInWithoutAStepAfterPrepareAndAfterBypassAtAnyBlockSize)
{
    // The note played from prepareToPlay on, bypass switched on at 0.25 s and off at 0.5 s. The
    // product negates, so the crossfade passes through silence, and every step it takes shows.
    for (const auto sampleRate : { 44100, 96000 })
        for (const auto blockSize : { 32, 480, 1024, 4096 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, blocks of " + juce::String (blockSize));
            NegatingProcessor processor;
            processor.prepareToPlay (sampleRate, blockSize);
            const auto gIn = processor.levelGain ("in_level"), gOut = processor.levelGain ("out_level");
            auto dry = [&] (int i) { return note (i, sampleRate) * gIn * gOut; };

            const int length = sampleRate, bypassOn = sampleRate / 4, bypassOff = sampleRate / 2;
            // Changes are heard from the start of the block that carries them.
            const int onBlock = bypassOn / blockSize * blockSize, offBlock = bypassOff / blockSize * blockSize;
            const int fadeTime = sampleRate * 75 / 1000, millisecond = sampleRate / 1000;

            const auto out = playNote (processor, sampleRate, blockSize, length,
                                       { { bypassOn, true }, { bypassOff, false } });
            EXPECT_TRUE (processor.denormalsFlushed);

            // Nothing steps further than the product's own output does, with a little room.
            std::vector<float> wet;
            for (int i = 0; i < length; ++i)
                wet.push_back (-dry (i));
            EXPECT_LE (test_support::largestStep (out, 0, out.size()),
                       1.05f * test_support::largestStep (wet, 0, wet.size()));

            // Each fade-in: the input before it, the product's output alone from 75 ms on.
            for (const auto fadeStart : { 0, offBlock })
            {
                SCOPED_TRACE ("fade from " + juce::String (fadeStart));
                for (int i = fadeStart > 0 ? onBlock + fadeTime : 0; i < fadeStart; ++i)
                    ASSERT_EQ (out[(size_t) i], dry (i)) << i;
                const auto justBefore = (size_t) (fadeStart + fadeTime - millisecond);
                EXPECT_NE (out[justBefore], wet[justBefore]) << "the fade takes 75 ms";
                for (int i = fadeStart + fadeTime; i < (fadeStart == 0 ? onBlock : length); ++i)
                    ASSERT_EQ (out[(size_t) i], wet[(size_t) i]) << i;
            }

            // The product runs in exactly the blocks that mix in its output, and is told to resume
            // once: before the block that switches bypass off.
            int blocksWithProduct = 0, beforeOff = 0;
            for (int start = 0; start < length; start += blockSize)
            {
                bool mixed = false;
                for (int i = start; i < std::min (start + blockSize, length); ++i)
                    mixed = mixed || out[(size_t) i] != dry (i);
                blocksWithProduct += mixed ? 1 : 0;
                beforeOff += mixed && start < offBlock ? 1 : 0;
            }
            EXPECT_EQ (processor.processCount, blocksWithProduct);
            EXPECT_EQ (processor.resumedAfter, std::vector<int> { beforeOff });
        }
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

    // Switched back off: the product runs from the first block, told first to resume.
    EXPECT_TRUE (processor.resumedAfter.empty());
    processor.setBypass (false);
    processOnes (processor, 512, 512);
    EXPECT_EQ (processor.processCount, 8);
    EXPECT_EQ (processor.resumedAfter, std::vector<int> { 7 });

    // On and off again before the fade has ended: the product never fell silent, and is not told
    // to resume.
    processor.setBypass (true);
    processOnes (processor, 1024, 512);
    processor.setBypass (false);
    processOnes (processor, 4096, 512);
    EXPECT_EQ (processor.processCount, 8 + 2 + 8);
    EXPECT_EQ (processor.resumedAfter.size(), 1u);
}

TEST (BlockProcessing, VaryingBlockSizesSoundAsSingleSamplesDoAndKeepTheDryStorage)
{
    // Through the fade-in, which mixes the dry copy of each block: blocks of 512, 17 and 1024
    // samples in turn against the same input one sample at a time.
    NegatingProcessor varying, single;
    varying.prepareToPlay (44100.0, 1024);
    single.prepareToPlay (44100.0, 1024);
    const auto* storage = varying.dryStorage();

    juce::MidiBuffer midi;
    auto play = [&midi] (NegatingProcessor& processor, int position, int n)
    {
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, (float) std::sin (0.001 * (position + i) + c));
        processor.processBlock (buffer, midi);
        return buffer;
    };

    int position = 0;
    for (int b = 0; b < 30; ++b)
    {
        const int sizes[] = { 512, 17, 1024 };
        const auto n = sizes[b % 3];
        const auto block = play (varying, position, n);
        ASSERT_EQ (varying.dryStorage(), storage);
        for (int i = 0; i < n; ++i)
        {
            const auto sample = play (single, position + i, 1);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (block.getSample (c, i), sample.getSample (c, 0)) << "block " << b << " sample " << i;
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
