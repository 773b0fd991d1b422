// The "Latest Deals" dialog: the list of cards and the cards themselves.
#include "JpegDecoder.h"
#include "OnlineUtils.h"
#include "PromotionChecker.h"
#include "WebRequest.h"
#include "cmn/editor/BinResManager.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/editor/PluginLookAndFeel.h"

namespace cmn
{

namespace
{
// Reads two bytes as an unsigned big-endian value from 0 to 65535; the caller must already know
// both bytes exist.
int bigEndian16 (const juce::uint8* p) { return (p[0] << 8) | p[1]; }

// The top byte is widened to 64 bits so a first byte of 0x80 or more cannot overflow an int;
// readImageSize then rejects sides above the int range.
juce::int64 bigEndian32 (const juce::uint8* p)
{
    return ((juce::int64) p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

/** The font in bold italic as its family names that face: the usual sans family on Linux calls it
    "Bold Oblique", and JUCE draws a style the family lacks with the regular face. */
juce::Font boldItalic (const juce::Font& base, float height)
{
    const auto font = base.withHeight (height).withStyle (juce::Font::bold | juce::Font::italic);
    const auto family = font.getTypefacePtr()->getName();
    const auto styles = juce::Font::findAllTypefaceStyles (family);
    // Alternatives are tried only when the family lacks the requested style, in the order listed;
    // if it has neither, the font JUCE styled is returned unchanged.
    if (! styles.contains (font.getTypefaceStyle()))
        for (const auto* style : { "Bold Oblique", "Bold" })
            if (styles.contains (style))
                return juce::Font (family, style, height);
    return font;
}

/** The size in a JPEG's first frame header, walking the markers before it. */
std::optional<juce::Point<int>> readJpegSize (const juce::uint8* data, size_t size)
{
    // Starts at offset 2, past the start-of-image marker that readImageSize has already checked,
    // and needs two bytes left to read a marker.
    for (size_t i = 2; i + 1 < size;)
    {
        // Each segment must begin with 0xff; any other byte means the marker chain is broken and
        // no size can be trusted.
        if (data[i] != 0xff)
            return std::nullopt;
        // Runs of 0xff fill bytes before the marker code are skipped.
        while (i < size && data[i] == 0xff)
            ++i;
        if (i >= size)
            return std::nullopt;
        const auto marker = data[i++];
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue;
        // Reaching end of image or start of scan before a frame header means the size is not
        // found; the two length bytes must also exist.
        if (marker == 0xd9 || marker == 0xda || i + 2 > size)
            return std::nullopt;
        // The length counts its own two bytes but not the marker, so adding it to i, which points
        // at the length, lands on the next marker: a length of 16 at i = 4 moves i to 20.
        const auto length = (size_t) bigEndian16 (data + i);
        // The start-of-frame codes of the JPEG standard: the C0 to CF range, leaving out the three
        // codes in it that are not frame headers.
        const auto isFrameHeader = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (isFrameHeader)
        {
            // After the length come a precision byte, the height at offset 3 and the width at
            // offset 5, so seven bytes are needed; the point is returned as (width, height).
            if (length < 7 || i + 7 > size)
                return std::nullopt;
            return juce::Point<int> (bigEndian16 (data + i + 5), bigEndian16 (data + i + 3));
        }
        // A length below 2 would not move i past the length field itself, so the walk would never
        // advance.
        if (length < 2)
            return std::nullopt;
        i += length;
    }
    return std::nullopt;
}
} // namespace

//==============================================================================
PromotionChecker::ThumbnailLoader::ThumbnailLoader (bool loopbackHttp) : allowLoopbackHttp (loopbackHttp) {}

// Deducts from the shared budget only when enough remains, in a compare-exchange loop: a failed
// exchange reloads left and the check runs again, so the budget never goes below zero. With 100
// left, taking 60 succeeds and leaves 40, and a second request for 60 fails.
bool PromotionChecker::ThumbnailLoader::takePixels (juce::int64 pixels)
{
    auto left = pixelsLeft.load();
    while (pixels <= left)
        if (pixelsLeft.compare_exchange_weak (left, left - pixels))
            return true;
    return false;
}

namespace
{
// Each card needs a loader for its pool and pixel budget; a fresh one takes its loopback setting
// from the stored online configuration.
std::shared_ptr<PromotionChecker::ThumbnailLoader> loaderOrNew (std::shared_ptr<PromotionChecker::ThumbnailLoader> loader)
{
    return loader != nullptr ? loader : std::make_shared<PromotionChecker::ThumbnailLoader> (OnlineConfig::load().allowsLoopbackHttp());
}
} // namespace

// A pool job that runs the card's download and decode on a pool thread, passing itself so the
// request can watch shouldExit.
class PromotionChecker::PromoComponent::ThumbnailJob : public juce::ThreadPoolJob
{
public:
    explicit ThumbnailJob (PromoComponent& c) : juce::ThreadPoolJob ("dnwl_image"), card (c) {}

    JobStatus runJob() override
    {
        juce::Thread::setCurrentThreadName ("dnwl_image");
        // fetchThumbnail does the whole fetch in one pass; the job then finishes and is never run
        // again.
        card.fetchThumbnail (*this);
        return jobHasFinished;
    }

private:
    PromoComponent& card;
};

PromotionChecker::PromoComponent::PromoComponent (const PromotionInfo::Deal& d, std::shared_ptr<ThumbnailLoader> l)
    : deal (d),
      loader (loaderOrNew (std::move (l))),
      job (std::make_unique<ThumbnailJob> (*this))
{
    // Addresses from the server reach the browser only as https, and never through a shell.
    buyButton.onClick = [link = deal.buy_url] { OnlineUtils::openInBrowser (link); };
    infoButton.onClick = [link = deal.info_url] { OnlineUtils::openInBrowser (link); };
    addAndMakeVisible (buyButton);
    addAndMakeVisible (infoButton);
    // The card's fixed size; DealsComponent reads it to stack the cards and size the list.
    setSize (cardWidth, cardHeight);
    // Last, once everything the job reads is in place.
    loader->pool.addJob (job.get(), false);
}

// removeJob is retried in 3-second waits until the pool reports the job gone, so destruction
// blocks until fetchThumbnail has returned.
PromotionChecker::PromoComponent::~PromoComponent()
{
    // The exit request cancels the download in flight; the job must be over before the card goes.
    while (! loader->pool.removeJob (job.get(), true, 3000)) {}
}

// True once the job has finished within timeoutMs; false if it is still running when the wait
// ends.
bool PromotionChecker::PromoComponent::waitForThumbnail (int timeoutMs) const
{
    return loader->pool.waitForJobToFinish (job.get(), timeoutMs);
}

// Reads only the header, never decoding. A PNG needs 24 bytes: the signature, then the IHDR chunk
// name at offset 12, with the width at 16 and the height at 20. A JPEG is recognised by its first
// two bytes and then walked by readJpegSize.
std::optional<juce::Point<int>> PromotionChecker::PromoComponent::readImageSize (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();
    static const juce::uint8 pngSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (size >= 24 && memcmp (data, pngSignature, sizeof (pngSignature)) == 0 && memcmp (data + 12, "IHDR", 4) == 0)
    {
        const auto width = bigEndian32 (data + 16), height = bigEndian32 (data + 20);
        if (width > std::numeric_limits<int>::max() || height > std::numeric_limits<int>::max())
            return std::nullopt;
        return juce::Point<int> ((int) width, (int) height);
    }
    if (size >= 4 && data[0] == 0xff && data[1] == 0xd8)
        return readJpegSize (data, size);
    return std::nullopt;
}

// Read under imageLock because the pool thread may assign thumbnail at the same time.
juce::Image PromotionChecker::PromoComponent::getThumbnail() const
{
    const juce::ScopedLock sl (imageLock);
    return thumbnail;
}

juce::Image PromotionChecker::PromoComponent::decodeThumbnail (const juce::MemoryBlock& data)
{
    // Pictures whose header claims more than a thumbnail could need, or more pixels than a whole
    // dialog may hold, are not decoded at all; the decoders make pictures of the size their header gives.
    const auto claimed = readImageSize (data);
    // The claimed size must be positive and within both the side limit and the pixel cap; a
    // missing or unreadable header decodes nothing.
    if (! claimed.has_value() || claimed->x <= 0 || claimed->y <= 0 || claimed->x > maxThumbnailSide
        || claimed->y > maxThumbnailSide || (juce::int64) claimed->x * claimed->y > ThumbnailLoader::maxPixels)
        return {};
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    // After readImageSize only a JPEG can start with 0xff, since a PNG starts with 0x89. The JPEG
    // decoder gets the same side and pixel limits; a PNG goes to the resource decoder.
    if (bytes[0] == 0xff)
        return decodeJpeg (bytes, data.getSize(), maxThumbnailSide, ThumbnailLoader::maxPixels);
    return BinResManager::decodeImage (bytes, data.getSize());
}

void PromotionChecker::PromoComponent::fetchThumbnail (juce::ThreadPoolJob& thumbnailJob)
{
    // A deal without a picture address keeps an invalid thumbnail, and paint then draws no image.
    if (deal.thumb_url.isEmpty())
        return;
    // The request is bound to the job, so the exit request from the destructor can stop the
    // transfer. Loopback http is allowed only as far as the loader says.
    WebRequest request (thumbnailJob, loader->allowLoopbackHttp);
    juce::MemoryBlock data;
    if (! request.fetch (deal.thumb_url, requestTimeoutMs, maxRedirects, maxThumbnailBytes, data) || data.isEmpty())
        return;
    // The dialog's pixels go to the pictures that decode, first come, first served: one that claims
    // a large size and then fails takes nothing from the others. One that could not fit into what
    // is left is not decoded at all.
    const auto claimed = readImageSize (data);
    // This checks the remaining budget without reserving anything; the real deduction uses the
    // decoded size. A claim of 400 by 300, which is 120000 pixels, against 100000 left is skipped
    // before decoding.
    if (! claimed.has_value() || (juce::int64) claimed->x * claimed->y > loader->getPixelsLeft())
        return;
    const auto image = decodeThumbnail (data);
    // shouldExit is checked after decoding, so a card being destroyed neither spends budget nor
    // stores its picture. takePixels can still fail if another card took pixels in the meantime.
    if (! image.isValid() || thumbnailJob.shouldExit() || ! loader->takePixels ((juce::int64) image.getWidth() * image.getHeight()))
        return;
    {
        const juce::ScopedLock sl (imageLock);
        thumbnail = image;
    }
    // The repaint must run on the message thread; safe gives null if the card was deleted before
    // the call runs.
    juce::MessageManager::callAsync ([safe = safeThis]
    {
        if (auto* card = safe.getComponent())
            card->repaint();
    });
}

// The picture column is at most 4:3 of the card height. room is what is left for the buttons after
// a 10-pixel margin on each side. Each button is 1.75 times the wider label, shrunk to half of
// room if two would not fit, and the spare width is split into three equal gaps. With w = 840, h =
// 200 and a 60-pixel label: imageWidth is 266, room is 554, each button is 105 and each gap is
// 114, so the buttons start at x 390 and 609.
void PromotionChecker::PromoComponent::resized()
{
    auto& lf = *PluginLookAndFeel::getInstance();
    const auto w = getWidth(), h = getHeight();
    const auto imageWidth = juce::jmin (w, 4 * h / 3);
    const auto room = juce::jmax (w - imageWidth - 20, 0);

    const auto buttonHeight = juce::jmin (juce::jmax (h - 20, 0), lf.getItemHeight());
    // The buttons sit on the card's bottom edge, less 10 pixels, and are no taller than the
    // look-and-feel item height.
    const auto buttonTop = juce::jmax (h - 20, 0) - buttonHeight + 10;
    const auto labelWidth = juce::jmax ((int) std::ceil (lf.font.getStringWidthFloat (buyButton.getButtonText())),
                                        (int) std::ceil (lf.font.getStringWidthFloat (infoButton.getButtonText())));
    auto buttonWidth = juce::roundToInt (1.75f * (float) labelWidth);
    if (2 * buttonWidth > room)
        buttonWidth = room / 2;
    const auto gap = (room - 2 * buttonWidth) / 3;

    auto rest = room;
    auto x = imageWidth + 10;
    for (auto* button : { &buyButton, &infoButton })
    {
        // Clamping each step against rest keeps both buttons inside room even when the card is
        // narrow.
        const auto before = juce::jmin (rest, gap);
        x += before;
        rest -= before;
        const auto width = juce::jmin (rest, buttonWidth);
        button->setBounds (x, buttonTop, width, buttonHeight);
        x += width;
        rest -= width;
    }
}

void PromotionChecker::PromoComponent::paint (juce::Graphics& g)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    const auto w = getWidth(), h = getHeight();
    g.fillAll (lf.panelColour);
    // A strip in the window colour across the top of each card sets it apart from the card above.
    const auto band = juce::jmin (h, topGap);
    g.setColour (lf.windowColour);
    g.fillRect (0, 0, w, band);

    const auto b = h - band;
    const auto imageWidth = juce::jmin (w, 4 * b / 3);
    const auto textWidth = w - imageWidth;

    // The text column, each row taking what height is left.
    auto y = band, rest = b;
    // Hands out rows from the top, each clamped to the height still left, so on a short card the
    // lower rows shrink to zero height.
    const auto nextRow = [&] (int height)
    {
        const juce::Rectangle<int> row (imageWidth, y, textWidth, juce::jmin (rest, height));
        y += row.getHeight();
        rest -= row.getHeight();
        return row;
    };
    g.setColour (lf.textColour);
    g.setFont (boldItalic (lf.boldFont, 36.0f));
    g.drawText (deal.name, nextRow (38), juce::Justification::centred, true);
    nextRow (12);
    g.setFont (boldItalic (lf.boldFont, 24.0f));
    g.drawFittedText (deal.descr, nextRow (52), juce::Justification::centred, 2, 1.0f);
    nextRow (12);
    g.setFont (lf.boldFont);
    // getUntilDate gives 23:59 local time on the last day; only the date part is shown.
    g.drawText ("Valid until: " + deal.getUntilDate().toString (true, false), nextRow (12), juce::Justification::centred, true);

    // The price row runs along the bottom of the picture column, under the picture.
    const auto rowHeight = juce::jmin (b, 38);
    const juce::Rectangle<int> priceRow (0, h - rowHeight, imageWidth, rowHeight);
    {
        // The lock is held while drawing because the pool thread may replace thumbnail.
        const juce::ScopedLock sl (imageLock);
        if (thumbnail.isValid())
        {
            // The picture area is inset 10 pixels inside the column and stops above the price row;
            // centred placement scales the picture to fit while keeping its aspect ratio.
            const juce::Rectangle<float> area (10.0f, (float) (band + 10), (float) juce::jmax (imageWidth - 20, 0),
                                               (float) juce::jmax (b - rowHeight - 20, 0));
            const auto placed = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                    .appliedTo (thumbnail.getBounds().toFloat(), area);
            g.drawImage (thumbnail, juce::roundToInt (placed.getX()), juce::roundToInt (placed.getY()),
                         juce::roundToInt (placed.getWidth()), juce::roundToInt (placed.getHeight()), 0, 0,
                         thumbnail.getWidth(), thumbnail.getHeight());
        }
    }

    const auto discount = deal.getDiscountPercent();
    const auto priceFont = lf.boldFont.withHeight (24.0f);
    g.setFont (priceFont);
    if (discount <= 0)
    {
        g.drawText (deal.reg_price, priceRow, juce::Justification::centred, false);
        // The badge fields record that no badge was drawn on this paint.
        badgeDiscount = 0;
        badgeBounds = {};
        return;
    }

    // With a discount, the offer price is right-aligned in the left half and the regular price
    // left-aligned in the right half. The regular price is struck through by a 3-pixel bar that
    // runs 2 pixels past the text on each side, limited to its area.
    const auto half = imageWidth / 2;
    g.drawText (deal.new_price, 5, priceRow.getY(), juce::jmax (half - 10, 0), rowHeight,
                juce::Justification::centredRight, false);
    const juce::Rectangle<int> regularArea (half + 5, priceRow.getY(), juce::jmax (imageWidth - half - 10, 0), rowHeight);
    g.setColour (lf.textColour.withAlpha ((juce::uint8) 0xbf));
    g.drawText (deal.reg_price, regularArea, juce::Justification::centredLeft, false);
    const auto struckWidth = juce::jmin ((int) std::ceil (priceFont.getStringWidthFloat (deal.reg_price)), regularArea.getWidth());
    g.fillRect (half + 3, priceRow.getY() + (rowHeight - 3) / 2, struckWidth + 4, 3);

    // The badge square sits at the top right of the picture column; its side is at most half the
    // height above the price row and half the column width. Its bounds and value are stored even
    // when the side comes out at zero or less.
    const auto side = juce::jmin ((b - rowHeight) / 2, half);
    badgeBounds = juce::Rectangle<int> (imageWidth - side, band, side, side).toFloat();
    badgeDiscount = discount;
    if (side <= 0)
        return;
    juce::Path star;
    // A 16-point star whose outer radius is half the side, so it fits the square; the label is a
    // third of the side high.
    star.addStar (badgeBounds.getCentre(), 16, 0.4f * (float) side, 0.5f * (float) side);
    g.setColour (juce::Colour (0xffff0000));
    g.fillPath (star);
    g.setColour (juce::Colours::white);
    g.setFont (lf.boldFont.withHeight ((float) side / 3.0f));
    g.drawText ("-" + juce::String (discount) + "%", badgeBounds, juce::Justification::centred, true);
}

//==============================================================================
/** The cards, stacked from the top; it owns them and deletes them from the last to the first. */
class PromotionChecker::DealsComponent::DealsItemsHolder : public juce::Component
{
public:
    juce::OwnedArray<PromoComponent> cards;
};

// Only deals that pass isCurrent get a card. The loader is created with the first card and reused,
// so all cards share one pool and one pixel budget. Every card is stretched to the widest and
// stacked by height. With no cards, items is destroyed when the constructor ends and holder stays
// null.
PromotionChecker::DealsComponent::DealsComponent (const std::vector<PromotionInfo::Deal>& deals,
                                                  std::shared_ptr<ThumbnailLoader> loader)
{
    auto items = std::make_unique<DealsItemsHolder>();
    const auto now = juce::Time::getCurrentTime();
    for (const auto& deal : deals)
        if (isCurrent (deal, now))
        {
            loader = loaderOrNew (std::move (loader));
            items->addAndMakeVisible (items->cards.add (new PromoComponent (deal, loader)));
        }

    for (auto* card : items->cards)
    {
        widestWidth = juce::jmax (widestWidth, card->getWidth());
        totalHeight += card->getHeight();
    }
    items->setSize (widestWidth, totalHeight);
    auto y = 0;
    for (auto* card : items->cards)
    {
        card->setBounds (0, y, widestWidth, card->getHeight());
        y += card->getHeight();
    }
    if (! items->cards.isEmpty())
    {
        holder = items.release();
        // The viewport takes ownership of holder and deletes it when it is removed.
        setViewedComponent (holder, true);
    }
}

PromotionChecker::DealsComponent::~DealsComponent() = default;

// Compares whole seconds: the end date must lie strictly in the future, the discount must be at
// least 1 and the buy address must be https. A date that does not parse gives time 0, so the deal
// counts as expired.
bool PromotionChecker::DealsComponent::isCurrent (const PromotionInfo::Deal& deal, juce::Time now)
{
    return deal.getUntilDate().toMilliseconds() / 1000 > now.toMilliseconds() / 1000 && deal.getDiscountPercent() >= 1
           && WebRequest::isHttpsAddress (deal.buy_url);
}

int PromotionChecker::DealsComponent::getNumCards() const noexcept
{
    return holder != nullptr ? holder->cards.size() : 0;
}

PromotionChecker::PromoComponent* PromotionChecker::DealsComponent::getCard (int index) const noexcept
{
    // An out-of-range index gives nullptr, as OwnedArray's operator[] returns for any index
    // outside the array.
    return holder != nullptr ? holder->cards[index] : nullptr;
}

void PromotionChecker::DealsComponent::resized()
{
    if (holder != nullptr)
    {
        // The cards leave room for the scroll bar whether it shows or not.
        const auto width = juce::jmax (0, getWidth() - getScrollBarThickness());
        // Widths follow the viewport; heights stay as the constructor stacked them.
        holder->setSize (width, holder->getHeight());
        for (auto* card : holder->cards)
            card->setSize (width, card->getHeight());
    }
    juce::Viewport::resized();
}

void PromotionChecker::DealsComponent::paintOverChildren (juce::Graphics& g)
{
    const auto& bar = getVerticalScrollBar();
    // Shadows hint that more cards lie above or below, so they are drawn only when the vertical
    // scroll bar shows.
    if (holder == nullptr || ! bar.isVisible())
        return;
    const auto width = juce::jmax (0, getWidth() - bar.getWidth());
    // The shaded width leaves out the scroll bar; x moves right when the bar is on the left.
    const auto x = isVerticalScrollbarOnTheRight() ? 0 : getWidth() - width;
    const auto shadow = [&] (float outerY, float innerY)
    {
        // Dark at the outer edge and fading to transparent at the inner edge, with two stops
        // between; the rectangle starts at the smaller y, so one lambda serves both the top and
        // the bottom.
        juce::ColourGradient gradient (juce::Colours::black.withAlpha ((juce::uint8) 0xd1), 0.0f, outerY,
                                       juce::Colours::transparentBlack, 0.0f, innerY, false);
        gradient.addColour (0.4, juce::Colours::black.withAlpha ((juce::uint8) 0x33));
        gradient.addColour (0.6, juce::Colours::black.withAlpha ((juce::uint8) 0x0d));
        g.setGradientFill (gradient);
        g.fillRect ((float) x, juce::jmin (outerY, innerY), (float) width, (float) shadowHeight);
    };
    if (getViewPositionY() > 0)
        shadow (0.0f, (float) shadowHeight);
    if (getViewPositionY() + getViewHeight() < holder->getHeight())
        shadow ((float) getHeight(), (float) (getHeight() - shadowHeight));
}

//==============================================================================
PromotionChecker::DealsDialog::DealsDialog (const juce::String& title, const std::vector<PromotionInfo::Deal>& deals,
                                            std::shared_ptr<ThumbnailLoader> loader)
    : titleText (title)
{
    // The list is kept only when it holds a card; otherwise it is destroyed and paint shows
    // noOffersText instead.
    auto list = std::make_unique<DealsComponent> (deals, std::move (loader));
    if (list->getNumCards() > 0)
    {
        dealsList = std::move (list);
        addAndMakeVisible (*dealsList);
    }
    addAndMakeVisible (cancelButton);
    cancelButton.onClick = [this] { closeEnclosingDialog (this); };
    // A dialog with cards asks for much more room than the bare notice.
    preferredSize = dealsList != nullptr ? juce::Point<int> (840, 720) : juce::Point<int> (720, 240);
    setSize (preferredSize.x, preferredSize.y);
}

PromotionChecker::DealsDialog::~DealsDialog() = default;

// The dialog refits whenever its parent resizes or it moves to a new parent.
void PromotionChecker::DealsDialog::parentSizeChanged() { fitInsideDialog(); }
void PromotionChecker::DealsDialog::parentHierarchyChanged() { fitInsideDialog(); }

void PromotionChecker::DealsDialog::fitInsideDialog()
{
    auto* dialog = dynamic_cast<FullClientDialog*> (getParentComponent());
    // Fitting happens only inside a FullClientDialog that has been given a size; the preferred
    // size is clamped to the dialog's content room and centred.
    if (dialog == nullptr || dialog->getWidth() <= 0 || dialog->getHeight() <= 0)
        return;
    const auto room = dialog->getRoomForContent();
    const auto w = juce::jmin (preferredSize.x, room.getWidth()), h = juce::jmin (preferredSize.y, room.getHeight());
    setBounds ((dialog->getWidth() - w) / 2, (dialog->getHeight() - h) / 2, w, h);
}

void PromotionChecker::DealsDialog::resized()
{
    const auto innerWidth = juce::jmax (getWidth() - 20, 0);
    auto innerHeight = juce::jmax (getHeight() - 20, 0);
    auto y = 10;
    titleArea = {};
    if (dealsList != nullptr && titleText.isNotEmpty())
    {
        titleArea = { 10, y, innerWidth, juce::jmin (innerHeight, 52) };
        y += titleArea.getHeight();
        innerHeight -= titleArea.getHeight();
    }
    // The bottom band is up to 60 pixels. After a 5-pixel pad and a 20-pixel gap kept below, the
    // 80 by 35 cancel button is centred in what remains. At 720 high with a title, innerHeight is
    // 648 and y is 62, so the button sits at y 655 and the list runs from 72 to 640.
    const auto bottom = juce::jmin (innerHeight, 60);
    const auto pad = juce::jmin (bottom, 5);
    const auto gap = juce::jmin (bottom - pad, 20);
    cancelButton.setBounds ((innerWidth - 80) / 2 + 10, y + innerHeight - bottom + pad + (bottom - pad - gap - 35) / 2, 80, 35);
    if (dealsList != nullptr)
        dealsList->setBounds (10, y + 10, innerWidth, juce::jmax (innerHeight - bottom - 20, 0));
}

void PromotionChecker::DealsDialog::paint (juce::Graphics& g)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    g.fillAll (lf.windowColour);
    g.setColour (lf.textColour);
    if (dealsList == nullptr)
    {
        // The notice uses a font 1.25 times the usual size, fitted in up to four lines above the
        // cancel button.
        g.setFont (lf.font.withHeight (lf.font.getHeight() * 1.25f));
        g.drawFittedText (noOffersText, 20, 10, juce::jmax (getWidth() - 40, 0), juce::jmax (cancelButton.getY() - 20, 0),
                          juce::Justification::centred, 4, 0.0f);
    }
    else if (! titleArea.isEmpty() && titleText.isNotEmpty())
    {
        // The title is drawn at 0.8 of its 52-pixel area height.
        g.setFont (boldItalic (lf.boldFont, 0.8f * (float) titleArea.getHeight()));
        g.drawText (titleText, titleArea, juce::Justification::centred, true);
    }
}

} // namespace cmn
