#include "TestControls.h"
#include "benchmarks/product/PlainAmplifierCircuit.h"
#include "product/FathomrigProcessor.h"

#include <gtest/gtest.h>

namespace
{
constexpr int blockSize = 256;

struct Control
{
    const char* id;
    float value;
};

void setControls (FathomrigProcessor& processor, std::initializer_list<Control> controls)
{
    for (const auto& c : controls)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value));
    }
    processor.handleUpdateNowIfNeeded();
}

float inputAt (int channel, int i)
{
    return (float) (0.6 * std::sin (0.013 * i + channel) + 0.1 * std::sin (0.31 * i));
}

/** Runs blocks of the given sizes through processBlock and returns each channel's output. */
std::vector<std::vector<float>> run (FathomrigProcessor& processor, int numChannels, std::initializer_list<int> sizes)
{
    std::vector<std::vector<float>> out ((size_t) numChannels);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto n : sizes)
    {
        juce::AudioBuffer<float> buffer (numChannels, n);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, inputAt (c, position + i));
        processor.processBlock (buffer, midi);
        for (int c = 0; c < numChannels; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
        position += n;
    }
    return out;
}
} // namespace

TEST (FathomrigProcessor, RunsTheCircuitOnItsOwnControls)
{
    const juce::ScopedNoDenormals noDenormals;
    FathomrigProcessor processor;
    setControls (processor, { { "drive", 70 }, { "blend", 80 }, { "bass", 30 }, { "middle", 60 },
                              { "treble", 40 }, { "presence", 20 }, { "overdrive", 25 }, { "level", 55 } });
    processor.prepareToPlay (44100.0, blockSize);
    const auto out = run (processor, 2, { 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256 });

    // The same controls by name, straight into the plain circuit, which the processor first calls
    // in its second block; after the 3307-sample fade-in the output is the circuit's alone.
    TestControls controls ({ 70, 80, 30, 60, 40, 20, 25, 55 });
    PlainAmplifierCircuit plain;
    const auto gIn = processor.getSmoother ("in_level")->getTargetValue();
    const auto gOut = processor.getSmoother ("out_level")->getTargetValue();

    const auto n = out[0].size();
    std::vector<float> left (n), right (n);
    for (size_t i = 0; i < n; ++i)
    {
        left[i] = inputAt (0, (int) i) * gIn;
        right[i] = inputAt (1, (int) i) * gIn;
    }
    plain.processSamples (left.data() + blockSize, right.data() + blockSize, left.data() + blockSize,
                          right.data() + blockSize, (int) n - blockSize, controls.get());

    // Two roundings to float (the circuit's and the output level's) separate the two.
    const auto tolerance = 2.0f * (std::nextafter (1.0f, 2.0f) - 1.0f);
    for (size_t i = 3307; i < n; ++i)
    {
        ASSERT_NEAR (out[0][i], left[i] * gOut, tolerance) << i;
        ASSERT_NEAR (out[1][i], right[i] * gOut, tolerance) << i;
    }
}

TEST (FathomrigProcessor, MonoAndEmptyBlocksLeaveTheLeftChannelAsInStereo)
{
    const juce::ScopedNoDenormals noDenormals;
    FathomrigProcessor stereo, mono, withEmptyBlock;
    for (auto* p : { &stereo, &mono, &withEmptyBlock })
    {
        p->handleUpdateNowIfNeeded();
        p->prepareToPlay (44100.0, blockSize);
    }

    const auto reference = run (stereo, 2, { 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256 });
    EXPECT_EQ (run (mono, 1, { 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256 })[0], reference[0]);
    EXPECT_EQ (run (withEmptyBlock, 2, { 256, 256, 256, 256, 256, 256, 256, 256, 0, 256, 256, 256, 256, 256, 256, 256, 256 }),
               reference);
}
