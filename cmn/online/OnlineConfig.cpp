/*
 * Builds the online addresses and the update key from built-in defaults, overridden by any keys
 * present in a properties file. load overlays the file's values and save writes every value back.
 * Lists are stored as text separated by blanks, so a list written by save reads back the same way.
 */
#include "OnlineConfig.h"
#include "WebRequest.h"
#include "cmn/processor/PluginSettings.h"

namespace cmn
{

namespace
{
juce::StringArray splitList (const juce::String& text)
{
    // Tokens are split on spaces, tabs and line ends, with no quote characters, so an address
    // cannot contain a blank.
    auto items = juce::StringArray::fromTokens (text, " \t\r\n", "");
    items.removeEmptyStrings();
    return items;
}

void readText (const juce::PropertiesFile& file, const char* key, juce::String& value)
{
    // A missing key keeps the built-in value, but a key that is present with an empty value
    // replaces it with empty.
    if (file.containsKey (key))
        value = file.getValue (key).trim();
}

void readList (const juce::PropertiesFile& file, const char* key, juce::StringArray& value)
{
    // A present but empty list key leaves the list empty, which turns off every probe site or
    // banner link.
    if (file.containsKey (key))
        value = splitList (file.getValue (key));
}
} // namespace

juce::PropertiesFile::Options OnlineConfig::getSettingsOptions()
{
    return makeSettingsOptions ("_online", ".cfg");
}

OnlineConfig OnlineConfig::load()
{
    OnlineConfig config;
    const auto options = getSettingsOptions();
    const juce::PropertiesFile file (getSettingsFile (options), options);
    readList (file, probeSitesKey, config.probeSites);
    readText (file, updateRootKey, config.updateRoot);
    readText (file, makerSiteKey, config.makerSite);
    readText (file, dealsPathKey, config.dealsPath);
    readList (file, bannerLinksKey, config.bannerLinks);
    readText (file, updatePublicKeyKey, config.updatePublicKey);
    return config;
}

bool OnlineConfig::allowsLoopbackHttp() const
{
    // Every full address is checked. dealsPath is left out because it is only a path on the
    // maker's server.
    juce::StringArray addresses (probeSites);
    addresses.addArray (bannerLinks);
    addresses.addArray ({ updateRoot, makerSite });
    for (const auto& address : addresses)
        if (WebRequest::isAllowedAddress (address, true) && ! WebRequest::isHttpsAddress (address))
            return true;
    return false;
}

bool OnlineConfig::save() const
{
    const auto options = getSettingsOptions();
    SettingsFile file (getSettingsFile (options), options);
    // Lists are joined with single spaces, which splitList takes apart again on load.
    file.setValue (probeSitesKey, probeSites.joinIntoString (" "));
    file.setValue (updateRootKey, updateRoot);
    file.setValue (makerSiteKey, makerSite);
    file.setValue (dealsPathKey, dealsPath);
    file.setValue (bannerLinksKey, bannerLinks.joinIntoString (" "));
    file.setValue (updatePublicKeyKey, updatePublicKey);
    // The result is false when the file could not be written.
    return file.saveIfNeeded();
}

} // namespace cmn
