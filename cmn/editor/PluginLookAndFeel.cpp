/*
 * Supplies the plug-in's look-and-feel: fonts, colours and the drawing of buttons, alert boxes,
 * popup menus, sliders, window title bars, tooltips, level meters and tabs, plus small text
 * helpers for fitting labels. A single shared instance is created lazily by getInstance and
 * published through an atomic pointer, and scaledFontHeight reads its font. getTypefaceForFont
 * wraps JUCE's typeface in FallbackTypeface, which draws non-ASCII characters from a system font
 * found through platform::findFontForCharacter and caches one loaded typeface per font file.
 * Document-window buttons take their colours at paint time from the PluginLookAndFeel of the
 * window they sit in.
 */
#include "PluginLookAndFeel.h"
#include "cmn/platform/SystemFonts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <map>

namespace cmn
{

namespace
{
/** A typeface that draws each character from its primary typeface when that has a glyph for it,
    else from the system font fontconfig finds for it. Glyph numbers are the characters, as in the
    system's typefaces. */
class FallbackTypeface : public juce::Typeface
{
public:
    // Takes the primary's name and style, so the wrapper reports the same family and style as the
    // typeface it wraps.
    explicit FallbackTypeface (juce::Typeface::Ptr primaryTypeface)
        : juce::Typeface (primaryTypeface->getName(), primaryTypeface->getStyle()), primary (std::move (primaryTypeface))
    {
    }

    // Vertical metrics come from the primary alone, so a line's height does not change when some
    // of its characters are drawn by a fallback face.
    float getAscent() const override { return primary->getAscent(); }
    float getDescent() const override { return primary->getDescent(); }
    float getHeightToPointsFactor() const override { return primary->getHeightToPointsFactor(); }
    bool isSuitableForFont (const juce::Font& f) const override { return primary->isSuitableForFont (f); }

    // Sums the widths of each run, each measured by the typeface that will draw it; empty text
    // gives 0.
    float getStringWidth (const juce::String& text) override
    {
        float width = 0.0f;
        forEachRun (text, [&] (juce::Typeface& face, const juce::String& run) { width += face.getStringWidth (run); });
        return width;
    }

    // Keeps JUCE's convention of one more offset than glyphs. The leading 0 is the left edge of
    // the first glyph, and each glyph then adds its right edge, shifted by the width of the runs
    // before it. For example, a run "ab" with offsets {0, 5, 10} followed by a fallback run "é"
    // with {0, 6} yields glyphs a, b, é and offsets {0, 5, 10, 16}.
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        xOffsets.add (0.0f);
        float x = 0.0f;
        forEachRun (text, [&] (juce::Typeface& face, const juce::String& run)
        {
            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            face.getGlyphPositions (run, runGlyphs, runOffsets);
            for (int i = 0; i < runGlyphs.size(); ++i)
            {
                glyphs.add (runGlyphs[i]);
                xOffsets.add (x + runOffsets[i + 1]);
            }
            // Moves the pen by the full width of the run, so the next run's offsets start where
            // this one ended.
            x += runOffsets.getLast();
        });
    }

    // Glyph numbers are the characters themselves, so the character picks the drawing typeface
    // again here, and it matches the one chosen when the text was measured.
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
    {
        return typefaceFor ((juce::juce_wchar) glyphNumber).getOutlineForGlyph (glyphNumber, path);
    }

private:
    /** Calls back with each run of characters drawn from one typeface. */
    template <typename Callback>
    void forEachRun (const juce::String& text, Callback&& callback)
    {
        // Splits the text wherever the chosen typeface changes. For example, "aé b" with a
        // fallback face for 'é' gives the runs "a" (primary), "é" (fallback) and " b" (primary).
        // Empty text produces no callback at all.
        auto start = text.getCharPointer();
        juce::Typeface* runFace = nullptr;
        for (auto p = start; ! p.isEmpty();)
        {
            // Remembers where the current character starts before advancing, so a finished run
            // ends just before the character that switched faces.
            const auto here = p;
            auto* face = &typefaceFor (p.getAndAdvance());
            if (runFace != nullptr && face != runFace)
            {
                callback (*runFace, juce::String (start, here));
                start = here;
            }
            runFace = face;
        }
        // Flushes the last run, which reaches to the end of the text.
        if (runFace != nullptr)
            callback (*runFace, juce::String (start, text.getCharPointer().findTerminatingNull()));
    }

    // ASCII always uses the primary and skips the lock. Any other character is looked up in this
    // instance's cache, and only on a miss does it ask the platform for a font.
    juce::Typeface& typefaceFor (juce::juce_wchar c)
    {
        if (c < 0x80)
            return *primary;
        // Serialises access to the per-instance cache.
        const juce::ScopedLock sl (lock);
        auto found = faces.find (c);
        if (found == faces.end())
        {
            const auto font = platform::findFontForCharacter (getName(), c);
            // Stores null when the platform returns the primary's own family or a file that does
            // not exist, so the primary is used and the lookup is not repeated for that character.
            found = faces.emplace (c, font.family == getName() || ! font.file.existsAsFile() ? nullptr : loadFile (font.file)).first;
        }
        // A null entry, whether cached from the check above or from a failed load, falls back to
        // the primary.
        return found->second != nullptr ? *found->second : *primary;
    }

    /** One typeface per font file, for every typeface that falls back to it. */
    static juce::Typeface::Ptr loadFile (const juce::File& file)
    {
        // These statics are shared by every FallbackTypeface, so a font file is loaded once
        // however many primaries fall back to it.
        static juce::CriticalSection filesLock;
        static std::map<juce::String, juce::Typeface::Ptr> files;
        const juce::ScopedLock sl (filesLock);
        // Keyed by full path. operator[] inserts a null entry on first sight, and a failed load
        // leaves it null, so the next call for that file tries loading again.
        auto& face = files[file.getFullPathName()];
        if (face == nullptr)
        {
            juce::MemoryBlock data;
            if (file.loadFileAsData (data))
                face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        }
        return face;
    }

    // Never null, because getTypefaceForFont wraps only non-null typefaces.
    const juce::Typeface::Ptr primary;
    juce::CriticalSection lock;
    std::map<juce::juce_wchar, juce::Typeface::Ptr> faces;
};

/** The font height rounded, times a factor, rounded again: the metrics that follow the font. */
int scaledHeight (const juce::Font& font, float factor)
{
    // For example, a height of 14.2 becomes round(14.7) = 15, and a factor of 1.8 then gives 27.
    return juce::roundToInt ((float) juce::roundToInt (font.getHeight() + 0.5f) * factor);
}

// A function-local static is constructed on first use, so the lock exists even when getInstance
// runs during static initialisation.
juce::CriticalSection& instanceLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// Set only while the shared instance's constructor runs. JUCE's CriticalSection is re-entrant, so
// a getInstance call reached from that constructor on the same thread gets past the lock and
// returns null here instead of constructing again.
bool constructingInstance = false;

/** Where an alert box's text starts from the top; its icon is level with it. */
constexpr int alertTextTop = 30;

/** A title-bar button of a document window, drawn from the palette of its window. */
class DocWindowButton : public juce::Button
{
public:
    // The colour given here is used only until a paint finds a PluginLookAndFeel on the enclosing
    // window.
    DocWindowButton (const juce::String& name, juce::Colour c, const juce::Path& normal, const juce::Path& toggled)
        : juce::Button (name), colour (c), normalShape (normal), toggledShape (toggled)
    {
    }

    // Resolves colours on every paint from the look-and-feel of the nearest ResizableWindow. Only
    // the button named "close" gets the close-hover colour, and any other button gets the
    // frame-hover colour. Without such a window the background stays grey.
    void paintButton (juce::Graphics& g, bool, bool down) override
    {
        auto background = juce::Colour (0xff808080);
        auto* window = findParentComponentOfClass<juce::ResizableWindow>();
        if (auto* lf = window != nullptr ? dynamic_cast<PluginLookAndFeel*> (&window->getLookAndFeel()) : nullptr)
        {
            if (isMouseOver())
            {
                background = getName() == "close" ? lf->closeButtonHoverColour : lf->frameButtonHoverColour;
                // Overwrites the stored colour, so a later paint that finds no PluginLookAndFeel
                // keeps the last resolved symbol colour.
                colour = lf->textColour;
            }
            else
            {
                background = lf->frameColour;
                colour = lf->secondaryTextColour;
            }
        }
        PluginLookAndFeel::drawTitleBarButton (g, *this, getToggleState() ? toggledShape : normalShape, background,
                                               colour, down);
    }

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocWindowButton)
};
} // namespace

std::atomic<PluginLookAndFeel*> PluginLookAndFeel::instance { nullptr };

// These initialisers read other members (buttonHighlightColour, textColour, font), which C++
// initialises in declaration order. Those members must therefore be declared before the ones
// initialised here.
PluginLookAndFeel::PluginLookAndFeel()
    : buttonDownColour (buttonHighlightColour.darker (0.4f)),
      buttonTextColour (textColour.withAlpha ((juce::uint8) 0xbf)),
      boldFont (font.boldened())
{
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff17212b));
    setColour (juce::ComboBox::backgroundColourId, windowColour);
    setColour (juce::ComboBox::textColourId, textColour);
}

PluginLookAndFeel::~PluginLookAndFeel()
{
    // A derived look-and-feel going away must not take the shared instance with it.
    auto* self = this;
    // If the shared instance itself is destroyed, the pointer is cleared and the next getInstance
    // call creates a new one.
    instance.compare_exchange_strong (self, nullptr);
}

// Double-checked creation. The lock-free load serves every call after the first, and the second
// load under the lock stops two threads from both constructing.
PluginLookAndFeel* PluginLookAndFeel::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock sl (instanceLock());
    if (auto* existing = instance.load())
        return existing;
    if (constructingInstance)
        return nullptr;

    constructingInstance = true;
    auto* created = new PluginLookAndFeel();
    // Publishes the pointer only after the constructor has finished, so a thread on the lock-free
    // path never sees a half-built object.
    instance.exchange (created);
    constructingInstance = false;
    return created;
}

int scaledFontHeight (float factor)
{
    // Uses the shared instance's font, so for example a factor of 1.8 matches that instance's
    // getItemHeight.
    return scaledHeight (PluginLookAndFeel::getInstance()->font, factor);
}

juce::String singleLine (const juce::String& text)
{
    // Text without CR or LF is returned unchanged and uncopied into lines.
    if (! text.containsAnyOf ("\r\n"))
        return text;
    // For example, "a\r\n\r\nb" becomes the lines "a", "" and "b". The empty line is dropped and
    // the result is "a b".
    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings (false);
    return lines.joinIntoString (" ");
}

juce::String shortenInTheMiddle (const juce::String& text, const juce::Font& font, float maxWidth)
{
    const auto line = singleLine (text);
    // No character is wider than the font is high: short texts need no measuring (a menu of
    // thousands of presets is built quickly).
    if ((float) line.length() * font.getHeight() <= maxWidth || font.getStringWidthFloat (line) <= maxWidth)
        return line;

    // Keeps ceil(kept/2) characters from the start and floor(kept/2) from the end, trimming spaces
    // next to the ellipsis. With "abcdefghij" and kept = 5 the result is "abc…ij".
    const auto ellipsis = juce::String::charToString (0x2026);
    auto shortened = [&] (int kept)
    {
        return line.substring (0, (kept + 1) / 2).trimEnd() + ellipsis + line.substring (line.length() - kept / 2).trimStart();
    };
    // The most characters kept whose shortened text still fits.
    int fits = 0, tooMany = line.length();
    while (tooMany - fits > 1)
    {
        const auto kept = (fits + tooMany) / 2;
        (font.getStringWidthFloat (shortened (kept)) <= maxWidth ? fits : tooMany) = kept;
    }
    // When even the ellipsis alone is too wide, fits stays 0 and the result is "…".
    return shortened (fits);
}

juce::String keepShortEndsWhole (const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    for (auto& line : lines)
    {
        // Trailing spaces are ignored when finding the last word. The space's index is the same in
        // the untrimmed line, because trimEnd removes only characters after it.
        const auto words = line.trimEnd();
        const auto lastSpace = words.lastIndexOfChar (' ');
        // lastSpace > 0 leaves a line alone when its only space is the first character.
        if (lastSpace > 0 && words.length() - lastSpace - 1 <= 3)
            line = line.replaceSection (lastSpace, 1, juce::String::charToString (0x00a0));
    }
    return lines.joinIntoString ("\n");
}

int PluginLookAndFeel::getItemHeight()
{
    // A row is 1.8 times the rounded font height, for example 27 for a 14.2-pixel font.
    return scaledHeight (font, 1.8f);
}

const juce::Colour& PluginLookAndFeel::getButtonColour() { return buttonColour; }
const juce::Colour& PluginLookAndFeel::getButtonHighlightColour() { return buttonHighlightColour; }
const juce::Colour& PluginLookAndFeel::getButtonDownColour() { return buttonDownColour; }
const juce::Colour& PluginLookAndFeel::getButtonTextColour() { return buttonTextColour; }

//==============================================================================
void PluginLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    // Ignores the colour JUCE passes and picks from this class's button colours by state.
    // Saturation is raised with keyboard focus and lowered without it, alpha is halved when
    // disabled, and a pressed or hovered button is then pushed further from its base colour.
    auto colour = down ? getButtonDownColour() : highlighted ? getButtonHighlightColour() : getButtonColour();
    colour = colour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                   .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    if (down)
        colour = colour.contrasting (0.2f);
    else if (highlighted)
        colour = colour.contrasting (0.05f);

    auto bounds = button.getLocalBounds().toFloat();
    // Shrinks the rectangle by half a pixel on each side, never below zero, so the outline is not
    // cut off at the component's edge.
    bounds = bounds.withSizeKeepingCentre (juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                           juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    const auto outline = outlineColour.withAlpha ((juce::uint8) 0x80);
    constexpr float corner = 3.0f;

    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    // A button connected to no neighbour gets rounded corners all round and a 2-pixel outline.
    // Connected buttons are drawn as a path with a 1-pixel outline.
    if (! (left || right || top || bottom))
    {
        g.setColour (colour);
        g.fillRoundedRectangle (bounds, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, corner, 2.0f);
        return;
    }

    juce::Path path;
    // A corner stays rounded only when neither of its two sides is connected. For example, a
    // button connected on the left gets square top-left and bottom-left corners.
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), corner, corner,
                              ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    g.setColour (colour);
    g.fillPath (path);
    g.setColour (outline);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

juce::Font PluginLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return font; }

juce::Typeface::Ptr PluginLookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    // A null typeface is passed through, and one that is already a FallbackTypeface is returned as
    // it is, so wrappers never nest.
    auto primary = juce::LookAndFeel_V4::getTypefaceForFont (f);
    if (primary == nullptr || dynamic_cast<FallbackTypeface*> (primary.get()) != nullptr)
        return primary;
    return new FallbackTypeface (primary);
}

int PluginLookAndFeel::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    // Pads the text by half the button height on each side.
    return (int) ((float) buttonHeight + getTextButtonFont (button, buttonHeight).getStringWidthFloat (button.getButtonText()));
}

void PluginLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto f = getTextButtonFont (button, button.getHeight());
    g.setFont (f);
    g.setColour (getButtonTextColour().withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // For example, a 100×24 unconnected button with a 15-pixel font gets yIndent min(4, 7) = 4,
    // cornerSize 12, fontHeight 9 and side indents min(9, 2 + 6) = 8, leaving 84 pixels for text.
    // A side connected to a neighbour gets 2 + 3 = 5 instead.
    const int yIndent = juce::jmin (4, juce::roundToInt (0.3f * (float) button.getHeight()));
    const int cornerSize = juce::jmin (button.getWidth(), button.getHeight()) / 2;
    const int fontHeight = juce::roundToInt (f.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // Text is drawn only when some width is left, wrapping to at most two lines.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

void PluginLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // The tick box is 1.1 times the font height, centred vertically 4 pixels from the left, and
    // the label starts 10 pixels past it.
    const auto tick = font.getHeight() * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tick) * 0.5f, tick, tick, button.getToggleState(),
                 button.isEnabled(), highlighted, down);

    g.setColour (getButtonTextColour());
    g.setFont (font);
    if (! button.isEnabled())
        g.setOpacity (0.5f);
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tick) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10);
    // Restores full opacity, so later drawing with the same Graphics is not left faded.
    g.setOpacity (1.0f);
}

void PluginLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool highlighted, bool down)
{
    const bool on = button.getToggleState();
    juce::Colour background;
    // Opaque buttons always get a fill. Other buttons are filled only when hovered, pressed or on;
    // otherwise the default Colour stays transparent and nothing is filled.
    if (button.isOpaque())
        background = highlighted ? getButtonHighlightColour() : (down || on) ? getButtonDownColour() : getButtonColour();
    else if (highlighted)
        background = getButtonHighlightColour();
    else if (down || on)
        background = getButtonDownColour();

    if (! background.isTransparent())
    {
        g.setColour (background);
        const auto w = (float) button.getWidth(), h = (float) button.getHeight();
        juce::Path p;
        // Corner radii are one eighth of the width and of the height.
        p.addRoundedRectangle (0.0f, 0.0f, w, h, w / 8.0f, h / 8.0f, true, true, true, true);
        g.fillPath (p);
    }

    if (button.getStyle() == juce::DrawableButton::ImageAboveTextLabel)
    {
        // The label gets a quarter of the height, at most 16 pixels, along the bottom edge. A
        // button under 4 pixels tall draws no label.
        const int textH = juce::jmin (16, juce::roundToInt ((float) button.getHeight() / 4.0f));
        if (textH >= 1)
        {
            g.setFont ((float) textH);
            g.setColour (button.findColour (on ? juce::DrawableButton::textColourOnId : juce::DrawableButton::textColourId)
                             .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
            g.drawFittedText (button.getButtonText(), 2, button.getHeight() - textH - 1, button.getWidth() - 4, textH,
                              juce::Justification::centred, 1);
        }
    }
}

//==============================================================================
void PluginLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                      const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // drawAlertPanel leaves the clip reduced to the inner area, so the icon and text drawn next
    // cannot spill over the outline.
    const auto inner = drawAlertPanel (g, alert.getLocalBounds());

    // An alert is treated as crowded when it has extra components or more than two buttons, which
    // limits the icon to the text's height.
    const auto iconRect = getAlertIconArea (inner, textArea,
                                            alert.containsAnyExtraComponents() || alert.getNumButtons() > 2);

    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle ((float) iconRect.getCentreX(), (float) iconRect.getY(),
                              (float) iconRect.getRight(), (float) iconRect.getBottom(),
                              (float) iconRect.getX(), (float) iconRect.getBottom());
            // The "!" is cut out of the rounded triangle by drawAlertIcon.
            drawAlertIcon (g, icon.createPathWithRoundedCorners (5.0f), "!", juce::Colour (0x66ff2a00), iconRect);
        }
        else
        {
            icon.addEllipse (iconRect.toFloat());
            drawAlertIcon (g, icon, alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? "i" : "?",
                           juce::Colour (0xff00b0b9).withAlpha (0.4f), iconRect);
        }
        // The text is moved right by the icon column only when an icon was drawn.
        iconSpace = alertIconSpace;
    }

    drawAlertText (g, textLayout, inner, iconSpace);
}

juce::Rectangle<int> PluginLookAndFeel::drawAlertPanel (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    g.setColour (outlineColour);
    // The outline is drawn on the full bounds before the clip shrinks, so it stays visible around
    // the filled panel.
    g.drawRoundedRectangle (bounds.toFloat(), 6.0f, 2.0f);

    const auto inner = bounds.reduced (1);
    g.reduceClipRegion (inner);
    g.setColour (windowColour);
    g.fillRoundedRectangle (inner.toFloat(), 6.0f);
    return inner;
}

juce::Rectangle<int> PluginLookAndFeel::getAlertIconArea (juce::Rectangle<int> inner, juce::Rectangle<int> textArea,
                                                          bool crowded)
{
    // For example, an inner height of 200 gives min(220, 110) = 110. If the box is crowded with a
    // 40-pixel text area, the size drops to min(110, 90) = 90.
    auto size = juce::jmin (inner.getHeight() + 20, 110);
    if (crowded)
        size = juce::jmin (size, textArea.getHeight() + 50);

    // JUCE sizes an alert box for its text and an icon column of 80 pixels, so the text cannot move
    // further right: the icon shrinks to stay clear of it.
    constexpr int left = 20, gap = 11;
    size = juce::jmin (size, 1 + alertIconSpace - gap - left);
    // The icon is a square placed 20 pixels from the left and at the text's top.
    return { left, alertTextTop, size, size };
}

void PluginLookAndFeel::drawAlertIcon (juce::Graphics& g, juce::Path shape, const juce::String& character,
                                       juce::Colour colour, juce::Rectangle<int> area)
{
    juce::GlyphArrangement glyphs;
    // The character is bold, at 0.9 times the icon's height, and centred in it.
    glyphs.addFittedText ({ (float) area.getHeight() * 0.9f, juce::Font::bold }, character, (float) area.getX(),
                          (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                          juce::Justification::centred, 0);
    glyphs.createPath (shape);
    // Even-odd filling makes the glyph, which overlaps the shape, a hole in it instead of a second
    // fill.
    shape.setUsingNonZeroWinding (false);
    g.setColour (colour);
    g.fillPath (shape);
}

void PluginLookAndFeel::drawAlertText (juce::Graphics& g, const juce::TextLayout& layout, juce::Rectangle<int> inner,
                                       int iconSpace)
{
    // The text area starts after the icon column and at the shared top. Its height leaves room for
    // the button row plus 20 pixels.
    layout.draw (g, juce::Rectangle<int> (1 + iconSpace, alertTextTop, inner.getWidth(),
                                          inner.getHeight() - getAlertWindowButtonHeight() - 20)
                        .toFloat());
}

int PluginLookAndFeel::getAlertWindowButtonHeight() { return getItemHeight(); }
juce::Font PluginLookAndFeel::getAlertWindowMessageFont() { return font; }
juce::Font PluginLookAndFeel::getAlertWindowFont() { return boldFont; }

//==============================================================================
void PluginLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The first item colour fills the menu, with a faint 1-pixel border in the text colour.
    g.setColour (itemColours[0]);
    g.fillRect (0, 0, width, height);
    g.setColour (textColour.withAlpha ((juce::uint8) 0x40));
    g.drawRect (0, 0, width, height, 1);
}

void PluginLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        // A separator is a 1-pixel line at the vertical middle, inset 5 pixels. For example, a
        // 9-pixel row puts the line at y = 4.
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (textColour.withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto colour = textColourToUse != nullptr ? *textColourToUse : textColour;
    auto r = area.reduced (1);
    // Only active items show the highlight fill, and their text then uses textColour even when
    // textColourToUse is given. Other items use the chosen colour, halved in alpha when inactive.
    if (isHighlighted && isActive)
    {
        g.setColour (itemColours[1].brighter (0.05f));
        g.fillRect (r);
        g.setColour (textColour);
    }
    else
    {
        g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The horizontal inset is 5 pixels, or a twentieth of the width for narrow menus.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    auto f = getPopupMenuFont();
    // Caps the font so the row is at least 1.3 times its height. For example, a 26-pixel row
    // allows a 20-pixel font.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (f.getHeight() > maxFontHeight)
        f.setHeight (maxFontHeight);
    g.setFont (f);

    // The icon column is reserved even when there is no icon or tick, so item texts line up down
    // the menu. An icon adds a further half-column gap.
    auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        // The tick is a circle centred in the icon column, narrowed by a 3.5th of the column's
        // width on each side.
        const auto dotArea = iconArea.reduced (iconArea.getWidth() / 3.5f, 0.0f);
        const auto side = juce::jmin (dotArea.getWidth(), dotArea.getHeight());
        g.fillEllipse (dotArea.withSizeKeepingCentre (side, side));
    }

    if (hasSubMenu)
    {
        // The submenu chevron's height comes from the uncapped menu font's ascent. It is drawn in
        // the space taken from the right of the text area.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();
        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    // Item names are flattened to one line, so a newline cannot push text out of the row. The
    // shortcut is drawn in the same area, aligned right.
    g.drawFittedText (singleLine (text), r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto f2 = f;
        f2.setHeight (f2.getHeight() * 0.75f);
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void PluginLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont().boldened());
    g.setColour (textColour);
    // The header text starts 12 pixels in and sits on the bottom of the upper 80% of the area.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

void PluginLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                   int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A separator is a tenth of the standard item height, or 10 pixels when no standard height
        // is given.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto f = getPopupMenuFont();
    if (standardMenuItemHeight < 1)
    {
        // Without a standard height the row is 1.5 times the font height, for example 21 for a
        // 14-pixel font.
        idealHeight = juce::roundToInt (f.getHeight() * 1.5f);
    }
    else
    {
        if (f.getHeight() > (float) standardMenuItemHeight / 1.5f)
            f.setHeight ((float) standardMenuItemHeight / 1.5f);
        idealHeight = standardMenuItemHeight;
    }
    // Adds twice the row height to the text width, room for the icon column and the submenu arrow.
    idealWidth = f.getStringWidth (singleLine (text)) + idealHeight * 2;
}

//==============================================================================
juce::Font PluginLookAndFeel::getComboBoxFont (juce::ComboBox&) { return font; }

void PluginLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Insets the label by 1 pixel and leaves the right 30 pixels of the box free.
    label.setBounds (1, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options PluginLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label);
    // Inside a plug-in the popup must open in the editor's own window.
    if (auto* editor = box.findParentComponentOfClass<juce::AudioProcessorEditor>())
        options = options.withParentComponent (editor);
    return options;
}

juce::Font PluginLookAndFeel::getLabelFont (juce::Label&) { return font; }

//==============================================================================
int PluginLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const auto style = slider.getSliderStyle();
    // Only the horizontal styles listed measure across the height. Every other style, vertical or
    // rotary, measures across the width.
    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                         || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;

    if (auto* imageSlider = dynamic_cast<ImageThumbSlider*> (&slider))
    {
        const auto& image = imageSlider->getThumbImage();
        if (image.isValid())
        {
            // Scales the thumb image to the slider's cross size, keeping its aspect. For example,
            // a 24×40 image on a 30-pixel-high horizontal slider is 18 pixels long, giving a
            // radius of 9.
            const auto size = horizontal ? (float) image.getWidth() * (float) slider.getHeight() / (float) image.getHeight()
                                         : (float) image.getHeight() * (float) slider.getWidth() / (float) image.getWidth();
            return juce::roundToInt (size * 0.5f);
        }
    }
    // Without a valid thumb image the radius is half the cross size, at most 12.
    return juce::jmin (12, (int) (0.5f * (float) (horizontal ? slider.getHeight() : slider.getWidth())));
}

juce::Font PluginLookAndFeel::getSliderPopupFont (juce::Slider&) { return font; }

//==============================================================================
void PluginLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                    int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                    bool drawTitleTextOnLeft)
{
    // A title bar with no area is not painted.
    if (w * h == 0)
        return;

    const bool active = window.isActiveWindow();
    g.fillAll (active ? frameColour : frameColour.darker (0.2f));

    const juce::Font titleFont ((float) h * 0.65f, juce::Font::plain);
    g.setFont (titleFont);

    // The icon is scaled to the font height, keeping its aspect, plus a 4-pixel gap. For example,
    // a 32×32 icon in a 30-pixel bar (19.5-pixel font) gives iconH 19 and iconW 23.
    int iconW = 0, iconH = 0;
    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconH = (int) titleFont.getHeight();
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    int textW = juce::jmin (titleSpaceW, titleFont.getStringWidth (window.getName()) + iconW);
    // The title is centred over the whole width w, but never starts left of the title space and is
    // pulled back so it does not pass its right end.
    int textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (iconW > 0)
    {
        g.setOpacity (active ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    // A text colour set on the window or on this look-and-feel wins over textColour.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId) || isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (textColour);
    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Path PluginLookAndFeel::createCrossShape()
{
    juce::Path cross;
    // The cross lies in the unit square with strokes 0.15 wide. drawTitleBarButton scales it to
    // fit, so only proportions matter.
    cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.15f);
    cross.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.15f);
    return cross;
}

void PluginLookAndFeel::drawTitleBarButton (juce::Graphics& g, juce::Button& button, const juce::Path& symbol,
                                            juce::Colour background, juce::Colour symbolColour, bool down)
{
    g.fillAll (background);
    g.setColour ((! button.isEnabled() || down) ? symbolColour.withAlpha ((juce::uint8) 0x99) : symbolColour);
    const auto h = (float) button.getHeight();
    // The symbol fits a square 40% of the height, 30% down and centred horizontally. For example,
    // a 40×30 button gets a 12-pixel square at (14, 9).
    const juce::Rectangle<float> square ((float) (button.getWidth() - button.getHeight()) / 2.0f + 0.3f * h, 0.3f * h,
                                         0.4f * h, 0.4f * h);
    g.fillPath (symbol, symbol.getTransformToScaleToFit (square, true));
}

juce::Button* PluginLookAndFeel::createDocumentWindowButton (int buttonType)
{
    juce::Path normal, toggled;
    // Each shape is drawn only after being scaled to fit, so its coordinate space, 1 or 100 units
    // wide, does not matter. Each DocWindowButton also takes a starting colour.
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        const auto cross = createCrossShape();
        return new DocWindowButton ("close", juce::Colour (0xff9a131d), cross, cross);
    }
    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        normal.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.15f);
        return new DocWindowButton ("minimise", juce::Colour (0xffaa8811), normal, normal);
    }
    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        const juce::PathStrokeType stroke (30.0f);
        juce::Path square;
        square.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
        // The unticked maximise shape is a square outline stroked 30 units wide.
        stroke.createStrokedPath (normal, square);

        juce::Path corner;
        corner.startNewSubPath (45.0f, 100.0f);
        corner.lineTo (0.0f, 100.0f);
        corner.lineTo (0.0f, 0.0f);
        corner.lineTo (100.0f, 0.0f);
        corner.lineTo (100.0f, 45.0f);
        corner.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        // The ticked shape is two overlapping squares, drawn when the button's toggle state is on.
        stroke.createStrokedPath (toggled, corner);
        return new DocWindowButton ("maximise", juce::Colour (0xff0a830a), normal, toggled);
    }
    // Any other button type gets no button from this method.
    return nullptr;
}

//==============================================================================
juce::TextLayout PluginLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    juce::AttributedString s;
    // Lines are centred and balanced at no more than 400 pixels wide. getTooltipBounds and
    // drawTooltip both build this layout, so the box measured is the box drawn.
    s.setJustification (juce::Justification::centred);
    s.append (text, font, colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> PluginLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // The colour does not affect size, so any colour serves for measuring.
    const auto layout = layoutTooltipText (text, juce::Colours::black);
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);
    // The box goes left of the pointer in the right half of the parent area and 24 pixels right of
    // it otherwise. It goes above the pointer in the lower half and 6 pixels below otherwise. It
    // is then moved inside the parent area.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void PluginLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (getButtonDownColour());
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (outlineColour);
    // The outline is inset half a pixel so its 1-pixel stroke is not clipped.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 3.0f, 1.0f);
    layoutTooltipText (text, textColour).draw (g, bounds);
}

void PluginLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    // JUCE's layout; its unlit blocks are the lit colour at half alpha, which reads as lit here.
    constexpr int totalBlocks = 7;
    constexpr float cornerSize = 3.0f, border = 2.0f, spacing = 0.03f;
    g.setColour (panelColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);

    // For example, a level of 0.6 lights round(4.2) = 4 blocks. Only a full level of 1.0 lights
    // the seventh, red block.
    const auto litBlocks = juce::roundToInt ((float) totalBlocks * level);
    // Blocks share the width inside a 2-pixel border. Each block leaves 3% of its width empty on
    // either side.
    const auto blockWidth = ((float) width - 2.0f * border) / (float) totalBlocks;
    for (int i = 0; i < totalBlocks; ++i)
    {
        g.setColour (i >= litBlocks ? buttonColour : i < totalBlocks - 1 ? accentColour : juce::Colours::red);
        g.fillRoundedRectangle (border + (float) i * blockWidth + spacing * blockWidth, border,
                                (1.0f - 2.0f * spacing) * blockWidth, (float) height - 2.0f * border, 0.1f * blockWidth);
    }
}

int PluginLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // The width is the trimmed text, both tab overlaps and 20 pixels of padding, plus any extra
    // component measured along the bar.
    int width = font.getStringWidth (button.getButtonText().trim()) + getTabButtonOverlap (tabDepth) * 2 + 20;
    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();
    // Keeps the width between 2 and 8 tab depths, for example 60 to 240 pixels for a depth of 30.
    return juce::jlimit (tabDepth * 2, tabDepth * 8, width);
}

} // namespace cmn
