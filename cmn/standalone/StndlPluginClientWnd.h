#pragma once

#include "cmn/editor/StandaloneHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{

class StndlPluginFrameWnd;

/** The main window's content: holds the processor's editor and follows its size, shows the
    muted-input state through the editor and gives the window the product's logo as its icon.
    It is also what the editor finds as its standalone host. */
class StndlPluginClientWnd : public juce::Component,
                             public juce::Value::Listener,
                             public juce::ComponentListener,
                             private juce::ChangeListener,
                             public StandaloneHost
{
public:
    explicit StndlPluginClientWnd (StndlPluginFrameWnd& owner);
    ~StndlPluginClientWnd() override;

    /** The editor's bounds in this component's coordinates; empty without an editor. */
    juce::Rectangle<int> getSizeToContainEditor() const;
    void inputMutedChanged (bool muted);
    /** Shows the editor at this scale (at most 1), with the window's limits scaled alike. */
    void setEditorScale (float scale);
    float getEditorScale() const noexcept { return editorScale; }
    /** Brings the editor's size down, as far as its minimum allows, so that it fits this much room
        at its scale. */
    void fitEditorWithin (int width, int height);
    /** Opens the audio settings over an editor that can host them, else simply unmutes the input. */
    void showAudioSettings();

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    //==============================================================================
    void parentHierarchyChanged() override;
    void resized() override;
    void valueChanged (juce::Value&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void showAudioSettings (juce::Component& editorComponent) override;
    void requestQuit() override;
    bool isInputMuted() const override;

private:
    /** The audio device changed: the editor says whether one runs. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** The window's resize limits: the editor's, at its scale, with the window's border. */
    void updateWindowLimits();

    StndlPluginFrameWnd& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMutedValue;
    bool inputMuted = false;
    float editorScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginClientWnd)
};

} // namespace cmn
