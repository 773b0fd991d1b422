/*
 * Checks the byte blob that getStateInformation writes and how setStateInformation reads a blob
 * back into a TestProcessor. The blob is an 8-byte header (a magic number and a byte count), then
 * XML text and a trailing zero byte. Each test builds a blob with one of the helpers below and
 * hands it to restore, then inspects parameters, the preset uid, the editor and control-panel
 * fields and the undo history. The tests cover exact default bytes, round trips, rejected blobs,
 * parsing rules, range checks, save stability and undo clearing.
 */
#include "TestProcessor.h"
#include <gtest/gtest.h>

namespace
{
// Parses the text and frames it with JUCE's own copyXmlToBinary, so the header always matches the
// text. The text must parse, because the parse result is dereferenced.
juce::MemoryBlock blobFromText (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), blob);
    return blob;
}

/** A blob framed as JUCE frames it, around any text, without parsing the text first. */
juce::MemoryBlock blobAround (const juce::String& text)
{
    // Writes the frame by hand, so text that would not parse, or would not survive a parse and
    // rewrite, still reaches setStateInformation unchanged.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The count includes the terminating zero, so "hello" gives 6.
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

void restore (TestProcessor& processor, const juce::MemoryBlock& blob)
{
    // Passes the whole block, so setStateInformation sees the header, the count and the text
    // exactly as built.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}
} // namespace

// Pins the exact bytes of a fresh processor's state: parameters sorted by id under params, then
// the other state's attributes.
TEST (StateBlob, DefaultStateHasTheExpectedBytes)
{
    TestProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    const juce::String expectedText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <state><params>"
        "<PARAM id=\"bass\" value=\"50.0\"/><PARAM id=\"blend\" value=\"100.0\"/><PARAM id=\"bypass\" value=\"0.0\"/>"
        "<PARAM id=\"drive\" value=\"50.0\"/><PARAM id=\"in_level\" value=\"0.740818202495575\"/>"
        "<PARAM id=\"level\" value=\"50.0\"/><PARAM id=\"middle\" value=\"50.0\"/>"
        "<PARAM id=\"out_level\" value=\"0.740818202495575\"/><PARAM id=\"overdrive\" value=\"50.0\"/>"
        "<PARAM id=\"presence\" value=\"0.0\"/><PARAM id=\"treble\" value=\"50.0\"/></params>"
        "<otherState preset_uid=\"{04C6D348-F041-D486-003F-DD970C58DE41}\" wnd.x=\"-1\" wnd.y=\"-1\" ctrl.x=\"0.5\" "
        "ctrl.y=\"0.0\"/></state>";

    // 586 bytes = 8 header bytes + 577 bytes of text + 1 trailing zero.
    ASSERT_EQ (blob.getSize(), 586u);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    EXPECT_EQ (juce::String (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The stored count covers only the text: the size minus the 8 header bytes and the trailing
    // zero, so 586 - 9 = 577.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) blob.getSize() - 9);
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) blob.getSize() - 9), expectedText);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);
}

TEST (StateBlob, RoundTripReachesAFreshProcessor)
{
    TestProcessor source;
    // Every parameter gets a non-default value, so a value the restore skipped would show as its
    // default and fail.
    const std::pair<const char*, float> values[] = {
        { "in_level", 0.25f }, { "bypass", 1.0f }, { "out_level", 0.9f }, { "drive", 10.0f },  { "blend", 20.0f },
        { "bass", 30.0f },     { "middle", 40.0f }, { "treble", 60.0f },  { "presence", 70.0f }, { "overdrive", 80.0f },
        { "level", 90.0f },
    };
    for (auto [id, value] : values)
        source.setReal (id, value);
    source.setCurrentPresetUid ("{11111111-2222-3333-4444-555555555555}");
    source.editorWidth = 800;
    source.editorHeight = 500;
    source.controlPanelX = 0.25f;
    source.controlPanelY = 0.75f;

    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    // A separate processor, so nothing can pass through shared state: every value must come from
    // the blob.
    TestProcessor target;
    restore (target, blob);
    for (auto [id, value] : values)
        EXPECT_FLOAT_EQ (target.real (id), value) << id;
    EXPECT_EQ (target.getCurrentPresetUid(), "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ (target.editorWidth.load(), 800);
    EXPECT_EQ (target.editorHeight.load(), 500);
    EXPECT_FLOAT_EQ (target.controlPanelX.load(), 0.25f);
    EXPECT_FLOAT_EQ (target.controlPanelY.load(), 0.75f);
}

// Every blob here must be rejected as a whole: no parameter, editor size or undo step may change,
// and the next save must still hold the old values.
TEST (StateBlob, DamagedOrForeignBlobsChangeNothing)
{
    auto valid = blobFromText ("<state><params><PARAM id=\"drive\" value=\"10.0\"/></params></state>");
    const auto* bytes = static_cast<const char*> (valid.getData());

    // Only the header of a valid blob, with no text after it.
    juce::MemoryBlock eightBytes (bytes, 8);
    juce::MemoryBlock zeroCount (valid);
    // Clears the 4-byte count while the text stays in place.
    std::memset (zeroCount.begin() + 4, 0, 4);
    juce::MemoryBlock wrongMagic (valid);
    // Changes one byte of the magic number.
    wrongMagic[0] = 'X';

    // The stack-depth row and the 5 << 20 (5 MiB) attribute row wrap state that would be valid at
    // a normal size, so only their depth or size can cause the rejection.
    const std::pair<const char*, juce::MemoryBlock> rows[] = {
        { "eight bytes", eightBytes },
        { "count 0", zeroCount },
        { "wrong magic", wrongMagic },
        { "root params", blobFromText ("<params><PARAM id=\"drive\" value=\"10.0\"/></params>") },
        { "not xml", juce::MemoryBlock ("VC2!\x05\0\0\0hello\0", 14) },
        { "text before the parameters",
          blobAround ("<state>abc<params><PARAM id=\"drive\" value=\"10.0\"/></params><otherState wnd.x=\"300\"/></state>") },
        // JUCE's parser recurses once per level: this many would overflow the stack.
        { "nested 30000 deep",
          blobAround ("<state><params><PARAM id=\"drive\" value=\"10.0\"/></params><otherState wnd.x=\"300\">"
                      + juce::String::repeatedString ("<a>", 30000) + juce::String::repeatedString ("</a>", 30000)
                      + "</otherState></state>") },
        { "larger than any state",
          blobAround ("<state><params><PARAM id=\"drive\" value=\"10.0\"/></params><otherState wnd.x=\"300\" x=\""
                      + juce::String::repeatedString ("x", 5 << 20) + "\"/></state>") },
    };
    for (const auto& [name, blob] : rows)
    {
        SCOPED_TRACE (name);
        TestProcessor processor;
        // Non-default values and one undoable step are set first, so a partial restore, or any
        // restore that clears undo history, would show in the checks below.
        processor.editorWidth = 700;
        processor.setReal ("bass", 20.0f);
        processor.undoManager.beginNewTransaction();
        processor.parameters.state.setProperty ("x", 1, &processor.undoManager);
        restore (processor, blob);
        // drive is 10 in every blob that carries it, so 50 proves none of it was taken.
        EXPECT_EQ (processor.real ("drive"), 50.0f);
        EXPECT_EQ (processor.editorWidth.load(), 700);
        EXPECT_TRUE (processor.undoManager.canUndo()) << "nothing changes, not even the undo history";

        // What is saved next still holds every parameter.
        juce::MemoryBlock saved;
        // Saves after the rejected restore and reopens, proving the processor's tree was not left
        // half replaced.
        processor.getStateInformation (saved);
        TestProcessor reopened;
        restore (reopened, saved);
        EXPECT_EQ (reopened.real ("bass"), 20.0f);
    }
}

// The positive counterpart of the rejected rows: 30 nested levels are accepted where 30000 are
// not.
TEST (StateBlob, NestingAndSizeWithinLimitsAreRead)
{
    // A product's own state may nest a few levels below the other state.
    TestProcessor processor;
    restore (processor, blobAround ("<state><params><PARAM id=\"drive\" value=\"10.0\"/></params><otherState wnd.x=\"300\" wnd.y=\"200\">"
                                    + juce::String::repeatedString ("<a>", 30) + juce::String::repeatedString ("</a>", 30)
                                    + "</otherState></state>"));
    EXPECT_EQ (processor.real ("drive"), 10.0f);
    // wnd.x="300" from the otherState is read, so the whole blob was taken.
    EXPECT_EQ (processor.editorWidth.load(), 300);
}

TEST (StateBlob, ParsingFollowsPositionsAndDefaults)
{
    {
        // A byte count larger than the data: the bytes that are there are parsed.
        auto blob = blobFromText ("<STATE><params><PARAM id=\"drive\" value=\"10.0\"/></params></STATE>");
        // Adds 100 to the little-endian count and writes it back in little-endian on any host, so
        // the count now runs 100 bytes past the data.
        auto* count = static_cast<uint8_t*> (blob.getData()) + 4;
        const auto longer = juce::ByteOrder::swapIfBigEndian (juce::ByteOrder::littleEndianInt (count) + 100);
        std::memcpy (count, &longer, 4);
        TestProcessor processor;
        restore (processor, blob);
        // The root is spelled STATE here, so a case-sensitive root check would reject it.
        EXPECT_EQ (processor.real ("drive"), 10.0f) << "upper-case root accepted, long count tolerated";
    }
    {
        // Children count by position; a missing size forgets the stored size, a missing position keeps it.
        TestProcessor processor;
        // Stored values are set first, so the test can tell which ones the restore resets and
        // which ones it keeps.
        processor.editorWidth = 900;
        processor.editorHeight = 700;
        processor.controlPanelX = 0.3f;
        // The children are named x and y, so only their order can mark them as parameters and
        // other state.
        restore (processor, blobFromText ("<state><x><PARAM id=\"bass\" value=\"5.0\"/></x>"
                                          "<y preset_uid=\"abc\" wnd.y=\"400\" ctrl.y=\"0.5\"/></state>"));
        EXPECT_EQ (processor.real ("bass"), 5.0f);
        EXPECT_EQ (processor.getCurrentPresetUid(), "abc");
        // wnd.x is absent, so both width and height fall back to -1 even though wnd.y="400" is
        // present.
        EXPECT_EQ (processor.editorWidth.load(), -1);
        EXPECT_EQ (processor.editorHeight.load(), -1);
        // ctrl.x is absent and keeps 0.3, while ctrl.y="0.5" is taken.
        EXPECT_FLOAT_EQ (processor.controlPanelX.load(), 0.3f);
        EXPECT_FLOAT_EQ (processor.controlPanelY.load(), 0.5f);
    }
    {
        // Parameters only: the other state stays.
        TestProcessor processor;
        processor.setCurrentPresetUid ("keep");
        // The blob has no second child, so the preset uid set above must survive.
        restore (processor, blobFromText ("<state><params><PARAM id=\"bass\" value=\"7.0\"/></params></state>"));
        EXPECT_EQ (processor.real ("bass"), 7.0f);
        EXPECT_EQ (processor.getCurrentPresetUid(), "keep");
    }
}

TEST (StateBlob, OutOfRangeValuesAreNotTaken)
{
    // One otherState variant with the expected width, height and ctrl.x. The expected -1 and 0.5
    // are the values in the default blob.
    struct Row
    {
        const char* otherState;
        int width, height;
        float ctrlX;
    };
    // The size is taken only when both dimensions are valid: wnd.x 0, 20000 or -5, or wnd.y -1,
    // rejects the pair. A ctrl.x outside 0..1 or not finite is not taken.
    const Row rows[] = {
        { "wnd.x=\"800\" wnd.y=\"600\" ctrl.x=\"0.2\"", 800, 600, 0.2f },
        { "wnd.x=\"0\" wnd.y=\"600\" ctrl.x=\"1.5\"", -1, -1, 0.5f },
        { "wnd.x=\"20000\" wnd.y=\"600\" ctrl.x=\"-0.1\"", -1, -1, 0.5f },
        { "wnd.x=\"800\" wnd.y=\"-1\" ctrl.x=\"nan\"", -1, -1, 0.5f },
        { "wnd.x=\"-5\" wnd.y=\"-5\" ctrl.x=\"inf\"", -1, -1, 0.5f },
    };
    for (const auto& row : rows)
    {
        TestProcessor processor;
        processor.setReal ("drive", 20.0f);
        // The same params in every row: each value string tests one parsing rule, named in the
        // message of its check.
        restore (processor, blobFromText (juce::String ("<state><params>"
                                                        "<PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"level\" value=\"inf\"/>"
                                                        "<PARAM id=\"in_level\" value=\"abc\"/><PARAM id=\"out_level\" value=\"0.5x\"/>"
                                                        "<PARAM id=\"treble\" value=\"\"/><PARAM id=\"middle\" value=\" 1e1 \"/>"
                                                        "<PARAM id=\"bass\" value=\"500\"/></params><otherState ")
                                          + row.otherState + "/></state>"));
        SCOPED_TRACE (row.otherState);
        // drive was set to 20 before the restore, so "nan" must keep 20 rather than reset it to
        // the default of 50.
        EXPECT_EQ (processor.real ("drive"), 20.0f) << "not a number keeps the value";
        EXPECT_EQ (processor.real ("level"), 50.0f) << "infinity keeps the value";
        // exp(-0.3) is the in_level and out_level default, 0.740818202495575 in the default blob.
        EXPECT_FLOAT_EQ (processor.real ("in_level"), std::exp (-0.3f)) << "text keeps the value";
        EXPECT_FLOAT_EQ (processor.real ("out_level"), std::exp (-0.3f)) << "a number with more after it keeps the value";
        EXPECT_EQ (processor.real ("treble"), 50.0f) << "no text keeps the value";
        EXPECT_EQ (processor.real ("middle"), 10.0f) << "a number between blanks is read";
        // 500 is above bass's range and is clamped to its top, 100.
        EXPECT_EQ (processor.real ("bass"), 100.0f) << "out of range is clamped";
        EXPECT_EQ (processor.editorWidth.load(), row.width);
        EXPECT_EQ (processor.editorHeight.load(), row.height);
        EXPECT_FLOAT_EQ (processor.controlPanelX.load(), row.ctrlX);
    }
}

TEST (StateBlob, WhatARestoredStateSavesRestoresToItself)
{
    // JUCE gives a parameter without an entry an entry without a value, and reads a repeated
    // attribute by its first value but writes its last: either way the next save lost values.
    const char* const params[] = {
        "<params><PARAM id=\"drive\" value=\"7.0\"/></params>",
        "<params><PARAM id=\"blend\" id=\"out_level\" value=\"30\"/><PARAM id=\"bypass\"/></params>",
        "<params><other id=\"bass\" value=\"12\"/><PARAM id=\"unknown\" value=\"1\"/>"
        "<PARAM id=\"bass\" value=\"13\"/></params>",
    };
    for (const auto* text : params)
    {
        SCOPED_TRACE (text);
        TestProcessor processor;
        // middle is absent from every params text, so the 20 set here must reach both saves.
        processor.setReal ("middle", 20.0f);
        restore (processor, blobFromText (juce::String ("<state>") + text + "</state>"));

        juce::MemoryBlock saved, savedAgain;
        processor.getStateInformation (saved);
        restore (processor, saved);
        processor.getStateInformation (savedAgain);
        // A second round must change nothing, so the first save already holds a stable state.
        EXPECT_EQ (saved, savedAgain);

        TestProcessor reopened;
        restore (reopened, saved);
        // A new processor shows what the first save actually wrote for middle.
        EXPECT_EQ (reopened.real ("middle"), 20.0f) << "a value the restored state did not hold";
    }
}

TEST (StateBlob, RestoringClearsUndoHistory)
{
    // An empty state and a full state with an unnamed second child both count as accepted
    // restores, unlike the rejected blobs above, which keep the undo history.
    for (const auto* text : { "<state/>", "<state><params><PARAM id=\"drive\" value=\"10.0\"/></params><o/></state>" })
    {
        TestProcessor processor;
        processor.undoManager.beginNewTransaction();
        processor.parameters.state.setProperty ("x", 1, &processor.undoManager);
        ASSERT_TRUE (processor.undoManager.canUndo());
        restore (processor, blobFromText (text));
        // A successful restore leaves nothing to undo, whatever the blob held.
        EXPECT_FALSE (processor.undoManager.canUndo()) << text;
    }
}
