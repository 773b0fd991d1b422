#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{

/** Where a parameter control sits on the control panel, and the frame of the shared knob film
    strip that it draws: from the standard film, or from the one at twice its resolution where a
    frame covers more physical pixels than the standard film has. */
class ControlImageStrip
{
public:
    /** A counted claim on a decoded film image, shared by every handle of the same resource id. */
    class ImageHandle
    {
    public:
        ImageHandle (juce::int64 id, const void* data, int size);
        ~ImageHandle();

        juce::Image getImage() const;
        int getNumFrames() const;

        const juce::int64 id;
        std::shared_ptr<juce::Image> image;
        int frameWidth = -1;
        int frameHeight = -1;

        /** Live handles of an id; 0 once the cached image has been released. */
        static int getCacheCount (juce::int64 id);

    private:
        JUCE_DECLARE_NON_COPYABLE (ImageHandle)
    };

    ControlImageStrip();
    ControlImageStrip (juce::Rectangle<double> relativeBounds, int offsetX, int offsetY, int width, int height);
    virtual ~ControlImageStrip();

    /** The frame a continuous control shows at a proportion of its range: any value above the
        minimum shows at least the first frame after it. */
    int getFrameForProportion (double proportion) const;

    void draw (juce::Graphics& g, unsigned int frameIndex, juce::Rectangle<float> target) const;

    /** The film to draw a frame from when it covers this many physical pixels across. The large
        film serves only when it holds the same frames as the standard one. */
    const ImageHandle* getFilmFor (float physicalFrameWidth) const;

    std::unique_ptr<ImageHandle> image;
    std::unique_ptr<ImageHandle> largeImage;
    double relX = 0, relY = 0, relWidth = 0, relHeight = 0;
    int imageOffsetX = 0, imageOffsetY = 0;
    int imageWidth = 0, imageHeight = 0;

    static constexpr int filmStripId = 4;
    static constexpr int largeFilmStripId = 5;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlImageStrip)
};

} // namespace cmn
