#include "ControlImageStrip.h"
#include "BinResManager.h"

#include <map>

namespace cmn
{

namespace
{
// Plain records: erasing one must not run a handle's release a second time.
struct CachedImage
{
    std::shared_ptr<juce::Image> image;
    int frameWidth, frameHeight;
};

std::map<juce::int64, CachedImage>& cachedImages()
{
    static std::map<juce::int64, CachedImage> images;
    return images;
}

std::map<juce::int64, int>& handleCounts()
{
    static std::map<juce::int64, int> counts;
    return counts;
}
} // namespace

ControlImageStrip::ImageHandle::ImageHandle (juce::int64 resourceId, const void* data, int size)
    : id (resourceId)
{
    auto& images = cachedImages();
    if (auto it = images.find (id); it != images.end())
    {
        image = it->second.image;
        frameWidth = it->second.frameWidth;
        frameHeight = it->second.frameHeight;
    }
    else if (data != nullptr && size > 0)
    {
        auto decoded = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        if (decoded.isValid())
        {
            image = std::make_shared<juce::Image> (decoded);
            BinResManager::readPngFrameSize (data, (size_t) size, frameWidth, frameHeight);
            // A size of 0 (a key without a number) would divide by zero: treat it as missing.
            if (frameWidth <= 0)
                frameWidth = decoded.getWidth();
            if (frameHeight <= 0)
                frameHeight = decoded.getHeight();
            images[id] = { image, frameWidth, frameHeight };
        }
    }
    ++handleCounts()[id];
}

ControlImageStrip::ImageHandle::~ImageHandle()
{
    auto& counts = handleCounts();
    if (auto it = counts.find (id); it != counts.end())
    {
        if (it->second < 2)
        {
            counts.erase (it);
            cachedImages().erase (id);
        }
        else
        {
            --it->second;
        }
    }
}

int ControlImageStrip::ImageHandle::getCacheCount (juce::int64 resourceId)
{
    const auto& counts = handleCounts();
    const auto it = counts.find (resourceId);
    return it != counts.end() ? it->second : 0;
}

juce::Image ControlImageStrip::ImageHandle::getImage() const
{
    return image != nullptr ? *image : juce::Image();
}

int ControlImageStrip::ImageHandle::getNumFrames() const
{
    if (image == nullptr || frameWidth <= 0 || frameHeight <= 0)
        return 0;
    return image->getWidth() == frameWidth ? image->getHeight() / frameHeight : image->getWidth() / frameWidth;
}

//==============================================================================
ControlImageStrip::ControlImageStrip()
    : image (std::make_unique<ImageHandle> (filmStripId, BinResManager::getResourceData (filmStripId),
                                            BinResManager::getStoredSize (filmStripId)))
{
    if (image->image == nullptr)
        image.reset();
}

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
    return (int) std::ceil ((frames - 1) * juce::jlimit (0.0, 1.0, proportion));
}

void ControlImageStrip::draw (juce::Graphics& g, unsigned int frameIndex, juce::Rectangle<float> target) const
{
    if (image == nullptr || image->image == nullptr || frameIndex >= (unsigned int) image->getNumFrames())
        return;

    const auto fw = image->frameWidth, fh = image->frameHeight;
    const auto& film = *image->image;
    const auto index = (int) frameIndex;
    const auto source = film.getWidth() == fw ? juce::Rectangle<int> (0, index * fh, fw, fh)
                                              : juce::Rectangle<int> (index * fw, 0, fw, fh);

    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                         .getTransformToFit (juce::Rectangle<float> ((float) fw, (float) fh), target);
    const auto drawnWidth = (float) fw * fit.mat00, drawnHeight = (float) fh * fit.mat11;
    const auto sx = (float) imageWidth / (float) fw, sy = (float) imageHeight / (float) fh;
    const juce::AffineTransform transform (fit.mat00 * sx, fit.mat01 * sx,
                                           fit.mat02 * sx + (float) imageOffsetX * drawnWidth / (float) fw,
                                           fit.mat10 * sy, fit.mat11 * sy,
                                           fit.mat12 * sy + (float) imageOffsetY * drawnHeight / (float) fh);

    if (! g.isClipEmpty())
        g.drawImageTransformed (film.getClippedImage (source), transform);
}

} // namespace cmn
