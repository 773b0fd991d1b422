// A preset file comes from anywhere: a download, a forum, another program, a dropped file. Whatever it
// holds, listing the preset folder, loading the preset and importing it must neither crash nor hang,
// must leave every parameter in its range, and a file the import writes must be listed afterwards.
#include "FuzzSupport.h"
#include "cmn/presets/PluginPresetManager.h"
#include "product/FathomrigProcessor.h"

namespace
{
struct QuietPrompts final : cmn::PluginPresetManager::Prompts
{
    bool confirm (const juce::String&, const juce::String&) override { return false; }
    void warn (const juce::String&, const juce::String&) override {}
};

struct Fixture
{
    QuietPrompts prompts;
    FathomrigProcessor processor;
    juce::File root = fuzz::getScratchHome().getChildFile ("Presets/Korvane-Fathomrig");
    juce::File input = root.getChildFile ("Input.fmrg_preset");
    cmn::PluginPresetManager manager { processor, nullptr, root };

    Fixture() { cmn::PluginPresetManager::setPrompts (&prompts); }

    void requireParametersInRange()
    {
        for (auto* parameter : processor.getParameters())
        {
            const auto value = parameter->getValue();
            fuzz::require (value >= 0.0f && value <= 1.0f, "a preset left a parameter out of its range");
        }
    }
};

Fixture& fixture()
{
    static auto* f = new Fixture();
    return *f;
}
} // namespace

void fuzz::writeSeeds (const juce::File& folder)
{
    auto& f = fixture();
    auto seed = [&] (const char* name, const juce::String& text) { writeSeed (folder, name, text); };

    // Presets as the program writes them: the default values, and changed ones under a long name.
    auto written = [&] (const juce::String& name)
    {
        auto element = f.manager.createPresetXml (cmn::PluginPresetManager::makePresetUid (name), name);
        const auto file = f.root.getChildFile ("Written.fmrg_preset");
        file.deleteFile();
        require (cmn::PluginPresetManager::writePresetFile (element, file, true), "cannot write a seed preset");
        return file.loadFileAsString();
    };
    seed ("default", written ("Bass"));
    for (auto* parameter : f.processor.getParameters())
        parameter->setValueNotifyingHost (0.37f);
    const auto changed = written ("A rather long name, with \"quotes\" & <brackets> and \xc3\xa9t\xc3\xa9");
    seed ("changed", changed);

    // Damaged and foreign files.
    seed ("truncated", changed.substring (0, changed.length() / 2));
    seed ("not-finite", "<Korvane-Fathomrig uid=\"{1}\" preset_name=\"x\" drive=\"nan\" level=\"inf\" bass=\"-1e999\" "
                        "middle=\"1e-45\" treble=\"0.5x\" bypass=\"2\" in_level=\"-3\"/>");
    seed ("children", "<other uid=\"{2}\"><preset uid=\"{3}\" is_user=\"1\" preset_file=\"/etc/passwd\" itemId=\"1\"/>"
                      "text<![CDATA[x]]><!-- c --></other>");
    seed ("doctype", "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"&b;&b;\"><!ENTITY b \"x\">]>"
                     "<p uid=\"&a;\" preset_name=\"&a;\"/>");
    seed ("deep", juce::String::repeatedString ("<p>", 200) + juce::String::repeatedString ("</p>", 200));
    seed ("bom-latin1", "\xef\xbb\xbf<p uid=\"{4}\" preset_name=\"caf\xe9\"/>");
    seed ("entities", "<p uid=\"&#x7b;5&#125;\" preset_name=\"&#0;&#xD800;&#x110000;&quot;&unknown;\" drive=\"&#49;\"/>");
    seed ("empty", "");
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    f.root.getChildFile (cmn::PluginPresetManager::userFolderName).deleteRecursively();
    fuzz::require (f.input.replaceWithData (data, size), "cannot write the input");

    f.manager.rebuildPresetList();
    cmn::PluginPresetManager::PresetInfo listed;
    if (f.manager.findPresetByFile (f.input, listed))
    {
        f.manager.loadPreset (listed.itemId);
        f.requireParametersInRange();
        f.manager.currentPresetHasChanges();
    }

    // Dropped onto the editor: a copy goes into the user folder and is selected.
    f.manager.importPresetFiles ({ f.input.getFullPathName() });
    f.requireParametersInRange();
    for (const auto& entry : juce::RangedDirectoryIterator (f.manager.getUserFolder(), false, "*", juce::File::findFiles))
    {
        cmn::PluginPresetManager::PresetInfo imported;
        fuzz::require (f.manager.findPresetByFile (entry.getFile(), imported), "an imported preset is not listed");
    }
    return 0;
}
