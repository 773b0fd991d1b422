#pragma once

#include "PluginEditor.h"

namespace cmn
{

/** The main menu's title bar: the product's logo on the header colour. */
class PluginEditor::MainMenuHeader : public juce::Component
{
public:
    explicit MainMenuHeader (PluginEditor& editor);

    void paint (juce::Graphics&) override;
    /** Where the logo goes in a header of the given size. */
    static juce::Rectangle<float> logoArea (int width, int height);

private:
    juce::Image logo, scaledLogo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuHeader)
};

/** The main menu's body: the list of rows over a footer with the product and its version. */
class PluginEditor::MainMenuContent : public juce::Component
{
public:
    class MainMenuList : public juce::ListBox
    {
    public:
        MainMenuList();

        void lookAndFeelChanged() override;
        void paint (juce::Graphics&) override;

    private:
        void setMenuColours();

        bool contentUpdated = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuList)
    };

    class MainMenuFooter : public juce::Component
    {
    public:
        explicit MainMenuFooter (PluginEditor& editor);

        void paint (juce::Graphics&) override;
        /** The two lines: maker and product, then the version and the renderer. */
        juce::StringArray getLines() const;

        const int preferredHeight = 60;

    private:
        PluginEditor& editor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuFooter)
    };

    MainMenuContent (PluginEditor& editor, int rowHeight);

    void paint (juce::Graphics&) override;
    void resized() override;

    MainMenuList& getList() const noexcept { return *list; }
    MainMenuFooter& getFooter() const noexcept { return *footer; }

private:
    std::unique_ptr<MainMenuList> list;
    std::unique_ptr<MainMenuFooter> footer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuContent)
};

} // namespace cmn
