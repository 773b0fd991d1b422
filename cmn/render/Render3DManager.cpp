#include "Render3DManager.h"
#include "WindowVisibility.h"

#include <cmath>

namespace juce
{

/** Follows a component and its parents up to the editor: a move, resize or transform of any of them,
    or a change of the hierarchy, takes the component's geometry again. Message thread. */
struct Render3DManager::GeometryWatcher : private ComponentListener
{
    GeometryWatcher (Render3DManager& m, Component& c) : manager (m), component (c) { watch(); }
    ~GeometryWatcher() override { unwatch(); }

    void watch()
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        {
            c->addComponentListener (this);
            watched.add (c);

            if (c == manager.attachedComponent)
                break;
        }
    }

    void unwatch()
    {
        for (auto& c : watched)
            if (auto* stillThere = c.get())
                stillThere->removeComponentListener (this);

        watched.clear();
    }

    void componentMovedOrResized (Component&, bool, bool) override { manager.updateGeometry (component); }

    void componentParentHierarchyChanged (Component&) override
    {
        unwatch();
        watch();
        manager.updateGeometry (component);
    }

    void componentBeingDeleted (Component& c) override { c.removeComponentListener (this); }

    Render3DManager& manager;
    Component& component;
    Array<WeakReference<Component>> watched;
};

/** Ticks once a frame period on the message thread: asks the manager whether to draw, and hands
    the event loop the window events that the last frame's requests left waiting. */
struct Render3DManager::FrameClock : private Timer
{
    explicit FrameClock (Render3DManager& m) : manager (m) { startTimer (intervalMs()); }
    ~FrameClock() override { stopTimer(); }

    int intervalMs() const { return (int) std::ceil (manager.periodMs); }

    void timerCallback() override
    {
        manager.checkForFrame();
        wakeForQueuedWindowEvents();

        if (intervalMs() != getTimerInterval())
            startTimer (intervalMs());
    }

    Render3DManager& manager;
};

Render3DManager::Render3DManager (Component& editor)
{
    openGLContext.setOpenGLVersionRequired (OpenGLContext::openGL3_2);

    OpenGLPixelFormat format (8, 8, 16, 8); // no accumulation buffer, no multisampling
    openGLContext.setPixelFormat (format);
    openGLContext.setMultisamplingEnabled (false);

    openGLContext.setRenderer (this);
    // The frame clock asks for the frames: a swap that does not wait for the display would let a
    // continuous loop run as fast as the machine can draw.
    openGLContext.setContinuousRepainting (false);
    openGLContext.setComponentPaintingEnabled (true);

    attachedComponent = &editor;
    openGLContext.attachTo (editor);
    setPacedRepainting (true);
}

Render3DManager::~Render3DManager()
{
    frameClock.reset();

    {
        const ScopedLock sl (items.getLock());

        for (auto* item : items)
            if (item->component != nullptr)
                item->component->removeComponentListener (this);
    }

    openGLContext.detach();
    openGLContext.setRenderer (nullptr);
    items.clear();
}

//==============================================================================
Render3DManager::Item* Render3DManager::findItem (const Component* component)
{
    const ScopedLock sl (items.getLock());

    for (auto* item : items)
        if (item->component == component)
            return item;

    return nullptr;
}

void Render3DManager::addRenderer (Component* component)
{
    auto* renderer = dynamic_cast<Renderer3D*> (component);

    if (renderer == nullptr || findItem (component) != nullptr)
        return;

    auto item = std::make_unique<Item>();
    item->renderer = renderer;
    item->component = component;
    item->active = attachedComponent->isParentOf (component) ? 1 : 0;
    takeGeometry (*item);
    item->watcher = std::make_unique<GeometryWatcher> (*this, *component);
    items.add (item.release());
    component->addComponentListener (this);
}

void Render3DManager::removeRenderer (Renderer3D* renderer)
{
    if (auto* component = dynamic_cast<Component*> (renderer))
        unregister (*component, false);
}

void Render3DManager::componentBeingDeleted (Component& component)
{
    // The Renderer3D part of the object is destroyed already: no callback may reach it now, so the
    // item leaves every pass at once. The component should have called removeRenderer instead.
    unregister (component, true);
}

void Render3DManager::unregister (Component& component, bool rendererDestroyed)
{
    auto* item = findItem (&component);

    if (item == nullptr)
        return;

    {
        const ScopedLock sl (renderLock);
        item->active = 0;

        if (rendererDestroyed)
            item->component = nullptr;
    }

    component.removeComponentListener (this);

    // No job is handed to JUCE's render thread to wait for: it runs one only while this context
    // renders, which it may never do again (its window gone, the thread busy for another editor that
    // waits for this message thread). A pass under way ends without the message thread, and holds
    // no lock this thread holds, so waiting for it is bounded.
    std::unique_lock<std::mutex> pass (passMutex);
    passEnded.wait (pass, [this] { return ! passUnderWay; });

    if (! rendererDestroyed && item->state == 1)
        item->renderer->contextClosing();

    // Only the message thread adds or removes items, so the pointer found above is still valid.
    items.removeObject (item);
}

void Render3DManager::componentVisibilityChanged (Component& component)
{
    updateActivity (component);
}

void Render3DManager::componentParentHierarchyChanged (Component& component)
{
    updateActivity (component);
}

void Render3DManager::updateActivity (Component& component)
{
    if (auto* item = findItem (&component))
    {
        const auto active = attachedComponent->isParentOf (&component) && component.isVisible();
        const ScopedLock sl (renderLock);
        item->active = active ? 1 : 0;
    }
}

void Render3DManager::updateGeometry (Component& component)
{
    if (auto* item = findItem (&component))
        takeGeometry (*item);
}

void Render3DManager::takeGeometry (Item& item)
{
    const auto area = attachedComponent->getLocalArea (item.component, item.component->getLocalBounds().toFloat());
    const auto transform = item.component->getTransform();
    const auto width = attachedComponent->getWidth();

    const ScopedLock sl (renderLock);
    item.area = area;
    item.transform = transform;
    editorWidth = width;
}

//==============================================================================
Render3DManager::FrameDecision Render3DManager::decideFrame (bool changed, bool onScreen, double msSinceLastFrame,
                                                             double framePeriod) noexcept
{
    if (! changed)
        return FrameDecision::none;

    // The clock ticks once a period and a frame starts a little after the tick that asked for it;
    // a frame that JUCE drew for a repainted component in between has taken this tick's place.
    if (! onScreen || msSinceLastFrame < framePeriod * 0.75)
        return FrameDecision::later;

    return FrameDecision::now;
}

double Render3DManager::framePeriodMs (std::optional<double> displayHz, bool softwareRenderer) noexcept
{
    // On the CPU, about 30 frames a second: the clock's ticks are whole milliseconds, and late.
    const auto fastest = softwareRenderer ? 32.0 : 60.0;
    const auto rate = displayHz.has_value() && *displayHz >= 1.0 ? jmin (*displayHz, fastest) : fastest;
    return 1000.0 / rate;
}

bool Render3DManager::isSoftwareRenderer (const String& name) noexcept
{
    // Mesa's llvmpipe, softpipe and swrast, and Windows' own fallback.
    for (auto* software : { "llvmpipe", "softpipe", "swrast", "Software Rasterizer", "GDI Generic" })
        if (name.containsIgnoreCase (software))
            return true;

    return false;
}

bool Render3DManager::isEditorOnScreen() const
{
    // Hidden, minimised or off the desktop; then a window that its window manager or host has unmapped.
    if (! attachedComponent->isShowing())
        return false;

    auto* peer = attachedComponent->getPeer();
    return peer != nullptr && isPeerWindowViewable (*peer);
}

void Render3DManager::setPacedRepainting (bool shouldPace)
{
    if (! shouldPace)
        frameClock.reset();
    else if (frameClock == nullptr)
        frameClock = std::make_unique<FrameClock> (*this);
}

Render3DManager::FrameDecision Render3DManager::checkForFrame()
{
    // Every renderer is asked, so that none keeps an old change for a later tick.
    auto changed = redrawWanted.exchange (false);

    {
        const ScopedLock sl (items.getLock());

        for (auto* item : items)
            if (item->component != nullptr && item->active == 1)
                changed = item->renderer->takeChange() || changed;
    }

    if (! changed)
        return FrameDecision::none;

    const auto* display = Desktop::getInstance().getDisplays().getDisplayForRect (attachedComponent->getScreenBounds());
    periodMs = framePeriodMs (display != nullptr ? display->verticalFrequencyHz : std::nullopt, softwareRenderer);

    const auto sinceLastFrame = Time::getMillisecondCounterHiRes() - lastFrameStartMs.load();
    const auto decision = decideFrame (changed, isEditorOnScreen(), sinceLastFrame, periodMs);

    if (decision == FrameDecision::later)
        redrawWanted = true;
    else
        openGLContext.triggerRepaint();

    return decision;
}

//==============================================================================
void Render3DManager::newOpenGLContextCreated()
{
    using namespace gl;

    softwareRenderer = isSoftwareRenderer (String::fromUTF8 ((const char*) glGetString (GL_RENDERER)));
    nearestFilterSetFor = {};
    renderAll (false, false);
}

void Render3DManager::useNearestFilterForComponentImage()
{
    using namespace gl;

    // JUCE composites its image of the painted components over every frame, pixel for pixel, but
    // filters it linearly: identical here, and on a CPU rasteriser the costliest pixels of a frame.
    // The image is the colour target of a frame buffer of the viewport's size; JUCE makes it anew
    // when the size changes, after this frame's renderer has run.
    const auto size = viewportArea.withZeroOrigin();

    if (size == nearestFilterSetFor)
        return;

    GLint readFrameBuffer = 0, texture = 0;
    glGetIntegerv (GL_READ_FRAMEBUFFER_BINDING, &readFrameBuffer);
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &texture);

    for (GLuint frameBuffer = 1; frameBuffer <= 64; ++frameBuffer)
    {
        if (! glIsFramebuffer (frameBuffer))
            continue;

        glBindFramebuffer (GL_READ_FRAMEBUFFER, frameBuffer);
        GLint type = 0, name = 0, width = 0, height = 0;
        glGetFramebufferAttachmentParameteriv (GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        glGetFramebufferAttachmentParameteriv (GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);

        if (type != GL_TEXTURE || name <= 0)
            continue;

        glBindTexture (GL_TEXTURE_2D, (GLuint) name);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);

        if (width == size.getWidth() && height == size.getHeight())
        {
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            nearestFilterSetFor = size;
        }
    }

    glBindTexture (GL_TEXTURE_2D, (GLuint) texture);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, (GLuint) readFrameBuffer);
}

void Render3DManager::renderOpenGL()
{
    using namespace gl;

    lastFrameStartMs = Time::getMillisecondCounterHiRes();
    viewportArea = openGLContext.getViewportArea();
    glViewport (viewportArea.getX(), viewportArea.getY(), viewportArea.getWidth(), viewportArea.getHeight());
    glClearColor (clearColour.getFloatRed(), clearColour.getFloatGreen(), clearColour.getFloatBlue(),
                  clearColour.getFloatAlpha());
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    useNearestFilterForComponentImage();

    auto* g = getNanoVGContext();

    if (g != nullptr)
        g->beginFrame (viewportArea.getWidth(), viewportArea.getHeight());

    renderAll (false, true);

    if (g != nullptr)
        g->endFrame();
}

void Render3DManager::openGLContextClosing()
{
    renderAll (true, false);
}

void Render3DManager::renderAll (bool forceInactive, bool draw)
{
    {
        std::unique_lock<std::mutex> pass (passMutex);
        passEnded.wait (pass, [this] { return ! passUnderWay; });
        passUnderWay = true;
    }

    runPass (forceInactive, draw);

    {
        const std::lock_guard<std::mutex> pass (passMutex);
        passUnderWay = false;
    }

    passEnded.notify_all();
}

void Render3DManager::runPass (bool forceInactive, bool draw)
{
    // Passes never overlap, so the lists can keep their storage.
    created.clearQuick();
    toDraw.clearQuick();
    int width = 0;

    {
        const ScopedLock listLock (items.getLock());
        const ScopedLock sl (renderLock);

        for (auto* item : items)
        {
            if (item->component == nullptr)
                continue;

            const auto wanted = forceInactive ? 0 : item->active;

            if (item->state == 1 && wanted == 1)
                toDraw.add (item);
            else if (item->state == 1)
                item->renderer->contextClosing();
            else if (wanted == 1)
                created.add (item);

            item->state = wanted;
        }

        width = editorWidth;
    }

    // Moves, resizes and visibility changes bring frames of their own, as the components repaint;
    // but a renderer that has just become active is first drawn in the frame after.
    if (! created.isEmpty())
        requestFrame();

    // The items stay in the list until this pass is over: removing one waits for it. But a
    // component may have been deleted since the scan without unregistering first: once the
    // manager has heard of that, it is called no more.
    for (auto* item : created)
    {
        bool deleted;

        {
            const ScopedLock sl (renderLock);
            deleted = item->component == nullptr;
        }

        if (! deleted)
            item->renderer->contextCreated();
    }

    if (! draw || toDraw.isEmpty())
        return;

    auto* g = getNanoVGContext();

    // Without NanoVG nothing can be drawn, and renderers that call NanoVG directly must not try.
    if (g == nullptr || ! g->isValid() || width <= 0)
        return;

    // JUCE's rendering scale on Linux leaves out the editor's own transform (the host's scale), which
    // the viewport includes; the viewport against the editor's width has both, as JUCE's own painting.
    const auto s = (float) viewportArea.getWidth() / (float) width;

    for (auto* item : toDraw)
    {
        Rectangle<float> area;
        AffineTransform placement;

        {
            // Hidden, unregistered or deleted since the scan: not drawn any more.
            const ScopedLock sl (renderLock);

            if (item->component == nullptr || item->active != 1)
                continue;

            area = item->area;
            placement = item->transform;
        }

        const auto pixels = (area * s).getSmallestIntegerContainer();
        placement.mat02 += (float) pixels.getX();
        placement.mat12 += (float) pixels.getY();

        g->saveState();
        g->clipToRectangle (pixels);
        g->addTransform (placement);
        g->addTransform (AffineTransform::scale (s));
        item->renderer->render3D();
        g->restoreState();
    }
}

} // namespace juce
