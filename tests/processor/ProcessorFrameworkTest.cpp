/*
 * Checks the processor's framework-level behaviour: which processor is current, the names, ids and
 * analyser settings it reports to the host, and its preset values. A preset is an XML element with
 * one attribute per parameter. writePresetValues fills it, presetMatchesState compares it with the
 * current values, and applyPresetValues sets values from it, skipping what cannot be read. Edits
 * made through ParameterAttachment are recorded in the processor's undoManager, one undo step per
 * gesture.
 */
#include "TestProcessor.h"
#include <gtest/gtest.h>

TEST (ProcessorFramework, LastCreatedProcessorFollowsTheNewest)
{
    auto first = std::make_unique<TestProcessor>();
    // Each new processor becomes the current one as soon as it is constructed.
    EXPECT_EQ (cmn::getCurrentProcessor(), first.get());
    auto second = std::make_unique<TestProcessor>();
    EXPECT_EQ (cmn::getCurrentProcessor(), second.get());
    second.reset();
    // Destroying the newest leaves no current processor at all, even while the first still exists.
    EXPECT_EQ (cmn::getCurrentProcessor(), nullptr) << "the first one is not remembered";
}

TEST (ProcessorFramework, IdentityTowardsTheHost)
{
    TestProcessor processor;
    EXPECT_EQ (processor.getName(), "Korvane-Fathomrig");
    EXPECT_EQ (processor.getAppId(), "Korvane-Fathomrig");
    EXPECT_EQ (processor.bundleId, "com.korvane.fathomrig");
    EXPECT_EQ (processor.getCurrentPresetUid(), "{04C6D348-F041-D486-003F-DD970C58DE41}");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_TRUE (processor.getProgramName (0).isNotEmpty());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi() || processor.producesMidi() || processor.isMidiEffect());
    EXPECT_EQ (processor.getAnalyserFlags(), 6);
    EXPECT_EQ (processor.analyserSampleRate(), 44100.0);
    EXPECT_EQ (processor.analyserBlockSize(), 1024);
    EXPECT_EQ (processor.bandFrequencies.front(), 20.0f);
    EXPECT_EQ (processor.bandFrequencies.back(), 20000.0f);

    const auto& preset = processor.getDefaultPresetXml();
    EXPECT_EQ (preset.getTagName(), "Korvane-Fathomrig");
    // The default preset has one attribute per parameter, in host order, so the first is in_level.
    EXPECT_EQ (preset.getNumAttributes(), 11);
    EXPECT_EQ (preset.getAttributeName (0), "in_level");
    // blend's default is the top of its 0 to 100 range and is written as 1.0, the normalised form.
    EXPECT_EQ (preset.getStringAttribute ("blend"), "1.0");
    EXPECT_TRUE (processor.presetMatchesState (preset));
}

TEST (ProcessorFramework, PresetValuesRoundTrip)
{
    TestProcessor processor;
    processor.setReal ("drive", 80.0f);
    juce::XmlElement preset ("p");
    processor.writePresetValues (preset, "name");
    EXPECT_TRUE (processor.presetMatchesState (preset));

    // Any missing attribute stops a match, the level and bypass ones included.
    for (auto id : { "in_level", "bypass", "out_level", "level" })
    {
        juce::XmlElement missing (preset);
        missing.removeAttribute (id);
        EXPECT_FALSE (processor.presetMatchesState (missing)) << id;
    }

    processor.setReal ("drive", 10.0f);
    // Changing one value after writing is enough to break the match.
    EXPECT_FALSE (processor.presetMatchesState (preset));
    processor.applyPresetValues (preset);
    EXPECT_EQ (processor.real ("drive"), 80.0f);
}

TEST (ProcessorFramework, ApplyingPresetValuesKeepsWhatIsMissingOrUnreadable)
{
    TestProcessor processor;
    processor.setReal ("drive", 30.0f);
    processor.setReal ("bass", 40.0f);
    processor.deliverUpdates();
    processor.updates.clear();

    juce::XmlElement preset ("p");
    // nan and inf cannot be used, so drive and bass keep 30 and 40. 2.5 and -1 lie outside 0..1
    // and end at the top and bottom of treble's and middle's 0 to 100 ranges.
    preset.setAttribute ("drive", "nan");
    preset.setAttribute ("bass", "inf");
    preset.setAttribute ("treble", "2.5");
    preset.setAttribute ("middle", "-1");
    processor.applyPresetValues (preset);
    processor.deliverUpdates();

    EXPECT_EQ (processor.real ("drive"), 30.0f);
    EXPECT_EQ (processor.real ("bass"), 40.0f);
    EXPECT_EQ (processor.real ("treble"), 100.0f);
    EXPECT_EQ (processor.real ("middle"), 0.0f);
    // level is absent from the preset and keeps its value.
    EXPECT_EQ (processor.real ("level"), 50.0f);
    // The missing and unreadable attributes still keep the preset from matching.
    EXPECT_FALSE (processor.presetMatchesState (preset));
}

TEST (ProcessorFramework, ApplyingAnEmptyPresetAnnouncesEveryParameter)
{
    // Counts per-parameter change announcements; processor-wide change notices are ignored.
    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int changes = 0;
    } counter;

    TestProcessor processor;
    processor.addListener (&counter);
    processor.applyPresetValues (juce::XmlElement ("empty"));
    processor.removeListener (&counter);
    // Even with every attribute missing and no value changed, each of the eleven parameters is
    // announced once.
    EXPECT_EQ (counter.changes, 11);
    EXPECT_TRUE (processor.presetMatchesState (processor.getDefaultPresetXml()));
}

TEST (ProcessorFramework, EachGestureIsOneUndoStep)
{
    TestProcessor processor;
    auto& undoManager = processor.undoManager;
    // What every control of the editor uses to move a parameter.
    juce::ParameterAttachment drive (processor.param ("drive"), [] (float) {}, &undoManager);
    juce::ParameterAttachment bass (processor.param ("bass"), [] (float) {}, &undoManager);
    // Starts with an empty history, so the three steps undone below are the only ones.
    undoManager.clearUndoHistory();

    // Two gestures quicker than the tree's timer, then a change outside any gesture.
    drive.beginGesture();
    // Both values belong to one gesture, so the intermediate 20 never becomes an undo step of its
    // own.
    drive.setValueAsPartOfGesture (20.0f);
    drive.setValueAsPartOfGesture (30.0f);
    drive.endGesture();
    bass.beginGesture();
    bass.setValueAsPartOfGesture (80.0f);
    bass.endGesture();
    processor.setReal ("treble", 10.0f);
    // copyState brings the pending parameter values into the tree now, in place of the tree's
    // timer, so the last change outside any gesture is recorded before undoing.
    processor.parameters.copyState();

    // Undo goes newest first: treble, then the whole bass gesture, then the whole drive gesture.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (processor.real ("treble"), 50.0f);
    EXPECT_EQ (processor.real ("bass"), 80.0f);
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (processor.real ("bass"), 50.0f);
    EXPECT_EQ (processor.real ("drive"), 30.0f);
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ (processor.real ("drive"), 50.0f);
    EXPECT_FALSE (undoManager.canUndo());

    // Redo brings back only the drive gesture, leaving bass at its default.
    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (processor.real ("drive"), 30.0f);
    EXPECT_EQ (processor.real ("bass"), 50.0f);
}
