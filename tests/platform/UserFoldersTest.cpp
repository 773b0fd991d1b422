#include "cmn/platform/UserFolders.h"

#include <gtest/gtest.h>

namespace
{
/** Sets an environment variable for the scope. */
struct ScopedEnvironment
{
    ScopedEnvironment (const char* n, const juce::String& value) : name (n)
    {
        if (auto* old = std::getenv (name))
            previous = old;
        setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironment()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST (UserFolders, DocumentsFolderFollowsTheUserDirsFile)
{
    juce::TemporaryFile holder;
    const auto home = holder.getFile();
    const auto config = home.getChildFile ("config");
    config.createDirectory();
    const ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
    const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", config.getFullPathName());

    struct Case
    {
        const char* name;
        const char* userDirs; // null: no file
        juce::String expected;
    };
    const auto h = home.getFullPathName();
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
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = config.getChildFile ("user-dirs.dirs");
        file.deleteFile();
        if (c.userDirs != nullptr)
            file.replaceWithText (c.userDirs);
        EXPECT_EQ (cmn::platform::getUserDocumentsFolder().getFullPathName(), c.expected);
    }
}

TEST (UserFolders, HomeAndConfigFolderMustBeAbsolute)
{
    juce::TemporaryFile holder;
    const auto home = holder.getFile();
    home.getChildFile (".config").createDirectory();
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
        const ScopedEnvironment configVariable ("XDG_CONFIG_HOME", "");
        const auto documents = cmn::platform::getUserDocumentsFolder();
        EXPECT_TRUE (documents == juce::File() || documents.getFullPathName().startsWithChar ('/'));
        EXPECT_FALSE (documents.getFullPathName().contains ("relative/home"));
        EXPECT_EQ (cmn::platform::getUserHomeFolder().getFullPathName().startsWithChar ('/'),
                   cmn::platform::getUserHomeFolder() != juce::File());
    }
}
