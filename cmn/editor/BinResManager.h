#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

/** Every picture of the user interface, embedded in the program and addressed by an integer id:
    PNG images stored as they are, SVG icons stored zlib-compressed. */
class BinResManager
{
public:
    virtual ~BinResManager() = default;

    /** The content bytes of a resource; false for an unknown id or damaged data. */
    static bool getResource (int id, juce::MemoryBlock& out);
    /** The decoded image, or a null image. */
    static juce::Image loadImage (int id);
    /** The image in a stored picture's bytes, a PNG; a null image for damaged data, anything that is
        not a PNG, and pictures larger than maxImageSide on a side or maxImagePixels in all. */
    static juce::Image decodeImage (const void* data, size_t size);
    /** The drawing of an SVG resource, or null. */
    static juce::Drawable* createSvgDrawable (int id);
    /** The logo drawing with a uniform fill opacity, or null. */
    static juce::Drawable* createDrawable (float opacity);
    /** An icon button whose black is replaced by the five given colours. */
    static juce::DrawableButton* makeDrawableButton (int id, juce::Colour normal, juce::Colour over, juce::Colour down,
                                                     juce::Colour disabled, juce::Colour normalOn);
    /** An icon button in the look-and-feel's colours. */
    static juce::DrawableButton* createDrawableButton (int id, float alpha);

    /** Film-strip frame size from a PNG's text chunks; -1 for a size not found. */
    static void readPngFrameSize (const void* data, size_t size, int& frameWidth, int& frameHeight);

    // The tables, generated from the image files by the build.
    static int getOriginalSize (int id);
    static int getStoredSize (int id);
    static const void* getResourceData (int id);

    static constexpr int logoDrawableId = 64002;
    static constexpr int maxImageSide = 16384;
    static constexpr juce::int64 maxImagePixels = 1 << 24;
};

} // namespace cmn
