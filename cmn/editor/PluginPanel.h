#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

class PluginEditor;

/** A plain opaque area in the panel colour: the editor's default content panel and the base of
    the panels a product puts there. */
class PluginPanel : public juce::Component
{
public:
    explicit PluginPanel (PluginEditor& editor);
    ~PluginPanel() override;

    /** Called once by the editor right after it made the panel; the result is not used. */
    virtual bool initialisePanel();

    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    PluginEditor& editor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPanel)
};

} // namespace cmn
