// The preset manager's work on preset files: reading, writing, naming, saving, deleting, importing.
#include "PluginPresetDialogs.h"
#include "PluginPresetManager.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/platform/DesktopOpener.h"
#include "cmn/platform/FileAccess.h"
#include "cmn/platform/UserFolders.h"
#include "cmn/processor/PluginProcessor.h"

#include <juce_cryptography/juce_cryptography.h>
#include <cstring>
#include <strings.h>

namespace cmn
{

namespace
{
struct NativePrompts final : PluginPresetManager::Prompts
{
    bool confirm (const juce::String& title, const juce::String& message) override
    {
        return juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message,
                                                        nullptr, nullptr);
    }
    void warn (const juce::String& title, const juce::String& message) override
    {
        juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message, nullptr);
    }
};

PluginPresetManager::Prompts* substitutePrompts = nullptr;

PluginPresetManager::Prompts& prompts()
{
    static NativePrompts native;
    return substitutePrompts != nullptr ? *substitutePrompts : native;
}

/** The wait cursor while something slow runs; nested sections show it once. */
struct ScopedBusyCursor
{
    ScopedBusyCursor()
    {
        if (depth++ == 0)
            juce::MouseCursor::showWaitCursor();
    }
    ~ScopedBusyCursor()
    {
        if (--depth == 0)
            juce::MouseCursor::hideWaitCursor();
    }
    static inline int depth = 0;
};

juce::MemoryBlock toFileContents (const juce::XmlElement& element)
{
    juce::MemoryOutputStream out;
    element.writeTo (out, {});
    return out.getMemoryBlock();
}

bool writeContents (const juce::XmlElement& element, const juce::File& file, bool replaceExisting)
{
    const auto contents = toFileContents (element);
    return platform::writeFileAtomically (file, contents.getData(), contents.getSize(), replaceExisting);
}

bool hasExtension (const juce::String& path, const juce::String& extension)
{
    // The extension as the file name gives it: from the last dot after the last separator.
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    return name.contains (".") && name.fromLastOccurrenceOf (".", true, false).equalsIgnoreCase (extension);
}

const char* const writeErrorTitle = "Write error!";
} // namespace

juce::File getPresetRootFolder()
{
    const auto documents = platform::getUserDocumentsFolder();
    if (documents == juce::File())
        return {};
    return documents.getChildFile (sanitiseAppId (makerName) + "/Plugin_Presets/"
                                   + sanitiseAppId (PluginProcessor::appIdText));
}

void PluginPresetManager::setPrompts (Prompts* newPrompts)
{
    substitutePrompts = newPrompts;
}

void PluginPresetManager::showWriteError (const juce::File& file)
{
    prompts().warn (writeErrorTitle, "Unable to write file '" + file.getFileName() + "'");
}

void PluginPresetManager::showNoPresetFolder()
{
    prompts().warn (writeErrorTitle, "Unable to write the preset: no documents folder is known for this user, "
                                     "so there is no preset folder.");
}

//==============================================================================
juce::XmlElement PluginPresetManager::createPresetXml (const juce::String& uid, const juce::String& name)
{
    juce::XmlElement element (PluginProcessor::appIdText);
    element.setAttribute ("uid", uid);
    element.setAttribute ("preset_name", name);
    processor.writePresetValues (element, name);
    return element;
}

bool PluginPresetManager::loadPresetXml (const juce::File& file, juce::XmlElement& target)
{
    juce::MemoryBlock data;
    if (! platform::readRegularFile (file, maxPresetFileSize, data))
        return false;

    auto* start = static_cast<const char*> (data.getData());
    auto size = data.getSize();
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (start))
    {
        start += 3;
        size -= 3;
    }
    if (std::memchr (start, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (start, (int) size))
        return false;

    // A document type can make the parser read other files or expand entities without end;
    // parsing from a string gives it nothing else to read.
    const auto* end = start + size;
    for (auto* p = start; (p = static_cast<const char*> (memmem (p, (size_t) (end - p), "<!", 2))) != nullptr; p += 2)
        if ((end - p >= 9 && strncasecmp (p + 2, "DOCTYPE", 7) == 0) || (end - p >= 8 && strncasecmp (p + 2, "ENTITY", 6) == 0))
            return false;
    const juce::String text (juce::CharPointer_UTF8 (start), size);
    // JUCE's parser takes a cut-off root element without complaint.
    if (! text.trimEnd().endsWithChar ('>'))
        return false;
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return false;
    target = *root;
    return true;
}

bool PluginPresetManager::writePresetFile (juce::XmlElement& element, const juce::File& file, bool silent)
{
    auto fail = [&]
    {
        if (! silent)
            showWriteError (file);
        return false;
    };

    if (! file.getFullPathName().startsWithChar ('/'))
        return fail();

    const bool exists = file.exists() || file.isSymbolicLink();
    if (exists)
    {
        if (silent)
            return false;
        if (! prompts().confirm ("'" + file.getFileName() + "'already exists. Do you want to replace it?",
                                 "A file or folder with the same name already exists. "
                                 "Replacing it will overwrite its current contents."))
            return false;
        juce::XmlElement existing ("preset");
        loadPresetXml (file, existing);
        element.setAttribute ("uid", existing.getStringAttribute ("uid"));
    }

    if (! file.getParentDirectory().createDirectory().wasOk() || ! writeContents (element, file, exists))
        return fail();
    return true;
}

bool PluginPresetManager::replacePresetFile (const juce::XmlElement& element, const juce::File& file)
{
    return writeContents (element, file, true);
}

juce::String PluginPresetManager::makePresetUid (const juce::String& text, const juce::String& salt)
{
    juce::MemoryBlock bytes;
    bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    bytes.append (salt.toRawUTF8(), salt.getNumBytesAsUTF8());
    const auto hex = juce::MD5 (bytes).toHexString().toUpperCase();
    return "{" + hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-"
         + hex.substring (16, 20) + "-" + hex.substring (20) + "}";
}

juce::File PluginPresetManager::makeNewPresetFile (const juce::File& folder, const juce::String& presetName,
                                                   const juce::String& extension)
{
    if (! folder.getFullPathName().startsWithChar ('/'))
        return {};

    auto prefix = juce::File::createLegalFileName (presetName);
    // Legal on Linux, but they break every listing that shows the name; a leading dot hides the file.
    juce::String visible;
    for (auto c : prefix)
        if (c >= 0x20 && c != 0x7f)
            visible += c;
    prefix = visible.trimCharactersAtStart (". ").trimEnd();

    // File names hold at most 255 bytes: leave room for the extension and a number in brackets.
    const auto maxBytes = 255 - (int) extension.getNumBytesAsUTF8() - 16;
    while ((int) prefix.getNumBytesAsUTF8() > maxBytes)
        prefix = prefix.dropLastCharacters (1);
    prefix = prefix.trimEnd();
    if (prefix.isEmpty())
        prefix = "Preset";

    return folder.getNonexistentChildFile (prefix, extension, true);
}

//==============================================================================
bool PluginPresetManager::presetNameExists (const juce::String& name) const
{
    return findItem ([&name] (const juce::XmlElement& e)
                     { return e.hasAttribute ("preset_name") && e.getStringAttribute ("preset_name").equalsIgnoreCase (name); })
        != nullptr;
}

juce::String PluginPresetManager::makeUniquePresetName (const juce::String& name) const
{
    return makeUniqueName (name, {});
}

juce::String PluginPresetManager::makeUniqueName (const juce::String& name, const juce::StringArray& alsoTaken) const
{
    auto taken = [&] (const juce::String& candidate)
    { return presetNameExists (candidate) || alsoTaken.contains (candidate, true); };

    auto candidate = name.isEmpty() ? juce::String ("My Preset") : name;
    if (! taken (candidate))
        return candidate;

    auto base = candidate;
    juce::int64 number = 0;
    if (base.trim().endsWithChar (')'))
    {
        const auto open = base.lastIndexOfChar ('('), close = base.lastIndexOfChar (')');
        const auto digits = base.substring (open + 1, close);
        // A bracket at the very start is part of the name, not a number.
        if (open > 0 && open < close && digits.containsOnly ("0123456789") && digits.length() <= 18)
        {
            number = digits.getLargeIntValue();
            base = base.substring (0, open);
        }
    }

    do
        candidate = base + "(" + juce::String (++number) + ")";
    while (taken (candidate));
    return candidate;
}

void PluginPresetManager::showSavePresetAsDialog (juce::ModalComponentManager::Callback* afterSaveCallback)
{
    std::unique_ptr<juce::ModalComponentManager::Callback> callback (afterSaveCallback);
    auto* editor = getEditor();
    if (editor == nullptr)
        return;

    PresetInfo current;
    const auto name = findPresetByUid (processor.getCurrentPresetUid(), current) ? current.name : juce::String ("My preset");
    FullClientDialog::show (editor, "Save Preset As",
                            new AskUserAboutPresetName (*this, makeUniquePresetName (name), callback.release()), true,
                            true, 0.25f);
}

bool PluginPresetManager::saveAsNewPreset (const juce::String& name)
{
    const auto unique = makeUniquePresetName (name);
    if (! presetFolderIsKnown())
    {
        showNoPresetFolder();
        return false;
    }

    const auto userFolder = getUserFolder();
    userFolder.createDirectory();
    const auto file = makeNewPresetFile (userFolder, unique, processor.getPresetExtension());
    // A "User" folder linked to somewhere else is not written through.
    if (! platform::isPlainFileInside (file, presetRootFolder))
    {
        showWriteError (file);
        return false;
    }

    auto element = createPresetXml (makePresetUid (file.getFullPathName()), unique);
    if (! writePresetFile (element, file, false))
        return false;

    setCurrentPreset (element.getStringAttribute ("uid"));
    rebuildPresetList();
    return true;
}

bool PluginPresetManager::saveCurrentPreset()
{
    const ScopedBusyCursor busy;

    PresetInfo current;
    // The default preset has no file to save to.
    if (! findPresetByUid (processor.getCurrentPresetUid(), current) || current.file == juce::File())
        return false;

    const auto element = createPresetXml (current.uid, current.name);
    if (! platform::isPlainFileInside (current.file, presetRootFolder) || ! replacePresetFile (element, current.file))
    {
        showWriteError (current.file);
        return false;
    }

    setCurrentPreset (current.uid);
    changeCheckPending = true;
    triggerAsyncUpdate();
    return true;
}

void PluginPresetManager::showDeletePresetDialog()
{
    PresetInfo current;
    auto* editor = getEditor();
    if (editor != nullptr && findPresetByUid (processor.getCurrentPresetUid(), current))
        FullClientDialog::show (editor, "Delete Preset", new AskUserAboutDelete (*this, current.uid), true, true, 0.25f);
}

bool PluginPresetManager::deletePreset (const juce::String& uid)
{
    PresetInfo preset;
    if (! findPresetByUid (uid, preset) || ! preset.isUser)
        return false;

    // Only a plain file inside the preset folder: a link is never followed out of it.
    if (! platform::isPlainFileInside (preset.file, presetRootFolder) || ! preset.file.deleteFile()
        || preset.file.exists())
    {
        prompts().warn ("Delete error!", "Unable to delete file '" + preset.file.getFileName() + "'");
        return false;
    }

    loadPreset (preset.itemId < itemCount ? preset.itemId + 1 : preset.itemId - 1);
    rebuildPresetList();
    return true;
}

bool PluginPresetManager::isInterestedInPresetFiles (const juce::StringArray& files) const
{
    const auto extension = processor.getPresetExtension();
    for (const auto& path : files)
        if (hasExtension (path, extension))
            return true;
    return false;
}

bool PluginPresetManager::assignFreeUid (juce::XmlElement& element, const juce::File& file,
                                         const juce::StringArray& alsoTaken) const
{
    auto taken = [&] (const juce::String& uid)
    {
        PresetInfo listed;
        return uid.isEmpty() || findPresetByUid (uid, listed) || alsoTaken.contains (uid);
    };

    // The uid made from the new path can itself be listed (a preset once saved there was renamed
    // since), so further ones come from numbered texts, a bounded number of them.
    auto uid = element.getStringAttribute ("uid");
    for (int attempt = 0; taken (uid); ++attempt)
    {
        if (attempt == 100)
            return false;
        const auto path = file.getFullPathName();
        uid = makePresetUid (attempt == 0 ? path : path + "#" + juce::String (attempt));
    }
    element.setAttribute ("uid", uid);
    return true;
}

void PluginPresetManager::importPresetFiles (const juce::StringArray& files)
{
    if (! isInterestedInPresetFiles (files))
        return;
    if (! presetFolderIsKnown())
    {
        showNoPresetFolder();
        return;
    }

    const auto extension = processor.getPresetExtension();
    const auto userFolder = getUserFolder();
    juce::StringArray namesWritten, uidsWritten;
    juce::File lastWritten;

    for (const auto& path : files)
    {
        if (! hasExtension (path, extension) || ! juce::File::isAbsolutePath (path))
            continue;

        // Files that cannot be read safely or do not parse are skipped; nothing else of them is used.
        juce::XmlElement element ("preset");
        if (! loadPresetXml (juce::File (path), element))
            continue;

        const auto name = element.hasAttribute ("preset_name") ? element.getStringAttribute ("preset_name")
                                                                : juce::String ("dropped_preset");
        element.setAttribute ("preset_name", makeUniqueName (name, namesWritten));

        userFolder.createDirectory();
        const auto file = makeNewPresetFile (userFolder, element.getStringAttribute ("preset_name"), extension);
        if (! platform::isPlainFileInside (file, presetRootFolder) || ! assignFreeUid (element, file, uidsWritten)
            || ! writePresetFile (element, file, true))
            continue;

        lastWritten = file;
        namesWritten.add (element.getStringAttribute ("preset_name"));
        uidsWritten.add (element.getStringAttribute ("uid"));
    }

    if (! lastWritten.existsAsFile())
        return;
    rebuildPresetList();
    PresetInfo written;
    if (findPresetByFile (lastWritten, written))
        selectPreset (written.itemId);
}

bool PluginPresetManager::openPresetFolder()
{
    if (! presetFolderIsKnown())
    {
        prompts().warn ("Preset folder", "Unable to open the preset folder: no documents folder is known for this user, "
                                         "so there is no preset folder.");
        return false;
    }
    if (! createPresetFolder() || ! presetRootFolder.isDirectory()
        || ! platform::openWithDesktop (presetRootFolder.getFullPathName()))
    {
        prompts().warn ("Preset folder", "Unable to open the preset folder '" + presetRootFolder.getFullPathName() + "'");
        return false;
    }
    return true;
}

} // namespace cmn
