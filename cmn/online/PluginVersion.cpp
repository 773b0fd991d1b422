/*
 * Compares and prints three-part version numbers, and parses a version text into a record's major,
 * minor and patch by splitting it at commas and dots. The running product's record is built once,
 * from currentVersionText, on first use.
 */
#include "PluginVersion.h"

#include <climits>
#include <cstdlib>

namespace cmn
{

bool VersionNumber::operator> (const VersionNumber& other) const noexcept
{
    if (major != other.major)
        return major > other.major;
    if (minor != other.minor)
        return minor > other.minor;
    return patch > other.patch;
}

juce::String VersionNumber::toString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}

bool VersionNumber::operator== (const VersionNumber& other) const noexcept
{
    return major == other.major && minor == other.minor && patch == other.patch;
}

PluginVersion::PluginVersion (const juce::String& text) : versionText (text)
{
    // "1, 4.2b" gives the tokens "1", "4" and "2b" and the fields 1, 4 and 2; missing fields stay
    // 0 and extra tokens are ignored.
    auto tokens = juce::StringArray::fromTokens (text, ",.", "");
    tokens.trim();
    tokens.removeEmptyStrings (true);
    int* const fields[] = { &major, &minor, &patch };
    for (int i = 0; i < 3 && i < tokens.size(); ++i)
        *fields[i] = parseLeadingInt (tokens[i]);
}

const PluginVersion& PluginVersion::getCurrent()
{
    // A function-local static: it is built on the first call, and C++ makes its initialisation
    // thread-safe.
    static const PluginVersion current (currentVersionText);
    return current;
}

int PluginVersion::parseLeadingInt (const juce::String& text)
{
    const auto value = std::strtol (text.toRawUTF8(), nullptr, 10);
    // strtol returns a long, which can be wider than int; clamping makes "99999999999" give
    // INT_MAX where long has 64 bits.
    return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, value);
}

juce::String PluginVersion::getCopyrightNotice() const
{
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + copyrightYears + " " + makerName
           + ". All rights reserved.";
}

} // namespace cmn
