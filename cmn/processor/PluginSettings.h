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
    maker's folder of the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config). When
    that folder is not known, the options name no folder and save nothing. */
juce::PropertiesFile::Options makeSettingsOptions (const juce::String& nameSuffix,
                                                   const juce::String& fileSuffix);

/** The file that options of makeSettingsOptions name, or an empty File when they name no folder.
    Used instead of PropertiesFile::Options::getDefaultFile, which always reads $HOME through
    JUCE's conversion (see platform::getEnvironmentBytes). */
juce::File getSettingsFile (const juce::PropertiesFile::Options& options);

/** A settings file that JUCE reads and this class saves, byte for byte as JUCE writes it and at
    the same times (the options' delay after a change, and when destroyed), but through
    platform::writeFileAtomically: JUCE's own save leaves every file it replaces 0644, so a private
    one would become readable by all. A replaced file keeps its mode, a new one gets what the
    umask gives, and a read-only one is left alone. Save through this class: JUCE's save and
    saveIfNeeded, which are not virtual, write nothing here. */
class SettingsFile : public juce::PropertiesFile
{
public:
    /** The options store XML and save after a delay: a save at each change would be JUCE's own. */
    SettingsFile (const juce::File& fileToUse, const Options& optionsToUse);
    ~SettingsFile() override;

    bool save();
    bool saveIfNeeded();

private:
    void timerCallback() override;

    const Options options;
};

/** The user settings file, as juce::ApplicationProperties would hold it, but opened at
    getSettingsFile: JUCE's class finds its file through getDefaultFile. Without a file the
    settings are kept in memory. */
class SettingsStorage
{
public:
    void open (const juce::PropertiesFile::Options& options);
    /** Null until opened. */
    SettingsFile* getUserSettings() const noexcept { return user.get(); }
    bool saveIfNeeded();
    void closeFiles();

private:
    std::unique_ptr<SettingsFile> user;
};

/** Opens the properties on the options of makeSettingsOptions. A settings file that JUCE could not
    read safely (not a regular file of at most maxSettingsFileSize bytes holding XML that
    OutsideData::parseXml accepts, values included) is first renamed with ".damaged" added, so
    that the program starts with empty settings and the file's contents stay on the disk. */
void setSettingsStorage (SettingsStorage& properties, const juce::String& nameSuffix, const juce::String& fileSuffix);

/** A settings file holds a few short values; anything much larger is not one of them. */
constexpr size_t maxSettingsFileSize = 1 << 20;

/** The maker's folder inside the user's configuration folder; an empty File when that is not known. */
juce::File getSettingsFolder();

} // namespace cmn
