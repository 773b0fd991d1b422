// Scanning preset folders of 100, 1,000 and 10,000 presets (list and menu) as an editor opens,
// following a folder of 10,000 presets when nothing in it changed and after another program wrote
// one preset, loading one preset, and processBlock with and without presets being loaded on
// another thread. Prints at the end how the scan grows with the folder and how the blocks fared.
#include "cmn/presets/PluginPresetCombo.h"
#include "cmn/presets/PluginPresetManager.h"
#include "product/FathomrigProcessor.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace
{
/** A folder of n presets, half of them factory presets and half user presets, made once per size
    and removed when the program ends. */
struct PresetFolders
{
    ~PresetFolders()
    {
        for (auto& [n, folder] : folders)
            folder.deleteRecursively();
    }

    juce::File get (int n)
    {
        auto& folder = folders[n];
        if (folder == juce::File())
        {
            folder = juce::File::createTempFile ("fathomrig-presets-" + juce::String (n));
            for (int i = 0; i < n; ++i)
            {
                const auto name = "Preset " + juce::String (i);
                const auto file = folder.getChildFile ((i % 2 == 0 ? "" : "User/") + name + ".fmrg_preset");
                file.getParentDirectory().createDirectory();
                juce::XmlElement element ("Korvane-Fathomrig");
                element.setAttribute ("uid", cmn::PluginPresetManager::makePresetUid (file.getFullPathName()));
                element.setAttribute ("preset_name", name);
                for (auto* id : { "in_level", "bypass", "out_level", "drive", "blend", "bass", "middle", "treble",
                                  "presence", "overdrive", "level" })
                    element.setAttribute (id, (double) ((i * 7 + (int) juce::String (id).hashCode()) % 100) / 100.0);
                element.writeTo (file);
            }
        }
        return folder;
    }

    std::map<int, juce::File> folders;
};

PresetFolders presetFolders;

/** An editor opening: a new preset manager reads the whole folder. */
void scanFolder (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    const auto folder = presetFolders.get (n);
    FathomrigProcessor processor;
    cmn::PluginPresetCombo combo (nullptr);
    int listed = 0;

    for (auto _ : state)
    {
        cmn::PluginPresetManager manager (processor, &combo, folder);
        listed = manager.getItemCount();
    }

    if (listed != n + 1)
        state.SkipWithError ("not every preset was listed");
    state.SetItemsProcessed (state.iterations() * n);
}

/** The look at the folder before the menu opens or an arrow steps: with nothing changed (range 0),
    and after another program wrote one preset (range 1), which reads the folder again. */
void followFolder (benchmark::State& state)
{
    const bool oneWritten = state.range (0) != 0;
    constexpr int n = 10000;
    const auto folder = presetFolders.get (n);
    // Files written a moment before a scan are read again at the next look whatever their stamps say.
    juce::Thread::sleep (cmn::PluginPresetManager::settleMs + 100);
    FathomrigProcessor processor;
    cmn::PluginPresetCombo combo (nullptr);
    cmn::PluginPresetManager manager (processor, &combo, folder);
    const auto written = folder.getChildFile ("User/Preset 4999.fmrg_preset");
    const auto contents = written.loadFileAsString();

    bool followed = false;
    for (auto _ : state)
    {
        if (oneWritten)
        {
            state.PauseTiming();
            written.replaceWithText (contents);
            state.ResumeTiming();
        }
        followed = manager.followPresetFolder();
    }

    if (followed != oneWritten)
        state.SkipWithError (oneWritten ? "the change was not seen" : "the folder was read again unchanged");
}

void loadPreset (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    FathomrigProcessor processor;
    cmn::PluginPresetCombo combo (nullptr);
    cmn::PluginPresetManager manager (processor, &combo, presetFolders.get (n));

    int id = 2;
    for (auto _ : state)
    {
        manager.loadPreset (id);
        id = id == manager.getItemCount() ? 2 : id + 1;
    }
}

/** processBlock on this thread while another thread loads presets over and over (or does
    nothing): the mean block time and the slowest 0.1 % and the slowest block. */
void processWhileLoading (benchmark::State& state)
{
    const bool loading = state.range (0) != 0;
    constexpr int blockSize = 256;
    FathomrigProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    cmn::PluginPresetManager manager (processor, nullptr, presetFolders.get (100));

    std::atomic<bool> stop { false };
    std::atomic<long> loads { 0 };
    std::thread loader ([&]
    {
        for (int id = 2; ! stop; id = id == manager.getItemCount() ? 2 : id + 1)
            if (loading && manager.loadPreset (id))
                ++loads;
    });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> micros;
    micros.reserve ((size_t) state.max_iterations);
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.01 * i));
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        micros.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    stop = true;
    loader.join();
    processor.releaseResources();

    std::sort (micros.begin(), micros.end());
    state.counters["p99.9_us"] = micros[micros.size() * 999 / 1000];
    state.counters["worst_us"] = micros.back();
    state.counters["loads"] = (double) loads.load();
}

/** Prints the runs as usual and keeps the fastest repetition of each for the summary. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                seconds[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    }

    void printSummary() const
    {
        const auto at = [this] (const std::string& name) { auto it = seconds.find (name); return it != seconds.end() ? it->second : 0.0; };
        std::printf ("\nScan (fastest repetition): 100: %.2f ms, 1,000: %.2f ms, 10,000: %.2f ms\n", at ("scan/100"),
                     at ("scan/1000"), at ("scan/10000"));
        if (at ("scan/1000") > 0.0)
            std::printf ("10,000 presets take %.1f times as long as 1,000 (linear: 10)\n", at ("scan/10000") / at ("scan/1000"));
        std::printf ("Following 10,000 presets: %.2f ms when nothing changed, %.2f ms after one was written\n",
                     at ("follow/0"), at ("follow/1"));
    }

private:
    std::map<std::string, double> seconds;
};

void fastestOfThree (benchmark::internal::Benchmark* b)
{
    b->Repetitions (3)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond)
        ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::RegisterBenchmark ("scan", scanFolder)->Arg (100)->Arg (1000)->Arg (10000)->Apply (fastestOfThree);
    benchmark::RegisterBenchmark ("follow", followFolder)->Arg (0)->Arg (1)->Apply (fastestOfThree);
    benchmark::RegisterBenchmark ("load", loadPreset)->Arg (10000)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("process_block_while_loading", processWhileLoading)
        ->Arg (0)->Arg (1)->Iterations (200000)->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
