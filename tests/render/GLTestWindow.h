#pragma once

#include "MessageLoop.h"
#include "cmn/render/Render3DManager.h"

#include <gtest/gtest.h>
#include <functional>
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

/** Thread-safe list of the callbacks that renderers received. */
class CallLog
{
public:
    void add (const juce::String& entry)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.add (entry);
    }

    /** The entries so far, joined with commas, and a fresh start. */
    juce::String take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto text = entries.joinIntoString (", ");
        entries.clear();
        return text;
    }

private:
    std::mutex mutex;
    juce::StringArray entries;
};

/** A GL-drawn component that logs its callbacks and draws with an optional function. */
class RecordingRenderer : public juce::Component,
                          public juce::Renderer3D
{
public:
    using DrawFunction = std::function<void (juce::NanoVGGraphicsContext&)>;

    RecordingRenderer (juce::Render3DManager& manager, CallLog& logToUse, juce::String nameToUse,
                       bool unregisterWhenDeleted = true)
        : Renderer3D (manager), log (logToUse), name (std::move (nameToUse)), unregister (unregisterWhenDeleted)
    {
        manager.addRenderer (this);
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

    void contextCreated() override { log.add (name + " created"); }
    void contextClosing() override { log.add (name + " closing"); }

    void render3D() override
    {
        log.add (name + " render");
        const std::lock_guard<std::mutex> lock (drawMutex);

        if (draw != nullptr)
            draw (*renderManager.getNanoVGContext());
    }

private:
    CallLog& log;
    const juce::String name;
    const bool unregister;
    std::mutex drawMutex;
    DrawFunction draw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingRenderer)
};

/** A render manager that reads back what it drew in each frame, before JUCE composites the editor's
    painted components over it. */
class ReadbackManager : public juce::Render3DManager
{
public:
    using Render3DManager::Render3DManager;

    void renderOpenGL() override
    {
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

    int getFrameCount()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return frames;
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
    int width = 0, height = 0, frames = 0;
};

/** A window on the desktop: an editor component with a render manager attached, frames on demand. The
    editor is the window itself, or a child scaled by the host's factor inside it. */
class GLTestWindow
{
public:
    explicit GLTestWindow (int width = 200, int height = 100, float hostScale = 1.0f)
    {
        editor.setSize (width, height);
        window.setSize (juce::roundToInt ((float) width * hostScale), juce::roundToInt ((float) height * hostScale));
        window.addAndMakeVisible (editor);
        editor.setTransform (juce::AffineTransform::scale (hostScale));
        manager = std::make_unique<ReadbackManager> (editor);
        manager->openGLContext.setContinuousRepainting (false);
    }

    /** Puts the window on screen and waits for the context's first frame. */
    bool show()
    {
        return showAndWaitForFrame (window, [this] { return manager->getFrameCount(); });
    }

    /** Takes the window off screen: the GL context shuts down. */
    void hide()
    {
        window.setVisible (false);
        window.removeFromDesktop();
    }

    /** Renders one frame and waits for it. */
    bool frame()
    {
        const auto before = manager->getFrameCount();
        manager->openGLContext.triggerRepaint();
        return waitUntil ([&] { return manager->getFrameCount() > before; });
    }

    // Declared so that the manager is destroyed before the editor; renderers must go before the manager.
    juce::Component window, editor;
    std::unique_ptr<ReadbackManager> manager;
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
