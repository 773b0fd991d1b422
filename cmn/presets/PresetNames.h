#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{

/** The text in Unicode's composed form (NFC) for Latin, Greek and Cyrillic letters with combining
    marks, as a keyboard gives them: a name typed decomposed (as some systems and file names hold
    it) and one typed composed become the same. Other scripts are left as they are. */
juce::String composeCanonically (const juce::String& text);

/** The form a preset name is saved and compared in: composed, without blanks at either end. */
juce::String normalisePresetName (const juce::String& name);

} // namespace cmn
