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
};

} // namespace cmn
