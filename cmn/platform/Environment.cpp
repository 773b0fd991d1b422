#include "Environment.h"
#include "Utf8.h"

#include <cstdlib>
#include <cstring>

namespace cmn::platform
{
// Defined only in a program that compiles ProgramArguments.cpp into itself; a null address
// elsewhere, in the plug-in above all.
[[gnu::weak]] char* const* originalEnvironment();

namespace
{
/** The value the program was started with, when the repair before main replaced it with current. */
const char* originalOf (const char* name, const char* current)
{
    if (originalEnvironment == nullptr)
        return current;
    const auto nameLength = std::strlen (name);
    for (auto* const* entry = originalEnvironment(); entry != nullptr && *entry != nullptr; ++entry)
    {
        if (std::strncmp (*entry, name, nameLength) != 0 || (*entry)[nameLength] != '=')
            continue;
        const auto* original = *entry + nameLength + 1;
        // A value set since then is the program's own, whatever it was at the start.
        return std::strcmp (original, current) != 0 && repairUtf8 (original) == current ? original : current;
    }
    return current;
}
} // namespace

std::optional<std::string> getEnvironmentBytes (const char* name)
{
    const auto* value = std::getenv (name);
    if (value == nullptr)
        return std::nullopt;
    return std::string (originalOf (name, value));
}

EnvironmentFolder getEnvironmentFolder (const char* name)
{
    const auto bytes = getEnvironmentBytes (name);
    if (! bytes.has_value() || bytes->empty() || (*bytes)[0] != '/')
        return {};
    if (! isWellFormedUtf8 (*bytes))
        return { EnvironmentFolder::State::notUtf8, {} };
    return { EnvironmentFolder::State::folder, juce::File (juce::String::fromUTF8 (bytes->data(), (int) bytes->size())) };
}

} // namespace cmn::platform
