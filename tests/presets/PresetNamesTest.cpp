/*
 * Tests preset-name handling: composing letters with their combining marks, the normalising step
 * that also trims whitespace, and shortening long names in the middle so both ends stay visible
 * within a pixel width. The last test saves through a manager that fills a combo's menu. It reads
 * each stored name back through the processor's current preset uid and walks the menu to check the
 * shortened entries. A TestPrompts instance records any warnings the manager raises, and none are
 * expected.
 */
#include "PresetTestSupport.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/presets/PresetNames.h"

using cmn::PluginPresetManager;

namespace
{
// Appends each code point as its own character, so a case lists letters and marks in exactly the
// order under test; an empty list gives an empty string.
juce::String text (std::initializer_list<juce::juce_wchar> chars)
{
    juce::String s;
    for (auto c : chars)
        s += juce::String::charToString (c);
    return s;
}
} // namespace

TEST (PresetNames, ComposedAsAKeyboardGivesThem)
{
    struct Case
    {
        const char* name;
        juce::String typed, expected;
    };
    const Case cases[] {
        { "decomposed Latin", text ({ 'C', 'a', 'f', 'e', 0x301, ' ', 'C', 'r', 'e', 0x300, 'm', 'e' }),
          text ({ 'C', 'a', 'f', 0xE9, ' ', 'C', 'r', 0xE8, 'm', 'e' }) },
        { "two marks on one letter", text ({ 'e', 0x323, 0x302 }), text ({ 0x1EC7 }) },
        { "two marks out of canonical order", text ({ 'e', 0x302, 0x323 }), text ({ 0x1EC7 }) },
        { "a mark on a composed letter", text ({ 0xE9, 0x323 }), text ({ 0x1EB9, 0x301 }) },
        { "a mark that does not compose", text ({ 'q', 0x301 }), text ({ 'q', 0x301 }) },
        { "a second mark with nothing to join", text ({ 'a', 0x30C, 0x301 }), text ({ 0x1CE, 0x301 }) },
        { "Cyrillic", text ({ 0x418, 0x306 }), text ({ 0x419 }) },
        { "Greek", text ({ 0x3B1, 0x313, 0x301, 0x345 }), text ({ 0x1F84 }) },
        { "a leading mark", text ({ 0x301, 'a' }), text ({ 0x301, 'a' }) },
        { "already composed", text ({ 0xC5, 'n', 'g', 0x1EAF }), text ({ 0xC5, 'n', 'g', 0x1EAF }) },
        { "other scripts", text ({ 0x1100, 0x1161, 0x5D0, 0x5B8 }), text ({ 0x1100, 0x1161, 0x5D0, 0x5B8 }) },
        { "plain", "Bass", "Bass" },
    };
    // In the out-of-order case the two marks still give the same single character as the ordered
    // case, while a leading mark, or a mark that cannot join its letter, stays where it was.
    for (const auto& c : cases)
        EXPECT_EQ (cmn::composeCanonically (c.typed), c.expected) << c.name;

    // normalisePresetName also drops the leading space and the trailing spaces and tab, leaving
    // one composed character.
    EXPECT_EQ (cmn::normalisePresetName (text ({ ' ', 'A', 0x30A, ' ', ' ', '\t' })), text ({ 0xC5 }));
}

TEST (PresetNames, LongNamesKeepBothEnds)
{
    // Widths are checked with the same font that shortenInTheMiddle is given, so the 200-pixel
    // limit compares like with like.
    const auto& font = cmn::PluginLookAndFeel::getInstance()->font;
    const juce::String name = "A very long name for a warm and woolly bass sound with a wide wah";
    // The suffixes take the form of duplicate numbering, which must survive at the end of a
    // shortened name; the empty suffix tests the bare name.
    for (auto* suffix : { "", "(1)", "(12)" })
    {
        SCOPED_TRACE (suffix);
        const auto shortened = cmn::shortenInTheMiddle (name + suffix, font, 200.0f);
        EXPECT_LE (font.getStringWidthFloat (shortened), 200.0f);
        EXPECT_TRUE (shortened.startsWith ("A very")) << shortened;
        EXPECT_TRUE (shortened.endsWith (juce::String ("wah") + suffix)) << shortened;
        EXPECT_TRUE (shortened.containsChar (0x2026));
    }
    // A name that already fits comes back unchanged.
    EXPECT_EQ (cmn::shortenInTheMiddle ("Bass", font, 200.0f), "Bass");
}

TEST (PresetNames, LookAlikeNamesAreOneName)
{
    // Registered as the manager's prompt handler for this test; its warnings are checked at the
    // very end.
    TestPrompts prompts;
    PresetFolder folder;
    const auto composed = text ({ 'C', 'a', 'f', 0xE9, ' ', 'C', 'r', 0xE8, 'm', 'e' });
    const auto decomposed = text ({ 'C', 'a', 'f', 'e', 0x301, ' ', 'C', 'r', 'e', 0x300, 'm', 'e' });
    auto processor = makeProcessor();
    cmn::PluginPresetCombo combo (nullptr);
    PluginPresetManager manager (*processor, &combo, folder.root);
    // Whatever the last save made current is the preset whose name this returns.
    auto savedName = [&manager, &processor]
    {
        PluginPresetManager::PresetInfo info;
        manager.findPresetByUid (processor->getCurrentPresetUid(), info);
        return info.name;
    };

    ASSERT_TRUE (manager.saveAsNewPreset (composed));
    ASSERT_TRUE (manager.saveAsNewPreset (decomposed));
    // The decomposed spelling composes to the first name, so it is numbered rather than stored as
    // a look-alike.
    EXPECT_EQ (savedName(), composed + "(1)");
    ASSERT_TRUE (manager.saveAsNewPreset ("  Trailing   "));
    // Surrounding whitespace is trimmed before saving.
    EXPECT_EQ (savedName(), "Trailing");
    ASSERT_TRUE (manager.saveAsNewPreset ("Trailing   "));
    // After trimming this equals the previous name, so it is numbered "(1)".
    EXPECT_EQ (savedName(), "Trailing(1)");
    // The lookup normalises too: decomposed text plus a space matches the first save.
    EXPECT_TRUE (manager.presetNameExists (decomposed + " "));

    // A second instance saving the same name after this one: the names differ, not just the files.
    auto otherProcessor = makeProcessor();
    // A second manager on the same folder, without a combo, must see the first manager's "Twin"
    // and number its own.
    PluginPresetManager other (*otherProcessor, nullptr, folder.root);
    ASSERT_TRUE (manager.saveAsNewPreset ("Twin"));
    ASSERT_TRUE (other.saveAsNewPreset ("Twin"));
    PluginPresetManager::PresetInfo info;
    ASSERT_TRUE (other.findPresetByUid (otherProcessor->getCurrentPresetUid(), info));
    EXPECT_EQ (info.name, "Twin(1)");

    // Long names that differ only at the end look different in the menu.
    const auto longName = juce::String::repeatedString ("Long name ", 20).trim();
    ASSERT_TRUE (manager.saveAsNewPreset (longName));
    // The name is 199 characters, 20 repeats of 10 minus the trimmed space; saving it twice gives
    // a plain entry and a "(1)" entry.
    ASSERT_TRUE (manager.saveAsNewPreset (longName));
    juce::StringArray longEntries;
    for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu()); it.next();)
        if (it.getItem().text.startsWith ("Long"))
            longEntries.add (it.getItem().text);
    ASSERT_EQ (longEntries.size(), 2);
    // The two entries may come in either order, so the numbered one is found by its ending.
    const auto numbered = longEntries[0].endsWith ("(1)") ? 0 : 1;
    EXPECT_TRUE (longEntries[numbered].endsWith ("Long name(1)")) << longEntries[numbered];
    EXPECT_TRUE (longEntries[1 - numbered].endsWith ("Long name")) << longEntries[1 - numbered];
    for (const auto& entry : longEntries)
    {
        EXPECT_TRUE (entry.containsChar (0x2026)) << entry;
        // Each entry must fit the manager's menu width when measured in the popup-menu font.
        EXPECT_LE (cmn::PluginLookAndFeel::getInstance()->getPopupMenuFont().getStringWidthFloat (entry),
                   PluginPresetManager::maxMenuTextWidth);
    }
    EXPECT_TRUE (prompts.warnings.isEmpty()) << prompts.warnings.joinIntoString ("\n");
}
