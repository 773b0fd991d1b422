/*
 * Checks the file side of the preset manager: the exact bytes a preset element is written as, how
 * uids are derived from text and a salt, how the loader refuses hostile or odd files, and how
 * writes, replacements and new file names behave when the target exists or the file system fails.
 * Most tests keep their cases in a table and loop over it under SCOPED_TRACE, so a failure is
 * reported with the case's name. Files live in a PresetFolder, and faults come from scoped helpers
 * that undo themselves when they leave their block. Questions and warnings the manager would show
 * are captured by TestPrompts and compared as text.
 */
#include "PresetTestSupport.h"
#include "platform/FileSystemFaults.h"

using cmn::PluginPresetManager;

namespace
{
// Written files end their lines with CR LF, so every expected text below joins its lines with
// this.
const juce::String crlf ("\r\n");
// Continuation lines of a wrapped start tag begin with 18 spaces: one for '<' and 17 for the tag
// name, so they line up under the first attribute. Each attribute then adds its own leading space.
const juce::String indent = juce::String::repeatedString (" ", 18);

// Reads raw bytes instead of decoding text, so a comparison sees the exact header, line ends and
// escapes. A path that cannot be read gives an empty block and so an empty string, which the
// folder row of a later test relies on.
juce::String fileText (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString();
}
} // namespace

TEST (PresetFiles, WrittenFilesMatchTheFormatByteForByte)
{
    // One row per layout: the uid and name passed to createPresetXml, the parameter values set
    // first (empty keeps the defaults) and the exact file text expected.
    struct Case
    {
        const char* name;
        juce::String uid, presetName;
        std::vector<std::pair<const char*, float>> values;
        juce::String expected;
    };
    // Every file starts with the XML declaration followed by one empty line.
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + crlf + crlf;
    // The start tag wraps once a line's attributes, each counted with its leading space, pass 60
    // bytes. With an empty name the first line holds 45 bytes of uid and 15 of preset_name,
    // exactly 60, so in_level still fits. The name Bass adds 4 bytes, making 64, which pushes
    // in_level down. On the next line in_level (29) and bypass (13) reach 42, and out_level (30)
    // brings it to 72, so drive opens the third line.
    const Case cases[] {
        { "named preset at the defaults: the name pushes the values to the next line", uidOf ('A'), "Bass", {},
          header + "<Korvane-Fathomrig uid=\"{AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA}\" preset_name=\"Bass\"" + crlf
              + indent + " in_level=\"0.740818202495575\" bypass=\"0.0\" out_level=\"0.740818202495575\"" + crlf
              + indent + " drive=\"0.5\" blend=\"1.0\" bass=\"0.5\" middle=\"0.5\" treble=\"0.5\"" + crlf
              + indent + " presence=\"0.0\" overdrive=\"0.5\" level=\"0.5\"/>" + crlf },
        { "empty name: exactly 60 bytes keep the first value on the first line", uidOf ('B'), "", {},
          header + "<Korvane-Fathomrig uid=\"{BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB}\" preset_name=\"\" in_level=\"0.740818202495575\"" + crlf
              + indent + " bypass=\"0.0\" out_level=\"0.740818202495575\" drive=\"0.5\" blend=\"1.0\"" + crlf
              + indent + " bass=\"0.5\" middle=\"0.5\" treble=\"0.5\" presence=\"0.0\" overdrive=\"0.5\"" + crlf
              + indent + " level=\"0.5\"/>" + crlf },
        { "long name with characters to escape, values set", "", juce::String::fromUTF8 ("B\xc3\xa4ss & \"Drive\" <Club> 'Mix' for a long evening"),
          { { "in_level", 0.375f }, { "bypass", 1.0f }, { "out_level", 0.25f }, { "drive", 0.75f }, { "blend", 0.0f },
            { "bass", 0.25f }, { "middle", 1.0f }, { "treble", 0.5f }, { "presence", 0.75f }, { "overdrive", 0.0f },
            { "level", 1.0f } },
          header + "<Korvane-Fathomrig uid=\"\" preset_name=\"B&#228;ss &amp; &quot;Drive&quot; &lt;Club&gt; 'Mix' for a long evening\"" + crlf
              + indent + " in_level=\"0.375\" bypass=\"1.0\" out_level=\"0.25\" drive=\"0.75\" blend=\"0.0\"" + crlf
              + indent + " bass=\"0.25\" middle=\"1.0\" treble=\"0.5\" presence=\"0.75\" overdrive=\"0.0\"" + crlf
              + indent + " level=\"1.0\"/>" + crlf },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor and folder for each row, so values set in one row cannot carry into
        // the next.
        auto processor = makeProcessor();
        for (const auto& [id, value] : c.values)
            setValue (*processor, id, value);
        PresetFolder folder;
        const PluginPresetManager manager (*processor, nullptr, folder.root);

        // The manager is held const, but createPresetXml is reached through a non-const reference.
        auto element = const_cast<PluginPresetManager&> (manager).createPresetXml (c.uid, c.presetName);
        const auto file = folder.root.getChildFile ("User/written.fmrg_preset");
        // Written silently as a new file, so no question is asked and no TestPrompts object is
        // needed here.
        ASSERT_TRUE (PluginPresetManager::writePresetFile (element, file, true));
        // Compared byte for byte: a different line end, indent, number format or escape fails the
        // row.
        EXPECT_EQ (fileText (file), c.expected);

        // Read back, the file gives the same element.
        juce::XmlElement readBack ("x");
        ASSERT_TRUE (PluginPresetManager::loadPresetXml (file, readBack));
        // With false as the second argument, attribute order counts, so the file must read back in
        // the order it was written.
        EXPECT_TRUE (readBack.isEquivalentTo (&element, false));
    }
}

TEST (PresetFiles, UidIsTheDigestOfTextAndSaltAsAGuid)
{
    struct Case
    {
        // Text and salt go to makePresetUid as separate arguments. The split rows show the digest
        // is taken over both together: "a" with "bc" gives the same uid as the whole "abc" would.
        juce::String text, salt, uid;
    };
    // RFC 1321's test vectors, split between text and salt.
    const Case cases[] {
        { "", "", "{D41D8CD9-8F00-B204-E980-0998ECF8427E}" },
        { "a", "bc", "{90015098-3CD2-4FB0-D696-3F7D28E17F72}" },
        { "message ", "digest", "{F96B697D-7CB7-938D-525A-2F31AAF161D0}" },
        { juce::String::fromUTF8 ("\xc3\xa4/B\xc3\xa4ss"), PluginPresetManager::uidSalt, "{6A8E45A5-870C-989B-061A-A3A05F693A82}" },
    };
    // Each uid is the digest's 32 hex digits in upper case, grouped 8-4-4-4-12 and wrapped in
    // braces.
    for (const auto& c : cases)
        EXPECT_EQ (PluginPresetManager::makePresetUid (c.text, c.salt), c.uid) << c.text;

    // The shipped salt is fixed to nine ASCII letters or digits, so its bytes are the same in any
    // encoding the string might pass through.
    const juce::String salt (PluginPresetManager::uidSalt);
    EXPECT_EQ (salt.length(), 9);
    EXPECT_TRUE (salt.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));

    // The same path always gives the same uid, another path another one.
    const auto uid = PluginPresetManager::makePresetUid ("/home/u/Documents/Korvane/Plugin_Presets/Korvane-Fathomrig/User/Bass.fmrg_preset");
    EXPECT_EQ (uid, PluginPresetManager::makePresetUid ("/home/u/Documents/Korvane/Plugin_Presets/Korvane-Fathomrig/User/Bass.fmrg_preset"));
    EXPECT_NE (uid, PluginPresetManager::makePresetUid ("/home/u/Documents/Korvane/Plugin_Presets/Korvane-Fathomrig/User/Bass(2).fmrg_preset"));
    // 38 characters: 32 hex digits, four dashes and two braces. With the opening brace at index 0,
    // the groups of 8, 4, 4 and 4 digits end just before the dashes at 9, 14, 19 and 24.
    EXPECT_EQ (uid.length(), 38);
    EXPECT_TRUE (uid.startsWith ("{") && uid.endsWith ("}"));
    for (auto dash : { 9, 14, 19, 24 })
        EXPECT_EQ (uid[dash], '-') << dash;
    EXPECT_TRUE (uid.removeCharacters ("{}-").containsOnly ("0123456789ABCDEF"));
    EXPECT_EQ (uid.removeCharacters ("{}-").length(), 32);
}

TEST (PresetFiles, HostileFilesAreRejectedWithoutReadingAnythingElse)
{
    PresetFolder folder;
    // A file any row might try to pull in. No target may ever end up holding its text.
    const auto secret = folder.write ("secret.txt", "TOP-SECRET");
    const auto secretPath = secret.getFullPathName();
    // The smallest preset that loads. The rows that succeed check its name and uid.
    const auto good = "<Korvane-Fathomrig uid=\"" + uidOf ('1') + "\" preset_name=\"Good\" drive=\"0.25\"/>";

    // Writes the bytes exactly as given, for content a String could not carry, such as a zero byte
    // inside or invalid UTF-8.
    auto writeBytes = [&] (const juce::String& name, const void* data, size_t size)
    {
        const auto file = folder.root.getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    };
    // Builds nested entity declarations. Entity l0 is three characters, and each of the `levels`
    // entities after it repeats the one before `fanOut` times, so the name would expand to 3 ×
    // fanOut^levels characters: laughs (3, 3) gives 81, and laughs (9, 10) gives three thousand
    // million.
    auto laughs = [] (int levels, int fanOut)
    {
        juce::String dtd = "<!DOCTYPE x [<!ENTITY l0 \"lol\">";
        for (int i = 1; i <= levels; ++i)
            dtd << "<!ENTITY l" << i << " \"" << juce::String::repeatedString ("&l" + juce::String (i - 1) + ";", fanOut) << "\">";
        return dtd + "]><Korvane-Fathomrig preset_name=\"&l" + juce::String (levels) + ";\"/>";
    };

    // The good preset padded with 10 MiB of spaces, so only its size is wrong.
    const auto tenMegabytes = folder.root.getChildFile ("huge.fmrg_preset");
    {
        // The stream is closed when this block ends, before any row reads the file.
        juce::FileOutputStream out (tenMegabytes);
        out.write (good.toRawUTF8(), good.getNumBytesAsUTF8());
        out.writeRepeatedByte (' ', 10 * 1024 * 1024);
    }
    // Bytes that are neither UTF-8 text nor XML.
    const unsigned char junk[] = { 0x89, 'P', 'N', 'G', 0, 0xff, 0xfe, '<', 0x01, 0x80, 0xc3 };
    // A good element, a zero byte, then more markup. The size passed below leaves out the array's
    // own terminator but keeps the embedded zero.
    const char withNul[] = "<Korvane-Fathomrig preset_name=\"a\"/>\0<x/>";
    const auto fifo = folder.root.getChildFile ("pipe.fmrg_preset");
    // A named pipe. Opening it for reading in blocking mode would wait for a writer that never
    // comes, so this row would hang the test if the loader opened it that way.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    juce::String atLimit = good;
    // Padded with spaces to exactly maxPresetFileSize characters. good is plain ASCII, so
    // characters and bytes agree and the file sits exactly at the limit; one more space puts the
    // "over" row one byte past it.
    atLimit << juce::String::repeatedString (" ", (int) PluginPresetManager::maxPresetFileSize - good.length());

    struct Case
    {
        const char* name;
        juce::File file;
        bool loads;
    };
    // Only the last three rows load. Every row with a DOCTYPE fails, whatever it declares, even
    // when it is written in lower case and names nothing outside.
    const Case cases[] {
        { "external entity naming another file",
          folder.write ("external.fmrg_preset", "<!DOCTYPE x [<!ENTITY s SYSTEM \"" + secretPath + "\">]><Korvane-Fathomrig preset_name=\"&s;\"/>"), false },
        { "external document type",
          folder.write ("doctype.fmrg_preset", "<!DOCTYPE x SYSTEM \"" + secretPath + "\"><Korvane-Fathomrig preset_name=\"a\"/>"), false },
        { "parameter entity", folder.write ("param.fmrg_preset", "<!DOCTYPE x [<!ENTITY % p SYSTEM \"" + secretPath + "\"> %p;]><x/>"), false },
        { "a few nested entities", folder.write ("laughs3.fmrg_preset", laughs (3, 3)), false },
        { "billion laughs", folder.write ("laughs.fmrg_preset", laughs (9, 10)), false },
        { "declaration in lower case", folder.write ("lower.fmrg_preset", "<!doctype x><Korvane-Fathomrig/>"), false },
        { "ten megabytes", tenMegabytes, false },
        { "binary junk", writeBytes ("junk.fmrg_preset", junk, sizeof (junk)), false },
        { "a zero byte inside", writeBytes ("nul.fmrg_preset", withNul, sizeof (withNul) - 1), false },
        { "not well-formed", folder.write ("broken.fmrg_preset", "<Korvane-Fathomrig preset_name=\"a\""), false },
        { "symbolic link to the password file", folder.root.getChildFile ("passwd.fmrg_preset"), false },
        { "pipe", fifo, false },
        { "folder", folder.root, false },
        { "one byte over the limit", folder.write ("over.fmrg_preset", atLimit + " "), false },
        { "exactly at the limit", folder.write ("limit.fmrg_preset", atLimit), true },
        { "plain preset", folder.write ("good.fmrg_preset", good), true },
        { "byte order mark and declaration", folder.write ("bom.fmrg_preset", juce::String::fromUTF8 ("\xef\xbb\xbf") + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + good), true },
    };
    // The link is made after the table because the row only holds a path; it only has to exist by
    // the time the loop reads it. The true lets an existing link be replaced.
    ASSERT_TRUE (juce::File ("/etc/passwd").createSymbolicLink (folder.root.getChildFile ("passwd.fmrg_preset"), true));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A marked element. A refused file must leave it exactly as it was: the same tag name and
        // its one attribute.
        juce::XmlElement target ("untouched");
        target.setAttribute ("marker", "1");
        // The result must match the row. On success the good preset's name and uid must have
        // reached the target.
        EXPECT_EQ (PluginPresetManager::loadPresetXml (c.file, target), c.loads);
        if (c.loads)
        {
            EXPECT_EQ (target.getStringAttribute ("preset_name"), "Good");
            EXPECT_EQ (target.getStringAttribute ("uid"), uidOf ('1'));
        }
        else
        {
            EXPECT_TRUE (target.hasTagName ("untouched"));
            EXPECT_EQ (target.getNumAttributes(), 1);
        }
        // Whatever row ran, neither the secret file's text nor the start of a password-file line
        // may reach the element.
        EXPECT_FALSE (target.toString().contains ("TOP-SECRET"));
        EXPECT_FALSE (target.toString().contains ("root:"));
    }
}

TEST (PresetFiles, WritingOntoAnExistingFileAsksFirst)
{
    struct Case
    {
        const char* name;
        bool silent, answer;
        // uidAfter is the uid the file carries after a write. An empty string means the attribute
        // is written, but with no value.
        const char* existing; // null: the target is a folder
        bool written;
        juce::String uidAfter;
    };
    // withUid outlives the table, so the raw pointers taken from it stay valid for the whole loop.
    const auto withUid = "<Korvane-Fathomrig uid=\"" + uidOf ('7') + "\" preset_name=\"Old\"/>";
    const Case cases[] {
        { "silent: refused at once, nothing asked", true, true, withUid.toRawUTF8(), false, uidOf ('1') },
        { "cancelled", false, false, withUid.toRawUTF8(), false, uidOf ('1') },
        { "agreed: the file's uid is kept", false, true, withUid.toRawUTF8(), true, uidOf ('7') },
        { "agreed, old file without uid: written without one", false, true, "<Korvane-Fathomrig preset_name=\"Old\"/>", true, "" },
        { "agreed, but the target is a folder", false, true, nullptr, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestPrompts prompts;
        prompts.answer = c.answer;
        PresetFolder folder;
        const auto target = folder.root.getChildFile ("User/Bass.fmrg_preset");
        // With no existing text, the target path is made a folder by creating a file inside it.
        if (c.existing != nullptr)
            folder.write ("User/Bass.fmrg_preset", c.existing);
        else
            target.getChildFile ("inside.txt").create();
        // Kept to show that a refused or failed write leaves the old bytes. For the folder row
        // this is an empty string.
        const auto before = fileText (target);

        juce::XmlElement element ("Korvane-Fathomrig");
        element.setAttribute ("uid", uidOf ('1'));
        element.setAttribute ("preset_name", "New");
        // silent decides whether the user is asked. A silent write onto an existing file returns
        // false at once, without a question.
        EXPECT_EQ (PluginPresetManager::writePresetFile (element, target, c.silent), c.written);

        // Every row that is not silent asks exactly once. That includes the folder row, which
        // fails only after the answer.
        EXPECT_EQ (prompts.questions.size(), c.silent ? 0 : 1);
        if (! c.silent)
        {
            EXPECT_EQ (prompts.questions[0], "'Bass.fmrg_preset'already exists. Do you want to replace it? | "
                                              "A file or folder with the same name already exists. "
                                              "Replacing it will overwrite its current contents.");
        }
        if (c.written)
        {
            juce::XmlElement readBack ("x");
            ASSERT_TRUE (PluginPresetManager::loadPresetXml (target, readBack));
            EXPECT_EQ (readBack.getStringAttribute ("preset_name"), "New");
            // An old file without uid gives an empty uid here, but the next check requires the
            // attribute to be present.
            EXPECT_EQ (readBack.getStringAttribute ("uid"), c.uidAfter);
            EXPECT_TRUE (readBack.hasAttribute ("uid"));
        }
        else
        {
            EXPECT_EQ (fileText (target), before);
        }
        // Only the folder row gives a warning. A refusal or a cancel is quiet.
        const auto expectError = c.existing == nullptr;
        EXPECT_EQ (prompts.warnings, expectError ? juce::StringArray ("Write error! | Unable to write file 'Bass.fmrg_preset': it is a folder")
                                                 : juce::StringArray());
        // Afterwards the folder holds only the target, so no temporary file is left behind,
        // whatever the outcome.
        EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray ("Bass.fmrg_preset"));
    }
}

TEST (PresetFiles, FailedWritesSayWhyAndLeaveNothingBehind)
{
    enum class Fault { readOnlyFolder, diskFull, noPath };
    struct Case
    {
        const char* name;
        Fault fault;
        const char* reason;
    };
    const Case cases[] {
        { "read-only folder", Fault::readOnlyFolder, "the folder is read-only" },
        // The test's full disk is a limit on the file's size.
        { "disk full", Fault::diskFull, "the file would be larger than the system allows" },
        { "no path", Fault::noPath, "it has no place on the disk" },
    };
    for (const auto& [name, fault, reason] : cases)
    {
        SCOPED_TRACE (name);
        TestPrompts prompts;
        PresetFolder folder;
        const auto user = folder.root.getChildFile ("User");
        user.createDirectory();
        auto target = user.getChildFile ("New.fmrg_preset");
        juce::XmlElement element ("Korvane-Fathomrig");
        // A ten-character phrase repeated 50 times, so the name is 500 characters.
        element.setAttribute ("preset_name", juce::String::repeatedString ("long name ", 50));

        bool written = true;
        // Each fault is held only around its own write. The scoped helpers undo the read-only
        // folder and the size limit when their block ends, before the checks below look at the
        // folder.
        switch (fault)
        {
            case Fault::readOnlyFolder:
            {
                const ScopedReadOnlyFolder readOnly (user);
                written = PluginPresetManager::writePresetFile (element, target, false);
                break;
            }
            case Fault::diskFull:
            {
                const ScopedDiskFull full;
                written = PluginPresetManager::writePresetFile (element, target, false);
                break;
            }
            case Fault::noPath:
                // An empty File has no path. target is reassigned so the checks below use its
                // empty file name, and the warning reads: Unable to write file '': it has no place
                // on the disk.
                target = juce::File();
                written = PluginPresetManager::writePresetFile (element, target, false);
                break;
        }
        EXPECT_FALSE (written);
        EXPECT_EQ (prompts.warnings, juce::StringArray ("Write error! | Unable to write file '" + target.getFileName() + "': " + reason));
        // Neither the target nor any temporary file may be left in User.
        EXPECT_FALSE (target.exists());
        EXPECT_TRUE (namesIn (user).isEmpty()) << namesIn (user).joinIntoString (", ");

        // Silent writes fail the same way without a word.
        if (fault == Fault::diskFull)
        {
            const ScopedDiskFull full;
            EXPECT_FALSE (PluginPresetManager::writePresetFile (element, target, true));
            EXPECT_EQ (prompts.warnings.size(), 1);
        }
    }
}

TEST (PresetFiles, ReplacingKeepsTheOldFileWhenItFails)
{
    PresetFolder folder;
    const auto target = folder.preset ("User/Bass.fmrg_preset", "uid=\"" + uidOf ('3') + "\" preset_name=\"Bass\"");
    const auto before = fileText (target);
    juce::XmlElement element ("Korvane-Fathomrig");
    // The phrase repeated 100 times gives a 1200-character name.
    element.setAttribute ("preset_name", juce::String::repeatedString ("replacement ", 100));

    {
        const ScopedDiskFull full;
        // Both failing replacements are checked only after their scopes end, when write access is
        // back: the old bytes must remain, with nothing beside them.
        EXPECT_FALSE (PluginPresetManager::replacePresetFile (element, target));
    }
    {
        const ScopedReadOnlyFolder readOnly (target.getParentDirectory());
        EXPECT_FALSE (PluginPresetManager::replacePresetFile (element, target));
    }
    EXPECT_EQ (fileText (target), before);
    EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray ("Bass.fmrg_preset"));

    // With no fault in place, the replacement succeeds under the same name.
    EXPECT_TRUE (PluginPresetManager::replacePresetFile (element, target));
    EXPECT_TRUE (fileText (target).contains ("replacement replacement"));
    EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray ("Bass.fmrg_preset"));
}

TEST (PresetFiles, NewFileNamesAreLegalShortAndFree)
{
    PresetFolder folder;
    const auto user = folder.root.getChildFile ("User");
    // Bass and Lead(3) are taken, so their rows must pick a free number.
    folder.write ("User/Bass.fmrg_preset", "x");
    folder.write ("User/Lead(3).fmrg_preset", "x");

    // e300 is 300 two-byte characters, 600 bytes of UTF-8; cjk is 128 three-byte characters, 384
    // bytes. Both exceed the 255-byte limit checked below, so those rows pin no exact name.
    const auto e300 = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 300);
    const auto cjk = juce::String::repeatedString (juce::String::fromUTF8 ("\xe8\xaa\x9e"), 128);
    struct Case
    {
        juce::String presetName, fileName;
    };
    // A taken name counts on from 2, or from the number already in brackets. The listed
    // punctuation, path parts, a leading dot and control characters are dropped. A name left empty
    // becomes Preset.
    const Case cases[] {
        { "Clean", "Clean.fmrg_preset" },
        { "Bass", "Bass(2).fmrg_preset" },
        { "Lead(3)", "Lead(4).fmrg_preset" },
        { "A/B\\C:D*E?F\"G<H>I|J#K@L,M;N^O", "ABCDEFGHIJKLMNO.fmrg_preset" },
        { "../../escape", "escape.fmrg_preset" },
        { ".hidden", "hidden.fmrg_preset" },
        { "line\nbreak\ttab", "linebreaktab.fmrg_preset" },
        { "???", "Preset.fmrg_preset" },
        { "", "Preset.fmrg_preset" },
        { e300, "" },
        { cjk, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.presetName.substring (0, 40));
        const auto file = PluginPresetManager::makeNewPresetFile (user, c.presetName, ".fmrg_preset");
        // Whatever the name, the file stays directly in the given folder: '../../escape' cannot
        // leave it.
        EXPECT_EQ (file.getParentDirectory(), user);
        if (c.fileName.isNotEmpty())
        {
            EXPECT_EQ (file.getFileName(), c.fileName);
        }
        // At most 255 bytes of UTF-8, extension included.
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u);
        EXPECT_TRUE (file.getFileName().endsWith (".fmrg_preset"));

        // Whatever the name, the file can be written.
        juce::XmlElement element ("Korvane-Fathomrig");
        element.setAttribute ("preset_name", c.presetName);
        // Each file is written silently and removed again, so the next row finds only Bass and
        // Lead(3).
        EXPECT_TRUE (PluginPresetManager::writePresetFile (element, file, true));
        file.deleteFile();
    }
    // With no folder there is no file: the result is an empty File, not a path relative to
    // somewhere.
    EXPECT_EQ (PluginPresetManager::makeNewPresetFile (juce::File(), "Bass", ".fmrg_preset"), juce::File());
}

TEST (PresetFiles, RootFolderIsInTheDocumentsFolder)
{
    // HOME sets the default: the root lies inside its Documents folder.
    const auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    ASSERT_TRUE (home.isDirectory());
    EXPECT_EQ (cmn::getPresetRootFolder(), home.getChildFile ("Documents/Korvane/Plugin_Presets/Korvane-Fathomrig"));

    // An XDG user-dirs file that names another documents folder takes over, with $HOME in it
    // expanded to the home folder.
    const auto userDirs = home.getChildFile (".config/user-dirs.dirs");
    userDirs.getParentDirectory().createDirectory();
    userDirs.replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ (cmn::getPresetRootFolder(), home.getChildFile ("Dokumente/Korvane/Plugin_Presets/Korvane-Fathomrig"));
    // Removed again so the setting does not reach other tests.
    userDirs.deleteFile();
}
