// The preset manager's work on preset files: reading, writing, naming, saving, deleting, importing.
#include "PluginPresetDialogs.h"
#include "PluginPresetManager.h"
#include "PresetNames.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/platform/DesktopOpener.h"
#include "cmn/platform/FileAccess.h"
#include "cmn/platform/UserFolders.h"
#include "cmn/processor/OutsideData.h"
#include "cmn/processor/PluginProcessor.h"

#include <juce_cryptography/juce_cryptography.h>

#include <string_view>
#include <sys/stat.h>

namespace cmn
{

namespace
{
// The prompts used when no substitute is set: blocking native message boxes with a warning icon.
struct NativePrompts final : PluginPresetManager::Prompts
{
    bool confirm (const juce::String& title, const juce::String& message) override
    {
        // With no associated component and no callback, the box blocks until the user answers; the
        // return value is true when OK was pressed.
        return juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message,
                                                        nullptr, nullptr);
    }
    void warn (const juce::String& title, const juce::String& message) override
    {
        juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message, nullptr);
    }
};

// Set by setPrompts and not owned, so the caller keeps it alive while it is set; null means the
// native boxes are used.
PluginPresetManager::Prompts* substitutePrompts = nullptr;

// Every message box of the preset files goes through here, so a substitute set by setPrompts
// catches them all.
PluginPresetManager::Prompts& prompts()
{
    // Built on first use and kept for the program's lifetime.
    static NativePrompts native;
    return substitutePrompts != nullptr ? *substitutePrompts : native;
}

/** The wait cursor while something slow runs; nested sections show it once. */
struct ScopedBusyCursor
{
    // Only the outermost section shows the cursor: with two nested sections, depth goes 0→1
    // (shown), then 1→2 (nothing).
    ScopedBusyCursor()
    {
        if (depth++ == 0)
            juce::MouseCursor::showWaitCursor();
    }
    ~ScopedBusyCursor()
    {
        // The cursor is hidden only when the last open section ends.
        if (--depth == 0)
            juce::MouseCursor::hideWaitCursor();
    }
    // A single counter shared by every section.
    static inline int depth = 0;
};

// Serialises the element with the default text format, which is the exact text a preset file
// holds.
juce::MemoryBlock toFileContents (const juce::XmlElement& element)
{
    juce::MemoryOutputStream out;
    element.writeTo (out, {});
    return out.getMemoryBlock();
}

/** Writes the element to the file; why it could not, or empty when it was written. */
juce::String writeContents (const juce::XmlElement& element, const juce::File& file, bool replaceExisting)
{
    // The size check runs on the serialised bytes, because readPresetXml measures the same bytes
    // when the file is read back.
    const auto contents = toFileContents (element);
    // What is written must read back.
    if (contents.getSize() > PluginPresetManager::maxPresetFileSize)
        return "the preset is too large";
    int error = 0;
    // The error code is filled in only on failure and is then turned into words for the message.
    if (platform::writeFileAtomically (file, contents.getData(), contents.getSize(), replaceExisting, &error))
        return {};
    return platform::describeFileError (error, file.getParentDirectory(), file);
}

// Only '/' separates folders. For example, with extension ".ext", "/tmp/a.b/Bass.EXT" matches
// because the case is ignored, while "/tmp/a.b/Bass" does not, since its own name has no dot.
bool hasExtension (const juce::String& path, const juce::String& extension)
{
    // The extension as the file name gives it: from the last dot after the last separator.
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    return name.contains (".") && name.fromLastOccurrenceOf (".", true, false).equalsIgnoreCase (extension);
}

// Shared by every failure to write a preset, so that they all read alike.
const char* const writeErrorTitle = "Write error!";

/** Why the link does not lead to the kind of entry wanted, to follow its name in a message; empty
    when it does. */
juce::String whyLinkIsRefused (const platform::LinkTarget& target, platform::FolderEntry::Type wanted)
{
    // A link whose target is the wanted kind of entry is accepted.
    if (target.type == wanted)
        return {};
    // The platform's own reason, such as a link that cannot be followed, takes precedence over the
    // kind of entry.
    if (target.refusal.isNotEmpty())
        return "is a link that " + target.refusal;
    return wanted == platform::FolderEntry::Type::folder ? "is a link to a file" : "is a link to a folder";
}
} // namespace

// Both parts of the name are sanitised before they become folder names.
juce::File getPresetRootFolder()
{
    const auto documents = platform::getUserDocumentsFolder();
    // Without a documents folder the result stays empty, so that no relative folder stands in for
    // it.
    if (documents == juce::File())
        return {};
    return documents.getChildFile (sanitiseAppId (makerName) + "/Plugin_Presets/"
                                   + sanitiseAppId (PluginProcessor::appIdText));
}

void PluginPresetManager::setPrompts (Prompts* newPrompts)
{
    substitutePrompts = newPrompts;
}

// The reason follows a colon only when one is given; otherwise the message names just the file.
void PluginPresetManager::showWriteError (const juce::File& file, const juce::String& reason)
{
    prompts().warn (writeErrorTitle, "Unable to write file '" + file.getFileName() + "'"
                                         + (reason.isEmpty() ? juce::String() : ": " + reason));
}

void PluginPresetManager::showReadError (const juce::File& file, const juce::String& reason)
{
    // Read errors always carry a reason, from readPresetXml or readListedFile.
    prompts().warn ("Read error!", "Unable to read file '" + file.getFileName() + "': " + reason);
}

void PluginPresetManager::showNoPresetFolder()
{
    prompts().warn (writeErrorTitle, "Unable to write the preset: no documents folder is known for this user, "
                                     "so there is no preset folder.");
}

//==============================================================================
juce::XmlElement PluginPresetManager::createPresetXml (const juce::String& uid, const juce::String& name)
{
    // The root tag is the app id. The uid and name are set before the processor adds its values
    // under them.
    juce::XmlElement element (PluginProcessor::appIdText);
    element.setAttribute ("uid", uid);
    element.setAttribute ("preset_name", name);
    processor.writePresetValues (element, name);
    return element;
}

bool PluginPresetManager::loadPresetXml (const juce::File& file, juce::XmlElement& target)
{
    // The reason is dropped here; callers that need it call readPresetXml.
    return readPresetXml (file, target).isEmpty();
}

juce::String PluginPresetManager::readPresetXml (const juce::File& file, juce::XmlElement& target)
{
    juce::MemoryBlock data;
    // The read refuses links, other non-regular files and files over the limit. lstat, which does
    // not follow links, is used only to tell which of these applied.
    if (! platform::readRegularFile (file, maxPresetFileSize, data))
    {
        struct stat info {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return "it cannot be read";
        if (S_ISLNK (info.st_mode))
            return "it is a symbolic link";
        if (! S_ISREG (info.st_mode))
            return "it is not a regular file";
        // Compared as unsigned 64-bit, so a large st_size is never cut short. For example, 70000
        // bytes is over the 65536-byte limit and gives "larger than 64 KB".
        if ((unsigned long long) info.st_size > maxPresetFileSize)
            return "it is larger than " + juce::String (maxPresetFileSize / 1024) + " KB";
        // The entry is a small regular file but could not be read, for instance because of its
        // permissions.
        return "it cannot be read";
    }

    const std::string_view text (static_cast<const char*> (data.getData()), data.getSize());
    // A file that is empty or holds only blanks and line breaks is reported as empty, not as
    // broken XML.
    if (text.find_first_not_of (" \t\r\n") == std::string_view::npos)
        return "it is empty";
    // A NUL byte or invalid UTF-8 anywhere refuses the whole file.
    if (text.find ('\0') != std::string_view::npos || ! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
        return "it is not UTF-8 text";
    // The search is textual, so these words anywhere in the file, even inside a comment, refuse it
    // before any parsing.
    if (text.find ("<!DOCTYPE") != std::string_view::npos || text.find ("<!ENTITY") != std::string_view::npos)
        return "it declares a document type or entities";
    auto root = OutsideData::parseXml (data.getData(), data.getSize());
    if (root == nullptr)
        return "it is not well-formed XML (cut short or damaged)";
    // The target is changed only here; every earlier return leaves it as the caller passed it.
    target = *root;
    return {};
}

juce::String PluginPresetManager::limitPresetName (const juce::String& name)
{
    // The cut counts characters, not bytes: a 1200-character name keeps its first 1000 characters,
    // and shorter names come back unchanged.
    return name.substring (0, maxPresetNameLength);
}

bool PluginPresetManager::writePresetFile (juce::XmlElement& element, const juce::File& file, bool silent)
{
    // Returns false on every path, so the caller can return its result directly.
    auto fail = [&] (const juce::String& reason)
    {
        if (! silent)
            showWriteError (file, reason);
        return false;
    };

    // An empty File, or a path that is not absolute, has no leading '/', so nothing is written
    // relative to the working folder.
    if (! file.getFullPathName().startsWithChar ('/'))
        return fail ("it has no place on the disk");

    // A dangling link counts as existing too, so it is never replaced without the question.
    const bool exists = file.exists() || file.isSymbolicLink();
    if (exists)
    {
        // Silent writers, such as the import, never replace anything.
        if (silent)
            return false;
        if (! prompts().confirm ("'" + file.getFileName() + "'already exists. Do you want to replace it?",
                                 "A file or folder with the same name already exists. "
                                 "Replacing it will overwrite its current contents."))
            return false;
        // The replaced file's uid carries over into the new contents. When the old file does not
        // read as a preset, the uid attribute becomes empty.
        juce::XmlElement existing ("preset");
        loadPresetXml (file, existing);
        element.setAttribute ("uid", existing.getStringAttribute ("uid"));
    }

    // Missing parent folders are made first, because the write itself does not make them.
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return fail ("the folder cannot be made (" + made.getErrorMessage() + ")");
    // The replace flag is true only when a file was there and the user agreed to replace it.
    const auto reason = writeContents (element, file, exists);
    // On failure, fail warns unless silent and yields false.
    return reason.isEmpty() || fail (reason);
}

bool PluginPresetManager::replacePresetFile (const juce::XmlElement& element, const juce::File& file, juce::String* whyNot)
{
    // Always in replace mode, with neither a question nor a path check: the callers check the path
    // first.
    const auto reason = writeContents (element, file, true);
    if (whyNot != nullptr)
        *whyNot = reason;
    return reason.isEmpty();
}

juce::String PluginPresetManager::makePresetUid (const juce::String& text, const juce::String& salt)
{
    juce::MemoryBlock bytes;
    // The UTF-8 bytes of the text come directly before those of the salt, so the same text always
    // gives the same uid.
    bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    bytes.append (salt.toRawUTF8(), salt.getNumBytesAsUTF8());
    const auto hex = juce::MD5 (bytes).toHexString().toUpperCase();
    // The 32 upper-case hex digits are grouped 8-4-4-4-12 between braces.
    return "{" + hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-"
         + hex.substring (16, 20) + "-" + hex.substring (20) + "}";
}

juce::File PluginPresetManager::makeNewPresetFile (const juce::File& folder, const juce::String& presetName,
                                                   const juce::String& extension)
{
    // A relative or empty folder gives an empty File, which writePresetFile and checkPresetPath
    // both refuse.
    if (! folder.getFullPathName().startsWithChar ('/'))
        return {};
    // When "Bass" plus the extension is taken, the next free name with a number in brackets is
    // used.
    return folder.getNonexistentChildFile (makePresetFileStem (presetName, extension), extension, true);
}

juce::String PluginPresetManager::makePresetFileStem (const juce::String& presetName, const juce::String& extension)
{
    // createLegalFileName drops the characters that file names may not hold.
    auto prefix = juce::File::createLegalFileName (presetName);
    // Legal on Linux, but they break every listing that shows the name; a leading dot hides the file.
    juce::String visible;
    // Control characters (below 0x20, and DEL) are removed.
    for (auto c : prefix)
        if (c >= 0x20 && c != 0x7f)
            visible += c;
    // "..Hidden " becomes "Hidden", so the file stays visible in listings.
    prefix = visible.trimCharactersAtStart (". ").trimEnd();

    // File names hold at most 255 bytes: leave room for the extension and a number in brackets.
    const auto maxBytes = 255 - (int) extension.getNumBytesAsUTF8() - 16;
    // Whole characters are dropped, so a multi-byte character is never split.
    while ((int) prefix.getNumBytesAsUTF8() > maxBytes)
        prefix = prefix.dropLastCharacters (1);
    // Cutting may leave a blank at the end, so the end is trimmed again.
    prefix = prefix.trimEnd();
    // A name that leaves nothing, such as "...", gives "Preset".
    return prefix.isEmpty() ? juce::String ("Preset") : prefix;
}

//==============================================================================
bool PluginPresetManager::presetNameExists (const juce::String& name) const
{
    // Names that look the same are the same: composed or not, with blanks around them or not.
    const auto wanted = normalisePresetName (name);
    // The comparison ignores case. Items without a preset_name, such as folders, never match.
    return findItem ([&wanted] (const juce::XmlElement& e)
                     {
                         return e.hasAttribute ("preset_name")
                             && normalisePresetName (e.getStringAttribute ("preset_name")).equalsIgnoreCase (wanted);
                     })
        != nullptr;
}

juce::String PluginPresetManager::makeUniquePresetName (const juce::String& name) const
{
    return makeUniqueName (name, {});
}

juce::String PluginPresetManager::makeUniqueName (const juce::String& name, const juce::StringArray& alsoTaken) const
{
    // Names passed in alsoTaken are compared ignoring case but are not normalised.
    auto taken = [&] (const juce::String& candidate)
    { return presetNameExists (candidate) || alsoTaken.contains (candidate, true); };

    // A name that is empty after normalising becomes "My Preset".
    auto candidate = normalisePresetName (name);
    if (candidate.isEmpty())
        candidate = "My Preset";
    if (! taken (candidate))
        return candidate;

    auto base = candidate;
    juce::int64 number = 0;
    // A name ending in a bracketed number goes on from that number: when "Lead (3)" is taken, base
    // becomes "Lead " with number 3, and the first candidate is "Lead (4)".
    if (base.trim().endsWithChar (')'))
    {
        const auto open = base.lastIndexOfChar ('('), close = base.lastIndexOfChar (')');
        const auto digits = base.substring (open + 1, close);
        // A bracket at the very start is part of the name, not a number.
        if (open > 0 && open < close && digits.containsOnly ("0123456789") && digits.length() <= 18)
        {
            // At most 18 digits, so the value fits in an int64 and the increment below cannot
            // overflow.
            number = digits.getLargeIntValue();
            base = base.substring (0, open);
        }
    }

    // Without a number, "Pad" tries "Pad(1)", "Pad(2)" and so on, with no blank before the
    // bracket.
    do
        candidate = base + "(" + juce::String (++number) + ")";
    while (taken (candidate));
    return candidate;
}

void PluginPresetManager::showSavePresetAsDialog (juce::ModalComponentManager::Callback* afterSaveCallback)
{
    // Held here so that the callback is deleted when there is no editor; otherwise the dialog
    // takes it over.
    std::unique_ptr<juce::ModalComponentManager::Callback> callback (afterSaveCallback);
    auto* editor = getEditor();
    if (editor == nullptr)
        return;

    const auto* current = currentItem();
    // Without a current preset, the suggestion starts from "My preset" and is then made unique.
    const auto name = current != nullptr ? current->getStringAttribute ("preset_name") : juce::String ("My preset");
    FullClientDialog::show (editor, "Save Preset As",
                            new AskUserAboutPresetName (*this, makeUniquePresetName (name), callback.release()), true,
                            true, 0.25f);
}

bool PluginPresetManager::saveAsNewPreset (const juce::String& name)
{
    // Another instance may have saved presets since the list was read: their names are taken too.
    rebuildPresetList();
    const auto unique = makeUniquePresetName (limitPresetName (name));
    if (! presetFolderIsKnown())
    {
        showNoPresetFolder();
        return false;
    }

    const auto userFolder = getUserFolder();
    // The result is not checked: a folder that cannot be made shows up in the path check or the
    // write.
    userFolder.createDirectory();
    const auto file = makeNewPresetFile (userFolder, unique, processor.getPresetExtension());
    if (const auto refusal = checkPresetPath (file); refusal.isNotEmpty())
    {
        showWriteError (file, refusal);
        return false;
    }

    // The uid is empty, and an empty uid counts as taken, so assignFreeUid makes one from the
    // file's path.
    auto element = createPresetXml ({}, unique);
    // No message is shown when no free uid is found; writePresetFile warns about its own failures.
    if (! assignFreeUid (element, file, {}) || ! writePresetFile (element, file, false))
        return false;

    // The uid becomes current before the rebuild, so the rebuilt list selects the new file; the
    // owner record then ties the uid to it.
    setCurrentPreset (element.getStringAttribute ("uid"));
    rebuildPresetList();
    rememberUidOwner (element.getStringAttribute ("uid"), file);
    return true;
}

bool PluginPresetManager::saveCurrentPreset()
{
    // Rebuilding the list and writing can take a while.
    const ScopedBusyCursor busy;

    PresetInfo current;
    // The default preset has no file to save to.
    const auto uid = processor.getCurrentPresetUid();
    if (! findPresetByUid (uid, current) || current.file == juce::File())
        return false;

    auto refusal = checkPresetPath (current.file);
    // Another program may have renamed, removed or replaced the file since the list was read:
    // the preset is the file that holds its uid now. A preset put in its place is left alone, and
    // the user's preset stays current with its edits.
    if (refusal.isEmpty() && ! isStillTheListedFile (uid))
    {
        // A copy, because the rebuild replaces the items and this pointer would then dangle. Item
        // ids start at 1, hence the -1.
        const juce::XmlElement listed (*items[(size_t) current.itemId - 1]);
        rebuildPresetList();
        // After the rebuild the uid may be found at a new path, when the file was renamed or
        // moved.
        if (! findPresetByUid (uid, current) || current.file == juce::File())
        {
            juce::XmlElement content ("preset");
            // readListedFile says what the old path holds now. When it still holds this preset
            // unchanged, the generic reason is used.
            auto why = readListedFile (listed, content);
            if (why.isEmpty())
                why = "another program moved or deleted it";
            showWriteError (PresetInfo::fromXml (listed).file, why + "; save the preset as a new one instead");
            return false;
        }
        // The file the uid moved to must pass the same check as the old one.
        refusal = checkPresetPath (current.file);
    }

    const auto element = createPresetXml (current.uid, current.name);
    // A linked preset is saved where the link leads, and the link stays.
    const auto target = current.file.isSymbolicLink() ? juce::File (platform::realPath (current.file)) : current.file;
    // Starts as the refusal, so the message gives the refusal when the path was refused, and
    // otherwise why the replace failed.
    juce::String whyNot = refusal;
    if (refusal.isNotEmpty() || ! replacePresetFile (element, target, &whyNot))
    {
        showWriteError (current.file, whyNot);
        return false;
    }

    // The file is recorded as the listed one and the owner of the uid, so the next scan does not
    // treat it as changed by someone else.
    fileWasWritten (current.uid, current.file);
    setCurrentPreset (current.uid);
    // The flag is set before the update is triggered, so the asynchronous pass checks the change
    // mark again against the file just written.
    changeCheckPending = true;
    triggerAsyncUpdate();
    return true;
}

void PluginPresetManager::showDeletePresetDialog()
{
    PresetInfo current;
    auto* editor = getEditor();
    // Nothing opens without an editor, or when the current uid is not listed, as with the default
    // preset.
    if (editor != nullptr && findPresetByUid (processor.getCurrentPresetUid(), current))
        FullClientDialog::show (editor, "Delete Preset", new AskUserAboutDelete (*this, current.uid), true, true, 0.25f);
}

bool PluginPresetManager::deletePreset (const juce::String& uid)
{
    PresetInfo preset;
    // Only presets from the user folder can be deleted.
    if (! findPresetByUid (uid, preset) || ! preset.isUser)
        return false;

    // Another program may have renamed the file, or put another preset in its place, since the
    // list was read or while the question was open: nothing is deleted then, and the list shows
    // the folder as it is now.
    juce::XmlElement content ("preset");
    // A non-empty reason means the path no longer holds the listed preset, so the file stays where
    // it is.
    if (auto why = readListedFile (*items[(size_t) preset.itemId - 1], content); why.isNotEmpty())
    {
        rebuildPresetList();
        PresetInfo moved;
        // When the rebuilt list finds the uid elsewhere, the message says where, relative to the
        // preset folder.
        if (findPresetByUid (uid, moved) && moved.file != preset.file && moved.file != juce::File())
            why = "another program moved it to '" + moved.file.getRelativePathFrom (presetRootFolder) + "'";
        prompts().warn ("Delete error!", "Unable to delete file '" + preset.file.getFileName() + "': " + why);
        return false;
    }

    // A link is not deleted: the preset it leads to lives elsewhere and stays listed through it.
    auto refusal = checkPresetPath (preset.file);
    if (refusal.isEmpty() && preset.file.isSymbolicLink())
        refusal = "it is a symbolic link to '" + platform::realPath (preset.file) + "'";
    // A non-zero error code from the removal is turned into words.
    if (refusal.isEmpty())
        if (const auto error = platform::removeFile (preset.file); error != 0)
            refusal = platform::describeFileError (error, preset.file.getParentDirectory());
    if (refusal.isNotEmpty())
    {
        prompts().warn ("Delete error!", "Unable to delete file '" + preset.file.getFileName() + "': " + refusal);
        return false;
    }

    // The neighbour is loaded while the old item ids still hold: the next item, or the previous
    // one when the last was deleted. With five items, deleting 3 loads 4 and deleting 5 loads 4.
    loadPreset (preset.itemId < itemCount ? preset.itemId + 1 : preset.itemId - 1);
    rebuildPresetList();
    return true;
}

bool PluginPresetManager::isInterestedInPresetFiles (const juce::StringArray& files) const
{
    const auto extension = processor.getPresetExtension();
    // A single matching path is enough for a drop to be offered.
    for (const auto& path : files)
        if (hasExtension (path, extension))
            return true;
    return false;
}

juce::String PluginPresetManager::makeFreeUid (const juce::String& path,
                                              const std::function<bool (const juce::String&)>& isTaken)
{
    // The first attempt hashes the path itself, then "path#1" up to "path#99": 100 tries, then an
    // empty result.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto uid = makePresetUid (attempt == 0 ? path : path + "#" + juce::String (attempt));
        if (! isTaken (uid))
            return uid;
    }
    return {};
}

bool PluginPresetManager::assignFreeUid (juce::XmlElement& element, const juce::File& file,
                                         const juce::StringArray& alsoTaken) const
{
    // An empty uid counts as taken, so an element without a uid always gets a new one.
    auto taken = [&] (const juce::String& uid)
    {
        PresetInfo listed;
        return uid.isEmpty() || findPresetByUid (uid, listed) || alsoTaken.contains (uid);
    };

    auto uid = element.getStringAttribute ("uid");
    // An element whose own uid is still free keeps it.
    if (taken (uid))
        uid = makeFreeUid (file.getFullPathName(), taken);
    if (uid.isEmpty())
        return false;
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
    // The list is not rebuilt during the loop, so the names and uids written so far in this import
    // are passed on as taken.
    juce::StringArray namesWritten, uidsWritten, skipped;
    juce::File lastWritten;

    for (const auto& path : files)
    {
        auto skip = [&skipped, &path] (const juce::String& reason)
        { skipped.add ("'" + path.fromLastOccurrenceOf ("/", false, false) + "': " + reason); };

        // Only absolute paths are used, so a relative path never resolves against the working
        // folder.
        if (! hasExtension (path, extension) || ! juce::File::isAbsolutePath (path))
        {
            skip ("it is not a preset file");
            continue;
        }

        // Files that cannot be read safely or do not parse are skipped; nothing else of them is used.
        juce::File source (path);
        if (source.isSymbolicLink())
        {
            // A link is followed once; only a link that leads to a file is read, and then from the
            // real path.
            const auto target = platform::followLink (source);
            if (const auto why = whyLinkIsRefused (target, platform::FolderEntry::Type::file); why.isNotEmpty())
            {
                skip ("it " + why);
                continue;
            }
            source = juce::File (target.realPath);
        }
        juce::XmlElement element ("preset");
        if (const auto reason = readPresetXml (source, element); reason.isNotEmpty())
        {
            skip (reason);
            continue;
        }

        // A preset without a name is imported as "dropped_preset", made unique like any other
        // name.
        const auto name = element.hasAttribute ("preset_name") ? element.getStringAttribute ("preset_name")
                                                                : juce::String ("dropped_preset");
        element.setAttribute ("preset_name", makeUniqueName (limitPresetName (name), namesWritten));

        userFolder.createDirectory();
        const auto file = makeNewPresetFile (userFolder, element.getStringAttribute ("preset_name"), extension);
        if (const auto refusal = checkPresetPath (file); refusal.isNotEmpty())
        {
            skip (refusal);
            continue;
        }
        // The write is silent: a file already at the path is never replaced, and the failure is
        // only listed as skipped.
        if (! assignFreeUid (element, file, uidsWritten) || ! writePresetFile (element, file, true))
        {
            skip ("it could not be written to the user folder");
            continue;
        }

        lastWritten = file;
        rememberUidOwner (element.getStringAttribute ("uid"), file);
        namesWritten.add (element.getStringAttribute ("preset_name"));
        uidsWritten.add (element.getStringAttribute ("uid"));
    }

    // One warning lists every file that was skipped, each with its reason.
    if (! skipped.isEmpty())
        prompts().warn ("Import error!", "These files were not imported:\n" + skipped.joinIntoString ("\n"));
    // lastWritten stays an empty File when nothing was written, and then nothing is rebuilt or
    // selected.
    if (! lastWritten.existsAsFile())
        return;
    rebuildPresetList();
    PresetInfo written;
    // The last file imported is selected through selectPreset, which asks first when the current
    // preset has unsaved changes.
    if (findPresetByFile (lastWritten, written))
        selectPreset (written.itemId);
}

juce::String PluginPresetManager::checkPresetPath (const juce::File& file) const
{
    // The file must lie strictly below the preset folder; the folder itself is refused.
    if (! presetFolderIsKnown() || ! file.isAChildOf (presetRootFolder))
        return "it is not in the preset folder";

    // The folders between the preset folder and the file, outermost first.
    juce::Array<juce::File> folders;
    // The loop ends at the preset folder, which the check above proves is an ancestor of the file.
    for (auto folder = file.getParentDirectory(); folder != presetRootFolder; folder = folder.getParentDirectory())
        folders.insert (0, folder);
    for (const auto& folder : folders)
    {
        // Every linked folder on the way must lead to a folder.
        if (folder.isSymbolicLink())
        {
            const auto why = whyLinkIsRefused (platform::followLink (folder), platform::FolderEntry::Type::folder);
            if (why.isNotEmpty())
                return "'" + folder.getFileName() + "' " + why;
        }
        else if (folder.exists() && ! folder.isDirectory())
        {
            return "'" + folder.getFileName() + "' is not a folder";
        }
    }

    // A link to a file is accepted only when it leads to a file with the same extension that reads
    // as a preset.
    if (file.isSymbolicLink())
    {
        const auto target = platform::followLink (file);
        if (const auto why = whyLinkIsRefused (target, platform::FolderEntry::Type::file); why.isNotEmpty())
            return "it " + why;
        // Only a preset is ever written through a link.
        juce::XmlElement preset ("preset");
        const juce::File targetFile (target.realPath);
        if (! targetFile.hasFileExtension (file.getFileExtension()) || ! loadPresetXml (targetFile, preset))
            return "it is a link to a file that is not a preset";
    }
    else if (file.exists() && ! file.existsAsFile())
    {
        return "it is not a regular file";
    }
    return {};
}

bool PluginPresetManager::openPresetFolder()
{
    if (! presetFolderIsKnown())
    {
        prompts().warn ("Preset folder", "Unable to open the preset folder: no documents folder is known for this user, "
                                         "so there is no preset folder.");
        return false;
    }
    // The folder is made first, so a new user still gets a folder to open.
    if (! createPresetFolder() || ! presetRootFolder.isDirectory()
        || ! platform::openWithDesktop (presetRootFolder.getFullPathName()))
    {
        prompts().warn ("Preset folder", "Unable to open the preset folder '" + presetRootFolder.getFullPathName() + "'");
        return false;
    }
    return true;
}

} // namespace cmn
