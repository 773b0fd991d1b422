/*
 * Drives the preset manager end to end: it scans a preset folder into a numbered menu, chooses and
 * steps through presets, follows the change mark, and saves, deletes and imports. It also checks
 * how all of this copes with links, damaged files and other programs changing the folder. Most
 * tests build a Rig, which fills a PresetFolder first and only then constructs the manager, so the
 * scan in its constructor sees the files. Loads and change marks partly arrive through the message
 * loop, so tests call deliverMessages before checking them. Menus are compared as describeMenu
 * text: the item id after '#', section headers in brackets, separators as '---' and unselectable
 * lines marked '(disabled)'.
 */
#include "PresetTestSupport.h"
#include "MessageLoop.h"
#include "platform/FileSystemFaults.h"
#include "platform/RecordingOpener.h"

#include <cstring>
#include <unistd.h>

using cmn::PluginPresetManager;
using PresetInfo = PluginPresetManager::PresetInfo;

namespace
{
// Builds the attribute text of a start tag. An empty uid leaves the uid attribute out altogether,
// which is how these tests make presets without uid; rest is appended after a space.
juce::String attributes (const juce::String& uid, const juce::String& name, const juce::String& rest = {})
{
    juce::String text;
    if (uid.isNotEmpty())
        text << "uid=\"" << uid << "\" ";
    text << "preset_name=\"" << name << "\" " << rest;
    return text;
}

/** Every parameter's value, the defaults but for drive and bass. */
juce::String allValues (const char* drive, const char* bass = "0.5")
{
    return juce::String ("in_level=\"0.740818202495575\" bypass=\"0.0\" out_level=\"0.740818202495575\" drive=\"") + drive
         + "\" blend=\"1.0\" bass=\"" + bass + "\" middle=\"0.5\" treble=\"0.5\" presence=\"0.0\" overdrive=\"0.5\" level=\"0.5\"";
}

/** A processor, a preset folder and a manager with a combo that is not on screen. */
struct Rig
{
    // fill runs before the manager is made, so the first scan sees what it wrote. Without a combo
    // the manager gets a null pointer, and that rig must not call menu().
    explicit Rig (std::function<void (PresetFolder&)> fill = {}, bool withCombo = true)
    {
        if (fill)
            fill (folder);
        if (! withCombo)
            combo.reset();
        manager = std::make_unique<PluginPresetManager> (*processor, combo.get(), folder.root);
    }
    // The manager goes first. Pending messages are then delivered while the processor, combo and
    // folder are still members of the Rig.
    ~Rig()
    {
        manager.reset();
        deliverMessages (1);
    }

    // Only for rigs that kept their combo.
    juce::StringArray menu() const { return describeMenu (*combo->getRootMenu()); }
    juce::String current() const { return processor->getCurrentPresetUid(); }
    // The result of findPresetByUid is ignored, so an unknown uid returns the untouched
    // PresetInfo. Tests below read itemId 0 as "not listed".
    PresetInfo byUid (const juce::String& uid) const
    {
        PresetInfo info;
        manager->findPresetByUid (uid, info);
        return info;
    }
    PresetInfo byId (int id) const
    {
        PresetInfo info;
        manager->findPresetById (id, info);
        return info;
    }
    /** Chooses an item as a user would: the combo's popup hands the choice to its editor's
        manager (the editor tests go through the popup itself). */
    void choose (int id)
    {
        manager->selectPreset (id);
        deliverMessages();
    }

    // Declared first, so it is built before and destroyed after everything else the Rig owns.
    TestPrompts prompts;
    PresetFolder folder;
    std::unique_ptr<cmn::PluginProcessor> processor = makeProcessor();
    // Built with a null argument and never put on screen.
    std::unique_ptr<cmn::PluginPresetCombo> combo = std::make_unique<cmn::PluginPresetCombo> (nullptr);
    std::unique_ptr<PluginPresetManager> manager;
};

/** Only files made by the test: the current folder and the file-system root stay untouched. */
juce::StringArray strayFiles (const juce::StringArray& workingFolderBefore)
{
    juce::StringArray stray;
    // Names that appeared in the working folder since the test began.
    for (const auto& name : namesIn (juce::File::getCurrentWorkingDirectory()))
        if (! workingFolderBefore.contains (name))
            stray.add (name);
    // The paths the preset folder's parts would form if they were joined onto an empty root.
    for (auto* name : { "/Korvane", "/User", "/Plugin_Presets" })
        if (juce::File (name).exists())
            stray.add (name);
    return stray;
}
} // namespace

TEST (PresetManager, ScanListsItemsDepthFirstWithHeadedSections)
{
    // The files cover: folder and extension case, a missing uid or name, numbers in names, a
    // damaged file, a non-preset, an empty folder, a nested element, and links back into the
    // folder.
    Rig rig ([] (PresetFolder& f)
    {
        f.preset ("A.fmrg_preset", attributes (uidOf ('A'), "Alpha"));
        f.preset ("User/U.fmrg_preset", attributes (uidOf ('B'), "Mine"));
        f.preset ("User/Sub/S.fmrg_preset", attributes (uidOf ('C'), "Sub preset"));
        f.preset ("Z.fmrg_preset", attributes (uidOf ('D'), "Zulu"));
        f.preset ("user/L.fmrg_preset", attributes (uidOf ('E'), "Lower"));
        // An upper-case extension still makes a preset.
        f.preset ("Caps.FMRG_PRESET", attributes (uidOf ('F'), "Caps"));
        f.preset ("NoUid.fmrg_preset", attributes ({}, "Without uid"));
        // Without preset_name the menu shows '(Unnamed preset)'.
        f.preset ("Unnamed.fmrg_preset", "uid=\"" + uidOf ('9') + "\"");
        // Preset 10 and Preset 9 check natural order: 9 must come before 10.
        f.preset ("Preset 10.fmrg_preset", attributes (uidOf ('7'), "Ten"));
        f.preset ("Preset 9.fmrg_preset", attributes (uidOf ('8'), "Nine"));
        f.write ("Broken.fmrg_preset", "<Korvane-Fathomrig preset_name=\"broken\"");
        // Not a preset extension, so it is neither listed nor named among the files left out.
        f.write ("notes.txt", "not a preset");
        // An empty folder gets no header.
        f.root.getChildFile ("Empty").createDirectory();
        // A child element posing as a user preset with a path of its choosing.
        f.write ("Nested.fmrg_preset", "<Korvane-Fathomrig preset_name=\"Nested\"><x uid=\"" + uidOf ('D')
                                           + "\" itemId=\"2\" is_user=\"1\" preset_file=\"/etc/passwd\"/></Korvane-Fathomrig>");
        // Links back into the preset folder are not followed (they would list its presets twice),
        // and the menu says so.
        f.root.getChildFile ("A.fmrg_preset").createSymbolicLink (f.root.getChildFile ("Link.fmrg_preset"), true);
        f.root.getChildFile ("User").createSymbolicLink (f.root.getChildFile ("LinkedFolder"), true);
    });

    // Names in a file manager's order: natural, ignoring case, files and folders mixed. A section
    // runs on after a subfolder's items, so Mine and Zulu follow the headers before them.
    EXPECT_EQ (rig.menu(), juce::StringArray ({ "default#1", "Alpha#2", "Caps#3", "Nested#4", "Without uid#5",
                                                "Nine#6", "Ten#7", "(Unnamed preset)#8", "---", "[User]", "---",
                                                "[Sub]", "Sub preset#9", "Mine#10", "---", "[user]", "Lower#11",
                                                "Zulu#12", "---", "[Left out of the list]",
                                                "'Broken.fmrg_preset': it is not well-formed XML (cut short or damaged)#13 (disabled)",
                                                "'Link.fmrg_preset' is a link that leads back into the preset folder#14 (disabled)",
                                                "'LinkedFolder' is a link that leads back into the preset folder#15 (disabled)" }));
    // Twelve items: the default and eleven presets. The three disabled lines take ids 13 to 15 in
    // the menu but are not items.
    EXPECT_EQ (rig.manager->getItemCount(), 12);

    struct Expected
    {
        int id;
        juce::String uid;
        bool isUser;
        const char* file;
    };
    // isUser holds only for files directly in 'User', spelled with that case. The preset in
    // User/Sub and the one in 'user' are not user presets.
    const Expected items[] {
        { 1, cmn::PluginProcessor::defaultPresetUid, false, "" },
        { 2, uidOf ('A'), false, "A.fmrg_preset" },
        { 9, uidOf ('C'), false, "User/Sub/S.fmrg_preset" },
        { 10, uidOf ('B'), true, "User/U.fmrg_preset" },
        { 11, uidOf ('E'), false, "user/L.fmrg_preset" },
        { 12, uidOf ('D'), false, "Z.fmrg_preset" },
    };
    for (const auto& e : items)
    {
        SCOPED_TRACE (e.id);
        const auto info = rig.byUid (e.uid);
        // Each lookup must agree in both directions: by uid to the id, flag and file, and by id
        // back to the uid.
        EXPECT_EQ (info.itemId, e.id);
        EXPECT_EQ (info.isUser, e.isUser);
        // The default preset has no file.
        EXPECT_EQ (info.file, juce::String (e.file).isEmpty() ? juce::File() : rig.folder.root.getChildFile (e.file));
        EXPECT_EQ (rig.byId (e.id).uid, e.uid);
    }

    // The nested element is no item: the uid it claims belongs to Zulu, and nothing points at its path.
    PresetInfo info;
    // The path claimed by the nested element leads to no item.
    EXPECT_FALSE (rig.manager->findPresetByFile (juce::File ("/etc/passwd"), info));
    EXPECT_EQ (rig.byId (4).file, rig.folder.root.getChildFile ("Nested.fmrg_preset"));
    // Nested's root element has no uid, so it gets one made from its own path.
    EXPECT_EQ (rig.byId (4).uid, PluginPresetManager::makePresetUid (rig.byId (4).file.getFullPathName()));

    // Ids start at 1, and 13 is the first left-out line, which no lookup finds.
    EXPECT_FALSE (rig.manager->findPresetById (0, info));
    EXPECT_FALSE (rig.manager->findPresetById (13, info));
    // An empty uid matches nothing, not even the presets without uid.
    EXPECT_FALSE (rig.manager->findPresetByUid ({}, info));
    // File lookups compare paths with their case: the file's own spelling matches, a lower-case
    // one does not.
    EXPECT_TRUE (rig.manager->findPresetByFile (rig.folder.root.getChildFile ("Caps.FMRG_PRESET"), info));
    EXPECT_EQ (info.itemId, 3);
    EXPECT_FALSE (rig.manager->findPresetByFile (rig.folder.root.getChildFile ("caps.fmrg_preset"), info));
}

TEST (PresetManager, ChoosingLoadsTheValuesAndKeepsTheCurrentUid)
{
    Rig rig ([] (PresetFolder& f)
    {
        f.preset ("A.fmrg_preset", attributes (uidOf ('A'), "Alpha", allValues ("0.25", "0.75")));
        f.preset ("B.fmrg_preset", attributes ({}, "Without uid", allValues ("1.0")));
        f.preset ("C.fmrg_preset", attributes (uidOf ('C'), "Charlie", allValues ("0.5")));
    });

    int changeMessages = 0;
    // Counts the manager's change messages. One is expected per load, including a reload of the
    // same preset.
    struct Counter : juce::ChangeListener
    {
        explicit Counter (int& n) : count (n) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (changeMessages);
    rig.manager->addChangeListener (&counter);

    // In file name order after the default, item 2 is A, 3 is B and 4 is C.
    rig.choose (2);
    EXPECT_EQ (rig.current(), uidOf ('A'));
    EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.25f);
    EXPECT_FLOAT_EQ (valueOf (*rig.processor, "bass"), 0.75f);
    EXPECT_EQ (rig.combo->getSelectedId(), 2);
    EXPECT_EQ (changeMessages, 1);

    // Choosing it again reloads it, although the combo's selection does not change.
    rig.choose (2);
    EXPECT_EQ (changeMessages, 2);

    // A preset without uid is given one made from its path, and is current like any other.
    const auto madeUid = PluginPresetManager::makePresetUid (rig.folder.root.getChildFile ("B.fmrg_preset").getFullPathName());
    rig.choose (3);
    EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 1.0f);
    EXPECT_EQ (rig.current(), madeUid);
    EXPECT_EQ (rig.combo->getText(), "Without uid");
    // B sits between A and C, so both directions are open.
    EXPECT_TRUE (rig.manager->hasNextPreset());
    EXPECT_TRUE (rig.manager->hasPreviousPreset());

    // Previous and next follow the item ids; the ends go nowhere.
    rig.choose (4);
    EXPECT_EQ (rig.current(), uidOf ('C'));
    EXPECT_FALSE (rig.manager->hasNextPreset());
    // At the last item next does nothing; previous goes back one id, to B.
    rig.manager->selectNextPreset();
    deliverMessages();
    EXPECT_EQ (rig.current(), uidOf ('C'));
    rig.manager->selectPreviousPreset();
    deliverMessages();
    EXPECT_EQ (rig.current(), madeUid) << "the item before is the one without uid";
    EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 1.0f);

    // The default has id 1, so there is no previous item but there is a next one.
    rig.manager->resetToDefaultPreset();
    deliverMessages();
    EXPECT_EQ (rig.current(), cmn::PluginProcessor::defaultPresetUid);
    EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.5f);
    EXPECT_FALSE (rig.manager->hasPreviousPreset());
    EXPECT_TRUE (rig.manager->hasNextPreset());

    // Each step loads at once: a second step, before the message loop has run, goes on from the first.
    rig.manager->selectNextPreset();
    rig.manager->selectNextPreset();
    // From id 1, two steps reach id 3, B, before any message is delivered; two steps back return
    // to id 1.
    EXPECT_EQ (rig.combo->getSelectedId(), 3);
    EXPECT_EQ (rig.current(), madeUid);
    rig.manager->selectPreviousPreset();
    rig.manager->selectPreviousPreset();
    deliverMessages();
    EXPECT_EQ (rig.current(), cmn::PluginProcessor::defaultPresetUid);

    // Ids outside the list do nothing.
    const auto messagesBefore = changeMessages;
    // 0, -1 and one past the last id: selectPreset ignores them and loadPreset returns false.
    for (auto id : { 0, -1, rig.manager->getItemCount() + 1 })
    {
        rig.manager->selectPreset (id);
        EXPECT_FALSE (rig.manager->loadPreset (id)) << id;
    }
    deliverMessages();
    // None of them posted a change message or moved the current uid.
    EXPECT_EQ (changeMessages, messagesBefore);
    EXPECT_EQ (rig.current(), cmn::PluginProcessor::defaultPresetUid);
    rig.manager->removeChangeListener (&counter);
}

TEST (PresetManager, ChangeMarkFollowsTheParameters)
{
    Rig rig ([] (PresetFolder& f)
    {
        f.preset ("A.fmrg_preset", attributes (uidOf ('A'), "Alpha", allValues ("0.25")));
        // Partial holds only a drive value.
        f.preset ("Partial.fmrg_preset", attributes (uidOf ('P'), "Partial", "drive=\"0.25\""));
    });

    // A is loaded with its own values, so nothing differs yet.
    rig.choose (2);
    EXPECT_FALSE (rig.combo->getChangeMark());
    EXPECT_FALSE (rig.manager->currentPresetHasChanges());

    // Moving a parameter away from the preset's value sets the mark once messages are delivered.
    // Moving it back clears the mark, so the mark compares values instead of counting edits.
    setValue (*rig.processor, "treble", 0.75f);
    deliverMessages();
    EXPECT_TRUE (rig.combo->getChangeMark());
    EXPECT_TRUE (rig.manager->currentPresetHasChanges());

    setValue (*rig.processor, "treble", 0.5f);
    deliverMessages();
    EXPECT_FALSE (rig.combo->getChangeMark());

    // A change from another thread, as host automation on the audio thread: it posts nothing, and
    // the message thread finds it by polling.
    std::thread ([&] { setValue (*rig.processor, "bass", 0.0f); }).join();
    // The mark is checked by polling on this thread, as the message thread would find it.
    EXPECT_TRUE (waitUntil ([&] { return rig.combo->getChangeMark(); }));

    // A preset that lacks values differs from the state as soon as it is loaded.
    rig.manager->loadPreset (3);
    deliverMessages();
    EXPECT_TRUE (rig.combo->getChangeMark());

    // A knob turned right after a choice, before the message loop has run (a quick user on a busy
    // machine), changes the preset chosen: no later load takes the turn back.
    rig.manager->loadPreset (1);
    deliverMessages();
    rig.manager->selectNextPreset();
    setValue (*rig.processor, "drive", 0.75f);
    deliverMessages();
    // A is current, but drive keeps the turned 0.75 instead of A's 0.25, and the mark shows the
    // difference.
    EXPECT_EQ (rig.current(), uidOf ('A'));
    EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.75f);
    EXPECT_TRUE (rig.combo->getChangeMark());
}

TEST (PresetManager, UniqueNamesCountOnFromANumberInBrackets)
{
    Rig rig ([] (PresetFolder& f)
    {
        // File names are the preset name without brackets plus its hash in hex. Each file name is
        // therefore distinct and unrelated to the name being made unique.
        for (auto* name : { "Bass", "Lead(3)", "Pad()", "(3)", "My Preset", "Big(99999999999)" })
            f.preset (juce::String (name).removeCharacters ("()") + juce::String::toHexString (juce::String (name).hashCode()) + ".fmrg_preset",
                      attributes ({}, name));
    }, false);

    // A taken name, compared ignoring case, gets '(1)' or its bracketed number plus one. 'Pad()'
    // has no number, so it gets (1); '(3)' alone is treated as a name and gets (1) appended. An
    // empty name falls back to the taken 'My Preset', and 'default' is the default preset's name.
    // 99999999999 plus one gives 100000000000, which is past the 32-bit range.
    const std::pair<const char*, const char*> cases[] {
        { "Fresh", "Fresh" },     { "Bass", "Bass(1)" },   { "bass", "bass(1)" },
        { "Lead(3)", "Lead(4)" }, { "Pad()", "Pad(1)" },   { "(3)", "(3)(1)" },
        { "", "My Preset(1)" },   { "default", "default(1)" }, { "Big(99999999999)", "Big(100000000000)" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (rig.manager->makeUniquePresetName (name), juce::String (expected)) << name;
    // presetNameExists ignores case but wants the whole name: 'Lead' does not match 'Lead(3)'.
    EXPECT_TRUE (rig.manager->presetNameExists ("LEAD(3)"));
    EXPECT_FALSE (rig.manager->presetNameExists ("Lead"));
}

TEST (PresetManager, SaveAsNewWritesAUserPresetAndMakesItCurrent)
{
    const auto e300 = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 300);
    struct Case
    {
        juce::String typed, savedName, fileName;
    };
    // The preset name keeps what was typed, except that a taken name is numbered and an empty one
    // becomes My Preset. The file name drops characters that are not allowed, such as / : " and ?,
    // but keeps the space.
    const Case cases[] {
        { "Growl", "Growl", "Growl.fmrg_preset" },
        { "Alpha", "Alpha(1)", "Alpha(1).fmrg_preset" },
        { "A/B: \"C\"?", "A/B: \"C\"?", "AB C.fmrg_preset" },
        { "", "My Preset", "My Preset.fmrg_preset" },
        { e300, e300, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.substring (0, 20));
        // A fresh rig for each row, so Alpha is the only preset and nothing saved by an earlier
        // row is there.
        Rig rig ([] (PresetFolder& f) { f.preset ("A.fmrg_preset", attributes (uidOf ('A'), "Alpha")); });
        // drive is set before saving, so the file must carry 0.75.
        setValue (*rig.processor, "drive", 0.75f);

        ASSERT_TRUE (rig.manager->saveAsNewPreset (c.typed));
        const auto saved = rig.byUid (rig.current());
        EXPECT_EQ (saved.name, c.savedName);
        EXPECT_TRUE (saved.isUser);
        EXPECT_EQ (saved.file.getParentDirectory(), rig.folder.root.getChildFile ("User"));
        if (c.fileName.isNotEmpty())
        {
            EXPECT_EQ (saved.file.getFileName(), c.fileName);
        }
        // A saved preset's uid is made from its new path.
        EXPECT_EQ (saved.uid, PluginPresetManager::makePresetUid (saved.file.getFullPathName()));
        EXPECT_EQ (rig.combo->getSelectedId(), saved.itemId);
        // Just saved, it has no changes.
        EXPECT_FALSE (saved.hasChanges);

        juce::XmlElement onDisk ("x");
        ASSERT_TRUE (PluginPresetManager::loadPresetXml (saved.file, onDisk));
        EXPECT_EQ (onDisk.getStringAttribute ("preset_name"), c.savedName);
        EXPECT_EQ (onDisk.getDoubleAttribute ("drive"), 0.75);
        EXPECT_TRUE (rig.prompts.warnings.isEmpty());
    }
}

TEST (PresetManager, FailedSavesKeepTheEditsAndSaySo)
{
    enum class Fault { readOnlyFolder, readOnlyFile, diskFull, fileIsNowAFolder, fileIsNowALinkOut };
    struct Case
    {
        const char* name;
        Fault fault;
        const char* reason;
    };
    const Case cases[] {
        { "read-only folder", Fault::readOnlyFolder, ": the folder is read-only" },
        { "read-only file", Fault::readOnlyFile, ": the file is read-only" },
        { "disk full", Fault::diskFull, ": the file would be larger than the system allows" },
        { "file replaced by a folder", Fault::fileIsNowAFolder, ": it is not a regular file" },
        { "file replaced by a link out of the folder", Fault::fileIsNowALinkOut, ": it is a link to a file that is not a preset" },
    };
    for (const auto& [name, fault, reason] : cases)
    {
        SCOPED_TRACE (name);
        // A file outside the preset folder that a link may point at. It must come through
        // untouched.
        PresetFolder elsewhere;
        const auto outside = elsewhere.write ("outside.txt", "keep me");
        Rig rig ([] (PresetFolder& f) { f.preset ("User/Mine.fmrg_preset", attributes (uidOf ('M'), "Mine", allValues ("0.25"))); });
        const auto file = rig.folder.root.getChildFile ("User/Mine.fmrg_preset");
        const auto before = file.loadFileAsString();
        // Item 2 is Mine. Every row starts with Mine current, edited and marked.
        rig.choose (2);
        setValue (*rig.processor, "drive", 0.75f);
        deliverMessages();
        ASSERT_TRUE (rig.combo->getChangeMark());
        ASSERT_EQ (rig.current(), uidOf ('M'));

        bool savedInPlace = true, savedAsNew = false;
        {
            std::unique_ptr<ScopedReadOnlyFolder> readOnly;
            std::unique_ptr<ScopedDiskFull> full;
            switch (fault)
            {
                case Fault::readOnlyFolder: readOnly = std::make_unique<ScopedReadOnlyFolder> (file.getParentDirectory()); break;
                // 0444 makes the file read-only for everyone. Its mode must survive the failed
                // save.
                case Fault::readOnlyFile: ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0); break;
                case Fault::diskFull: full = std::make_unique<ScopedDiskFull>(); break;
                // The file is replaced by a folder of the same name.
                case Fault::fileIsNowAFolder:
                    file.deleteFile();
                    file.getChildFile ("inside.txt").create();
                    break;
                // The file is replaced by a link to a text file outside the preset folder.
                case Fault::fileIsNowALinkOut:
                    file.deleteFile();
                    outside.createSymbolicLink (file, true);
                    break;
            }
            savedInPlace = rig.manager->saveCurrentPreset();
            // Where the folder itself cannot be written, Save As fails as well and adds a second
            // warning.
            if (fault == Fault::readOnlyFolder || fault == Fault::diskFull)
                savedAsNew = rig.manager->saveAsNewPreset ("Another");
        }
        EXPECT_FALSE (savedInPlace);
        EXPECT_FALSE (savedAsNew);
        EXPECT_EQ (rig.prompts.warnings.size(), fault == Fault::readOnlyFolder || fault == Fault::diskFull ? 2 : 1);
        ASSERT_GE (rig.prompts.warnings.size(), 1);
        EXPECT_EQ (rig.prompts.warnings[0], "Write error! | Unable to write file 'Mine.fmrg_preset'" + juce::String (reason));

        // The edits stay, the preset stays current with its mark, the files are as they were.
        deliverMessages();
        EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.75f);
        EXPECT_EQ (rig.current(), uidOf ('M'));
        EXPECT_TRUE (rig.combo->getChangeMark());
        // Two items, the default and Mine: a failed save adds nothing to the list.
        EXPECT_EQ (rig.manager->getItemCount(), 2);
        EXPECT_EQ (outside.loadFileAsString(), "keep me");
        // For the faults that leave the file where it was, its bytes and the folder's contents are
        // unchanged, so no temporary file remains.
        if (fault == Fault::readOnlyFolder || fault == Fault::readOnlyFile || fault == Fault::diskFull)
        {
            EXPECT_EQ (file.loadFileAsString(), before);
            EXPECT_EQ (namesIn (file.getParentDirectory()), juce::StringArray ("Mine.fmrg_preset"));
        }
        if (fault == Fault::readOnlyFile)
        {
            EXPECT_EQ (modeOf (file), 0444);
        }
    }
}

TEST (PresetManager, SavesKeepTheModeOfTheFileTheyReplaceAndNewFilesGetTheUmasks)
{
    Rig rig ([] (PresetFolder& f)
    {
        f.preset ("User/Private.fmrg_preset", attributes (uidOf ('P'), "Private", allValues ("0.25")));
        f.preset ("User/Shared.fmrg_preset", attributes (uidOf ('S'), "Shared", allValues ("0.25")));
    });
    // 0600 and 0664 are set on the files before their saves. Each save in place must leave the
    // mode as it was.
    const std::tuple<const char*, char, mode_t> kept[] { { "Private", 'P', 0600 }, { "Shared", 'S', 0664 } };
    for (const auto& [name, uid, mode] : kept)
    {
        SCOPED_TRACE (name);
        const auto file = rig.byUid (uidOf (uid)).file;
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
        rig.choose (rig.byUid (uidOf (uid)).itemId);
        setValue (*rig.processor, "drive", 0.75f);
        rig.processor->parameters.copyState();
        ASSERT_TRUE (rig.manager->saveCurrentPreset());
        EXPECT_TRUE (file.loadFileAsString().contains ("drive=\"0.75\""));
        EXPECT_EQ (modeOf (file), mode);
    }

    // New files get 0666 masked by the umask: 022 gives 0644, 077 gives 0600 and 002 gives 0664.
    for (const mode_t umask : { 022, 077, 002 })
    {
        SCOPED_TRACE (umask);
        // umask returns the previous mask, which is restored right after the save so later tests
        // keep theirs.
        const auto previous = ::umask (umask);
        // Each pass saves "New" again. The taken name is numbered, so each pass checks a file of
        // its own.
        ASSERT_TRUE (rig.manager->saveAsNewPreset ("New"));
        ::umask (previous);
        EXPECT_EQ (modeOf (rig.byUid (rig.current()).file), 0666 & ~umask);
    }
}

TEST (PresetManager, SaveInPlaceRewritesTheFileUnderTheSameUid)
{
    Rig rig ([] (PresetFolder& f) { f.preset ("User/Mine.fmrg_preset", attributes (uidOf ('M'), "Mine", allValues ("0.25"))); });
    rig.choose (2);
    ASSERT_EQ (rig.current(), uidOf ('M'));
    // The edit makes the mark show and gives the undo manager something to undo.
    setValue (*rig.processor, "drive", 0.75f);
    rig.processor->parameters.copyState();
    deliverMessages();
    ASSERT_TRUE (rig.combo->getChangeMark());
    ASSERT_TRUE (rig.processor->undoManager.canUndo());

    // After the save the mark is gone, the uid is unchanged and the undo history is cleared.
    ASSERT_TRUE (rig.manager->saveCurrentPreset());
    deliverMessages();
    EXPECT_FALSE (rig.combo->getChangeMark());
    EXPECT_EQ (rig.current(), uidOf ('M'));
    EXPECT_FALSE (rig.processor->undoManager.canUndo());

    const auto file = rig.folder.root.getChildFile ("User/Mine.fmrg_preset");
    juce::XmlElement onDisk ("x");
    ASSERT_TRUE (PluginPresetManager::loadPresetXml (file, onDisk));
    EXPECT_EQ (onDisk.getStringAttribute ("uid"), uidOf ('M'));
    EXPECT_EQ (onDisk.getStringAttribute ("preset_name"), "Mine");
    EXPECT_EQ (onDisk.getDoubleAttribute ("drive"), 0.75);
    // The file was rewritten under its own name, with nothing left beside it.
    EXPECT_EQ (namesIn (file.getParentDirectory()), juce::StringArray ("Mine.fmrg_preset"));

    // The default preset has no file: saving it in place writes nothing anywhere.
    rig.manager->loadPreset (1);
    EXPECT_FALSE (rig.manager->saveCurrentPreset());
    // The root holds only the uid record and the User folder.
    EXPECT_EQ (namesIn (rig.folder.root), juce::StringArray (PluginPresetManager::uidOwnersFileName, "User"));
}

TEST (PresetManager, DeleteRemovesUserPresetsOnlyAndLoadsTheNeighbour)
{
    auto fill = [] (PresetFolder& f)
    {
        // One factory preset outside User and two user presets, each with its own drive, so the
        // neighbour that gets loaded can be told apart.
        f.preset ("Factory.fmrg_preset", attributes (uidOf ('F'), "Factory", allValues ("0.1")));
        f.preset ("User/A.fmrg_preset", attributes (uidOf ('A'), "A", allValues ("0.2")));
        f.preset ("User/B.fmrg_preset", attributes (uidOf ('B'), "B", allValues ("0.3")));
    };

    {
        SCOPED_TRACE ("a user preset: the next one is loaded");
        Rig rig (fill);
        // Item 3 is A, after the default and Factory. bass is edited so the unsaved edit goes with
        // the deleted preset.
        rig.choose (3);
        setValue (*rig.processor, "bass", 0.0f);
        EXPECT_TRUE (rig.manager->deletePreset (uidOf ('A')));
        deliverMessages();
        EXPECT_FALSE (rig.folder.root.getChildFile ("User/A.fmrg_preset").exists());
        EXPECT_EQ (rig.current(), uidOf ('B'));
        // B's drive of 0.3, compared within 1e-6.
        EXPECT_NEAR (valueOf (*rig.processor, "drive"), 0.3f, 1e-6f);
        // Three items left: the default, Factory and B.
        EXPECT_EQ (rig.manager->getItemCount(), 3);
        EXPECT_EQ (rig.combo->getSelectedId(), rig.byUid (uidOf ('B')).itemId);
        EXPECT_TRUE (rig.prompts.warnings.isEmpty());
    }
    {
        SCOPED_TRACE ("the last item: the one before is loaded");
        Rig rig (fill);
        // B is the last item, so A, the item before it, becomes current, although B was never
        // chosen.
        EXPECT_TRUE (rig.manager->deletePreset (uidOf ('B')));
        EXPECT_EQ (rig.current(), uidOf ('A'));
    }
    {
        SCOPED_TRACE ("factory and default presets and unknown uids are refused");
        Rig rig (fill);
        // A factory preset, the default and a uid no file carries.
        for (const auto& uid : { uidOf ('F'), juce::String (cmn::PluginProcessor::defaultPresetUid), uidOf ('0') })
            EXPECT_FALSE (rig.manager->deletePreset (uid));
        EXPECT_TRUE (rig.folder.root.getChildFile ("Factory.fmrg_preset").existsAsFile());
        // Nothing was removed: four items remain.
        EXPECT_EQ (rig.manager->getItemCount(), 4);
    }
    {
        SCOPED_TRACE ("the file cannot be deleted: said so, and nothing else changes");
        Rig rig (fill);
        rig.choose (3);
        setValue (*rig.processor, "bass", 0.0f);
        {
            // Removing a file needs write access to its folder, so a read-only folder makes the
            // delete fail. The scope ends before the file is checked.
            const ScopedReadOnlyFolder readOnly (rig.folder.root.getChildFile ("User"));
            EXPECT_FALSE (rig.manager->deletePreset (uidOf ('A')));
        }
        EXPECT_TRUE (rig.folder.root.getChildFile ("User/A.fmrg_preset").existsAsFile());
        EXPECT_EQ (rig.prompts.warnings, juce::StringArray ("Delete error! | Unable to delete file 'A.fmrg_preset': the folder is read-only"));
        // A stays current with its unsaved bass edit, and the list keeps all four items.
        EXPECT_EQ (rig.current(), uidOf ('A'));
        EXPECT_FLOAT_EQ (valueOf (*rig.processor, "bass"), 0.0f);
        EXPECT_EQ (rig.manager->getItemCount(), 4);
    }
    {
        SCOPED_TRACE ("a folder linked from outside is never deleted through");
        PresetFolder elsewhere;
        const auto outside = elsewhere.preset ("Keep.fmrg_preset", attributes (uidOf ('K'), "Keep"));
        Rig rig (fill);
        const auto file = rig.folder.root.getChildFile ("User/A.fmrg_preset");
        file.deleteFile();
        // User/A is now a link to a preset outside. Deleting through it is refused, and both the
        // link and its target remain.
        outside.createSymbolicLink (file, true);
        EXPECT_FALSE (rig.manager->deletePreset (uidOf ('A')));
        EXPECT_TRUE (outside.existsAsFile());
        EXPECT_TRUE (file.isSymbolicLink());
    }
}

TEST (PresetManager, ImportWritesSafeCopiesIntoTheUserFolder)
{
    PresetFolder dropped;
    // future is an attribute this program does not use. It must survive the copy.
    const auto alpha = dropped.preset ("alpha.fmrg_preset", attributes (uidOf ('A'), "Alpha", "drive=\"0.25\" future=\"x\""));
    const auto fresh = dropped.preset ("fresh.fmrg_preset", attributes (uidOf ('N'), "Fresh", "drive=\"0.75\""));
    // The upper-case extension still counts as a preset file.
    const auto noUid = dropped.preset ("nouid.FMRG_PRESET", attributes ({}, "No uid"));
    // A preset without a name; its copy is called dropped_preset.
    const auto noName = dropped.preset ("noname.fmrg_preset", "uid=\"" + uidOf ('Q') + "\"");
    // A name that looks like a path. It stays the preset name, while the file name keeps only its
    // last part.
    const auto escape = dropped.preset ("escape.fmrg_preset", attributes (uidOf ('E'), "../../../escape"));
    // Declares an external entity, so it is skipped.
    const auto hostile = dropped.write ("hostile.fmrg_preset", "<!DOCTYPE x [<!ENTITY s SYSTEM \"/etc/passwd\">]><x preset_name=\"&s;\"/>");
    const auto text = dropped.write ("readme.txt", "<x/>");

    Rig rig ([] (PresetFolder& f) { f.preset ("A.fmrg_preset", attributes (uidOf ('A'), "Alpha")); });
    const auto user = rig.folder.root.getChildFile ("User");

    // A text file and a path whose last part is not a preset file are of no interest. One preset
    // file among others is enough to make the list interesting.
    EXPECT_FALSE (rig.manager->isInterestedInPresetFiles ({ text.getFullPathName(), "/x/preset.fmrg_preset/y" }));
    EXPECT_TRUE (rig.manager->isInterestedInPresetFiles ({ text.getFullPathName(), noUid.getFullPathName() }));

    // The list mixes presets with files that are skipped, and a relative path that is skipped as
    // well.
    rig.manager->importPresetFiles ({ alpha.getFullPathName(), hostile.getFullPathName(), text.getFullPathName(),
                                      fresh.getFullPathName(), noUid.getFullPathName(), noName.getFullPathName(),
                                      escape.getFullPathName(), "relative.fmrg_preset" });
    deliverMessages();

    // Five copies were made. The hostile file, the text file and the relative path left nothing.
    EXPECT_EQ (namesIn (user), juce::StringArray ({ "Alpha(1).fmrg_preset", "Fresh.fmrg_preset", "No uid.fmrg_preset",
                                                    "dropped_preset.fmrg_preset", "escape.fmrg_preset" }));
    struct Expected
    {
        const char* file;
        juce::String name, uid;
    };
    const Expected expected[] {
        // A listed uid is replaced by one made from the new path.
        { "Alpha(1).fmrg_preset", "Alpha(1)", PluginPresetManager::makePresetUid (user.getChildFile ("Alpha(1).fmrg_preset").getFullPathName()) },
        { "Fresh.fmrg_preset", "Fresh", uidOf ('N') },
        { "No uid.fmrg_preset", "No uid", PluginPresetManager::makePresetUid (user.getChildFile ("No uid.fmrg_preset").getFullPathName()) },
        { "dropped_preset.fmrg_preset", "dropped_preset", uidOf ('Q') },
        { "escape.fmrg_preset", "../../../escape", uidOf ('E') },
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.file);
        PresetInfo info;
        // Every copy is listed as a user preset.
        ASSERT_TRUE (rig.manager->findPresetByFile (user.getChildFile (e.file), info));
        EXPECT_EQ (info.name, e.name);
        EXPECT_EQ (info.uid, e.uid);
        EXPECT_TRUE (info.isUser);
    }
    // Attributes the program does not know travel along.
    juce::XmlElement copy ("x");
    ASSERT_TRUE (PluginPresetManager::loadPresetXml (user.getChildFile ("Alpha(1).fmrg_preset"), copy));
    EXPECT_EQ (copy.getStringAttribute ("future"), "x");

    // Only the last file written is chosen; the originals are untouched.
    EXPECT_EQ (rig.current(), uidOf ('E'));
    EXPECT_EQ (alpha.loadFileAsString(), dropped.root.getChildFile ("alpha.fmrg_preset").loadFileAsString());
    // The path-like name did not place a file above the preset folder.
    EXPECT_FALSE (rig.folder.root.getParentDirectory().getChildFile ("escape.fmrg_preset").exists());

    // Importing again makes numbered copies with uids of their own.
    rig.manager->importPresetFiles ({ alpha.getFullPathName(), alpha.getFullPathName() });
    deliverMessages();
    // Numbered 2 and 3 after Alpha(1). Each has a uid from its own path, because uid A is already
    // listed.
    for (auto* copyName : { "Alpha(2)", "Alpha(3)" })
    {
        const auto file = user.getChildFile (juce::String (copyName) + ".fmrg_preset");
        PresetInfo info;
        ASSERT_TRUE (rig.manager->findPresetByFile (file, info)) << copyName;
        EXPECT_EQ (info.name, copyName);
        EXPECT_EQ (info.uid, PluginPresetManager::makePresetUid (file.getFullPathName()));
    }
}

TEST (PresetManager, ImportFindsAFreeUidEvenWhenTheNewPathsUidIsTaken)
{
    PresetFolder dropped;
    const auto source = dropped.preset ("bass.fmrg_preset", attributes (uidOf ('A'), "Bass"));

    Rig rig ([] (PresetFolder& f)
    {
        const auto target = f.root.getChildFile ("User/Bass.fmrg_preset").getFullPathName();
        f.preset ("A.fmrg_preset", attributes (uidOf ('A'), "Alpha"));
        // A preset once saved at the new file's path and renamed since.
        f.preset ("Renamed.fmrg_preset", attributes (PluginPresetManager::makePresetUid (target), "Renamed"));
    });
    // The new file's path uid already belongs to Renamed, so '#1' is appended to the path before
    // making the uid.
    const auto target = rig.folder.root.getChildFile ("User/Bass.fmrg_preset");

    rig.manager->importPresetFiles ({ source.getFullPathName() });
    deliverMessages();
    PresetInfo info;
    ASSERT_TRUE (rig.manager->findPresetByFile (target, info));
    EXPECT_EQ (info.uid, PluginPresetManager::makePresetUid (target.getFullPathName() + "#1"));
}

TEST (PresetManager, WithoutADocumentsFolderNothingIsWrittenAnywhere)
{
    const auto workingFolderBefore = namesIn (juce::File::getCurrentWorkingDirectory());
    TestPrompts prompts;
    auto processor = makeProcessor();
    cmn::PluginPresetCombo combo (nullptr);
    // An empty root stands for a user with no known documents folder.
    PluginPresetManager manager (*processor, &combo, juce::File());

    // Only the default preset is listed.
    EXPECT_EQ (describeMenu (*combo.getRootMenu()), juce::StringArray ("default#1"));
    EXPECT_FALSE (manager.createPresetFolder());
    EXPECT_FALSE (manager.saveAsNewPreset ("Bass"));
    PresetFolder dropped;
    manager.importPresetFiles ({ dropped.preset ("x.fmrg_preset", attributes (uidOf ('X'), "X")).getFullPathName() });
    EXPECT_FALSE (manager.openPresetFolder());
    EXPECT_FALSE (manager.saveCurrentPreset());

    const juce::String noFolder = "no documents folder is known for this user";
    // Five calls fail and three warnings result, each naming the missing documents folder.
    ASSERT_EQ (prompts.warnings.size(), 3);
    for (const auto& warning : prompts.warnings)
        EXPECT_TRUE (warning.contains (noFolder)) << warning;
    EXPECT_EQ (manager.getItemCount(), 1);
    // Nothing was created in the working folder or at the file-system root.
    EXPECT_TRUE (strayFiles (workingFolderBefore).isEmpty()) << strayFiles (workingFolderBefore).joinIntoString (", ");
}

TEST (PresetManager, OpenPresetFolderHandsThePathToTheOpenerAsOneArgument)
{
    RecordingOpener opener;
    TestPrompts prompts;
    PresetFolder folder;
    // The folder name holds a quote, a command substitution and double quotes. If a shell read the
    // path, touch would create MARKER.
    const auto root = folder.root.getChildFile ("it's $(touch MARKER) \"here\"");
    auto processor = makeProcessor();
    PluginPresetManager manager (*processor, nullptr, root);

    // The missing folder is created before it is opened.
    EXPECT_TRUE (manager.openPresetFolder());
    EXPECT_TRUE (root.isDirectory());
    // The opener gets exactly one argument: the full path, unsplit.
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray (root.getFullPathName()));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("MARKER").exists());
    EXPECT_TRUE (prompts.warnings.isEmpty());

    // An opener that does not exist makes opening fail with one warning.
    cmn::platform::setDesktopOpener ({ "/nonexistent/opener" });
    EXPECT_FALSE (manager.openPresetFolder());
    EXPECT_EQ (prompts.warnings.size(), 1);
}

TEST (PresetManager, ChosenPresetTravelsInTheStateAndIsSelectedAgain)
{
    Rig rig ([] (PresetFolder& f)
    {
        f.preset ("A.fmrg_preset", attributes (uidOf ('A'), "Alpha", allValues ("0.25")));
        f.preset ("User/B.fmrg_preset", attributes (uidOf ('B'), "Bravo", allValues ("0.75")));
    });
    // Item 3 is Bravo, in User.
    rig.choose (3);
    ASSERT_EQ (rig.current(), uidOf ('B'));
    juce::MemoryBlock state;
    // The processor's state carries the current uid along with the values.
    rig.processor->getStateInformation (state);

    // A new instance restored from the host's copy opens its editor on the same preset.
    auto restored = makeProcessor();
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored->getCurrentPresetUid(), uidOf ('B'));
    EXPECT_FLOAT_EQ (valueOf (*restored, "drive"), 0.75f);
    cmn::PluginPresetCombo combo (nullptr);
    PluginPresetManager manager (*restored, &combo, rig.folder.root);
    // After messages are delivered the combo shows Bravo, id 3, with no mark, since the restored
    // values match the file.
    deliverMessages();
    EXPECT_EQ (combo.getSelectedId(), 3);
    EXPECT_EQ (combo.getText(), "Bravo");
    EXPECT_FALSE (combo.getChangeMark());
}

TEST (PresetManager, PresetsSharingAUidAreEachTheFileTheUserChose)
{
    // A copy made in a file manager keeps its uid.
    const auto shared = uidOf ('S');
    // A and B share one uid and C has its own. Drives of 0.1, 0.9 and 0.5 tell the files apart.
    auto fill = [&shared] (PresetFolder& f)
    {
        f.preset ("User/A first.fmrg_preset", attributes (shared, "A first", allValues ("0.1")));
        f.preset ("User/B second.fmrg_preset", attributes (shared, "B second", allValues ("0.9")));
        f.preset ("User/C third.fmrg_preset", attributes (uidOf ('C'), "C third", allValues ("0.5")));
    };
    Rig rig (fill);
    const auto fileA = rig.folder.root.getChildFile ("User/A first.fmrg_preset");
    const auto fileB = rig.folder.root.getChildFile ("User/B second.fmrg_preset");
    const auto bytesA = fileA.loadFileAsString();

    // The first in list order keeps the uid; the later one gets one made from its path.
    EXPECT_EQ (rig.byId (2).uid, shared);
    // B second is listed under a uid made from its path, while its file still holds the shared
    // one.
    EXPECT_EQ (rig.byId (3).uid, PluginPresetManager::makePresetUid (fileB.getFullPathName()));

    // Each choice loads its own file's values, and the mark stays off.
    rig.choose (3);
    EXPECT_NEAR (valueOf (*rig.processor, "drive"), 0.9f, 1e-6f);
    EXPECT_FALSE (rig.combo->getChangeMark());
    EXPECT_EQ (rig.combo->getText(), "B second");
    rig.choose (2);
    EXPECT_NEAR (valueOf (*rig.processor, "drive"), 0.1f, 1e-6f);
    EXPECT_EQ (rig.combo->getText(), "A first");

    // Stepping from B goes to C and back to B, not to A.
    rig.choose (3);
    rig.manager->selectNextPreset();
    deliverMessages();
    EXPECT_EQ (rig.combo->getText(), "C third");
    rig.manager->selectPreviousPreset();
    deliverMessages();
    EXPECT_EQ (rig.combo->getText(), "B second");

    // Save writes the chosen file, and gives it the uid it is known by.
    setValue (*rig.processor, "drive", 0.5f);
    rig.processor->parameters.copyState();
    ASSERT_TRUE (rig.manager->saveCurrentPreset());
    juce::XmlElement saved ("x");
    ASSERT_TRUE (PluginPresetManager::loadPresetXml (fileB, saved));
    EXPECT_EQ (saved.getDoubleAttribute ("drive"), 0.5);
    // The saved file now carries the path-made uid it is listed under, and A's bytes are
    // untouched.
    EXPECT_EQ (saved.getStringAttribute ("uid"), rig.byId (3).uid);
    EXPECT_EQ (fileA.loadFileAsString(), bytesA);

    // A rescan keeps the chosen file current.
    rig.manager->rebuildPresetList();
    EXPECT_EQ (rig.combo->getText(), "B second");

    // Delete asks about and removes the chosen file.
    EXPECT_TRUE (rig.manager->deletePreset (rig.current()));
    EXPECT_FALSE (fileB.exists());
    EXPECT_EQ (fileA.loadFileAsString(), bytesA);

    {
        SCOPED_TRACE ("a restored uid that several files claim names the oldest of them");
        Rig restored (fill);
        // The shared uid is set as current with A's drive, then the list is rebuilt.
        restored.processor->setCurrentPresetUid (shared);
        setValue (*restored.processor, "drive", 0.1f);
        restored.manager->rebuildPresetList();
        deliverMessages();
        EXPECT_EQ (restored.combo->getText(), "A first");
        // The restored value equals A's drive, so no mark shows.
        EXPECT_FALSE (restored.combo->getChangeMark());
    }
    {
        SCOPED_TRACE ("a file that claims the default preset's uid does not take its place");
        // A file claiming the default's uid is listed under another uid, and id 1 still loads the
        // default values.
        Rig impostor ([] (PresetFolder& f)
                      { f.preset ("Impostor.fmrg_preset", attributes (cmn::PluginProcessor::defaultPresetUid, "Impostor", allValues ("0.9"))); });
        deliverMessages();
        EXPECT_EQ (impostor.combo->getText(), "default");
        impostor.choose (2);
        EXPECT_NEAR (valueOf (*impostor.processor, "drive"), 0.9f, 1e-6f);
        EXPECT_NE (impostor.current(), cmn::PluginProcessor::defaultPresetUid);
        impostor.choose (1);
        EXPECT_FLOAT_EQ (valueOf (*impostor.processor, "drive"), 0.5f);
    }
}

TEST (PresetManager, UserPresetWithoutUidSavesAndAsksLikeAnyOther)
{
    Rig rig ([] (PresetFolder& f)
    {
        f.preset ("User/A.fmrg_preset", attributes (uidOf ('A'), "A", allValues ("0.2")));
        f.preset ("User/Plain.fmrg_preset", attributes ({}, "Plain", allValues ("0.3")));
    });
    const auto file = rig.folder.root.getChildFile ("User/Plain.fmrg_preset");
    rig.choose (3);
    // Plain, item 3, is in User, so it is a user preset with A before it.
    EXPECT_TRUE (rig.manager->isCurrentPresetUser());
    EXPECT_TRUE (rig.manager->hasPreviousPreset());
    setValue (*rig.processor, "drive", 0.75f);
    rig.processor->parameters.copyState();
    deliverMessages();
    EXPECT_TRUE (rig.manager->currentPresetHasChanges());
    EXPECT_TRUE (rig.combo->getChangeMark());

    ASSERT_TRUE (rig.manager->saveCurrentPreset());
    juce::XmlElement saved ("x");
    ASSERT_TRUE (PluginPresetManager::loadPresetXml (file, saved));
    // The file gains the uid made from its path.
    EXPECT_EQ (saved.getStringAttribute ("uid"), PluginPresetManager::makePresetUid (file.getFullPathName()));
    EXPECT_EQ (saved.getDoubleAttribute ("drive"), 0.75);
}

TEST (PresetManager, StaleTemporaryFilesOfKilledSavesAreRemovedAtScan)
{
    // A save through a user preset that links elsewhere writes its temporary file beside the
    // link's target; a factory preset linked in from elsewhere is never saved there.
    PresetFolder elsewhere, factoryElsewhere;
    // An hour old, so the scan removes it, while a file written just now is left alone.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    const auto linked = elsewhere.preset ("Linked.fmrg_preset", attributes (uidOf ('L'), "Linked"));
    const auto factoryLinked = factoryElsewhere.preset ("Linked.fmrg_preset", attributes (uidOf ('F'), "Factory linked"));
    // Each outside folder gets one old and one new temporary file.
    for (auto* f : { &elsewhere, &factoryElsewhere })
    {
        f->write (".temp-Qr90St.tmp", "<Korvane-Fathomrig").setLastModificationTime (old);
        f->write (".temp-Uv12Wx.tmp", "<Korvane-Fathomrig");
    }
    Rig rig ([&] (PresetFolder& f)
    {
        // The uid record is written in the preset folder itself.
        for (auto* name : { "User/.temp-Ab12Cd.tmp", "Factory/.temp-Ef34Gh.tmp", "Factory/Deep/.temp-Ef56Gh.tmp",
                            ".temp-Yz90Ab.tmp", "User/.temp-long-name.tmp", "User/temp-Ij56Kl.tmp" })
            f.write (name, "<Korvane-Fathomrig").setLastModificationTime (old);
        // New files that match the pattern. All of them must stay.
        for (auto* name : { "User/.temp-Mn78Op.tmp", "Factory/.temp-Cd12Ef.tmp", ".temp-Gh34Ij.tmp" })
            f.write (name, "<Korvane-Fathomrig");
        linked.createSymbolicLink (f.root.getChildFile ("User/Linked.fmrg_preset"), true);
        factoryLinked.createSymbolicLink (f.root.getChildFile ("Factory/Linked.fmrg_preset"), true);
    });
    // In User only the old matching file is gone. The recent one, the long name and the one
    // without a leading dot remain.
    EXPECT_EQ (namesIn (rig.folder.root.getChildFile ("User")),
               juce::StringArray ({ ".temp-Mn78Op.tmp", ".temp-long-name.tmp", "Linked.fmrg_preset", "temp-Ij56Kl.tmp" }))
        << "only old ones of the save's own pattern; one being written now stays";
    // The old files in Factory and Factory/Deep are gone too, so the scan reaches into subfolders.
    EXPECT_EQ (namesIn (rig.folder.root.getChildFile ("Factory")), juce::StringArray ({ ".temp-Cd12Ef.tmp", "Deep", "Linked.fmrg_preset" }));
    EXPECT_TRUE (namesIn (rig.folder.root.getChildFile ("Factory/Deep")).isEmpty());
    // In the root the old file is gone and the recent one stays.
    EXPECT_EQ (namesIn (rig.folder.root), juce::StringArray ({ ".temp-Gh34Ij.tmp", "Factory", "User" }));
    // Beside the user link's target the old file is removed; beside the factory link's target both
    // files remain.
    EXPECT_EQ (namesIn (elsewhere.root), juce::StringArray ({ ".temp-Uv12Wx.tmp", "Linked.fmrg_preset" }));
    EXPECT_EQ (namesIn (factoryElsewhere.root), juce::StringArray ({ ".temp-Qr90St.tmp", ".temp-Uv12Wx.tmp", "Linked.fmrg_preset" }));
}

TEST (PresetManager, EveryNameThatIsSavedReadsBack)
{
    Rig rig;
    juce::String huge;
    // 9000 characters cycling through 500 code points from 0x4e00. Each takes three bytes of
    // UTF-8, so the name is 27000 bytes.
    for (int i = 0; i < 9000; ++i)
        huge += juce::String::charToString ((juce::juce_wchar) (0x4e00 + i % 500));

    ASSERT_TRUE (rig.manager->saveAsNewPreset (huge));
    PresetInfo info;
    ASSERT_TRUE (rig.manager->findPresetByUid (rig.current(), info));
    // The stored name is cut to maxPresetNameLength characters, and the file stays within
    // maxPresetFileSize.
    EXPECT_EQ (info.name, huge.substring (0, PluginPresetManager::maxPresetNameLength));
    EXPECT_LE (info.file.getSize(), (juce::int64) PluginPresetManager::maxPresetFileSize);

    // Whatever else makes an element too large, it is not written at all.
    juce::XmlElement element ("Korvane-Fathomrig");
    // A 71680-character name makes the element too large, so nothing is written.
    element.setAttribute ("preset_name", juce::String::repeatedString ("x", 70 * 1024));
    const auto file = rig.folder.root.getChildFile ("User/Large.fmrg_preset");
    EXPECT_FALSE (PluginPresetManager::writePresetFile (element, file, true));
    EXPECT_FALSE (file.exists());
}

TEST (PresetManager, DroppedFilesThatAreSkippedAreNamedWithTheReason)
{
    PresetFolder dropped;
    const auto good = dropped.preset ("good.fmrg_preset", attributes (uidOf ('G'), "Good"));
    // 70 × 1024 = 71680 bytes of name, past the 64 KB named in the warning.
    const auto large = dropped.write ("large.fmrg_preset", "<Korvane-Fathomrig preset_name=\"" + juce::String::repeatedString ("x", 70 * 1024) + "\"/>");
    const auto latin1 = dropped.root.getChildFile ("latin1.fmrg_preset");
    // A single byte in the name that is not valid UTF-8 on its own.
    const char* latin1Text = "<Korvane-Fathomrig preset_name=\"\xe9\"/>";
    latin1.replaceWithData (latin1Text, std::strlen (latin1Text));
    // Even an internal entity is refused.
    const auto entities = dropped.write ("entities.fmrg_preset", "<!DOCTYPE x [<!ENTITY s \"t\">]><Korvane-Fathomrig preset_name=\"&s;\"/>");
    const auto broken = dropped.write ("broken.fmrg_preset", "<Korvane-Fathomrig preset_name=\"x\"");
    const auto text = dropped.write ("notes.txt", "<x/>");
    // A link to a file that does not exist.
    const auto dangling = dropped.root.getChildFile ("dangling.fmrg_preset");
    dropped.root.getChildFile ("gone").createSymbolicLink (dangling, true);
    // A link to good itself, imported again as a second copy.
    const auto linked = dropped.root.getChildFile ("linked.fmrg_preset");
    good.createSymbolicLink (linked, true);

    Rig rig;
    rig.manager->importPresetFiles ({ good.getFullPathName(), large.getFullPathName(), latin1.getFullPathName(),
                                      entities.getFullPathName(), broken.getFullPathName(), text.getFullPathName(),
                                      dangling.getFullPathName(), linked.getFullPathName() });
    deliverMessages();
    // One warning lists every skipped file with its reason, in the order given. good and the link
    // to it are not listed.
    EXPECT_EQ (rig.prompts.warnings, juce::StringArray ("Import error! | These files were not imported:\n"
                                                        "'large.fmrg_preset': it is larger than 64 KB\n"
                                                        "'latin1.fmrg_preset': it is not UTF-8 text\n"
                                                        "'entities.fmrg_preset': it declares a document type or entities\n"
                                                        "'broken.fmrg_preset': it is not well-formed XML (cut short or damaged)\n"
                                                        "'notes.txt': it is not a preset file\n"
                                                        "'dangling.fmrg_preset': it is a link that leads nowhere"));
    // A link to a preset of this user is followed.
    EXPECT_EQ (namesIn (rig.folder.root.getChildFile ("User")), juce::StringArray ({ "Good(1).fmrg_preset", "Good.fmrg_preset" }));
}

namespace
{
/** A folder of another user: made and handed over when the test runs as root, else a system folder. */
struct OtherUsersFolder
{
    OtherUsersFolder()
    {
        // Without root rights the folder is /usr/share. With them, a folder holding one preset is
        // made and handed to uid and gid 65534.
        if (::geteuid() != 0)
        {
            folder = juce::File ("/usr/share");
            return;
        }
        folder = holder.root;
        folder.getChildFile ("Theirs.fmrg_preset").replaceWithText ("<Korvane-Fathomrig uid=\"" + uidOf ('T') + "\" preset_name=\"Theirs\"/>");
        for (auto& f : { folder, folder.getChildFile ("Theirs.fmrg_preset") })
            EXPECT_EQ (::chown (f.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    }
    PresetFolder holder;
    juce::File folder;
};
} // namespace

TEST (PresetManager, LinkedUserFolderAndLinkedPresetsAreListedAndSaved)
{
    // The user folder is a link to a synced folder, which links to one preset kept elsewhere
    // and back to itself.
    PresetFolder elsewhere, other;
    // Synced lies in elsewhere. One lies in other and is reached through a link in elsewhere. Loop
    // links elsewhere to itself.
    elsewhere.preset ("Synced.fmrg_preset", attributes (uidOf ('S'), "Synced", allValues ("0.25")));
    const auto single = other.preset ("One.fmrg_preset", attributes (uidOf ('O'), "One", allValues ("0.75")));
    const auto link = elsewhere.root.getChildFile ("One link.fmrg_preset");
    single.createSymbolicLink (link, true);
    elsewhere.root.createSymbolicLink (elsewhere.root.getChildFile ("Loop"), true);
    OtherUsersFolder theirs;

    Rig rig ([&] (PresetFolder& f)
    {
        f.root.createDirectory();
        // User is a link to elsewhere; Theirs is a link to the other user's folder.
        elsewhere.root.createSymbolicLink (f.root.getChildFile ("User"), true);
        theirs.folder.createSymbolicLink (f.root.getChildFile ("Theirs"), true);
    });

    // What was left out is said once, at the end.
    EXPECT_EQ (rig.menu(), juce::StringArray ({ "default#1", "---", "[User]", "One#2", "Synced#3", "---", "[Left out of the list]",
                                                "'Theirs' is a link that leads to something of another user#4 (disabled)",
                                                "'User/Loop' is a link that goes round in a loop#5 (disabled)" }));
    // Left-out lines need no warning.
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());
    // Presets reached through the linked User folder count as user presets.
    EXPECT_TRUE (rig.byId (2).isUser);
    EXPECT_TRUE (rig.byId (3).isUser);

    // Save As writes into the linked folder.
    ASSERT_TRUE (rig.manager->saveAsNewPreset ("Fresh"));
    EXPECT_TRUE (elsewhere.root.getChildFile ("Fresh.fmrg_preset").existsAsFile());
    EXPECT_TRUE (rig.prompts.warnings.isEmpty());

    // Saving a linked preset writes where the link leads and keeps the link.
    rig.choose (3);
    ASSERT_EQ (rig.combo->getText(), "One");
    setValue (*rig.processor, "drive", 0.5f);
    rig.processor->parameters.copyState();
    ASSERT_TRUE (rig.manager->saveCurrentPreset());
    // The link survives the save, and its target holds the new drive.
    EXPECT_TRUE (link.isSymbolicLink());
    juce::XmlElement saved ("x");
    ASSERT_TRUE (PluginPresetManager::loadPresetXml (single, saved));
    EXPECT_EQ (saved.getDoubleAttribute ("drive"), 0.5);

    // The link itself is not deleted, and the message says why.
    EXPECT_FALSE (rig.manager->deletePreset (rig.current()));
    EXPECT_TRUE (link.isSymbolicLink());
    ASSERT_EQ (rig.prompts.warnings.size(), 1);
    EXPECT_TRUE (rig.prompts.warnings[0].startsWith ("Delete error! | Unable to delete file 'One link.fmrg_preset': it is a symbolic link to '"))
        << rig.prompts.warnings[0];

    {
        SCOPED_TRACE ("a user folder linked to another user's folder is refused, with the reason");
        TestPrompts prompts;
        PresetFolder f;
        // Here User itself links to the other user's folder: only the default is listed, and Save
        // As fails with the reason.
        theirs.folder.createSymbolicLink (f.root.getChildFile ("User"), true);
        auto processor = makeProcessor();
        PluginPresetManager manager (*processor, nullptr, f.root);
        EXPECT_EQ (manager.getItemCount(), 1);
        EXPECT_FALSE (manager.saveAsNewPreset ("Mine"));
        ASSERT_EQ (prompts.warnings.size(), 1);
        EXPECT_EQ (prompts.warnings[0], "Write error! | Unable to write file 'Mine.fmrg_preset': 'User' is a link that leads to "
                                        "something of another user");
    }
}

TEST (PresetManager, ACopyBesideAPresetNeverTakesItsUid)
{
    // The names file managers give copies, and an import's, sort before the original's.
    for (auto* copyName : { "X (copy)", "X copy", "X (2)", "X - Copy", "X(1)" })
    {
        SCOPED_TRACE (copyName);
        const auto uid = uidOf ('X');
        Rig rig ([&uid] (PresetFolder& f) { f.preset ("User/X.fmrg_preset", attributes (uid, "X", allValues ("0.25"))); });
        const auto original = rig.folder.root.getChildFile ("User/X.fmrg_preset");
        // Each copy name sorts before 'X.fmrg_preset', because a space or '(' comes before '.'.
        const auto copy = original.getSiblingFile (juce::String (copyName) + ".fmrg_preset");
        // Copies the original, dates the copy relative to it and rescans.
        auto copyWithTime = [&] (juce::RelativeTime later)
        {
            ASSERT_TRUE (original.copyFileTo (copy));
            copy.setLastModificationTime (original.getLastModificationTime() + later);
            rig.manager->rebuildPresetList();
        };

        // Never loaded here: the copy is the younger file.
        copyWithTime (juce::RelativeTime::minutes (1));
        EXPECT_EQ (rig.byUid (uid).file.getFullPathName(), original.getFullPathName());
        ASSERT_TRUE (copy.deleteFile());

        // Loaded here, then copied with its time kept.
        rig.manager->rebuildPresetList();
        // Loading the original makes it the recorded owner of the uid.
        rig.choose (rig.byUid (uid).itemId);
        ASSERT_EQ (rig.current(), uid);
        juce::MemoryBlock project;
        rig.processor->getStateInformation (project);
        copyWithTime (juce::RelativeTime());
        EXPECT_EQ (rig.byUid (uid).file.getFullPathName(), original.getFullPathName());
        // The copy is listed under a uid made from its own path.
        EXPECT_NE (rig.byUid (PluginPresetManager::makePresetUid (copy.getFullPathName())).file, juce::File());

        // Saved here, so the copy is now the older file: the original keeps the uid.
        setValue (*rig.processor, "drive", 0.75f);
        rig.processor->parameters.copyState();
        ASSERT_TRUE (rig.manager->saveCurrentPreset());
        // Saving makes the original newer, and the copy is dated an hour before it, yet the
        // original keeps the uid.
        copy.setLastModificationTime (original.getLastModificationTime() - juce::RelativeTime::hours (1));
        rig.manager->rebuildPresetList();
        EXPECT_EQ (rig.byUid (uid).file.getFullPathName(), original.getFullPathName());

        // The project saved before the copy existed reopens on the original, in a new instance.
        auto reopened = makeProcessor();
        // A new processor and manager restored from the project pick the original and select it in
        // the combo.
        reopened->setStateInformation (project.getData(), (int) project.getSize());
        cmn::PluginPresetCombo combo (nullptr);
        PluginPresetManager manager (*reopened, &combo, rig.folder.root);
        PresetInfo shown;
        ASSERT_TRUE (manager.findPresetByUid (uid, shown));
        EXPECT_EQ (shown.file.getFullPathName(), original.getFullPathName());
        EXPECT_EQ (combo.getSelectedId(), shown.itemId);
        juce::XmlElement copied ("x");
        ASSERT_TRUE (PluginPresetManager::loadPresetXml (copy, copied));
        // The copy was never written, so it keeps the 0.25 it was copied with.
        EXPECT_EQ (copied.getDoubleAttribute ("drive"), 0.25);
    }
}

TEST (PresetManager, SaveFollowsAPresetFileThatAnotherProgramMoved)
{
    struct Case
    {
        const char* name;
        bool renamed, newFileInItsPlace, removed;
    };
    // renamed moves Mine aside. newFileInItsPlace puts a file at the old path: with uid N after a
    // rename, with Mine's own uid M otherwise. removed deletes the file.
    const Case cases[] {
        { "renamed", true, false, false },
        { "renamed, and another file put in its place", true, true, false },
        { "replaced in place with the same uid", false, true, false },
        { "removed", false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig ([] (PresetFolder& f) { f.preset ("User/Mine.fmrg_preset", attributes (uidOf ('M'), "Mine", allValues ("0.25"))); });
        const auto file = rig.folder.root.getChildFile ("User/Mine.fmrg_preset");
        const auto renamed = file.getSiblingFile ("Renamed.fmrg_preset");
        rig.choose (2);
        ASSERT_EQ (rig.current(), uidOf ('M'));
        setValue (*rig.processor, "drive", 0.75f);
        rig.processor->parameters.copyState();

        if (c.renamed)
        {
            ASSERT_TRUE (file.moveFileTo (renamed));
        }
        if (c.removed)
        {
            ASSERT_TRUE (file.deleteFile());
        }
        // After a rename the newcomer has uid N; in place without a rename it carries M.
        const auto newcomerUid = c.renamed ? uidOf ('N') : uidOf ('M');
        const auto newcomer = "<Korvane-Fathomrig uid=\"" + newcomerUid + "\" preset_name=\"Newcomer\" " + allValues ("0.5") + "/>";
        if (c.newFileInItsPlace)
        {
            file.deleteFile();
            file.replaceWithText (newcomer);
        }

        const auto saved = rig.manager->saveCurrentPreset();
        juce::XmlElement written ("x");
        if (c.removed)
        {
            EXPECT_FALSE (saved);
            EXPECT_EQ (rig.prompts.warnings, juce::StringArray ("Write error! | Unable to write file 'Mine.fmrg_preset': another "
                                                                "program moved or deleted it; save the preset as a new one instead"));
            EXPECT_TRUE (namesIn (file.getParentDirectory()).isEmpty());
            continue;
        }
        ASSERT_TRUE (saved);
        // The save goes to wherever the file with Mine's uid now is.
        const auto target = c.renamed ? renamed : file;
        ASSERT_TRUE (PluginPresetManager::loadPresetXml (target, written));
        EXPECT_EQ (written.getDoubleAttribute ("drive"), 0.75);
        EXPECT_EQ (written.getStringAttribute ("uid"), uidOf ('M'));
        if (c.renamed)
        {
            // The renamed file keeps its preset name, Mine.
            EXPECT_EQ (written.getStringAttribute ("preset_name"), "Mine");
            // A newcomer in the old place is left as it was.
            if (c.newFileInItsPlace)
                EXPECT_EQ (file.loadFileAsString(), newcomer);
            else
                EXPECT_FALSE (file.exists());
        }
        EXPECT_EQ (rig.current(), uidOf ('M'));
        EXPECT_TRUE (rig.prompts.warnings.isEmpty());
    }
}

TEST (PresetManager, SaveIsOfferedByTheTimeTheChangeMarkShows)
{
    Rig rig ([] (PresetFolder& f) { f.preset ("User/Mine.fmrg_preset", attributes (uidOf ('M'), "Mine", allValues ("0.25"))); });
    rig.choose (2);
    ASSERT_FALSE (rig.processor->undoManager.canUndo());

    setValue (*rig.processor, "drive", 0.75f);
    // The loop runs only until the mark appears, and undo must be possible by that moment.
    while (! rig.combo->getChangeMark())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    EXPECT_TRUE (rig.processor->undoManager.canUndo()) << "the toolbar enables Save only for a change it can undo";
}

TEST (PresetManager, WhatTheScanLeavesOutIsNamedOnceAtTheEndOfTheMenu)
{
    juce::String deep;
    // One folder more than maxFolderDepth, so Deep.fmrg_preset lies past the limit.
    for (int depth = 1; depth <= PluginPresetManager::maxFolderDepth + 1; ++depth)
        deep << "D" << depth << "/";
    Rig rig ([&deep] (PresetFolder& f)
    {
        f.preset ("A.fmrg_preset", attributes (uidOf ('A'), "A"));
        f.preset (deep + "Deep.fmrg_preset", attributes (uidOf ('D'), "Deep"));
        // Again links the root to itself.
        f.root.createSymbolicLink (f.root.getChildFile ("Again"), true);
        for (int i = 1; i <= 6; ++i)
            f.root.getChildFile ("missing").createSymbolicLink (f.root.getChildFile ("Gone " + juce::String (i) + ".fmrg_preset"), true);
    });
    auto menu = rig.menu();
    // Everything before the left-out section is dropped.
    menu.removeRange (0, menu.indexOf ("[Left out of the list]"));
    ASSERT_EQ (menu.size(), 7);
    // The deep path's line is long, so only its start and end are checked before it is removed
    // from the comparison.
    EXPECT_TRUE (menu[2].startsWith ("'D1/D2/D3") && menu[2].endsWith ("' is more than 16 folders deep#4 (disabled)")) << menu[2];
    menu.remove (2);
    EXPECT_EQ (menu, juce::StringArray ("[Left out of the list]",
                                        "'Again' is a link that leads back into the preset folder#3 (disabled)",
                                        "'Gone 1.fmrg_preset' is a link that leads nowhere#5 (disabled)",
                                        "'Gone 2.fmrg_preset' is a link that leads nowhere#6 (disabled)",
                                        "'Gone 3.fmrg_preset' is a link that leads nowhere#7 (disabled)",
                                        "and 3 more#8 (disabled)"));
    // Two items: the default and A.
    EXPECT_EQ (rig.manager->getItemCount(), 2);

    // A choice of a line does nothing.
    rig.choose (2);
    rig.choose (3);
    EXPECT_EQ (rig.current(), uidOf ('A'));
}

//==============================================================================
// A preset folder that other instances and programs change while the list is shown.
namespace
{
// The text of a preset file with a declaration and newline line ends.
juce::String presetFileText (const juce::String& attributeText)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvane-Fathomrig " + attributeText + "/>\n";
}

/** Writes over the file itself, as `cp` does: the same file, other contents. */
void overwriteInPlace (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    // FileOutputStream opens an existing file at its end, so the position is set to 0 and the file
    // truncated before writing.
    out.setPosition (0);
    out.truncate();
    // Written with no byte order mark and no line-end conversion.
    out.writeText (text, false, false, nullptr);
}

/** Puts a new file in the old one's place, as a sync client does: written beside it, renamed onto it. */
void replaceByRename (const juce::File& file, const juce::String& text)
{
    // Written under a hidden sibling name first, then moved onto the file, so the path gets a new
    // file rather than new bytes.
    const auto beside = file.getSiblingFile (".sync-" + file.getFileName());
    ASSERT_TRUE (beside.replaceWithText (text));
    ASSERT_TRUE (beside.moveFileTo (file));
}

/** Mine between Alpha and Zulu in the user folder. */
void fillAroundMine (PresetFolder& f)
{
    f.preset ("User/Alpha.fmrg_preset", attributes (uidOf ('A'), "Alpha", allValues ("0.1")));
    f.preset ("User/Mine.fmrg_preset", attributes (uidOf ('M'), "Mine", allValues ("0.25")));
    f.preset ("User/Zulu.fmrg_preset", attributes (uidOf ('Z'), "Zulu", allValues ("0.9")));
}

// A preset with its own uid N, put in Mine's place by the tests below.
const juce::String newcomerText = presetFileText (attributes (uidOf ('N'), "Z from sync", allValues ("0.6")));
} // namespace

TEST (PresetManager, SaveLeavesAPresetThatAnotherProgramPutInThePlaceOfTheFile)
{
    for (const bool inPlace : { false, true })
    {
        SCOPED_TRACE (inPlace ? "written over in place" : "replaced by a renamed file");
        Rig rig (fillAroundMine);
        const auto mine = rig.folder.root.getChildFile ("User/Mine.fmrg_preset");
        rig.choose (rig.byUid (uidOf ('M')).itemId);
        setValue (*rig.processor, "drive", 0.75f);
        rig.processor->parameters.copyState();
        deliverMessages();

        if (inPlace)
            overwriteInPlace (mine, newcomerText);
        else
            replaceByRename (mine, newcomerText);
        const auto newcomer = mine.loadFileAsString();

        // Saved twice: neither writes the edits into the newcomer.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            EXPECT_FALSE (rig.manager->saveCurrentPreset());
            deliverMessages();
            EXPECT_EQ (mine.loadFileAsString(), newcomer);
        }
        // The first warning names the preset found in the file's place.
        EXPECT_EQ (rig.prompts.warnings[0], "Write error! | Unable to write file 'Mine.fmrg_preset': another program put the "
                                            "preset 'Z from sync' in its place; save the preset as a new one instead");
        // The user's preset stays current, with its edits; the newcomer is listed as a preset of its own.
        EXPECT_EQ (rig.current(), uidOf ('M'));
        EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.75f);
        EXPECT_EQ (rig.combo->getText(), "Mine");
        EXPECT_TRUE (rig.combo->getChangeMark());
        // The newcomer is listed at Mine's path, but it is not the selected item.
        EXPECT_EQ (rig.byUid (uidOf ('N')).file, mine);
        EXPECT_NE (rig.combo->getSelectedId(), rig.byUid (uidOf ('N')).itemId);
    }
}

TEST (PresetManager, DeleteRemovesOnlyTheFileThatIsListed)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> change;
        const char* warning;
        bool deleted;
    };
    const Case cases[] {
        { "another preset renamed onto its name", [] (const juce::File& f) { replaceByRename (f, newcomerText); },
          "Delete error! | Unable to delete file 'Mine.fmrg_preset': another program put the preset 'Z from sync' in its place",
          false },
        { "another preset written over it in place", [] (const juce::File& f) { overwriteInPlace (f, newcomerText); },
          "Delete error! | Unable to delete file 'Mine.fmrg_preset': another program put the preset 'Z from sync' in its place",
          false },
        { "renamed", [] (const juce::File& f) { f.moveFileTo (f.getSiblingFile ("Sub/Renamed.fmrg_preset")); },
          "Delete error! | Unable to delete file 'Mine.fmrg_preset': another program moved it to 'User/Sub/Renamed.fmrg_preset'",
          false },
        { "saved again by another instance", [] (const juce::File& f)
          { replaceByRename (f, presetFileText (attributes (uidOf ('M'), "Mine", allValues ("0.4")))); },
          "", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (fillAroundMine);
        const auto mine = rig.folder.root.getChildFile ("User/Mine.fmrg_preset");
        // Sub is made so the rename row has somewhere to move the file.
        mine.getSiblingFile ("Sub").createDirectory();
        rig.choose (rig.byUid (uidOf ('M')).itemId);
        // While the question is open.
        c.change (mine);
        // Recorded after the change, so a refused delete must leave the folder exactly like this.
        const auto filesBefore = namesIn (mine.getParentDirectory());

        // Only the row where another instance saved Mine again, so the file still holds Mine,
        // allows the delete.
        EXPECT_EQ (rig.manager->deletePreset (uidOf ('M')), c.deleted);
        deliverMessages();
        if (c.deleted)
        {
            EXPECT_FALSE (mine.exists());
            EXPECT_TRUE (rig.prompts.warnings.isEmpty());
            continue;
        }
        EXPECT_EQ (namesIn (mine.getParentDirectory()), filesBefore);
        EXPECT_EQ (rig.prompts.warnings, juce::StringArray (c.warning));
        // The list is the folder as it is now.
        const auto otherProcessor = makeProcessor();
        PluginPresetManager fresh (*otherProcessor, nullptr, rig.folder.root);
        EXPECT_EQ (rig.manager->getItemCount(), fresh.getItemCount());
        for (int id = 1; id <= fresh.getItemCount(); ++id)
        {
            PresetInfo listed, expected;
            fresh.findPresetById (id, expected);
            rig.manager->findPresetById (id, listed);
            EXPECT_EQ (listed.file, expected.file) << id;
            EXPECT_EQ (listed.name, expected.name) << id;
        }
    }
}

TEST (PresetManager, ChoosingAPresetAppliesWhatItsFileHoldsNow)
{
    Rig rig (fillAroundMine);
    const auto mine = rig.folder.root.getChildFile ("User/Mine.fmrg_preset");
    const auto mineId = rig.byUid (uidOf ('M')).itemId;
    // Rewrites the file by rename with a new drive, as another instance would.
    auto saveElsewhere = [&] (const char* drive)
    {
        // Another instance saves the preset.
        replaceByRename (mine, presetFileText (attributes (uidOf ('M'), "Mine", allValues (drive))));
    };

    {
        SCOPED_TRACE ("chosen in the list");
        saveElsewhere ("0.75");
        // The chosen item loads 0.75 from the file, not the value read at the scan.
        rig.choose (mineId);
        EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.75f);
        EXPECT_FALSE (rig.combo->getChangeMark());
        // Saving now keeps what the other instance wrote.
        ASSERT_TRUE (rig.manager->saveCurrentPreset());
        juce::XmlElement onDisk ("x");
        ASSERT_TRUE (PluginPresetManager::loadPresetXml (mine, onDisk));
        EXPECT_EQ (onDisk.getDoubleAttribute ("drive"), 0.75);
    }
    {
        SCOPED_TRACE ("restored by the host: its values stay, and the mark compares with the file");
        juce::MemoryBlock state;
        rig.processor->getStateInformation (state);
        // The file changes to 0.3 between taking the state and restoring it.
        saveElsewhere ("0.3");
        rig.processor->setStateInformation (state.getData(), (int) state.getSize());
        rig.manager->presetStateRestored();
        deliverMessages();
        // The restored 0.75 stays, and against the file's 0.3 the mark shows.
        EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.75f);
        EXPECT_TRUE (rig.combo->getChangeMark());
        EXPECT_TRUE (rig.manager->currentPresetHasChanges());
    }
    {
        SCOPED_TRACE ("stepped to with the arrows");
        // From the item before Mine, a step forward reads the file as it is now: 0.55.
        rig.manager->loadPreset (mineId - 1);
        saveElsewhere ("0.55");
        rig.manager->selectNextPreset();
        deliverMessages();
        EXPECT_EQ (rig.current(), uidOf ('M'));
        EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.55f);
    }
    EXPECT_TRUE (rig.prompts.warnings.isEmpty()) << rig.prompts.warnings.joinIntoString ("\n");

    // The file is gone or damaged after the list was read: the listed values, and the user is told.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        const char* warning;
    };
    const Case cases[] {
        { "removed", [&] { mine.deleteFile(); },
          "Read error! | Unable to read file 'Mine.fmrg_preset': another program moved or deleted it; the values last read "
          "from it are loaded instead" },
        { "damaged", [&] { overwriteInPlace (mine, "<Korvane-Fathomrig uid="); },
          "Read error! | Unable to read file 'Mine.fmrg_preset': it is not well-formed XML (cut short or damaged); the "
          "values last read from it are loaded instead" },
        { "another preset in its place", [&] { replaceByRename (mine, newcomerText); },
          "Read error! | Unable to read file 'Mine.fmrg_preset': another program put the preset 'Z from sync' in its place; "
          "the values last read from it are loaded instead" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row first sets the file to 0.45, loads the default and rescans, so 0.45 is what was
        // last read; then the change comes.
        saveElsewhere ("0.45");
        rig.manager->loadPreset (1);
        rig.manager->rebuildPresetList();
        c.change();
        rig.prompts.warnings.clear();
        rig.choose (mineId);
        EXPECT_EQ (rig.prompts.warnings, juce::StringArray (c.warning));
        EXPECT_EQ (rig.current(), uidOf ('M'));
        // With the file gone, damaged or replaced, the 0.45 last read is loaded and Mine stays
        // current.
        EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.45f);
    }
}

TEST (PresetManager, TheArrowsStepThroughTheFolderAsItIsNow)
{
    Rig rig (fillAroundMine);
    const auto user = rig.folder.root.getChildFile ("User");
    rig.choose (rig.byUid (uidOf ('M')).itemId);

    // Another instance saves a preset that sorts right after Mine.
    rig.folder.preset ("User/November.fmrg_preset", attributes (uidOf ('2'), "November", allValues ("0.35")));
    rig.manager->selectNextPreset();
    deliverMessages();
    EXPECT_EQ (rig.current(), uidOf ('2'));
    EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.35f);

    // A preset removed outside is not loaded from memory: the step goes past it.
    ASSERT_TRUE (user.getChildFile ("Mine.fmrg_preset").deleteFile());
    rig.manager->selectPreviousPreset();
    deliverMessages();
    EXPECT_EQ (rig.current(), uidOf ('A'));
    EXPECT_FLOAT_EQ (valueOf (*rig.processor, "drive"), 0.1f);
    // The menu now matches the folder: Mine is gone and November is listed.
    EXPECT_EQ (rig.menu(), juce::StringArray ({ "default#1", "---", "[User]", "Alpha#2", "November#3", "Zulu#4" }));
}

TEST (PresetManager, FollowingTheFolderReadsItAgainOnlyWhenSomethingInItChanged)
{
    // Stamps of files written less than a moment before a scan cannot be trusted, so every change
    // below comes after the folder has settled.
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& user)> change;
        /** Whether the list shows the change; none when the list stays as it is. */
        std::function<bool (const Rig&)> seen;
    };
    // Makes a check that the preset with the given uid is listed.
    const auto listed = [] (char digit) { return [digit] (const Rig& rig) { return rig.byUid (uidOf (digit)).itemId > 0; }; };
    // The in-place row moves drive from 0.25 to 0.26, which has the same length, so the file's
    // size does not show the change. The last row creates the missing target of Link.fmrg_preset.
    const Case cases[] {
        { "nothing but a choice recorded in the uid record beside the presets", {}, {} },
        { "a preset added", [] (const juce::File& user)
          { user.getChildFile ("New.fmrg_preset").replaceWithText (presetFileText (attributes (uidOf ('N'), "New"))); },
          listed ('N') },
        { "a preset removed", [] (const juce::File& user) { user.getChildFile ("Zulu.fmrg_preset").deleteFile(); },
          [] (const Rig& rig) { return rig.byUid (uidOf ('Z')).itemId == 0; } },
        { "a preset renamed", [] (const juce::File& user)
          { user.getChildFile ("Zulu.fmrg_preset").moveFileTo (user.getChildFile ("Yankee.fmrg_preset")); },
          [] (const Rig& rig) { return rig.byUid (uidOf ('Z')).file.getFileName() == "Yankee.fmrg_preset"; } },
        { "the current preset written over in place, its size unchanged", [] (const juce::File& user)
          { overwriteInPlace (user.getChildFile ("Mine.fmrg_preset"), presetFileText (attributes (uidOf ('M'), "Mine", allValues ("0.26")))); },
          [] (const Rig& rig) { return rig.manager->currentPresetHasChanges(); } },
        { "a preset added in a subfolder", [] (const juce::File& user)
          { user.getChildFile ("Sub/New.fmrg_preset").replaceWithText (presetFileText (attributes (uidOf ('N'), "New"))); },
          listed ('N') },
        { "a link that led nowhere now leads to a preset", [] (const juce::File& user)
          { user.getChildFile ("Later.fmrg_preset").replaceWithText (presetFileText (attributes (uidOf ('L'), "Later"))); },
          listed ('L') },
    };
    // All rigs are built first, so one wait below lets every folder settle at once.
    std::vector<std::unique_ptr<Rig>> rigs;
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        rigs.push_back (std::make_unique<Rig> ([] (PresetFolder& f)
        {
            fillAroundMine (f);
            f.root.getChildFile ("User/Sub").createDirectory();
            // Link.fmrg_preset points at Later.fmrg_preset, which does not exist yet.
            f.root.getChildFile ("User/Later.fmrg_preset").createSymbolicLink (f.root.getChildFile ("User/Link.fmrg_preset"), true);
        }));
        // Mine is loaded in each rig.
        rigs.back()->manager->loadPreset (rigs.back()->byUid (uidOf ('M')).itemId);
    }
    // Sleeps past settleMs with 200 ms to spare, so every stamp is old enough to trust.
    juce::Thread::sleep (PluginPresetManager::settleMs + 200);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        auto& rig = *rigs[i];
        // A rescan first, so following starts from the folder as it is now; with nothing changed
        // it returns false.
        rig.manager->rebuildPresetList();
        EXPECT_FALSE (rig.manager->followPresetFolder()) << "unchanged";
        if (! cases[i].change)
        {
            // Loading Zulu writes the uid record beside the presets, yet the folder still counts
            // as unchanged.
            rig.manager->loadPreset (rig.byUid (uidOf ('Z')).itemId);
            EXPECT_FALSE (rig.manager->followPresetFolder()) << "unchanged";
            continue;
        }
        cases[i].change (rig.folder.root.getChildFile ("User"));
        // The change is not visible before following and is visible afterwards, with a true
        // result.
        EXPECT_FALSE (cases[i].seen (rig));
        EXPECT_TRUE (rig.manager->followPresetFolder());
        EXPECT_TRUE (cases[i].seen (rig));
    }
}

TEST (PresetManager, DamagedPresetsAreNamedWithTheReasonAtTheEndOfTheMenu)
{
    // Holds zero bytes and bytes that are not UTF-8; sizeof keeps the terminator too.
    const char binary[] = "\x00\x01\xff\xfe<Korvane-Fathomrig\x00";
    Rig rig ([&binary] (PresetFolder& f)
    {
        f.preset ("User/Good.fmrg_preset", attributes (uidOf ('G'), "Good"));
        f.write ("User/Empty.fmrg_preset", "");
        // A file of only whitespace counts as empty too.
        f.write ("User/Blank.fmrg_preset", "  \n");
        f.root.getChildFile ("User/Binary.fmrg_preset").replaceWithData (binary, sizeof (binary));
        f.write ("Factory/Cut short.fmrg_preset", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvane-Fathomrig uid=\"" + uidOf ('C')
                                                      + "\" preset_name=\"Cut\" dri");
    });
    auto menu = rig.menu();
    menu.removeRange (0, menu.indexOf ("[Left out of the list]"));
    // Sorted by path: Factory before User, then Binary, Blank and Empty in name order.
    EXPECT_EQ (menu, juce::StringArray ({ "[Left out of the list]",
                                          "'Factory/Cut short.fmrg_preset': it is not well-formed XML (cut short or damaged)#3 (disabled)",
                                          "'User/Binary.fmrg_preset': it is not UTF-8 text#4 (disabled)",
                                          "'User/Blank.fmrg_preset': it is empty#5 (disabled)",
                                          "'User/Empty.fmrg_preset': it is empty#6 (disabled)" }));
    // Two items: the default and Good.
    EXPECT_EQ (rig.manager->getItemCount(), 2);

    // Mended outside, it is listed at the next scan and the line goes.
    rig.folder.preset ("User/Empty.fmrg_preset", attributes (uidOf ('E'), "Empty no more"));
    rig.manager->rebuildPresetList();
    // The mended file sorts before Good, so it takes id 2.
    EXPECT_TRUE (rig.menu().contains ("Empty no more#2"));
    EXPECT_FALSE (rig.menu().joinIntoString ("\n").contains ("Empty.fmrg_preset"));
}

TEST (PresetManager, WithoutARecordTheFileNamedAfterItsPresetKeepsTheUid)
{
    // A folder synced from another machine: its uid record knows neither file. rsync -a keeps the
    // times the files had there, and cp -p gives the copy the original's.
    struct Row
    {
        const char* what;
        const char* copyName;
        juce::RelativeTime copyAge;
    };
    // Each copy is older than the original, or as old and sorted before it. Even so, the file
    // named after its preset, Zed, keeps the uid.
    const Row rows[] {
        { "a copy older than the original", "Zed (copy)", juce::RelativeTime::hours (-1) },
        { "a numbered copy older than the original", "Zed (1)", juce::RelativeTime::days (-3) },
        { "a copy of the same time listed before the original", "Copy of Zed", juce::RelativeTime() },
    };
    for (const auto& [what, copyName, copyAge] : rows)
    {
        SCOPED_TRACE (what);
        const auto uid = uidOf ('Z');
        Rig rig ([&] (PresetFolder& f)
        {
            const auto original = f.preset ("User/Zed.fmrg_preset", attributes (uid, "Zed", allValues ("0.25")));
            // The copy is dated relative to the original; copyAge is negative or zero.
            f.preset ("User/" + juce::String (copyName) + ".fmrg_preset", attributes (uid, "Zed", allValues ("0.75")))
                .setLastModificationTime (original.getLastModificationTime() + copyAge);
        });
        const auto original = rig.folder.root.getChildFile ("User/Zed.fmrg_preset");
        const auto copy = rig.folder.root.getChildFile ("User/" + juce::String (copyName) + ".fmrg_preset");
        const auto copyBytes = copy.loadFileAsString();
        EXPECT_EQ (rig.byUid (uid).file.getFullPathName(), original.getFullPathName());

        // A project that names the uid reopens on the original, and Save writes there.
        rig.processor->setCurrentPresetUid (uid);
        juce::MemoryBlock project;
        rig.processor->getStateInformation (project);
        auto reopened = makeProcessor();
        reopened->setStateInformation (project.getData(), (int) project.getSize());
        cmn::PluginPresetCombo combo (nullptr);
        PluginPresetManager manager (*reopened, &combo, rig.folder.root);
        PresetInfo shown;
        // The new manager selects the original in its combo.
        ASSERT_TRUE (manager.findPresetById (combo.getSelectedId(), shown));
        EXPECT_EQ (shown.file.getFullPathName(), original.getFullPathName());
        setValue (*reopened, "drive", 0.5f);
        reopened->parameters.copyState();
        ASSERT_TRUE (manager.saveCurrentPreset());
        EXPECT_TRUE (original.loadFileAsString().contains ("drive=\"0.5\""));
        // Save writes only to the original.
        EXPECT_EQ (copy.loadFileAsString(), copyBytes);
    }
}

TEST (PresetManager, TheUidRecordKeepsEveryEntryWhoseFileIsThere)
{
    // Neither name nor age speaks for the originals, which are renamed and newer than their
    // copies: only the record does, as earlier loads left it.
    constexpr int count = 300;
    // Uids made from names of files that do not exist, so no path hints at the owner.
    auto uidOfNumber = [] (int i) { return PluginPresetManager::makePresetUid ("original " + juce::String (i)); };
    Rig rig ([&] (PresetFolder& f)
    {
        // A record of 300 owner entries, written into the folder before the first scan.
        juce::XmlElement record ("uid-owners");
        for (int i = 0; i < count; ++i)
        {
            const auto file = f.preset ("User/Renamed " + juce::String (i) + ".fmrg_preset", attributes (uidOfNumber (i), "Bass " + juce::String (i)));
            auto* owner = record.createNewChildElement ("owner");
            owner->setAttribute ("uid", uidOfNumber (i));
            owner->setAttribute ("file", file.getFullPathName());
        }
        // The record file sits in the root under uidOwnersFileName.
        ASSERT_TRUE (record.writeTo (f.root.getChildFile (PluginPresetManager::uidOwnersFileName)));
    }, false);
    // Save As rewrites the record, and all 300 entries must survive it.
    ASSERT_TRUE (rig.manager->saveAsNewPreset ("One more"));

    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::days (30);
    for (int i = 0; i < count; ++i)
    {
        // Each copy sorts before its original, since C comes before R, and is dated 30 days back.
        const auto copy = rig.folder.root.getChildFile ("User/Copy " + juce::String (i) + ".fmrg_preset");
        ASSERT_TRUE (rig.folder.root.getChildFile ("User/Renamed " + juce::String (i) + ".fmrg_preset").copyFileTo (copy));
        copy.setLastModificationTime (old);
    }
    rig.manager->rebuildPresetList();

    int keptByOriginals = 0;
    for (int i = 0; i < count; ++i)
        keptByOriginals += rig.byUid (uidOfNumber (i)).file.getFileName().startsWith ("Renamed") ? 1 : 0;
    EXPECT_EQ (keptByOriginals, count);
}

TEST (PresetManager, AStateRestoredByTheHostRecordsItsPresetAsTheOwner)
{
    // Two files claim the uid and neither is named after the preset: the older keeps it. Later a
    // sync client rewrites it, so it is the newer one; the project must still open on it.
    const auto uid = uidOf ('R');
    for (const bool editorOpenAtRestore : { false, true })
    {
        SCOPED_TRACE (editorOpenAtRestore ? "restored while the editor was open" : "restored before the editor opened");
        PresetFolder folder;
        // chosen is two days old and other one day old, so by age chosen keeps the uid.
        const auto chosen = folder.preset ("User/Bass A.fmrg_preset", attributes (uid, "Bass", allValues ("0.25")));
        const auto other = folder.preset ("User/Bass B.fmrg_preset", attributes (uid, "Bass", allValues ("0.75")));
        chosen.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (2));
        other.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (1));

        // A project saved with the uid current, with no manager involved.
        juce::MemoryBlock project;
        {
            auto saved = makeProcessor();
            saved->setCurrentPresetUid (uid);
            saved->getStateInformation (project);
        }
        auto processor = makeProcessor();
        {
            // With the editor open, the manager exists before the state is restored and is told
            // afterwards. Otherwise it is created after the restore.
            auto manager = editorOpenAtRestore ? std::make_unique<PluginPresetManager> (*processor, nullptr, folder.root) : nullptr;
            processor->setStateInformation (project.getData(), (int) project.getSize());
            if (manager != nullptr)
                manager->presetStateRestored();
            else
                manager = std::make_unique<PluginPresetManager> (*processor, nullptr, folder.root);
            PresetInfo shown;
            ASSERT_TRUE (manager->findPresetByUid (uid, shown));
            EXPECT_EQ (shown.file.getFullPathName(), chosen.getFullPathName());
        }

        // chosen becomes the newest file, and a new manager must still find it under the uid.
        chosen.setLastModificationTime (juce::Time::getCurrentTime());
        PluginPresetManager reopened (*processor, nullptr, folder.root);
        PresetInfo shown;
        ASSERT_TRUE (reopened.findPresetByUid (uid, shown));
        EXPECT_EQ (shown.file.getFullPathName(), chosen.getFullPathName());
    }
}
