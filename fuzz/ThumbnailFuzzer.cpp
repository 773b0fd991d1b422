// A deal's thumbnail comes from a server as bytes that claim to be a PNG or a JPEG. Whatever they
// hold, decoding them must neither crash nor hang, and a picture it makes is never larger than a
// thumbnail may be.
#include "FuzzSupport.h"
#include "cmn/online/PromotionChecker.h"

namespace
{
using Card = cmn::PromotionChecker::PromoComponent;

juce::MemoryBlock encode (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    fuzz::require (format.writeImageToStream (image, out), "cannot encode a seed");
    return out.getMemoryBlock();
}

/** The offset of the first segment with the marker in a JPEG, or 0. */
size_t findSegment (const juce::MemoryBlock& jpeg, juce::uint8 marker)
{
    const auto* bytes = static_cast<const juce::uint8*> (jpeg.getData());
    for (size_t i = 2; i + 4 <= jpeg.getSize(); i += 2 + (size_t) ((bytes[i + 2] << 8) | bytes[i + 3]))
    {
        if (bytes[i] != 0xff)
            return 0;
        if (bytes[i + 1] == marker)
            return i;
    }
    return 0;
}
} // namespace

void fuzz::writeSeeds (const juce::File& folder)
{
    auto seed = [&] (const char* name, const juce::MemoryBlock& block) { writeSeed (folder, name, block); };

    juce::Image picture (juce::Image::RGB, 240, 180, true);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 240; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) x, (juce::uint8) (y * 1.4), 128));
    juce::PNGImageFormat pngFormat;
    juce::JPEGImageFormat jpegFormat;
    const auto png = encode (pngFormat, picture);
    const auto jpeg = encode (jpegFormat, picture);
    seed ("png", png);
    seed ("jpeg", jpeg);
    seed ("png-alpha", encode (pngFormat, juce::Image (juce::Image::ARGB, 16, 9, true)));

    // Damaged as servers have sent them: a PNG cut after 60 bytes, and a JPEG whose first Huffman
    // table claims far more codes than a table holds.
    seed ("truncated-png", juce::MemoryBlock (png.getData(), 60));
    auto damagedHuffman = jpeg;
    const auto table = findSegment (damagedHuffman, 0xc4);
    require (table > 0, "no Huffman table in the seed");
    for (size_t i = table + 5; i < table + 21; ++i)
        static_cast<juce::uint8*> (damagedHuffman.getData())[i] = 0xff;
    seed ("damaged-huffman-table", damagedHuffman);
    seed ("half-jpeg", juce::MemoryBlock (jpeg.getData(), jpeg.getSize() / 2));
    // A frame header claiming the largest side a thumbnail may have, over the small picture's data.
    auto claimsLarge = jpeg;
    const auto frame = findSegment (claimsLarge, 0xc0);
    require (frame > 0, "no frame header in the seed");
    static_cast<juce::uint8*> (claimsLarge.getData())[frame + 5] = (juce::uint8) (Card::maxThumbnailSide >> 8);
    static_cast<juce::uint8*> (claimsLarge.getData())[frame + 6] = (juce::uint8) Card::maxThumbnailSide;
    seed ("claims-large", claimsLarge);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto image = Card::decodeThumbnail (juce::MemoryBlock (data, size));
    if (image.isValid())
        fuzz::require (image.getWidth() <= Card::maxThumbnailSide && image.getHeight() <= Card::maxThumbnailSide,
                       "a thumbnail larger than allowed");
    return 0;
}
