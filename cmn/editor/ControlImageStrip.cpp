/*
 * Keeps one decoded copy of each knob film in a process-wide map keyed by resource id, counted by
 * the ImageHandle objects that claim it, and uses the films to place and draw a control's frame. A
 * handle's constructor decodes bytes through BinResManager only while its id's entry has no image,
 * then copies the entry's image pointer and frame size; its destructor removes the entry when the
 * last handle of that id goes. ControlImageStrip claims the standard and large films when it is
 * built and maps a control's proportion to a frame index. Its draw method picks a film by physical
 * size and cuts the frame out of a vertical or horizontal strip.
 */
#include "ControlImageStrip.h"
#include "BinResManager.h"

#include <map>

namespace cmn
{

namespace
{
// One record per id: the decoded film while any handle of the id lives, and how many do.
struct CacheEntry
{
    std::shared_ptr<juce::Image> image;
    int frameWidth = -1, frameHeight = -1;
    int handles = 0;
};

std::map<juce::int64, CacheEntry>& cache()
{
    static std::map<juce::int64, CacheEntry> entries;
    return entries;
}
} // namespace

ControlImageStrip::ImageHandle::ImageHandle (juce::int64 resourceId, const void* data, int size)
    : id (resourceId)
{
    // operator[] creates an empty entry for a new id; a failed decode leaves the entry without an
    // image, so a later handle with good data tries again.
    auto& entry = cache()[id];
    if (entry.image == nullptr && data != nullptr && size > 0)
    {
        auto decoded = BinResManager::decodeImage (data, (size_t) size);
        if (decoded.isValid())
        {
            entry.image = std::make_shared<juce::Image> (decoded);
            BinResManager::readPngFrameSize (data, (size_t) size, entry.frameWidth, entry.frameHeight);
            // A size of 0 (a key without a number) would divide by zero: treat it as missing.
            if (entry.frameWidth <= 0)
                entry.frameWidth = decoded.getWidth();
            if (entry.frameHeight <= 0)
                entry.frameHeight = decoded.getHeight();
        }
    }
    image = entry.image;
    frameWidth = entry.frameWidth;
    frameHeight = entry.frameHeight;
    // Counted even when nothing was decoded, so each destructor's decrement has a matching
    // increment.
    ++entry.handles;
}

ControlImageStrip::ImageHandle::~ImageHandle()
{
    auto& entries = cache();
    // At the last handle the entry goes, and with it the cache's pointer to the pixels.
    if (auto it = entries.find (id); it != entries.end() && --it->second.handles < 1)
        entries.erase (it);
}

int ControlImageStrip::ImageHandle::getCacheCount (juce::int64 resourceId)
{
    const auto& entries = cache();
    const auto it = entries.find (resourceId);
    return it != entries.end() ? it->second.handles : 0;
}

juce::Image ControlImageStrip::ImageHandle::getImage() const
{
    return image != nullptr ? *image : juce::Image();
}

int ControlImageStrip::ImageHandle::getNumFrames() const
{
    if (image == nullptr || frameWidth <= 0 || frameHeight <= 0)
        return 0;
    // A strip exactly one frame wide stacks its frames downwards: 64x640 with 64x64 frames gives
    // 10. Any other width is read as frames running across.
    return image->getWidth() == frameWidth ? image->getHeight() / frameHeight : image->getWidth() / frameWidth;
}

//==============================================================================
namespace
{
std::unique_ptr<ControlImageStrip::ImageHandle> acquireFilm (int id)
{
    auto handle = std::make_unique<ControlImageStrip::ImageHandle> (id, BinResManager::getResourceData (id),
                                                                    BinResManager::getStoredSize (id));
    // A handle without an image is discarded, and its destructor takes its count back; callers
    // test the pointer for null instead.
    if (handle->image == nullptr)
        handle.reset();
    return handle;
}
} // namespace

ControlImageStrip::ControlImageStrip()
    : image (acquireFilm (filmStripId)),
      largeImage (acquireFilm (largeFilmStripId))
{
}

// Delegating first claims both films, then the layout fields are set.
ControlImageStrip::ControlImageStrip (juce::Rectangle<double> relativeBounds, int offsetX, int offsetY, int width,
                                      int height)
    : ControlImageStrip()
{
    relX = relativeBounds.getX();
    relY = relativeBounds.getY();
    relWidth = relativeBounds.getWidth();
    relHeight = relativeBounds.getHeight();
    imageOffsetX = offsetX;
    imageOffsetY = offsetY;
    imageWidth = width;
    imageHeight = height;
}

ControlImageStrip::~ControlImageStrip() = default;

int ControlImageStrip::getFrameForProportion (double proportion) const
{
    const auto frames = image != nullptr ? image->getNumFrames() : 0;
    if (frames < 1)
        return 0;
    // With 11 frames, a proportion of 0.01 gives ceil(0.1) = 1, so only 0 or less shows frame 0,
    // and 1.0 or more gives frame 10.
    return (int) std::ceil ((frames - 1) * juce::jlimit (0.0, 1.0, proportion));
}

const ControlImageStrip::ImageHandle* ControlImageStrip::getFilmFor (float physicalFrameWidth) const
{
    if (image == nullptr)
        return nullptr;
    const auto largeFits = largeImage != nullptr && largeImage->getNumFrames() == image->getNumFrames();
    // For example, a 64-pixel standard frame drawn 128 physical pixels wide takes the large film.
    return largeFits && physicalFrameWidth > (float) image->frameWidth ? largeImage.get() : image.get();
}

void ControlImageStrip::draw (juce::Graphics& g, unsigned int frameIndex, juce::Rectangle<float> target) const
{
    if (image == nullptr || frameIndex >= (unsigned int) image->getNumFrames())
        return;

    // Placed in the standard film's frame pixels; a larger film is scaled down to them first.
    const auto fw = image->frameWidth, fh = image->frameHeight;
    // Fits the standard frame into target, centred, and mat00 and mat11 hold the resulting scales.
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                         .getTransformToFit (juce::Rectangle<float> ((float) fw, (float) fh), target);
    const auto drawnWidth = (float) fw * fit.mat00, drawnHeight = (float) fh * fit.mat11;
    // imageWidth and imageHeight rescale the drawing against the frame. The offsets are in frame
    // pixels, turned into target units by drawnWidth / fw: with fw 64 drawn 128 wide, an offset of
    // 2 moves 4.
    const auto sx = (float) imageWidth / (float) fw, sy = (float) imageHeight / (float) fh;
    const juce::AffineTransform transform (fit.mat00 * sx, fit.mat01 * sx,
                                           fit.mat02 * sx + (float) imageOffsetX * drawnWidth / (float) fw,
                                           fit.mat10 * sy, fit.mat11 * sy,
                                           fit.mat12 * sy + (float) imageOffsetY * drawnHeight / (float) fh);

    // Cannot be null, since image was checked above.
    const auto& film = *getFilmFor (drawnWidth * sx * g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto filmWidth = film.frameWidth, filmHeight = film.frameHeight;
    const auto index = (int) frameIndex;
    const auto source = film.image->getWidth() == filmWidth
                            ? juce::Rectangle<int> (0, index * filmHeight, filmWidth, filmHeight)
                            : juce::Rectangle<int> (index * filmWidth, 0, filmWidth, filmHeight);

    // The first scale brings a large film's frame back to the standard frame's size, so one
    // transform serves both films: a 128-pixel frame over a 64-pixel one scales by 0.5.
    g.drawImageTransformed (film.image->getClippedImage (source),
                            juce::AffineTransform::scale ((float) fw / (float) filmWidth, (float) fh / (float) filmHeight)
                                .followedBy (transform));
}

} // namespace cmn
