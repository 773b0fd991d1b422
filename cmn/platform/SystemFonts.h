#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <string>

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
    installed font has the character, or when the best one's file or family is not UTF-8 (a font
    in a home folder whose name is not, say). */
SystemFont findFontForCharacter (const juce::String& family, juce::juce_wchar character);

/** A value for JUCE_FONT_PATH with which JUCE's font list reads no variable that is not UTF-8, or
    nullopt when JUCE can read them as they are. JUCE scans the folders JUCE_FONT_PATH names (split
    at ';' and ','), else the <dir> entries of fonts.conf (fontsConf, read as JUCE reads it), with
    "~" taken from HOME and prefix="xdg" from XDG_DATA_HOME; it reads each through the conversion
    that overflows on bytes that are not UTF-8. The value names the same folders less those it
    would have read that way, which no juce::File could name anyway. */
std::optional<std::string> getFontPathWithoutUnreadableFolders (const juce::XmlElement* fontsConf);

/** Sets JUCE_FONT_PATH to the value above when there is one, once per process. Call it on the
    message thread before the first typeface is made. */
void keepFontListFromUnreadableEnvironment();

} // namespace cmn::platform
