#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{

/** A JPEG picture decoded with the system's libjpeg under an error manager that jumps back out of
    the library, as libjpeg requires; JUCE 7.0.5's reader returns from the fatal-error callback and
    damaged data then crashes the library. A null image for damaged data, anything that is not a
    JPEG, pictures wider or higher than maxSide or with more than maxPixels in all (refused before
    any pixel is decoded), and colour spaces other than grey, YCbCr, RGB, CMYK and YCCK. */
juce::Image decodeJpeg (const void* data, size_t size, int maxSide, juce::int64 maxPixels);

} // namespace cmn
