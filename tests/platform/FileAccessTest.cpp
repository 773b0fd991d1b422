/*
 * Tests the platform file helpers. readRegularFile reads only a plain file up to a size limit.
 * writeFileAtomically replaces a file whole, keeping its mode, or fails and leaves old contents
 * with no stray file. isPlainFileInside checks that a path stays within a folder once links are
 * taken into account. listFolder types entries without following links, and removePrivateFolders
 * deletes by name prefix. describeFileError puts error codes into words, and fileStamp detects
 * changes. A Folder fixture gives each test a fresh directory and deletes it afterwards;
 * FileSystemFaults.h supplies a read-only folder, a full disk made from a file size limit, and
 * namesIn and modeOf for the checks.
 */
#include "FileSystemFaults.h"
#include "cmn/platform/FileAccess.h"
#include "cmn/platform/PrivateFiles.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

using cmn::platform::isPlainFileInside;
using cmn::platform::readRegularFile;
using cmn::platform::writeFileAtomically;

namespace
{
// The TemporaryFile only supplies a unique, unused path; a directory is created at that path and
// removed recursively when the fixture ends.
struct Folder
{
    juce::TemporaryFile holder;
    juce::File root = holder.getFile();
    Folder() { root.createDirectory(); }
    ~Folder() { root.deleteRecursively(); }
    // Creates a missing parent folder first, so a path such as "Sub/b.preset" works in one call;
    // the contents default to "x".
    juce::File file (const juce::String& relative, const juce::String& contents = "x") const
    {
        auto f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (contents);
        return f;
    }
    juce::File link (const juce::String& relative, const juce::File& target) const
    {
        auto f = root.getChildFile (relative);
        // The true argument lets createSymbolicLink replace whatever is already at f.
        target.createSymbolicLink (f, true);
        return f;
    }
};

// Passes the UTF-8 byte count, not the character count. With replace false, an existing target
// must be left alone.
bool write (const juce::File& target, const juce::String& text, bool replace = true)
{
    return writeFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), replace);
}
} // namespace

TEST (FileAccess, ReadsOnlySmallRegularFiles)
{
    Folder folder;
    const auto small = folder.file ("small.txt", "0123456789");
    const auto fifo = folder.root.getChildFile ("pipe");
    // A FIFO: opening it for reading would block until a writer appears, so the reader has to
    // refuse it without opening it in a way that waits.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* name;
        juce::File file;
        size_t limit;
        bool reads;
    };
    // The limit is inclusive: 10 bytes with a limit of 10 are read, and with a limit of 9 refused.
    // A link is refused even when it leads to a regular file, and so are devices and an empty
    // path.
    const Case cases[] {
        { "regular file", small, 100, true },
        { "exactly at the limit", small, 10, true },
        { "one byte over the limit", small, 9, false },
        { "symbolic link to a regular file", folder.link ("link.txt", small), 100, false },
        { "folder", folder.root, 100, false },
        { "pipe: never waits for a writer", fifo, 100, false },
        { "device", juce::File ("/dev/zero"), 100, false },
        { "missing", folder.root.getChildFile ("missing"), 100, false },
        { "no path", juce::File(), 100, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The buffer is preloaded with "old" to prove that a refused read leaves it untouched
        // rather than clearing or half-filling it.
        juce::MemoryBlock contents ("old", 3);
        EXPECT_EQ (readRegularFile (c.file, c.limit, contents), c.reads);
        EXPECT_EQ (contents.toString(), c.reads ? "0123456789" : "old");
    }
}

TEST (FileAccess, WriteReplacesTheTargetAndLeavesNothingElse)
{
    Folder folder;
    const auto target = folder.file ("preset.xml", "old contents");
    ASSERT_TRUE (write (target, "new contents"));
    EXPECT_EQ (target.loadFileAsString(), "new contents");
    // The folder holds only the target afterwards, so no temporary file was left beside it.
    EXPECT_EQ (namesIn (folder.root), juce::StringArray ("preset.xml"));

    const auto fresh = folder.root.getChildFile ("fresh.xml");
    // With replace false, the write succeeds when nothing exists at the name.
    ASSERT_TRUE (write (fresh, "first", false));
    EXPECT_EQ (fresh.loadFileAsString(), "first");
}

TEST (FileAccess, AReplacedFileKeepsItsModeAndANewOneGetsTheUmasks)
{
    Folder folder;
    // Each mode is set on the existing file before it is replaced, so the replacement must copy
    // those bits instead of taking them from the umask.
    for (const mode_t mode : { 0600, 0640, 0664, 0755 })
    {
        SCOPED_TRACE (mode);
        const auto target = folder.file ("settings.cfg", "old contents");
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);
        ASSERT_TRUE (write (target, "new contents"));
        EXPECT_EQ (target.loadFileAsString(), "new contents");
        EXPECT_EQ (modeOf (target), mode);
    }
    for (const mode_t umask : { 022, 027, 077 })
    {
        SCOPED_TRACE (umask);
        const auto fresh = folder.root.getChildFile ("fresh.cfg");
        fresh.deleteFile();
        // The umask is changed only for the write and restored before any ASSERT can leave the
        // process with the altered value.
        const auto previous = ::umask (umask);
        const auto written = write (fresh, "first", false);
        ::umask (previous);
        ASSERT_TRUE (written);
        // A new file gets 0666 minus the umask: umask 022 gives 0644, 027 gives 0640, and 077
        // gives 0600.
        EXPECT_EQ (modeOf (fresh), 0666 & ~umask);
    }
    // After both loops exactly two names remain, so none of the writes left a temporary file.
    EXPECT_EQ (namesIn (folder.root), juce::StringArray ({ "fresh.cfg", "settings.cfg" }));
}

TEST (FileAccess, AReadOnlyFileIsNotReplacedAndTheReasonSaysSo)
{
    Folder folder;
    const auto target = folder.file ("preset.xml", "old contents");
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
    int error = 0;
    // The folder stays writable, yet the read-only target must not be replaced; the error code
    // comes back through the last argument.
    EXPECT_FALSE (writeFileAtomically (target, "new", 3, true, &error));
    EXPECT_EQ (target.loadFileAsString(), "old contents");
    EXPECT_EQ (modeOf (target), 0444);
    EXPECT_EQ (namesIn (folder.root), juce::StringArray ("preset.xml"));
    // Given the target, describeFileError words the failure by that file's read-only mode.
    EXPECT_EQ (cmn::platform::describeFileError (error, folder.root, target), "the file is read-only");

    // Made writable again, it is replaced as any other.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_TRUE (write (target, "new contents"));
    // The same EACCES against a writable file is worded only as permission denied, so the file's
    // mode, not the code alone, picks the wording.
    EXPECT_EQ (cmn::platform::describeFileError (EACCES, folder.root, target), "permission denied");
}

TEST (FileAccess, FailedWritesKeepTheOldContentsAndRemoveTheTemporaryFile)
{
    // Each value is a separate way for a write to fail; for every one, the test then checks the
    // old contents and the folder's names.
    enum class Fault { readOnlyFolder, targetIsAFolder, diskFull, noFolder, existsButNoReplace };
    struct Case
    {
        const char* name;
        Fault fault;
    };
    const Case cases[] {
        { "read-only folder", Fault::readOnlyFolder },
        { "target is a folder", Fault::targetIsAFolder },
        { "disk full", Fault::diskFull },
        { "folder missing", Fault::noFolder },
        { "target exists and may not be replaced", Fault::existsButNoReplace },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Folder folder;
        auto target = folder.file ("preset.xml", "old contents");
        // 200 repetitions of the 13-byte phrase give 2600 bytes, far beyond the 16-byte file size
        // limit ScopedDiskFull sets.
        const juce::String longText = juce::String::repeatedString ("new contents ", 200);

        switch (c.fault)
        {
            case Fault::readOnlyFolder:
            {
                // The scope closes at the break, so the folder is writable again before the checks
                // after the switch.
                const ScopedReadOnlyFolder readOnly (folder.root);
                EXPECT_FALSE (write (target, longText));
                break;
            }
            case Fault::targetIsAFolder:
                // The target now names a folder with a file in it; replacing it must fail and
                // leave that file in place.
                target = folder.root.getChildFile ("folder.xml");
                target.getChildFile ("inside").create();
                EXPECT_FALSE (write (target, longText));
                EXPECT_TRUE (target.getChildFile ("inside").existsAsFile());
                break;
            case Fault::diskFull:
            {
                const ScopedDiskFull full;
                EXPECT_FALSE (write (target, longText));
                break;
            }
            case Fault::noFolder:
                EXPECT_FALSE (write (folder.root.getChildFile ("missing/preset.xml"), longText));
                break;
            case Fault::existsButNoReplace:
                EXPECT_FALSE (write (target, longText, false));
                break;
        }
        // Checked only when the target is a file; in the folder case it is a folder and holds no
        // old contents.
        if (target.existsAsFile())
        {
            EXPECT_EQ (target.loadFileAsString(), "old contents");
        }
        auto names = namesIn (folder.root);
        // Removing the target's name and preset.xml leaves only names the write left behind, and
        // there must be none.
        names.removeString (target.getFileName());
        names.removeString ("preset.xml");
        EXPECT_TRUE (names.isEmpty()) << names.joinIntoString (", ");
    }
}

TEST (FileAccess, PlainFileInsideFollowsNoLinkOutOfTheFolder)
{
    // Two separate folders, so that links can lead out of presets into elsewhere.
    Folder presets, elsewhere;
    const auto outside = elsewhere.file ("secret.txt");
    presets.file ("User/a.preset");
    presets.link ("Linked", elsewhere.root);
    presets.link ("InsideLink", presets.root.getChildFile ("User"));
    presets.link ("User/link.preset", outside);

    struct Case
    {
        const char* name;
        juce::File file;
        bool inside;
    };
    // A new file counts as inside when its parent folder resolves inside. A missing parent, a
    // folder, a link as the final entry and a link leading out do not. A sibling whose path only
    // starts with the same characters must not pass a plain prefix comparison.
    const Case cases[] {
        { "file in a subfolder", presets.root.getChildFile ("User/a.preset"), true },
        { "new file in a subfolder", presets.root.getChildFile ("User/new.preset"), true },
        { "new file in the folder itself", presets.root.getChildFile ("new.preset"), true },
        { "link to a file elsewhere", presets.root.getChildFile ("User/link.preset"), false },
        { "file under a linked folder elsewhere", presets.root.getChildFile ("Linked/secret.txt"), false },
        { "new file under a linked folder elsewhere", presets.root.getChildFile ("Linked/new.preset"), false },
        { "file under a link that stays inside", presets.root.getChildFile ("InsideLink/a.preset"), true },
        { "a folder", presets.root.getChildFile ("User"), false },
        { "outside altogether", outside, false },
        { "in a missing folder", presets.root.getChildFile ("Missing/new.preset"), false },
        { "a sibling whose name starts like the folder",
          presets.root.getSiblingFile (presets.root.getFileName() + "-other").getChildFile ("x.preset"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isPlainFileInside (c.file, presets.root), c.inside) << c.name;
}

TEST (FileAccess, ListingTellsLinksFromFilesAndFolders)
{
    Folder folder;
    folder.file ("a.preset");
    folder.file (".hidden.preset");
    folder.file ("Sub/b.preset");
    folder.link ("link.preset", folder.root.getChildFile ("a.preset"));
    folder.link ("LinkedFolder", folder.root.getChildFile ("Sub"));
    ASSERT_EQ (::mkfifo (folder.root.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);

    using Type = cmn::platform::FolderEntry::Type;
    // Collected into a map so the order listFolder returns entries in does not matter.
    std::map<juce::String, Type> listed;
    for (const auto& entry : cmn::platform::listFolder (folder.root))
        listed[entry.name] = entry.type;
    // Links count as links whether they lead to a file or a folder, so listing follows none of
    // them. Hidden names are listed, and the FIFO is typed as other.
    const std::map<juce::String, Type> expected {
        { "a.preset", Type::file },      { ".hidden.preset", Type::file }, { "Sub", Type::folder },
        { "link.preset", Type::link },   { "LinkedFolder", Type::link },   { "pipe", Type::other },
    };
    EXPECT_EQ (listed, expected);
    // A missing folder gives an empty listing rather than an error.
    EXPECT_TRUE (cmn::platform::listFolder (folder.root.getChildFile ("missing")).empty());
}

TEST (FileAccess, NamesThatAreNotUtf8AreLeftOutOfListingsAndCleanUps)
{
    // Names as another program (or another user, in the temporary folder) can write them: a
    // Windows-1252 euro sign, and overlong forms that JUCE would copy past its buffer.
    Folder folder;
    std::string overlong;
    // 100 two-byte pairs make a 200-byte name.
    for (int i = 0; i < 100; ++i)
        overlong += "\xc1\x81";
    // Made and removed without JUCE, whose own listing would overflow on them.
    struct RawFolders
    {
        std::vector<std::string> paths;
        ~RawFolders()
        {
            for (const auto& path : paths)
                ::rmdir (path.c_str());
        }
    } raw;
    // The three names are 209, 200 and 217 bytes long. The last one starts with the same prefix
    // that removePrivateFolders is given below, so a match on that prefix alone would reach it.
    for (const auto& name : { "5\x80" + std::string (200, 'A') + ".preset", overlong, "Fathomrig-update-" + overlong })
    {
        raw.paths.push_back (folder.root.getFullPathName().toStdString() + "/" + name);
        // Created with mkdir directly from raw bytes; RawFolders removes them with rmdir when the
        // test ends.
        ASSERT_EQ (::mkdir (raw.paths.back().c_str(), 0700), 0);
    }
    folder.file ("ok.preset");
    const auto stale = folder.root.getChildFile ("Fathomrig-update-abc123");
    ASSERT_EQ (::mkdir (stale.getFullPathName().toRawUTF8(), 0700), 0);

    std::vector<juce::String> listed;
    for (const auto& entry : cmn::platform::listFolder (folder.root))
        listed.push_back (entry.name);
    std::sort (listed.begin(), listed.end());
    // Only the two names that are valid UTF-8 come back, sorted for the comparison.
    EXPECT_EQ (listed, (std::vector<juce::String> { "Fathomrig-update-abc123", "ok.preset" }));

    // Must delete the stale folder matched by the prefix while passing over the undecodable one
    // with the same prefix, and leave other files alone.
    cmn::platform::removePrivateFolders (folder.root, "Fathomrig-update-");
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (folder.root.getChildFile ("ok.preset").existsAsFile());
}

TEST (FileAccess, FailuresAreSaidInWords)
{
    Folder folder;
    const auto readOnly = folder.root.getChildFile ("ReadOnly");
    readOnly.createDirectory();
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0555);
    // ENOSPC and EDQUOT are both worded as a full disk; each other code has its own words.
    const std::pair<int, const char*> cases[] {
        { ENOSPC, "the disk is full" },
        { EDQUOT, "the disk is full" },
        { EROFS, "the disk is read-only" },
        { EACCES, "permission denied" },
        { ENAMETOOLONG, "the name is too long" },
        { EIO, "input/output error" },
    };
    for (const auto& [error, words] : cases)
        EXPECT_EQ (cmn::platform::describeFileError (error, folder.root), words) << error;
    // EACCES is worded by the folder's own mode: read-only here, but plain permission denied on
    // the writable root above.
    EXPECT_EQ (cmn::platform::describeFileError (EACCES, readOnly), "the folder is read-only");
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);

    // The step that fails hands its error on: a folder that is not there.
    int error = 0;
    // A missing parent folder: the failing step's errno, ENOENT, comes back through the pointer.
    EXPECT_FALSE (writeFileAtomically (folder.root.getChildFile ("missing/x"), "x", 1, true, &error));
    EXPECT_EQ (error, ENOENT);
}

TEST (FileAccess, StampsTellEveryWriteRenameAndNewEntryButNotAReading)
{
    using cmn::platform::fileStamp;
    Folder folder;
    // fileStamp takes a raw path, so the lambda converts a juce::File.
    const auto stampOf = [] (const juce::File& f) { return fileStamp (f.getFullPathName().toRawUTF8()); };
    // A fixed time in the past, so any later write surely changes the modification time even
    // within the same second.
    const auto longAgo = juce::Time (2020, 0, 1, 12, 0);

    // A missing path gives size -1 and an empty identity.
    EXPECT_EQ (stampOf (folder.root.getChildFile ("missing")).size, -1);
    EXPECT_TRUE (stampOf (folder.root.getChildFile ("missing")).identity().isEmpty());

    auto file = folder.file ("a.txt", "one");
    ASSERT_TRUE (file.setLastModificationTime (longAgo));
    const auto first = stampOf (file);
    EXPECT_EQ (first.size, 3);
    // The identity part of a stamp equals fileIdentity for the same file.
    EXPECT_EQ (first.identity(), cmn::platform::fileIdentity (file));
    file.loadFileAsString();
    EXPECT_EQ (stampOf (file), first) << "reading changes nothing";
    // A link's stamp equals its target's, because the link is followed.
    EXPECT_EQ (stampOf (folder.link ("link", file)), first) << "a link is followed";

    // Written in place with as many bytes: the same file, a later time.
    {
        juce::FileOutputStream out (file);
        // Rewriting from position 0 with three bytes keeps the size and identity, so only the time
        // can change the stamp.
        out.setPosition (0);
        out.writeText ("two", false, false, nullptr);
    }
    const auto second = stampOf (file);
    EXPECT_EQ (second.identity(), first.identity());
    EXPECT_NE (second, first);

    // Another file renamed onto the name, its time set back to the old one's: another file.
    ASSERT_TRUE (file.replaceWithText ("one"));
    ASSERT_TRUE (file.setLastModificationTime (longAgo));
    EXPECT_NE (stampOf (file).identity(), first.identity());
    EXPECT_NE (stampOf (file), first);

    // A folder's stamp moves when an entry comes or goes.
    ASSERT_TRUE (folder.root.setLastModificationTime (longAgo));
    const auto before = stampOf (folder.root);
    folder.file ("b.txt");
    EXPECT_NE (stampOf (folder.root), before);
}
