#pragma once

#include "EditorTestSupport.h"
#include "cmn/render/Render3DManager.h"
#include "tests/support/ExposureCounter.h"

#include <atomic>
#include <string>

namespace editortest
{

/** A GL-drawn view of a few pixels that counts the frames drawn and the ticks of the frame clock,
    which asks it for its changes at every tick. It asks for a frame only when told to. */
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

    /** Asks JUCE for a frame and waits until one has been drawn: every frame asked for before is
        then over, and the context has drawn its first ones, however long it took to start. */
    bool drawAFrame()
    {
        exposures.watch (*this);
        const int before = frames;
        renderManager.openGLContext.triggerRepaint();
        return pumpUntil ([&] { return frames > before; });
    }

    /** The frames drawn while the frame clock ticks a number of times, counted once a frame asked
        for at the end has been drawn, less that one: on a busy machine a frame can come many ticks
        after it was asked for. Counted again when the X server exposed the window meanwhile, which
        draws a frame of its own. -1 when the clock stopped ticking or no frame came. */
    int framesOver (int numTicks)
    {
        exposures.watch (*this);
        return exposures.measureUnexposed ([&]
        {
            const int before = frames, target = ticks + numTicks;
            if (! pumpUntil ([&] { return ticks >= target; }, 10 * numTicks + 1000) || ! drawAFrame())
                return -1;
            return frames - before - 1;
        });
    }

    /** Waits until the picture has settled: a frame drawn, then ten ticks without another. */
    bool settle() { return pumpUntil ([&] { return drawAFrame() && framesOver (10) == 0; }, 200); }

    /** For a failed wait: the counts so far. */
    std::string describe() const
    {
        return "ticks " + std::to_string (ticks.load()) + ", frames " + std::to_string (frames.load())
             + ", exposures " + std::to_string (exposures.exposures.load());
    }

    std::atomic<int> frames { 0 }, ticks { 0 };

private:
    test_support::ExposureCounter exposures;
};

} // namespace editortest
