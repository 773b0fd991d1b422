/*
 * Holds the processor's editor, or a generic one when the processor has none, as the window's
 * content, and keeps the window's size and resize limits following the editor at its scale.
 * Changes arrive through three listeners: the editor's own moves and resizes, the holder's shared
 * mute-input value and the device manager. Each of them ends in a resize of this component or a
 * notice passed to the editor when it is a StandaloneHost::Editor. The frame window drives scaling
 * through setEditorScale and fitEditorWithin, and the editor reaches back through the
 * StandaloneHost calls to open the audio settings or to quit.
 */
#include "StndlPluginClientWnd.h"
#include "StndlPluginApp.h"
#include "StndlPluginFrameWnd.h"

#include "cmn/editor/BinResManager.h"
#include "cmn/processor/PluginProcessor.h"

namespace cmn
{

StndlPluginClientWnd::StndlPluginClientWnd (StndlPluginFrameWnd& ownerWindow) : owner (ownerWindow)
{
    auto& holder = *owner.getPluginHolder();
    auto& processor = *holder.processor;
    // createEditorIfNeeded may return null; then no editor is added and the size is left as it is.
    editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                        : new juce::GenericAudioProcessorEditor (processor));
    // referTo shares the holder's value, so a change made on either side is seen on both.
    inputMutedValue.referTo (holder.shouldMuteInput);

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        setSize (getSizeToContainEditor().getWidth(), getSizeToContainEditor().getHeight());
        addAndMakeVisible (editor.get());
    }

    // The mute state is followed only when the holder sees a possible feedback loop; otherwise
    // inputMuted stays false.
    if (holder.processorHasPotentialFeedbackLoop)
    {
        inputMutedValue.addListener (this);
        inputMuted = (bool) inputMutedValue.getValue();
    }

    // Called once at the start, so the window is sized and the editor shows the starting state.
    inputMutedChanged (inputMuted);

    holder.deviceManager.addChangeListener (this);
    // A null broadcaster shows the current device notice at once, without waiting for the first
    // change.
    changeListenerCallback (nullptr);
}

StndlPluginClientWnd::~StndlPluginClientWnd()
{
    owner.getPluginHolder()->deviceManager.removeChangeListener (this);
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor is told while the editor still exists, then it is destroyed.
        owner.getPluginHolder()->processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

juce::Rectangle<int> StndlPluginClientWnd::getSizeToContainEditor() const
{
    // Rounded, not the smallest area that contains it: at a scale below 1 the window would grow by
    // a pixel each time the editor follows it.
    return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds().toFloat()).toNearestInt()
                             : juce::Rectangle<int>();
}

void StndlPluginClientWnd::updateWindowLimits()
{
    auto* constrainer = editor != nullptr ? editor->getConstrainer() : nullptr;
    if (constrainer == nullptr)
        return;
    const auto border = owner.getContentComponentBorder();
    const auto scaled = [this] (int size) { return juce::roundToInt ((float) size * editorScale); };
    // Minimums are floored at 10: a minimum width of 300 at scale 0.5 with no border gives 150.
    owner.setResizeLimits (juce::jmax (10, scaled (constrainer->getMinimumWidth()) + border.getLeftAndRight()),
                           juce::jmax (10, scaled (constrainer->getMinimumHeight()) + border.getTopAndBottom()),
                           scaled (constrainer->getMaximumWidth()) + border.getLeftAndRight(),
                           scaled (constrainer->getMaximumHeight()) + border.getTopAndBottom());
    owner.updateWindowManagerLimits();
}

void StndlPluginClientWnd::setEditorScale (float scale)
{
    // An unchanged scale does nothing, so repeated calls cause no resize.
    if (editor == nullptr || scale == editorScale)
        return;
    editorScale = scale;
    // The limits change first, so the window's following resize already meets them.
    updateWindowLimits();
    // The window follows through componentMovedOrResized.
    editor->setScaleFactor (scale);
}

void StndlPluginClientWnd::fitEditorWithin (int width, int height)
{
    if (editor == nullptr)
        return;
    const auto* constrainer = editor->getConstrainer();
    const auto fit = [this] (int size, int room, int minimum) {
        // Room is divided by the scale into editor units: 800 at scale 0.5 is 1600, so a width of
        // 1200 stays; at scale 1 it shrinks to 800, or to a minimum of 900. The editor never grows
        // here.
        return juce::jmax (minimum, juce::jmin (size, (int) ((float) room / editorScale)));
    };
    editor->setSize (fit (editor->getWidth(), width, constrainer != nullptr ? constrainer->getMinimumWidth() : 0),
                     fit (editor->getHeight(), height, constrainer != nullptr ? constrainer->getMinimumHeight() : 0));
}

void StndlPluginClientWnd::inputMutedChanged (bool muted)
{
    inputMuted = muted;

    if (editor != nullptr)
    {
        // The editor's size is read before the limits change, since setting limits can resize the
        // window; the window is then set back to the editor's size.
        const auto r = getSizeToContainEditor();
        updateWindowLimits();
        setSize (r.getWidth(), r.getHeight());
    }

    if (auto* shown = dynamic_cast<StandaloneHost::Editor*> (editor.get()))
        shown->setInputMutedShown (muted);
}

void StndlPluginClientWnd::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (auto* shown = dynamic_cast<StandaloneHost::Editor*> (editor.get()))
        shown->setAudioDeviceNotice (owner.getPluginHolder()->getAudioDeviceNotice());
}

void StndlPluginClientWnd::showAudioSettings()
{
    // Other editors have no place for the dialog, so the input is just unmuted, which the value
    // listener passes on to inputMutedChanged.
    if (dynamic_cast<StandaloneHost::Editor*> (editor.get()) != nullptr)
        owner.getPluginHolder()->showAudioSettingsDialog (editor.get());
    else
        owner.getPluginHolder()->shouldMuteInput = false;
}

void StndlPluginClientWnd::parentHierarchyChanged()
{
    auto* processor = dynamic_cast<PluginProcessor*> (owner.getPluginHolder()->processor.get());
    // Runs at every change of parent; without a parent or a PluginProcessor no icon is set.
    if (getParentComponent() == nullptr || processor == nullptr)
        return;

    const auto logo = BinResManager::loadImage (processor->getLogoResourceId());
    auto* peer = getPeer();
    if (peer == nullptr)
        return;
    // The document window's own icon is set as well as the peer's native one.
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (&peer->getComponent()))
        window->setIcon (logo);
    peer->setIcon (logo);
}

void StndlPluginClientWnd::resized()
{
    if (editor == nullptr)
        return;
    const auto position = juce::Point<float>().transformedBy (editor->getTransform().inverted()).roundToInt();
    // The editor's top-left lands on this component's origin under its transform; its size is
    // these bounds in editor units, so 400×300 at scale 0.5 gives 800×600, kept within its
    // constrainer.
    editor->setBoundsConstrained (editor->getLocalArea (this, getLocalBounds().toFloat()).toNearestInt().withPosition (position));
}

void StndlPluginClientWnd::valueChanged (juce::Value& value)
{
    inputMutedChanged ((bool) value.getValue());
}

void StndlPluginClientWnd::componentMovedOrResized (juce::Component&, bool, bool)
{
    // The editor's own resizes bring this component, and so the window, to the editor's scaled
    // size.
    const auto r = getSizeToContainEditor();
    setSize (r.getWidth(), r.getHeight());
}

void StndlPluginClientWnd::showAudioSettings (juce::Component& editorComponent)
{
    owner.getPluginHolder()->showAudioSettingsDialog (&editorComponent);
}

void StndlPluginClientWnd::requestQuit()
{
    // The request goes through the application's quit, which saves the plugin state and dismisses
    // modal windows first; nothing happens when the application is not a StndlPluginApp.
    if (auto* app = dynamic_cast<StndlPluginApp*> (juce::JUCEApplicationBase::getInstance()))
        app->systemRequestedQuit();
}

bool StndlPluginClientWnd::isInputMuted() const
{
    return inputMuted;
}

} // namespace cmn
