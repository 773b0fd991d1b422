#pragma once

namespace juce
{

class Render3DManager;

/** The interface of a component drawn with OpenGL by the editor's render manager. The component
    registers itself with Render3DManager::addRenderer in its constructor and must call
    Render3DManager::removeRenderer in its destructor. The three GL callbacks run on the render thread,
    never at once; closing also runs on the message thread when the GL context shuts down (on Linux)
    and when the component is removed, then with no GL context current: GL objects still held then
    go with the GL context. */
class Renderer3D
{
public:
    explicit Renderer3D (Render3DManager& manager) : renderManager (manager) {}
    virtual ~Renderer3D() = default;

    /** The component has become active while a GL context exists, or a new GL context exists. */
    virtual void contextCreated() = 0;

    /** Draw now: the manager's NanoVG graphics context is clipped, placed and scaled to the component. */
    virtual void render3D() = 0;

    /** The component stops being drawn, or the GL context is going away: release GL resources. */
    virtual void contextClosing() = 0;

    /** Message thread, before each frame the manager may draw: true when what render3D would draw
        has changed since the last call (new data, a meter still falling). The manager draws no frame
        while nothing has changed; painted components that repaint still get theirs. */
    virtual bool takeChange() { return false; }

protected:
    Render3DManager& renderManager;
};

} // namespace juce
