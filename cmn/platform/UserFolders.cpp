#include "UserFolders.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace cmn::platform
{
namespace
{
juce::File absoluteFolder (const juce::String& path)
{
    return path.startsWithChar ('/') ? juce::File (path) : juce::File();
}

/** The value of a shell assignment as the shell would read it: a double-quoted word with its
    backslash escapes, a single-quoted word, or a bare word up to the first blank. */
juce::String unquoteShellWord (juce::String::CharPointerType p)
{
    juce::String value;
    while (! p.isEmpty() && ! p.isWhitespace())
    {
        const auto c = p.getAndAdvance();
        if (c == '"')
        {
            while (! p.isEmpty() && *p != '"')
            {
                auto d = p.getAndAdvance();
                if (d == '\\' && ! p.isEmpty() && juce::String ("\"\\$`").containsChar (*p))
                    d = p.getAndAdvance();
                value += d;
            }
            if (! p.isEmpty())
                ++p;
        }
        else if (c == '\'')
        {
            while (! p.isEmpty() && *p != '\'')
                value += p.getAndAdvance();
            if (! p.isEmpty())
                ++p;
        }
        else if (c == '\\' && ! p.isEmpty())
        {
            value += p.getAndAdvance();
        }
        else
        {
            value += c;
        }
    }
    return value;
}

/** The documents entry of user-dirs.dirs, or an empty File when it has no usable one. */
juce::File documentsFolderFromUserDirs (const juce::File& home)
{
    auto configHome = absoluteFolder (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));
    if (configHome == juce::File() && home != juce::File())
        configHome = home.getChildFile (".config");
    if (configHome == juce::File())
        return {};

    const auto file = configHome.getChildFile ("user-dirs.dirs");
    // The file is a few lines; a larger one is not what xdg-user-dirs writes.
    if (! file.existsAsFile() || file.getSize() > 64 * 1024)
        return {};

    juce::StringArray lines;
    file.readLines (lines);
    juce::File result;
    const juce::String key ("XDG_DOCUMENTS_DIR=");
    for (auto line : lines)
    {
        line = line.trimStart();
        if (! line.startsWith (key))
            continue;
        const auto value = unquoteShellWord (line.substring (key.length()).getCharPointer());
        // The two forms xdg-user-dirs writes; anything else could be relative to the working folder.
        if (value == "$HOME" || value.startsWith ("$HOME/"))
            result = home != juce::File() ? absoluteFolder (home.getFullPathName() + value.substring (5)) : juce::File();
        else if (value.startsWithChar ('/'))
            result = juce::File (value);
        else
            result = juce::File();
        // The last assignment wins, as when the shell reads the file.
    }
    return result;
}
} // namespace

juce::File getUserHomeFolder()
{
    if (auto home = absoluteFolder (juce::SystemStats::getEnvironmentVariable ("HOME", {})); home != juce::File())
        return home;

    std::vector<char> buffer (16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr)
        return absoluteFolder (juce::String::fromUTF8 (found->pw_dir));
    return {};
}

juce::File getUserDocumentsFolder()
{
    const auto home = getUserHomeFolder();
    if (auto documents = documentsFolderFromUserDirs (home); documents != juce::File())
        return documents;
    return home != juce::File() ? home.getChildFile ("Documents") : juce::File();
}

} // namespace cmn::platform
