/*
 * Checks where the program keeps its settings file and how it reads and writes it.
 * makeSettingsOptions derives the juce::PropertiesFile options, file name included, from the
 * sanitised app id. getSettingsFile and setSettingsStorage locate and open the file that a
 * SettingsStorage object then saves. Saving keeps an existing file's mode and any symbolic link,
 * while new files follow the umask; files that could not be read safely are renamed with .damaged
 * and their values are not used. When saving cannot work, the user is told once per settings file
 * through showMessageAsync, which Recording overrides to collect the texts.
 */
#include "MessageLoop.h"
#include "TestProcessor.h"
#include "platform/FileSystemFaults.h"
#include "support/FolderNames.h"
#include "support/ScopedEnvironment.h"
#include "cmn/online/OnlineConfig.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

TEST (Settings, OptionsNameTheFileAfterTheSanitisedId)
{
    EXPECT_EQ (cmn::sanitiseAppId ("Korvane-Fathomrig"), "Korvane-Fathomrig");
    // Spaces become underscores and each punctuation mark shown is dropped: A, space, b, the
    // marks, c, space, d give A_bc_d.
    EXPECT_EQ (cmn::sanitiseAppId ("A b\"#@,;:<>*^|?\\/c d"), "A_bc_d");

    // Name and suffix are appended to the sanitised id; a suffix without a leading dot gets one,
    // as cfg gives _app.cfg.
    const std::tuple<const char*, const char*, const char*> rows[] = {
        { "_plugin", ".cfg", "Korvane-Fathomrig_plugin.cfg" },
        { "_app", "cfg", "Korvane-Fathomrig_app.cfg" },
        { " x", ".cfg", "Korvane-Fathomrig x.cfg" }, // the suffix is never sanitised
    };
    for (auto [name, suffix, fileName] : rows)
    {
        const auto options = cmn::makeSettingsOptions (name, suffix);
        EXPECT_EQ (options.getDefaultFile().getFileName(), fileName);
        // Settings are saved three seconds after a change, as XML, with keys compared
        // case-sensitively.
        EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
        EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
        EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    }
}

TEST (Settings, FileLivesInTheUserConfigurationFolder)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // An absolute XDG_CONFIG_HOME is the base, with the folder shown in the expected path below
    // it.
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("xdg").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (cmn::makeSettingsOptions ("_plugin", ".cfg").getDefaultFile(),
               home.getChildFile ("xdg/Korvane/Korvane-Fathomrig_plugin.cfg"));

    // An empty or relative value is not usable, so the .config folder in the home directory is
    // used instead.
    for (auto unusable : { "", "relative/path" })
    {
        setenv ("XDG_CONFIG_HOME", unusable, 1);
        EXPECT_EQ (cmn::makeSettingsOptions ("_plugin", ".cfg").getDefaultFile(),
                   home.getChildFile (".config/Korvane/Korvane-Fathomrig_plugin.cfg"));
    }
    // Puts back the value read at the start for later tests; a variable that was unset comes back
    // set and empty.
    setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
}

TEST (Settings, ProcessorSavesItsSettingsWhenDestroyed)
{
    const auto file = cmn::makeSettingsOptions ("_plugin", ".cfg").getDefaultFile();
    // Starts without a file, so only the processor's destructor can have written it.
    file.deleteFile();
    {
        TestProcessor processor;
        ASSERT_NE (processor.settings, nullptr);
        // Set just before destruction, this must be saved at once, without waiting for the
        // three-second timer.
        processor.settings->setValue ("pb", "12345");
    }
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("12345"));

    // A new processor reads the value back from the file.
    TestProcessor reopened;
    EXPECT_EQ (reopened.settings->getValue ("pb"), "12345");
}

TEST (Settings, ASavedSettingsFileKeepsItsModeAndANewOneGetsTheUmasks)
{
    // The processor's and the standalone program's settings files.
    for (const auto* suffix : { "_plugin", "_app" })
    {
        SCOPED_TRACE (suffix);
        const auto file = cmn::getSettingsFile (cmn::makeSettingsOptions (suffix, ".cfg"));
        // Saves one value through a fresh SettingsStorage and returns whether saveIfNeeded
        // succeeded.
        auto save = [suffix] (const juce::String& value)
        {
            cmn::SettingsStorage properties;
            cmn::setSettingsStorage (properties, suffix, ".cfg");
            properties.getUserSettings()->setValue ("pb", value);
            return properties.saveIfNeeded();
        };
        file.getParentDirectory().createDirectory();
        // For each mode the file is rewritten, set to that mode and saved over; the new value must
        // arrive and the mode must stay, not be reset from the umask.
        for (const mode_t mode : { 0600, 0640 })
        {
            SCOPED_TRACE (mode);
            ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"pb\" val=\"1\"/></PROPERTIES>"));
            ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), mode), 0);
            ASSERT_TRUE (save ("2"));
            EXPECT_TRUE (file.loadFileAsString().contains ("val=\"2\"")) << file.loadFileAsString();
            EXPECT_EQ (modeOf (file), mode);
        }

        // A file the user made read-only is left as it is.
        ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
        // Saving into a file made read-only fails, and the file keeps both its content and mode
        // 0444.
        EXPECT_FALSE (save ("3"));
        EXPECT_TRUE (file.loadFileAsString().contains ("val=\"2\"")) << file.loadFileAsString();
        EXPECT_EQ (modeOf (file), 0444);

        // With no file present, the new one gets 0666 with the umask's bits cleared: 077 gives
        // 0600, 022 gives 0644 and 002 gives 0664.
        for (const mode_t mask : { 077, 022, 002 })
        {
            SCOPED_TRACE (mask);
            file.deleteFile();
            // The umask is process-wide, so it is put back before the assertion, which could
            // otherwise return early with the mask still set.
            const auto previous = umask (mask);
            const auto saved = save ("4");
            umask (previous);
            ASSERT_TRUE (saved);
            EXPECT_EQ (modeOf (file), 0666 & ~mask);
        }
        file.deleteFile();
    }
}

TEST (Settings, TheProcessorsPrivateSettingsStayPrivateWhenSavedAfterAChangeAndWhenItEnds)
{
    const auto file = cmn::getSettingsFile (cmn::makeSettingsOptions ("_plugin", ".cfg"));
    file.getParentDirectory().createDirectory();
    // An existing private file: both the timed save and the final save must keep its 0600.
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"pb\" val=\"1\"/></PROPERTIES>"));
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0600), 0);
    {
        TestProcessor processor;
        processor.settings->setValue ("pb", "2");
        // Saved a few seconds after the change.
        EXPECT_TRUE (waitUntil ([&] { return file.loadFileAsString().contains ("val=\"2\""); }, 60000));
        // The timed save, three seconds after the change and allowed up to a minute here, has not
        // widened the mode.
        EXPECT_EQ (modeOf (file), 0600);
        processor.settings->setValue ("pb", "3");
    }
    // The change made just before the processor ended is saved on destruction, again keeping 0600.
    EXPECT_TRUE (file.loadFileAsString().contains ("val=\"3\"")) << file.loadFileAsString();
    EXPECT_EQ (modeOf (file), 0600);
    file.deleteFile();
}

TEST (Settings, SavedByteForByteAsJuceSavesThem)
{
    // So that a settings file reads the same in every version of the program.
    const auto options = cmn::makeSettingsOptions ("_plugin", ".cfg");
    const auto file = cmn::getSettingsFile (options);
    const auto reference = file.getSiblingFile ("reference.cfg");
    // Values with XML markup, characters XML must escape, a newline and a tab, multi-byte UTF-8
    // text and an empty string.
    const std::pair<const char*, const char*> values[] = {
        { "pb", "1700000000000" },
        { "audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>" },
        { "text", "a & b \"c\" <d> 'e'\n\tf" },
        { "name", "B\xc3\xa4ss \xe2\x9c\x93 \xe4\xbd\x8e\xe9\x9f\xb3" },
        { "empty", "" },
    };
    file.deleteFile();
    reference.deleteFile();
    {
        cmn::SettingsStorage properties;
        cmn::setSettingsStorage (properties, "_plugin", ".cfg");
        // A plain juce::PropertiesFile with the same options writes the reference file beside
        // ours.
        juce::PropertiesFile juces (reference, options);
        for (const auto& [key, value] : values)
        {
            properties.getUserSettings()->setValue (key, juce::String::fromUTF8 (value));
            juces.setValue (key, juce::String::fromUTF8 (value));
        }
        ASSERT_TRUE (properties.saveIfNeeded());
        ASSERT_TRUE (juces.saveIfNeeded());
    }
    juce::MemoryBlock ours, theirs;
    ASSERT_TRUE (file.loadFileAsData (ours));
    ASSERT_TRUE (reference.loadFileAsData (theirs));
    // The two files must match byte for byte.
    EXPECT_EQ (ours.toString(), theirs.toString());
    file.deleteFile();
    reference.deleteFile();
}

TEST (Settings, FilesThatJuceCouldNotReadSafelyAreSetAside)
{
    const auto file = cmn::makeSettingsOptions ("_plugin", ".cfg").getDefaultFile();
    const auto setAside = file.getSiblingFile (file.getFileName() + ".damaged");
    // Opening is what checks the file and sets it aside; the storage itself is not used for
    // writing here.
    auto open = [] (cmn::SettingsStorage& properties) { cmn::setSettingsStorage (properties, "_plugin", ".cfg"); };
    auto bytes = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    {
        // As JUCE writes it: read as it is.
        file.getParentDirectory().deleteRecursively();
        file.getParentDirectory().createDirectory();
        // A file as JUCE writes it, with an XML declaration, CRLF line ends and an XML value, is
        // read in place and nothing is set aside.
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"pb\" val=\"17\"/>\r\n"
                              "  <VALUE name=\"audioSetup\">\r\n    <DEVICESETUP deviceType=\"JACK\"/>\r\n  </VALUE>\r\n</PROPERTIES>\r\n");
        cmn::SettingsStorage properties;
        open (properties);
        EXPECT_EQ (properties.getUserSettings()->getValue ("pb"), "17");
        EXPECT_NE (properties.getUserSettings()->getXmlValue ("audioSetup"), nullptr);
        EXPECT_FALSE (setAside.exists());
    }

    // Builds a file in the binary form: the header made from the four letters, the int 1, then one
    // key and its value.
    juce::MemoryOutputStream binary;
    binary.writeInt ((int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P'));
    binary.writeInt (1);
    binary.writeString ("pb");
    binary.writeString ("18");
    // Damaged or unsuitable files; the last holds a single value of 2 << 20 = 2,097,152
    // characters.
    const std::pair<const char*, juce::MemoryBlock> rows[] = {
        // JUCE's parser expands these without end.
        { "document type", bytes ("<!DOCTYPE P [<!ENTITY a \"&b;&b;&b;\"><!ENTITY b \"xy\">]><PROPERTIES>"
                                  "<VALUE name=\"pb\" val=\"&a;\"/></PROPERTIES>") },
        // JUCE parses every value when it saves.
        { "value holding a document type", bytes ("<PROPERTIES><VALUE name=\"pb\" val=\"&lt;!DOCTYPE d [&lt;!ENTITY a "
                                                  "&quot;&amp;a;&quot;&gt;]&gt;&lt;d/&gt;\"/></PROPERTIES>") },
        // JUCE's parser goes round in circles on it.
        { "instruction inside an element", bytes ("<PROPERTIES><?x?>text</PROPERTIES>") },
        { "cut off", bytes ("<PROPERTIES><VALUE name=\"pb\" val=\"18\"/>") },
        { "the binary form, which this program never writes", binary.getMemoryBlock() },
        { "larger than any settings", bytes ("<PROPERTIES><VALUE name=\"pb\" val=\"" + juce::String::repeatedString ("1", 2 << 20)
                                             + "\"/></PROPERTIES>") },
    };
    // Each such file is moved to the .damaged name unchanged, nothing stays under the settings
    // name, and pb reads as empty.
    for (const auto& [name, data] : rows)
    {
        SCOPED_TRACE (name);
        file.getParentDirectory().deleteRecursively();
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data.getData(), data.getSize());

        cmn::SettingsStorage properties;
        open (properties);
        ASSERT_FALSE (file.exists());
        juce::MemoryBlock kept;
        EXPECT_TRUE (setAside.loadFileAsData (kept));
        EXPECT_EQ (kept, data);
        EXPECT_EQ (properties.getUserSettings()->getValue ("pb"), "");
    }
    file.getParentDirectory().deleteRecursively();
}

TEST (Settings, ASettingsFileThatIsALinkToAFileOfTheUsersOwnIsSavedThroughIt)
{
    const auto file = cmn::makeSettingsOptions ("_plugin", ".cfg").getDefaultFile();
    const auto dotfiles = file.getParentDirectory().getSiblingFile ("dotfiles");
    const std::pair<const char*, const char*> rows[] = {
        { "the same name elsewhere", "Korvane-Fathomrig_plugin.cfg" },
        { "a name of several dots", "fathomrig.plugin.xml" },
        { "a hidden name", ".fathomrig.cfg" },
        { "a relative link", "../dotfiles/fathomrig.cfg" },
    };
    for (const auto& [what, name] : rows)
    {
        SCOPED_TRACE (what);
        file.getParentDirectory().deleteRecursively();
        dotfiles.deleteRecursively();
        file.getParentDirectory().createDirectory();
        dotfiles.createDirectory();
        // The target is named after the link text's last path part, made legal, inside a dotfiles
        // folder beside the settings folder.
        const auto target = dotfiles.getChildFile (juce::File::createLegalFileName (juce::String (name).fromLastOccurrenceOf ("/", false, false)));
        ASSERT_TRUE (target.replaceWithText ("<PROPERTIES><VALUE name=\"pb\" val=\"1\"/></PROPERTIES>"));
        // A name starting with .. is linked as given, so it resolves relative to the link's
        // folder; the others link to the target's full path.
        ASSERT_EQ (symlink (juce::String (name).startsWith ("..") ? name : target.getFullPathName().toRawUTF8(),
                            file.getFullPathName().toRawUTF8()), 0);

        // Two processors in turn: each reads the value the previous one saved and saves a new one
        // when destroyed.
        for (const auto& [before, after] : { std::pair ("1", "2"), std::pair ("2", "3") }) // saved twice
        {
            TestProcessor processor;
            EXPECT_EQ (processor.settings->getValue ("pb"), before);
            processor.settings->setValue ("pb", after);
        }
        // Saving went through the link: the settings file is still a link and the target holds the
        // last value.
        EXPECT_TRUE (file.isSymbolicLink());
        EXPECT_TRUE (target.loadFileAsString().contains ("val=\"3\"")) << target.loadFileAsString();
    }
    file.getParentDirectory().deleteRecursively();
    dotfiles.deleteRecursively();
}

namespace
{
// Records the result passed to modalStateFinished and sets a flag when destroyed, both through
// references that outlive the callback.
struct RecordingCallback : juce::ModalComponentManager::Callback
{
    RecordingCallback (int& resultOut, bool& deletedOut) : result (resultOut), deleted (deletedOut) {}
    ~RecordingCallback() override { deleted = true; }
    void modalStateFinished (int r) override { result = r; }
    int& result;
    bool& deleted;
};
} // namespace

TEST (Settings, MessageServicesWithoutAnEditor)
{
    TestProcessor processor;
    // Real content, which the dialog would take: with no editor it is deleted, not shown or leaked.
    struct Content : juce::Component
    {
        explicit Content (bool& d) : deleted (d) {}
        ~Content() override { deleted = true; }
        bool& deleted;
    };
    bool contentDeleted = false;
    // With no editor there is nowhere to show the dialog, so showDialog returns false and has
    // already deleted the content it was given.
    EXPECT_FALSE (processor.showDialog ("t", new Content (contentDeleted), true, false));
    EXPECT_TRUE (contentDeleted);

    // Both kinds of box, each with empty and with real text.
    for (auto question : { false, true })
        for (auto text : { "", "Hello" })
        {
            int result = -1;
            bool deleted = false;
            // Ownership of the callback passes to the processor; the test never deletes it itself.
            auto* callback = new RecordingCallback (result, deleted);
            if (question)
                processor.showQuestionAsync (text, callback, "Yes");
            else
                processor.showMessageAsync (text, callback);

            // Once deleted, the callback can no longer run.
            EXPECT_TRUE (waitUntil ([&] { return deleted; })) << text;
            // The callback is gone and modalStateFinished never ran, so result keeps its starting
            // -1.
            EXPECT_EQ (result, -1) << "a box shown nowhere runs no callback";
        }
}

namespace
{
/** A processor that records the messages it would show. */
struct Recording : TestProcessor
{
    explicit Recording (juce::StringArray& m) : messages (m) {}
    // Collects the text instead of showing a box, and deletes the callback it was given ownership
    // of without running it.
    void showMessageAsync (const juce::String& text, juce::ModalComponentManager::Callback* callback) override
    {
        messages.add (text);
        delete callback;
    }
    juce::StringArray& messages;
};
} // namespace

TEST (Settings, WhenTheSettingsCannotBeSavedTheUserIsToldOnceAndWhy)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // Each row sets up one obstacle to saving and gives the reason the message must name, or an
    // empty string when saving should work; as root the read-only folder is no obstacle, so no
    // message is expected then.
    const struct
    {
        const char* what;
        std::function<void (const juce::File& file)> make;
        std::function<juce::String (const juce::File& file)> reason; // empty: nothing to say
    } rows[] = {
        { "nothing in the way", [] (const juce::File&) {}, [] (const juce::File&) { return juce::String(); } },
        { "the settings file is a folder", [] (const juce::File& f) { f.createDirectory(); },
          [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\" is a folder"; } },
        { "a file has the settings folder's name", [] (const juce::File& f) { f.getParentDirectory().replaceWithText ("x"); },
          [] (const juce::File& f) { return "the folder \"" + f.getParentDirectory().getFullPathName() + "\" cannot be made"; } },
        { "the settings file is read-only",
          [] (const juce::File& f) { f.getParentDirectory().createDirectory(); f.replaceWithText ("<PROPERTIES/>"); chmod (f.getFullPathName().toRawUTF8(), 0444); },
          [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\" is read-only"; } },
        { "the settings folder is read-only",
          [] (const juce::File& f) { f.getParentDirectory().createDirectory(); chmod (f.getParentDirectory().getFullPathName().toRawUTF8(), 0500); },
          [] (const juce::File& f) { return geteuid() == 0 ? juce::String() // root may write anyway
                                                           : "the folder \"" + f.getParentDirectory().getFullPathName() + "\" cannot be written"; } },
    };
    // Each row points XDG_CONFIG_HOME at a fresh temporary folder, so the once-per-file warning of
    // an earlier row cannot hide this row's.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // A configuration folder of each row's own: the user is told once for each settings file.
        juce::TemporaryFile config;
        config.getFile().createDirectory();
        setenv ("XDG_CONFIG_HOME", config.getFile().getFullPathName().toRawUTF8(), 1);
        const auto file = cmn::makeSettingsOptions ("_plugin", ".cfg").getDefaultFile();
        row.make (file);

        juce::StringArray messages;
        // Two processors in turn, each warning twice, as two editors opening would; only one
        // message is expected in all.
        for (int editorsOpened = 0; editorsOpened < 2; ++editorsOpened)
        {
            Recording processor (messages);
            processor.warnIfSettingsCannotBeSaved();
            processor.warnIfSettingsCannotBeSaved();
        }
        const auto reason = row.reason (file);
        if (reason.isEmpty())
        {
            // When nothing is in the way no message may appear at all; messages[0] only prints an
            // unexpected one.
            EXPECT_TRUE (messages.isEmpty()) << messages[0];
        }
        else
        {
            ASSERT_EQ (messages.size(), 1);
            // The reason is checked only as the start of the message, so any text after it is
            // free.
            EXPECT_TRUE (messages[0].startsWith ("Settings cannot be saved: " + reason)) << messages[0];
        }
        // Gives the folder back its write permission so that the temporary folder can be deleted.
        chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0700);
        config.getFile().deleteRecursively();
    }
    // Restores the configuration folder variable for later tests.
    setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
}

TEST (Settings, AConfigurationFolderThatIsNotUtf8TextKeepsTheSettingsInMemoryAndTheUserIsToldOnce)
{
    const struct
    {
        const char* variable;
        const char* other; // unset
    } rows[] = { { "XDG_CONFIG_HOME", nullptr }, { "HOME", "XDG_CONFIG_HOME" } };
    // The second row sets HOME with XDG_CONFIG_HOME unset, so the folder would have to come from
    // HOME.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.variable);
        juce::TemporaryFile holder;
        holder.getFile().createDirectory();
        const auto root = holder.getFile().getFullPathName().toStdString();
        // A real folder by the name (an overlong form): what would be written is what JUCE's
        // strings make of it, a look-alike beside it.
        const auto named = root + "/folder-\xc1\x81";
        // The folder exists for real, so any failure comes from its name and not from a missing
        // path.
        ASSERT_EQ (mkdir (named.c_str(), 0700), 0);
        // Sets the variable for this row and puts back its earlier value when the row ends.
        const test_support::ScopedEnvironment variable (row.variable, named.c_str());
        std::optional<test_support::ScopedEnvironment> other;
        if (row.other != nullptr)
            other.emplace (row.other, nullptr);

        juce::StringArray messages;
        for (int editorsOpened = 0; editorsOpened < 2; ++editorsOpened)
        {
            Recording processor (messages);
            // Without a usable folder the value is still kept in memory and reads back.
            processor.settings->setValue ("pb", "17");
            EXPECT_EQ (processor.settings->getValue ("pb"), "17");
            processor.warnIfSettingsCannotBeSaved();
            processor.warnIfSettingsCannotBeSaved();
        }
        cmn::OnlineConfig config;
        // OnlineConfig cannot save with this variable either.
        EXPECT_FALSE (config.save());
        ASSERT_EQ (messages.size(), 1);
        // Two processors each warned twice, yet exactly one message names the variable and says
        // that changes last only until the program ends.
        EXPECT_EQ (messages[0], "Settings cannot be saved: no configuration folder is known, as " + juce::String (row.variable)
                                    + " is not UTF-8 text. Until that is put right, changed settings last only until the "
                                      "program ends.");
        // Nothing was created beside the named folder or inside it: neither a look-alike folder
        // nor a settings file.
        EXPECT_EQ (test_support::namesIn (root), std::set<std::string> { "folder-\xc1\x81" });
        EXPECT_TRUE (test_support::namesIn (named).empty());
        // Before JUCE lists the folder to remove it, which would overflow on this name.
        std::filesystem::remove_all (named);
    }
}
