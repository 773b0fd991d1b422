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

void setControls (FathomrigProcessor& processor, const std::vector<Control>& controls)
{
    for (const auto& c : controls)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value));
    }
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
/** What a damaged and a clean processor played: from the block after the damaged one on, and
    whether every sample either played was finite. */
struct Played
{
    std::vector<float> afterBadBlock[2];
    bool allFinite = true;
};

/** Plays numBlocks blocks through two processors with the same controls; in the fourth block the
    damaged one (0) and the clean one (1) get what spoil makes of their input. */
Played playDamagedAndClean (const std::vector<Control>& controls, int numBlocks,
                            const std::function<void (juce::AudioBuffer<float>&, bool clean)>& spoil)
{
    constexpr int badBlock = 3;
    Played played;
    for (const bool clean : { false, true })
    {
        FathomrigProcessor processor;
        setControls (processor, controls);
        processor.prepareToPlay (44100.0, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto& out = played.afterBadBlock[clean ? 1 : 0];
        for (int block = 0; block < numBlocks; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, inputAt (c, block * blockSize + i));
            if (block == badBlock)
                spoil (buffer, clean);
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
            {
                for (int i = 0; i < blockSize; ++i)
                    played.allFinite = played.allFinite && std::isfinite (buffer.getSample (c, i));
                if (block > badBlock)
                    out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
            }
        }
    }
    return played;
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

    // The same controls by name, straight into the plain circuit, which the processor calls from
    // its first block; after the 3307-sample fade-in the output is the circuit's alone.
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
    plain.processSamples (left.data(), right.data(), left.data(), right.data(), (int) n, controls.get());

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
        p->prepareToPlay (44100.0, blockSize);

    const auto reference = run (stereo, 2, { 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256 });
    EXPECT_EQ (run (mono, 1, { 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256 })[0], reference[0]);
    EXPECT_EQ (run (withEmptyBlock, 2, { 256, 256, 256, 256, 256, 256, 256, 256, 0, 256, 256, 256, 256, 256, 256, 256, 256 }),
               reference);
}

TEST (FathomrigProcessor, ABadSampleLeavesNoTrace)
{
    // One damaged sample against the sample the processor should take it for. Channel 0 gets it,
    // in the middle of the fourth block; from the next block on both outputs must be the same.
    struct Row
    {
        const char* name;
        float bad, standsFor;
    };
    const Row rows[] {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { "+inf", std::numeric_limits<float>::infinity(), 0.0f },
        { "-inf", -std::numeric_limits<float>::infinity(), 0.0f },
        { "1e30", 1e30f, 1.0f },
        { "-1e30", -1e30f, -1.0f },
    };
    const std::initializer_list<Control> settings[] {
        {},
        { { "drive", 100 }, { "blend", 70 }, { "bass", 100 }, { "middle", 90 }, { "treble", 80 }, { "presence", 60 },
          { "overdrive", 100 }, { "level", 70 } },
    };
    constexpr int numBlocks = 60; // a little over 0.3 s at 44.1 kHz

    for (const auto& setting : settings)
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            const auto played = playDamagedAndClean (setting, numBlocks, [&] (juce::AudioBuffer<float>& buffer, bool clean)
                                                     { buffer.setSample (0, blockSize / 2, clean ? row.standsFor : row.bad); });
            EXPECT_TRUE (played.allFinite);
            EXPECT_EQ (played.afterBadBlock[0], played.afterBadBlock[1]);
        }
}

TEST (FathomrigProcessor, ExtremeInputAtEveryControlExtremeStaysFiniteAndLeavesNoTrace)
{
    // A block of extreme input against a block of what the processor should take it for: samples
    // that are not numbers count as silence, as do denormals, and the circuit clamps what it is
    // driven with to full scale. Every output sample must be finite, and from the next block on
    // both outputs must be the same.
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    struct Input
    {
        const char* name;
        float high, low, standsForHigh, standsForLow; // a square wave between these
    };
    const Input inputs[] {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f },
        { "infinities", infinity, -infinity, 0.0f, 0.0f },
        { "1e30", 1e30f, -1e30f, 1.0f, -1.0f },
        { "denormals", 1e-40f, -std::numeric_limits<float>::denorm_min(), 0.0f, 0.0f },
        { "full scale", 1.0f, -1.0f, 1.0f, -1.0f },
    };

    std::vector<std::pair<juce::String, std::vector<Control>>> settings { { "defaults", {} },
                                                                         { "bypassed", { { "bypass", 1 } } } };
    for (const auto* id : { "drive", "blend", "bass", "middle", "treble", "presence", "overdrive", "level" })
        for (const float value : { 0.0f, 100.0f })
            settings.push_back ({ juce::String (id) + " " + juce::String (value), { { id, value } } });
    for (const auto* id : { "in_level", "out_level" })
        for (const float value : { 0.0f, 1.0f })
            settings.push_back ({ juce::String (id) + " " + juce::String (value), { { id, value } } });
    settings.push_back ({ "everything at its top", { { "in_level", 1 }, { "out_level", 1 }, { "drive", 100 }, { "blend", 0 },
                                                     { "bass", 100 }, { "middle", 100 }, { "treble", 100 }, { "presence", 100 },
                                                     { "overdrive", 100 }, { "level", 100 } } });
    settings.push_back ({ "everything at its top, bypassed", settings.back().second });
    settings.back().second.push_back ({ "bypass", 1 });

    for (const auto& [settingName, setting] : settings)
        for (const auto& input : inputs)
        {
            SCOPED_TRACE (settingName + ", " + input.name);
            const auto played = playDamagedAndClean (setting, 12, [&] (juce::AudioBuffer<float>& buffer, bool clean)
            {
                // The channels in opposite phase.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto high = ((i / 16) % 2 == 0) == (c == 0);
                        buffer.setSample (c, i, clean ? (high ? input.standsForHigh : input.standsForLow)
                                                      : (high ? input.high : input.low));
                    }
            });
            EXPECT_TRUE (played.allFinite);
            EXPECT_EQ (played.afterBadBlock[0], played.afterBadBlock[1]);
        }
}
