#pragma once

#include "MessageLoop.h"
#include "cmn/presets/PluginPresetCombo.h"
#include "cmn/presets/PluginPresetManager.h"
#include "cmn/processor/PluginProcessor.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
inline void PrintTo (const StringArray& strings, std::ostream* os)
{
    *os << "{ " << strings.joinIntoString (" | ") << " }";
}
} // namespace juce

/** Answers the preset files' message boxes for the test and records what they said. */
struct TestPrompts : cmn::PluginPresetManager::Prompts
{
    TestPrompts() { cmn::PluginPresetManager::setPrompts (this); }
    ~TestPrompts() override { cmn::PluginPresetManager::setPrompts (nullptr); }

    bool confirm (const juce::String& title, const juce::String& message) override
    {
        questions.add (title + " | " + message);
        return answer;
    }
    void warn (const juce::String& title, const juce::String& message) override { warnings.add (title + " | " + message); }

    bool answer = true;
    juce::StringArray questions, warnings;
};

/** A preset folder of its own, removed afterwards. */
struct PresetFolder
{
    PresetFolder() { root.createDirectory(); }
    ~PresetFolder()
    {
        holder.getFile().setReadOnly (false, true);
        holder.getFile().deleteRecursively();
    }

    /** Writes a file below the root with exactly this text. */
    juce::File write (const juce::String& relativePath, const juce::String& text) const
    {
        auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, "\r\n");
        return file;
    }

    /** Writes a preset file with these attributes (name="value" pairs) below the root. */
    juce::File preset (const juce::String& relativePath, const juce::String& attributes) const
    {
        return write (relativePath, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Korvane-Fathomrig " + attributes + "/>\n");
    }

    juce::TemporaryFile holder;
    juce::File root = holder.getFile().getChildFile ("Korvane-Fathomrig");
};

inline std::unique_ptr<cmn::PluginProcessor> makeProcessor()
{
    return std::unique_ptr<cmn::PluginProcessor> (dynamic_cast<cmn::PluginProcessor*> (createPluginFilter()));
}

/** A preset uid that is easy to read in a test: the given digit everywhere. */
inline juce::String uidOf (char digit)
{
    const juce::String d = juce::String::charToString (digit);
    return "{" + d.paddedRight (digit, 8) + "-" + d.paddedRight (digit, 4) + "-" + d.paddedRight (digit, 4) + "-"
         + d.paddedRight (digit, 4) + "-" + d.paddedRight (digit, 12) + "}";
}

/** The menu as text: entries "name#id", separators "---", headers "[name]". */
inline juce::StringArray describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add ("---");
        else if (item.isSectionHeader)
            lines.add ("[" + item.text + "]");
        else
            lines.add (item.text + "#" + juce::String (item.itemID) + (item.isTicked ? "*" : "")
                       + (item.isEnabled ? "" : " (disabled)"));
    }
    return lines;
}

inline float valueOf (cmn::PluginProcessor& processor, const juce::String& id)
{
    return processor.parameters.getParameter (id)->getValue();
}

inline void setValue (cmn::PluginProcessor& processor, const juce::String& id, float value)
{
    processor.parameters.getParameter (id)->setValueNotifyingHost (value);
}
