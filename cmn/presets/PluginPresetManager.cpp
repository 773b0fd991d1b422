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
/** The uid the file itself holds; the item's own may be one made for it. */
constexpr const char* fileUidAttribute = "file_uid";
/** Of a preset whose file went away: the uid of the item that followed it, which keeps its place. */
constexpr const char* followerAttribute = "follower_uid";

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

/** What of a folder's entries the list depends on: its subfolders, links and preset files, by
    name, in one text. Other files (the uid record, temporary files) may come and go. */
std::string listedEntriesOf (const std::vector<platform::FolderEntry>& entries, const juce::String& extension)
{
    std::vector<std::string> names;
    for (const auto& entry : entries)
        if (entry.type != platform::FolderEntry::Type::file || entry.name.endsWithIgnoreCase (extension))
            names.push_back (std::to_string ((int) entry.type) + entry.name.toStdString());
    std::sort (names.begin(), names.end());
    std::string text;
    for (const auto& name : names)
        text.append (name).push_back ('/');
    return text;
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

juce::String nameShownFor (const juce::XmlElement& item)
{
    const auto name = item.getStringAttribute ("preset_name");
    return name.isEmpty() ? juce::String ("(Unnamed preset)") : name;
}

/** The item takes what its file holds now and keeps what the list knows of the file. */
void takeFileContent (juce::XmlElement& item, const juce::XmlElement& content)
{
    juce::XmlElement updated (content);
    updated.deleteAllChildElements();
    updated.setTagName (item.getTagName());
    for (auto* name : { "uid", itemIdAttribute, "preset_file", fileIdentityAttribute, fileUidAttribute, "is_user" })
        if (item.hasAttribute (name))
            updated.setAttribute (name, item.getStringAttribute (name));
    item = updated;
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
struct PluginPresetManager::ScanRecord
{
    struct ParsedFile
    {
        platform::FileStamp stamp;
        /** The file's root element, or null with the reason when it is no preset. */
        std::unique_ptr<juce::XmlElement> root;
        juce::String whyNot;
    };
    struct Folder
    {
        std::string path;
        platform::FileStamp stamp;
        /** Changed so shortly before the scan that its stamp may not show the next change. */
        bool recent;
        std::string entries;
    };
    /** The folders the scan listed, with their stamps and listed entries then. A folder whose stamp
        moved is listed again: this program's own uid record and temporary files move it too. */
    std::vector<Folder> folders;
    /** Every link and preset file the scan looked at, with its stamp then. */
    std::vector<std::pair<std::string, platform::FileStamp>> files;
    /** The preset files read, by path. */
    std::map<std::string, ParsedFile> parsed;
    /** A file was written so shortly before the scan that a change after it could leave its stamp
        the same (file systems keep time in ticks of a few milliseconds). */
    bool recentChanges = false;
    juce::String extension;

    bool folderUnchanged() const
    {
        if (recentChanges)
            return false;
        for (const auto& [path, stamp] : files)
            if (platform::fileStamp (path.c_str()) != stamp)
                return false;
        for (const auto& folder : folders)
            if ((folder.recent || platform::fileStamp (folder.path.c_str()) != folder.stamp)
                && listedEntriesOf (platform::listFolder (juce::File (folder.path)), extension) != folder.entries)
                return false;
        return true;
    }
};

struct PluginPresetManager::Scan
{
    Scan (ScanRecord& newRecord, ScanRecord* previousRecord)
        : record (newRecord), previous (previousRecord),
          settledBeforeNs ((juce::Time::currentTimeMillis() - settleMs) * 1000000)
    {
    }

    /** What this scan reads, and what the one before read, from which unchanged files are taken. */
    ScanRecord& record;
    ScanRecord* previous;
    /** Stamps from this time on are too recent to be sure of. */
    juce::int64 settledBeforeNs;

    bool isRecent (const platform::FileStamp& stamp) const
    {
        return juce::jmax (stamp.modifiedNs, stamp.changedNs) >= settledBeforeNs;
    }

    /** A link or preset file, looked at before it is read. */
    platform::FileStamp look (const std::string& path)
    {
        const auto stamp = platform::fileStamp (path.c_str());
        record.files.emplace_back (path, stamp);
        record.recentChanges = record.recentChanges || isRecent (stamp);
        return stamp;
    }

    juce::String realRoot;
    /** The real paths of the folders being scanned, outermost first: a link to one of them is a loop. */
    juce::StringArray chain;
    int foldersLeft = maxFoldersScanned;
    /** Where linked user presets live: a save through a link writes its temporary file there. */
    std::set<juce::String> linkedFolders;
};

void PluginPresetManager::rebuildPresetList()
{
    // The current preset is a file: it stays chosen whatever uid the new scan gives it, as long as
    // the file holds it. When the file is gone, or holds another preset, it stays current as listed.
    const auto currentUid = processor.getCurrentPresetUid();
    std::unique_ptr<juce::XmlElement> wasCurrent;
    if (const auto* current = currentItem())
    {
        wasCurrent = std::make_unique<juce::XmlElement> (*current);
        const auto id = current->getIntAttribute (itemIdAttribute);
        if (current != detachedItem.get())
            wasCurrent->setAttribute (followerAttribute, id < itemCount ? items[(size_t) id]->getStringAttribute ("uid")
                                                                        : juce::String());
    }
    detachedItem.reset();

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

    auto record = std::make_unique<ScanRecord>();
    record->extension = processor.getPresetExtension();
    Scan scan (*record, scanRecord.get());
    scan.realRoot = platform::realPath (presetRootFolder);
    scanPresetFolder (presetTree, presetRootFolder, false, scan);
    scanRecord = std::move (record);
    for (const auto& path : scan.linkedFolders)
        removeStaleTemporaryFiles (juce::File (path));
    presetTree.prependChildElement (defaultItem);
    giveEveryItemItsOwnUid();

    if (wasCurrent != nullptr)
    {
        const auto path = wasCurrent->getStringAttribute ("preset_file");
        const auto fileUid = wasCurrent->getStringAttribute (fileUidAttribute);
        auto* sameFile = path.isEmpty() ? nullptr : findItem ([&] (const juce::XmlElement& e)
        {
            return e.getStringAttribute ("preset_file") == path && e.getStringAttribute (fileUidAttribute) == fileUid;
        });
        if (sameFile != nullptr)
        {
            if (sameFile->getStringAttribute ("uid") != currentUid)
                processor.setCurrentPresetUid (sameFile->getStringAttribute ("uid"));
        }
        else if (findItem ([&currentUid] (const juce::XmlElement& e) { return e.getStringAttribute ("uid") == currentUid; })
                 == nullptr)
        {
            // Its place is before the item that followed it, or where it was when that one is gone too.
            const auto followerUid = wasCurrent->getStringAttribute (followerAttribute);
            const auto* follower = followerUid.isEmpty() ? nullptr : findItem ([&followerUid] (const juce::XmlElement& e)
                                                                               { return e.getStringAttribute ("uid") == followerUid; });
            wasCurrent->setAttribute (itemIdAttribute, follower != nullptr ? follower->getIntAttribute (itemIdAttribute)
                                                                           : juce::jmin (wasCurrent->getIntAttribute (itemIdAttribute), itemCount + 1));
            detachedItem = std::move (wasCurrent);
        }
    }

    refreshCombo();
}

bool PluginPresetManager::followPresetFolder()
{
    if (scanRecord != nullptr && scanRecord->folderUnchanged())
        return false;
    rebuildPresetList();
    return true;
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
    juce::XmlElement content (itemTag);
    return identity.isNotEmpty() && identity == item->getStringAttribute (fileIdentityAttribute)
        && readListedFile (*item, content).isEmpty();
}

juce::String PluginPresetManager::readListedFile (const juce::XmlElement& item, juce::XmlElement& content) const
{
    auto source = PresetInfo::fromXml (item).file;
    if (source == juce::File() || (! source.exists() && ! source.isSymbolicLink()))
        return "another program moved or deleted it";
    if (source.isSymbolicLink())
    {
        // Followed as the scan follows it.
        const auto target = platform::followLink (source);
        if (target.type != platform::FolderEntry::Type::file)
            return "it is a link that " + (target.refusal.isNotEmpty() ? target.refusal : juce::String ("leads to a folder"));
        source = juce::File (target.realPath);
    }
    if (auto why = readPresetXml (source, content); why.isNotEmpty())
        return why;
    if (content.getStringAttribute ("uid") != item.getStringAttribute (fileUidAttribute))
        return "another program put the preset '" + content.getStringAttribute ("preset_name") + "' in its place";
    return {};
}

void PluginPresetManager::fileWasWritten (const juce::String& uid, const juce::File& file)
{
    if (auto* item = findItem ([&uid] (const juce::XmlElement& e) { return e.getStringAttribute ("uid") == uid; }))
    {
        item->setAttribute (fileIdentityAttribute, platform::fileIdentity (file));
        item->setAttribute (fileUidAttribute, uid);
    }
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
    // Looked at before it is listed: a change while it is listed shows at the next look.
    const auto folderPath = folder.getFullPathName().toStdString();
    const auto folderStamp = platform::fileStamp (folderPath.c_str());
    const auto realFolder = platform::realPath (folder);
    if (realFolder.isEmpty())
        return scan.record.folders.push_back ({ folderPath, folderStamp, false, {} });
    if (scan.chain.contains (realFolder))
        return leaveOut ("is a link that goes round in a loop");
    scan.chain.add (realFolder);

    // Directory listings come in no useful order on Linux; the menu and previous/next follow the
    // names, as a file manager shows them.
    const auto extension = processor.getPresetExtension();
    auto listing = platform::listFolder (folder);
    scan.record.folders.push_back ({ folderPath, folderStamp, scan.isRecent (folderStamp), listedEntriesOf (listing, extension) });
    std::vector<std::pair<std::string, platform::FolderEntry>> entries;
    for (auto& entry : listing)
        entries.emplace_back (naturalSortKey (entry.name), std::move (entry));
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b)
    {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });

    std::vector<juce::XmlElement*> children;
    for (const auto& [key, entry] : entries)
    {
        const auto file = folder.getChildFile (entry.name);
        auto type = entry.type;
        auto source = file;
        if (type == platform::FolderEntry::Type::link)
        {
            // A link that leads nowhere may lead to a preset later.
            scan.look (file.getFullPathName().toStdString());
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
            if (const auto why = readFileForList (source, *item, scan); why.isNotEmpty())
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
            item->setAttribute (fileUidAttribute, item->getStringAttribute ("uid"));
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

juce::String PluginPresetManager::readFileForList (const juce::File& source, juce::XmlElement& item, Scan& scan)
{
    const auto path = source.getFullPathName().toStdString();
    const auto stamp = scan.look (path);
    auto [entry, firstRead] = scan.record.parsed.try_emplace (path);
    auto& parsed = entry->second;
    if (firstRead)
    {
        ScanRecord::ParsedFile* before = nullptr;
        if (scan.previous != nullptr)
            if (auto found = scan.previous->parsed.find (path); found != scan.previous->parsed.end() && found->second.stamp == stamp)
                before = &found->second;
        if (before != nullptr)
        {
            parsed = std::move (*before);
        }
        else
        {
            parsed.stamp = stamp;
            parsed.root = std::make_unique<juce::XmlElement> (itemTag);
            parsed.whyNot = readPresetXml (source, *parsed.root);
            if (parsed.whyNot.isNotEmpty())
                parsed.root.reset();
        }
    }
    if (parsed.root != nullptr)
    {
        item = *parsed.root;
        item.setAttribute (fileIdentityAttribute, stamp.identity());
    }
    const auto whyNot = parsed.whyNot;
    // A file written just before it was read may change again without its stamp showing it.
    if (scan.isRecent (stamp))
        scan.record.parsed.erase (entry);
    return whyNot;
}

void PluginPresetManager::fillPresetMenu (const juce::XmlElement& parent, juce::PopupMenu& menu, int& selectedId,
                                          bool& entryAdded) const
{
    const auto currentUid = processor.getCurrentPresetUid();
    for (auto* child : parent.getChildIterator())
    {
        if (isItem (*child))
        {
            const auto text = shortenForMenu (nameShownFor (*child));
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
        else if (const auto* current = currentItem())
            combo->showUnlistedName (nameShownFor (*current));
        // The toolbar's buttons follow the list.
        combo->sendChangeMessage();
    }
    changeCheckPending = true;
    triggerAsyncUpdate();
}

void PluginPresetManager::presetStateRestored()
{
    // The state may name a preset saved since the list was read, and its file may hold other
    // values now: the change mark compares with those. The state's own values stay.
    if (! followPresetFolder())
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
    const auto* current = currentItem();
    return current != nullptr && ! processor.presetMatchesState (*current);
}

const juce::XmlElement* PluginPresetManager::currentItem() const
{
    const auto uid = processor.getCurrentPresetUid();
    if (uid.isEmpty())
        return nullptr;
    if (auto* item = findItem ([&uid] (const juce::XmlElement& e) { return e.getStringAttribute ("uid") == uid; }))
        return item;
    return detachedItem != nullptr && detachedItem->getStringAttribute ("uid") == uid ? detachedItem.get() : nullptr;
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
    auto* item = items[(size_t) itemId - 1];
    const bool isDefault = itemId == 1;
    juce::XmlElement source (isDefault ? processor.getDefaultPresetXml() : *item);
    if (! isDefault)
    {
        // Another instance or program may have written the file since the list was read.
        if (const auto why = readListedFile (*item, source); why.isNotEmpty())
        {
            source = *item;
            showReadError (PresetInfo::fromXml (*item).file, why + "; the values last read from it are loaded instead");
        }
        else
        {
            takeFileContent (*item, source);
        }
    }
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

std::pair<int, int> PluginPresetManager::neighboursOfCurrent() const
{
    const auto* current = currentItem();
    if (current == nullptr)
        return { 0, 0 };
    const auto id = current->getIntAttribute (itemIdAttribute);
    // A preset whose file went away stands just before the item that has its place.
    const auto next = current == detachedItem.get() ? id : id + 1;
    return { id > 1 ? id - 1 : 0, next <= itemCount ? next : 0 };
}

bool PluginPresetManager::hasPreviousPreset() const
{
    return neighboursOfCurrent().first > 0;
}

bool PluginPresetManager::hasNextPreset() const
{
    return neighboursOfCurrent().second > 0;
}

void PluginPresetManager::selectPreviousPreset()
{
    // The step goes through the folder as it is now.
    followPresetFolder();
    if (const auto previous = neighboursOfCurrent().first; previous > 0)
        selectPreset (previous);
}

void PluginPresetManager::selectNextPreset()
{
    followPresetFolder();
    if (const auto next = neighboursOfCurrent().second; next > 0)
        selectPreset (next);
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
    if (auto* combo = getCombo())
    {
        const auto hasChanges = currentPresetHasChanges();
        // The parameter tree, and with it the undo history that enables Save, takes up changes on
        // a timer of up to half a second: the mark must not show before Save can be clicked.
        if (hasChanges && ! combo->getChangeMark())
            processor.parameters.copyState();
        combo->setChangeMark (hasChanges);
    }
}

} // namespace cmn
