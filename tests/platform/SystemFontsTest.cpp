/*
 * Tests font lookup when environment variables hold bytes that are not UTF-8. The first test
 * passes rows of HOME, XDG_DATA_HOME and JUCE_FONT_PATH values through
 * getFontPathWithoutUnreadableFolders against a fixed folder list. The second points fontconfig at
 * a private configuration and checks whether findFontForCharacter finds a font copied into a home
 * folder.
 */
#include "cmn/platform/SystemFonts.h"
#include "support/ScopedEnvironment.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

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
        // No value means the function leaves the folder list to JUCE. Otherwise it holds the
        // folders kept, joined with ';'.
        std::optional<std::string> expected;
    };
    // Example, "home, data folder set": the bad HOME loses ~/.fonts, but the xdg-prefixed "fonts"
    // entry resolves under XDG_DATA_HOME to /d/fonts, giving "/usr/share/fonts;/d/fonts". With no
    // data folder, that entry is lost along with the home.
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
        // Two optionals are equal only when both are empty or both hold the same text, so a row
        // expecting nullopt fails if any path comes back.
        EXPECT_EQ (cmn::platform::getFontPathWithoutUnreadableFolders (fontsConf.get()), row.expected);
    }
}

TEST (SystemFonts, AFallbackFontInAFolderWhoseNameIsNotUtf8IsLeftOut)
{
    const juce::juce_wchar character = 0xe9; // e acute, in every sans-serif font
    const auto system = cmn::platform::findFontForCharacter ("sans-serif", character);
    // The file the system picks for the character. It is copied into each test home below.
    ASSERT_TRUE (system.file.existsAsFile());

    juce::TemporaryFile holder;
    const auto root = holder.getFile().getFullPathName().toStdString();
    ASSERT_TRUE (std::filesystem::create_directory (root));
    // Fontconfig sees only the fonts in the home, and keeps its cache here.
    const auto conf = root + "/fonts.conf";
    std::ofstream (conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>~/.fonts</dir><cachedir>" << root
                         << "/cache</cachedir></fontconfig>\n";
    // The same font goes into a home with a UTF-8 name, where it must be found, and into one with
    // bytes that are not UTF-8, where the lookup must return an empty path instead of the copy.
    const std::pair<std::string, bool> rows[] = { { root + "/home", true }, { root + "/home-\xc1\x81\xe0\x81\x81", false } };
    for (const auto& [home, used] : rows)
    {
        SCOPED_TRACE (used ? "UTF-8" : "not UTF-8");
        const auto copy = home + "/.fonts/" + system.file.getFileName().toStdString();
        std::filesystem::create_directories (home + "/.fonts");
        std::filesystem::copy_file (system.file.getFullPathName().toStdString(), copy);
        {
            const ScopedEnvironment homeVariable ("HOME", home.c_str()), configVariable ("FONTCONFIG_FILE", conf.c_str());
            // Makes fontconfig reload its configuration, so the new HOME and FONTCONFIG_FILE take
            // effect for this lookup.
            EXPECT_TRUE (FcInitReinitialize());
            EXPECT_EQ (cmn::platform::findFontForCharacter ("sans-serif", character).file.getFullPathName().toStdString(),
                       used ? copy : "");
        }
        // Reloaded again after the variables are restored, so later lookups use the system
        // configuration and not this row's home.
        FcInitReinitialize();
    }
    std::filesystem::remove_all (root);
}
