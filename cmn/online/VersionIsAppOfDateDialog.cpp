/*
 * Shows a notice with a question-mark icon, a wrapped message and an OK button inside a
 * FullClientDialog. show builds the component and hands it to FullClientDialog::show. getMetrics
 * measures the space above the button row, from which getIconArea and getTextArea are derived, and
 * paint lays the message out again on each draw.
 */
#include "VersionIsAppOfDateDialog.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginLookAndFeel.h"

namespace cmn
{

namespace
{
constexpr int margin = 10;
}

VersionIsAppOfDateDialog::VersionIsAppOfDateDialog (const juce::String& text) : message (text)
{
    addAndMakeVisible (okButton);
    // Closing is deferred through callAsync with a weak reference, so the click handler finishes
    // before the dialog and its button can be deleted; if the notice is already gone, nothing
    // happens.
    okButton.onClick = [weakThis = juce::WeakReference<VersionIsAppOfDateDialog> (this)]
    {
        juce::MessageManager::callAsync ([weakThis]
                                         {
                                             if (auto* notice = weakThis.get())
                                                 closeParentFullClientDialog (notice);
                                         });
    };
    setSize (500, 200);
}

VersionIsAppOfDateDialog::~VersionIsAppOfDateDialog() = default;

void VersionIsAppOfDateDialog::show (juce::Component* owner, const juce::String& message)
{
    // With a null owner, nothing is shown.
    if (owner != nullptr)
        FullClientDialog::show (owner, title, new VersionIsAppOfDateDialog (message), true, true, 0.25f);
}

juce::Rectangle<int> VersionIsAppOfDateDialog::getIconArea() const
{
    const auto [w, h, side] = getMetrics();
    // The icon fills the square of side by h, inset by a sixth of h on each side. At 500 by 200, h
    // is 140 and the inset is 23, which gives the rectangle (33, 33, 94, 94).
    const auto inset = h / 6;
    return { margin + inset, margin + inset, juce::jmax (0, side - 2 * inset), juce::jmax (0, h - 2 * inset) };
}

juce::Rectangle<int> VersionIsAppOfDateDialog::getTextArea() const
{
    const auto [w, h, side] = getMetrics();
    // The text sits to the right of the icon square, from y 30; at 500 by 200 that is x 150, 340
    // wide and 100 high.
    return { side + margin, 30, juce::jmax (0, w - side), juce::jmax (0, h - 40) };
}

VersionIsAppOfDateDialog::Metrics VersionIsAppOfDateDialog::getMetrics() const
{
    // The button's row (40 pixels) is kept free below the icon and the text.
    const auto w = juce::jmax (0, getWidth() - 2 * margin);
    // The jmin keeps the 40-pixel row from taking more than the component's own height.
    const auto h = juce::jmax (0, getHeight() - juce::jmin (getHeight(), 40) - 2 * margin);
    return { w, h, juce::jmin (w, h) };
}

void VersionIsAppOfDateDialog::resized()
{
    const auto w = juce::jmax (0, getWidth() - 2 * margin);
    const auto area = juce::Rectangle<int> (margin, margin, w, juce::jmax (0, getHeight() - 2 * margin));
    // The button spans eleventh-widths four to six of the inner width and is 24 pixels high on the
    // bottom margin; at 480 inner width, x is 182 and the width is 129.
    okButton.setBounds (margin + (w / 11) * 4, area.getBottom() - juce::jmin (24, area.getHeight()), (w / 11) * 3,
                        juce::jmin (24, area.getHeight()));
}

void VersionIsAppOfDateDialog::paint (juce::Graphics& g)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    g.fillAll (lf.windowColour);

    const auto iconArea = getIconArea();
    juce::Path circle;
    circle.addEllipse (iconArea.toFloat());
    PluginLookAndFeel::drawAlertIcon (g, circle, "?", juce::Colour (0x6600b0b9), iconArea);

    const auto textArea = getTextArea().toFloat();
    layoutMessage (message, textArea.getWidth()).draw (g, textArea);
}

juce::TextLayout VersionIsAppOfDateDialog::layoutMessage (const juce::String& text, float width)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    juce::AttributedString s;
    s.append (text, lf.font, lf.textColour);
    s.setJustification (juce::Justification::centredLeft);
    juce::TextLayout layout;
    layout.createLayout (s, width);

    // Narrowed while the line count holds, so that no short phrase ("to date.") is left alone.
    for (auto narrower = width - 4.0f; layout.getNumLines() > 1 && narrower > width / 2.0f; narrower -= 4.0f)
    {
        juce::TextLayout candidate;
        candidate.createLayout (s, narrower);
        if (candidate.getNumLines() != layout.getNumLines())
            break;
        layout = std::move (candidate);
    }
    return layout;
}

} // namespace cmn
