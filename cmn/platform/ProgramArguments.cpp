#include "ProgramArguments.h"
#include "Utf8.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace cmn::platform
{
namespace
{
std::vector<char*> arguments, environment;

/** Replaces each entry that is not well-formed by a repaired copy, which lives as long as the
    process, and keeps the originals. */
void repairEntries (char** entries, std::vector<char*>& originals)
{
    for (; entries != nullptr && *entries != nullptr; ++entries)
    {
        originals.push_back (*entries);
        const std::string_view entry (*entries);
        if (const auto repaired = repairUtf8 (entry); repaired != entry)
            *entries = strdup (repaired.c_str());
    }
    originals.push_back (nullptr);
}

/** glibc calls the functions of .init_array with main's own argument vector and environment,
    before any constructor of JUCE's and before main. */
void repairBeforeMain (int, char** argv, char** envp)
{
    repairEntries (argv, arguments);
    repairEntries (envp, environment);
}

[[gnu::section (".init_array"), gnu::used]] void (*repairAtStart) (int, char**, char**) = repairBeforeMain;
} // namespace

char* const* originalArguments() { return arguments.data(); }
char* const* originalEnvironment() { return environment.data(); }

} // namespace cmn::platform
