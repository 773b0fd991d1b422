// The version record comes from a server the program does not control, through any proxy or captive
// portal on the way. Whatever the reply holds, reading it and deciding whether to offer an update
// must neither crash nor hang, and an offered update must name a newer version and an address.
#include "FuzzSupport.h"
#include "cmn/online/InstallerSignature.h"
#include "cmn/online/PluginLatestVersionChecker.h"

namespace
{
using cmn::PluginLatestVersionChecker;

juce::String entry (const juce::String& members)
{
    return "{\"" + PluginLatestVersionChecker::getOperatingSystemKey() + "\": {" + members + "}}";
}
} // namespace

void fuzz::writeSeeds (const juce::File& folder)
{
    auto seed = [&] (const char* name, const juce::String& text) { writeSeed (folder, name, text); };

    // Replies as the maker's server sends them: a newer version with everything, the same version.
    const auto newer = entry ("\"version\": \"2.0.1\", \"notes\": \"Fixes.\\nFaster \\u00e9t\\u00e9.\", "
                              "\"url\": \"https://example.com/Fathomrig-2.0.1.tar.gz\", \"size\": \"48213344\", "
                              "\"signature\": \"" + juce::String::repeatedString ("QUJD", 21) + "QQ==\"");
    seed ("newer", newer);
    seed ("same", entry ("\"version\": \"" + cmn::PluginVersion::getCurrent().versionText
                         + "\", \"url\": \"https://example.com/f.tar.gz\""));
    seed ("other-systems", "{\"Windows\": {\"version\": \"9.0.0\", \"url\": \"https://example.com/w.exe\"}, "
                           "\"Mac\": {\"version\": \"9.0.0\", \"url\": \"https://example.com/m.dmg\"}}");

    // Damaged ones: cut short, wrong types, odd numbers, deep nesting, what a portal sends instead.
    seed ("truncated", newer.substring (0, newer.length() / 2));
    seed ("wrong-types", entry ("\"version\": [2, 0, 1], \"url\": {\"a\": 1}, \"size\": true, \"notes\": null"));
    seed ("numbers", entry ("\"version\": \"99999999999999999999.-1.+7x\", \"url\": \"u\", \"size\": 1e308, "
                            "\"signature\": 12"));
    seed ("two-parts", entry ("\"version\": \"2.0\", \"url\": \"u\""));
    seed ("deep", juce::String::repeatedString ("[", 31) + "{\"Linux\": 1}" + juce::String::repeatedString ("]", 31));
    seed ("too-deep", juce::String::repeatedString ("{\"a\":", 40) + "1" + juce::String::repeatedString ("}", 40));
    seed ("escapes", entry ("\"version\": \"\\u0032.\\u0030.\\u0031\", \"url\": \"\\ud800\\\"\", \"notes\": \"\\u0000x\""));
    seed ("portal", "<html><head><title>Sign in</title></head><body>Accept the terms</body></html>");
    static const char binary[] = "\xef\xbb\xbf{\"Linux\":\xff\xfe{\"version\":\"3.\x80.0\"}}";
    writeSeed (folder, "binary", binary, sizeof (binary) - 1);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const cmn::OnlineConfig config;
    PluginLatestVersionChecker checker ("http://127.0.0.1:9/none.json", config);

    // What the worker leaves for the message thread after a whole 200 reply, then the hand-over.
    checker.result = PluginLatestVersionChecker::parseReply (juce::MemoryBlock (data, size));
    checker.statusCode = 200;
    checker.done = true;
    checker.timerCallback();

    if (checker.updateAvailable)
    {
        fuzz::require (checker.newVersion > cmn::PluginVersion::getCurrent().getNumber(),
                       "an update offered that is not newer");
        fuzz::require (checker.newVersion == checker.latestVersion, "an offer of another version than the reply's");
        fuzz::require (checker.newVersionUrl.isNotEmpty(), "an update offered without an address");
        // The signature is checked once the download ends; here against the reply itself.
        cmn::InstallerSignature signature;
        signature.update (data, size);
        signature.verify (checker.newVersionSignature, config.updatePublicKey, cmn::PluginVersion::getCurrent().productName,
                          checker.newVersion.toString(), PluginLatestVersionChecker::getOperatingSystemKey());
    }
    return 0;
}
