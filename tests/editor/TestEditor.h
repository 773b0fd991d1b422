#pragma once

#include "EditorTestSupport.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginEditor.h"
#include "cmn/presets/PluginPresetManager.h"
#include "presets/PresetTestSupport.h"
#include "processor/TestProcessor.h"

/** The framework's editor with a test processor, as the editor tests build it. */
namespace editortest
{

/** The product's front-panel picture at 0.4, without controls; counts its context actions. */
struct TestControlPanel : cmn::PluginControlPanel
{
    explicit TestControlPanel (cmn::PluginEditor& e) : cmn::PluginControlPanel (e, 0.0f, 0.4f) {}
    void createControls() override {}
    void showContextAction() override { ++contextActions; }
    int contextActions = 0;
};

struct TestEditor : cmn::PluginEditor
{
    explicit TestEditor (cmn::PluginProcessor& p, bool withControlPanel = true)
        : cmn::PluginEditor (p), hasControlPanel (withControlPanel)
    {
    }
    cmn::PluginControlPanel* createControlPanel() override
    {
        return hasControlPanel ? new TestControlPanel (*this) : nullptr;
    }
    const bool hasControlPanel;
};

inline std::unique_ptr<TestProcessor> makeTestProcessor (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_VST3)
{
    return makeProcessor<TestProcessor> (type);
}

/** Builds the editor as the product's createEditor does: a first size, then the second step. */
inline std::unique_ptr<TestEditor> openTestEditor (TestProcessor& processor, int width = 640, int height = 480,
                                                   bool withControlPanel = true)
{
    auto editor = std::make_unique<TestEditor> (processor, withControlPanel);
    editor->setSize (width, height);
    editor->initialiseEditor();
    return editor;
}

/** Shows the editor in a window on the desktop. */
inline void show (juce::Component& editor)
{
    editor.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor.setVisible (true);
    pump (30);
}

/** Until no slide runs any more: a slide outlives a deleted panel by its image, which would move on
    into the next test. */
inline void waitForAnimations()
{
    pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); });
    deliverMessages();
}

/** Until the side panel's slide has ended with the panel at its place (shown or hidden): on a busy
    machine a slide of 250 ms can take far longer. */
inline bool waitForSlide (cmn::PluginSidePanel& panel)
{
    return pumpUntil ([&panel]
    {
        const auto* parent = panel.getParentComponent();
        return parent != nullptr && ! juce::Desktop::getInstance().getAnimator().isAnimating (&panel)
               && panel.getBounds() == panel.getPanelBounds (*parent);
    }, 3000);
}

/** Shows the editor's side panel and waits until it has slid into place. */
inline bool openSidePanel (cmn::PluginEditor& editor)
{
    editor.getSidePanel()->showPanel (true);
    return waitForSlide (*editor.getSidePanel()) && editor.getSidePanel()->isVisible();
}

/** Stands in for the standalone program's window around an editor. */
struct TestHost : juce::Component, cmn::StandaloneHost
{
    void showAudioSettings (juce::Component& e) override { settingsShownFor = &e; }
    void requestQuit() override { ++quits; }
    bool isInputMuted() const override { return true; }
    juce::Component* settingsShownFor = nullptr;
    int quits = 0;
};

/** Preset files (extension ".test") in the user's preset folder, where an editor's preset manager
    finds them; the folder is emptied before and removed afterwards. */
struct UserPresets
{
    UserPresets() { root.deleteRecursively(); }
    ~UserPresets() { root.deleteRecursively(); }

    /** A preset holding the processor's current values with the drive at the given value. */
    juce::File add (TestProcessor& processor, const juce::String& relativePath, const juce::String& uid,
                    float drive) const
    {
        juce::XmlElement preset ("Korvane-Fathomrig");
        preset.setAttribute ("uid", uid);
        preset.setAttribute ("preset_name", juce::File (relativePath).getFileNameWithoutExtension());
        processor.writePresetValues (preset, {});
        preset.setAttribute ("drive", drive);
        auto file = root.getChildFile (relativePath + ".test");
        file.getParentDirectory().createDirectory();
        preset.writeTo (file);
        return file;
    }

    const juce::File root = cmn::getPresetRootFolder();
};

/** Tests of an editor in a window: skipped without a display, with the default preset current; no
    dialog is left open and no slide left running. */
class EditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display";
        processor->setCurrentPresetUid (cmn::PluginProcessor::defaultPresetUid);
    }
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        waitForAnimations();
    }

    /** The content of the in-editor dialog that is open over the editor, or null. */
    template <typename Content>
    static Content* openDialog (juce::Component& editor)
    {
        for (auto* child : editor.getChildren())
            if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child); dialog != nullptr && dialog->isVisible())
                return dynamic_cast<Content*> (dialog->getContent());
        return nullptr;
    }

    UserPresets presets;
    std::unique_ptr<TestProcessor> processor = makeTestProcessor();
};

} // namespace editortest
