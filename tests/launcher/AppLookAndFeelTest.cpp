/*
 * Checks the app's alert box look in three ways: a table of cases for the pure layout function,
 * real alert windows compared against stock LookAndFeel_V2 geometry for one to three buttons, and
 * a snapshot pixel check that the warning icon is drawn. The window tests skip when no display is
 * present.
 */
#include "launcher/AppLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;
// The button height handed to layoutAlertBox for every table row.
constexpr int buttonHeight = 40;

bool hasDisplay()
{
    // With no primary display, as on a headless run, the window tests skip.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

std::unique_ptr<juce::AlertWindow> makeAlert (juce::LookAndFeel& lookAndFeel, int numButtons,
                                              juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon)
{
    // The caller owns the window; numButtons picks how many of OK, Cancel and Later appear, and
    // both looks get the same texts, so they differ only in geometry.
    return std::unique_ptr<juce::AlertWindow> (lookAndFeel.createAlertWindow (
        "Korvane Fathomrig", "Unable to run software: a file Fathomrig.dll not found.", "OK", "Cancel", "Later", icon,
        numButtons, nullptr));
}

// Buttons come back in child order, which the comparison below relies on to pair them.
std::vector<Rect> buttonBounds (const juce::AlertWindow& window)
{
    std::vector<Rect> bounds;
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::TextButton*> (child) != nullptr)
            bounds.push_back (child->getBounds());
    return bounds;
}
} // namespace

TEST (AppLookAndFeel, PlacesTheIconAndTextOfTallLowCrowdedAndIconlessBoxes)
{
    const struct
    {
        const char* what;
        Rect bounds, textArea;
        bool hasIcon, crowded;
        Rect icon, text;
    } table[] = {
        { "tall", { 1, 1, 398, 148 }, { 0, 0, 300, 60 }, true, false, { 15, 60, 90, 90 }, { 121, 50, 398, 88 } },
        { "just tall enough", { 1, 1, 300, 70 }, { 0, 0, 300, 20 }, true, false, { 15, 60, 90, 90 }, { 121, 50, 300, 10 } },
        { "low", { 1, 1, 300, 64 }, { 0, 0, 300, 20 }, true, false, { 14, 56, 84, 84 }, { 121, 50, 300, 4 } },
        { "three buttons, short text", { 1, 1, 500, 200 }, { 0, 0, 400, 20 }, true, true, { 11, 46, 70, 70 }, { 121, 50, 500, 140 } },
        { "three buttons, long text", { 1, 1, 500, 200 }, { 0, 0, 400, 100 }, true, true, { 15, 60, 90, 90 }, { 121, 50, 500, 140 } },
        { "no icon", { 1, 1, 398, 148 }, { 0, 0, 300, 60 }, false, false, {}, { 1, 50, 398, 88 } },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        // In the table the icon stays 90 by 90 except in the low box (84) and the crowded
        // short-text box (70), and without an icon the text starts at the box's left edge, x 1,
        // instead of 121.
        const auto layout = AppLookAndFeel::layoutAlertBox (row.bounds, row.textArea, row.hasIcon, row.crowded, buttonHeight);
        EXPECT_EQ (layout.icon, row.icon);
        EXPECT_EQ (layout.text, row.text);
    }
}

TEST (AppLookAndFeel, AlertWindowGrowsAroundItsCentreAndMovesItsButtonsDownRight)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    AppLookAndFeel app;
    juce::LookAndFeel_V2 v2;
    for (const int numButtons : { 1, 2, 3 })
    {
        SCOPED_TRACE (numButtons);
        const auto ours = makeAlert (app, numButtons);
        const auto plain = makeAlert (v2, numButtons);
        const auto b = plain->getBounds();
        // Grows 25 on each side, so a plain box at (100, 100, 300, 150) becomes (75, 75, 350,
        // 200).
        EXPECT_EQ (ours->getBounds(), Rect (b.getX() - 25, b.getY() - 25, b.getWidth() + 50, b.getHeight() + 50));

        const auto ourButtons = buttonBounds (*ours);
        const auto plainButtons = buttonBounds (*plain);
        ASSERT_EQ (ourButtons.size(), (size_t) numButtons);
        ASSERT_EQ (plainButtons.size(), ourButtons.size());
        for (size_t i = 0; i < ourButtons.size(); ++i)
            EXPECT_EQ (ourButtons[i], plainButtons[i] + juce::Point<int> (25, 40));
    }
}

TEST (AppLookAndFeel, DrawsTheWarningIconWhereTheLayoutPutsIt)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    AppLookAndFeel app;
    auto redAt = [&] (juce::MessageBoxIconType icon, juce::Point<int> point)
    {
        const auto window = makeAlert (app, 1, icon);
        // The window is painted with the app look only for the snapshot and cleared straight
        // after.
        window->setLookAndFeel (&app);
        const auto image = window->createComponentSnapshot (window->getLocalBounds());
        window->setLookAndFeel (nullptr);
        const auto pixel = image.getPixelAt (point.x, point.y);
        // A strongly red pixel gives a large positive difference, a grey one about zero.
        return (int) pixel.getRed() - (int) pixel.getBlue();
    };
    // Near the bottom of the triangle, clear of the "!": red shows through the dark background.
    const juce::Point<int> insideTriangle { 30, 145 };
    EXPECT_GT (redAt (juce::MessageBoxIconType::WarningIcon, insideTriangle), 40);
    // Without an icon the same point shows the background, so the difference stays near zero.
    EXPECT_LT (redAt (juce::MessageBoxIconType::NoIcon, insideTriangle), 10);
}
