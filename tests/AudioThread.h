#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <thread>

/** Plays a bass line through a processor on a thread of its own, as a host's audio thread does: the
    processor is prepared when this is made and released when it goes. Without `sounding` it plays
    silence, as a device with nothing at its input or a host with its transport stopped. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& p, double sampleRate = 48000.0, int blockSize = 256)
        : processor (p)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this, sampleRate, blockSize]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            const auto step = juce::MathConstants<double>::twoPi * 55.0 / sampleRate;
            while (! stop)
            {
                const auto gain = sounding ? 1.0 : 0.0;
                for (int i = 0; i < blockSize; ++i, phase += step)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, (float) (gain * (0.4 * std::sin (phase) + 0.2 * std::sin (3.0 * phase))));
                processor.processBlock (buffer, midi);
                finite = finite && std::isfinite (buffer.getSample (0, blockSize / 2));
                ++blocks;
                // About the block's own length, so the audio thread leaves the others some time.
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate)));
            }
        });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
        processor.releaseResources();
    }

    std::atomic<bool> sounding { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

private:
    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (AudioThread)
};
