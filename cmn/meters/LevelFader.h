#pragma once

#include "LevelMeasurer.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/render/Render3DManager.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>

namespace cmn
{

/** A level meter with a volume slider over it: segmented bars, one per channel, drawn on the render
    thread from the peak readings of a LevelMeasurer, and a transparent slider of which only the thumb
    shows. The bars act as the slider's track: bar position and slider value share one scale, on which
    v stands for 20 ln (v) + 6 dB. */
class LevelFader : public juce::Component,
                   public LevelMeasurer::Client,
                   public juce::Renderer3D
{
public:
    static constexpr int numSegments = 32;
    static constexpr juce::uint32 greenSegmentColour = 0xff3bd00c;
    static constexpr juce::uint32 yellowSegmentColour = 0xffffce01;
    static constexpr juce::uint32 redSegmentColour = 0xffff3f2b;
    static constexpr juce::uint32 clipMarkerColour = 0xffff0000;
    static constexpr int updateIntervalMs = 33;
    /** A bar that falls to this position goes out; a reading no higher shows as nothing. */
    static constexpr float floorPosition = 0.01f;

    /** The transparent level slider: its thumb is an image, the bars behind it are its track. */
    class VolumeSlider : public juce::Slider,
                         public PluginLookAndFeel::ImageThumbSlider
    {
    public:
        VolumeSlider();

        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void valueChanged() override;
        void paint (juce::Graphics&) override;
        juce::String getTextFromValue (double value) override;
        double snapValue (double attemptedValue, DragMode) override;

        const juce::Image& getThumbImage() const override { return thumbImage; }
        /** The thumb's size: the image scaled to the slider's thickness. */
        juce::Rectangle<float> getThumbSize() const;
        /** The thumb centred on the current value's position along the track. */
        juce::Rectangle<float> getThumbBounds() const;

    private:
        /** JUCE points the value bubble at the middle of the slider and above it, over whatever lies
            there; it goes beside the thumb instead, towards the longer part of the track, no higher
            than the slider. */
        void pointPopupAtThumb();

        juce::Image thumbImage;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeSlider)
    };

    explicit LevelFader (juce::Render3DManager& manager);
    ~LevelFader() override;

    /** Attaches the fader to a measurer (or detaches it with null), reading peaks every 33 ms.
        Message thread. */
    void setMeasurer (LevelMeasurer::Ptr newMeasurer);
    LevelMeasurer::Ptr getMeasurer() const { return measurer; }

    /** The bars shown empty until the measurer has measured audio (1 to 8; 2 at first). */
    void setNumChannelsBeforeAudio (int count) noexcept;

    /** What the timer does every tick: takes the loudest readings and lets the bars fall. */
    void updateLevels();

    float getDisplayLevel (int channel) const noexcept { return displayLevels[channel].load (std::memory_order_relaxed); }
    float getClipGlow (int channel) const noexcept { return clipGlow[channel].load (std::memory_order_relaxed); }

    /** Draws the bars of n channels into the area, consuming it from the top (horizontal) or the left. */
    virtual void drawMeter (juce::Graphics& g, juce::Rectangle<float>& area, int numChannels);

    void paint (juce::Graphics&) override {}
    void resized() override;

    void contextCreated() override {}
    void render3D() override;
    void contextClosing() override {}
    /** True after a tick that moved a bar or lit or put out a clip marker, or a change of measurer. */
    bool takeChange() override { return levelsChanged.exchange (false); }

    /** The bar position on the slider's scale for a level in dB: 0 for silence and for levels that
        are not finite. */
    static float toPosition (float decibels) noexcept;
    /** The level in dB of a position on the slider's scale, -100 for 0 and below. */
    static double toDecibels (double position) noexcept;
    /** The position of exactly 0 dB. */
    static double zeroDbPosition() noexcept;

    VolumeSlider& getVolumeSlider() noexcept { return *volumeSlider; }

protected:
    /** What the render thread draws, set on the message thread whenever the layout changes. */
    struct Geometry
    {
        juce::Rectangle<float> background; // filled with the bar colour; empty for none
        juce::Rectangle<float> meter;
    };

    void setGeometry (const Geometry&);
    /** The meter area of the slider's track, inset by half the thumb at both ends and 3 pixels across. */
    juce::Rectangle<float> getTrackArea (juce::Rectangle<float> bounds) const;
    bool isHorizontal() const;

private:
    class UpdateTimer : public juce::Timer
    {
    public:
        explicit UpdateTimer (LevelFader& f) : fader (f) {}
        void timerCallback() override { fader.updateLevels(); }

    private:
        LevelFader& fader;
    };

    LevelMeasurer::Ptr measurer;
    // Written by the timer, read by the render thread: a value one tick old only moves a bar a step.
    std::atomic<float> displayLevels[LevelMeasurer::maxChannels];
    std::atomic<float> clipGlow[LevelMeasurer::maxChannels];
    std::atomic<int> numChannels { 0 };
    std::atomic<int> numChannelsBeforeAudio { 2 };
    std::atomic<bool> levelsChanged { true };
    std::unique_ptr<VolumeSlider> volumeSlider;
    std::unique_ptr<UpdateTimer> updateTimer;
    // Taken from the look-and-feel here, so the render thread never needs it.
    const juce::Colour barColour, emptyBarColour;
    const juce::Image segmentStrip;
    juce::SpinLock geometryLock;
    Geometry geometry;
    std::atomic<bool> horizontalBars { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelFader)
};

} // namespace cmn
