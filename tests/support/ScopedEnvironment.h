#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>
#include <optional>
#include <string>

namespace test_support
{

/** Sets an environment variable for the scope (to bytes that need not be UTF-8); null unsets it. */
struct ScopedEnvironment
{
    ScopedEnvironment (const char* n, const juce::String& value) : ScopedEnvironment (n, value.toRawUTF8()) {}
    ScopedEnvironment (const char* n, const char* bytes) : name (n)
    {
        if (auto* old = std::getenv (name))
            previous = old;
        if (bytes != nullptr)
            setenv (name, bytes, 1);
        else
            unsetenv (name);
    }
    // A copy would put the old value back twice, the first time too early.
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;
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

} // namespace test_support
