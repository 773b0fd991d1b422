// The product editor open as a user has it, in a window of a host at the scales 1 and 2: the frames
// per second it draws and the CPU of the whole process (audio, message, render and GL driver threads)
// over a stretch of wall-clock time, while a bass line plays, while the device runs with silence at
// its input (a host with its transport stopped) and while no audio runs at all; and the process with
// the editor closed while the bass line plays, for comparison.
#include "cmn/editor/PluginEditor.h"
#include "cmn/online/OnlineConfig.h"
#include "tests/AudioThread.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/FrameCounter.h"

#include "benchmarks/DisplayBenchmark.h"
#include <sys/resource.h>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using Clock = std::chrono::steady_clock;

using editortest::FrameCounter;

/** CPU seconds of every thread of the process so far. */
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** The editor in a host's window scaled by the host's factor, as a VST3 host on Linux shows it. */
struct HostWindow
{
    HostWindow (juce::AudioProcessor& processor, float scale)
    {
        editor.reset (processor.createEditorIfNeeded());
        shell = dynamic_cast<cmn::PluginEditor*> (editor.get());
        if (shell == nullptr)
            return;
        counter = std::make_unique<FrameCounter> (shell->getRenderManager());
        counter->setBounds (0, 0, 2, 2);
        editor->addAndMakeVisible (*counter);
        editor->setScaleFactor (scale);
        window.setSize (juce::roundToInt ((float) editor->getWidth() * scale),
                        juce::roundToInt ((float) editor->getHeight() * scale));
        window.addAndMakeVisible (*editor);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    ~HostWindow()
    {
        counter.reset();
        editor.reset();
    }

    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    cmn::PluginEditor* shell = nullptr;
    std::unique_ptr<FrameCounter> counter;
};

struct Load
{
    double framesPerSecond = 0.0, cpuPercentOfOneCore = 0.0;
};

/** Lets the message loop run for a while, then measures for as long again and a bit. */
Load measure (FrameCounter* counter, double seconds)
{
    editortest::pump (2000);
    const auto frames = counter != nullptr ? counter->frames.load() : 0;
    const auto cpu = processCpuSeconds();
    const auto start = Clock::now();
    editortest::pump ((int) (seconds * 1000.0));
    const auto wall = std::chrono::duration<double> (Clock::now() - start).count();
    return { counter != nullptr ? (double) (counter->frames.load() - frames) / wall : 0.0,
             100.0 * (processCpuSeconds() - cpu) / wall };
}
} // namespace

int main (int argc, char** argv)
{
    if (! startDisplayBenchmark (argc, argv, "EditorLoadBenchmark"))
        return 0;

    const auto* secondsSetting = std::getenv ("FATHOMRIG_LOAD_SECONDS");
    const auto seconds = secondsSetting != nullptr ? juce::jmax (1.0, std::atof (secondsSetting)) : 10.0;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Settings of the run's own, with every online address on this machine's loopback.
    const auto settingsFolder = juce::File::createTempFile ("editor-load");
    settingsFolder.createDirectory();
    setenv ("XDG_CONFIG_HOME", settingsFolder.getFullPathName().toRawUTF8(), 1);
    cmn::OnlineConfig offline;
    offline.probeSites = { "http://127.0.0.1:9/" };
    offline.updateRoot = "http://127.0.0.1:9/updates/";
    offline.makerSite = "http://127.0.0.1:9";
    offline.bannerLinks = { "http://127.0.0.1:9/1", "http://127.0.0.1:9/2", "http://127.0.0.1:9/3" };
    offline.save();

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::vector<std::pair<std::string, Load>> results;

    enum class Audio { none, silence, bassLine };

    auto run = [&] (const std::string& name, std::optional<float> scale, Audio playing)
    {
        benchmark::RegisterBenchmark (("EditorLoad/" + name).c_str(), [&, name, scale, playing] (benchmark::State& state)
        {
            for (auto _ : state)
            {
                // The audio thread starts first, as a host's does, so the editor makes its analysers.
                std::optional<AudioThread> audio;
                if (playing != Audio::none)
                {
                    audio.emplace (*processor);
                    audio->sounding = playing == Audio::bassLine;
                }
                std::optional<HostWindow> host;
                if (scale.has_value())
                    host.emplace (*processor, *scale);

                const auto load = measure (host.has_value() ? host->counter.get() : nullptr, seconds);
                state.SetIterationTime (seconds);
                state.counters["frames_per_s"] = load.framesPerSecond;
                state.counters["cpu_percent_of_one_core"] = load.cpuPercentOfOneCore;
                results.emplace_back (name, load);
            }
        })->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
    };

    run ("EditorClosed/Playing", std::nullopt, Audio::bassLine);
    run ("Editor1x/Playing", 1.0f, Audio::bassLine);
    run ("Editor1x/Silence", 1.0f, Audio::silence);
    run ("Editor1x/NoAudio", 1.0f, Audio::none);
    run ("Editor2x/Playing", 2.0f, Audio::bassLine);
    run ("Editor2x/Silence", 2.0f, Audio::silence);
    run ("Editor2x/NoAudio", 2.0f, Audio::none);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf ("\nOver %.0f s each (after 2 s to settle), %d CPUs:\n", seconds, juce::SystemStats::getNumCpus());
    std::printf ("%-24s %14s %22s\n", "", "frames per s", "CPU, % of one core");
    for (const auto& [name, load] : results)
        std::printf ("%-24s %14.1f %22.1f\n", name.c_str(), load.framesPerSecond, load.cpuPercentOfOneCore);

    processor.reset();
    settingsFolder.deleteRecursively();
    return 0;
}
