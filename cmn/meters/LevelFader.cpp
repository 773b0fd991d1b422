/*
 * Draws one level bar per channel behind a volume slider that paints only its thumb, so the bars
 * act as the slider's track. Levels come from a LevelMeasurer that the fader joins as a client,
 * and an update timer runs while one is attached. updateLevels turns each channel's dB reading
 * into a 0–1 position, with a falling decay and a clip glow. render3D draws through the render
 * manager's NanoVG context; geometry reaches it under a spin lock and levels through atomics.
 * toPosition, toDecibels and zeroDbPosition give the slider and the bars one shared scale.
 */
#include "LevelFader.h"

#include "cmn/editor/BinResManager.h"

#include <cmath>

namespace cmn
{

namespace
{
constexpr int thumbImageId = 64003;

bool isHorizontalStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
        || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}

/** The bar colour lightened towards white, as the empty part of a meter shows. */
juce::Colour lightenedBarColour (juce::Colour c)
{
    // Keeps 80% of the distance to white: v = 0 gives 51, v = 100 gives 131, and 255 stays 255.
    // Alpha is kept as it is.
    auto lighten = [] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * 0.8f); };
    return juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha());
}

constexpr int texelsPerSegment = 6; // five lit, one gap

/** Every segment of a bar in a row, each in its colour with its gap transparent, for one textured fill. */
juce::Image makeSegmentStrip()
{
    // The image is created cleared, so the sixth texel of each segment, never set below, stays
    // transparent and forms the gap.
    juce::Image strip (juce::Image::ARGB, LevelFader::numSegments * texelsPerSegment, 1, true);

    for (int s = 0; s < LevelFader::numSegments; ++s)
    {
        // Segments 0–18 are green, 19–24 yellow and the rest red.
        const juce::Colour colour (s < 19 ? LevelFader::greenSegmentColour
                                   : s < 25 ? LevelFader::yellowSegmentColour : LevelFader::redSegmentColour);
        for (int i = 0; i < texelsPerSegment - 1; ++i)
            strip.setPixelAt (s * texelsPerSegment + i, 0, colour);
    }

    return strip;
}
} // namespace

//==============================================================================
float LevelFader::toPosition (float decibels) noexcept
{
    // Infinity comes from a block with an infinite sample: that is no level to show.
    if (! std::isfinite (decibels) || decibels <= -100.0f)
        return 0.0f;
    // Position 1 is +6 dB and 0 dB sits at exp(-0.3) ≈ 0.741; for example, -20 dB gives exp(-1.3)
    // ≈ 0.273.
    return std::exp ((decibels - 6.0f) * 0.05f);
}

double LevelFader::toDecibels (double position) noexcept
{
    // Inverse of toPosition: position 0.5 gives 20 ln 0.5 + 6 ≈ -7.9 dB. Zero or below maps to the
    // -100 dB floor.
    return position > 0.0 ? 20.0 * std::log (position) + 6.0 : -100.0;
}

double LevelFader::zeroDbPosition() noexcept
{
    return std::exp (-0.3);
}

//==============================================================================
LevelFader::VolumeSlider::VolumeSlider()
    : juce::Slider (LinearHorizontal, NoTextBox),
      thumbImage (BinResManager::loadImage (thumbImageId))
{
    setOpaque (false);
    setPopupDisplayEnabled (true, true, nullptr, 2000);
    setTextValueSuffix (" dB");
    setNumDecimalPlacesToDisplay (0);
    setScrollWheelEnabled (true);

    auto clamp = [] (double start, double end, double value) { return juce::jlimit (start, end, value); };
    // Every conversion only clamps to 0..1, so the slider value is the position itself and no skew
    // applies.
    setNormalisableRange ({ 0.0, 1.0, clamp, clamp, clamp });
    // The fader starts at 0 dB, the same value a double-click restores.
    setValue (zeroDbPosition(), juce::dontSendNotification);
}

void LevelFader::VolumeSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // Inside a drag notification, so that an attached parameter sees one complete gesture.
    const ScopedDragNotification gesture (*this);
    setValue (zeroDbPosition(), juce::sendNotificationSync);
}

void LevelFader::VolumeSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    pointPopupAtThumb();
}

void LevelFader::VolumeSlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    pointPopupAtThumb();
}

void LevelFader::VolumeSlider::mouseMove (const juce::MouseEvent& e)
{
    juce::Slider::mouseMove (e);
    pointPopupAtThumb();
}

void LevelFader::VolumeSlider::valueChanged() { pointPopupAtThumb(); }

void LevelFader::VolumeSlider::pointPopupAtThumb()
{
    auto* bubble = dynamic_cast<juce::BubbleComponent*> (getCurrentPopupDisplay());
    if (bubble == nullptr)
        return;

    const auto thumb = getThumbBounds().getSmallestIntegerContainer();
    const auto horizontal = isHorizontalStyle (getSliderStyle());
    const auto towardsEnd = horizontal ? thumb.getCentreX() < getWidth() / 2 : thumb.getCentreY() < getHeight() / 2;
    // The bubble opens towards the larger free side: a thumb in the left half gets it on the
    // right, and a thumb in the top half gets it below.
    bubble->setAllowedPlacement (horizontal ? (towardsEnd ? juce::BubbleComponent::right : juce::BubbleComponent::left)
                                            : (towardsEnd ? juce::BubbleComponent::below : juce::BubbleComponent::above));
    // The thumb area is mapped into the bubble's parent coordinates. A bubble without a parent
    // sits on the desktop, so the global area is mapped back through the bubble's own transform.
    const auto target = bubble->getParentComponent() != nullptr
                          ? bubble->getParentComponent()->getLocalArea (this, thumb)
                          : localAreaToGlobal (thumb).transformedBy (bubble->getTransform().inverted());
    bubble->setPosition (target, 2, 6);
}

void LevelFader::VolumeSlider::paint (juce::Graphics& g)
{
    // The bars behind the slider are its track: only the thumb is drawn here.
    if (thumbImage.isValid())
        g.drawImage (thumbImage, getThumbBounds(), juce::RectanglePlacement::stretchToFit);
}

juce::String LevelFader::VolumeSlider::getTextFromValue (double value)
{
    const auto decibels = toDecibels (value);

    // Values within 0.1 dB of zero read as exactly "0 dB" rather than a rounded "-0.0".
    if (std::abs (decibels) < 0.1)
        return "0 dB";

    // Levels at or below -100 dB read as "-inf", with no unit added.
    const auto text = juce::Decibels::toString (decibels, 1, -100.0, false, "-inf");
    return text.startsWith ("-inf") ? text : text + " dB";
}

double LevelFader::VolumeSlider::snapValue (double attemptedValue, DragMode)
{
    // Rounds to 0.1 dB steps: position 0.74 gives about -0.022 dB, which rounds to 0.0 and so
    // snaps to the exact 0 dB position below.
    const auto stepped = juce::roundToInt (toDecibels (attemptedValue) * 10.0) / 10.0;

    if (stepped >= -0.15 && stepped <= 0.15)
        return zeroDbPosition();
    if (stepped <= -100.0)
        return 0.0;
    return std::exp ((stepped - 6.0) * 0.05);
}

juce::Rectangle<float> LevelFader::VolumeSlider::getThumbSize() const
{
    if (! thumbImage.isValid())
        return {};

    const auto imageWidth = (float) thumbImage.getWidth(), imageHeight = (float) thumbImage.getHeight();

    if (isHorizontalStyle (getSliderStyle()))
        return { imageWidth * (float) getHeight() / imageHeight, (float) getHeight() };

    return { (float) getWidth(), imageHeight * (float) getWidth() / imageWidth };
}

juce::Rectangle<float> LevelFader::VolumeSlider::getThumbBounds() const
{
    const auto size = getThumbSize();
    const auto position = getPositionOfValue (getValue());

    if (getSliderStyle() == LinearHorizontal)
        return size.withCentre ({ position, (float) getHeight() * 0.5f });

    return size.withCentre ({ (float) getWidth() * 0.5f, position });
}

//==============================================================================
LevelFader::LevelFader (juce::Render3DManager& manager)
    : Renderer3D (manager),
      barColour (PluginLookAndFeel::getInstance()->itemColours[3]),
      emptyBarColour (lightenedBarColour (barColour)),
      segmentStrip (makeSegmentStrip())
{
    for (int i = 0; i < LevelMeasurer::maxChannels; ++i)
    {
        displayLevels[i] = 0.0f;
        clipGlow[i] = 0.0f;
    }

    updateTimer = std::make_unique<UpdateTimer> (*this);
    // Registering with the manager here is undone first thing in the destructor.
    manager.addRenderer (this);
    setOpaque (true);
    // Only the slider takes the mouse.
    setInterceptsMouseClicks (false, true);
    volumeSlider = std::make_unique<VolumeSlider>();
    addAndMakeVisible (*volumeSlider);
}

LevelFader::~LevelFader()
{
    // First of all: once this returns no render call reaches the fader, nor does the audio thread
    // write its record once it has left the measurer.
    renderManager.removeRenderer (this);
    updateTimer.reset();

    if (measurer != nullptr)
        measurer->removeClient (this);
}

void LevelFader::setMeasurer (LevelMeasurer::Ptr newMeasurer)
{
    // The timer stops first so that no update reads a measurer while it is being swapped.
    updateTimer->stopTimer();

    if (measurer != nullptr)
        measurer->removeClient (this);

    // The displayed levels and glows are zeroed as well, so the old measurer's bars do not linger
    // or decay on the new one.
    reset();
    for (int i = 0; i < LevelMeasurer::maxChannels; ++i)
    {
        displayLevels[i] = 0.0f;
        clipGlow[i] = 0.0f;
    }

    measurer = std::move (newMeasurer);
    levelsChanged = true;

    if (measurer != nullptr)
    {
        // The bars show peaks; readers of another mode would get peaks from now on as well.
        if (measurer->mode != 0)
        {
            measurer->resetAllClients();
            measurer->mode = 0;
        }

        measurer->addClient (this);
        // The timer runs only while a measurer is attached.
        updateTimer->startTimer (updateIntervalMs);
    }

    repaint();
}

void LevelFader::setNumChannelsBeforeAudio (int count) noexcept
{
    // Clamped, so a count of 0 still draws one empty bar and a count above maxChannels draws
    // maxChannels.
    numChannelsBeforeAudio = juce::jlimit (1, LevelMeasurer::maxChannels, count);
    levelsChanged = true;
}

void LevelFader::updateLevels()
{
    const auto count = getNumValues();
    // A change in channel count alone is enough to redraw.
    auto changed = numChannels.exchange (count) != count;

    for (int i = 0; i < LevelMeasurer::maxChannels; ++i)
    {
        const auto before = displayLevels[i].load();

        if (i >= count)
        {
            displayLevels[i] = 0.0f;
            changed = changed || before != 0.0f;
            continue;
        }

        // A reading no higher than where a falling bar goes out shows as nothing: a silent input
        // would otherwise light the bar at one tick and put it out at the next, for ever.
        const auto reading = toPosition (read (i).levelDb);
        const auto level = reading > floorPosition ? reading : 0.0f;
        // A rise shows at once, and a fall loses 3% per update until the bar reaches
        // floorPosition, where it goes out.
        const auto shown = level > before ? level : (before > floorPosition ? before * 0.97f : 0.0f);

        // A position above 0.98, about +5.6 dB, lights the glow fully; it then decays by 3% per
        // update. Since drawMeter shows the marker above 0.5, the marker stays lit for about 23
        // updates.
        clipGlow[i] = level > 0.98f ? 1.0f : clipGlow[i].load() * 0.97f;
        displayLevels[i] = shown;
        // The clip marker lights with a rise and goes out while the bar still falls: it changes
        // nothing drawn by itself.
        changed = changed || shown != before;
    }

    // levelsChanged is only ever set here, never cleared, so whoever reads it decides when it goes
    // back.
    if (changed)
        levelsChanged = true;
}

//==============================================================================
bool LevelFader::isHorizontal() const
{
    return isHorizontalStyle (volumeSlider->getSliderStyle());
}

juce::Rectangle<float> LevelFader::getTrackArea (juce::Rectangle<float> bounds) const
{
    const auto thumb = volumeSlider->getThumbSize();

    // Half a thumb is cut off each end so the bar ends line up with the range of the thumb's
    // centre, and 3 px are cut off each side across the track. jmax keeps the sizes from going
    // negative on a small fader.
    if (isHorizontal())
        return { bounds.getX() + thumb.getWidth() * 0.5f, bounds.getY() + 3.0f,
                 juce::jmax (0.0f, bounds.getWidth() - thumb.getWidth()), juce::jmax (0.0f, bounds.getHeight() - 6.0f) };

    return { bounds.getX() + 3.0f, bounds.getY() + thumb.getHeight() * 0.5f,
             juce::jmax (0.0f, bounds.getWidth() - 6.0f), juce::jmax (0.0f, bounds.getHeight() - thumb.getHeight()) };
}

void LevelFader::setGeometry (const Geometry& newGeometry)
{
    const juce::SpinLock::ScopedLockType sl (geometryLock);
    geometry = newGeometry;
    // The orientation is cached under the same lock, so drawMeter does not have to ask the slider
    // while rendering.
    horizontalBars = isHorizontal();
}

void LevelFader::resized()
{
    volumeSlider->setBounds (getLocalBounds());
    // The background stays empty here, so render3D skips clearing and draws only the bars.
    setGeometry ({ {}, getTrackArea (getLocalBounds().toFloat()) });
}

void LevelFader::render3D()
{
    auto* context = renderManager.getNanoVGContext();

    if (context == nullptr)
        return;

    Geometry drawn;
    {
        const juce::SpinLock::ScopedLockType sl (geometryLock);
        // Only the copy is taken under the lock, so the spin lock is never held while drawing.
        drawn = geometry;
    }

    if (! drawn.background.isEmpty())
        context->clearRectangle (drawn.background, barColour);

    juce::Graphics g (*context);
    // The bars are the slider's track: shown empty before any audio has been measured.
    const auto count = numChannels.load();
    drawMeter (g, drawn.meter, count > 0 ? count : numChannelsBeforeAudio.load());
}

void LevelFader::drawMeter (juce::Graphics& g, juce::Rectangle<float>& area, int count)
{
    if (count < 1)
        return;

    count = juce::jmin (count, LevelMeasurer::maxChannels);
    const bool horizontal = horizontalBars;
    const auto extent = horizontal ? area.getHeight() : area.getWidth();
    // count bars plus count + 1 gaps of a quarter bar each fill the extent. With an extent of 20
    // and 2 bars, thickness is 20 / 2.75 ≈ 7.27 and the gap is about 1.82.
    const auto thickness = extent / ((float) (count + 1) * 0.25f + (float) count);
    const auto gap = 0.25f * thickness;

    for (int i = 0; i < count; ++i)
    {
        juce::Rectangle<float> bar;

        if (horizontal)
        {
            // The area passed in is used up bar by bar. jmin keeps a rounding shortfall from
            // cutting more than is left.
            area.removeFromTop (juce::jmin (gap, area.getHeight()));
            bar = area.removeFromTop (juce::jmin (thickness, area.getHeight()));
        }
        else
        {
            area.removeFromLeft (juce::jmin (gap, area.getWidth()));
            bar = area.removeFromLeft (juce::jmin (thickness, area.getWidth()));
        }

        g.setColour (emptyBarColour);
        g.fillRect (bar);

        const auto t = juce::jmin (displayLevels[i].load (std::memory_order_relaxed), 1.0f);
        // Horizontal bars grow from the left and end 1 px short; vertical bars grow up from the
        // bottom.
        auto lit = horizontal ? bar.withWidth (juce::jmax (bar.getWidth() * t - 1.0f, 0.0f))
                              : bar.withTop (bar.getBottom() - bar.getHeight() * t);
        // The segments as one rectangle of the strip stretched along the whole bar, cut at the lit length.
        if (! lit.isEmpty())
        {
            const auto texel = (horizontal ? bar.getWidth() : bar.getHeight()) / (float) segmentStrip.getWidth();
            // One texel spans bar length / strip width. The strip's single row is stretched across
            // the bar's thickness, and for vertical bars it runs upwards from the bottom, so green
            // is always at the low end and red at the far end.
            g.setFillType (juce::FillType (segmentStrip, horizontal
                                               ? juce::AffineTransform (texel, 0.0f, bar.getX(), 0.0f, bar.getHeight(), bar.getY())
                                               : juce::AffineTransform (0.0f, bar.getWidth(), bar.getX(), -texel, 0.0f, bar.getBottom())));
            g.fillRect (lit);
        }

        // An overload lights the far end of the bar until its glow has faded.
        if (clipGlow[i].load (std::memory_order_relaxed) > 0.5f)
        {
            g.setColour (juce::Colour (clipMarkerColour));
            // The marker is the last 4 px at the far end: the right edge of a horizontal bar, or
            // the top of a vertical one.
            g.fillRect (horizontal ? bar.withTrimmedLeft (juce::jmax (0.0f, bar.getWidth() - 4.0f))
                                   : bar.withHeight (juce::jmin (4.0f, bar.getHeight())));
        }
    }
}

} // namespace cmn
