#pragma once

#include "NanoVGOpenGLContext.h"
#include "Renderer3D.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <optional>
#include <condition_variable>
#include <mutex>

namespace juce
{

/** Owns the editor's OpenGL context and, on its render thread, draws every registered Renderer3D
    component through the context's NanoVG graphics context, each clipped to and placed at its own
    area of the editor, before JUCE composites the editor's painted components over it.

    Must outlive every registered component: their destructors call removeRenderer. */
class Render3DManager : public ComponentListener,
                        public OpenGLRenderer
{
public:
    explicit Render3DManager (Component& editor);
    ~Render3DManager() override;

    /** Registers a component that is also a Renderer3D (others are ignored), once. Message thread. */
    void addRenderer (Component* component);

    /** Unregisters. A renderer that has had contextCreated gets contextClosing before this returns,
        here, between passes and with no GL context current; no callback reaches it afterwards. Waits
        at most for a pass under way, never for the render thread to come round: JUCE may never run
        another frame of this context. Message thread; never from inside a renderer callback. */
    void removeRenderer (Renderer3D* renderer);

    /** The graphics context to draw through; valid only on the render thread while a context is live. */
    NanoVGGraphicsContext* getNanoVGContext() const noexcept { return openGLContext.getNanoVGContext(); }

    /** The editor's GL context; the editor may configure it further. */
    NanoVGOpenGLContext openGLContext;

    /** Asks for a frame at the next tick of the frame clock, as when a renderer's takeChange is true.
        Any thread. */
    void requestFrame() noexcept { redrawWanted = true; }

    /** On at the start. Off, the frame clock stops: frames come only from components that repaint
        and from callers of the context's triggerRepaint (tests and benchmarks that count frames).
        Message thread. */
    void setPacedRepainting (bool shouldPace);

    enum class FrameDecision
    {
        none,  // nothing has changed
        later, // something has: kept for a later tick (the editor is not on screen, or a frame has
               // just started)
        now    // a frame is asked for
    };

    /** What the frame clock does at each tick: asks every active renderer for its changes and, when
        there are any and the editor is on screen and the last frame is not too recent, asks JUCE for
        a frame. Message thread. */
    FrameDecision checkForFrame();

    /** The frame clock's decision, from what it knows at a tick. */
    static FrameDecision decideFrame (bool changed, bool onScreen, double msSinceLastFrame, double framePeriodMs) noexcept;

    /** The shortest time between frames: a display's period when its rate is known, never less than
        a 60th of a second, and about a 30th when the GL renderer draws on the CPU, where every frame
        takes time from the cores the audio needs. */
    static double framePeriodMs (std::optional<double> displayHz, bool softwareRenderer = false) noexcept;

    /** True for a GL renderer (as GL_RENDERER names it) that rasterises on the CPU. */
    static bool isSoftwareRenderer (const String& glRendererName) noexcept;

    //==============================================================================
    void componentVisibilityChanged (Component&) override;
    void componentParentHierarchyChanged (Component&) override;
    void componentBeingDeleted (Component&) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

private:
    struct GeometryWatcher;
    struct FrameClock;

    struct Item
    {
        Renderer3D* renderer = nullptr;
        Component* component = nullptr; // null while the item is being removed
        int state = 0;                  // 1 between contextCreated and contextClosing
        int active = 0;                 // 1 when the component should be drawn
        // Where the component is drawn: its bounds in the editor's coordinates and its own transform,
        // taken on the message thread, so that passes never read a component that it may be changing.
        Rectangle<float> area;
        AffineTransform transform;
        std::unique_ptr<GeometryWatcher> watcher;
    };

    Item* findItem (const Component*);
    void updateActivity (Component&);
    void updateGeometry (Component&);
    void takeGeometry (Item&);
    void unregister (Component&, bool rendererDestroyed);
    void renderAll (bool forceInactive, bool draw);
    bool isEditorOnScreen() const;
    void runPass (bool forceInactive, bool draw);
    void useNearestFilterForComponentImage();

    Rectangle<int> viewportArea;
    Rectangle<int> nearestFilterSetFor; // the viewport size the component image was last found at
    Component* attachedComponent = nullptr;
    CriticalSection renderLock; // guards the items' state, activity and geometry, and editorWidth
    OwnedArray<Item, CriticalSection> items; // its own lock guards the list; take it before renderLock
    int editorWidth = 0;                     // the attached component's width when geometry was last taken
    const Colour clearColour { 0xff555555 };
    Array<Item*> created, toDraw; // the lists of a pass

    std::atomic<bool> redrawWanted { false };
    std::atomic<double> lastFrameStartMs { 0.0 }; // written by each frame, read by the frame clock
    double periodMs = framePeriodMs (std::nullopt); // the frame clock's, for the display last seen
    std::atomic<bool> softwareRenderer { false };   // of the live context
    std::unique_ptr<FrameClock> frameClock;
    // A pass is under way from its scan to its last callback; a removal waits for it to end and holds
    // the next one off until the item is gone, so the two never reach a renderer at once.
    std::mutex passMutex;
    std::condition_variable passEnded;
    bool passUnderWay = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Render3DManager)
};

} // namespace juce
