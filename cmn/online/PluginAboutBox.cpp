#include "PluginAboutBox.h"
#include "PluginVersion.h"
#include "cmn/editor/BinResManager.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/platform/DesktopOpener.h"
#include "cmn/processor/PluginProcessor.h"

namespace cmn
{

namespace
{
// rowsHeight is 159 pixels: an 80-pixel title, a 35-pixel version line, a 20-pixel gap and a
// 24-pixel notice.
constexpr int margin = 20, logoSide = 120, logoGap = 10;
// The rows under the logo (title, version, gap, notice) and the link with its gap at the bottom.
constexpr int rowsHeight = 80 + 35 + 20 + 24, linkHeight = 30, linkGap = 10;
}

PluginAboutBox::PluginAboutBox (int logoResourceId, const OnlineConfig& config)
    : logo (BinResManager::loadImage (logoResourceId)),
      otherSoftwareLink ("Other software from " + PluginVersion::getCurrent().makerName, juce::URL())
{
    auto& lf = *PluginLookAndFeel::getInstance();
    otherSoftwareLink.setFont (lf.boldFont.withHeight (lf.boldFont.getHeight() + 1.25f), false, juce::Justification::centred);
    // The button holds no address (JUCE's own click would hand it to a shell, and its tooltip would
    // show it); the click goes to the desktop opener instead.
    otherSoftwareLink.onClick = [site = config.makerSite] { platform::openWithDesktop (site); };
    // The link uses the accent colour made darker by 40 percent.
    otherSoftwareLink.setColour (juce::HyperlinkButton::textColourId, lf.accentColour.darker (0.4f));
    addAndMakeVisible (otherSoftwareLink);

    setOpaque (true);
    // At 400 by 380, getLayout gives the full 120-pixel logo.
    setSize (400, 380);
}

PluginAboutBox::~PluginAboutBox() = default;

void PluginAboutBox::show (juce::Component& editor, int logoResourceId)
{
    FullClientDialog::show (&editor, "About", new PluginAboutBox (logoResourceId), true, true, 0.25f);
}

PluginAboutBox::Layout PluginAboutBox::getLayout (int width, int height, bool withLogo)
{
    Layout layout;
    const auto w = juce::jmax (0, width - 2 * margin);
    auto remaining = juce::jmax (0, height - 2 * margin);
    auto y = margin;
    // In a box lower than it wants, the logo gives way first, so that the rows and the link keep their room.
    const auto side = juce::jlimit (0, logoSide, remaining - logoGap - rowsHeight - linkGap - linkHeight);
    if (withLogo && side > 0)
    {
        // The logo is centred across the width between the margins, which at 400 pixels wide puts
        // it at x = 140.
        layout.logo = { margin + (w - side) / 2, margin, side, side };
        remaining -= side + logoGap;
        y += side + logoGap;
    }

    // Each row takes at most what is left, so in a very low box the later rows shrink to nothing
    // and none gets a negative height.
    const auto titleHeight = juce::jmin (remaining, 80);
    layout.titleFontHeight = 0.35f * (float) titleHeight;
    layout.title = { margin, y, w, titleHeight };

    layout.versionFontHeight = 0.75f * layout.titleFontHeight;
    // The version row is 1.25 times its title font, so a title 80 pixels high gives a 35-pixel
    // version row.
    const auto versionHeight = juce::jmin (remaining - titleHeight, juce::roundToInt (1.25f * layout.titleFontHeight));
    layout.version = { margin, y + titleHeight, w, versionHeight };
    y += titleHeight + versionHeight;
    remaining -= titleHeight + versionHeight;

    const auto gap = juce::jmin (remaining, 20);
    const auto noticeHeight = juce::jmin (remaining - gap, 24);
    // At 400 by 380, the notice sits at y = 285 and is 24 pixels high, ending above the link,
    // which spans y = 320 to 350.
    layout.noticeFontHeight = 0.75f * (float) noticeHeight;
    layout.notice = { margin, y + gap, w, noticeHeight };
    return layout;
}

void PluginAboutBox::resized()
{
    // The link stays at the bottom whatever getLayout does, because its room is already set aside
    // in the logo calculation.
    auto area = getLocalBounds().reduced (margin);
    area.removeFromBottom (linkGap);
    otherSoftwareLink.setBounds (area.removeFromBottom (linkHeight));
}

void PluginAboutBox::paint (juce::Graphics& g)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    g.fillAll (lf.windowColour);
    // Without a valid logo the layout leaves it out, and the title starts at the top margin.
    const auto layout = getLayout (getWidth(), getHeight(), logo.isValid());
    if (logo.isValid())
        g.drawImage (logo, layout.logo.toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setColour (lf.textColour);
    g.setFont (lf.boldFont.withHeight (layout.titleFontHeight));
    g.drawFittedText (PluginProcessor::appIdText, layout.title, juce::Justification::centred, 1);
    g.setFont (lf.boldFont.withHeight (layout.versionFontHeight));
    g.drawFittedText (juce::String ("ver. ") + PluginVersion::currentVersionText, layout.version,
                      juce::Justification::centred, 1);
    g.setFont (lf.font.withHeight (layout.noticeFontHeight));
    g.drawFittedText (PluginVersion::getCurrent().getCopyrightNotice(), layout.notice, juce::Justification::centred, 1);
}

} // namespace cmn
