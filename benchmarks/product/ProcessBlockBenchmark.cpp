// processBlock at 48 kHz stereo, in nanoseconds per stereo sample, for the product's circuit and
// for the plain scalar circuit, and for the product with its metering on (both level measurers read
// by a meter, both spectrum analysers made by an open editor) and off; the ratios of each pair are
// printed at the end of the run.
#include "PlainAmplifierCircuit.h"
#include "product/FathomrigProcessor.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <algorithm>
#include <map>

namespace
{
const char* const productControls[] = { "drive", "blend", "bass", "middle", "treble", "presence", "overdrive", "level" };

/** The product with its circuit swapped for the plain one. */
class PlainFathomrigProcessor : public FathomrigProcessor
{
public:
    void prepareDSP (double, int) override { plain.reset(); }

    void processDSP (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        plain.processSamples (left, right, left, right, buffer.getNumSamples(), controls);
    }

private:
    PlainAmplifierCircuit plain;
};

template <typename Processor>
void processBlock (benchmark::State& state, bool allAtHundred, bool metering = false)
{
    constexpr double sampleRate = 48000.0;
    const auto blockSize = (int) state.range (0);

    Processor processor;
    if (allAtHundred)
        for (auto* id : productControls)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (100.0f));
        }
    processor.handleUpdateNowIfNeeded();

    // What an open editor adds: a reader on each measurer, and the two analysers with their threads.
    cmn::LevelMeasurer::Client inputMeter, outputMeter;
    if (metering)
    {
        processor.inputMeasurer->addClient (&inputMeter);
        processor.outputMeasurer->addClient (&outputMeter);
        processor.createAnalysers (false);
    }

    processor.prepareToPlay (sampleRate, blockSize);

    // A bass note with some upper harmonics at about -6 dBFS.
    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    auto nextInput = [&]
    {
        for (int i = 0; i < blockSize; ++i, ++position)
        {
            const auto phase = juce::MathConstants<double>::twoPi * 55.0 * position / sampleRate;
            const auto v = (float) (0.4 * std::sin (phase) + 0.1 * std::sin (3.0 * phase));
            input.setSample (0, i, v);
            input.setSample (1, i, 0.9f * v);
        }
        position %= (int) sampleRate;
    };

    // Past the fade-in, so that every block runs the whole circuit.
    for (int i = 0; i < (int) sampleRate / blockSize + 1; ++i)
    {
        nextInput();
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Seconds per stereo sample; shown as "ns" by the console.
    state.counters["per_stereo_sample"] = benchmark::Counter (
        (double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    if (metering)
    {
        processor.destroyAnalysers();
        processor.inputMeasurer->removeClient (&inputMeter);
        processor.outputMeasurer->removeClient (&outputMeter);
    }
}

/** Prints the runs as usual and keeps their times for the ratio table. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // The fastest repetition stands for the code; slower ones measure the machine's other load.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                nsPerSample[run.run_name.function_name + "/" + run.run_name.args] = run.counters.at ("per_stereo_sample").value * 1.0e9;
    }

    void printRatios() const
    {
        std::printf ("\nFastest of the repetitions, ns per stereo sample:\n%-28s %12s %12s %8s\n", "settings/block", "circuit", "plain", "ratio");
        printPairs ("circuit/", "plain/", false);
        std::printf ("\n%-28s %12s %12s %8s\n", "block", "metering on", "off", "on/off");
        printPairs ("metering_on/", "metering_off/", true);
    }

    /** Each run named with the first prefix against the run of the same settings with the second. */
    void printPairs (const std::string& first, const std::string& second, bool firstOverSecond) const
    {
        for (const auto& [name, time] : nsPerSample)
        {
            if (name.rfind (first, 0) != 0)
                continue;
            const auto rest = name.substr (first.size());
            const auto other = nsPerSample.find (second + rest);
            if (other != nsPerSample.end())
                std::printf ("%-28s %12.1f %12.1f %8.2f\n", rest.c_str(), time, other->second,
                             firstOverSecond ? time / other->second : other->second / time);
        }
    }

private:
    std::map<std::string, double> nsPerSample;
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    auto configure = [] (benchmark::internal::Benchmark* b)
    {
        b->Arg (32)->Arg (128)->Arg (512)->Repetitions (5)->ReportAggregatesOnly (true)
            ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });
    };

    for (auto allAtHundred : { false, true })
    {
        const std::string settings = allAtHundred ? "all_100" : "defaults";
        benchmark::RegisterBenchmark (("circuit/" + settings).c_str(),
                                      [=] (benchmark::State& s) { processBlock<FathomrigProcessor> (s, allAtHundred); })
            ->Apply (configure);
        benchmark::RegisterBenchmark (("plain/" + settings).c_str(),
                                      [=] (benchmark::State& s) { processBlock<PlainFathomrigProcessor> (s, allAtHundred); })
            ->Apply (configure);
    }

    for (auto metering : { false, true })
        benchmark::RegisterBenchmark (metering ? "metering_on" : "metering_off",
                                      [=] (benchmark::State& s) { processBlock<FathomrigProcessor> (s, false, metering); })
            ->Apply (configure);

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
