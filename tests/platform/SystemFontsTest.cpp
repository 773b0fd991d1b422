#include "cmn/platform/SystemFonts.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

using test_support::ScopedEnvironment;

TEST (SystemFonts, FontPathLeavesOutOnlyTheFoldersNamedByBytesThatAreNotUtf8)
{
    // The folder entries of Debian's fonts.conf, which JUCE scans when JUCE_FONT_PATH names none.
    const auto fontsConf = juce::parseXML ("<fontconfig><dir>/usr/share/fonts</dir><dir prefix=\"xdg\">fonts</dir>"
                                           "<dir>~/.fonts</dir></fontconfig>");
    ASSERT_NE (fontsConf, nullptr);
    const char* bad = "/bytes-\xc1\x81\xe0\x81\x81";

    struct Row
    {
        const char* what;
        const char* home;
        const char* dataHome;
        const char* fontPath;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        { "all UTF-8: left to JUCE", "/h", "/d", nullptr, std::nullopt },
        { "home", bad, nullptr, nullptr, "/usr/share/fonts" },
        { "home, data folder set", bad, "/d", nullptr, "/usr/share/fonts;/d/fonts" },
        { "data folder", "/h", bad, nullptr, "/usr/share/fonts;~/.fonts" },
        { "data folder, home unset", nullptr, bad, nullptr, "/usr/share/fonts;~/.fonts" },
        { "font path, wholly", "/h", "/d", bad, "/usr/share/fonts;/d/fonts;~/.fonts" },
        { "font path, one of its folders", "/h", "/d", "/a;/bytes-\xc1\x81,/c", "/a;/c" },
        { "font path, a folder in the home", bad, "/d", "~/f;/a", "/a" },
        { "home, font path of other folders: left to JUCE", bad, bad, "/a,/b", std::nullopt },
        { "home, font path of blanks only", bad, nullptr, " ;,", "/usr/share/fonts" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const ScopedEnvironment home ("HOME", row.home), dataHome ("XDG_DATA_HOME", row.dataHome),
            fontPath ("JUCE_FONT_PATH", row.fontPath);
        EXPECT_EQ (cmn::platform::getFontPathWithoutUnreadableFolders (fontsConf.get()), row.expected);
    }
}
