// Draws every picture of the image store: the amplifier's front panel, the knob film strip, the
// logos, the level-fader and switch images, the promo banners and the SVG icons.
// Usage: fathomrig_artwork <source root>
#include <juce_gui_basics/juce_gui_basics.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include <functional>

namespace
{
using namespace juce;

constexpr float pi = MathConstants<float>::pi;

//==============================================================================
// Output helpers

/** Draws at `factor` times the size and averages the blocks down: smoother edges and fine
    detail than one pass of the renderer's own anti-aliasing. */
Image renderSupersampled (int width, int height, int factor, const std::function<void (Graphics&)>& draw)
{
    // The large image starts transparent, and the scale transform lets draw work in output
    // coordinates: at 64 x 64 with factor 4 it draws into 256 x 256, and each output pixel
    // averages a 4 x 4 block.
    Image big (Image::ARGB, width * factor, height * factor, true, SoftwareImageType());
    {
        Graphics g (big);
        g.addTransform (AffineTransform::scale ((float) factor));
        draw (g);
    }

    Image result (Image::ARGB, width, height, true, SoftwareImageType());
    const Image::BitmapData src (big, Image::BitmapData::readOnly);
    const Image::BitmapData dst (result, Image::BitmapData::writeOnly);
    // Each component sum is divided with rounding to nearest: for factor 4, n is 16 and a sum of
    // 2000 gives (2000 + 8) / 16 = 125.
    const auto n = (uint32) (factor * factor);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // JUCE keeps ARGB pixels premultiplied, so averaging every component alike keeps
            // colour and alpha consistent at soft edges; 32-bit sums leave room for 255 times n.
            uint32 sum[4] {};
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i)
                {
                    const auto* p = reinterpret_cast<const PixelARGB*> (src.getPixelPointer (x * factor + i, y * factor + j));
                    sum[0] += p->getAlpha();
                    sum[1] += p->getRed();
                    sum[2] += p->getGreen();
                    sum[3] += p->getBlue();
                }
            auto* q = reinterpret_cast<PixelARGB*> (dst.getPixelPointer (x, y));
            q->setARGB ((uint8) ((sum[0] + n / 2) / n), (uint8) ((sum[1] + n / 2) / n),
                        (uint8) ((sum[2] + n / 2) / n), (uint8) ((sum[3] + n / 2) / n));
        }
    return result;
}

Image withoutAlpha (const Image& image)
{
    // The RGB image starts cleared, so any transparent part of the source comes out black.
    Image rgb (Image::RGB, image.getWidth(), image.getHeight(), true, SoftwareImageType());
    Graphics g (rgb);
    g.drawImageAt (image, 0, 0);
    return rgb;
}

MemoryBlock encodePng (const Image& image)
{
    MemoryOutputStream out;
    PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Writes one PNG chunk: the big-endian length of the data alone, then type and data, then the zlib
// CRC-32 over type and data together, which is why both go into one block first.
void appendChunk (MemoryOutputStream& out, const char* type, const void* data, size_t size)
{
    out.writeIntBigEndian ((int) size);
    MemoryBlock body (type, 4);
    body.append (data, size);
    out.write (body.getData(), body.getSize());
    out.writeIntBigEndian ((int) crc32 (0, static_cast<const Bytef*> (body.getData()), (uInt) body.getSize()));
}

/** Inserts tEXt chunks with the given keywords and empty texts right after the header chunk. */
MemoryBlock withTextChunks (const MemoryBlock& png, const StringArray& keywords)
{
    // 33 bytes: the 8-byte signature plus the IHDR chunk's 8-byte length and type, 13 data bytes
    // and 4-byte CRC. PNG requires IHDR first, so the new chunks land directly after it.
    constexpr size_t headerEnd = 8 + 8 + 13 + 4;
    MemoryOutputStream out;
    out.write (png.getData(), headerEnd);
    for (const auto& keyword : keywords)
    {
        // A tEXt body is keyword, zero byte, text; here the whole name=value string is the keyword
        // and the text after the zero byte is empty.
        MemoryBlock text (keyword.toRawUTF8(), keyword.getNumBytesAsUTF8());
        text.append ("", 1);
        appendChunk (out, "tEXt", text.getData(), text.getSize());
    }
    // The rest of the encoder's file follows the new chunks unchanged.
    out.write (static_cast<const char*> (png.getData()) + headerEnd, png.getSize() - headerEnd);
    return out.getMemoryBlock();
}

/** The image's own colours reduced to at most 256 by median cut: the box of colours with the
    largest spread in one channel, weighted by how many pixels it holds, is split at the median of
    that channel until there are enough boxes; each box gives its mean. A fixed colour cube would
    band the gradients. */
std::vector<PixelRGB> paletteFor (const Image& image)
{
    // A box is a list of pixel colours with duplicates kept, so its size counts pixels. spread
    // gives max minus min of one channel; on an empty list it would be negative, but the split
    // below never empties a box.
    struct Box
    {
        std::vector<Colour> colours;
        int spread (int channel) const
        {
            int low = 255, high = 0;
            for (auto c : colours)
            {
                const int v = channel == 0 ? c.getRed() : channel == 1 ? c.getGreen() : c.getBlue();
                low = jmin (low, v);
                high = jmax (high, v);
            }
            return high - low;
        }
    };

    // Every pixel goes into the first box, so the lists and the sorts below grow with the image.
    std::vector<Box> boxes (1);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            boxes[0].colours.push_back (image.getPixelAt (x, y));

    while (boxes.size() < 256)
    {
        size_t widest = 0;
        int widestChannel = 0;
        double widestWeight = 0.0;
        // Weight is spread times the square root of the pixel count, so a wide box with few pixels
        // can lose to a narrower busy one: spread 40 over 100 pixels weighs 400, spread 100 over 9
        // pixels weighs 300. Strict comparison keeps the first box and channel on ties.
        for (size_t b = 0; b < boxes.size(); ++b)
            for (int channel = 0; channel < 3; ++channel)
                if (const auto weight = boxes[b].spread (channel) * std::sqrt ((double) boxes[b].colours.size());
                    weight > widestWeight)
                {
                    widest = b;
                    widestChannel = channel;
                    widestWeight = weight;
                }
        // Zero weight means every box holds one colour, so further splits would only duplicate
        // entries; the palette then has fewer than 256 colours.
        if (widestWeight == 0.0)
            break;

        auto& colours = boxes[widest].colours;
        const auto value = [widestChannel] (Colour c)
        { return widestChannel == 0 ? c.getRed() : widestChannel == 1 ? c.getGreen() : c.getBlue(); };
        // Sorting by the chosen channel and halving puts the median in the upper half: with 5
        // colours the old box keeps 2 and the new one takes 3. A box with spread above zero holds
        // at least two colours, so neither half is empty.
        std::sort (colours.begin(), colours.end(), [&] (Colour a, Colour b) { return value (a) < value (b); });
        Box upper;
        upper.colours.assign (colours.begin() + (long) colours.size() / 2, colours.end());
        colours.resize (colours.size() / 2);
        boxes.push_back (std::move (upper));
    }

    // Each palette entry is the rounded mean of its box; the jmax keeps the divisor at least 1.
    std::vector<PixelRGB> palette;
    for (const auto& box : boxes)
    {
        uint64 sum[3] {};
        for (auto c : box.colours)
        {
            sum[0] += c.getRed();
            sum[1] += c.getGreen();
            sum[2] += c.getBlue();
        }
        const auto n = (uint64) jmax ((size_t) 1, box.colours.size());
        PixelRGB p;
        p.setARGB (255, (uint8) ((sum[0] + n / 2) / n), (uint8) ((sum[1] + n / 2) / n), (uint8) ((sum[2] + n / 2) / n));
        palette.push_back (p);
    }
    return palette;
}

/** An 8-bit palette PNG of an opaque image, each pixel the nearest colour of its own palette. */
MemoryBlock encodePalettePng (const Image& image)
{
    // Raw data for IDAT: per row one filter byte 0 (none), then one palette index per pixel. The
    // palette has at most 256 entries, so each index fits a byte.
    const int w = image.getWidth(), h = image.getHeight();
    const auto palette = paletteFor (image);
    MemoryBlock raw;
    for (int y = 0; y < h; ++y)
    {
        raw.append ("", 1); // filter: none
        for (int x = 0; x < w; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Nearest palette colour by squared RGB distance, searched over every entry for every
            // pixel; the first of equally near entries wins. Alpha is ignored, so the image must
            // be opaque.
            int best = 0, bestDistance = std::numeric_limits<int>::max();
            for (size_t i = 0; i < palette.size(); ++i)
            {
                const int dr = c.getRed() - palette[i].getRed(), dg = c.getGreen() - palette[i].getGreen(),
                          db = c.getBlue() - palette[i].getBlue();
                if (const auto d = dr * dr + dg * dg + db * db; d < bestDistance)
                {
                    best = (int) i;
                    bestDistance = d;
                }
            }
            const auto index = (uint8) best;
            raw.append (&index, 1);
        }
    }

    MemoryOutputStream out;
    const uint8 signature[] { 0x89, 'P', 'N', 'G', 13, 10, 26, 10 };
    out.write (signature, sizeof (signature));

    MemoryOutputStream header;
    header.writeIntBigEndian (w);
    header.writeIntBigEndian (h);
    // After width and height: bit depth 8, colour type 3 (indexed), and zero for the compression,
    // filter and interlace methods, as the PNG standard defines them.
    const uint8 rest[] { 8, 3, 0, 0, 0 };
    header.write (rest, sizeof (rest));
    appendChunk (out, "IHDR", header.getData(), header.getDataSize());

    MemoryBlock paletteBytes;
    for (const auto& p : palette)
    {
        const uint8 rgb[] { p.getRed(), p.getGreen(), p.getBlue() };
        paletteBytes.append (rgb, 3);
    }
    // Three bytes per palette entry, in index order.
    appendChunk (out, "PLTE", paletteBytes.getData(), paletteBytes.getSize());

    MemoryOutputStream compressed;
    {
        // Level 9; the inner scope destroys the compressor, so all its output is flushed into
        // compressed before the IDAT chunk reads it.
        GZIPCompressorOutputStream zip (compressed, 9);
        zip.write (raw.getData(), raw.getSize());
    }
    appendChunk (out, "IDAT", compressed.getData(), compressed.getDataSize());
    // IEND carries no data: length 0, its type and the CRC.
    appendChunk (out, "IEND", nullptr, 0);
    return out.getMemoryBlock();
}

void save (const File& file, const MemoryBlock& bytes)
{
    // Creates the folder first; a failed write is logged and the program goes on, so one failed
    // file does not stop the run.
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        Logger::writeToLog ("cannot write " + file.getFullPathName());
    else
        std::printf ("%-60s %8d bytes\n", file.getFileName().toRawUTF8(), (int) bytes.getSize());
}

void save (const File& file, const String& svg)
{
    // The UTF-8 bytes, without a terminating zero.
    save (file, MemoryBlock (svg.toRawUTF8(), svg.getNumBytesAsUTF8()));
}

//==============================================================================
// Fonts and engraved text

Typeface::Ptr loadTypeface (const String& path)
{
    // Reads a font file from a fixed path and exits with status 1 if it cannot be read, before any
    // picture is drawn with it.
    MemoryBlock data;
    if (! File (path).loadFileAsData (data))
    {
        std::fprintf (stderr, "missing font %s\n", path.toRawUTF8());
        std::exit (1);
    }
    return Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// Constructing a Fonts loads all four typefaces, so main builds it once and the drawing functions
// take it by reference.
struct Fonts
{
    Typeface::Ptr condensedBold = loadTypeface ("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Bold.ttf");
    Typeface::Ptr condensed = loadTypeface ("/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf");
    Typeface::Ptr black = loadTypeface ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Black.ttf");
    Typeface::Ptr medium = loadTypeface ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf");

    // A font of the given typeface and height, with tracking as JUCE's extra kerning factor, a
    // multiple of the height added between letters.
    static Font make (Typeface::Ptr t, float height, float tracking = 0.0f)
    {
        Font f (t);
        f.setHeight (height);
        f.setExtraKerningFactor (tracking);
        return f;
    }
};

Path textPath (const Font& font, const String& text, Point<float> centre)
{
    // Lays the text out at the origin, then moves it by the difference between the target and its
    // glyph bounds' centre: bounds centred at (40, -10) and a target of (140, 468) give a shift of
    // (100, 478).
    GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    Path p;
    glyphs.createPath (p);
    // Centre on the cap height, not the font box, so labels sit where they are placed.
    const auto bounds = p.getBounds();
    p.applyTransform (AffineTransform::translation (centre.x - bounds.getCentreX(), centre.y - bounds.getCentreY()));
    return p;
}

/** Letters cut through the dark anodising into the bright metal below. */
void drawEngraved (Graphics& g, const Path& p, float depth = 1.6f)
{
    // Three passes: a faint light copy shifted down by depth, a dark copy shifted up by 0.8 depth,
    // then the letters in a top-to-bottom metal gradient. With depth 1.6 the edges show 1.6 pixels
    // below and 1.28 above.
    g.setColour (Colours::white.withAlpha (0.16f));
    g.fillPath (p, AffineTransform::translation (0.0f, depth));
    g.setColour (Colours::black.withAlpha (0.75f));
    g.fillPath (p, AffineTransform::translation (0.0f, -depth * 0.8f));
    const auto b = p.getBounds();
    g.setGradientFill (ColourGradient (Colour (0xffe4e7ea), 0.0f, b.getY(), Colour (0xffa3aab2), 0.0f, b.getBottom(), false));
    g.fillPath (p);
}

//==============================================================================
// Knob

constexpr float knobSweep = 1.5f * pi; // 270 degrees, centred on 12 o'clock

Point<float> onCircle (Point<float> c, float radius, float angle)
{
    // Angle 0 points straight up, and angles grow clockwise on screen, where y runs down: angle pi
    // / 2 gives (c.x + radius, c.y). JUCE's arcs and pie segments use the same convention.
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

float knobAngle (float proportion)
{
    // Proportion 0 maps to -135 degrees, 0.5 to straight up and 1 to +135 degrees; values outside
    // 0 to 1 are not clamped.
    return -0.5f * knobSweep + knobSweep * proportion;
}

/** One frame of the knob, in a 64 x 64 box: a fluted black skirt with a white indicator and a
    spun-aluminium cap. The lighting stays put while the knob turns. */
void drawKnob (Graphics& g, float proportion)
{
    // Coordinates are fixed to the 64 x 64 box; callers scale the context for other sizes.
    const Point<float> c (32.0f, 32.0f);
    const auto angle = knobAngle (proportion);

    // Contact shadow on the panel.
    g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.7f), c.x, c.y + 2.5f, Colours::transparentBlack,
                                       c.x, c.y + 2.5f + 31.0f, true));
    // The shadow ellipse is 62 wide and centred 2.5 below the knob; its gradient fades to clear 31
    // from that centre, exactly at its edge.
    g.fillEllipse (Rectangle<float> (62.0f, 62.0f).withCentre (c.translated (0.0f, 2.5f)));

    // Skirt.
    constexpr float skirt = 27.0f;
    const auto skirtBox = Rectangle<float> (2 * skirt, 2 * skirt).withCentre (c);
    g.setGradientFill (ColourGradient (Colour (0xff34373c), c.x, c.y - skirt, Colour (0xff0b0c0e), c.x, c.y + skirt, false));
    g.fillEllipse (skirtBox);

    // Flutes turn with the knob; their brightness follows the fixed light from the upper left.
    constexpr int flutes = 36;
    // 36 flutes 10 degrees apart, each a light stroke at its own angle and a dark one half a step
    // later. light is 1 at angle -pi / 4 (upper left), giving alpha 0.42, and 0 opposite, giving
    // 0.08.
    for (int i = 0; i < flutes; ++i)
    {
        const auto a = angle + 2.0f * pi * (float) i / (float) flutes;
        const auto light = 0.5f + 0.5f * std::cos (a + 0.25f * pi);
        Path flute;
        flute.startNewSubPath (onCircle (c, 21.5f, a));
        flute.lineTo (onCircle (c, skirt - 0.6f, a));
        g.setColour (Colour (0xffb8bec6).withAlpha (0.08f + 0.34f * light));
        g.strokePath (flute, PathStrokeType (1.15f, PathStrokeType::curved, PathStrokeType::rounded));
        flute.clear();
        flute.startNewSubPath (onCircle (c, 21.5f, a + pi / flutes));
        flute.lineTo (onCircle (c, skirt - 0.6f, a + pi / flutes));
        g.setColour (Colours::black.withAlpha (0.35f));
        g.strokePath (flute, PathStrokeType (0.9f, PathStrokeType::curved, PathStrokeType::rounded));
    }

    // Rim light.
    g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.45f), c.x - 14.0f, c.y - 22.0f,
                                       Colours::white.withAlpha (0.0f), c.x + 10.0f, c.y + 18.0f, false));
    // The rim gradient runs in fixed directions, so it does not turn with the knob.
    g.drawEllipse (skirtBox.reduced (0.5f), 1.0f);

    // Indicator line painted on the skirt.
    Path indicator;
    // A wider dark stroke under a narrower light one outlines the indicator, from radius 19 to
    // just inside the skirt edge.
    indicator.startNewSubPath (onCircle (c, 19.0f, angle));
    indicator.lineTo (onCircle (c, skirt - 1.3f, angle));
    g.setColour (Colours::black.withAlpha (0.5f));
    g.strokePath (indicator, PathStrokeType (4.0f, PathStrokeType::curved, PathStrokeType::rounded));
    g.setColour (Colour (0xfff6f1e4));
    g.strokePath (indicator, PathStrokeType (2.6f, PathStrokeType::curved, PathStrokeType::rounded));

    // Cap: shadow ring, spun metal, highlight.
    constexpr float cap = 18.0f;
    const auto capBox = Rectangle<float> (2 * cap, 2 * cap).withCentre (c);
    g.setColour (Colours::black.withAlpha (0.6f));
    g.fillEllipse (capBox.expanded (1.3f).translated (0.0f, 0.8f));
    g.setGradientFill (ColourGradient (Colour (0xffdfe3e7), c.x - 12.0f, c.y - 14.0f, Colour (0xff6c727a), c.x + 12.0f,
                                       c.y + 15.0f, false));
    g.fillEllipse (capBox);
    // Fixed seed: every frame gets the same rings, so the cap texture does not flicker as the film
    // strip plays through.
    Random rings (17);
    for (float r = 1.0f; r < cap - 0.5f; r += 0.55f)
    {
        const auto v = rings.nextFloat();
        g.setColour ((v > 0.5f ? Colours::white : Colours::black).withAlpha (0.025f + 0.03f * v));
        g.drawEllipse (Rectangle<float> (2 * r, 2 * r).withCentre (c), 0.45f);
    }
    // Spun metal shows two bright sectors facing the light.
    for (const auto sector : { -0.25f * pi, 0.75f * pi })
    {
        // Sectors at -pi / 4 and 3 pi / 4 do not depend on angle, so the highlights stay put as
        // the knob turns; the upper-left one is brighter, and each fades from the centre to the
        // rim.
        Path wedge;
        wedge.addPieSegment (capBox, sector - 0.32f, sector + 0.32f, 0.0f);
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (sector < 0 ? 0.38f : 0.16f), c.x, c.y,
                                           Colours::white.withAlpha (0.0f), onCircle (c, cap, sector).x,
                                           onCircle (c, cap, sector).y, true));
        g.fillPath (wedge);
    }
    g.setColour (Colours::white.withAlpha (0.5f));
    g.drawEllipse (capBox.reduced (0.6f), 0.7f);

    // A groove in the cap repeats the indicator.
    Path groove;
    // A light copy 0.6 lower under the dark groove gives the same recessed look as drawEngraved;
    // the groove ends 3 short of the cap edge.
    groove.startNewSubPath (onCircle (c, 7.0f, angle));
    groove.lineTo (onCircle (c, cap - 3.0f, angle));
    g.setColour (Colours::white.withAlpha (0.45f));
    g.strokePath (groove, PathStrokeType (1.6f, PathStrokeType::curved, PathStrokeType::rounded),
                  AffineTransform::translation (0.0f, 0.6f));
    g.setColour (Colour (0xff1a1c20));
    g.strokePath (groove, PathStrokeType (1.3f, PathStrokeType::curved, PathStrokeType::rounded));
}

//==============================================================================
// Control panel: 2133 x 514, shown at 0.4

struct KnobSpot
{
    // One knob's place on the panel picture, in its 2133 x 514 pixels.
    const char* label;
    Point<float> centre;
    float frame;       // drawn frame size on the panel, in image pixels
    Rectangle<float> valueBox;
    int scale;         // 0: numbers 0..10, 1: DRY/WET, 2: - and +
};

// Label, centre, frame size, value-window box and scale style of each of the seven knobs, left to
// right.
const KnobSpot knobSpots[] {
    { "DRIVE", { 228.0f, 266.0f }, 185.0f, { 158.0f, 388.0f, 140.0f, 50.0f }, 0 },
    { "BLEND", { 491.0f, 299.0f }, 142.0f, { 438.0f, 392.0f, 108.0f, 50.0f }, 1 },
    { "BASS", { 762.0f, 372.0f }, 125.0f, { 832.0f, 348.0f, 85.0f, 50.0f }, 2 },
    { "MIDDLE", { 1015.0f, 372.0f }, 125.0f, { 1085.0f, 348.0f, 85.0f, 50.0f }, 2 },
    { "TREBLE", { 1265.0f, 372.0f }, 125.0f, { 1335.0f, 348.0f, 85.0f, 50.0f }, 2 },
    { "PRESENCE", { 1515.0f, 372.0f }, 125.0f, { 1585.0f, 348.0f, 85.0f, 50.0f }, 2 },
    { "LEVEL", { 1908.0f, 266.0f }, 185.0f, { 1838.0f, 388.0f, 140.0f, 50.0f }, 0 },
};

/** Brushed, black-anodised aluminium: fine horizontal streaks that vary slowly along a row. */
void drawBrushedMetal (Graphics& g, Rectangle<int> area, Colour base, float strength, int seed)
{
    // The texture is created uncleared because the loops below write every pixel.
    Image texture (Image::ARGB, area.getWidth(), area.getHeight(), false, SoftwareImageType());
    Random random (seed);
    const Image::BitmapData data (texture, Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
    {
        // Each row gets a constant shade within plus or minus strength. Every 24 pixels the drift
        // keeps 0.7 of its value and adds 0.3 of a new step within plus or minus half strength;
        // with strength 0.07 a step adds at most 0.0105, so the streaks change slowly along a row.
        // The seed fixes the pattern across runs.
        const auto rowShade = (random.nextFloat() - 0.5f) * 2.0f * strength;
        auto drift = 0.0f;
        for (int x = 0; x < area.getWidth(); ++x)
        {
            if (x % 24 == 0)
                drift = 0.7f * drift + 0.3f * (random.nextFloat() - 0.5f) * strength;
            const auto shade = rowShade + drift;
            // A positive shade brightens the base colour and a negative one darkens it by its
            // size.
            const auto c = shade >= 0 ? base.brighter (shade) : base.darker (-shade);
            data.setPixelColour (x, y, c);
        }
    }
    g.drawImageAt (texture, area.getX(), area.getY());
}

void drawScrew (Graphics& g, Point<float> c, float angle)
{
    // A 26-pixel head over an offset shadow, with a cross slot rotated by angle about the centre,
    // so the screws do not all line up.
    const auto box = Rectangle<float> (26.0f, 26.0f).withCentre (c);
    g.setColour (Colours::black.withAlpha (0.6f));
    g.fillEllipse (box.expanded (2.5f).translated (0.0f, 1.5f));
    g.setGradientFill (ColourGradient (Colour (0xffd5d9de), c.x - 8, c.y - 10, Colour (0xff5a6068), c.x + 8, c.y + 10, false));
    g.fillEllipse (box);
    Path slot;
    slot.addRectangle (-9.0f, -1.8f, 18.0f, 3.6f);
    slot.addRectangle (-1.8f, -9.0f, 3.6f, 18.0f);
    g.setColour (Colour (0xff24272b));
    g.fillPath (slot, AffineTransform::rotation (angle).translated (c.x, c.y));
    g.setColour (Colours::white.withAlpha (0.35f));
    g.drawEllipse (box.reduced (0.8f), 1.0f);
}

void drawValueWindow (Graphics& g, Rectangle<float> box)
{
    // A recessed window of pale grey: light enough for the black values the knobs print on it,
    // muted enough to leave the knobs the brightest things on the panel.
    const auto outer = box.expanded (4.5f, 4.0f);
    // A dark copy shifted up and a light one shifted down under the frame make the window look
    // sunk into the plate.
    g.setColour (Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (outer.translated (0.0f, -1.2f), 8.0f);
    g.setColour (Colours::white.withAlpha (0.12f));
    g.fillRoundedRectangle (outer.translated (0.0f, 1.5f), 8.0f);
    g.setColour (Colour (0xff16191c));
    g.fillRoundedRectangle (outer, 8.0f);

    const auto inner = box.expanded (2.5f, 1.5f);
    // The inner face, then a shadow fading over its top 7 pixels.
    g.setGradientFill (ColourGradient (Colour (0xffbfbcb2), 0.0f, inner.getY(), Colour (0xffcdcac0), 0.0f,
                                       inner.getBottom(), false));
    g.fillRoundedRectangle (inner, 5.0f);
    g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.18f), 0.0f, inner.getY(), Colours::transparentBlack,
                                       0.0f, inner.getY() + 7.0f, false));
    g.fillRoundedRectangle (inner, 5.0f);
}

void drawScale (Graphics& g, const Fonts& fonts, const KnobSpot& spot)
{
    // The skirt's radius of 27 in the 64-pixel frame, scaled to the frame drawn here: the drive
    // knob's 185 gives about 78.05.
    const auto knobRadius = spot.frame * 27.0f / 64.0f;
    const auto c = spot.centre;

    // Collar: the hole in the panel the shaft comes through.
    g.setGradientFill (ColourGradient (Colours::black.withAlpha (0.55f), c.x, c.y, Colours::transparentBlack, c.x,
                                       c.y + knobRadius + 12.0f, true));
    g.fillEllipse (Rectangle<float> (2 * (knobRadius + 12.0f), 2 * (knobRadius + 12.0f)).withCentre (c));

    const bool big = spot.scale == 0;
    // Drive and level get the larger scale. On the drive knob the ticks start 86.05 from the
    // centre; major ones reach 103.05 and minor ones 95.05.
    const auto inner = knobRadius + (big ? 8.0f : 6.0f);
    const auto majorOuter = inner + (big ? 17.0f : 11.0f);
    const auto minorOuter = inner + (big ? 9.0f : 6.0f);
    // Every fifth tick is major on both scales: the 50-step scale has 11 major ticks, one per
    // number from 0 to 10, and the 20-step scale has 5.
    const int steps = big ? 50 : 20;
    for (int i = 0; i <= steps; ++i)
    {
        const auto p = (float) i / (float) steps;
        const bool major = big ? i % 5 == 0 : i % 5 == 0;
        Path tick;
        tick.startNewSubPath (onCircle (c, inner, knobAngle (p)));
        tick.lineTo (onCircle (c, major ? majorOuter : minorOuter, knobAngle (p)));
        PathStrokeType stroke (major ? 3.4f : 2.0f, PathStrokeType::curved, PathStrokeType::rounded);
        Path outline;
        // Turning the stroke into an outline lets drawEngraved fill it with its offset layers like
        // text.
        stroke.createStrokedPath (outline, tick);
        drawEngraved (g, outline, 1.1f);
    }

    if (spot.scale == 0)
    {
        const auto font = Fonts::make (fonts.condensedBold, 27.0f);
        // The numbers sit 17 beyond the major ticks, at the angles of every fifth tick: 120.05
        // from the centre on the drive knob.
        for (int n = 0; n <= 10; ++n)
            drawEngraved (g, textPath (font, String (n), onCircle (c, majorOuter + 17.0f, knobAngle ((float) n / 10.0f))),
                          1.2f);
    }
    else
    {
        const auto font = Fonts::make (fonts.condensedBold, 30.0f, 0.08f);
        // End labels go just beyond the major ticks at the ends of the sweep, shifted 12 outwards
        // and 8 down; DRY and WET move a further 14 out and 2 down.
        const auto r = majorOuter + (spot.scale == 1 ? 9.0f : 8.0f);
        const auto low = onCircle (c, r, knobAngle (0.0f)).translated (-12.0f, 8.0f);
        const auto high = onCircle (c, r, knobAngle (1.0f)).translated (12.0f, 8.0f);
        if (spot.scale == 1)
        {
            drawEngraved (g, textPath (font, "DRY", low.translated (-14.0f, 2.0f)), 1.1f);
            drawEngraved (g, textPath (font, "WET", high.translated (14.0f, 2.0f)), 1.1f);
        }
        else
        {
            Path minus, plus;
            // The plus is two crossing bars; the minus is its horizontal bar alone.
            minus.addRectangle (Rectangle<float> (14.0f, 3.6f).withCentre (low));
            plus.addRectangle (Rectangle<float> (14.0f, 3.6f).withCentre (high));
            plus.addRectangle (Rectangle<float> (3.6f, 14.0f).withCentre (high));
            drawEngraved (g, minus, 1.1f);
            drawEngraved (g, plus, 1.1f);
        }
    }
}

// Declared here because the name plate uses the mark, which is defined with the logo below.
Path fathomMark (Rectangle<float> box);

void drawControlPanel (Graphics& g, const Fonts& fonts)
{
    // The picture's full size; FathomrigCtrlPanel places its knobs and lamp by fractions and
    // pixels of this same picture, so its tables depend on the layout here.
    const Rectangle<float> all (0.0f, 0.0f, 2133.0f, 514.0f);

    // Chassis: a dark steel frame with rounded corners, seen edge-on at the top and bottom.
    g.setColour (Colour (0xff0b0d10));
    // Three layers: a black base, a steel top band that darkens within 16 pixels, and a lower body
    // starting 30 down that darkens over the bottom 34.
    g.fillRoundedRectangle (all, 22.0f);
    g.setGradientFill (ColourGradient (Colour (0xff3a3f46), 0.0f, 0.0f, Colour (0xff15181c), 0.0f, 16.0f, false));
    g.fillRoundedRectangle (all.reduced (2.0f), 20.0f);
    g.setGradientFill (ColourGradient (Colour (0xff1c1f24), 0.0f, 480.0f, Colour (0xff060708), 0.0f, 514.0f, false));
    g.fillRoundedRectangle (all.reduced (2.0f).withTrimmedTop (30.0f), 20.0f);

    // The face plate.
    const auto face = all.reduced (16.0f, 14.0f);
    {
        // The saved state ends with the block, and the rounded clip with it, so the edge lines
        // below are not clipped.
        Graphics::ScopedSaveState state (g);
        Path clip;
        clip.addRoundedRectangle (face, 12.0f);
        g.reduceClipRegion (clip);
        // Seed 7 keeps the brushing the same on every run.
        drawBrushedMetal (g, face.toNearestInt(), Colour (0xff2b2f35), 0.07f, 7);
        // Soft light falling from above, darker towards the bottom edge.
        g.setGradientFill (ColourGradient (Colours::white.withAlpha (0.07f), 0.0f, face.getY(), Colours::black.withAlpha (0.22f),
                                           0.0f, face.getBottom(), false));
        g.fillRect (face);
    }
    g.setColour (Colours::white.withAlpha (0.22f));
    g.drawRoundedRectangle (face.reduced (0.5f), 12.0f, 1.2f);
    g.setColour (Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (face.expanded (1.5f), 13.0f, 2.0f);

    // EQ section: a slightly sunken plate behind the four tone knobs.
    const Rectangle<float> eq (665.0f, 246.0f, 1037.0f, 232.0f);
    // A faint dark fill, a dark edge shifted up and a light edge shifted down make the plate look
    // sunk.
    g.setColour (Colours::black.withAlpha (0.28f));
    g.fillRoundedRectangle (eq, 14.0f);
    g.setColour (Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (eq.translated (0.0f, -1.0f), 14.0f, 2.0f);
    g.setColour (Colours::white.withAlpha (0.13f));
    g.drawRoundedRectangle (eq.translated (0.0f, 1.5f), 14.0f, 1.5f);

    // The accent stripe under the name plate.
    const auto accent = Colour (0xffe28234);

    // Name plate: maker, product and what it is.
    const auto centreX = 1183.0f;
    // The name is centred 44 to the right of centreX, leaving room for the mark on its left.
    drawEngraved (g, textPath (Fonts::make (fonts.black, 104.0f, 0.1f), "FATHOMRIG", { centreX + 44.0f, 118.0f }), 2.2f);
    {
        // The mark gets the same dark-up, light-down layers as engraved text, but is filled with
        // the accent gradient, which spans 63 to 173, the mark's own top and bottom.
        const auto mark = fathomMark (Rectangle<float> (110.0f, 110.0f).withCentre ({ 875.0f, 118.0f }));
        g.setColour (Colours::black.withAlpha (0.7f));
        g.fillPath (mark, AffineTransform::translation (0.0f, -1.8f));
        g.setColour (Colours::white.withAlpha (0.15f));
        g.fillPath (mark, AffineTransform::translation (0.0f, 2.0f));
        g.setGradientFill (ColourGradient (accent.brighter (0.3f), 0.0f, 63.0f, accent.darker (0.35f), 0.0f, 173.0f, false));
        g.fillPath (mark);
    }
    const auto subtitle = Fonts::make (fonts.condensedBold, 27.0f, 0.45f);
    drawEngraved (g, textPath (subtitle, "BASS AMPLIFIER", { centreX + 44.0f, 200.0f }), 1.2f);
    for (const auto side : { -1.0f, 1.0f })
    {
        // Rules from 222 to 392 pixels either side of the subtitle's centre at 1227, so the left
        // one spans 835 to 1005: a dark 2-pixel line above a 3-pixel accent line.
        const auto x0 = centreX + 44.0f + side * 222.0f, x1 = centreX + 44.0f + side * 392.0f;
        g.setColour (Colours::black.withAlpha (0.6f));
        g.fillRect (Rectangle<float> (jmin (x0, x1), 197.0f, std::abs (x1 - x0), 2.0f));
        g.setColour (accent);
        g.fillRect (Rectangle<float> (jmin (x0, x1), 199.0f, std::abs (x1 - x0), 3.0f));
    }
    // The small legends are drawn large enough to read at the panel's display scale of 0.4.
    const auto legendFont = Fonts::make (fonts.condensedBold, 31.0f, 0.3f);
    // One legend at the lower left, one under the EQ plate.
    drawEngraved (g, textPath (legendFont, "KORVANE", { 140.0f, 468.0f }), 1.1f);
    drawEngraved (g, textPath (legendFont, "EQUALIZER", { 1183.0f, 461.0f }), 1.1f);

    // Screws hold the face plate at both ends, level with each other.
    drawScrew (g, { 58.0f, 130.0f }, 0.3f);
    // Each screw has its own slot angle.
    drawScrew (g, { 58.0f, 390.0f }, 1.1f);
    drawScrew (g, { 2075.0f, 130.0f }, 0.7f);
    drawScrew (g, { 2075.0f, 390.0f }, 0.1f);

    const auto labelFont = Fonts::make (fonts.condensedBold, 38.0f, 0.16f);
    // For each knob: the collar and engraved scale, the value window, then the label, set higher
    // above larger scales.
    for (const auto& spot : knobSpots)
    {
        drawScale (g, fonts, spot);
        drawValueWindow (g, spot.valueBox);
        const auto radius = spot.frame * 27.0f / 64.0f;
        // For the drive knob: 266 - 78.05 - 94 centres the label near 94.
        const auto labelY = spot.scale == 0 ? spot.centre.y - radius - 94.0f
                          : spot.scale == 1 ? spot.centre.y - radius - 62.0f
                                            : spot.centre.y - radius - 43.0f;
        drawEngraved (g, textPath (labelFont, spot.label, { spot.centre.x, labelY }), 1.6f);
    }

    // Power lamp between the blend knob and the EQ section, drawn dark: the picture cannot know
    // whether the amplifier is bypassed, and the bypass switch shows it.
    const Point<float> lamp (600.0f, 92.0f);
    // The lens here, 23 across at (600, 92), is where FathomrigCtrlPanel::lampBounds paints the
    // lit lamp; the two must move together.
    g.setColour (Colours::black.withAlpha (0.6f));
    g.fillEllipse (Rectangle<float> (36.0f, 36.0f).withCentre (lamp.translated (0.0f, 1.5f)));
    g.setGradientFill (ColourGradient (Colour (0xffc9ced4), lamp.x - 10, lamp.y - 12, Colour (0xff4d535b), lamp.x + 10,
                                       lamp.y + 12, false));
    g.fillEllipse (Rectangle<float> (32.0f, 32.0f).withCentre (lamp));
    g.setGradientFill (ColourGradient (Colour (0xff5a2a12), lamp.x - 4, lamp.y - 5, Colour (0xff1c0e07), lamp.x + 7,
                                       lamp.y + 8, true));
    g.fillEllipse (Rectangle<float> (23.0f, 23.0f).withCentre (lamp));
    g.setColour (Colours::white.withAlpha (0.28f));
    g.fillEllipse (Rectangle<float> (8.0f, 5.0f).withCentre (lamp.translated (-4.0f, -5.0f)));
    drawEngraved (g, textPath (legendFont, "ON", { lamp.x, lamp.y + 42.0f }), 1.1f);
}

//==============================================================================
// Logo

/** The product mark: a sounding line dropping into three sonar rings. */
Path fathomMark (Rectangle<float> box)
{
    // Drawn in a 100-unit square scaled by s = box width / 100. Three arcs of radii 18, 32 and 46
    // around (50, 62), squashed vertically to 0.62, cover the lower half, trimmed by 0.55 radians
    // at each end, and each is stroked into a filled outline. A vertical line from 4 to 52 and a
    // 19-unit dot at 58 complete the mark.
    Path p;
    const auto s = box.getWidth() / 100.0f;
    const auto at = [&] (float x, float y) { return Point<float> (box.getX() + x * s, box.getY() + y * s); };
    for (int i = 0; i < 3; ++i)
    {
        const auto r = (18.0f + 14.0f * (float) i) * s;
        Path arc;
        arc.addCentredArc (at (50, 62).x, at (50, 62).y, r, r * 0.62f, 0.0f, 0.5f * pi + 0.55f, 1.5f * pi - 0.55f, true);
        PathStrokeType (8.0f * s, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (arc, arc);
        p.addPath (arc);
    }
    Path line;
    line.startNewSubPath (at (50, 4));
    line.lineTo (at (50, 52));
    PathStrokeType (8.5f * s, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath (line, line);
    p.addPath (line);
    p.addEllipse (Rectangle<float> (19.0f * s, 19.0f * s).withCentre (at (50, 58)));
    return p;
}

void drawLogo (Graphics& g, float size)
{
    // A tile inset by 3% of size with corners of 22%: at 512 it spans 15.36 to 496.64 with corner
    // radius 112.64, over a shadow dropped by 1.2%.
    const auto box = Rectangle<float> (size, size).reduced (size * 0.03f);
    const auto corner = size * 0.22f;
    g.setColour (Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (box.translated (0.0f, size * 0.012f), corner);
    g.setGradientFill (ColourGradient (Colour (0xff2a3442), box.getCentreX(), box.getY(), Colour (0xff0c1118),
                                       box.getCentreX(), box.getBottom(), false));
    g.fillRoundedRectangle (box, corner);
    g.setColour (Colours::white.withAlpha (0.14f));
    g.drawRoundedRectangle (box.reduced (size * 0.006f), corner, size * 0.008f);

    // The mark fills the tile less an 11% inset, lifted by 2% of size.
    const auto mark = fathomMark (box.reduced (size * 0.11f).translated (0.0f, -size * 0.02f));
    g.setGradientFill (ColourGradient (Colour (0xfff2a35e), 0.0f, box.getY() + size * 0.15f, Colour (0xffd06a22), 0.0f,
                                       box.getBottom() - size * 0.15f, false));
    g.fillPath (mark);
}

//==============================================================================
// Level fader, switch and banners

void drawFaderThumb (Graphics& g)
{
    // A fader cap seen from above, 63 x 74.
    const Rectangle<float> body (6.0f, 4.0f, 51.0f, 66.0f);
    // In the 63 x 74 frame: a shadow, a light outer body, then a darker inset top.
    g.setColour (Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (body.translated (0.0f, 2.5f).expanded (2.0f), 9.0f);
    g.setGradientFill (ColourGradient (Colour (0xffe7eaee), 0.0f, body.getY(), Colour (0xff7b828b), 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, 8.0f);
    g.setGradientFill (ColourGradient (Colour (0xffc5cbd2), 0.0f, body.getY(), Colour (0xff5d636b), 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body.reduced (5.0f, 6.0f), 5.0f);
    // The fader moves sideways: its grip ridges and the index line run across the track, so the
    // line marks the position on the meter below it.
    for (int i = 0; i < 4; ++i)
    {
        // Four ridges 5.5 apart with 9 extra after the second, at x 18, 23.5, 38 and 43.5; this
        // leaves the centre at 31.5 clear for the index line, whose dark edge spans 28.7 to 34.3.
        const auto x = body.getX() + 12.0f + (float) i * 5.5f + (i > 1 ? 9.0f : 0.0f);
        g.setColour (Colours::black.withAlpha (0.4f));
        g.fillRect (Rectangle<float> (x, body.getY() + 12.0f, 1.6f, body.getHeight() - 24.0f));
        g.setColour (Colours::white.withAlpha (0.5f));
        g.fillRect (Rectangle<float> (x + 1.6f, body.getY() + 12.0f, 1.0f, body.getHeight() - 24.0f));
    }
    g.setColour (Colours::black.withAlpha (0.45f));
    g.fillRect (Rectangle<float> (body.getCentreX() - 2.8f, body.getY() + 5.0f, 5.6f, body.getHeight() - 10.0f));
    g.setColour (Colour (0xfff6f1e4));
    g.fillRect (Rectangle<float> (body.getCentreX() - 1.8f, body.getY() + 5.0f, 3.6f, body.getHeight() - 10.0f));
    g.setColour (Colours::white.withAlpha (0.6f));
    g.drawRoundedRectangle (body.reduced (0.7f), 8.0f, 1.0f);
}

void drawFaderTrack (Graphics& g, bool lit)
{
    // 189 x 14: the groove, or the same groove filled with a segmented green-yellow-red bar.
    const Rectangle<float> track (0.5f, 0.5f, 188.0f, 13.0f);
    g.setColour (Colour (0xff080a0d));
    g.fillRoundedRectangle (track, 4.0f);
    g.setColour (Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (track.translated (0.0f, 0.5f), 4.0f, 1.0f);
    // 32 segments over 183 pixels: a pitch of about 5.72, each segment 5/6 of it and the rest a
    // gap. Segments 0 to 18 take the first colour, 19 to 24 the second and 25 to 31 the third;
    // unlit, the same colours are faded and darkened so the bar still shows.
    const auto pitch = 183.0f / 32.0f;
    for (int i = 0; i < 32; ++i)
    {
        const auto colour = i < 19 ? Colour (0xff3bd00c) : i < 25 ? Colour (0xffffce01) : Colour (0xffff3f2b);
        const Rectangle<float> seg (3.0f + (float) i * pitch, 3.0f, pitch * 5.0f / 6.0f, 8.0f);
        g.setColour (lit ? colour : colour.withSaturation (0.25f).withMultipliedBrightness (0.22f));
        g.fillRect (seg);
        if (lit)
        {
            // A thin highlight along the top of each lit segment.
            g.setColour (Colours::white.withAlpha (0.3f));
            g.fillRect (seg.withHeight (2.0f));
        }
    }
}

void drawBypassSwitch (Graphics& g, bool on)
{
    // One 134 x 64 frame: a slide switch; lit amber when bypass is on.
    const Rectangle<float> track (8.0f, 12.0f, 118.0f, 40.0f);
    // The track's shadow, then the track in one of two gradients by state.
    g.setColour (Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (track.expanded (2.0f).translated (0.0f, 1.5f), 22.0f);
    g.setGradientFill (on ? ColourGradient (Colour (0xff8a3e12), 0.0f, track.getY(), Colour (0xffe28234), 0.0f, track.getBottom(), false)
                          : ColourGradient (Colour (0xff0b0e12), 0.0f, track.getY(), Colour (0xff2a323c), 0.0f, track.getBottom(), false));
    g.fillRoundedRectangle (track, 20.0f);
    g.setColour (Colours::white.withAlpha (on ? 0.35f : 0.12f));
    g.drawRoundedRectangle (track.reduced (0.5f), 20.0f, 1.2f);

    // The slider knob sits 20 in from the left end when off and from the right end when on.
    const auto knob = Rectangle<float> (34.0f, 34.0f).withCentre ({ on ? track.getRight() - 20.0f : track.getX() + 20.0f, track.getCentreY() });
    g.setColour (Colours::black.withAlpha (0.5f));
    g.fillEllipse (knob.translated (0.0f, 2.0f).expanded (1.0f));
    g.setGradientFill (ColourGradient (Colour (0xfff0f2f4), knob.getX(), knob.getY(), Colour (0xff8d949c), knob.getRight(), knob.getBottom(), false));
    g.fillEllipse (knob);
    g.setColour (Colours::white.withAlpha (0.7f));
    g.drawEllipse (knob.reduced (0.8f), 1.0f);
}

void drawBanner (Graphics& g, const Fonts& fonts, int variant, const Image& knob)
{
    const Rectangle<float> all (0.0f, 0.0f, 728.0f, 90.0f);
    const auto accent = Colour (0xffe28234);
    // variant picks the background tint, the picture on the left, the title and the line, each
    // indexed 0 to 2.
    const Colour tops[] { Colour (0xff1b2a3a), Colour (0xff2a1d16), Colour (0xff162a26) };
    g.setGradientFill (ColourGradient (tops[variant], 0.0f, 0.0f, Colour (0xff0b0f15), 728.0f, 90.0f, false));
    g.fillRect (all);
    // Sonar rings drifting off to the right, from the product mark.
    for (int i = 0; i < 7; ++i)
    {
        // Seven faint rings of radius 60 to 390, flattened to 0.6 of their width and centred below
        // the bottom edge towards the right, so they spread off the banner.
        const auto r = 60.0f + 55.0f * (float) i;
        g.setColour (Colours::white.withAlpha (0.045f));
        g.drawEllipse (Rectangle<float> (2 * r, 1.2f * r).withCentre ({ 640.0f, 95.0f }), 2.0f);
    }

    g.setOpacity (1.0f);
    if (variant == 0)
    {
        // Variant 0 shows one knob frame in a 72-pixel square; variant 1 shows three smaller,
        // overlapping ones.
        g.drawImage (knob, Rectangle<float> (14.0f, 9.0f, 72.0f, 72.0f), RectanglePlacement::centred);
    }
    else if (variant == 1)
    {
        for (int i = 0; i < 3; ++i)
            g.drawImage (knob, Rectangle<float> (8.0f + (float) i * 34.0f, 26.0f, 38.0f, 38.0f), RectanglePlacement::centred);
    }
    else
    {
        // The tile sits in the same 72-pixel square as the knob of the first banner.
        Graphics::ScopedSaveState state (g);
        g.addTransform (AffineTransform::translation (14.0f, 9.0f));
        drawLogo (g, 72.0f);
    }

    static const char* const titles[] { "Seven knobs. One honest bass tone.", "Built for the stage",
                                        "Fathomrig 1.4" };
    static const char* const lines[] { "Drive, blend and a four-band EQ in the Fathomrig bass amplifier.",
                                       "No added latency and a click-free bypass, in your DAW or on its own.",
                                       "Presets of your own, level meters and a live spectrum view." };
    // Variant 1's row of three knobs is wider, so its text starts further right.
    const auto left = variant == 1 ? 120.0f : 104.0f;
    g.setColour (Colour (0xfffcfcfc));
    g.setFont (Fonts::make (fonts.medium, 26.0f));
    g.drawText (titles[variant], Rectangle<float> (left, 14.0f, 460.0f, 34.0f), Justification::centredLeft);
    g.setColour (Colour (0xffb9c4cf));
    g.setFont (Fonts::make (fonts.condensed, 19.0f));
    g.drawText (lines[variant], Rectangle<float> (left, 48.0f, 470.0f, 26.0f), Justification::centredLeft);

    // The button on the right, in the accent colour with dark text.
    const Rectangle<float> button (590.0f, 27.0f, 118.0f, 36.0f);
    g.setColour (accent);
    g.fillRoundedRectangle (button, 6.0f);
    g.setColour (Colour (0xff16100b));
    g.setFont (Fonts::make (fonts.condensedBold, 19.0f, 0.1f));
    g.drawText ("LEARN MORE", button, Justification::centred);
}

//==============================================================================
// SVG icons: 1024 x 1024 unless said otherwise, opaque black only, so that buttons can recolour them.

String svg (const String& body, int size = 1024)
{
    // Wraps shapes in an SVG element whose width, height and view box all equal size, so one unit
    // is one pixel.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + String (size) + "\" height=\"" + String (size)
         + "\" viewBox=\"0 0 " + String (size) + " " + String (size) + "\">\n" + body + "</svg>\n";
}

// An unfilled black path with round caps and joins; width is in view-box units.
String stroke (const String& d, int width = 96)
{
    return "  <path d=\"" + d + "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"" + String (width)
         + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
}

String fill (const String& d)
{
    return "  <path d=\"" + d + "\" fill=\"#000000\"/>\n";
}

// Most icons use the 1024 view box; menu and close use 512, info 580 and input_muted 100, with
// stroke widths in their own units.
void writeIcons (const File& dir)
{
    save (dir.getChildFile ("menu.svg"),
          svg ("  <rect x=\"64\" y=\"96\" width=\"384\" height=\"56\" rx=\"28\" fill=\"#000000\"/>\n"
               "  <rect x=\"64\" y=\"228\" width=\"384\" height=\"56\" rx=\"28\" fill=\"#000000\"/>\n"
               "  <rect x=\"64\" y=\"360\" width=\"384\" height=\"56\" rx=\"28\" fill=\"#000000\"/>\n", 512));
    save (dir.getChildFile ("close.svg"), svg (stroke ("M120 120 L392 392 M392 120 L120 392", 52), 512));
    save (dir.getChildFile ("previous.svg"), svg (stroke ("M632 232 L352 512 L632 792", 104)));
    save (dir.getChildFile ("next.svg"), svg (stroke ("M392 232 L672 512 L392 792", 104)));
    save (dir.getChildFile ("undo.svg"),
          svg (stroke ("M300 400 L640 400 C780 400 860 490 860 600 C860 710 780 800 640 800 L420 800", 88)
               + fill ("M140 400 L360 224 L360 576 Z")));
    save (dir.getChildFile ("redo.svg"),
          svg (stroke ("M724 400 L384 400 C244 400 164 490 164 600 C164 710 244 800 384 800 L604 800", 88)
               + fill ("M884 400 L664 224 L664 576 Z")));
    // The disk outline: corners rounded by 64 except the cut top right. save_as draws it open at
    // the lower right to leave room for the pencil.
    const String floppy ("M224 160 L704 160 L864 320 L864 800 C864 835 835 864 800 864 L224 864 C189 864 160 835 160 800 "
                         "L160 224 C160 189 189 160 224 160 Z");
    save (dir.getChildFile ("save.svg"),
          svg (stroke (floppy, 72) + fill ("M320 160 L640 160 L640 368 L320 368 Z")
               + "  <rect x=\"304\" y=\"560\" width=\"416\" height=\"256\" rx=\"24\" fill=\"#000000\"/>\n"));
    save (dir.getChildFile ("save_as.svg"),
          svg (stroke ("M560 864 L224 864 C189 864 160 835 160 800 L160 224 C160 189 189 160 224 160 L704 160 L864 320 L864 480", 72)
               + fill ("M320 160 L640 160 L640 368 L320 368 Z")
               + fill ("M870 560 L950 640 L700 890 L600 910 L620 810 Z")));
    save (dir.getChildFile ("delete.svg"),
          svg (stroke ("M160 272 L864 272 M400 272 L400 176 L624 176 L624 272", 72)
               + stroke ("M256 272 L296 832 C298 860 320 880 348 880 L676 880 C704 880 726 860 728 832 L768 272", 72)
               + stroke ("M432 416 L432 736 M592 416 L592 736", 64)));
    save (dir.getChildFile ("input_muted.svg"),
          svg (fill ("M50 10 C57 10 62 15 62 22 L62 46 C62 53 57 58 50 58 C43 58 38 53 38 46 L38 22 C38 15 43 10 50 10 Z")
               + "  <path d=\"M28 44 C28 58 38 68 50 68 C62 68 72 58 72 44 M50 68 L50 84 M36 86 L64 86\" fill=\"none\" "
                 "stroke=\"#000000\" stroke-width=\"6\" stroke-linecap=\"round\"/>\n"
                 "  <path d=\"M18 14 L82 86\" fill=\"none\" stroke=\"#000000\" stroke-width=\"8\" stroke-linecap=\"round\"/>\n",
               100));

    // Icons the framework keeps for other products.
    save (dir.getChildFile ("plus.svg"), svg (stroke ("M512 192 L512 832 M192 512 L832 512", 112)));
    save (dir.getChildFile ("minus.svg"), svg (stroke ("M192 512 L832 512", 112)));
    save (dir.getChildFile ("info.svg"),
          svg ("  <circle cx=\"290\" cy=\"290\" r=\"240\" fill=\"none\" stroke=\"#000000\" stroke-width=\"48\"/>\n"
               "  <circle cx=\"290\" cy=\"170\" r=\"36\" fill=\"#000000\"/>\n"
               + stroke ("M290 260 L290 420", 56), 580));
    save (dir.getChildFile ("folder.svg"),
          svg (stroke ("M160 288 C160 253 189 224 224 224 L416 224 L496 304 L800 304 C835 304 864 333 864 368 L864 736 "
                       "C864 771 835 800 800 800 L224 800 C189 800 160 771 160 736 Z", 72)));
    save (dir.getChildFile ("import.svg"),
          svg (stroke ("M512 160 L512 640 M320 448 L512 640 L704 448 M192 704 L192 832 L832 832 L832 704", 88)));
    save (dir.getChildFile ("export.svg"),
          svg (stroke ("M512 640 L512 160 M320 352 L512 160 L704 352 M192 704 L192 832 L832 832 L832 704", 88)));
    save (dir.getChildFile ("copy.svg"),
          svg (stroke ("M384 384 L832 384 L832 864 L384 864 Z M256 640 L192 640 L192 160 L640 160 L640 256", 72)));
    save (dir.getChildFile ("search.svg"),
          svg ("  <circle cx=\"448\" cy=\"448\" r=\"240\" fill=\"none\" stroke=\"#000000\" stroke-width=\"88\"/>\n"
               + stroke ("M624 624 L848 848", 104)));
    save (dir.getChildFile ("arrow_up.svg"), svg (stroke ("M512 832 L512 192 M256 448 L512 192 L768 448", 104)));
    save (dir.getChildFile ("arrow_down.svg"), svg (stroke ("M512 192 L512 832 M256 576 L512 832 L768 576", 104)));
    save (dir.getChildFile ("refresh.svg"),
          svg (stroke ("M800 512 C800 671 671 800 512 800 C353 800 224 671 224 512 C224 353 353 224 512 224 L640 224", 88)
               + fill ("M620 80 L820 224 L620 368 Z")));
}

// Writes a Path as SVG path data: M, L, Q and C with coordinates rounded to two decimals, and Z
// for closed subpaths; other element types are skipped. Every number and Z is followed by a space,
// trimmed at the end.
String toSvgPathData (const Path& path)
{
    String d;
    const auto n = [] (float v) { return String (v, 2) + " "; };
    for (Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case Path::Iterator::startNewSubPath: d << "M" << n (it.x1) << n (it.y1); break;
            case Path::Iterator::lineTo: d << "L" << n (it.x1) << n (it.y1); break;
            case Path::Iterator::quadraticTo: d << "Q" << n (it.x1) << n (it.y1) << n (it.x2) << n (it.y2); break;
            case Path::Iterator::cubicTo:
                d << "C" << n (it.x1) << n (it.y1) << n (it.x2) << n (it.y2) << n (it.x3) << n (it.y3);
                break;
            case Path::Iterator::closePath: d << "Z "; break;
            default: break;
        }
    }
    return d.trimEnd();
}

/** The logo drawing of the update notice: each shape a direct child, in its own colours. */
String logoSvg()
{
    // A 512 tile, a dark rounded square with a lighter inner border, then the product mark as a
    // single path in one fill colour.
    String body;
    body << "  <rect x=\"16\" y=\"16\" width=\"480\" height=\"480\" rx=\"108\" fill=\"#141b24\"/>\n"
         << "  <rect x=\"20\" y=\"20\" width=\"472\" height=\"472\" rx=\"104\" fill=\"none\" stroke=\"#3a4654\" stroke-width=\"4\"/>\n";
    const auto box = Rectangle<float> (90.0f, 82.0f, 332.0f, 332.0f);
    const auto mark = fathomMark (box);
    body << "  <path d=\"" << toSvgPathData (mark) << "\" fill=\"#e8893c\"/>\n";
    return svg (body, 512);
}

/** A small glass bauble on a gold cap, for the last days of the year. */
String ornamentSvg()
{
    // Fixed SVG text with its own gradients; its view box is not square and it sets no width or
    // height, unlike the icons made with svg.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 204.22 205.01\">\n"
           "  <defs>\n"
           "    <radialGradient id=\"glass\" cx=\"0.38\" cy=\"0.36\" r=\"0.7\">\n"
           "      <stop offset=\"0\" stop-color=\"#ff7a6b\"/>\n"
           "      <stop offset=\"0.55\" stop-color=\"#c8231d\"/>\n"
           "      <stop offset=\"1\" stop-color=\"#5e0a0c\"/>\n"
           "    </radialGradient>\n"
           "    <linearGradient id=\"gold\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">\n"
           "      <stop offset=\"0\" stop-color=\"#8a6414\"/>\n"
           "      <stop offset=\"0.45\" stop-color=\"#f4d27a\"/>\n"
           "      <stop offset=\"1\" stop-color=\"#7a5510\"/>\n"
           "    </linearGradient>\n"
           "  </defs>\n"
           "  <path d=\"M102.11 4 C112 4 118 12 116 22\" fill=\"none\" stroke=\"#c9a44a\" stroke-width=\"4\"/>\n"
           "  <path d=\"M70 60 C52 30 30 28 14 40 C30 46 44 56 62 70 Z\" fill=\"#2f7d3a\"/>\n"
           "  <path d=\"M134 60 C152 30 174 28 190 40 C174 46 160 56 142 70 Z\" fill=\"#24692f\"/>\n"
           "  <circle cx=\"102.11\" cy=\"123\" r=\"78\" fill=\"url(#glass)\"/>\n"
           "  <path d=\"M36 112 C60 128 144 128 168 112\" fill=\"none\" stroke=\"#f4d27a\" stroke-width=\"5\" stroke-opacity=\"0.8\"/>\n"
           "  <path d=\"M30 140 C60 158 144 158 174 140\" fill=\"none\" stroke=\"#f4d27a\" stroke-width=\"3\" stroke-opacity=\"0.6\"/>\n"
           "  <ellipse cx=\"76\" cy=\"92\" rx=\"20\" ry=\"12\" transform=\"rotate(-35 76 92)\" fill=\"#ffffff\" fill-opacity=\"0.55\"/>\n"
           "  <rect x=\"84\" y=\"30\" width=\"36\" height=\"24\" rx=\"4\" fill=\"url(#gold)\"/>\n"
           "  <circle cx=\"102.11\" cy=\"24\" r=\"8\" fill=\"none\" stroke=\"#c9a44a\" stroke-width=\"4\"/>\n"
           "  <circle cx=\"62\" cy=\"66\" r=\"7\" fill=\"#d7262e\"/>\n"
           "  <circle cx=\"142\" cy=\"66\" r=\"7\" fill=\"#d7262e\"/>\n"
           "</svg>\n";
}

} // namespace

int main (int argc, char** argv)
{
    // Takes exactly one argument, the source root; otherwise it prints the usage and returns 2.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <source root>\n", argv[0]);
        return 2;
    }
    // Starts JUCE's GUI support, which the image, font and graphics classes need, for the rest of
    // main.
    ScopedJuceInitialiser_GUI juce;
    // A relative root is resolved against the current working directory; product pictures and
    // framework pictures go into separate folders under it.
    const File root (File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto product = root.getChildFile ("product/images");
    const auto framework = root.getChildFile ("cmn/editor/images");
    // Loads the fonts now, exiting if any cannot be read, before any file is written.
    const Fonts fonts;

    // Knob film strips: 127 frames, minimum at the top, with the frame size in text chunks; one of
    // 64 x 64 and one at twice that for displays that draw the knobs larger than 64 pixels.
    constexpr int frames = 127;
    // A strip side wide and 127 sides tall; frame i is rendered at 4 times the size and placed i
    // sides down. scale makes the 64-unit knob drawing fill the side: 2 for 128.
    const auto drawStrip = [&] (int side)
    {
        Image strip (Image::ARGB, side, side * frames, true, SoftwareImageType());
        Graphics g (strip);
        const auto scale = (float) side / 64.0f;
        for (int i = 0; i < frames; ++i)
            g.drawImageAt (renderSupersampled (side, side, 4, [&] (Graphics& k)
                                               {
                                                   k.addTransform (AffineTransform::scale (scale));
                                                   // Frame i shows proportion i / 126: frame 0 is the
                                                   // minimum, 63 the middle and 126 the maximum.
                                                   drawKnob (k, (float) i / (frames - 1));
                                               }),
                           0, i * side);
        return strip;
    };
    const auto strip = drawStrip (64);
    // The frame size is stored in tEXt keywords alongside the pixels.
    save (product.getChildFile ("knob_strip.png"), withTextChunks (encodePng (strip), { "frame_w=64", "frame_h=64" }));
    save (product.getChildFile ("knob_strip_2x.png"),
          withTextChunks (encodePng (drawStrip (128)), { "frame_w=128", "frame_h=128" }));

    // With alpha: the corners around the rounded chassis stay transparent over the editor.
    save (product.getChildFile ("control_panel.png"),
          encodePng (renderSupersampled (2133, 514, 2, [&] (Graphics& g) { drawControlPanel (g, fonts); })));
    // The logo at two sizes; the smaller one is supersampled 4 times instead of 2.
    save (product.getChildFile ("logo.png"), encodePng (renderSupersampled (512, 512, 2, [] (Graphics& g) { drawLogo (g, 512.0f); })));
    save (product.getChildFile ("logo_small.png"),
          encodePng (renderSupersampled (256, 256, 4, [] (Graphics& g) { drawLogo (g, 256.0f); })));

    save (framework.getChildFile ("fader_thumb.png"), encodePng (renderSupersampled (63, 74, 4, drawFaderThumb)));
    // The dark and lit tracks are kept as images because the vertical versions below are made from
    // them.
    const auto track = renderSupersampled (189, 14, 4, [] (Graphics& g) { drawFaderTrack (g, false); });
    const auto lit = renderSupersampled (189, 14, 4, [] (Graphics& g) { drawFaderTrack (g, true); });
    save (framework.getChildFile ("fader_track.png"), encodePng (track));
    save (framework.getChildFile ("fader_lit.png"), encodePng (lit));
    // Rotating by -90 degrees and shifting down by 189 maps (x, y) to (y, 189 - x), so the track's
    // left end goes to the bottom: (188, 7) lands at (7, 1).
    const auto vertical = [] (const Image& horizontal)
    {
        // Bottom to top, as a vertical meter fills.
        Image v (Image::ARGB, 14, 189, true, SoftwareImageType());
        Graphics g (v);
        g.drawImageTransformed (horizontal, AffineTransform::rotation (-0.5f * pi).translated (0.0f, 189.0f));
        return v;
    };
    save (framework.getChildFile ("fader_track_vertical.png"), encodePng (vertical (track)));
    save (framework.getChildFile ("fader_lit_vertical.png"), encodePng (vertical (lit)));

    // Two 64-pixel frames stacked, off on top and on below; the translation after the first moves
    // the second down.
    const auto switchImage = renderSupersampled (134, 128, 4, [] (Graphics& g)
    {
        drawBypassSwitch (g, false);
        g.addTransform (AffineTransform::translation (0.0f, 64.0f));
        drawBypassSwitch (g, true);
    });
    save (framework.getChildFile ("bypass_switch.png"), encodePng (switchImage));
    // An opaque copy over the bar colour, because the palette encoder ignores alpha.
    Image onBar (Image::RGB, 134, 128, true, SoftwareImageType());
    {
        Graphics g (onBar);
        g.fillAll (Colour (0xff17212b));
        g.drawImageAt (switchImage, 0, 0);
    }
    save (framework.getChildFile ("bypass_switch_palette.png"), encodePalettePng (onBar));

    // Frame 84 of the 64-pixel strip, proportion 84 / 126, about two-thirds turned, for the
    // banners.
    const auto knob = strip.getClippedImage ({ 0, 64 * 84, 64, 64 });
    const char* const banners[] { "promo_tone.png", "promo_live.png", "promo_presets.png" };
    // The banners are saved without alpha; their backgrounds fill every pixel.
    for (int i = 0; i < 3; ++i)
        save (framework.getChildFile (banners[i]),
              encodePng (withoutAlpha (renderSupersampled (728, 90, 2, [&] (Graphics& g) { drawBanner (g, fonts, i, knob); }))));

    // The icons and the two SVG drawings go to the framework folder.
    writeIcons (framework);
    save (framework.getChildFile ("update_logo.svg"), logoSvg());
    save (framework.getChildFile ("ornament.svg"), ornamentSvg());
    return 0;
}
