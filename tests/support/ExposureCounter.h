#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// JUCE's own hook (juce_gui_basics, Linux): a window's OpenGL contexts are told through it when the
// X server exposes the window, and each draws a frame.
namespace juce
{
void juce_LinuxAddRepaintListener (ComponentPeer*, Component* dummy);
void juce_LinuxRemoveRepaintListener (ComponentPeer*, Component* dummy);
} // namespace juce

namespace test_support
{

/** Counts the times the X server exposed a window, each of which makes JUCE draw a frame of every
    OpenGL context in it. On a busy machine the exposure of a new window can come seconds after it
    was shown and drew its first frames: a test that counts frames must tell those from its own. */
class ExposureCounter : private juce::Component
{
public:
    ExposureCounter() = default;
    ~ExposureCounter() override { stopWatching(); }

    /** Counts the exposures of the component's window from now on, once it has one. Message thread. */
    void watch (juce::Component& component)
    {
        auto* peer = component.getPeer();

        if (peer == nullptr || peer == watched)
            return;

        stopWatching();
        juce::juce_LinuxAddRepaintListener (peer, this);
        watched = peer;
    }

    /** Runs measure (a count of frames, or -1 for a failed wait) until a run had no exposure of
        the window in it, nor in the run before, whose frame can come after that run ended; at most
        a few times, then -1. */
    template <typename Measure>
    int measureUnexposed (Measure&& measure)
    {
        int exposedBefore = exposures;

        for (int attempt = 0; attempt < 5; ++attempt)
        {
            const int exposedAtStart = exposures;
            const int result = measure();

            if (result < 0 || exposures == exposedBefore)
                return result;

            exposedBefore = exposedAtStart;
        }

        return -1;
    }

    std::atomic<int> exposures { 0 };

private:
    void handleCommandMessage (int commandId) override
    {
        if (commandId == 0)
            ++exposures;
    }

    void stopWatching()
    {
        if (watched != nullptr && juce::ComponentPeer::isValidPeer (watched))
            juce::juce_LinuxRemoveRepaintListener (watched, this);
        watched = nullptr;
    }

    juce::ComponentPeer* watched = nullptr;
};

} // namespace test_support
