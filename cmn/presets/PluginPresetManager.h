#pragma once

#include "cmn/processor/FlaggedAsyncUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <map>

namespace cmn
{

class PluginEditor;
class PluginProcessor;
class PluginPresetCombo;

/** The preset folder in the user's documents folder, neither checked nor created; an empty File
    when no documents folder is known, so that nothing is ever written elsewhere. */
juce::File getPresetRootFolder();

/** The preset side of an open editor: lists the preset files in a tree, fills the preset combo,
    loads the chosen preset into the processor and keeps the processor's current preset uid, asks
    before unsaved changes are left behind, keeps the combo's change mark up to date, and saves,
    deletes and imports preset files. Everything but the parameter callbacks runs on the message
    thread. */
class PluginPresetManager : public juce::AudioProcessorParameter::Listener,
                            public FlaggedAsyncUpdater,
                            public juce::ChangeBroadcaster
{
public:
    /** A preset is a few hundred bytes; anything much larger is not one. */
    static constexpr size_t maxPresetFileSize = 64 * 1024;
    static constexpr const char* uidSalt = "kvFmrgUid";
    static constexpr const char* userFolderName = "User";
    /** Long enough for any name a user types, short enough that every file stays readable. */
    static constexpr int maxPresetNameLength = 1000;
    /** Folders below the preset folder that the scan enters, links followed. */
    static constexpr int maxFolderDepth = 16;
    /** Folders one scan enters at most, however the links fan out. */
    static constexpr int maxFoldersScanned = 2000;
    /** In the preset folder: which file each uid was last loaded from or written to. */
    static constexpr const char* uidOwnersFileName = ".uid-owners.xml";
    /** The uid record keeps its newest entries up to this size: several thousand presets. */
    static constexpr size_t maxUidOwnersFileSize = 1024 * 1024;
    /** Lines at the end of the menu naming what was left out of the list. */
    static constexpr int maxLeftOutShown = 5;
    /** A file or folder changed less than this long before a scan may change again unseen by its
        stamp (file systems keep time in ticks): the next look at the folder reads it again. */
    static constexpr int settleMs = 1000;
    /** Menu lines wider than this, in pixels at the menu's font, are shortened in the middle. */
    static constexpr float maxMenuTextWidth = 600.0f;

    /** One listed preset. */
    struct PresetInfo
    {
        juce::String uid;
        int itemId = 0;
        juce::String name;
        juce::File file;
        bool isUser = false;
        bool hasChanges = false;

        static PresetInfo fromXml (const juce::XmlElement& item);
    };

    /** The blocking message boxes of the preset files: the question before a file is replaced
        and the warnings when a file cannot be written or deleted. Tests answer them instead. */
    class Prompts
    {
    public:
        virtual ~Prompts() = default;
        /** A warning with OK and Cancel; true for OK. */
        virtual bool confirm (const juce::String& title, const juce::String& message) = 0;
        /** A warning with one button. */
        virtual void warn (const juce::String& title, const juce::String& message) = 0;
    };
    /** Replaces the native boxes (the prompts are not owned); null restores them. */
    static void setPrompts (Prompts* prompts);

    class AskUserAboutPresetName;
    class AskUserAboutSaveChanges;
    class AskUserAboutDelete;
    class AfterSaveCallback;

    /** The combo is the editor's preset combo (usually a PluginPresetCombo) or null; the root
        folder is the preset folder, by default the one in the user's documents folder. */
    PluginPresetManager (PluginProcessor& processor, juce::Component* presetCombo,
                         const juce::File& rootFolder = getPresetRootFolder());
    ~PluginPresetManager() override;

    //==============================================================================
    // Preset files.
    /** An element holding the uid, the name and the processor's current values. */
    juce::XmlElement createPresetXml (const juce::String& uid, const juce::String& name);
    /** Makes the target a copy of the file's root element. The file must be a regular file (not a
        symbolic link) of at most maxPresetFileSize bytes that OutsideData::parseXml accepts;
        otherwise the target is left alone and the result is false. Nothing else is ever read. */
    static bool loadPresetXml (const juce::File& file, juce::XmlElement& target);
    /** As loadPresetXml, but says why a file is no preset: empty when it was read. */
    static juce::String readPresetXml (const juce::File& file, juce::XmlElement& target);
    /** The name cut to maxPresetNameLength characters. */
    static juce::String limitPresetName (const juce::String& name);
    /** Writes the element to the file. An existing file is replaced only after the user agreed
        (never when silent); its uid then goes into the element. Failures are told to the user
        unless silent. */
    static bool writePresetFile (juce::XmlElement& element, const juce::File& file, bool silent);
    /** Replaces an existing preset file by the element; the file keeps its old contents when this
        fails, and whyNot (when given) says why in words. Tells the user nothing. */
    static bool replacePresetFile (const juce::XmlElement& element, const juce::File& file, juce::String* whyNot = nullptr);
    /** The uid made from a text: MD5 of the text and the salt, as a GUID in braces. */
    static juce::String makePresetUid (const juce::String& text, const juce::String& salt = uidSalt);
    /** A free file in the folder named after the preset: the name made legal and short enough
        for any file system, the preset extension, numbers in brackets. */
    static juce::File makeNewPresetFile (const juce::File& folder, const juce::String& presetName,
                                         const juce::String& extension);
    /** The name, without number or extension, that makeNewPresetFile gives a preset's file. */
    static juce::String makePresetFileStem (const juce::String& presetName, const juce::String& extension);

    //==============================================================================
    // The list.
    /** Scans the preset folder again. Every item gets a uid of its own: a file without one, or
        whose uid another file keeps (a copy made in a file manager keeps its uid), gets one made
        from its path, in memory until it is saved. Of the files that claim a uid, the one this
        program last loaded or wrote with it keeps it, else the one whose file name is its
        preset's name, else the oldest, else the first in list order. The current preset stays
        the same file; when that file is gone, or holds another preset now, the preset stays
        current as it was listed, at its place in the list. */
    void rebuildPresetList();
    /** Scans the folder again when anything in it changed since the last scan (a file added,
        removed, renamed or written, in any folder of the list); only looks when nothing did.
        True when the list was made again. */
    bool followPresetFolder();
    /** Fills the combo and selects the current preset's item; the toolbar hears of it. */
    void refreshCombo();
    /** The host restored the processor's state: show the preset it names, and mark the changes
        against what its file holds now. */
    void presetStateRestored();
    bool findPresetByUid (const juce::String& uid, PresetInfo& out) const;
    bool findPresetById (int itemId, PresetInfo& out) const;
    bool findPresetByFile (const juce::File& file, PresetInfo& out) const;
    int getItemCount() const noexcept { return itemCount; }

    bool currentPresetHasChanges() const;
    bool isCurrentPresetUser() const;

    //==============================================================================
    // Choosing presets.
    /** Applies what the item's file holds now; only when the file is gone, unreadable or holds
        another preset, the values last read from it, and the user is told. */
    bool loadPreset (int itemId);
    void setCurrentPreset (const juce::String& uid);
    bool refreshCurrentPresetItem();
    /** The way every user action reaches a preset: asks first when the current preset has
        unsaved changes. */
    void selectPreset (int itemId);
    void selectPreviousPreset();
    void selectNextPreset();
    bool hasPreviousPreset() const;
    bool hasNextPreset() const;
    void resetToDefaultPreset();
    /** Selects the item in the combo and has the combo load it, also when it is already the
        selected one. */
    void chooseInCombo (int itemId);

    bool createPresetFolder();
    juce::File getPresetFolder();
    juce::File getUserFolder() const;

    /** The editor the combo sits in, over which the dialogs open, or null. */
    PluginEditor* getEditor() const;
    PluginPresetCombo* getCombo() const;
    PluginProcessor& getProcessor() const noexcept { return processor; }

    //==============================================================================
    // Saving, deleting, importing.
    juce::String makeUniquePresetName (const juce::String& name) const;
    bool presetNameExists (const juce::String& name) const;
    /** Asks for a name and saves the current state as a new user preset; the callback (taken
        over, may be null) hears 1 after a successful save, 0 after a failed one. */
    void showSavePresetAsDialog (juce::ModalComponentManager::Callback* afterSaveCallback);
    bool saveAsNewPreset (const juce::String& name);
    /** Saves the current state over the current preset's file; tells the user when it fails. */
    bool saveCurrentPreset();
    void showDeletePresetDialog();
    /** Deletes a user preset's file and loads its neighbour; tells the user when the file
        cannot be deleted. */
    bool deletePreset (const juce::String& uid);
    bool isInterestedInPresetFiles (const juce::StringArray& files) const;
    void importPresetFiles (const juce::StringArray& files);
    /** Opens the preset folder in the desktop's file manager; tells the user when it cannot. */
    bool openPresetFolder();

    //==============================================================================
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void handleAsyncUpdate() override;
    void refreshComboChangeMark();

private:
    /** The current preset's item: the listed one, or the one kept after its file went away. */
    const juce::XmlElement* currentItem() const;
    /** The item ids before and after the current preset, 0 where there is none. */
    std::pair<int, int> neighboursOfCurrent() const;

    struct Scan;
    void scanPresetFolder (juce::XmlElement& parent, const juce::File& folder, bool isUser, Scan& scan);
    void giveEveryItemItsOwnUid();
    juce::File getUidOwnersFile() const;
    /** The recorded uids and their files (full paths), the newest first. */
    std::vector<std::pair<juce::String, juce::String>> readUidOwners() const;
    /** Records that the uid belongs to this file, when that is news. */
    void rememberUidOwner (const juce::String& uid, const juce::File& file);
    /** Records the current preset's file as the owner of its uid. */
    void rememberCurrentPresetOwner();
    /** Whether the listed file of the uid is still there and the very file the list was read from,
        holding the same preset. */
    bool isStillTheListedFile (const juce::String& uid) const;
    /** Reads what the item's file holds now into content. Empty when it still holds the listed
        preset (its own uid), else why not, to follow the file's name in a message. */
    juce::String readListedFile (const juce::XmlElement& item, juce::XmlElement& content) const;
    /** Reads a preset file for the list, again only when it changed since the last scan; why it
        is no preset, or empty when the item holds its root element and the file's identity. */
    juce::String readFileForList (const juce::File& source, juce::XmlElement& item, Scan& scan);
    /** This program wrote the preset's file: it is the listed one, and it keeps the uid. */
    void fileWasWritten (const juce::String& uid, const juce::File& file);
    /** Why the file may not be written or deleted, or empty when it may: it must lie in the preset
        folder, reached through folders and links to folders of this user. */
    juce::String checkPresetPath (const juce::File& file) const;
    void fillPresetMenu (const juce::XmlElement& parent, juce::PopupMenu& menu, int& selectedId,
                         bool& entryAdded) const;
    /** The first item, in item order, for which the test holds. */
    juce::XmlElement* findItem (const std::function<bool (const juce::XmlElement&)>& test) const;
    bool findPreset (const juce::XmlElement* item, PresetInfo& out) const;
    void onComboChange();
    bool presetFolderIsKnown() const;
    juce::String makeUniqueName (const juce::String& name, const juce::StringArray& alsoTaken) const;
    /** Gives the element a uid that no listed preset and none of alsoTaken has; false when the
        bounded search finds none. */
    bool assignFreeUid (juce::XmlElement& element, const juce::File& file, const juce::StringArray& alsoTaken) const;
    /** A uid for the file at the path that is not taken: the path's own, then ones from numbered
        texts (that one can be taken by a preset saved there once and renamed since); empty when
        a bounded search finds none. */
    static juce::String makeFreeUid (const juce::String& path, const std::function<bool (const juce::String&)>& isTaken);
    static void showWriteError (const juce::File& file, const juce::String& reason = {});
    static void showReadError (const juce::File& file, const juce::String& reason);
    static void showNoPresetFolder();

    PluginProcessor& processor;
    std::atomic<bool> changeCheckPending { false };
    juce::File presetRootFolder;
    juce::Component::SafePointer<juce::Component> presetCombo;
    juce::XmlElement presetTree;
    int itemCount = 0;
    /** What the scan would not enter or read, each with the reason. */
    juce::StringArray leftOut;
    /** The items of presetTree by item id, from 1: lookups never walk into a file's content. */
    std::vector<juce::XmlElement*> items;
    /** The current preset after its file went away behind the user's back (removed, or another
        preset put in its place): its item as last listed, whose item id is its place, the id of
        the item that follows it now (itemCount + 1 when none does). */
    std::unique_ptr<juce::XmlElement> detachedItem;
    /** What the last scan read, to tell cheaply whether the folder changed since and to read
        again only the files that did. */
    struct ScanRecord;
    std::unique_ptr<ScanRecord> scanRecord;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginPresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetManager)
};

} // namespace cmn
