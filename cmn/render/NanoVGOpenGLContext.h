#pragma once

#include "NanoVGGraphicsContext.h"

#include <juce_opengl/juce_opengl.h>
#include <memory>

namespace juce
{

/** JUCE's OpenGL context with an owned NanoVG graphics context, which exists while the render thread
    holds an initialised GL context, and with the viewport of the frame being rendered.

    JUCE's context has no hooks of its own, so the renderer given here is wrapped: the wrapper creates
    the graphics context before the renderer's newOpenGLContextCreated, records the viewport before each
    renderOpenGL, and hands the graphics context to JUCE as an associated object, which JUCE releases
    after openGLContextClosing and its own GL objects, while the GL context is still current. */
class NanoVGOpenGLContext : public OpenGLContext
{
public:
    NanoVGOpenGLContext();
    ~NanoVGOpenGLContext();

    /** Use these instead of the base class's: they keep the wrapper and the flag the graphics context needs. */
    void setRenderer (OpenGLRenderer* rendererToUse) noexcept;
    void setMultisamplingEnabled (bool enabled) noexcept;
    void detach();

    /** Null before the first initialisation and after the render thread's shutdown. */
    NanoVGGraphicsContext* getNanoVGContext() const noexcept { return nanoVGContext.get(); }

    /** The viewport in physical pixels; meaningful only during renderOpenGL. */
    Rectangle<int> getViewportArea() const noexcept { return viewportArea; }

protected:
    /** Render thread, at the GL context's initialisation: a fresh graphics context replaces any
        earlier one. */
    void createNanoVGContext();

private:
    struct RendererAdapter;
    struct Release;

    std::unique_ptr<RendererAdapter> adapter;
    std::unique_ptr<NanoVGGraphicsContext> nanoVGContext;
    Rectangle<int> viewportArea;
    bool multisampling = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NanoVGOpenGLContext)
};

} // namespace juce
