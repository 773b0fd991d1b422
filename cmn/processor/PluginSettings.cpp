#include "PluginSettings.h"
#include "PluginProcessor.h"

namespace cmn
{

juce::String sanitiseAppId (const juce::String& appId)
{
    return appId.removeCharacters ("\"#@,;:<>*^|?\\/").replaceCharacter (' ', '_');
}

juce::File getSettingsFolder()
{
    // JUCE would put the folder straight into the home directory; Linux users expect ~/.config.
    auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    auto base = juce::File::isAbsolutePath (configHome)
                    ? juce::File (configHome)
                    : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return base.getChildFile (makerName);
}

juce::PropertiesFile::Options makeSettingsOptions (const juce::String& nameSuffix,
                                                   const juce::String& fileSuffix)
{
    juce::PropertiesFile::Options options;
    options.applicationName = sanitiseAppId (PluginProcessor::appIdText) + nameSuffix;
    options.filenameSuffix = fileSuffix.startsWithChar ('.') ? fileSuffix : "." + fileSuffix;
    // An absolute folder name replaces JUCE's home-directory default.
    options.folderName = getSettingsFolder().getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

} // namespace cmn
