#pragma once

#include <juce_core/juce_core.h>

namespace cmn::platform
{

/** A system font as fontconfig names it: its file and its family. */
struct SystemFont
{
    juce::File file;
    juce::String family;
};

/** The system font that fontconfig would draw the character with in text set in the family:
    the family itself when it has the character, else the best font that has it. Empty when no
    installed font has the character. */
SystemFont findFontForCharacter (const juce::String& family, juce::juce_wchar character);

} // namespace cmn::platform
