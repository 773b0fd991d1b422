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
    // A save parses every value as XML once more, as JUCE's does, to store those holding XML as
    // elements; text without a "<" JUCE's parser gives up on at once.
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

namespace
{
juce::PropertiesFile::Options withoutJucesSaving (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    return options;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& fileToUse, const Options& optionsToUse)
    : juce::PropertiesFile (fileToUse, withoutJucesSaving (optionsToUse)), options (optionsToUse)
{
    jassert (options.millisecondsBeforeSaving != 0 && options.storageFormat == storeAsXML);
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    // Only stops the timer that a change started: JUCE's own writing is turned off.
    juce::PropertiesFile::save();

    const auto& target = getFile();
    if (options.doNotSave || target == juce::File() || target.isDirectory() || ! target.getParentDirectory().createDirectory())
        return false;

    // As JUCE's PropertiesFile::saveAsXml builds it.
    juce::XmlElement doc ("PROPERTIES");
    const auto& props = getAllProperties();
    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", props.getAllKeys()[i]);
        if (auto childElement = juce::parseXML (props.getAllValues()[i]))
            e->addChildElement (childElement.release());
        else
            e->setAttribute ("val", props.getAllValues()[i]);
    }
    juce::MemoryOutputStream contents;
    doc.writeTo (contents, {});

    const std::unique_ptr<juce::InterProcessLock::ScopedLockType> processLock (
        options.processLock != nullptr ? new juce::InterProcessLock::ScopedLockType (*options.processLock) : nullptr);
    if (processLock != nullptr && ! processLock->isLocked())
        return false;
    if (! platform::writeFileAtomically (target, contents.getData(), contents.getDataSize(), true))
        return false;
    setNeedsToBeSaved (false);
    return true;
}

void SettingsStorage::open (const juce::PropertiesFile::Options& options)
{
    user = std::make_unique<SettingsFile> (getSettingsFile (options), options);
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
    // A save renames a new file onto the name, which would replace a link (into a dotfiles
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
