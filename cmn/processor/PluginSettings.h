#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace cmn
{

/** The maker's name: the folder of its settings and presets. */
constexpr const char* makerName = "Korvane";

/** The text made safe for file names: the characters "#@,;:<>*^|?\/ are removed, then spaces
    become underscores. */
juce::String sanitiseAppId (const juce::String& appId);

/** Options of a per-user settings file named after the sanitised app id and nameSuffix, in the
    maker's folder of the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config). */
juce::PropertiesFile::Options makeSettingsOptions (const juce::String& nameSuffix,
                                                   const juce::String& fileSuffix);

/** The maker's folder inside the user's configuration folder. */
juce::File getSettingsFolder();

} // namespace cmn
