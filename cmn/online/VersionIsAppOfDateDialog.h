#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

/** The update check's notice inside the editor: the product is up to date, or no internet site
    answered. One "Ok" button closes it. */
class VersionIsAppOfDateDialog : public juce::Component
{
public:
    static constexpr const char* title = "Latest Version Checker";

    explicit VersionIsAppOfDateDialog (const juce::String& message);
    ~VersionIsAppOfDateDialog() override;

    /** Opens a notice over the owner (nothing without one). */
    static void show (juce::Component* owner, const juce::String& message);

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String message;
    juce::TextButton okButton { "Ok" };

    /** Where the icon and the text go at the notice's current size. */
    juce::Rectangle<int> getIconArea() const;
    juce::Rectangle<int> getTextArea() const;
    /** The message in lines of even length, wrapped at spaces only, so that a name such as
        "Korvane-Fathomrig" stays whole. */
    static juce::TextLayout layoutMessage (const juce::String& text, float width);

private:
    struct Metrics
    {
        int width, height, iconSide;
    };
    Metrics getMetrics() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VersionIsAppOfDateDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionIsAppOfDateDialog)
};

} // namespace cmn
