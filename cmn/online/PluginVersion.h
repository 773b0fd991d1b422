#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{

/** A version's three numbers, compared field by field: major first, then minor, then patch. */
struct VersionNumber
{
    int major = 0, minor = 0, patch = 0;

    bool operator> (const VersionNumber& other) const noexcept;
    bool operator== (const VersionNumber& other) const noexcept;
    /** The three numbers joined by ".". */
    juce::String toString() const;
};

/** The framework's version record: the product's names and the version parsed from its text. */
class PluginVersion
{
public:
    static constexpr const char* currentVersionText = "1.4.0";

    explicit PluginVersion (const juce::String& versionText);
    virtual ~PluginVersion() = default;

    /** The record of the running product. */
    static const PluginVersion& getCurrent();

    /** Reads an integer as the C runtime's atoi does (leading blanks and a sign allowed, up to the
        first character that is not a digit, 0 without digits), limited to int's range. */
    static int parseLeadingInt (const juce::String& text);

    VersionNumber getNumber() const noexcept { return { major, minor, patch }; }
    /** The maker's copyright line shown in the about box. */
    juce::String getCopyrightNotice() const;

    const juce::String makerName { "Korvane" };
    const juce::String productName { "Fathomrig" };
    const juce::String productTitle { "Fathomrig" };
    const juce::String copyrightYears { "2017-2024" };
    const juce::String productLabel { "Fathomrig" };
    const juce::String versionText;
    int major = 0, minor = 0, patch = 0;
    const juce::String extraText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginVersion)
};

} // namespace cmn
