#include "BinResManager.h"
#include "PluginLookAndFeel.h"

#include <png.h>

namespace cmn
{

namespace
{
std::unique_ptr<juce::XmlElement> parseSvg (int id)
{
    juce::MemoryBlock bytes;
    if (! BinResManager::getResource (id, bytes))
        return nullptr;

    auto xml = juce::XmlDocument::parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return nullptr;
    return xml;
}

/** The number at the end of a text, read as JUCE's getTrailingIntValue reads it ("-" before the
    digits makes it negative), but held at the largest int where that would overflow. */
int trailingNumber (const std::string& text)
{
    auto start = text.size();
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    juce::int64 value = 0;
    for (auto i = start; i < text.size(); ++i)
        value = juce::jmin (value * 10 + (text[i] - '0'), (juce::int64) std::numeric_limits<int>::max());
    return (int) (start > 0 && text[start - 1] == '-' ? -value : value);
}

/** The chunks of a PNG that make its pixels (header, palette, transparency, image data, end),
    or an empty block when a chunk claims more bytes than there are. Colour-space and text
    chunks are left out: JUCE draws pictures without colour management, and libpng would
    allocate whatever size a chunk claims and inflate compressed text without bound. */
juce::MemoryBlock pixelChunksOf (const juce::uint8* bytes, size_t size)
{
    static constexpr juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (bytes == nullptr || size < 8 || std::memcmp (bytes, signature, 8) != 0)
        return {};

    juce::MemoryBlock chunks (bytes, 8);
    for (size_t pos = 8; size - pos >= 12;)
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (bytes + pos);
        if (length > size - pos - 12)
            return {};
        const auto* type = bytes + pos + 4;
        for (const auto* kept : { "IHDR", "PLTE", "tRNS", "IDAT", "IEND" })
            if (std::memcmp (type, kept, 4) == 0)
                chunks.append (bytes + pos, length + 12);
        if (std::memcmp (type, "IEND", 4) == 0)
            break;
        pos += length + 12;
    }
    return chunks;
}
} // namespace

bool BinResManager::getResource (int id, juce::MemoryBlock& out)
{
    const auto contentSize = getOriginalSize (id);
    const auto storedSize = getStoredSize (id);
    const auto* data = getResourceData (id);
    if (contentSize < 0 || storedSize < 0 || data == nullptr)
        return false;

    if (storedSize == contentSize)
    {
        out.replaceAll (data, (size_t) storedSize);
        return true;
    }

    // The block may be reused: it must end exactly at the content, with no stale bytes after it.
    out.setSize ((size_t) contentSize);
    juce::MemoryInputStream compressed (data, (size_t) storedSize, false);
    juce::GZIPDecompressorInputStream inflater (&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat,
                                                contentSize);
    return inflater.read (out.getData(), contentSize) == contentSize;
}

juce::Image BinResManager::loadImage (int id)
{
    juce::MemoryBlock bytes;
    if (! getResource (id, bytes))
        return {};

    return decodeImage (bytes.getData(), bytes.getSize());
}

juce::Image BinResManager::decodeImage (const void* data, size_t size)
{
    // JUCE 7.0.5's PNG and JPEG readers return from the libraries' fatal-error callbacks, which
    // libpng and libjpeg forbid: damaged data crashes them. libpng's own simple reader keeps its
    // errors to itself and frees what it took.
    const auto chunks = pixelChunksOf (static_cast<const juce::uint8*> (data), size);
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (chunks.isEmpty() || ! png_image_begin_read_from_memory (&png, chunks.getData(), chunks.getSize()))
        return {};
    const auto width = (int) juce::jmin (png.width, (png_uint_32) maxImageSide + 1);
    const auto height = (int) juce::jmin (png.height, (png_uint_32) maxImageSide + 1);
    if (width < 1 || height < 1 || width > maxImageSide || height > maxImageSide
        || (juce::int64) width * height > maxImagePixels)
    {
        png_image_free (&png);
        return {};
    }

    // As JUCE reads a PNG: an alpha channel only when the file has one.
    const auto hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = PNG_FORMAT_RGBA;
    // The colour-space chunks are gone, and without them libpng takes 16-bit samples for linear
    // light and brightens them on the way to 8 bits. Like 8-bit ones, they are what the screen shows.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    juce::HeapBlock<juce::uint8> pixels (PNG_IMAGE_SIZE (png));
    if (! png_image_finish_read (&png, nullptr, pixels.get(), 0, nullptr))
        return {};

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* source = pixels.get() + (size_t) y * (size_t) width * 4;
        for (int x = 0; x < width; ++x, source += 4)
        {
            if (hasAlpha)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
                pixel->setARGB (source[3], source[0], source[1], source[2]);
                pixel->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (x, y))->setARGB (0, source[0], source[1], source[2]);
            }
        }
    }
    return image;
}

juce::Drawable* BinResManager::createSvgDrawable (int id)
{
    if (auto xml = parseSvg (id))
        return juce::Drawable::createFromSVG (*xml).release();
    return nullptr;
}

juce::Drawable* BinResManager::createDrawable (float opacity)
{
    auto xml = parseSvg (logoDrawableId);
    if (xml == nullptr)
        return nullptr;

    if (opacity != 1.0f)
        for (auto* child : xml->getChildIterator())
            child->setAttribute ("fill-opacity", juce::String (opacity));

    return juce::Drawable::createFromSVG (*xml).release();
}

juce::DrawableButton* BinResManager::makeDrawableButton (int id, juce::Colour normal, juce::Colour over,
                                                         juce::Colour down, juce::Colour disabled, juce::Colour normalOn)
{
    auto* button = new juce::DrawableButton ("", juce::DrawableButton::ImageFitted);
    std::unique_ptr<juce::Drawable> images[5];
    images[0].reset (createSvgDrawable (id));
    if (images[0] == nullptr)
        return button;

    const juce::Colour colours[5] { normal, over, down, disabled, normalOn };
    for (int i = 1; i < 5; ++i)
        images[i] = images[0]->createCopy();
    for (int i = 0; i < 5; ++i)
        images[i]->replaceColour (juce::Colours::black, colours[i]);

    button->setImages (images[0].get(), images[1].get(), images[2].get(), images[3].get(), images[4].get());
    return button;
}

juce::DrawableButton* BinResManager::createDrawableButton (int id, float alpha)
{
    auto* lf = PluginLookAndFeel::getInstance();
    auto* button = makeDrawableButton (id, lf->secondaryTextColour, lf->textColour, lf->secondaryTextColour,
                                       lf->secondaryTextColour.withAlpha ((juce::uint8) 0x80), lf->accentColour);
    button->setOpaque (false);
    button->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xffff0000));
    if (alpha < 1.0f)
        button->setAlpha (alpha);
    return button;
}

void BinResManager::readPngFrameSize (const void* data, size_t size, int& frameWidth, int& frameHeight)
{
    frameWidth = -1;
    frameHeight = -1;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes == nullptr || size < 8 || bytes[0] != 0x89 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G')
        return;

    // 64-bit offsets: a damaged length must end the walk, never wrap around or read past the end.
    const auto total = (juce::uint64) size;
    for (juce::uint64 pos = 8; pos + 8 <= total;)
    {
        const auto length = (juce::uint64) juce::ByteOrder::bigEndianInt (bytes + pos);
        const auto* type = bytes + pos + 4;
        if (std::memcmp (type, "IDAT", 4) == 0)
            return;

        const auto dataStart = pos + 8;
        if (dataStart + length > total)
            return;

        if (std::memcmp (type, "tEXt", 4) == 0)
        {
            // Keywords are Latin-1; anything else is not a frame size and must not upset decoding.
            std::string text;
            for (auto i = dataStart; i < dataStart + length && bytes[i] != 0; ++i)
                text += bytes[i] < 128 ? (char) bytes[i] : '?';
            if (text.find ("frame_w") != std::string::npos)
                frameWidth = trailingNumber (text);
            else if (text.find ("frame_h") != std::string::npos)
                frameHeight = trailingNumber (text);
        }

        if (frameWidth > 0 && frameHeight > 0)
            return;
        pos = dataStart + length + 4;
    }
}

} // namespace cmn
