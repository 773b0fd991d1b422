#include "UserFolders.h"
#include "Environment.h"
#include "Utf8.h"

#include <pwd.h>
#include <unistd.h>
#include <algorithm>
#include <optional>
#include <string_view>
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

/** The documents entry of user-dirs.dirs; nullopt when the file has no usable one, an empty File
    when the folder cannot be known. */
std::optional<juce::File> documentsFolderFromUserDirs (const juce::File& home)
{
    // Without it, the file that may name another folder cannot be read.
    const auto configHome = getUserConfigFolder();
    if (configHome == juce::File())
        return juce::File();

    const auto file = configHome.getChildFile ("user-dirs.dirs");
    // The file is a few lines; a larger one is not what xdg-user-dirs writes.
    juce::MemoryBlock data;
    if (! file.existsAsFile() || file.getSize() > 64 * 1024 || ! file.loadFileAsData (data))
        return std::nullopt;

    std::optional<juce::File> result;
    const std::string_view key ("XDG_DOCUMENTS_DIR=");
    std::string_view rest (static_cast<const char*> (data.getData()), data.getSize());
    while (! rest.empty())
    {
        auto line = rest.substr (0, rest.find ('\n'));
        rest.remove_prefix (std::min (rest.size(), line.size() + 1));
        line.remove_prefix (std::min (line.size(), line.find_first_not_of (" \t")));
        if (line.substr (0, key.size()) != key)
            continue;
        // The last assignment wins, as when the shell reads the file.
        result.reset();
        // A path that is not UTF-8 names a folder no juce::File can hold: none, rather than a look-alike.
        if (! isWellFormedUtf8 (line))
        {
            result = juce::File();
            continue;
        }
        const auto text = juce::String::fromUTF8 (line.data(), (int) line.size());
        const auto value = unquoteShellWord (text.substring ((int) key.size()).getCharPointer());
        // The two forms xdg-user-dirs writes; anything else could be relative to the working folder.
        if (value == "$HOME" || value.startsWith ("$HOME/"))
            result = home != juce::File() ? absoluteFolder (home.getFullPathName() + value.substring (5)) : juce::File();
        else if (value.startsWithChar ('/'))
            result = juce::File (value);
    }
    return result;
}
} // namespace

juce::File getUserHomeFolder()
{
    const auto home = getEnvironmentFolder ("HOME");
    if (home.state != EnvironmentFolder::State::none)
        return home.folder;

    std::vector<char> buffer (16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr && isWellFormedUtf8 (found->pw_dir))
        return absoluteFolder (juce::String::fromUTF8 (found->pw_dir));
    return {};
}

juce::File getUserConfigFolder()
{
    const auto config = getEnvironmentFolder ("XDG_CONFIG_HOME");
    if (config.state != EnvironmentFolder::State::none)
        return config.folder;
    const auto home = getUserHomeFolder();
    return home != juce::File() ? home.getChildFile (".config") : juce::File();
}

juce::String whyUserConfigFolderIsUnknown()
{
    if (getUserConfigFolder() != juce::File())
        return {};
    for (const auto* name : { "XDG_CONFIG_HOME", "HOME" })
        if (getEnvironmentFolder (name).state == EnvironmentFolder::State::notUtf8)
            return juce::String (name) + " is not UTF-8 text";
    return "no home folder is known for this user";
}

juce::File getTemporaryFolder()
{
    // As glibc does with a TMPDIR it cannot use.
    const auto temporary = getEnvironmentFolder ("TMPDIR");
    return temporary.state == EnvironmentFolder::State::folder ? temporary.folder : juce::File ("/tmp");
}

juce::File getUserDocumentsFolder()
{
    const auto home = getUserHomeFolder();
    if (auto documents = documentsFolderFromUserDirs (home); documents.has_value())
        return *documents;
    return home != juce::File() ? home.getChildFile ("Documents") : juce::File();
}

} // namespace cmn::platform
