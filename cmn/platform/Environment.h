#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <string>

namespace cmn::platform
{

/** The bytes of an environment variable, or nullopt when it is not set. The environment is read
    only through here: JUCE copies a value through a conversion that overflows its buffer when the
    bytes are not UTF-8 (SystemStats::getEnvironmentVariable, and getSpecialLocation, File ("~")
    and PropertiesFile's default file, which read HOME and TMPDIR), and the plug-in runs inside
    another program's process. A program that repaired its environment before main (ProgramArguments)
    gets the bytes it was started with, as long as the variable still holds the repaired text. */
std::optional<std::string> getEnvironmentBytes (const char* name);

/** The folder an environment variable names. */
struct EnvironmentFolder
{
    enum class State
    {
        /** Unset, empty or a relative path, which the XDG rules say to ignore. */
        none,
        /** An absolute path. */
        folder,
        /** Bytes that are not UTF-8: no juce::File can hold the path, and a look-alike with the
            bytes replaced would name another folder, so no folder is taken from it at all. */
        notUtf8
    };
    State state = State::none;
    juce::File folder;
};

/** Reads a variable that names a folder. */
EnvironmentFolder getEnvironmentFolder (const char* name);

} // namespace cmn::platform
