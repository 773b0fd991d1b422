// processBlock at 48 kHz stereo, in nanoseconds per stereo sample, for the product's circuit and
// for the plain scalar circuit; and the audio thread's own cost with the product's metering on (both
// level measurers read by a meter, both spectrum analysers made by an open editor) against off.
//
// The metering pair is timed by the CPU time of the processing thread alone (the analysers' FFT work
// on their own threads is not in it), the two sides alternating batch by batch, each batch one
// analyser frame long. When the program may use more than one CPU, the processing thread keeps the
// first and the analysers' threads get the others, as in a host. The metered side is fed no faster
// than real time, as a device feeds a host (the analysers sleep until their next frame is due, and
// only audio that comes faster wakes them), and after each batch the analysers take their frame, so
// no block is dropped.
//
// Instruction counts, which a loaded machine does not disturb: scripts/callgrind-metering.sh.
#include "PlainAmplifierCircuit.h"
#include "product/FathomrigProcessor.h"

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

namespace
{
const char* const productControls[] = { "drive", "blend", "bass", "middle", "treble", "presence", "overdrive", "level" };

/** The product with its circuit swapped for the plain one. */
class PlainFathomrigProcessor : public FathomrigProcessor
{
public:
    void prepareDSP (double, int) override { plain.reset(); }
    void resumeDSP() override { plain.reset(); }

    void processDSP (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        plain.processSamples (left, right, left, right, buffer.getNumSamples(), controls);
    }

private:
    PlainAmplifierCircuit plain;
};

/** A bass note with some upper harmonics at about -6 dBFS, one second of it, stereo. */
juce::AudioBuffer<float> makeBassNote (double sampleRate)
{
    juce::AudioBuffer<float> note (2, (int) sampleRate);
    for (int i = 0; i < note.getNumSamples(); ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * 55.0 * i / sampleRate;
        const auto v = (float) (0.4 * std::sin (phase) + 0.1 * std::sin (3.0 * phase));
        note.setSample (0, i, v);
        note.setSample (1, i, 0.9f * v);
    }
    return note;
}

template <typename Processor>
void processBlock (benchmark::State& state, bool allAtHundred)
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
    processor.prepareToPlay (sampleRate, blockSize);

    const auto note = makeBassNote (sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    auto nextBlock = [&]
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, note, c, position, blockSize);
        position = (position + blockSize) % (note.getNumSamples() - blockSize);
    };

    // Past the fade-in, so that every block runs the whole circuit.
    for (int i = 0; i < (int) sampleRate / blockSize + 1; ++i)
    {
        nextBlock();
        processor.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        nextBlock();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Seconds per stereo sample; shown as "ns" by the console.
    state.counters["per_stereo_sample"] = benchmark::Counter (
        (double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

//==============================================================================
/** The product, with a look at its analysers for the benchmark. */
class AnalysedProcessor : public FathomrigProcessor
{
public:
    /** True while an analyser has a whole frame that its thread has not taken yet. */
    bool analysersBehind() const
    {
        for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
            if (analyser != nullptr && analyser->getNumSamplesAvailable() >= analyser->getFftSize())
                return true;
        return false;
    }

    /** The CPUs the analysers' threads run on from their next start. */
    void setAnalyserAffinity (juce::uint32 mask)
    {
        for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
            if (analyser != nullptr)
                analyser->setAffinityMask (mask);
    }
};

// Out of line and kept apart (no identical-code folding), so that callgrind can count each side on its own.
__attribute__ ((noipa)) void processMetered (juce::AudioProcessor& p, juce::AudioBuffer<float>& b, juce::MidiBuffer& m)
{
    p.processBlock (b, m);
}

__attribute__ ((noipa)) void processUnmetered (juce::AudioProcessor& p, juce::AudioBuffer<float>& b, juce::MidiBuffer& m)
{
    p.processBlock (b, m);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** The CPUs this program may use, as a mask of the first 32. */
juce::uint32 allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    sched_getaffinity (0, sizeof (set), &set);
    juce::uint32 mask = 0;
    for (int cpu = 0; cpu < 32; ++cpu)
        if (CPU_ISSET (cpu, &set))
            mask |= 1u << cpu;
    return mask;
}

struct MeteringResult
{
    double onNs = 0.0, offNs = 0.0, ratio = 0.0, ratioLow = 0.0, ratioHigh = 0.0;
    int rounds = 0;
    bool analysersApart = false;
};

std::map<int, MeteringResult> meteringResults;

double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    return values[(size_t) std::lround (p * (double) (values.size() - 1))];
}

/** Each iteration: one batch with metering on and one without, in alternating order; the medians
    over all iterations per stereo sample, and their ratio with the spread of the ratio per round. */
void meteringPair (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const auto blockSize = (int) state.range (0);
    // One analyser frame (half of 4096 new samples) a batch: each batch completes one frame.
    const auto blocksPerBatch = juce::jmax (1, 2048 / blockSize);

    // The calling thread is the audio thread; the analysers' threads run elsewhere when they can.
    const auto cpus = allowedCpus();
    const auto audioCpu = cpus & (~cpus + 1);
    const auto analyserCpus = cpus & ~audioCpu;
    juce::Thread::setCurrentThreadAffinityMask (audioCpu);

    AnalysedProcessor on;
    FathomrigProcessor off;
    cmn::LevelMeasurer::Client inputMeter, outputMeter;
    on.inputMeasurer->addClient (&inputMeter);
    on.outputMeasurer->addClient (&outputMeter);
    on.createAnalysers (false);
    on.setAnalyserAffinity (analyserCpus != 0 ? analyserCpus : audioCpu);

    for (auto* p : { (FathomrigProcessor*) &on, &off })
        p->prepareToPlay (sampleRate, blockSize);

    const auto note = makeBassNote (sampleRate);
    std::vector<juce::AudioBuffer<float>> blocks ((size_t) blocksPerBatch, juce::AudioBuffer<float> (2, blockSize));
    juce::MidiBuffer midi;
    int positions[2] = { 0, 0 };
    const auto batchDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
        std::chrono::duration<double> (blockSize * blocksPerBatch / sampleRate));
    auto nextRound = std::chrono::steady_clock::now();

    // A round of one batch each no sooner than a batch's time in real time after the last (untimed),
    // so that the metered side is fed as a device feeds it. Both sides of a round follow the wait in
    // turn; spinning, not yielding, keeps other programs from running here and leaving the caches cold.
    auto waitForTheNextRound = [&]
    {
        while (std::chrono::steady_clock::now() < nextRound)
            __builtin_ia32_pause();
        nextRound = std::chrono::steady_clock::now() + batchDuration;
    };

    // Seconds of the calling thread's CPU time for one batch of one side; the clock is read once a
    // batch, so that its own cost hardly counts.
    auto batch = [&] (bool metered)
    {
        auto& position = positions[metered ? 1 : 0];
        for (auto& block : blocks)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, note, c, position, blockSize);
            position = (position + blockSize) % (note.getNumSamples() - blockSize);
        }

        const auto start = threadCpuSeconds();
        for (auto& block : blocks)
        {
            if (metered)
                processMetered (on, block, midi);
            else
                processUnmetered (off, block, midi);
        }
        const auto seconds = threadCpuSeconds() - start;

        // The analysers take their frame meanwhile, as in real time; this is not timed.
        while (metered && on.analysersBehind())
            __builtin_ia32_pause();
        return seconds;
    };

    // Past the fade-in on both sides.
    for (int i = 0; i < (int) sampleRate / (blockSize * blocksPerBatch) + 1; ++i)
    {
        waitForTheNextRound();
        batch (true);
        batch (false);
    }

    std::vector<double> onTimes, offTimes, ratios;
    for (auto _ : state)
    {
        const auto onFirst = (onTimes.size() % 2) == 0;
        waitForTheNextRound();
        const auto first = batch (onFirst);
        const auto second = batch (! onFirst);
        const auto onSeconds = onFirst ? first : second, offSeconds = onFirst ? second : first;
        state.SetIterationTime (onSeconds + offSeconds);
        onTimes.push_back (onSeconds);
        offTimes.push_back (offSeconds);
        ratios.push_back (onSeconds / offSeconds);
    }

    on.destroyAnalysers();
    on.inputMeasurer->removeClient (&inputMeter);
    on.outputMeasurer->removeClient (&outputMeter);
    juce::Thread::setCurrentThreadAffinityMask (cpus);

    const auto samples = (double) (blockSize * blocksPerBatch);
    auto& result = meteringResults[blockSize];
    result.onNs = percentile (onTimes, 0.5) / samples * 1.0e9;
    result.offNs = percentile (offTimes, 0.5) / samples * 1.0e9;
    result.ratio = result.onNs / result.offNs;
    result.ratioLow = percentile (ratios, 0.25);
    result.ratioHigh = percentile (ratios, 0.75);
    result.rounds = (int) ratios.size();
    result.analysersApart = analyserCpus != 0;
    state.counters["on_ns"] = result.onNs;
    state.counters["off_ns"] = result.offNs;
    state.counters["on/off"] = result.ratio;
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
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" && run.counters.count ("per_stereo_sample") != 0)
                nsPerSample[run.run_name.function_name + "/" + run.run_name.args] = run.counters.at ("per_stereo_sample").value * 1.0e9;
    }

    void printRatios() const
    {
        std::printf ("\nFastest of the repetitions, ns per stereo sample:\n%-28s %12s %12s %8s\n", "settings/block", "circuit", "plain", "ratio");
        printPairs ("circuit/", "plain/");

        if (meteringResults.empty())
            return;
        std::printf ("\nAudio thread CPU time, median ns per stereo sample of the last repetition:\n%-8s %12s %12s %8s %18s %8s\n",
                     "block", "metering on", "off", "on/off", "per round 25-75%", "rounds");
        for (const auto& [block, r] : meteringResults)
            std::printf ("%-8d %12.2f %12.2f %8.3f %8.3f - %-7.3f %8d\n", block, r.onNs, r.offNs, r.ratio, r.ratioLow,
                         r.ratioHigh, r.rounds);
        std::printf ("Analysers' threads %s.\n", meteringResults.begin()->second.analysersApart
                                                      ? "on the other allowed CPUs"
                                                      : "on the audio thread's only CPU");
    }

    /** Each run named with the first prefix against the run of the same settings with the second. */
    void printPairs (const std::string& first, const std::string& second) const
    {
        for (const auto& [name, time] : nsPerSample)
        {
            if (name.rfind (first, 0) != 0)
                continue;
            const auto rest = name.substr (first.size());
            const auto other = nsPerSample.find (second + rest);
            if (other != nsPerSample.end())
                std::printf ("%-28s %12.1f %12.1f %8.2f\n", rest.c_str(), time, other->second, other->second / time);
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

    benchmark::RegisterBenchmark ("metering", meteringPair)
        ->Arg (32)->Arg (128)->Arg (512)->Iterations (500)->UseManualTime()->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
