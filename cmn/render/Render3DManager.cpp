#include "Render3DManager.h"

namespace juce
{

Render3DManager::Render3DManager (Component& editor)
{
    openGLContext.setOpenGLVersionRequired (OpenGLContext::openGL3_2);

    OpenGLPixelFormat format (8, 8, 16, 8); // no accumulation buffer, no multisampling
    openGLContext.setPixelFormat (format);
    openGLContext.setMultisamplingEnabled (false);

    openGLContext.setRenderer (this);
    openGLContext.setContinuousRepainting (true);
    openGLContext.setComponentPaintingEnabled (true);

    attachedComponent = &editor;
    openGLContext.attachTo (editor);
}

Render3DManager::~Render3DManager()
{
    {
        const ScopedLock sl (items.getLock());

        for (auto& item : items)
            if (item.component != nullptr)
                item.component->removeComponentListener (this);
    }

    openGLContext.detach();
    openGLContext.setRenderer (nullptr);
    items.clear();
}

//==============================================================================
Render3DManager::Item* Render3DManager::findItem (const Component* component)
{
    const ScopedLock sl (items.getLock());

    for (auto& item : items)
        if (item.component == component)
            return &item;

    return nullptr;
}

void Render3DManager::addRenderer (Component* component)
{
    auto* renderer = dynamic_cast<Renderer3D*> (component);

    if (renderer == nullptr || findItem (component) != nullptr)
        return;

    items.add ({ renderer, component, 0, attachedComponent->isParentOf (component) ? 1 : 0 });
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

    // The pass delivers contextClosing, or lets a pass that already holds the renderer finish. With
    // no live context there is nothing to close, no pass runs, and JUCE would never run the job.
    if (contextLive)
        openGLContext.executeOnGLThread ([this] (OpenGLContext&) { renderAll (false, false); }, true);

    // Only the message thread adds or removes items, so the pointer found above is still valid.
    const ScopedLock sl (items.getLock());
    items.remove (static_cast<int> (item - items.begin()));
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

//==============================================================================
void Render3DManager::newOpenGLContextCreated()
{
    contextLive = true;
    renderAll (false, false);
}

void Render3DManager::renderOpenGL()
{
    using namespace gl;

    viewportArea = openGLContext.getViewportArea();
    glViewport (viewportArea.getX(), viewportArea.getY(), viewportArea.getWidth(), viewportArea.getHeight());
    glClearColor (clearColour.getFloatRed(), clearColour.getFloatGreen(), clearColour.getFloatBlue(),
                  clearColour.getFloatAlpha());
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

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
    contextLive = false;
}

void Render3DManager::renderAll (bool forceInactive, bool draw)
{
    // Passes never overlap: they run on the render thread, or on the message thread once JUCE has
    // taken the context off the render thread to shut it down. So the lists can keep their storage.
    created.clearQuick();
    toDraw.clearQuick();

    {
        const ScopedLock listLock (items.getLock());
        const ScopedLock sl (renderLock);

        for (auto& item : items)
        {
            if (item.component == nullptr)
                continue;

            const auto wanted = forceInactive ? 0 : item.active;

            if (item.state == 1 && wanted == 1)
                toDraw.add (item);
            else if (item.state == 1)
                item.renderer->contextClosing();
            else if (wanted == 1)
                created.add (item.renderer);

            item.state = wanted;
        }
    }

    for (auto* renderer : created)
        renderer->contextCreated();

    if (! draw || toDraw.isEmpty())
        return;

    auto* g = getNanoVGContext();
    const auto editorWidth = attachedComponent->getWidth();

    // Without NanoVG nothing can be drawn, and renderers that call NanoVG directly must not try.
    if (g == nullptr || ! g->isValid() || editorWidth <= 0)
        return;

    // JUCE's rendering scale on Linux leaves out the editor's own transform (the host's scale), which
    // the viewport includes; the viewport against the editor's width has both, as JUCE's own painting.
    const auto s = (float) viewportArea.getWidth() / (float) editorWidth;

    for (auto& item : toDraw)
    {
        const auto area = attachedComponent->getLocalArea (item.component, item.component->getLocalBounds().toFloat());
        const auto pixels = (area * s).getSmallestIntegerContainer();

        auto placement = item.component->getTransform();
        placement.mat02 += (float) pixels.getX();
        placement.mat12 += (float) pixels.getY();

        g->saveState();
        g->clipToRectangle (pixels);
        g->addTransform (placement);
        g->addTransform (AffineTransform::scale (s));
        item.renderer->render3D();
        g->restoreState();
    }
}

} // namespace juce
