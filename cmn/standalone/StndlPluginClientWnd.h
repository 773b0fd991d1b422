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

    StndlPluginFrameWnd& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMutedValue;
    bool inputMuted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginClientWnd)
};

} // namespace cmn
