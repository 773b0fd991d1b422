#include "PluginPresetManager.h"
#include "PluginPresetCombo.h"
#include "PluginPresetDialogs.h"
#include "PresetNames.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/platform/FileAccess.h"
#include "cmn/processor/OutsideData.h"
#include "cmn/processor/PluginProcessor.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace cmn
{

namespace
{
constexpr const char* itemIdAttribute = "itemId";
constexpr const char* itemTag = "preset";
/** Which file the item was read from, to notice another program replacing or moving it. */
constexpr const char* fileIdentityAttribute = "file_identity";

/** A key whose byte order is the natural order of names: case ignored, numbers by value. */
std::string naturalSortKey (const juce::String& name)
{
    std::string key;
    const auto lower = name.toLowerCase();
    for (auto p = lower.getCharPointer(); ! p.isEmpty();)
    {
        if (! p.isDigit())
        {
            const auto start = p;
            ++p;
            key.append (start.getAddress(), p.getAddress());
            continue;
        }
        // A run of digits, without leading zeros, padded so that shorter numbers sort first.
        std::string digits;
        while (p.isDigit())
            digits += (char) p.getAndAdvance();
        digits.erase (0, juce::jmin (digits.find_first_not_of ('0'), digits.size() - 1));
        key += std::string (digits.size() < 20 ? 20 - digits.size() : 0, '0') + digits;
    }
    return key;
}

/** Left by a save that was killed half-way: writeFileAtomically's hidden temporary file, old
    enough that no save still writes it. */
bool isStaleTemporaryFile (const juce::File& folder, const juce::String& name)
{
    // The name first: the scan asks this of every file.
    return name.startsWith (".temp-") && name.endsWith (".tmp") && name.length() == 16
        && folder.getChildFile (name).getLastModificationTime() < juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10);
}

void removeStaleTemporaryFiles (const juce::File& folder)
{
    for (const auto& entry : platform::listFolder (folder))
        if (entry.type == platform::FolderEntry::Type::file)
            if (isStaleTemporaryFile (folder, entry.name))
                folder.getChildFile (entry.name).deleteFile();
}

/** Long names keep both ends in the menu: names that differ only in a number at the end stay apart. */
juce::String shortenForMenu (const juce::String& text)
{
    return shortenInTheMiddle (singleLine (text), PluginLookAndFeel::getInstance()->getPopupMenuFont(),
                               PluginPresetManager::maxMenuTextWidth);
}

/** Items carry an item id; folders never do. */
bool isItem (const juce::XmlElement& element)
{
    return element.hasAttribute (itemIdAttribute);
}
} // namespace

PluginPresetManager::PresetInfo PluginPresetManager::PresetInfo::fromXml (const juce::XmlElement& item)
{
    PresetInfo info;
    info.uid = item.getStringAttribute ("uid");
    info.itemId = item.getIntAttribute (itemIdAttribute);
    info.name = item.getStringAttribute ("preset_name");
    const auto path = item.getStringAttribute ("preset_file");
    info.file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    info.isUser = item.getBoolAttribute ("is_user");
    return info;
}

//==============================================================================
PluginPresetManager::PluginPresetManager (PluginProcessor& processorToUse, juce::Component* combo,
                                          const juce::File& rootFolder)
    : processor (processorToUse),
      presetRootFolder (rootFolder),
      presetCombo (combo),
      presetTree (sanitiseAppId (juce::String (makerName) + "_" + PluginProcessor::appIdText))
{
    if (auto* presetComboBox = getCombo())
        presetComboBox->onChange = [this] { onComboChange(); };

    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);

    rebuildPresetList();
    // The preset a restored state names (the host may restore before any editor opens).
    rememberCurrentPresetOwner();
    startPolling();
}

PluginPresetManager::~PluginPresetManager()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
    stopPolling();
    cancelPendingUpdate();

    if (auto* presetComboBox = getCombo())
        presetComboBox->onChange = nullptr;
    masterReference.clear();
}

PluginPresetCombo* PluginPresetManager::getCombo() const
{
    return dynamic_cast<PluginPresetCombo*> (presetCombo.getComponent());
}

PluginEditor* PluginPresetManager::getEditor() const
{
    auto* combo = presetCombo.getComponent();
    return combo != nullptr ? combo->findParentComponentOfClass<PluginEditor>() : nullptr;
}

//==============================================================================
struct PluginPresetManager::Scan
{
    juce::String realRoot;
    /** The real paths of the folders being scanned, outermost first: a link to one of them is a loop. */
    juce::StringArray chain;
    int foldersLeft = maxFoldersScanned;
    /** Where linked user presets live: a save through a link writes its temporary file there. */
    std::set<juce::String> linkedFolders;
};

void PluginPresetManager::rebuildPresetList()
{
    // The current preset is a file: it stays chosen whatever uid the new scan gives it.
    PresetInfo current;
    const auto currentPath = findPresetByUid (processor.getCurrentPresetUid(), current)
                                 ? current.file.getFullPathName() : juce::String();

    itemCount = 0;
    items.clear();
    leftOut.clear();
    presetTree.deleteAllChildElements();

    if (! presetRootFolder.isDirectory())
        createPresetFolder();

    itemCount = 1;
    auto* defaultItem = new juce::XmlElement (processor.getDefaultPresetXml());
    defaultItem->setTagName (itemTag);
    defaultItem->setAttribute ("uid", PluginProcessor::defaultPresetUid);
    defaultItem->setAttribute ("preset_name", "default");
    defaultItem->setAttribute (itemIdAttribute, 1);
    defaultItem->setAttribute ("is_user", "0");
    items.push_back (defaultItem);

    Scan scan;
    scan.realRoot = platform::realPath (presetRootFolder);
    scanPresetFolder (presetTree, presetRootFolder, false, scan);
    for (const auto& path : scan.linkedFolders)
        removeStaleTemporaryFiles (juce::File (path));
    presetTree.prependChildElement (defaultItem);
    giveEveryItemItsOwnUid();

    if (currentPath.isNotEmpty())
        if (auto* item = findItem ([&currentPath] (const juce::XmlElement& e)
                                   { return e.getStringAttribute ("preset_file") == currentPath; }))
            if (item->getStringAttribute ("uid") != processor.getCurrentPresetUid())
                processor.setCurrentPresetUid (item->getStringAttribute ("uid"));

    refreshCombo();
}

void PluginPresetManager::giveEveryItemItsOwnUid()
{
    // Read only when files share a uid, which is rare: a large record costs the scan nothing.
    std::optional<std::map<juce::String, juce::String>> owners;
    auto recordedOwner = [this, &owners] (const juce::String& uid)
    {
        if (! owners)
        {
            owners.emplace();
            for (const auto& [ownedUid, path] : readUidOwners())
                owners->emplace (ownedUid, path); // the newest entry of a uid counts
        }
        const auto owner = owners->find (uid);
        return owner != owners->end() ? owner->second : juce::String();
    };
    const auto extension = processor.getPresetExtension();
    // A copy made in a file manager or by a sync client keeps the name of the preset but not the
    // file name that it was saved under ("X (copy)", "X (1)").
    auto isNamedAfterItsPreset = [&extension] (const juce::XmlElement& item)
    {
        const auto stem = juce::File (item.getStringAttribute ("preset_file")).getFileNameWithoutExtension();
        return composeCanonically (stem).equalsIgnoreCase (
            composeCanonically (makePresetFileStem (item.getStringAttribute ("preset_name"), extension)));
    };
    // Of the files that claim a uid, the one this program last loaded or wrote with it keeps it;
    // else the one named after its preset; else the oldest (a copy is made later, though not
    // always dated so), else the first listed. The default item has no file and always keeps its
    // own.
    auto keepsRatherThan = [&] (const juce::XmlElement& candidate, const juce::XmlElement& holder)
    {
        const auto holderPath = holder.getStringAttribute ("preset_file");
        if (holderPath.isEmpty())
            return false;
        const auto candidatePath = candidate.getStringAttribute ("preset_file");
        if (const auto owner = recordedOwner (holder.getStringAttribute ("uid"));
            owner.isNotEmpty() && (owner == holderPath || owner == candidatePath))
            return owner == candidatePath;
        if (const auto named = isNamedAfterItsPreset (candidate); named != isNamedAfterItsPreset (holder))
            return named;
        return juce::File (candidatePath).getLastModificationTime() < juce::File (holderPath).getLastModificationTime();
    };

    std::set<juce::String> taken;
    std::map<juce::String, juce::XmlElement*> holders;
    for (auto* item : items)
    {
        const auto uid = item->getStringAttribute ("uid");
        taken.insert (uid);
        if (uid.isEmpty())
            continue;
        if (auto [held, fresh] = holders.emplace (uid, item); ! fresh && keepsRatherThan (*item, *held->second))
            held->second = item;
    }

    for (auto* item : items)
    {
        auto uid = item->getStringAttribute ("uid");
        if (uid.isNotEmpty() && holders[uid] == item)
            continue;
        uid = makeFreeUid (item->getStringAttribute ("preset_file"),
                           [&taken] (const juce::String& candidate) { return taken.count (candidate) > 0; });
        item->setAttribute ("uid", uid);
        taken.insert (uid);
    }
}

juce::File PluginPresetManager::getUidOwnersFile() const
{
    return presetFolderIsKnown() ? presetRootFolder.getChildFile (uidOwnersFileName) : juce::File();
}

std::vector<std::pair<juce::String, juce::String>> PluginPresetManager::readUidOwners() const
{
    std::vector<std::pair<juce::String, juce::String>> owners;
    juce::MemoryBlock data;
    if (! platform::readRegularFile (getUidOwnersFile(), maxUidOwnersFileSize, data))
        return owners;
    const auto record = OutsideData::parseXml (data.getData(), data.getSize());
    if (record == nullptr)
        return owners;
    for (auto* owner : record->getChildWithTagNameIterator ("owner"))
        if (const auto path = owner->getStringAttribute ("file"); juce::File::isAbsolutePath (path))
            owners.emplace_back (owner->getStringAttribute ("uid"), path);
    return owners;
}

void PluginPresetManager::rememberUidOwner (const juce::String& uid, const juce::File& file)
{
    const auto recordFile = getUidOwnersFile();
    if (uid.isEmpty() || file == juce::File() || recordFile == juce::File())
        return;
    const auto owners = readUidOwners();
    const auto path = file.getFullPathName();
    if (const auto recorded = std::find_if (owners.begin(), owners.end(), [&uid] (const auto& o) { return o.first == uid; });
        recorded != owners.end() && recorded->second == path)
        return;

    // The newest first, then the others whose files are still there, newest first, until the
    // record is full: only the oldest go.
    std::vector<std::unique_ptr<juce::XmlElement>> entries;
    size_t bytes = 128;
    auto add = [&entries, &bytes] (const juce::String& ownedUid, const juce::String& ownedPath)
    {
        auto owner = std::make_unique<juce::XmlElement> ("owner");
        owner->setAttribute ("uid", ownedUid);
        owner->setAttribute ("file", ownedPath);
        // As written, with room for the indent and line breaks of the file's layout.
        bytes += (size_t) owner->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8() + 32;
        if (bytes > maxUidOwnersFileSize)
            return false;
        entries.push_back (std::move (owner));
        return true;
    };
    add (uid, path);
    for (const auto& [ownedUid, ownedPath] : owners)
        if (ownedUid != uid && juce::File (ownedPath).existsAsFile() && ! add (ownedUid, ownedPath))
            break;

    juce::XmlElement record ("uid-owners");
    // Appending walks the whole list each time.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        record.prependChildElement (it->release());
    juce::MemoryOutputStream contents;
    record.writeTo (contents, {});
    // Other instances may write it too: one of them wins, and the rule falls back to the names.
    platform::writeFileAtomically (recordFile, contents.getData(), contents.getDataSize(), true);
}

void PluginPresetManager::rememberCurrentPresetOwner()
{
    PresetInfo current;
    if (findPresetByUid (processor.getCurrentPresetUid(), current))
        rememberUidOwner (current.uid, current.file);
}

bool PluginPresetManager::isStillTheListedFile (const juce::String& uid) const
{
    const auto* item = findItem ([&uid] (const juce::XmlElement& e) { return e.getStringAttribute ("uid") == uid; });
    if (item == nullptr)
        return false;
    const auto identity = platform::fileIdentity (PresetInfo::fromXml (*item).file);
    return identity.isNotEmpty() && identity == item->getStringAttribute (fileIdentityAttribute);
}

void PluginPresetManager::fileWasWritten (const juce::String& uid, const juce::File& file)
{
    if (auto* item = findItem ([&uid] (const juce::XmlElement& e) { return e.getStringAttribute ("uid") == uid; }))
        item->setAttribute (fileIdentityAttribute, platform::fileIdentity (file));
    rememberUidOwner (uid, file);
}

void PluginPresetManager::scanPresetFolder (juce::XmlElement& parent, const juce::File& folder, bool isUser, Scan& scan)
{
    auto leaveOut = [&] (const juce::String& why)
    { leftOut.add ("'" + folder.getRelativePathFrom (presetRootFolder) + "' " + why); };
    if (folder == juce::File())
        return;
    if (scan.foldersLeft-- <= 0)
        return leaveOut ("is one folder more than the " + juce::String (maxFoldersScanned) + " that are read");
    if (scan.chain.size() > maxFolderDepth)
        return leaveOut ("is more than " + juce::String (maxFolderDepth) + " folders deep");
    const auto realFolder = platform::realPath (folder);
    if (realFolder.isEmpty())
        return;
    if (scan.chain.contains (realFolder))
        return leaveOut ("is a link that goes round in a loop");
    scan.chain.add (realFolder);

    // Directory listings come in no useful order on Linux; the menu and previous/next follow the
    // names, as a file manager shows them.
    std::vector<std::pair<std::string, platform::FolderEntry>> entries;
    for (auto& entry : platform::listFolder (folder))
        entries.emplace_back (naturalSortKey (entry.name), std::move (entry));
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b)
    {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });

    const auto extension = processor.getPresetExtension();
    std::vector<juce::XmlElement*> children;
    for (const auto& [key, entry] : entries)
    {
        const auto file = folder.getChildFile (entry.name);
        auto type = entry.type;
        auto source = file;
        if (type == platform::FolderEntry::Type::link)
        {
            // Links to a synced or backed-up folder, or to single presets, are this user's own; a
            // link back into the preset folder would only list its presets twice.
            const auto target = platform::followLink (file);
            auto leaveLinkOut = [&] (const juce::String& why)
            { leftOut.add ("'" + file.getRelativePathFrom (presetRootFolder) + "' is a link that " + why); };
            if (target.realPath == scan.realRoot || target.realPath.startsWith (scan.realRoot + "/"))
            {
                leaveLinkOut ("leads back into the preset folder");
                continue;
            }
            if (target.refusal.isNotEmpty())
                leaveLinkOut (target.refusal);
            type = target.type;
            source = juce::File (target.realPath);
        }

        if (type == platform::FolderEntry::Type::folder)
        {
            auto* subfolder = new juce::XmlElement ("folder");
            subfolder->setAttribute ("name", entry.name);
            scanPresetFolder (*subfolder, file, entry.name == userFolderName, scan);
            children.push_back (subfolder);
        }
        else if (entry.type == platform::FolderEntry::Type::file && isStaleTemporaryFile (folder, entry.name))
        {
            // A killed save leaves one beside the file it replaced, in whatever folder that was
            // (the uid record's is the preset folder itself).
            file.deleteFile();
        }
        else if (type == platform::FolderEntry::Type::file && file.hasFileExtension (extension))
        {
            if (isUser && source != file)
                scan.linkedFolders.insert (source.getParentDirectory().getFullPathName());
            // Files that cannot be read safely or do not parse are no presets; the menu says why.
            auto item = std::make_unique<juce::XmlElement> (itemTag);
            if (const auto why = readPresetXml (source, *item); why.isNotEmpty())
            {
                leftOut.add ("'" + file.getRelativePathFrom (presetRootFolder) + "': " + why);
                continue;
            }
            ++itemCount;
            item->setTagName (itemTag);
            // Nothing nested in a file may pose as an item of the list.
            item->deleteAllChildElements();
            item->setAttribute (itemIdAttribute, itemCount);
            item->setAttribute ("preset_file", file.getFullPathName());
            item->setAttribute (fileIdentityAttribute, platform::fileIdentity (file));
            item->setAttribute ("is_user", isUser ? "1" : "0");
            items.push_back (item.get());
            children.push_back (item.release());
        }
    }

    // Appending walks the whole child list each time; prepending in reverse keeps a large folder
    // linear.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        parent.prependChildElement (*it);
    scan.chain.remove (scan.chain.size() - 1);
}

void PluginPresetManager::fillPresetMenu (const juce::XmlElement& parent, juce::PopupMenu& menu, int& selectedId,
                                          bool& entryAdded) const
{
    const auto currentUid = processor.getCurrentPresetUid();
    for (auto* child : parent.getChildIterator())
    {
        if (isItem (*child))
        {
            auto text = child->getStringAttribute ("preset_name");
            if (text.isEmpty())
                text = "(Unnamed preset)";
            text = shortenForMenu (text);
            const auto id = child->getIntAttribute (itemIdAttribute);
            const auto uid = child->getStringAttribute ("uid");
            if (uid.isNotEmpty() && uid == currentUid && selectedId == 0)
                selectedId = id;
            menu.addItem (id, text, true, false);
            entryAdded = true;
        }
        else if (child->getNumChildElements() > 0)
        {
            if (entryAdded)
                menu.addSeparator();
            const auto name = child->getStringAttribute ("name");
            if (name.isNotEmpty())
                menu.addSectionHeader (name);
            fillPresetMenu (*child, menu, selectedId, entryAdded);
        }
    }
}

void PluginPresetManager::refreshCombo()
{
    if (auto* combo = getCombo())
    {
        combo->clear (juce::dontSendNotification);
        int selectedId = 0;
        bool entryAdded = false;
        auto& menu = *combo->getRootMenu();
        fillPresetMenu (presetTree, menu, selectedId, entryAdded);
        // What the scan would not enter, and why, once at the end; never chosen.
        if (! leftOut.isEmpty())
        {
            menu.addSeparator();
            menu.addSectionHeader ("Left out of the list");
            for (int i = 0; i < juce::jmin (leftOut.size(), maxLeftOutShown); ++i)
                menu.addItem (itemCount + 1 + i, shortenForMenu (leftOut[i]), false, false);
            if (leftOut.size() > maxLeftOutShown)
                menu.addItem (itemCount + 1 + maxLeftOutShown,
                              "and " + juce::String (leftOut.size() - maxLeftOutShown) + " more", false, false);
        }
        if (selectedId > 0)
            combo->setSelectedId (selectedId, juce::dontSendNotification);
        // The toolbar's buttons follow the list.
        combo->sendChangeMessage();
    }
    changeCheckPending = true;
    triggerAsyncUpdate();
}

void PluginPresetManager::presetStateRestored()
{
    refreshCombo();
    rememberCurrentPresetOwner();
}

//==============================================================================
juce::XmlElement* PluginPresetManager::findItem (const std::function<bool (const juce::XmlElement&)>& test) const
{
    for (auto* item : items)
        if (test (*item))
            return item;
    return nullptr;
}

bool PluginPresetManager::findPreset (const juce::XmlElement* item, PresetInfo& out) const
{
    if (item == nullptr)
        return false;
    out = PresetInfo::fromXml (*item);
    out.hasChanges = out.uid.isNotEmpty() && out.uid == processor.getCurrentPresetUid()
                  && ! processor.presetMatchesState (*item);
    return true;
}

bool PluginPresetManager::findPresetByUid (const juce::String& uid, PresetInfo& out) const
{
    if (uid.isEmpty())
        return false;
    return findPreset (findItem ([&uid] (const juce::XmlElement& e) { return e.getStringAttribute ("uid") == uid; }), out);
}

bool PluginPresetManager::findPresetById (int itemId, PresetInfo& out) const
{
    if (itemId < 1 || itemId > itemCount)
        return false;
    return findPreset (items[(size_t) itemId - 1], out);
}

bool PluginPresetManager::findPresetByFile (const juce::File& file, PresetInfo& out) const
{
    if (file == juce::File() || file.isDirectory() || ! file.exists())
        return false;
    // Linux file names differ by case.
    const auto path = file.getFullPathName();
    return findPreset (findItem ([&path] (const juce::XmlElement& e) { return e.getStringAttribute ("preset_file") == path; }),
                       out);
}

bool PluginPresetManager::currentPresetHasChanges() const
{
    PresetInfo info;
    return findPresetByUid (processor.getCurrentPresetUid(), info) && info.hasChanges;
}

bool PluginPresetManager::isCurrentPresetUser() const
{
    PresetInfo info;
    return findPresetByUid (processor.getCurrentPresetUid(), info) && info.isUser;
}

//==============================================================================
bool PluginPresetManager::loadPreset (int itemId)
{
    // Only items: a folder would apply nothing and lose the current preset.
    if (itemId < 1 || itemId > itemCount)
        return false;
    const auto* item = items[(size_t) itemId - 1];
    const bool isDefault = itemId == 1;
    const juce::XmlElement source (isDefault ? processor.getDefaultPresetXml() : *item);
    processor.applyPresetValues (source);
    const auto uid = isDefault ? juce::String (PluginProcessor::defaultPresetUid) : item->getStringAttribute ("uid");
    setCurrentPreset (uid);
    rememberUidOwner (uid, PresetInfo::fromXml (*item).file);
    return true;
}

void PluginPresetManager::setCurrentPreset (const juce::String& uid)
{
    if (uid != processor.getCurrentPresetUid())
        processor.setCurrentPresetUid (uid);
    else
        refreshCurrentPresetItem();

    // Copying the state writes every parameter's current value into the parameter tree.
    processor.parameters.copyState();
    processor.undoManager.clearUndoHistory();
    sendChangeMessage();
}

bool PluginPresetManager::refreshCurrentPresetItem()
{
    const auto uid = processor.getCurrentPresetUid();
    if (uid.isEmpty())
        return false;
    auto* item = findItem ([&uid] (const juce::XmlElement& e) { return e.getStringAttribute ("uid") == uid; });
    if (item == nullptr)
        return false;
    processor.writePresetValues (*item, item->getStringAttribute ("preset_name"));
    return true;
}

void PluginPresetManager::selectPreset (int itemId)
{
    if (itemId < 1 || itemId > itemCount)
        return;
    if (getCombo() == nullptr)
    {
        loadPreset (itemId);
        return;
    }
    if (! currentPresetHasChanges())
    {
        chooseInCombo (itemId);
        return;
    }
    if (auto* editor = getEditor())
        FullClientDialog::show (editor, "Preset has changes",
                                new AskUserAboutSaveChanges (*this, itemId, ! isCurrentPresetUser()), true, true, 0.25f);
}

void PluginPresetManager::chooseInCombo (int itemId)
{
    auto* combo = getCombo();
    if (combo == nullptr)
        return;
    // The combo only announces a change of selection; choosing the selected item again must
    // still reload it.
    if (combo->getSelectedId() == itemId)
        combo->setSelectedId (-1, juce::dontSendNotification);
    // Loaded at once: a knob turned right after the choice, in the same burst of events, belongs
    // to the preset chosen and is not undone by a load that comes later.
    combo->setSelectedId (itemId, juce::sendNotificationSync);
}

void PluginPresetManager::onComboChange()
{
    if (auto* combo = getCombo())
    {
        loadPreset (combo->getSelectedId());
        combo->sendChangeMessage();
    }
}

int PluginPresetManager::currentItemId() const
{
    PresetInfo info;
    return findPresetByUid (processor.getCurrentPresetUid(), info) ? info.itemId : 0;
}

bool PluginPresetManager::hasPreviousPreset() const
{
    return currentItemId() > 1;
}

bool PluginPresetManager::hasNextPreset() const
{
    const auto current = currentItemId();
    return current >= 1 && current < itemCount;
}

void PluginPresetManager::selectPreviousPreset()
{
    if (hasPreviousPreset())
        selectPreset (currentItemId() - 1);
}

void PluginPresetManager::selectNextPreset()
{
    if (hasNextPreset())
        selectPreset (currentItemId() + 1);
}

void PluginPresetManager::resetToDefaultPreset()
{
    selectPreset (1);
}

//==============================================================================
bool PluginPresetManager::presetFolderIsKnown() const
{
    return presetRootFolder.getFullPathName().startsWithChar ('/');
}

bool PluginPresetManager::createPresetFolder()
{
    if (presetRootFolder.isDirectory())
        return true;
    if (! presetFolderIsKnown() || ! presetRootFolder.createDirectory().wasOk())
        return false;
    processor.presetFolderCreated (presetRootFolder);
    return true;
}

juce::File PluginPresetManager::getPresetFolder()
{
    createPresetFolder();
    return presetRootFolder;
}

juce::File PluginPresetManager::getUserFolder() const
{
    return presetFolderIsKnown() ? presetRootFolder.getChildFile (userFolderName) : juce::File();
}

//==============================================================================
void PluginPresetManager::parameterValueChanged (int, float)
{
    // Any thread, the audio thread included: only a flag, posted only from the message thread.
    changeCheckPending = true;
    triggerAsyncUpdateOnMessageThread();
}

void PluginPresetManager::parameterGestureChanged (int, bool)
{
    changeCheckPending = true;
    triggerAsyncUpdateOnMessageThread();
}

void PluginPresetManager::handleAsyncUpdate()
{
    if (changeCheckPending.exchange (false))
        refreshComboChangeMark();
}

void PluginPresetManager::refreshComboChangeMark()
{
    PresetInfo info;
    if (auto* combo = getCombo())
    {
        const auto hasChanges = findPresetByUid (processor.getCurrentPresetUid(), info) && info.hasChanges;
        // The parameter tree, and with it the undo history that enables Save, takes up changes on
        // a timer of up to half a second: the mark must not show before Save can be clicked.
        if (hasChanges && ! combo->getChangeMark())
            processor.parameters.copyState();
        combo->setChangeMark (hasChanges);
    }
}

} // namespace cmn
