#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdlib>

/** Steps the editor tests share: running the message loop and mouse input through a window's peer. */
namespace editortest
{

inline bool haveDisplay() { return std::getenv ("DISPLAY") != nullptr; }

inline void pump (int ms = 80)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Pumps the message loop until the condition holds; false when it never did. A condition that
    held is not asked again: some wait for something new each time they are asked. */
template <typename Condition>
bool pumpUntil (Condition&& condition, int attempts = 500)
{
    for (int i = 0; i < attempts; ++i)
    {
        if (condition())
            return true;
        pump (10);
    }
    return condition();
}

inline void sendMouse (juce::Component& topLevel, juce::Point<int> position, juce::ModifierKeys mods, juce::int64 time)
{
    topLevel.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                          juce::MouseInputSource::defaultPressure,
                                          juce::MouseInputSource::defaultOrientation, time);
}

/** The time of the next gesture: a second after the last one, so that no press counts as a double click. */
inline juce::int64 nextGestureTime()
{
    static juce::int64 last = 0;
    last = juce::jmax (last + 1000, juce::Time::currentTimeMillis());
    return last;
}

inline void click (juce::Component& topLevel, juce::Point<int> position,
                   juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
{
    const auto t = nextGestureTime();
    sendMouse (topLevel, position, {}, t);
    sendMouse (topLevel, position, button, t + 5);
    sendMouse (topLevel, position, {}, t + 10);
}

inline void drag (juce::Component& topLevel, juce::Point<int> from, juce::Point<int> to,
                  juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
{
    const auto t = nextGestureTime();
    sendMouse (topLevel, from, {}, t);
    sendMouse (topLevel, from, button, t + 10);
    sendMouse (topLevel, (from + to) / 2, button, t + 20);
    sendMouse (topLevel, to, button, t + 30);
    sendMouse (topLevel, to, {}, t + 40);
}

/** A slider's value text box. */
inline juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

/** A processor made as the given kind of plug-in client (as JUCE's wrappers make them). */
template <typename Processor>
std::unique_ptr<Processor> makeProcessor (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<Processor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

/** Pictures of a component as painted at 1x and 2x, for a person to look at: written as
    NAME@1x.png and NAME@2x.png when FATHOMRIG_SHOTS_DIR names a folder. */
inline void saveShots (juce::Component& c, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("FATHOMRIG_SHOTS_DIR", {});
    if (folder.isEmpty())
        return;
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto file = juce::File (folder).getChildFile (name + "@" + juce::String ((int) scale) + "x.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (c.createComponentSnapshot (c.getLocalBounds(), true, scale), out);
    }
}

/** The processor's editor as a window on the desktop, as a host shows it. */
inline std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    return editor;
}

} // namespace editortest
