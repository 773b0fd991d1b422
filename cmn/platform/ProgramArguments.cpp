#include "ProgramArguments.h"
#include "Utf8.h"

#include <cstdlib>
#include <cstring>

namespace cmn::platform
{
namespace
{
// Plain pointers, zero before any code runs: an object with start-up code of its own (a vector,
// say) may be constructed after the repair below has run, in an order the compiler chooses, and
// lose what it holds.
char** arguments = nullptr;
char** environment = nullptr;
char* const none[] = { nullptr };

/** Replaces each entry that is not well-formed by a repaired copy, which lives as long as the
    process, and returns the originals, ended by a null pointer, in a block of their own. */
char** repairEntries (char** entries)
{
    size_t count = 0;
    while (entries != nullptr && entries[count] != nullptr)
        ++count;
    auto** originals = static_cast<char**> (std::calloc (count + 1, sizeof (char*)));
    if (originals == nullptr)
        std::abort();
    for (size_t i = 0; i < count; ++i)
    {
        originals[i] = entries[i];
        const std::string_view entry (entries[i]);
        if (const auto repaired = repairUtf8 (entry); repaired != entry)
            entries[i] = strdup (repaired.c_str());
    }
    return originals;
}

/** glibc calls the functions of .init_array with main's own argument vector and environment,
    before any constructor of JUCE's and before main. */
void repairBeforeMain (int, char** argv, char** envp)
{
    arguments = repairEntries (argv);
    environment = repairEntries (envp);
}

[[gnu::section (".init_array"), gnu::used]] void (*repairAtStart) (int, char**, char**) = repairBeforeMain;
} // namespace

char* const* originalArguments() { return arguments != nullptr ? arguments : none; }
char* const* originalEnvironment() { return environment != nullptr ? environment : none; }

} // namespace cmn::platform
