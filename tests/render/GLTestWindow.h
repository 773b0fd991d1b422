#pragma once

#include "MessageLoop.h"
#include "cmn/render/Render3DManager.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace rendertest
{

using ::waitUntil;

/** Puts a window on the desktop and waits until the frame count passes its value from before. */
inline bool showAndWaitForFrame (juce::Component& window, const std::function<int()>& frameCount)
{
    const auto before = frameCount();
    window.addToDesktop (0);
    window.setVisible (true);
    return waitUntil ([&] { return frameCount() > before; });
}

inline bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr;
}

/** Thread-safe list of the callbacks that renderers received, each with the frame it came from. */
class CallLog
{
public:
    /** frame: the number of the frame under way, or 0 for a call outside any frame (the context
        starting or closing, a job the message thread waits for). */
    void add (const juce::String& entry, int frame)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.push_back ({ entry, frame });
    }

    /** All entries so far, joined with commas, and a fresh start. */
    juce::String take() { return take (1, std::numeric_limits<int>::max()); }

    /** The entries from outside any frame and from frames firstFrame to lastFrame, and a fresh start:
        JUCE may render extra frames (after a blocking GL job, or a component repaint), which belong
        to no step of a test. */
    juce::String take (int firstFrame, int lastFrame)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        juce::StringArray kept;

        for (const auto& e : entries)
            if (e.frame == 0 || (e.frame >= firstFrame && e.frame <= lastFrame))
                kept.add (e.text);

        entries.clear();
        return kept.joinIntoString (", ");
    }

private:
    struct Entry
    {
        juce::String text;
        int frame;
    };

    std::mutex mutex;
    std::vector<Entry> entries;
};

/** A render manager that reads back what it drew in each frame, before JUCE composites the editor's
    painted components over it, and counts the frames as they start and end. */
class ReadbackManager : public juce::Render3DManager
{
public:
    using Render3DManager::Render3DManager;

    // Frames end before this class's members go: the base class stops them only after that.
    ~ReadbackManager() override { openGLContext.detach(); }

    void renderOpenGL() override
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++started;
        }

        Render3DManager::renderOpenGL();

        const auto area = openGLContext.getViewportArea();
        std::vector<juce::uint8> rgba ((size_t) area.getWidth() * (size_t) area.getHeight() * 4);
        juce::gl::glPixelStorei (juce::gl::GL_PACK_ALIGNMENT, 1);
        juce::gl::glReadPixels (0, 0, area.getWidth(), area.getHeight(), juce::gl::GL_RGBA,
                                juce::gl::GL_UNSIGNED_BYTE, rgba.data());

        const std::lock_guard<std::mutex> lock (mutex);
        pixels = std::move (rgba);
        width = area.getWidth();
        height = area.getHeight();
        ++frames;
    }

    /** The frames finished so far. */
    int getFrameCount()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return frames;
    }

    /** The frames started so far: the next frame to start is this plus one. */
    int getStartedFrameCount()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return started;
    }

    /** The number of the frame under way, or 0 between frames. */
    int getCurrentFrame()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return started > frames ? started : 0;
    }

    /** The last frame's pixel, counted from the top left. */
    juce::Colour pixelAt (int x, int y)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (x < 0 || y < 0 || x >= width || y >= height)
            return juce::Colours::transparentBlack;

        const auto* p = pixels.data() + ((size_t) (height - 1 - y) * (size_t) width + (size_t) x) * 4;
        return juce::Colour (p[0], p[1], p[2], p[3]);
    }

    juce::Rectangle<int> getFrameSize()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return { width, height };
    }

private:
    std::mutex mutex;
    std::vector<juce::uint8> pixels;
    int width = 0, height = 0, started = 0, frames = 0;
};

/** A GL-drawn component that logs its callbacks and draws with an optional function. */
class RecordingRenderer : public juce::Component,
                          public juce::Renderer3D
{
public:
    using DrawFunction = std::function<void (juce::NanoVGGraphicsContext&)>;

    /** Logged calls carry the number of the frame under way. */
    RecordingRenderer (ReadbackManager& manager, CallLog& logToUse, juce::String nameToUse,
                       bool unregisterWhenDeleted = true)
        : RecordingRenderer (manager, [&manager] { return manager.getCurrentFrame(); }, logToUse,
                             std::move (nameToUse), unregisterWhenDeleted)
    {
    }

    /** For any render manager: logged calls carry no frame number. */
    RecordingRenderer (juce::Render3DManager& manager, CallLog& logToUse, juce::String nameToUse)
        : RecordingRenderer (manager, [] { return 0; }, logToUse, std::move (nameToUse), true)
    {
    }

    ~RecordingRenderer() override
    {
        if (unregister)
            renderManager.removeRenderer (this);
    }

    void setDrawFunction (DrawFunction f)
    {
        const std::lock_guard<std::mutex> lock (drawMutex);
        draw = std::move (f);
    }

    void contextCreated() override { record ("created"); }
    void contextClosing() override { record ("closing"); }
    bool takeChange() override
    {
        ++changeQueries;
        return changing.load();
    }

    /** Set: the renderer has something new to draw at every tick of the frame clock, as a falling meter. */
    std::atomic<bool> changing { false };
    /** How often the frame clock has asked: it asks once a tick. */
    std::atomic<int> changeQueries { 0 };

    void render3D() override
    {
        record ("render");
        const std::lock_guard<std::mutex> lock (drawMutex);

        if (draw != nullptr)
            draw (*renderManager.getNanoVGContext());
    }

private:
    RecordingRenderer (juce::Render3DManager& manager, std::function<int()> frameUnderWay, CallLog& logToUse,
                       juce::String nameToUse, bool unregisterWhenDeleted)
        : Renderer3D (manager), currentFrame (std::move (frameUnderWay)), log (logToUse),
          name (std::move (nameToUse)), unregister (unregisterWhenDeleted)
    {
        manager.addRenderer (this);
    }

    void record (const char* call) { log.add (name + " " + call, currentFrame()); }

    const std::function<int()> currentFrame;
    CallLog& log;
    const juce::String name;
    const bool unregister;
    std::mutex drawMutex;
    DrawFunction draw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingRenderer)
};

/** A window on the desktop: an editor component with a render manager attached, frames on demand. The
    editor is the window itself, or a child scaled by the host's factor inside it. */
class GLTestWindow
{
public:
    enum class Frames
    {
        onDemand,       // only those the test asks for, and JUCE's for repainted components
        managersOwn     // as the render manager sets them up itself
    };

    explicit GLTestWindow (int width = 200, int height = 100, float hostScale = 1.0f, Frames frames = Frames::onDemand)
    {
        editor.setSize (width, height);
        window.setSize (juce::roundToInt ((float) width * hostScale), juce::roundToInt ((float) height * hostScale));
        window.addAndMakeVisible (editor);
        editor.setTransform (juce::AffineTransform::scale (hostScale));
        manager = std::make_unique<ReadbackManager> (editor);
        if (frames == Frames::onDemand)
        {
            manager->openGLContext.setContinuousRepainting (false);
            manager->setPacedRepainting (false);
        }
    }

    /** Puts the window on screen and waits for the context's first frame. */
    bool show()
    {
        return awaitFrameAfter ([this]
        {
            window.addToDesktop (0);
            window.setVisible (true);
        });
    }

    /** Takes the window off screen: the GL context shuts down. */
    void hide()
    {
        window.setVisible (false);
        window.removeFromDesktop();
    }

    /** Renders a frame and waits for it: one that starts after this call, and so sees every change
        made before it. */
    bool frame()
    {
        return awaitFrameAfter ([this] { manager->openGLContext.triggerRepaint(); });
    }

    // Declared so that the manager is destroyed before the editor; renderers must go before the manager.
    juce::Component window, editor;
    std::unique_ptr<ReadbackManager> manager;
    int awaitedFrame = 0; // the frame that the last show() or frame() waited for

private:
    bool awaitFrameAfter (const std::function<void()>& request)
    {
        awaitedFrame = manager->getStartedFrameCount() + 1;
        request();
        return waitUntil ([this] { return manager->getFrameCount() >= awaitedFrame; });
    }
};

/** Colours match within a small tolerance per channel (anti-aliasing and rounding). */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

} // namespace rendertest

#define SKIP_WITHOUT_DISPLAY()                                   \
    if (! rendertest::haveDisplay())                             \
        GTEST_SKIP() << "needs an X display (Xvfb) with OpenGL"
