/*
 * Tests how the user folders are found from HOME, XDG_CONFIG_HOME, the user-dirs.dirs file and
 * TMPDIR. Each test builds a private home at a temporary file's path and points the variables at
 * it with ScopedEnvironment. It then compares the documents, home, config and temporary folders
 * the code reports. The cases cover parsing of the user-dirs file and relative values, which are
 * passed over. They also cover values whose bytes are not UTF-8, which name no folder at all
 * rather than a look-alike with the bytes replaced.
 */
#include "cmn/platform/UserFolders.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <cstring>

using test_support::ScopedEnvironment;

TEST (UserFolders, DocumentsFolderFollowsTheUserDirsFile)
{
    juce::TemporaryFile holder;
    const auto home = holder.getFile();
    const auto config = home.getChildFile ("config");
    // createDirectory also creates the missing home above it, so home and config exist from here
    // on.
    config.createDirectory();
    const ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
    const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", config.getFullPathName());

    struct Case
    {
        const char* name;
        const char* userDirs; // null: no file
        // An empty string stands for juce::File(), whose full path name is empty.
        juce::String expected;
    };
    const auto h = home.getFullPathName();
    // A relative value in the last assignment is not skipped in favour of an earlier good one: "a
    // later bad entry falls back" gets ~/Documents, not $HOME/A. Escapes inside quotes are undone,
    // so \" gives " and \$ gives a literal $.
    const Case cases[] {
        { "no file", nullptr, h + "/Documents" },
        { "below home", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", h + "/Dokumente" },
        { "absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/srv/docs" },
        { "home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", h },
        { "comments, other keys, blanks",
          "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", h + "/Docs" },
        { "the last assignment wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", h + "/B" },
        { "escapes in quotes", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \\$x\"\n", h + "/My \"Docs\" $x" },
        { "unquoted", "XDG_DOCUMENTS_DIR=$HOME/Plain\n", h + "/Plain" },
        { "relative: never the working folder", "XDG_DOCUMENTS_DIR=\"Docs\"\n", h + "/Documents" },
        { "other variables are not expanded", "XDG_DOCUMENTS_DIR=\"$USER/Docs\"\n", h + "/Documents" },
        { "a later bad entry falls back", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"Docs\"\n", h + "/Documents" },
        // Not a look-alike with the bytes replaced, nor ~/Documents: the entry names another folder.
        { "a path that is not UTF-8 names none", "XDG_DOCUMENTS_DIR=\"$HOME/Dok\xc1\x81\"\n", "" },
        { "other entries that are not UTF-8 do not matter",
          "XDG_MUSIC_DIR=\"$HOME/M\x80sica\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", h + "/Docs" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = config.getChildFile ("user-dirs.dirs");
        // Every case reuses this file, so it is deleted first: a case with no text really has no
        // file, rather than the previous case's.
        file.deleteFile();
        if (c.userDirs != nullptr)
            file.replaceWithData (c.userDirs, std::strlen (c.userDirs));
        EXPECT_EQ (cmn::platform::getUserDocumentsFolder().getFullPathName(), c.expected);
    }
}

TEST (UserFolders, HomeAndConfigFolderMustBeAbsolute)
{
    juce::TemporaryFile holder;
    const auto home = holder.getFile();
    home.getChildFile (".config").createDirectory();
    // A file in the default place, ~/.config, that is found only when XDG_CONFIG_HOME is ignored.
    home.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/FromDefaultConfig\"\n");

    {
        // A relative configuration folder is ignored in favour of ~/.config.
        const ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
        const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ (cmn::platform::getUserDocumentsFolder(), home.getChildFile ("FromDefaultConfig"));
    }
    {
        // A relative home is not used: the user database knows the real one.
        const ScopedEnvironment homeVariable ("HOME", "relative/home");
        // An empty XDG_CONFIG_HOME, so the configuration folder has to come from the home.
        const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", "");
        const auto documents = cmn::platform::getUserDocumentsFolder();
        // The real home may be unknown where the test runs, so either no folder or an absolute one
        // passes. What must never happen is the relative HOME showing up in the result.
        EXPECT_TRUE (documents == juce::File() || documents.getFullPathName().startsWithChar ('/'));
        EXPECT_FALSE (documents.getFullPathName().contains ("relative/home"));
        // The home is absolute exactly when it is known: an empty File has an empty path, which
        // does not start with '/'.
        EXPECT_EQ (cmn::platform::getUserHomeFolder().getFullPathName().startsWithChar ('/'),
                   cmn::platform::getUserHomeFolder() != juce::File());
    }
}

TEST (UserFolders, AVariableThatIsNotUtf8NamesNoFolderAndNoLookAlike)
{
    juce::TemporaryFile holder;
    const auto root = holder.getFile();
    const auto home = root.getChildFile ("home"), config = root.getChildFile ("config");
    config.createDirectory();
    config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    // Builds an absolute path under root whose last part ends with the given bytes. A std::string
    // keeps them exactly as they are.
    const auto path = [&root] (const char* name, const char* bytes) { return root.getFullPathName().toStdString() + "/" + name + bytes; };
    using namespace cmn::platform;

    // An overlong form, a stray continuation byte (Windows-1252's euro sign), a surrogate.
    for (const auto* bytes : { "\xc1\x81", "\x80", "\xed\xa0\x80" })
    {
        SCOPED_TRACE (juce::String::toHexString (bytes, (int) std::strlen (bytes)));
        // None of these three folders is ever created, so they must be rejected by their names
        // alone.
        const auto badHome = path ("home-", bytes), badConfig = path ("config-", bytes), badTemp = path ("tmp-", bytes);
        {
            const ScopedEnvironment homeVariable ("HOME", badHome.c_str());
            // Unset, so the configuration folder would have to come from the bad HOME.
            const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", nullptr);
            EXPECT_EQ (getUserHomeFolder(), juce::File());
            EXPECT_EQ (getUserConfigFolder(), juce::File());
            EXPECT_EQ (getUserDocumentsFolder(), juce::File());
            // The reason names the variable that made the configuration folder unknown.
            EXPECT_EQ (whyUserConfigFolderIsUnknown(), "HOME is not UTF-8 text");
        }
        {
            // The configuration folder is named apart: only what lies in the home folder is lost.
            const ScopedEnvironment homeVariable ("HOME", badHome.c_str());
            const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", config.getFullPathName());
            EXPECT_EQ (getUserConfigFolder(), config);
            EXPECT_EQ (whyUserConfigFolderIsUnknown(), "");
            // An absolute entry in the user-dirs file still works with a bad HOME. An entry built
            // on $HOME names no folder. The file is put back afterwards for the next byte
            // sequence.
            EXPECT_EQ (getUserDocumentsFolder(), juce::File ("/srv/docs"));
            config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
            EXPECT_EQ (getUserDocumentsFolder(), juce::File());
            config.getChildFile ("user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
        }
        {
            // Neither ~/.config nor ~/Documents: the user-dirs file in the folder named may name another.
            const ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
            const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", badConfig.c_str());
            // HOME need not exist: this folder is never created, yet it is the home reported.
            EXPECT_EQ (getUserHomeFolder(), home);
            EXPECT_EQ (getUserConfigFolder(), juce::File());
            EXPECT_EQ (getUserDocumentsFolder(), juce::File());
            EXPECT_EQ (whyUserConfigFolderIsUnknown(), "XDG_CONFIG_HOME is not UTF-8 text");
        }
        {
            // The system's own temporary folder, as glibc takes for a TMPDIR it cannot use.
            const ScopedEnvironment tempVariable ("TMPDIR", badTemp.c_str());
            EXPECT_EQ (getTemporaryFolder(), juce::File ("/tmp"));
        }
    }

    // An unset, empty or relative TMPDIR gives /tmp. Only an absolute value is used, and it need
    // not exist: /var/tmp/own is never created here.
    const std::pair<const char*, juce::File> temporaryFolders[] = {
        { nullptr, juce::File ("/tmp") },
        { "", juce::File ("/tmp") },
        { "relative/tmp", juce::File ("/tmp") },
        { "/var/tmp/own", juce::File ("/var/tmp/own") },
    };
    for (const auto& [value, expected] : temporaryFolders)
    {
        const ScopedEnvironment tempVariable ("TMPDIR", value);
        // The null check keeps the failure message from streaming a null char pointer.
        EXPECT_EQ (getTemporaryFolder(), expected) << (value == nullptr ? "unset" : value);
    }
}
