// Special offers: reading a deal, fetching the list from a loopback server, the "lsdid" rule, the
// "Latest Deals" dialog with its cards and thumbnails, and the addresses that may reach the browser.
// Set FATHOMRIG_SHOTS_DIR to also get pictures of the dialog at scale 1 and 2.
#include "PromotionsTestSupport.h"
#include "platform/RecordingOpener.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/online/OnlineUtils.h"
#include "cmn/online/PromotionChecker.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <jpeglib.h>

using cmn::PromotionChecker;
using cmn::PromotionInfo;
using Deal = PromotionInfo::Deal;
using online_test::pump;

namespace
{
juce::String daysFromNow (int days)
{
    return (juce::Time::getCurrentTime() + juce::RelativeTime::days (days)).formatted ("%Y-%m-%d");
}

Deal currentDeal (const juce::String& name, const juce::String& thumb = {})
{
    Deal deal;
    deal.name = name;
    deal.descr = "Everything in the bundle, for one low price";
    deal.until = daysFromNow (30);
    deal.reg_price = "$100";
    deal.new_price = "$73";
    deal.thumb_url = thumb;
    deal.buy_url = "https://127.0.0.1:9/buy";
    deal.info_url = "https://127.0.0.1:9/info";
    return deal;
}

juce::var toJson (const Deal& deal)
{
    // The object is held by a unique_ptr only until release at the end, where a juce::var takes it
    // over and counts its references from then on.
    auto object = std::make_unique<juce::DynamicObject>();
    // All ten fields are written, empty ones too, so a reply always carries every key as a string
    // (possibly empty) rather than leaving keys out.
    const std::pair<const char*, juce::String> fields[] = {
        { "id", deal.id },           { "name", deal.name },           { "descr", deal.descr },     { "until", deal.until },
        { "reg_price", deal.reg_price }, { "new_price", deal.new_price }, { "bk_url", deal.bk_url }, { "thumb_url", deal.thumb_url },
        { "buy_url", deal.buy_url }, { "info_url", deal.info_url },
    };
    for (const auto& [key, value] : fields)
        object->setProperty (key, value);
    return object.release();
}

// Builds the top-level reply object with its three keys. The id is a var so that a caller could
// pass a number, while the name is always text; the deals are passed as given, so a caller can put
// in an array built by dealList.
juce::String replyText (const juce::var& id, const juce::String& name, const juce::var& deals)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("deals_id", id);
    object->setProperty ("deals_name", name);
    object->setProperty ("deals", deals);
    return juce::JSON::toString (object.release());
}

// Turns deals into a JSON array of objects in the given order; an empty list gives an empty array,
// not a void var.
juce::var dealList (std::initializer_list<Deal> deals)
{
    juce::Array<juce::var> list;
    for (const auto& deal : deals)
        list.add (toJson (deal));
    return list;
}

/** A picture worth looking at in a card: a gradient with a label. */
juce::Image thumbnailPicture (int width, int height, juce::Colour colour, const juce::String& label)
{
    // An RGB image cleared at creation; the gradient below then covers every pixel anyway.
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    // Vertical gradient from a brighter to a darker shade of the colour, so each row has one
    // colour; the decode test reads row 90 of a 180-high picture, halfway down.
    g.setGradientFill (juce::ColourGradient (colour.brighter (0.4f), 0, 0, colour.darker (0.6f), 0, (float) height, false));
    g.fillAll();
    g.setColour (juce::Colours::white);
    // The label's font is 22% of the picture's height, e.g. about 39 pixels for a 180-high
    // picture.
    g.setFont (juce::Font ((float) height * 0.22f, juce::Font::bold));
    g.drawText (label, image.getBounds(), juce::Justification::centred);
    return image;
}

juce::MemoryBlock png (const juce::Image& image)
{
    juce::PNGImageFormat format;
    return online_test::encodeImage (format, image);
}

/** The picture as a JPEG in inks, CMYK or YCCK, written as programs write them: with Adobe's
    marker and the inks inverted. */
juce::MemoryBlock inkJpeg (const juce::Image& image, J_COLOR_SPACE stored)
{
    // Both structs start zeroed before libjpeg fills in what it needs.
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    // The error manager must be attached before jpeg_create_compress, which reports through it.
    info.err = jpeg_std_error (&errors);
    jpeg_create_compress (&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer itself and sets size once compression finishes; the
    // buffer is released with free after it is copied.
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = (JDIMENSION) image.getWidth();
    info.image_height = (JDIMENSION) image.getHeight();
    // Four input components per pixel, declared as CMYK; libjpeg needs the input colour space set
    // before jpeg_set_defaults reads it.
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults (&info);
    // Chooses what the file stores: CMYK as is, or YCCK converted from the CMYK rows by libjpeg.
    jpeg_set_colorspace (&info, stored);
    // Quality 95, with baseline-compatible tables forced, keeps the decoded colours close to the
    // source for the tolerance of 12 checked later.
    jpeg_set_quality (&info, 95, TRUE);
    jpeg_start_compress (&info, TRUE);
    // One scanline of four bytes per pixel, reused for every row.
    std::vector<unsigned char> row ((size_t) image.getWidth() * 4);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Black takes what the brightest channel leaves; inverted, each ink stores the light it lets through.
            const auto c = image.getPixelAt (x, y);
            // Example: pixel (200, 100, 50) gives light 200, so the three inks store 255, 127 and
            // 63 and the fourth byte stores 200.
            const int r = c.getRed(), g = c.getGreen(), b = c.getBlue(), light = juce::jmax (r, g, b);
            // A black pixel has light 0; the lambda returns 0 there instead of dividing by zero,
            // and black stores 0 as well.
            const auto through = [light] (int channel) { return (unsigned char) (light > 0 ? channel * 255 / light : 0); };
            unsigned char* p = row.data() + 4 * x;
            p[0] = through (r);
            p[1] = through (g);
            p[2] = through (b);
            p[3] = (unsigned char) light;
        }
        // Rows go to libjpeg one at a time from the same buffer, so each row must be written
        // before the buffer is refilled.
        JSAMPROW rows[] = { row.data() };
        jpeg_write_scanlines (&info, rows, 1);
    }
    // Finishing writes the end of the file and fixes size; destroying frees libjpeg's state but
    // not the output buffer.
    jpeg_finish_compress (&info);
    jpeg_destroy_compress (&info);
    // The bytes are copied into the MemoryBlock before the malloc'd buffer is freed.
    juce::MemoryBlock block (buffer, size);
    free (buffer);
    return block;
}

// A reply with a raw body, used for pictures; status defaults to 200 and is set to 404 where the
// test wants a missing file with a real body.
LoopbackHttpServer::Reply bytes (const juce::MemoryBlock& body, int status = 200)
{
    LoopbackHttpServer::Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Walks the desktop's top-level components from the last index down and returns the first visible
// AlertWindow, or null when none is showing.
juce::AlertWindow* findAlertWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); window != nullptr && window->isVisible())
            return window;
    return nullptr;
}

/** One of the damaged pictures kept beside the tests. */
juce::MemoryBlock testData (const char* name)
{
    // FATHOMRIG_ONLINE_TEST_DATA is a folder path fixed at build time. A missing file leaves the
    // block empty, which the decode test catches with its ASSERT_FALSE on isEmpty.
    juce::MemoryBlock block;
    juce::File (FATHOMRIG_ONLINE_TEST_DATA).getChildFile (name).loadFileAsData (block);
    return block;
}

/** The pixel of a component's snapshot. */
juce::Colour pixelOf (juce::Component& c, int x, int y)
{
    // Renders a fresh snapshot of the whole component on each call, so every pixel read reflects
    // the current layout and scroll position.
    return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, y);
}
} // namespace

//==============================================================================
TEST (PromotionDeal, ReadsTheLastDayAsOneMinuteBeforeMidnightLocalTime)
{
    // juce::Time months count from 0, so 11 is December; the final true makes it local time,
    // matching how the last day is read.
    const juce::Time lastMinute (2024, 11, 31, 23, 59, 0, 0, true);
    const struct
    {
        const char* until;
        juce::Time expected;
    } table[] = {
        { "2024-12-31", lastMinute },
        { "20241231", lastMinute },
        { "2024-12-31T00:00", lastMinute },
        { "2024-1231", lastMinute },
        // The calendar rolls over days the month does not have.
        { "2023-02-29", juce::Time (2023, 2, 1, 23, 59, 0, 0, true) },
        { "2024-1-5", juce::Time() },
        { "2024-00-10", juce::Time() },
        { "24-12-31", juce::Time() },
        { "2024-12-3", juce::Time() },
        { "2024--12-31", juce::Time() },
        { "", juce::Time() },
    };
    // Each until string is parsed on its own deal. Rows that cannot be read expect a default Time,
    // i.e. 0 ms, so a failed parse shows up as a millisecond mismatch. In the rollover row, month
    // 2 is March, so 29 February 2023 becomes 1 March.
    for (const auto& row : table)
    {
        Deal deal;
        deal.until = row.until;
        EXPECT_EQ (deal.getUntilDate().toMilliseconds(), row.expected.toMilliseconds()) << row.until;
    }
}

// The table expects the saving rounded to the nearest multiple of five: $100 to $73 saves 27% and
// gives 25, $97 saves 3% and gives 5, $98 saves 2% and gives 0, and $49.99 to $24.99 saves 50.02%
// and gives 50. A higher offer gives a negative percentage, and any characters that are not part
// of the number are ignored.
TEST (PromotionDeal, DiscountIsTheSavingRoundedToFivePercent)
{
    const struct
    {
        const char *regular, *offer;
        int discount;
    } table[] = {
        { "$100", "$73", 25 }, { "$100", "$70", 30 }, { "$100", "$97", 5 },  { "$100", "$98", 0 },
        { "$100", "$100", 0 }, { "$100", "$120", -20 }, { "!@100^", "&%50$", 50 }, { "$49.99", "$24.99", 50 },
        // A regular price that reads as 0: the offer counts as free.
        { "0", "$50", 100 },   { "", "$50", 100 },  { "free", "", 100 },
        // Exponents: short ones are read, longer ones make no price (JUCE's int would wrap 2^32 + 1 to 1).
        { "$1e2", "5E+0001", 50 }, { "$100", "5e4294967297", 100 },
    };
    // Every row runs on a fresh deal that has only the two prices set, so no other field can
    // affect the result.
    for (const auto& row : table)
    {
        Deal deal;
        deal.reg_price = row.regular;
        deal.new_price = row.offer;
        EXPECT_EQ (deal.getDiscountPercent(), row.discount) << row.regular << " / " << row.offer;
    }
}

TEST (PromotionDeal, ReadsEveryFieldAsText)
{
    const auto object = juce::JSON::parse (R"({"id": 17, "name": "Bundle", "descr": true, "reg_price": 99.5,
                                               "until": {"day": 1}, "buy_url": ["https://x"], "extra": "ignored"})");
    const auto deal = Deal::fromJson (object);
    EXPECT_EQ (deal.id, "17");
    EXPECT_EQ (deal.name, "Bundle");
    EXPECT_EQ (deal.descr, "1");
    EXPECT_EQ (deal.reg_price, "99.5");
    EXPECT_EQ (deal.until, "") << "an object is no text";
    EXPECT_EQ (deal.buy_url, "") << "an array is no text";
    EXPECT_EQ (deal.new_price, "") << "missing";
}

//==============================================================================
TEST (PromotionChecker, TakesOnlyAWholeListFromAWorkingServer)
{
    // A valid reply whose id, name and two deals are checked in detail below.
    const auto good = replyText ("spring-24", "Spring Sale", dealList ({ currentDeal ("A"), currentDeal ("B") }));
    // Still valid JSON: the closing brace is dropped, a 300,000-character padding field is added,
    // and the brace is put back. The test expects the reply to be refused for its size alone.
    juce::String oversized = good.dropLastCharacters (1) + ", \"padding\": \"" + juce::String::repeatedString ("x", 300000) + "\"}";
    // The handler needs the server's own address for the redirect, so it reads this pointer. It is
    // set after construction and before the first request is made.
    LoopbackHttpServer* self = nullptr;
    LoopbackHttpServer server ([&] (const juce::String& path) -> LoopbackHttpServer::Reply
    {
        if (path == "/good") return LoopbackHttpServer::text (good);
        // A numeric id is taken as the text "42", and only the one element that is an object
        // becomes a deal.
        if (path == "/mixed") return LoopbackHttpServer::text (R"({"deals_id": 42, "deals": [1, "x", null, {"name": "Only"}, [2]]})");
        if (path == "/empty-id") return LoopbackHttpServer::text (replyText ("", "Sale", dealList ({ currentDeal ("A") })));
        if (path == "/blank-id") return LoopbackHttpServer::text (replyText ("  ", "Sale", dealList ({ currentDeal ("A") })));
        if (path == "/no-id") return LoopbackHttpServer::text (R"({"deals": []})");
        if (path == "/deals-object") return LoopbackHttpServer::text (R"({"deals_id": "x", "deals": {"a": 1}})");
        if (path == "/deals-text") return LoopbackHttpServer::text (R"({"deals_id": "x", "deals": "none"})");
        // The same good reply wrapped in an array; the top level must be an object, so this is
        // refused.
        if (path == "/array") return LoopbackHttpServer::text ("[" + good + "]");
        if (path == "/not-json") return LoopbackHttpServer::text ("<html>Sale!</html>");
        // Forty nested arrays inside deals: the test expects the checker to refuse a reply nested
        // this deeply.
        if (path == "/deep")
            return LoopbackHttpServer::text (R"({"deals_id": "x", "deals": )" + juce::String::repeatedString ("[", 40)
                                             + juce::String::repeatedString ("]", 40) + "}");
        if (path == "/oversized") return LoopbackHttpServer::text (oversized);
        // A good body with an error status: the status alone must make the fetch fail.
        if (path == "/not-found") return LoopbackHttpServer::text (good, 404);
        if (path == "/server-error") return LoopbackHttpServer::text (good, 500);
        if (path == "/cut")
        {
            auto reply = LoopbackHttpServer::text (good);
            // The server stops sending after half the body, so the fetch must fail rather than
            // parse a partial reply.
            reply.cutAfter = good.length() / 2;
            return reply;
        }
        // A redirect to the good reply on the same server is followed, and its id arrives
        // unchanged.
        if (path == "/moved") return LoopbackHttpServer::redirect (self->url ("/good"));
        // A redirect to a file address must not be followed.
        if (path == "/to-file") return LoopbackHttpServer::redirect ("file:///etc/passwd");
        return LoopbackHttpServer::text ("", 404);
    });
    self = &server;

    // The address passed here is never fetched, because each call below names its own address; the
    // flag is the one the quiet check uses later in this file.
    PromotionChecker checker ("unused", true, online_test::configFor (server));
    const auto good1 = checker.fetchPromotions (server.url ("/good"));
    ASSERT_NE (good1, nullptr);
    EXPECT_EQ (good1->dealsId, "spring-24");
    EXPECT_EQ (good1->dealsName, "Spring Sale");
    ASSERT_EQ (good1->deals.size(), 2u);
    EXPECT_EQ (good1->deals[1].name, "B");
    EXPECT_EQ (good1->deals[1].new_price, "$73");

    // A reply with no deals_name gives an empty name, not a failure.
    const auto mixed = checker.fetchPromotions (server.url ("/mixed"));
    ASSERT_NE (mixed, nullptr);
    EXPECT_EQ (mixed->dealsId, "42");
    EXPECT_EQ (mixed->dealsName, "");
    ASSERT_EQ (mixed->deals.size(), 1u) << "elements that are no objects are skipped";
    EXPECT_EQ (mixed->deals[0].name, "Only");

    // An id of spaces is accepted here; only an empty id is refused.
    const auto blank = checker.fetchPromotions (server.url ("/blank-id"));
    ASSERT_NE (blank, nullptr) << "only an empty id is refused; blanks are trimmed when it is handled";

    const auto moved = checker.fetchPromotions (server.url ("/moved"));
    ASSERT_NE (moved, nullptr);
    EXPECT_EQ (moved->dealsId, "spring-24");

    // Every path here must give null, whether the failure is in the JSON's shape, its size or
    // depth, the HTTP status, a cut body or the redirect target.
    for (const auto* path : { "/empty-id", "/no-id", "/deals-object", "/deals-text", "/array", "/not-json", "/deep",
                              "/oversized", "/not-found", "/server-error", "/cut", "/to-file" })
        EXPECT_EQ (checker.fetchPromotions (server.url (path)), nullptr) << path;
    // A direct file address, pointing at this test's own program, is refused like the redirect to
    // one.
    EXPECT_EQ (checker.fetchPromotions ("file://" + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName()),
               nullptr);
}

TEST (PromotionChecker, LaysOutTheDialogTheListAndTheCards)
{
    // Four deals that the dialog should leave out, each failing a different check.
    Deal past = currentDeal ("Past"), noDiscount = currentDeal ("No discount"), noBuy = currentDeal ("No buy link"),
         unreadable = currentDeal ("Unreadable date");
    // Its last day was two days ago, so it is no longer current.
    past.until = daysFromNow (-2);
    // $100 to $99 saves 1%, which rounds to 0, so there is no discount and no card.
    noDiscount.new_price = "$99";
    noBuy.buy_url = {};
    // A single-digit month cannot be read, so the deal has no valid last day and is left out.
    unreadable.until = "2030-1-5";
    // A "Buy now" that could open nothing: no card.
    std::vector<Deal> unsafeBuy;
    // Each link here fails the browser rule for the buy link, so none of these deals gets a card.
    for (const auto* link : { "javascript:alert(1)", "http://k.example/buy", "file:///etc/passwd", "ftp://k.example/buy", "https://k.example/b y" })
    {
        unsafeBuy.push_back (currentDeal (link));
        unsafeBuy.back().buy_url = link;
    }
    // Of the twelve deals only A, B and C survive, and they keep their order, which the loop below
    // checks by name.
    PromotionChecker::DealsDialog dialog ("Spring Sale", { currentDeal ("A"), past, unsafeBuy[0], unsafeBuy[1], currentDeal ("B"),
                                                           noDiscount, noBuy, unsafeBuy[2], unsafeBuy[3], unsafeBuy[4],
                                                           unreadable, currentDeal ("C") });
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 840, 720));
    EXPECT_EQ (dialog.getTitleArea(), juce::Rectangle<int> (10, 10, 820, 52));
    // Cancel is centred: (840 - 80) / 2 = 380.
    EXPECT_EQ (dialog.cancelButton.getBounds(), juce::Rectangle<int> (380, 655, 80, 35));
    auto* list = dialog.getDealsList();
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (list->getBounds(), juce::Rectangle<int> (10, 72, 820, 568));
    ASSERT_EQ (list->getNumCards(), 3);
    // Three 220-high cards need 660 pixels but the list is only 568 high, so a scroll bar shows
    // and the cards are narrower by its thickness.
    const auto cardWidth = 820 - list->getScrollBarThickness();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (list->getCard (i)->deal.name, juce::String::charToString ((juce::juce_wchar) ('A' + i)));
        // Cards are stacked with no gap, so card 2 starts at y 440.
        EXPECT_EQ (list->getCard (i)->getBounds(), juce::Rectangle<int> (0, 220 * i, cardWidth, 220));
    }

    // No card left: the line that says so, over "Cancel".
    PromotionChecker::DealsDialog empty ("Spring Sale", { past, noBuy });
    // With no deal left there is no list and no title area. The dialog is 720 wide, so Cancel sits
    // at (720 - 80) / 2 = 320.
    EXPECT_EQ (empty.getDealsList(), nullptr);
    EXPECT_EQ (empty.getBounds(), juce::Rectangle<int> (0, 0, 720, 240));
    EXPECT_EQ (empty.getTitleArea(), juce::Rectangle<int> ());
    EXPECT_EQ (empty.cancelButton.getBounds(), juce::Rectangle<int> (320, 175, 80, 35));
}

TEST (PromotionChecker, ADealIsListedUntilOneMinuteBeforeMidnightOfItsLastDay)
{
    auto deal = currentDeal ("Today");
    const auto now = juce::Time::getCurrentTime();
    deal.until = now.formatted ("%Y-%m-%d");
    // Builds a local time on the current day, matching the local midnight rule of the deal's last
    // day.
    const auto at = [&now] (int hours, int minutes, int seconds)
    { return juce::Time (now.getYear(), now.getMonth(), now.getDayOfMonth(), hours, minutes, seconds, 0, true); };
    // A deal ending today is current until 23:58:59 and stops being current at 23:59:00.
    EXPECT_TRUE (PromotionChecker::DealsComponent::isCurrent (deal, at (12, 0, 0)));
    EXPECT_TRUE (PromotionChecker::DealsComponent::isCurrent (deal, at (23, 58, 59)));
    EXPECT_FALSE (PromotionChecker::DealsComponent::isCurrent (deal, at (23, 59, 0)));
}

TEST (PromotionChecker, CardPlacesItsButtonsAndDrawsTheBadge)
{
    // A new card is 720 by 220 before any parent resizes it.
    PromotionChecker::PromoComponent card (currentDeal ("Bundle"));
    ASSERT_EQ (card.getBounds(), juce::Rectangle<int> (0, 0, 720, 220));
    const auto buy = card.buyButton.getBounds(), info = card.infoButton.getBounds();
    EXPECT_EQ (card.buyButton.getButtonText(), "Buy now");
    EXPECT_EQ (card.infoButton.getButtonText(), "Learn more...");
    // Both 29 high, 10 above the bottom edge, equally wide, with equal gaps right of the image column.
    EXPECT_EQ (buy.getY(), 181);
    EXPECT_EQ (buy.getHeight(), 29);
    EXPECT_EQ (info.getY(), 181);
    EXPECT_EQ (buy.getWidth(), info.getWidth());
    EXPECT_GT (buy.getWidth(), 100);
    // The gap is measured from x 303, ten pixels right of the image column's edge at 293.
    const auto gap = buy.getX() - (293 + 10);
    EXPECT_GT (gap, 0);
    EXPECT_EQ (info.getX() - buy.getRight(), gap);

    // Painting places the badge: side 85 at the image column's top right.
    card.createComponentSnapshot (card.getLocalBounds());
    // The badge is only worked out while painting, which the snapshot above triggers. $100 to $73
    // gives 25.
    EXPECT_EQ (card.badgeDiscount, 25);
    // 192 + 85 = 277, so the badge's right edge is at x 277 and its top at y 12.
    EXPECT_EQ (card.badgeBounds, juce::Rectangle<float> (192, 12, 85, 85));
    // At (234, 24), the badge's middle column and near its top, the star's red shows above the
    // text.
    EXPECT_EQ (pixelOf (card, 192 + 42, 12 + 12), juce::Colour (0xffff0000)) << "the star, above the text";

    // Too narrow for two full buttons: each takes half the room.
    card.setSize (400, 220);
    // At width 400 the room after the image column and the margins is 400 - 293 - 20 = 87, and
    // each button gets 87 / 2 = 43.
    EXPECT_EQ (card.buyButton.getWidth(), (400 - 293 - 20) / 2);

    // No discount: no badge.
    auto plain = currentDeal ("Plain");
    // Equal prices give a discount of 0, so painting leaves the badge bounds empty.
    plain.new_price = plain.reg_price;
    PromotionChecker::PromoComponent plainCard (plain);
    plainCard.createComponentSnapshot (plainCard.getLocalBounds());
    EXPECT_EQ (plainCard.badgeDiscount, 0);
    EXPECT_TRUE (plainCard.badgeBounds.isEmpty());
}

TEST (PromotionChecker, ScrollShadowsShowWhereTheListContinues)
{
    const auto* lf = cmn::PluginLookAndFeel::getInstance();
    // Half the brightness of the darker of the two background colours; a pixel below this counts
    // as shadowed.
    const auto threshold = 0.5f * juce::jmin (lf->windowColour.getBrightness(), lf->panelColour.getBrightness());
    // Three 220-high cards are 660 pixels tall, more than the 568-high view, so the list scrolls.
    PromotionChecker::DealsComponent list ({ currentDeal ("A"), currentDeal ("B"), currentDeal ("C") });
    list.setBounds (0, 0, 820, 568);
    ASSERT_TRUE (list.getVerticalScrollBar().isVisible());
    // Column 50 of a card shows only the window and panel colours: a shadow makes it much darker.
    const auto shadowAt = [&] (int y) { return pixelOf (list, 50, y).getBrightness() < threshold; };
    // At the top nothing lies above the view, so there is no top shadow, but the bottom shows one
    // because more cards follow.
    EXPECT_FALSE (shadowAt (0));
    EXPECT_TRUE (shadowAt (567));
    // Column 819 lies over the scroll bar's track, where the shadow paints nothing, so the pixel
    // stays fully transparent.
    EXPECT_EQ (pixelOf (list, 819, 567).getAlpha(), 0) << "nothing over the scroll bar's track";

    // Scrolled 40 pixels down, content lies both above and below the view, so both shadows show.
    list.setViewPosition (0, 40);
    EXPECT_TRUE (shadowAt (0));
    EXPECT_TRUE (shadowAt (567));
    // Row 20 is below the top shadow, which covers only the first 13 rows.
    EXPECT_FALSE (shadowAt (20)) << "13 pixels high";

    // A position past the end is clamped to the bottom, leaving only the top shadow.
    list.setViewPosition (0, 10000);
    EXPECT_TRUE (shadowAt (0));
    EXPECT_FALSE (shadowAt (567));

    // Everything in view: no scroll bar, no shadows.
    list.setBounds (0, 0, 820, 700);
    // 700 pixels hold all 660 pixels of cards, so the scroll bar hides and neither shadow is
    // drawn.
    EXPECT_FALSE (list.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (shadowAt (0));
    EXPECT_FALSE (shadowAt (659));
}

TEST (PromotionChecker, CardsFetchOnlySmallPicturesFromAllowedAddresses)
{
    juce::JPEGImageFormat jpeg;
    const auto goodPng = png (thumbnailPicture (200, 150, juce::Colours::teal, "PNG"));
    const auto goodJpeg = online_test::encodeImage (jpeg, thumbnailPicture (120, 90, juce::Colours::orange, "JPG"));
    // Small files that decode to pictures larger than a thumbnail could need.
    const auto widePng = png (juce::Image (juce::Image::RGB, PromotionChecker::PromoComponent::maxThumbnailSide + 1, 2, true));
    // Both pictures are tiny files but one side is a pixel over maxThumbnailSide, so the expected
    // result is no thumbnail, whatever their byte count.
    const auto hugeJpeg = online_test::encodeImage (jpeg, juce::Image (juce::Image::RGB, 2, PromotionChecker::PromoComponent::maxThumbnailSide + 1, true));
    // A valid picture with junk after it, past the cap.
    auto paddedPng = goodPng;
    // The good PNG plus maxThumbnailBytes zero bytes: the total exceeds the cap by the PNG's own
    // size, though the picture itself would decode.
    paddedPng.append (juce::MemoryBlock (PromotionChecker::PromoComponent::maxThumbnailBytes, true).getData(),
                      PromotionChecker::PromoComponent::maxThumbnailBytes);

    LoopbackHttpServer* self = nullptr;
    LoopbackHttpServer server ([&] (const juce::String& path) -> LoopbackHttpServer::Reply
    {
        if (path == "/good.png") return bytes (goodPng);
        if (path == "/good.jpg") return bytes (goodJpeg);
        if (path == "/moved.png") return LoopbackHttpServer::redirect (self->url ("/good.png"));
        if (path == "/wide.png") return bytes (widePng);
        if (path == "/huge.jpg") return bytes (hugeJpeg);
        if (path == "/padded.png") return bytes (paddedPng);
        if (path == "/missing.png") return bytes (goodPng, 404);
        // Redirects to plain http on the next port up; the test expects no picture from it.
        if (path == "/elsewhere.png") return LoopbackHttpServer::redirect ("http://127.0.0.1:" + juce::String (self->getPort() + 1) + "/good.png");
        if (path == "/truncated.png") return bytes (testData ("truncated-240x180.png"));
        if (path == "/damaged.jpg") return bytes (testData ("damaged-huffman-table.jpg"));
        if (path == "/text.png") return LoopbackHttpServer::text ("not a picture");
        return bytes ({}, 404);
    });
    self = &server;
    // A real PNG on disk, so the two local-file rows fail because of the address, not because the
    // file is missing.
    juce::TemporaryFile localHolder (".png");
    localHolder.getFile().replaceWithData (goodPng.getData(), goodPng.getSize());

    const struct
    {
        juce::String address;
        juce::Point<int> size;
    } table[] = {
        { server.url ("/good.png"), { 200, 150 } },
        { server.url ("/good.jpg"), { 120, 90 } },
        { server.url ("/moved.png"), { 200, 150 } },
        { server.url ("/wide.png"), {} },
        { server.url ("/huge.jpg"), {} },
        { server.url ("/padded.png"), {} },
        { server.url ("/missing.png"), {} },
        { server.url ("/elsewhere.png"), {} },
        { server.url ("/truncated.png"), {} },
        { server.url ("/damaged.jpg"), {} },
        { server.url ("/text.png"), {} },
        // Plain http only to a loopback address, never to a name; no local files.
        { "http://localhost:" + juce::String (server.getPort()) + "/good.png", {} },
        { localHolder.getFile().getFullPathName(), {} },
        { "file://" + localHolder.getFile().getFullPathName(), {} },
        { {}, {} },
    };
    // A fresh card per row. Every card must finish within 10 s with or without a picture, and an
    // origin size in the table means no picture is expected.
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.address);
        PromotionChecker::PromoComponent card (currentDeal ("Card", row.address));
        ASSERT_TRUE (card.waitForThumbnail (10000));
        const auto image = card.getThumbnail();
        EXPECT_EQ (image.isValid(), ! row.size.isOrigin());
        if (image.isValid())
        {
            EXPECT_EQ (juce::Point<int> (image.getWidth(), image.getHeight()), row.size);
        }
    }
}

TEST (PromotionChecker, DecodesWholeThumbnailsAndNothingOfDamagedOnes)
{
    juce::JPEGImageFormat jpeg;
    using Card = PromotionChecker::PromoComponent;
    const auto picture = thumbnailPicture (240, 180, juce::Colours::teal, "Deal");
    const auto goodPng = png (picture);
    const auto goodJpeg = online_test::encodeImage (jpeg, picture);
    // Half of a valid JPEG. The next block adds an end marker to the same half, so the decoder
    // cannot rely on a missing marker to spot the cut.
    auto truncatedJpeg = goodJpeg;
    truncatedJpeg.setSize (goodJpeg.getSize() / 2);
    // The same cut, closed with an end marker as if nothing were missing.
    auto closedCut = truncatedJpeg;
    closedCut.append ("\xff\xd9", 2);
    // Small files that decode to more pixels than a whole dialog may hold.
    const auto overBudget = juce::Image (juce::Image::RGB, 2100, 2100, true);
    // 2100 * 2100 = 4,410,000 pixels; the assert keeps that above the budget, so this row still
    // tests the budget if the budget changes.
    ASSERT_GT ((juce::int64) overBudget.getWidth() * overBudget.getHeight(), PromotionChecker::ThumbnailLoader::maxPixels);

    const struct
    {
        const char* name;
        juce::MemoryBlock data;
        bool decodes;
    } table[] = {
        { "png", goodPng, true },
        { "jpeg", goodJpeg, true },
        // As servers sent them: JUCE's readers crash the process on both.
        { "truncated png", testData ("truncated-240x180.png"), false },
        { "jpeg with a damaged Huffman table", testData ("damaged-huffman-table.jpg"), false },
        { "cmyk jpeg", inkJpeg (picture, JCS_CMYK), true },
        { "ycck jpeg", inkJpeg (picture, JCS_YCCK), true },
        { "half a jpeg", truncatedJpeg, false },
        { "half a jpeg closed with an end marker", closedCut, false },
        { "png over the dialog's pixels", png (overBudget), false },
        { "jpeg over the dialog's pixels", online_test::encodeImage (jpeg, overBudget), false },
        { "png signature only", juce::MemoryBlock ("\x89PNG\r\n\x1a\n", 8), false },
        { "gif", juce::MemoryBlock ("GIF89a\x10\x00\x10\x00", 10), false },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        // Guards against a missing test data file, which would otherwise pass as a picture that
        // fails to decode.
        ASSERT_FALSE (row.data.isEmpty());
        // Decoding is called directly on the bytes, with no network involved.
        const auto image = Card::decodeThumbnail (row.data);
        EXPECT_EQ (image.isValid(), row.decodes);
        if (row.decodes)
        {
            // Decoded pictures must keep the source's 240 by 180 size, CMYK and YCCK included.
            EXPECT_EQ (image.getBounds(), picture.getBounds());
            // Lossy, but the same picture: the colour in the middle of the gradient.
            const auto expected = picture.getPixelAt (20, 90), decoded = image.getPixelAt (20, 90);
            // JPEG is lossy, so each channel may differ by up to 12 at a point on the gradient
            // left of the centred label.
            EXPECT_NEAR (decoded.getRed(), expected.getRed(), 12);
            EXPECT_NEAR (decoded.getGreen(), expected.getGreen(), 12);
            EXPECT_NEAR (decoded.getBlue(), expected.getBlue(), 12);
        }
    }
}

// The side is sqrt(maxPixels / 4) + 8, so each picture is slightly over a quarter of the budget:
// four never fit and three do.
TEST (PromotionChecker, ADialogsThumbnailsShareAFewThreadsAndABudgetOfPixels)
{
    using Loader = PromotionChecker::ThumbnailLoader;
    // Each picture a quarter of the budget and a little more: no more than three fit.
    const auto side = (int) std::sqrt ((double) Loader::maxPixels / 4) + 8;
    const auto bigPng = png (juce::Image (juce::Image::RGB, side, side, true));
    // A blank image compresses well, so only the pixel budget, not the byte cap, can stop these
    // pictures.
    ASSERT_LT (bigPng.getSize(), PromotionChecker::PromoComponent::maxThumbnailBytes);
    // A manual-reset event: once signalled it stays signalled, releasing every held reply at once.
    juce::WaitableEvent release (true);
    LoopbackHttpServer server ([&] (const juce::String&)
                               {
                                   auto reply = bytes (bigPng);
                                   // Each reply waits on release, so downloads stay in progress
                                   // while the threads are counted.
                                   reply.holdAfter = 1;
                                   reply.hold = &release;
                                   return reply;
                               });
    // The threads fetching thumbnails, by the name they run under.
    const auto thumbnailThreads = []
    {
        int count = 0;
        // Linux only: each thread has a folder under /proc/self/task whose comm file holds its
        // name.
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("comm").loadFileAsString().trim() == "dnwl_image")
                ++count;
        return count;
    };

    std::vector<Deal> deals;
    // Twelve cards, each with its own address on the one server.
    for (int i = 0; i < 12; ++i)
        deals.push_back (currentDeal ("Card " + juce::String (i), server.url ("/" + juce::String (i) + ".png")));
    {
        // While the first thumbnails are held, the others wait for a thread instead of taking one each.
        PromotionChecker::DealsComponent list (deals);
        ASSERT_EQ (list.getNumCards(), 12);
        // Waits until at least one thumbnail request has reached the server, then pumps the
        // message loop so the other cards can try to start.
        ASSERT_TRUE (waitUntil ([&] { return server.getRequestedPaths().size() >= 1; }));
        pump (200);
        // While the replies are held, at least one fetching thread must exist and no more than
        // maxThreads.
        EXPECT_GE (thumbnailThreads(), 1);
        EXPECT_LE (thumbnailThreads(), Loader::maxThreads);
        release.signal();
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE (list.getCard (i)->waitForThumbnail (30000)) << i;

        juce::int64 pixels = 0;
        int decoded = 0;
        for (int i = 0; i < 12; ++i)
            if (const auto image = list.getCard (i)->getThumbnail(); image.isValid())
            {
                pixels += (juce::int64) image.getWidth() * image.getHeight();
                ++decoded;
            }
        // Exactly three fit, since a fourth would pass maxPixels, and the sum must stay within it.
        EXPECT_EQ (decoded, 3);
        EXPECT_LE (pixels, Loader::maxPixels);
    }
}

TEST (PromotionChecker, APictureThatFailsToDecodeTakesNoneOfTheDialogsPixels)
{
    using Loader = PromotionChecker::ThumbnailLoader;
    // The head of a PNG whose header claims the dialog's whole budget, and nothing after it.
    const auto side = (int) std::sqrt ((double) Loader::maxPixels);
    // The assert makes sure the side squares to exactly maxPixels, so the header claims the whole
    // budget.
    ASSERT_EQ ((juce::int64) side * side, Loader::maxPixels);
    auto broken = png (juce::Image (juce::Image::RGB, side, side, true));
    // Cut to 69 bytes; the next assert confirms the header's size can still be read from what is
    // left.
    broken.setSize (69);
    ASSERT_EQ (PromotionChecker::PromoComponent::readImageSize (broken), juce::Point<int> (side, side));
    juce::JPEGImageFormat jpeg;
    const auto good = online_test::encodeImage (jpeg, thumbnailPicture (240, 180, juce::Colours::teal, "Deal"));

    // The good picture comes only once the broken one has been tried.
    juce::WaitableEvent release;
    // Answers every request with the broken PNG, and is expected to be asked exactly once.
    LoopbackHttpServer brokenServer ([&] (const juce::String&) { return bytes (broken); });
    LoopbackHttpServer goodServer ([&] (const juce::String&)
                                   {
                                       auto reply = bytes (good);
                                       // The good picture's reply waits until the broken one's
                                       // result has been checked.
                                       reply.holdAfter = 1;
                                       reply.hold = &release;
                                       return reply;
                                   });
    PromotionChecker::DealsComponent list ({ currentDeal ("Broken", brokenServer.url ("/broken.png")),
                                             currentDeal ("Good", goodServer.url ("/good.jpg")) });
    ASSERT_EQ (list.getNumCards(), 2);
    ASSERT_TRUE (list.getCard (0)->waitForThumbnail (30000));
    // The broken picture is fetched only once and ends with no thumbnail.
    EXPECT_EQ (brokenServer.getRequestedPaths().size(), 1);
    EXPECT_FALSE (list.getCard (0)->getThumbnail().isValid());
    // Releasing the good reply now shows the broken picture no longer holds pixels: the good one
    // would not fit beside a full-budget reservation.
    release.signal();
    ASSERT_TRUE (list.getCard (1)->waitForThumbnail (30000));
    EXPECT_EQ (list.getCard (1)->getThumbnail().getBounds(), juce::Rectangle<int> (240, 180));
}

TEST (PromotionChecker, ReadsAPicturesSizeFromItsHeaderOnly)
{
    juce::JPEGImageFormat jpeg;
    using Card = PromotionChecker::PromoComponent;
    // PNG and JPEG sizes come from the headers, here 300 by 7 and 33 by 44.
    EXPECT_EQ (Card::readImageSize (png (juce::Image (juce::Image::ARGB, 300, 7, true))), juce::Point<int> (300, 7));
    EXPECT_EQ (Card::readImageSize (online_test::encodeImage (jpeg, juce::Image (juce::Image::RGB, 33, 44, true))),
               juce::Point<int> (33, 44));
    // A PNG header claiming more than memory holds is read, not believed.
    auto claim = png (juce::Image (juce::Image::RGB, 4, 4, true));
    // Byte 16 is the most significant byte of the PNG's big-endian width, so a width of 4 becomes
    // 0x7f000004.
    static_cast<juce::uint8*> (claim.getData())[16] = 0x7f;
    EXPECT_EQ (Card::readImageSize (claim)->x, 0x7f000004);
    auto cut = claim;
    // Twenty bytes keep the width but cut off the height, so no size is returned.
    cut.setSize (20);
    EXPECT_FALSE (Card::readImageSize (cut).has_value());
    const char gifHeader[] = "GIF89a\x10\x00\x10\x00";
    // sizeof includes the terminating zero, giving 11 bytes; GIF is not a format whose size is
    // read.
    EXPECT_FALSE (Card::readImageSize (juce::MemoryBlock (gifHeader, sizeof (gifHeader))).has_value());
    EXPECT_FALSE (Card::readImageSize (juce::MemoryBlock ("\xff\xd8\xff\xd9", 4)).has_value());
    // Empty input gives no size.
    EXPECT_FALSE (Card::readImageSize ({}).has_value());
}

TEST (PromotionChecker, OnlyHttpsAddressesReachTheBrowserAndAsOneArgument)
{
    // Records what would have been handed to the browser, so nothing is opened during the test.
    RecordingOpener opener;
    const struct
    {
        const char* address;
        bool opened;
    } table[] = {
        { "http://127.0.0.1:9/buy", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://k.example/x", false },
        { "https://", false },
        { "", false },
        { " https://k.example/buy", false },
        { "https://k.example/buy\nx", false },
        { "HTTPS://k.example/buy", true },
    };
    // Only the uppercase HTTPS row opens. The scheme check ignores case, while a leading space, an
    // embedded newline, an empty host or any other scheme is refused.
    for (const auto& row : table)
        EXPECT_EQ (cmn::OnlineUtils::openInBrowser (row.address), row.opened) << row.address;
    // Only the single opened address was recorded, as one argument.
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray ("HTTPS://k.example/buy"));

    // The card's button hands the server's address over unchanged: no shell sees it.
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("fr-deal-marker");
    // The marker would appear in the working directory only if a shell expanded the $(...) or
    // backtick parts of the link.
    marker.deleteFile();
    // The earlier record is removed so the next wait sees only the click's arguments.
    opener.record.deleteFile();
    auto deal = currentDeal ("Card");
    // Shell syntax and an ampersand that must reach the opener as one unchanged argument.
    deal.buy_url = "https://127.0.0.1:9/buy/$(touch${IFS}fr-deal-marker)/`touch${IFS}fr-deal-marker`?a=1&b=2";
    PromotionChecker::PromoComponent card (deal);
    card.buyButton.triggerClick();
    // Lets the click's handling run on the message loop before its result is checked.
    pump (50);
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray (deal.buy_url));
    EXPECT_FALSE (marker.exists());
}

//==============================================================================
TEST (PromotionChecker, AQuietCheckShowsAListOnlyOnceAndKeepsItsTrimmedId)
{
    if (! editortest::haveDisplay())
        GTEST_SKIP() << "needs an X display";
    LoopbackHttpServer server ([] (const juce::String&) { return LoopbackHttpServer::text ("", 404); });
    online_test::ProductEditor editor;
    editor.open();
    auto& settings = *editor.processor->settings;
    // The key is cleared so that the first quiet check counts as a new list.
    settings.removeValue (PromotionChecker::lastDealsIdKey);
    PromotionChecker checker ("unused", true, online_test::configFor (server));

    // Returns whether the handling put up the dialog. When it did, the dialog is closed and the
    // test waits for it to go, so the next call starts with no dialog open.
    const auto handle = [&] (const juce::String& id, bool silent)
    {
        checker.handlePromotions (id, "Spring Sale", { currentDeal ("A") }, silent);
        auto* dialog = editor.findDialog();
        if (dialog == nullptr)
            return false;
        EXPECT_EQ (dialog->getName(), "Latest Deals");
        EXPECT_NE (dynamic_cast<PromotionChecker::DealsDialog*> (dialog->getContent()), nullptr);
        cmn::FullClientDialog::close (dialog);
        EXPECT_TRUE (waitUntil ([&] { return editor.findDialog() == nullptr; }));
        return true;
    };
    // Spaces and a tab around the id are trimmed before it is stored.
    EXPECT_TRUE (handle ("  spring-24\t", true));
    EXPECT_EQ (settings.getValue (PromotionChecker::lastDealsIdKey), "spring-24");
    EXPECT_FALSE (handle ("spring-24", true)) << "a quiet check does not repeat a list";
    EXPECT_TRUE (handle (" spring-24 ", false)) << "an asked-for check does";
    EXPECT_TRUE (handle ("summer-24", true));
    EXPECT_EQ (settings.getValue (PromotionChecker::lastDealsIdKey), "summer-24");

    // A list without a current deal is remembered too; quietly, nothing is shown for it.
    checker.handlePromotions ("expired-24", "Old", { Deal() }, true);
    // A default Deal has no readable last day, so the list has nothing current. Its id is still
    // stored, and the quiet check shows no dialog.
    EXPECT_EQ (editor.findDialog(), nullptr);
    EXPECT_EQ (settings.getValue (PromotionChecker::lastDealsIdKey), "expired-24");
}

TEST (PromotionChecker, WithoutACurrentDealOpensTheMakersSiteOrSaysThereIsNone)
{
    if (! editortest::haveDisplay())
        GTEST_SKIP() << "needs an X display";
    LoopbackHttpServer server ([] (const juce::String&) { return LoopbackHttpServer::text ("", 404); });
    online_test::ProductEditor editor;
    editor.open();
    RecordingOpener opener;

    auto config = online_test::configFor (server);
    // An https maker site can be opened, so the browser gets it and no dialog appears.
    config.makerSite = "https://127.0.0.1:9/maker";
    PromotionChecker withSite ("unused", false, config);
    withSite.showDealsDialog ("Old", { Deal() }, false);
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray (config.makerSite));
    EXPECT_EQ (editor.findDialog(), nullptr);

    // A site that may not be opened (plain http) leaves the dialog that says there are no offers.
    PromotionChecker withoutSite ("unused", false, online_test::configFor (server));
    // configFor's maker site is plain http on loopback, which may not be opened, so the dialog
    // with no offers appears instead.
    withoutSite.showDealsDialog ("Old", { Deal() }, false);
    auto* dialog = editor.findDialog();
    ASSERT_NE (dialog, nullptr);
    auto* content = dynamic_cast<PromotionChecker::DealsDialog*> (dialog->getContent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getDealsList(), nullptr);
    EXPECT_EQ (content->getWidth(), 720);
    // This dialog closes only through its buttons, not by a click outside it.
    EXPECT_FALSE (dialog->getSettings().closeOnOutsideClick);
    EXPECT_NE (dialog->getDismissButton(), nullptr);
    content->cancelButton.triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return editor.findDialog() == nullptr; }));
}

TEST (PromotionChecker, AFailedCheckIsReportedOnlyWhenItWasAskedFor)
{
    if (! editortest::haveDisplay())
        GTEST_SKIP() << "needs an X display";
    // Every request gets a 404 with an HTML body, so every check fails.
    LoopbackHttpServer server ([] (const juce::String&) { return LoopbackHttpServer::text ("<html>Not found</html>", 404); });
    const auto config = online_test::configFor (server);

    {
        // With the quiet flag set, a failed check must show no alert box.
        PromotionChecker quiet (server.url ("/deals.json"), true, config);
        quiet.startThread();
        ASSERT_TRUE (quiet.waitForThreadToExit (10000));
        // Runs any messages the thread posted before exiting, so a late alert would be caught
        // here.
        pump (100);
        EXPECT_EQ (findAlertWindow(), nullptr);
    }

    // The asked-for check reports the failure in an alert box.
    PromotionChecker asked (server.url ("/deals.json"), false, config);
    asked.startThread();
    ASSERT_TRUE (waitUntil ([] { return findAlertWindow() != nullptr; }));
    auto* box = findAlertWindow();
    EXPECT_EQ (box->getName(), "Korvane Server Communication Error");
    // JUCE keeps the message only in the box's description, after its title.
    EXPECT_EQ (box->getDescription(), box->getName() + ". Failed to communicate with the Korvane update server.\nPlease try again in a few minutes.\n\n"
                                  "If this problem persists you can check promotions from "
                                      + config.makerSite);
    // Closes the box the way its button would.
    box->exitModalState (0);
    EXPECT_TRUE (waitUntil ([] { return findAlertWindow() == nullptr; }));
}

TEST (PromotionChecker, ShowsTheServersDealsWithTheirThumbnails)
{
    if (! editortest::haveDisplay())
        GTEST_SKIP() << "needs an X display";
    // One colour and label per thumbnail index, used by the handler below.
    const juce::Colour colours[] = { juce::Colour (0xff2b5278), juce::Colour (0xff8a3b2e), juce::Colour (0xff3e7a4a) };
    const char* labels[] = { "Presets", "Cabinets", "Live Pack" };
    LoopbackHttpServer* self = nullptr;
    LoopbackHttpServer server ([&] (const juce::String& path) -> LoopbackHttpServer::Reply
    {
        // The list itself; every other path is a thumbnail.
        if (path == "/deals.json")
        {
            auto a = currentDeal ("Studio Preset Bundle", self->url ("/thumb/0.png"));
            a.descr = "Sixty presets for studio bass, from round and warm to bright and punchy";
            auto b = currentDeal ("Cabinet Collection", self->url ("/thumb/1.png"));
            b.descr = "Twelve cabinet responses";
            b.reg_price = "$59.99";
            b.new_price = "$29.99";
            b.until = daysFromNow (3);
            auto c = currentDeal ("Live Pack", self->url ("/thumb/2.png"));
            c.descr = "Stage-ready sounds for five-string basses";
            c.reg_price = "$40";
            c.new_price = "$34";
            // The id has spaces around it, and 1171 checks it is stored trimmed.
            return LoopbackHttpServer::text (replyText ("  spring-24 ", "Spring Sale", dealList ({ a, b, c })));
        }
        // The index comes from the last path segment: "/thumb/1.png" gives "1.png", read as 1.
        const auto index = path.fromLastOccurrenceOf ("/", false, false).getIntValue();
        return bytes (png (thumbnailPicture (320, 240, colours[index], labels[index])));
    });
    self = &server;
    online_test::ProductEditor editor;
    editor.open();
    // Cleared so the stored id checked later can only come from this run.
    editor.processor->settings->removeValue (PromotionChecker::lastDealsIdKey);

    PromotionChecker checker (server.url ("/deals.json"), false, online_test::configFor (server));
    // The fetch runs on the checker's thread and the dialog appears on the editor afterwards, so
    // the test waits for it.
    checker.startThread();
    ASSERT_TRUE (waitUntil ([&] { return editor.findDialog() != nullptr; }));
    auto* dialog = editor.findDialog();
    EXPECT_EQ (dialog->getName(), "Latest Deals");
    auto* content = dynamic_cast<PromotionChecker::DealsDialog*> (dialog->getContent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->titleText, "Spring Sale");
    auto* list = content->getDealsList();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumCards(), 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (waitUntil ([&] { return list->getCard (i)->getThumbnail().isValid(); })) << i;
    EXPECT_EQ (editor.processor->settings->getValue (PromotionChecker::lastDealsIdKey), "spring-24");

    editor.grabAtBothScales (1000, 820, "deals");

    content->cancelButton.triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return editor.findDialog() == nullptr; }));
}

TEST (PromotionChecker, TheDealsDialogStaysInsideTheEditorAtItsSmallestSizes)
{
    if (! editortest::haveDisplay())
        GTEST_SKIP() << "needs an X display";
    LoopbackHttpServer server ([] (const juce::String&) { return LoopbackHttpServer::text ("", 404); });
    online_test::ProductEditor editor;
    auto& e = editor.open();
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    e.getSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // The editor's smallest size, at which the dialog must still fit.
    ASSERT_EQ (juce::Point<int> (minWidth, minHeight), juce::Point<int> (973, 406));

    // The address is never fetched; the dialog is shown directly below.
    PromotionChecker checker ("unused", false, online_test::configFor (server));
    checker.showDealsDialog ("Spring Sale", { currentDeal ("A"), currentDeal ("B"), currentDeal ("C") }, false);
    auto* dialog = editor.findDialog();
    ASSERT_NE (dialog, nullptr);
    auto* content = dynamic_cast<PromotionChecker::DealsDialog*> (dialog->getContent());
    ASSERT_NE (content, nullptr);

    // The sizes grow and then return to the smallest, so shrinking back is checked too.
    const juce::Point<int> sizes[] = { { 973, 406 }, { 973, 600 }, { 1400, 900 }, { 973, 406 } };
    for (const auto size : sizes)
    {
        SCOPED_TRACE (size.toString());
        e.setSize (size.x, size.y);
        pump (100);
        // After the resize and the message pump, the dialog covers exactly the editor.
        ASSERT_EQ (dialog->getBounds(), e.getLocalBounds());
        const auto cancel = e.getLocalArea (&content->cancelButton, content->cancelButton.getLocalBounds());
        EXPECT_TRUE (e.getLocalBounds().contains (cancel)) << cancel.toString();
        EXPECT_TRUE (e.getLocalBounds().contains (dialog->getFrameBounds())) << dialog->getFrameBounds().toString();
        // As large as it may be, up to its own size; the list scrolls through what does not fit.
        EXPECT_EQ (content->getWidth(), juce::jmin (840, size.x - 40));
        // At 973 by 406 the width is min(840, 933) = 840, and the height is capped at 406 minus 20
        // and a title bar on each side. The list takes what room is left above Cancel.
        EXPECT_EQ (content->getHeight(), juce::jmin (720, size.y - 2 * (20 + dialog->getTitleBarHeight())));
        EXPECT_GT (content->getDealsList()->getHeight(), 0);
        // The list always ends above Cancel, however small the editor gets.
        EXPECT_LE (content->getDealsList()->getBottom(), content->cancelButton.getY());
    }
    editor.grabAtBothScales (973, 406, "deals-smallest");
    editor.grabAtBothScales (973, 600, "deals-small");
    content->cancelButton.triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return editor.findDialog() == nullptr; }));
}
