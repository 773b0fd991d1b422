#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

/** What the editor may ask of the standalone program whose window shows it. The program's window
    implements it; inside a plug-in host there is none, so the plug-in carries no standalone code.
    Message thread only. */
class StandaloneHost
{
public:
    virtual ~StandaloneHost() = default;

    /** Opens the audio device settings over the given editor. */
    virtual void showAudioSettings (juce::Component& editor) = 0;

    /** Asks the program to save its state and quit, as the desktop's own close would. */
    virtual void requestQuit() = 0;

    /** Whether the program currently mutes its audio input to avoid a feedback loop. */
    virtual bool isInputMuted() const = 0;

    /** The standalone program around a component, or null inside a plug-in host. */
    static StandaloneHost* find (juce::Component& component)
    {
        return component.findParentComponentOfClass<StandaloneHost>();
    }

    /** The editor's side: an editor that can show the program's input muting and host its audio
        settings dialog implements this. The program's window calls it when it shows the editor
        and whenever muting changes. */
    class Editor
    {
    public:
        virtual ~Editor() = default;

        /** Shows the sign that the audio input is muted (the toolbar's input-muted button) while
            muted is true, and hides it otherwise. */
        virtual void setInputMutedShown (bool muted) = 0;

        /** Says in the editor, while no audio device runs, why nothing plays; an empty text
            takes the notice away. */
        virtual void setAudioDeviceNotice (const juce::String& text) = 0;
    };
};

} // namespace cmn
