#include "NanoVGOpenGLContext.h"

namespace juce
{

struct NanoVGOpenGLContext::RendererAdapter : public OpenGLRenderer
{
    RendererAdapter (NanoVGOpenGLContext& c, OpenGLRenderer& r) : owner (c), renderer (r) {}

    void newOpenGLContextCreated() override
    {
        owner.createNanoVGContext();
        renderer.newOpenGLContextCreated();

        // JUCE makes the context current to initialise it, outside the guard that releases it after
        // each frame, and the frame may then stop early (a context being removed, the message thread
        // busy). Left current on the render thread, the context cannot be made current on the message
        // thread to shut it down, and it is destroyed, with its window, while still current there:
        // Mesa then crashes when the render thread next makes another context current. Every later
        // GL use in the frame makes it current again.
        OpenGLContext::deactivateCurrentContext();
    }

    void renderOpenGL() override
    {
        // JUCE has just set the viewport to the frame's area.
        GLint viewport[4] = {};
        gl::glGetIntegerv (gl::GL_VIEWPORT, viewport);
        owner.viewportArea = { viewport[0], viewport[1], viewport[2], viewport[3] };
        renderer.renderOpenGL();
    }

    void openGLContextClosing() override
    {
        renderer.openGLContextClosing();
    }

    NanoVGOpenGLContext& owner;
    OpenGLRenderer& renderer;
};

/** JUCE drops its associated objects at render-thread shutdown, after the renderer's
    openGLContextClosing and its own GL objects, with the GL context still current. It also drops
    one when another takes its name: then the graphics context it released is gone already. */
struct NanoVGOpenGLContext::Release : public ReferenceCountedObject
{
    Release (NanoVGOpenGLContext& c, NanoVGGraphicsContext* g) : owner (c), graphicsContext (g) {}

    ~Release() override
    {
        if (owner.nanoVGContext.get() == graphicsContext)
            owner.nanoVGContext.reset();
    }

    NanoVGOpenGLContext& owner;
    NanoVGGraphicsContext* const graphicsContext;
};

NanoVGOpenGLContext::NanoVGOpenGLContext()
{
    // Done here, on the message thread, because JUCE's font code is not safe to call from the render thread.
    NanoVGGraphicsContext::prepareGlyphMap();
}

NanoVGOpenGLContext::~NanoVGOpenGLContext()
{
    detach();
}

void NanoVGOpenGLContext::setRenderer (OpenGLRenderer* rendererToUse) noexcept
{
    adapter.reset (rendererToUse != nullptr ? new RendererAdapter (*this, *rendererToUse) : nullptr);
    OpenGLContext::setRenderer (adapter.get());
}

void NanoVGOpenGLContext::setMultisamplingEnabled (bool enabled) noexcept
{
    multisampling = enabled;
    OpenGLContext::setMultisamplingEnabled (enabled);
}

void NanoVGOpenGLContext::detach()
{
    OpenGLContext::detach();

    // Detaching stops the render thread, whose shutdown has released the graphics context already;
    // one left here never had its GL context shut down, and no GL context is current to free it with.
    jassert (nanoVGContext == nullptr);
    nanoVGContext.reset();
}

void NanoVGOpenGLContext::createNanoVGContext()
{
    // JUCE's initialisation always follows a shutdown, so there is normally no earlier one to replace;
    // if there is, the fresh one takes its place and the old one goes.
    nanoVGContext = std::make_unique<NanoVGGraphicsContext> (*this, multisampling);
    setAssociatedObject ("NanoVGGraphicsContext", new Release (*this, nanoVGContext.get()));
}

} // namespace juce
