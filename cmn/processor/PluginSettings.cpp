#include "PluginSettings.h"
#include "OutsideData.h"
#include "PluginProcessor.h"
#include "cmn/platform/FileAccess.h"
#include "cmn/platform/UserFolders.h"

namespace cmn
{

namespace
{
bool canBeReadSafely (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! platform::readRegularFile (file.isSymbolicLink() ? file.getLinkedTarget() : file, maxSettingsFileSize, data))
        return false;
    const auto root = OutsideData::parseXml (data.getData(), data.getSize());
    if (root == nullptr)
        return false;
    // JUCE parses every value as XML once more when it saves, to store those holding XML as
    // elements; text without a "<" it gives up on at once.
    for (const auto* value : root->getChildIterator())
    {
        const auto text = value->getStringAttribute ("val");
        if (text.containsChar ('<') && ! OutsideData::isSafeXmlText (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;
    }
    return true;
}
} // namespace

juce::String sanitiseAppId (const juce::String& appId)
{
    return appId.removeCharacters ("\"#@,;:<>*^|?\\/").replaceCharacter (' ', '_');
}

juce::File getSettingsFolder()
{
    // JUCE would put the folder straight into the home directory; Linux users expect ~/.config.
    const auto base = platform::getUserConfigFolder();
    return base == juce::File() ? juce::File() : base.getChildFile (makerName);
}

juce::File getSettingsFile (const juce::PropertiesFile::Options& options)
{
    // Not isAbsolutePath, which takes "~" as well: File ("~") reads $HOME through JUCE.
    if (! options.folderName.startsWithChar ('/'))
        return {};
    // Named as JUCE's default file is.
    const auto folder = juce::File (options.folderName);
    return options.filenameSuffix.startsWithChar ('.')
               ? folder.getChildFile (options.applicationName).withFileExtension (options.filenameSuffix)
               : folder.getChildFile (options.applicationName + "." + options.filenameSuffix);
}

juce::PropertiesFile::Options makeSettingsOptions (const juce::String& nameSuffix,
                                                   const juce::String& fileSuffix)
{
    juce::PropertiesFile::Options options;
    options.applicationName = sanitiseAppId (PluginProcessor::appIdText) + nameSuffix;
    options.filenameSuffix = fileSuffix.startsWithChar ('.') ? fileSuffix : "." + fileSuffix;
    // An absolute folder name replaces JUCE's home-directory default. Without a folder the
    // settings stay in memory.
    const auto folder = getSettingsFolder();
    options.folderName = folder.getFullPathName();
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = folder == juce::File();
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

void SettingsStorage::open (const juce::PropertiesFile::Options& options)
{
    user = std::make_unique<juce::PropertiesFile> (getSettingsFile (options), options);
}

bool SettingsStorage::saveIfNeeded()
{
    return user == nullptr || user->saveIfNeeded();
}

void SettingsStorage::closeFiles()
{
    user.reset();
}

void setSettingsStorage (SettingsStorage& properties, const juce::String& nameSuffix, const juce::String& fileSuffix)
{
    auto options = makeSettingsOptions (nameSuffix, fileSuffix);
    // JUCE saves by renaming a new file onto the name, which would replace a link (into a dotfiles
    // folder, say) with a plain file: a link to a file of the user's own is saved through.
    if (const auto link = getSettingsFile (options); link.isSymbolicLink())
    {
        const auto target = platform::followLink (link);
        const auto name = juce::File (target.realPath).getFileName();
        const auto stem = name.upToLastOccurrenceOf (".", false, false), extension = name.fromLastOccurrenceOf (".", false, false);
        // The options can only name a file as a name, a dot and an extension, neither empty.
        if (target.type == platform::FolderEntry::Type::file && name.containsChar ('.') && stem.isNotEmpty() && extension.isNotEmpty())
        {
            options.folderName = juce::File (target.realPath).getParentDirectory().getFullPathName();
            options.applicationName = stem;
            options.filenameSuffix = extension;
        }
    }
    const auto file = getSettingsFile (options);
    if (file.existsAsFile() && ! canBeReadSafely (file))
        file.moveFileTo (file.getSiblingFile (file.getFileName() + ".damaged").getNonexistentSibling());
    properties.open (options);
}

} // namespace cmn
