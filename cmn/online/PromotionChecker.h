#pragma once

#include "OnlineConfig.h"
#include "PromotionInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>
#include <optional>

namespace cmn
{

/** Fetches the maker's list of special offers once, on its own thread, and shows the current ones
    in the "Latest Deals" dialog over the editor of the last processor made. The settings key
    "lsdid" remembers the last list handled, so that a quiet check never shows a list twice.
    Nothing in this product starts a check; a product that wants one makes a checker with the
    address of the deals reply and starts its thread. */
class PromotionChecker : public juce::Thread
{
public:
    /** Longer replies are refused: a list of offers is a few kilobytes. */
    static constexpr size_t maxReplyBytes = 256 * 1024;
    /** Deeper replies are refused before parsing. */
    static constexpr int maxReplyNesting = 32;
    static constexpr int requestTimeoutMs = 5000;
    static constexpr int maxRedirects = 5;
    static constexpr const char* lastDealsIdKey = "lsdid";

    class DealsDialog;
    class DealsComponent;
    class PromoComponent;
    class ThumbnailLoader;

    /** url: the deals reply's address. silent: a quiet check reports no failure, never repeats a
        list already handled and shows nothing when no offer is current. */
    PromotionChecker (const juce::String& url, bool silent, const OnlineConfig& config = OnlineConfig::load());
    /** Drops a result still on its way to the message thread, then cancels the request. */
    ~PromotionChecker() override;

    void run() override;

    /** GETs and reads the reply; null for no 200 response or a body that is cut short or too long,
        otherwise what readPromotions makes of the body. */
    std::unique_ptr<PromotionInfo> fetchPromotions (const juce::String& address);
    /** The list in a reply's body; null for no JSON object, an empty "deals_id", or a "deals" that
        is no array. Elements of "deals" that are no objects are skipped. */
    static std::unique_ptr<PromotionInfo> readPromotions (const juce::MemoryBlock& body);

    /** Message thread: unless a quiet check finds the list it handled last, remembers the list's
        id and shows its current deals. Nothing without a processor. */
    void handlePromotions (const juce::String& dealsId, const juce::String& dealsName,
                           const std::vector<PromotionInfo::Deal>& deals, bool silentCheck);
    /** Message thread: the dialog over the processor's editor. With no current deal a quiet check
        shows nothing and a normal one opens the maker's site, or, when that fails, the dialog that
        says there are no offers. */
    void showDealsDialog (const juce::String& title, const std::vector<PromotionInfo::Deal>& deals, bool silentCheck);

    static juce::String getFailureTitle();
    juce::String getFailureText() const;

    const bool silent;
    const juce::String url;
    const OnlineConfig config;

private:
    juce::WeakReference<PromotionChecker>::Master masterReference;
    friend class juce::WeakReference<PromotionChecker>;
    // Made on the constructing thread: the worker only copies it, so it never races the master's clearing.
    juce::WeakReference<PromotionChecker> self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromotionChecker)
};

//==============================================================================
/** Fetches and decodes the thumbnails of one dialog's cards on a few low-priority "dnwl_image"
    threads, however many cards there are, and within a number of pixels for all of them
    together: a reply full of large pictures takes no more memory than a few thumbnails. */
class PromotionChecker::ThumbnailLoader
{
public:
    static constexpr int maxThreads = 2;
    /** The pixels of all the dialog's thumbnails together: 16 MB as ARGB. */
    static constexpr juce::int64 maxPixels = 4 * 1024 * 1024;

    /** allowLoopbackHttp: as the configuration says (OnlineConfig::allowsLoopbackHttp). */
    explicit ThumbnailLoader (bool allowLoopbackHttp);

    /** Takes the pixels from what is left; false, taking nothing, when not that many are left. */
    bool takePixels (juce::int64 pixels);
    juce::int64 getPixelsLeft() const noexcept { return pixelsLeft; }

    const bool allowLoopbackHttp;
    juce::ThreadPool pool { maxThreads, 0, juce::Thread::Priority::low };

private:
    std::atomic<juce::int64> pixelsLeft { maxPixels };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumbnailLoader)
};

//==============================================================================
/** One offer's card: heading, description, validity, prices with a discount badge, the thumbnail
    (fetched by its dialog's thumbnail loader) and the "Buy now" and "Learn more..." links. */
class PromotionChecker::PromoComponent : public juce::Component
{
public:
    static constexpr int topGap = 12;
    static constexpr int cardWidth = 720, cardHeight = 220;
    /** Larger thumbnails are not fetched whole, larger pictures not decoded. */
    static constexpr size_t maxThumbnailBytes = 2 * 1024 * 1024;
    static constexpr int maxThumbnailSide = 4096;

    /** Queues the thumbnail with the loader; without one, with a loader of its own that follows
        the configuration. */
    explicit PromoComponent (const PromotionInfo::Deal& deal, std::shared_ptr<ThumbnailLoader> loader = nullptr);
    /** Cancels the thumbnail's download and waits for its job to end. */
    ~PromoComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The picture's width and height from its header, for PNG and JPEG; none for anything else
        (a GIF's frames may be larger than its header says) or a header cut short. Read before
        decoding, so that no picture claiming a huge size is ever allocated. */
    static std::optional<juce::Point<int>> readImageSize (const juce::MemoryBlock& data);
    /** The thumbnail in downloaded bytes, a PNG or a JPEG no larger than maxThumbnailSide on a
        side and with no more pixels than a dialog's whole budget (ThumbnailLoader::maxPixels): decoded by libpng's and libjpeg's safe interfaces, never by JUCE's readers, which
        crash on damaged data. A null image for anything else or anything damaged. */
    static juce::Image decodeThumbnail (const juce::MemoryBlock& data);

    /** The downloaded thumbnail; null until it arrived. */
    juce::Image getThumbnail() const;
    /** Waits until the thumbnail's job has ended; false when it still runs after timeoutMs. */
    bool waitForThumbnail (int timeoutMs) const;

    const PromotionInfo::Deal deal;
    juce::TextButton buyButton { "Buy now" }, infoButton { "Learn more..." };
    // Where the badge was last painted, and with which discount.
    int badgeDiscount = 0;
    juce::Rectangle<float> badgeBounds;

private:
    class ThumbnailJob;
    /** The job's work, on a thread of the loader's. */
    void fetchThumbnail (juce::ThreadPoolJob& job);

    const std::shared_ptr<ThumbnailLoader> loader;
    std::unique_ptr<ThumbnailJob> job;
    juce::CriticalSection imageLock;
    juce::Image thumbnail;
    // Made on the message thread; the worker only copies it to post its repaint.
    const juce::Component::SafePointer<PromoComponent> safeThis { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromoComponent)
};

//==============================================================================
/** The scrolling list of the cards of the current deals, with shadows at the edges that have more
    above or below. */
class PromotionChecker::DealsComponent : public juce::Viewport
{
public:
    static constexpr int shadowHeight = 13;

    /** Keeps the deals that are still valid, have a discount and can be bought at an https
        address. Their thumbnails share the loader (one that follows the configuration when none
        is given). */
    explicit DealsComponent (const std::vector<PromotionInfo::Deal>& deals, std::shared_ptr<ThumbnailLoader> loader = nullptr);
    ~DealsComponent() override;

    /** Whether a deal gets a card at the given time. */
    static bool isCurrent (const PromotionInfo::Deal& deal, juce::Time now);

    int getNumCards() const noexcept;
    PromoComponent* getCard (int index) const noexcept;

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    class DealsItemsHolder;
    int widestWidth = 0, totalHeight = 0;
    DealsItemsHolder* holder = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DealsComponent)
};

//==============================================================================
/** The dialog's content: the list's heading, the cards and "Cancel"; or, when no deal is current,
    a line saying there are no offers. */
class PromotionChecker::DealsDialog : public juce::Component
{
public:
    DealsDialog (const juce::String& title, const std::vector<PromotionInfo::Deal>& deals,
                 std::shared_ptr<ThumbnailLoader> loader = nullptr);
    ~DealsDialog() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Inside an in-editor dialog, shrinks to what the editor has room for (the list scrolls),
        so that "Cancel" always stays in the editor. */
    void parentSizeChanged() override;
    void parentHierarchyChanged() override;

    static constexpr const char* noOffersText =
        "Currently there are no special offers available. Stay tuned not to miss it in the future.";

    DealsComponent* getDealsList() const noexcept { return dealsList.get(); }
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }

    const juce::String titleText;
    juce::TextButton cancelButton { "Cancel" };

private:
    void fitInsideDialog();

    juce::Rectangle<int> titleArea;
    std::unique_ptr<DealsComponent> dealsList;
    juce::Point<int> preferredSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DealsDialog)
};

} // namespace cmn
