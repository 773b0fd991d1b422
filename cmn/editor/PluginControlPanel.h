#pragma once

#include "ParamControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{

class PluginEditor;

/** The picture of the product's front panel at a fixed scale, with its controls laid out by
    fractions of its size. The user drags it around inside the editor, which keeps its position. */
class PluginControlPanel : public juce::Component,
                           public juce::Timer
{
public:
    /** The second argument is not used. */
    PluginControlPanel (PluginEditor& editor, float unused, float scale);
    ~PluginControlPanel() override;

    /** Creates the controls and fills `controls`; called once by the editor. */
    virtual void createControls() = 0;
    /** What a right-click or a long press on a touch screen does. */
    virtual void showContextAction() = 0;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void timerCallback() override;

    const juce::OwnedArray<ParamControlBase>& getControls() const noexcept { return controls; }
    const juce::Drawable* getSeasonalDecoration() const noexcept { return seasonalDecoration.get(); }

    /** A control's bounds on a panel of this size: its fractions, rounded outwards. */
    static juce::Rectangle<int> boundsOnPanel (const ControlImageStrip& strip, int width, int height);
    /** The decoration shows from 21 to 31 December. */
    static bool isSeasonalDate (juce::Time date);

    static constexpr int longPressMs = 750;
    static constexpr int backgroundId = 1;
    static constexpr int decorationId = 64034;

protected:
    PluginEditor& editor;
    juce::Point<int> dragStartCentre;
    juce::Image background;
    int imageWidth = 0, imageHeight = 0;
    const float scale;
    juce::OwnedArray<ParamControlBase> controls;
    std::unique_ptr<juce::Drawable> seasonalDecoration;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanel)
};

/** Whether the desktop's main pointer is a touch screen; decided once for the process. */
bool isTouchDevice();

} // namespace cmn
