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

/** Gives the properties the options of makeSettingsOptions. A settings file that JUCE could not
    read safely (not a regular file of at most maxSettingsFileSize bytes holding XML that
    OutsideData::parseXml accepts, values included) is first renamed with ".damaged" added, so
    that the program starts with empty settings and the file's contents stay on the disk. */
void setSettingsStorage (juce::ApplicationProperties& properties, const juce::String& nameSuffix,
                         const juce::String& fileSuffix);

/** A settings file holds a few short values; anything much larger is not one of them. */
constexpr size_t maxSettingsFileSize = 1 << 20;

/** The maker's folder inside the user's configuration folder. */
juce::File getSettingsFolder();

} // namespace cmn
