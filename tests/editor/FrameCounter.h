#pragma once

#include "EditorTestSupport.h"
#include "cmn/render/Render3DManager.h"

#include <atomic>
#include <string>

namespace editortest
{

/** A GL-drawn view of a few pixels that counts the frames drawn and the ticks of the frame clock,
    which asks it for its changes at every tick. It never asks for a frame itself. */
class FrameCounter : public juce::Component,
                     public juce::Renderer3D
{
public:
    explicit FrameCounter (juce::Render3DManager& manager) : Renderer3D (manager) { manager.addRenderer (this); }
    ~FrameCounter() override { renderManager.removeRenderer (this); }

    void contextCreated() override {}
    void contextClosing() override {}
    void render3D() override { ++frames; }
    bool takeChange() override
    {
        ++ticks;
        return false;
    }

    /** The frames drawn while the frame clock ticks a number of times; -1 when it stopped ticking. */
    int framesOver (int numTicks)
    {
        const int before = frames, target = ticks + numTicks;
        if (! pumpUntil ([&] { return ticks >= target; }, 10 * numTicks + 1000))
            return -1;
        return frames - before;
    }

    /** Waits until the picture has settled: ten ticks without a frame. */
    bool settle() { return pumpUntil ([&] { return framesOver (10) == 0; }, 200); }

    /** For a failed wait: the counts so far. */
    std::string describe() const
    {
        return "ticks " + std::to_string (ticks.load()) + ", frames " + std::to_string (frames.load());
    }

    std::atomic<int> frames { 0 }, ticks { 0 };
};

} // namespace editortest
