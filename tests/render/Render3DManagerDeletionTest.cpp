// A renderer deleted without unregistering: once the manager has heard of it, no call reaches it,
// not even from a frame that was already under way.
#include "GLTestWindow.h"
#include "support/RealtimeCheck.h"

#include <thread>

using namespace rendertest;

TEST (Render3DManagerDeletion, AFrameUnderWayDoesNotDrawARendererHeardToBeDeleted)
{
    SKIP_WITHOUT_DISPLAY();

    GLTestWindow gl (200, 100);
    CallLog log;
    // A is drawn before B; it holds one frame, after it has started, until released.
    RecordingRenderer a (*gl.manager, log, "A");
    RecordingRenderer b (*gl.manager, log, "B", false);
    for (auto* r : { &a, &b })
    {
        r->setBounds (10, 10, 50, 50);
        gl.editor.addAndMakeVisible (*r);
    }

    std::atomic<bool> armed { false }, holding { false }, released { false };
    a.setDrawFunction ([&] (juce::NanoVGGraphicsContext&)
    {
        // Not a frame that paints the components: that one holds the message thread still.
        if (! armed || juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager())
            return;
        armed = false;
        holding = true;
        while (! released)
            std::this_thread::yield();
    });

    ASSERT_TRUE (gl.show());
    log.take();
    ASSERT_TRUE (gl.frame());
    ASSERT_EQ (log.take (gl.awaitedFrame, gl.awaitedFrame), "A render, B render");

    // Frames without a request to paint the components run without the message thread.
    gl.manager->openGLContext.setContinuousRepainting (true);
    armed = true;
    ASSERT_TRUE (waitUntil ([&] { return holding.load(); }));
    gl.manager->openGLContext.setContinuousRepainting (false);
    EXPECT_EQ (log.take().fromLastOccurrenceOf ("B render, ", false, false), "A render");

    // What JUCE tells the manager when B is deleted. The manager then waits for the frame under
    // way; only once it waits is the frame let go on, to B.
    realtime::Counts messageThread;
    std::thread release ([&]
    {
        while (messageThread.blockingCalls == 0)
            std::this_thread::yield();
        released = true;
    });
    {
        const realtime::ScopedRealtimeSection section (messageThread);
        gl.manager->componentBeingDeleted (b);
    }
    release.join();

    EXPECT_EQ (log.take(), "") << "B was drawn after the manager heard it was deleted";
    ASSERT_TRUE (gl.frame());
    EXPECT_EQ (log.take (gl.awaitedFrame, gl.awaitedFrame), "A render");
}
