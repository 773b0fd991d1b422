#pragma once

#include "OnlineTestSupport.h"
#include "editor/EditorTestSupport.h"
#include "cmn/editor/FullClientDialog.h"
#include "cmn/editor/PluginEditor.h"
#include "product/FathomrigProcessor.h"

namespace online_test
{

/** The product's processor with its editor in a window on the display, as a host shows them. */
struct ProductEditor
{
    std::unique_ptr<FathomrigProcessor> processor = editortest::makeProcessor<FathomrigProcessor>();

    /** Opens the editor; with promoDue, the settings say the promo bar was last shown 13 hours ago. */
    cmn::PluginEditor& open (bool promoDue = false)
    {
        if (promoDue)
            processor->settings->setValue (cmn::PluginEditor::promoTimeKey,
                                           (double) juce::Time::currentTimeMillis() - 13.0 * 3600.0 * 1000.0);
        else
            processor->settings->removeValue (cmn::PluginEditor::promoTimeKey);
        editor = editortest::openEditor (*processor);
        pump (50);
        return *get();
    }

    ~ProductEditor() { close(); }

    /** Closes the editor as a host does. */
    void close()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    cmn::PluginEditor* get() const { return dynamic_cast<cmn::PluginEditor*> (editor.get()); }

    /** Pictures of the editor at the size, at scale 1 and 2 (see grabScreen). */
    void grabAtBothScales (int width, int height, const juce::String& name);

    /** The in-editor dialog on top, or null. */
    cmn::FullClientDialog* findDialog() const
    {
        if (editor != nullptr)
            for (auto* child : editor->getChildren())
                if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child); dialog != nullptr && dialog->isVisible())
                    return dialog;
        return nullptr;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** The image in a file format's encoding. */
inline juce::MemoryBlock encodeImage (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Writes what the display shows of the component, at the display scale in use, to a PNG file
    in the folder FATHOMRIG_SHOTS_DIR names; nothing when it names none. */
inline void grabScreen (juce::Component& c, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("FATHOMRIG_SHOTS_DIR", {});
    if (folder.isEmpty())
        return;
    const auto scale = juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto area = (c.getScreenBounds().toFloat() * scale).toNearestInt();
    juce::ChildProcess grab;
    if (grab.start (juce::StringArray { "/usr/bin/import", "-window", "root", "-crop",
                                        juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                                            + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                        juce::File (folder).getChildFile (name + "@" + juce::String (scale) + "x.png")
                                            .getFullPathName() }))
        grab.waitForProcessToFinish (20000);
}

inline void ProductEditor::grabAtBothScales (int width, int height, const juce::String& name)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        // The window keeps its pixels when the scale changes: the editor is sized again.
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        get()->setSize (width, height);
        pump (400);
        grabScreen (*editor, name);
    }
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}

} // namespace online_test
