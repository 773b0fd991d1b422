// Run under ThreadSanitizer: host automation and blocks on an audio thread while the message
// thread loads presets, updates the change mark and makes and deletes preset managers, whose
// parameter callbacks the audio thread keeps calling.
#include "PresetTestSupport.h"

#include <thread>

TEST (PresetStress, AutomationWhilePresetsLoadAndManagersComeAndGo)
{
    PresetFolder folder;
    const char* drives[] = { "0.1", "0.4", "0.6", "0.9" };
    for (int i = 0; i < 4; ++i)
        folder.preset ("User/P" + juce::String (i) + ".fmrg_preset",
                       "uid=\"" + uidOf ((char) ('1' + i)) + "\" preset_name=\"P" + juce::String (i) + "\" drive=\"" + drives[i] + "\"");

    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 128);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        auto* presence = processor->parameters.getParameter ("presence");
        for (int i = 0; ! stop; ++i)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            presence->setValueNotifyingHost ((float) (i % 100) / 100.0f);
            ++blocks;
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        cmn::PluginPresetCombo combo (nullptr);
        cmn::PluginPresetManager manager (*processor, &combo, folder.root);
        for (int i = 0; i < 40; ++i)
        {
            ASSERT_TRUE (manager.loadPreset (2 + i % 4));
            deliverMessages (1);
        }
    }
    while (blocks < 100)
        std::this_thread::yield();
    stop = true;
    audio.join();

    // Once the audio thread is quiet, the last manager's view of the state is exact.
    cmn::PluginPresetCombo combo (nullptr);
    cmn::PluginPresetManager manager (*processor, &combo, folder.root);
    ASSERT_TRUE (manager.loadPreset (3));
    deliverMessages();
    EXPECT_FLOAT_EQ (valueOf (*processor, "drive"), 0.4f);
    EXPECT_EQ (processor->getCurrentPresetUid(), uidOf ('2'));
    EXPECT_TRUE (combo.getChangeMark()) << "the files hold only the drive";
    processor->releaseResources();
}
