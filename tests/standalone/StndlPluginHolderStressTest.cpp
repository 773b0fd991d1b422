// Run under ThreadSanitizer: a device thread delivers blocks of every size while the message
// thread mutes and unmutes the input, saves and restores the state and stops and starts playing.
#include "StandaloneTestSupport.h"

#include <thread>

using namespace standalone_test;

TEST (StndlPluginHolderStress, DeviceBlocksWhileTheMessageThreadChangesEverything)
{
    // Points JACK at a server name containing this process id, so no JACK server already running
    // on the machine takes part.
    setenv ("JACK_DEFAULT_SERVER", ("fr-standalone-absent-" + juce::String (getpid())).toRawUTF8(), 1);
    juce::PropertySet settings;
    cmn::StndlPluginHolder holder (&settings, {}, {});
    // A reported buffer of 256 against blocks of up to 1024 samples means most blocks must be
    // split by the holder.
    auto* device = openTestDevice (holder, 256);
    ASSERT_NE (device, nullptr);

    std::atomic<bool> done { false }, nonFinite { false };
    std::thread audio ([&] {
        juce::Random random (7);
        juce::AudioBuffer<float> input (2, 1024), output (2, 1024);
        for (int block = 0; block < 3000; ++block)
        {
            // Sizes range from 1 to 1024; setSize with avoidReallocating keeps the first
            // 1024-sample allocation.
            const auto size = 1 + random.nextInt (1024);
            input.setSize (2, size, false, false, true);
            output.setSize (2, size, false, false, true);
            for (int i = 0; i < size; ++i)
                input.setSample (block % 2, i, 0.3f * std::sin (0.05f * (float) (block * 1024 + i)));
            device->process (input, output);
            for (int c = 0; c < 2; ++c)
                if (! std::isfinite (output.getMagnitude (c, 0, size)))
                    nonFinite = true;
        }
        done = true;
    });

    // Loops until the audio thread has delivered all 3000 blocks, so every mute, state and
    // playback change overlaps device callbacks.
    for (int round = 0; ! done; ++round)
    {
        holder.shouldMuteInput = round % 2 == 0;
        holder.savePluginState();
        holder.reloadPluginState();
        if (round % 5 == 0)
        {
            holder.stopPlaying();
            holder.startPlaying();
        }
        pump (2);
    }
    audio.join();
    EXPECT_FALSE (nonFinite.load());
}
