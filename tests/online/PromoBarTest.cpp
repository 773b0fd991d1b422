// The promo bar in the product's editor on the display: its banners, the rotation with its fades
// (the rotation timer is called directly, the fades run on JUCE's animator), resizing during a fade,
// banner links and the dismiss button. Set FATHOMRIG_SHOTS_DIR to also get pictures of the editor
// with the bar at scale 1 and 2.
#include "PromotionsTestSupport.h"
#include "platform/RecordingOpener.h"
#include "cmn/online/PluginPromoBar.h"

#include <gtest/gtest.h>

using cmn::PluginPromoBar;
using online_test::pump;

namespace
{
class PromoBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! editortest::haveDisplay())
            GTEST_SKIP() << "needs a display";
        config.bannerLinks = { "https://127.0.0.1:9/presets", "https://127.0.0.1:9/tone", "https://127.0.0.1:9/live" };
        settings = std::make_unique<online_test::ScopedOnlineSettings> (config);
        editor.open (true);
        bar = dynamic_cast<PluginPromoBar*> (editor.get()->getPromoBar());
        ASSERT_NE (bar, nullptr);
    }

    /** What the bar shows besides its banners and its button: the animator's fading pictures. */
    int countSnapshots() const
    {
        int count = 0;
        for (auto* child : bar->getChildren())
            if (child != &bar->getDismissButton() && dynamic_cast<PluginPromoBar::PromoComponent*> (child) == nullptr)
                ++count;
        return count;
    }

    bool fadesEnded() const { return bar->getIncomingItem() == nullptr && ! bar->getAnimator().isAnimating(); }

    cmn::OnlineConfig config;
    std::unique_ptr<online_test::ScopedOnlineSettings> settings;
    online_test::ProductEditor editor;
    PluginPromoBar* bar = nullptr;
};
} // namespace

TEST_F (PromoBarTest, StartsWithTheFirstBannerAndTheButtonOnTop)
{
    ASSERT_EQ (bar->getNumItems(), 3);
    EXPECT_TRUE (bar->isOpaque());
    EXPECT_EQ (bar->getTimerInterval(), 5000);
    EXPECT_EQ (bar->getCurrentItem(), bar->getItem (0));
    EXPECT_EQ (bar->getIncomingItem(), nullptr);
    for (int i = 0; i < 3; ++i)
    {
        auto* item = bar->getItem (i);
        EXPECT_EQ (item->isVisible(), i == 0) << i;
        EXPECT_EQ (item->getAlpha(), i == 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ (item->link, config.bannerLinks[i]);
        EXPECT_EQ (item->image.getWidth(), 728);
        EXPECT_EQ (item->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
    EXPECT_EQ (bar->getItem (0)->getBounds(), bar->getLocalBounds());
    EXPECT_EQ (bar->getDismissButton().getBounds(), juce::Rectangle<int> (bar->getWidth() - 22, 2, 20, 20));
    EXPECT_EQ (bar->getHeight(), 60);
}

TEST_F (PromoBarTest, RotatesThroughTheBannersWithFades)
{
    // A, B, C, and A again.
    for (const auto next : { 1, 2, 0 })
    {
        SCOPED_TRACE (next);
        auto* previous = bar->getCurrentItem();
        auto* incoming = bar->getItem (next);
        bar->timerCallback();

        EXPECT_EQ (bar->getIncomingItem(), incoming);
        EXPECT_EQ (bar->getCurrentItem(), previous) << "until the fades end";
        EXPECT_TRUE (incoming->isVisible());
        EXPECT_EQ (incoming->getBounds(), bar->getLocalBounds());
        EXPECT_TRUE (bar->getAnimator().isAnimating (incoming));
        EXPECT_LT (incoming->getAlpha(), 1.0f) << "fading in";
        EXPECT_FALSE (previous->isVisible()) << "its picture fades out instead";
        EXPECT_EQ (countSnapshots(), 1);
        EXPECT_EQ (bar->getChildren().getLast(), &bar->getDismissButton());

        ASSERT_TRUE (waitUntil ([&] { return fadesEnded(); }));
        EXPECT_EQ (bar->getCurrentItem(), incoming);
        EXPECT_TRUE (incoming->isVisible());
        EXPECT_EQ (incoming->getAlpha(), 1.0f);
        EXPECT_FALSE (previous->isVisible());
        EXPECT_EQ (countSnapshots(), 0);
    }
}

TEST_F (PromoBarTest, ResizingDuringAFadeEndsItAtOnce)
{
    bar->timerCallback();
    ASSERT_TRUE (bar->getAnimator().isAnimating());
    auto* incoming = bar->getIncomingItem();

    editor.get()->setSize (1100, 600);
    EXPECT_FALSE (bar->getAnimator().isAnimating());
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 510, 1100, 60));
    EXPECT_EQ (incoming->getBounds(), juce::Rectangle<int> (0, 0, 1100, 60));
    EXPECT_EQ (bar->getCurrentItem()->getBounds(), juce::Rectangle<int> (0, 0, 1100, 60));
    EXPECT_EQ (incoming->getAlpha(), 1.0f);
    EXPECT_EQ (bar->getDismissButton().getBounds(), juce::Rectangle<int> (1078, 2, 20, 20));
    EXPECT_EQ (countSnapshots(), 0);

    // The animator's end message makes the incoming banner the current one.
    ASSERT_TRUE (waitUntil ([&] { return fadesEnded(); }));
    EXPECT_EQ (bar->getCurrentItem(), incoming);
    EXPECT_FALSE (bar->getItem (0)->isVisible());
}

TEST_F (PromoBarTest, ABannerClickOpensItsPage)
{
    RecordingOpener opener;
    auto* top = editor.editor.get();
    const auto centre = top->getLocalPoint (bar, bar->getLocalBounds().getCentre());
    editortest::click (*top, centre);
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray (config.bannerLinks[0]));

    opener.record.deleteFile();
    bar->timerCallback();
    ASSERT_TRUE (waitUntil ([&] { return fadesEnded(); }));
    editortest::click (*top, centre);
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray (config.bannerLinks[1]));
}

TEST_F (PromoBarTest, TheCrossRemovesTheBarAndItsRoom)
{
    auto* top = editor.editor.get();
    auto* statusBar = editor.get()->getStatusBar();
    ASSERT_EQ (editor.get()->getContentPanel()->getBottom(), bar->getY());
    // In the middle of a fade, as a user may well click it.
    bar->timerCallback();
    auto& button = bar->getDismissButton();
    editortest::click (*top, top->getLocalPoint (&button, button.getLocalBounds().getCentre()));
    EXPECT_EQ (editor.get()->getPromoBar(), bar) << "removed after the click, not during it";

    EXPECT_TRUE (waitUntil ([&] { return editor.get()->getPromoBar() == nullptr; }));
    EXPECT_EQ (editor.get()->getContentPanel()->getBottom(), statusBar->getY());
    pump (100);
}

TEST_F (PromoBarTest, ALateDismissIsHarmless)
{
    // Twice: the second call finds no bar.
    bar->dismiss();
    bar->dismiss();
    EXPECT_TRUE (waitUntil ([&] { return editor.get()->getPromoBar() == nullptr; }));
    pump (50);

    // Posted, then the editor closes before it runs.
    editor.close();
    editor.open (true);
    auto* second = dynamic_cast<PluginPromoBar*> (editor.get()->getPromoBar());
    ASSERT_NE (second, nullptr);
    second->dismiss();
    editor.close();
    pump (100);

    // A bar that is not due is not made.
    editor.open (false);
    EXPECT_EQ (editor.get()->getPromoBar(), nullptr);
}

TEST_F (PromoBarTest, Screenshots)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("FATHOMRIG_SHOTS_DIR", {}).isNotEmpty())
        << "FATHOMRIG_SHOTS_DIR names the folder for the pictures";
    editor.grabAtBothScales (1000, 640, "promo-bar");
}
