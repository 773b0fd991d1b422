#pragma once

#include "OnlineConfig.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

/** The about box inside the editor: the product's logo, the app id, the version, the maker's
    copyright notice and a link to the maker's other software. */
class PluginAboutBox : public juce::Component
{
public:
    /** logoResourceId: the editor's logo in the image store; the box has no logo when the store
        has no such image. */
    explicit PluginAboutBox (int logoResourceId, const OnlineConfig& config = OnlineConfig::load());
    ~PluginAboutBox() override;

    /** Opens a box over the editor. */
    static void show (juce::Component& editor, int logoResourceId);

    /** Where the painted rows go at a size, and their font heights. */
    struct Layout
    {
        juce::Rectangle<int> logo, title, version, notice;
        float titleFontHeight = 0, versionFontHeight = 0, noticeFontHeight = 0;
    };
    static Layout getLayout (int width, int height, bool withLogo);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Image logo;
    juce::HyperlinkButton otherSoftwareLink;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAboutBox)
};

} // namespace cmn
