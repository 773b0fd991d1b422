// The product played for a long time, as in a session: a real-time-paced audio thread runs while the
// message thread opens and closes the editor, changes presets, restores the state and resizes, over
// and over. No crash, no race, no non-finite sample, and no memory that grows with the cycles.
//
// FATHOMRIG_SOAK_SECONDS sets how long it runs (say 60); without it, it runs just the cycles the
// memory comparison needs.
#include "AudioThread.h"
#include "editor/EditorTestSupport.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/presets/PluginPresetManager.h"
#include "product/FathomrigProcessor.h"

#include <gtest/gtest.h>
#include <numeric>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define FATHOMRIG_SANITIZED_HEAP 1
// The sanitizers' run-time libraries have it; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
using namespace editortest;

constexpr int comparedCycles = 10;
// What may come and go between cycles without a leak: caches of fonts, glyphs and the GL driver
// that reach their size in the first cycles.
constexpr double allowedGrowthBytes = 8.0 * 1024 * 1024;

/** The memory the program holds. The sanitizers keep memory resident for their own bookkeeping
    (freed blocks in quarantine, shadow and history), so there it is what the program has allocated
    and not released. */
double memoryInUse()
{
#if FATHOMRIG_SANITIZED_HEAP
    return (double) __sanitizer_get_current_allocated_bytes();
#else
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
#endif
}

double mean (std::vector<double>::const_iterator first, std::vector<double>::const_iterator last)
{
    return std::accumulate (first, last, 0.0) / (double) std::distance (first, last);
}

int soakSeconds()
{
    return juce::SystemStats::getEnvironmentVariable ("FATHOMRIG_SOAK_SECONDS", "0").getIntValue();
}
} // namespace

TEST (Soak, EditorPresetsStateAndSizesCycleWhileAudioPlays)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display";

    auto processor = makeProcessor<FathomrigProcessor>();
    AudioThread audio (*processor);

    // Three user presets of different settings, saved as the user saves them, and a state to restore.
    constexpr int presets = 3;
    const auto settingOf = [] (int preset) { return (float) (preset + 1) / (float) (presets + 1); };
    auto* bass = processor->parameters.getParameter ("bass");
    juce::MemoryBlock savedState;
    {
        auto editor = openEditor (*processor);
        auto* manager = dynamic_cast<cmn::PluginEditor&> (*editor).getPresetManager();
        for (int i = 0; i < presets; ++i)
        {
            for (auto* parameter : processor->getParameters())
                parameter->setValueNotifyingHost (settingOf (i));
            ASSERT_TRUE (manager->saveAsNewPreset ("Soak " + juce::String (i)));
        }
        processor->getStateInformation (savedState);
        processor->editorBeingDeleted (editor.get());
    }

    // The first round, one cycle of every preset and size, is not compared: it fills the caches.
    const juce::Point<int> sizes[presets] { { 973, 480 }, { 1400, 760 }, { 1180, 560 } };
    const int minimumCycles = presets + 2 * comparedCycles;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * soakSeconds();
    std::vector<double> memory;
    for (int cycle = 0; cycle < minimumCycles || juce::Time::getMillisecondCounterHiRes() < end; ++cycle)
    {
        SCOPED_TRACE (cycle);
        auto editor = openEditor (*processor);
        auto& pluginEditor = dynamic_cast<cmn::PluginEditor&> (*editor);
        pump (20);

        auto* manager = pluginEditor.getPresetManager();
        ASSERT_EQ (manager->getItemCount(), 1 + presets);
        ASSERT_TRUE (manager->loadPreset (2 + cycle % presets));
        EXPECT_NEAR (bass->getValue(), settingOf (cycle % presets), 1.0e-3f);
        pump (20);
        editor->setSize (sizes[cycle % presets].x, sizes[cycle % presets].y);
        pump (20);
        processor->setStateInformation (savedState.getData(), (int) savedState.getSize());
        EXPECT_NEAR (bass->getValue(), settingOf (presets - 1), 1.0e-3f);
        pump (20);

        processor->editorBeingDeleted (editor.get());
        editor.reset();
        pump (20);
        if (cycle >= presets)
            memory.push_back (memoryInUse());
    }

    const auto growth = mean (memory.end() - comparedCycles, memory.end()) - mean (memory.begin(), memory.begin() + comparedCycles);
    EXPECT_LT (growth, allowedGrowthBytes) << "over " << memory.size() << " cycles";
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_TRUE (audio.finite.load());
}
