/*
 * Checks the store of built-in pictures from several sides: every id in `storedPictures` must come
 * back in its recorded format and size, unknown ids must yield nothing, icons must keep the
 * colours that buttons recolour, and the PNG readers must match JUCE on good files while staying
 * inside damaged ones. Most tests go through `getResource`, which unpacks a picture into a
 * `MemoryBlock`; the PNG tests build their own files with `PngTestData`. The tests share no state,
 * so they can run in any order.
 */
#include "cmn/editor/BinResManager.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "PngTestData.h"

#include <gtest/gtest.h>

namespace
{
using cmn::BinResManager;

// One expected entry of the store: its id, whether it is SVG rather than PNG, and the size a
// decoded PNG or a parsed SVG must report.
struct StoredPicture
{
    int id;
    bool svg;
    float width, height; // pixels, or the SVG's size or view box
};

// Every picture the store must hold; two tests walk this table, so an added or dropped resource
// needs its row here too.
const StoredPicture storedPictures[] = {
    { 1, false, 2133, 514 },      { 2, false, 512, 512 },       { 3, false, 256, 256 },
    { 4, false, 64, 8128 },       { 64002, true, 512, 512 },    { 64003, false, 63, 74 },
    { 64005, false, 189, 14 },    { 64006, false, 14, 189 },    { 64007, false, 189, 14 },
    { 64008, false, 14, 189 },    { 64009, true, 1024, 1024 },  { 64010, true, 1024, 1024 },
    { 64011, true, 580, 580 },    { 64012, true, 512, 512 },    { 64013, false, 134, 128 },
    { 64014, true, 1024, 1024 },  { 64015, true, 1024, 1024 },  { 64016, true, 1024, 1024 },
    { 64017, true, 1024, 1024 },  { 64018, true, 1024, 1024 },  { 64019, true, 100, 100 },
    { 64020, true, 512, 512 },    { 64021, true, 1024, 1024 },  { 64022, true, 1024, 1024 },
    { 64023, true, 1024, 1024 },  { 64024, true, 1024, 1024 },  { 64025, true, 1024, 1024 },
    { 64026, true, 1024, 1024 },  { 64027, true, 1024, 1024 },  { 64028, true, 1024, 1024 },
    { 64029, true, 1024, 1024 },  { 64030, true, 1024, 1024 },  { 64031, false, 728, 90 },
    { 64032, false, 728, 90 },    { 64033, false, 728, 90 },    { 64034, true, 204.22f, 205.01f },
    { 64035, false, 134, 128 },
};

// Takes the SVG's size from the last two of the four numbers in `viewBox`, split on spaces or
// commas, so "0 0 24 24" gives 24 x 24 at the origin; without four tokens it falls back to the
// `width` and `height` attributes.
juce::Rectangle<float> svgSize (const juce::XmlElement& svg)
{
    const auto box = juce::StringArray::fromTokens (svg.getStringAttribute ("viewBox"), " ,", "");
    if (box.size() == 4)
        return { box[2].getFloatValue(), box[3].getFloatValue() };
    return { (float) svg.getDoubleAttribute ("width"), (float) svg.getDoubleAttribute ("height") };
}
} // namespace

// Unpacked bytes must always be as long as the recorded original size; PNGs are kept as they are,
// so their stored and original sizes match.
TEST (BinResManager, StoresEveryPictureInItsFormatAndSize)
{
    for (const auto& picture : storedPictures)
    {
        SCOPED_TRACE (picture.id);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (BinResManager::getResource (picture.id, bytes));
        EXPECT_EQ ((int) bytes.getSize(), BinResManager::getOriginalSize (picture.id));

        if (picture.svg)
        {
            // Icons are stored compressed.
            EXPECT_NE (BinResManager::getStoredSize (picture.id), BinResManager::getOriginalSize (picture.id));
            auto xml = juce::XmlDocument::parse (bytes.toString());
            ASSERT_NE (xml, nullptr);
            EXPECT_TRUE (xml->hasTagName ("svg"));
            EXPECT_NEAR (svgSize (*xml).getWidth(), picture.width, 0.001f);
            EXPECT_NEAR (svgSize (*xml).getHeight(), picture.height, 0.001f);
            std::unique_ptr<juce::Drawable> drawable (BinResManager::createSvgDrawable (picture.id));
            EXPECT_NE (drawable, nullptr);
        }
        else
        {
            EXPECT_EQ (BinResManager::getStoredSize (picture.id), BinResManager::getOriginalSize (picture.id));
            // Every stored PNG starts with the standard PNG signature.
            EXPECT_EQ (std::memcmp (bytes.getData(), "\x89PNG", 4), 0);
            const auto image = BinResManager::loadImage (picture.id);
            EXPECT_EQ (image.getWidth(), (int) picture.width);
            EXPECT_EQ (image.getHeight(), (int) picture.height);
        }
    }

    // Byte 25 is the IHDR colour type (8 signature bytes, 8 of chunk length and type, then width,
    // height and bit depth), and colour type 3 means a palette image.
    juce::MemoryBlock palette;
    ASSERT_TRUE (BinResManager::getResource (64035, palette));
    EXPECT_EQ (static_cast<const juce::uint8*> (palette.getData())[25], 3) << "colour type: palette";
}

// The ids sit just beside known ones, between them, past the last, or are zero and negative; each
// lookup must fail quietly, and the button factory still returns a button, only without an image.
TEST (BinResManager, UnknownIdsAreNotInTheStore)
{
    for (const int id : { 0, 6, 64001, 64004, 64036, -1 })
    {
        SCOPED_TRACE (id);
        juce::MemoryBlock bytes;
        EXPECT_FALSE (BinResManager::getResource (id, bytes));
        EXPECT_EQ (BinResManager::getStoredSize (id), -1);
        EXPECT_EQ (BinResManager::getResourceData (id), nullptr);
        EXPECT_FALSE (BinResManager::loadImage (id).isValid());
        EXPECT_EQ (std::unique_ptr<juce::Drawable> (BinResManager::createSvgDrawable (id)), nullptr);

        std::unique_ptr<juce::DrawableButton> button (BinResManager::createDrawableButton (id, 1.0f));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getNormalImage(), nullptr);
    }
}

// The block starts larger than the picture and filled with 0xaa; after unpacking, its size must
// shrink to the original size exactly, and the text must end at the closing tag, so no old bytes
// trail behind it.
TEST (BinResManager, InflatingIntoAReusedBlockLeavesNoStaleBytes)
{
    juce::MemoryBlock block (100000);
    block.fillWith (0xaa);
    ASSERT_TRUE (BinResManager::getResource (64012, block));
    ASSERT_EQ ((int) block.getSize(), BinResManager::getOriginalSize (64012));
    EXPECT_TRUE (block.toString().trimEnd().endsWith ("</svg>"));
}

TEST (BinResManager, RecolouredIconsAreDrawnInOpaqueBlackOnly)
{
    // Buttons recolour exactly 0xff000000; any other colour would stay as drawn.
    for (const int id : { 64012, 64017, 64019, 64020, 64022, 64023, 64027, 64028, 64029, 64030 })
    {
        SCOPED_TRACE (id);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (BinResManager::getResource (id, bytes));
        auto xml = juce::XmlDocument::parse (bytes.toString());
        ASSERT_NE (xml, nullptr);
        // Only the root's direct children are checked: each must set a fill, any fill or stroke
        // must be black or none, and no opacity attribute may dim the colour that replaces black.
        for (auto* e : xml->getChildIterator())
        {
            EXPECT_TRUE (e->hasAttribute ("fill"));
            for (const auto* attribute : { "fill", "stroke" })
                if (e->hasAttribute (attribute))
                {
                    EXPECT_TRUE (e->getStringAttribute (attribute) == "#000000" || e->getStringAttribute (attribute) == "none");
                }
            EXPECT_FALSE (e->hasAttribute ("opacity") || e->hasAttribute ("fill-opacity"));
        }
    }
}

// A faded button carries its opacity as the component's alpha, so a factor of 0.5 gives alpha 0.5.
TEST (BinResManager, ButtonsShowTheirIconInThePaletteColours)
{
    const auto* lf = cmn::PluginLookAndFeel::getInstance();
    std::unique_ptr<juce::DrawableButton> faded (BinResManager::createDrawableButton (64020, 0.5f));
    EXPECT_NEAR (faded->getAlpha(), 0.5f, 0.01f);

    std::unique_ptr<juce::DrawableButton> button (BinResManager::createDrawableButton (64020, 1.0f));
    EXPECT_FALSE (button->isOpaque());
    EXPECT_FLOAT_EQ (button->getAlpha(), 1.0f);
    EXPECT_EQ (button->findColour (juce::DrawableButton::backgroundOnColourId), juce::Colour (0xffff0000));
    button->setSize (64, 64);

    // Each step changes the state from the one before it, so the order matters: normal, hover,
    // pressed, back to normal but disabled (secondary text colour at 0x80, about half alpha), then
    // enabled and toggled on, which must show the accent colour.
    const std::pair<std::function<void()>, juce::Colour> states[] {
        { [&] {}, lf->secondaryTextColour },
        { [&] { button->setState (juce::Button::buttonOver); }, lf->textColour },
        { [&] { button->setState (juce::Button::buttonDown); }, lf->secondaryTextColour },
        { [&] { button->setState (juce::Button::buttonNormal); button->setEnabled (false); }, lf->secondaryTextColour.withAlpha ((juce::uint8) 0x80) },
        { [&] { button->setEnabled (true); button->setToggleState (true, juce::dontSendNotification); }, lf->accentColour },
    };
    // Each state is painted into a fresh transparent 64 x 64 image, so no earlier paint shows
    // through the sampled pixel.
    for (const auto& [enterState, colour] : states)
    {
        enterState();
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        button->paintEntireComponent (g, false);
        // The middle bar of the menu icon, well inside the shape.
        const auto pixel = image.getPixelAt (32, 32);
        EXPECT_NEAR (pixel.getAlpha(), colour.getAlpha(), 2) << colour.toString();
        EXPECT_NEAR (pixel.getRed(), colour.getRed(), 3) << colour.toString();
        EXPECT_NEAR (pixel.getBlue(), colour.getBlue(), 3) << colour.toString();
    }
}

// The same pixel is sampled at full and at half opacity: 255 at 1.0, and 0.5 x 255 = 127.5, so 128
// within two either way.
TEST (BinResManager, LogoDrawableTakesAUniformOpacity)
{
    const auto alphaAtCentre = [] (float opacity)
    {
        std::unique_ptr<juce::Drawable> logo (BinResManager::createDrawable (opacity));
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        logo->drawWithin (g, { 100.0f, 100.0f }, juce::RectanglePlacement::centred, 1.0f);
        // The badge's background, away from the mark.
        return image.getPixelAt (15, 85).getAlpha();
    };
    EXPECT_EQ (alphaAtCentre (1.0f), 255);
    EXPECT_NEAR (alphaAtCentre (0.5f), 128, 2);
}

// Picture 4 is 64 x 8128, and the frame size read from its text chunks is 64 x 64, so it holds 127
// frames.
TEST (BinResManager, ReadsTheFilmStripFrameSize)
{
    int w = 0, h = 0;
    BinResManager::readPngFrameSize (BinResManager::getResourceData (4), (size_t) BinResManager::getStoredSize (4), w, h);
    EXPECT_EQ (w, 64);
    EXPECT_EQ (h, 64);
}

// Each case builds a PNG signature plus chunks; the reader leaves -1 for a size it did not find
// and keeps what it read before a bad chunk.
TEST (BinResManager, FrameSizeReaderStaysInsideDamagedFiles)
{
    using Png = PngTestData;
    // Thirteen zero bytes, the length of an IHDR chunk's data.
    const auto ihdr = std::string (13, '\0');
    struct Case
    {
        const char* name;
        std::function<void (std::vector<juce::uint8>&)> build;
        int width, height;
    };
    // Expectations in order: both keys read; a keyword without "=" before the NUL gives 0 while
    // the other size stays -1; text chunks after IDAT are not read; a length running past the data
    // ends the walk; a value too large for an int becomes the largest int, and a negative one is
    // kept.
    const Case cases[] {
        { "both sizes", [&] (auto& d) { Png::appendChunk (d, "IHDR", ihdr); Png::appendChunk (d, "tEXt", std::string ("frame_w=64\0", 11)); Png::appendChunk (d, "tEXt", std::string ("frame_h=32\0", 11)); }, 64, 32 },
        { "text after the NUL is ignored", [&] (auto& d) { Png::appendChunk (d, "tEXt", std::string ("frame_w\0" "64", 10)); }, 0, -1 },
        { "no text chunks", [&] (auto& d) { Png::appendChunk (d, "IHDR", ihdr); Png::appendChunk (d, "IEND", ""); }, -1, -1 },
        { "chunks after the image data", [&] (auto& d) { Png::appendChunk (d, "IDAT", "xx"); Png::appendChunk (d, "tEXt", "frame_w=8"); }, -1, -1 },
        { "length far past the end", [&] (auto& d) { Png::appendChunk (d, "tEXt", "frame_w=8", 0xfffffff0); }, -1, -1 },
        { "length one past the end", [&] (auto& d) { Png::appendChunk (d, "tEXt", "frame_w=8", 10); d.resize (d.size() - 4); }, -1, -1 },
        { "good chunk, then a lying one", [&] (auto& d) { Png::appendChunk (d, "tEXt", "frame_w=8"); Png::appendChunk (d, "tEXt", "frame_h=8", 0x7fffffff); }, 8, -1 },
        { "cut inside a chunk header", [&] (auto& d) { Png::appendChunk (d, "tEXt", "frame_w=8"); d.push_back (0); d.push_back (0); }, 8, -1 },
        { "only the signature", [&] (auto&) {}, -1, -1 },
        { "sizes beyond an int", [&] (auto& d) { Png::appendChunk (d, "tEXt", "frame_w=70000000000"); Png::appendChunk (d, "tEXt", "frame_h=-12"); },
          std::numeric_limits<int>::max(), -12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto data = Png::signature();
        c.build (data);
        // An exactly-sized copy, so that a read past the end leaves the allocation.
        std::unique_ptr<juce::uint8[]> exact (new juce::uint8[data.size()]);
        std::copy (data.begin(), data.end(), exact.get());
        int w = 0, h = 0;
        BinResManager::readPngFrameSize (exact.get(), data.size(), w, h);
        EXPECT_EQ (w, c.width);
        EXPECT_EQ (h, c.height);
    }

    int w = 0, h = 0;
    // A GIF header is not a PNG, so both sizes stay -1, and three bytes are too few to hold a PNG
    // signature at all.
    const juce::uint8 notPng[] { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0 };
    BinResManager::readPngFrameSize (notPng, sizeof (notPng), w, h);
    EXPECT_EQ (w, -1);
    BinResManager::readPngFrameSize (notPng, 3, w, h);
    EXPECT_EQ (h, -1);
}

// Only PNGs are compared: format, bounds and every pixel must equal what JUCE's own loader gives
// for the same bytes.
TEST (BinResManager, DecodesStoredPicturesAsJuceDoes)
{
    for (const auto& picture : storedPictures)
    {
        if (picture.svg)
            continue;
        SCOPED_TRACE (picture.id);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (BinResManager::getResource (picture.id, bytes));
        const auto ours = BinResManager::decodeImage (bytes.getData(), bytes.getSize());
        const auto juces = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (ours.isValid());
        ASSERT_EQ (ours.getBounds(), juces.getBounds());
        EXPECT_EQ (ours.getFormat(), juces.getFormat());

        int differing = 0;
        for (int y = 0; y < ours.getHeight(); ++y)
            for (int x = 0; x < ours.getWidth(); ++x)
                differing += ours.getPixelAt (x, y) != juces.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

// Scaling by 257 maps 8 bits onto 16 exactly (255 x 257 = 65535), so 126 x 257 = 32382 must decode
// back to 126, within one, in every colour type.
TEST (BinResManager, SixteenBitPicturesAreAsBrightAsTheirEightBitForms)
{
    // A mid grey: 126 at 8 bits, 126 x 257 at 16.
    constexpr int grey = 126;
    const struct
    {
        const char* name;
        int colourType, bitDepth;
    } table[] = {
        { "8-bit grey", 0, 8 },   { "8-bit RGB", 2, 8 },          { "16-bit grey", 0, 16 },
        { "16-bit RGB", 2, 16 },  { "16-bit grey and alpha", 4, 16 }, { "16-bit RGBA", 6, 16 },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        const auto png = PngTestData::plain (5, 3, row.colourType, row.bitDepth,
                                             (juce::uint16) (row.bitDepth == 16 ? grey * 257 : grey));
        const auto image = BinResManager::decodeImage (png.data(), png.size());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (5, 3));
        const auto pixel = image.getPixelAt (2, 1);
        EXPECT_EQ (pixel.getAlpha(), 255);
        EXPECT_NEAR (pixel.getRed(), grey, 1);
        EXPECT_NEAR (pixel.getGreen(), grey, 1);
        EXPECT_NEAR (pixel.getBlue(), grey, 1);
    }
}

// Each cut copy is allocated one byte longer than its length, so even length zero has a valid
// pointer, and each prefix, taken 37 bytes apart, must fail to decode.
TEST (BinResManager, DamagedOrOversizedPicturesDecodeToNothing)
{
    // JUCE's own reader returns from libpng's error callback, which libpng forbids: damaged bytes
    // crash it.
    juce::MemoryBlock png;
    ASSERT_TRUE (BinResManager::getResource (64003, png));
    const auto* bytes = static_cast<const char*> (png.getData());
    for (size_t length = 0; length < png.getSize(); length += 37)
    {
        SCOPED_TRACE (length);
        std::unique_ptr<char[]> exact (new char[length + 1]);
        std::memcpy (exact.get(), bytes, length);
        EXPECT_FALSE (BinResManager::decodeImage (exact.get(), length).isValid());
    }
    // Bits are flipped in every 101st byte from offset 60 on, which must also make the picture
    // fail.
    auto flipped = png;
    for (size_t i = 60; i < flipped.getSize(); i += 101)
        flipped[i] = (char) (flipped[i] ^ 0x5a);
    EXPECT_FALSE (BinResManager::decodeImage (flipped.getData(), flipped.getSize()).isValid());

    // A chunk that claims more bytes than there are: libpng would allocate what it claims.
    auto data = PngTestData::signature();
    PngTestData::appendChunk (data, "tEXt", "frame_w=8", 0x7ffffff0);
    EXPECT_FALSE (BinResManager::decodeImage (data.data(), data.size()).isValid());

    // Other formats are no stored pictures.
    juce::MemoryOutputStream jpeg;
    ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (juce::Image (juce::Image::RGB, 8, 8, true), jpeg));
    EXPECT_FALSE (BinResManager::decodeImage (jpeg.getData(), jpeg.getDataSize()).isValid());

    // The side limit is inclusive: a picture exactly `maxImageSide` wide decodes, and one a pixel
    // wider does not.
    for (const int width : { BinResManager::maxImageSide, BinResManager::maxImageSide + 1 })
    {
        juce::MemoryOutputStream wide;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, width, 1, true), wide));
        EXPECT_EQ (BinResManager::decodeImage (wide.getData(), wide.getDataSize()).isValid(),
                   width <= BinResManager::maxImageSide) << width;
    }
}
