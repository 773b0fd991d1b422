// The host hands the processor a saved session, whatever the file on its disk now holds. Restoring it
// must neither crash nor hang, must leave the processor playing finite samples with its values in
// their ranges, and what it then saves must restore to itself.
#include "FuzzSupport.h"
#include "product/FathomrigProcessor.h"

namespace
{
// One processor, prepared once for 48 kHz and 64-sample blocks, serves writeSeeds and every input.
// defaults holds its state right after preparation, before writeSeeds moves any value.
struct Fixture
{
    static constexpr int blockSize = 64;

    FathomrigProcessor processor;
    juce::MemoryBlock defaults;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    Fixture()
    {
        processor.prepareToPlay (48000.0, blockSize);
        processor.getStateInformation (defaults);
    }

    void restore (const void* data, size_t size)
    {
        // setStateInformation takes an int, so a larger input is cut to the int maximum instead of
        // wrapping to a negative size.
        processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Both channels get a fresh sine of amplitude 0.8, the second shifted by one radian, so each
    // call feeds the same signal whatever the last block left. Every output sample must then be
    // finite.
    void playOneBlock()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.8f * std::sin (0.05f * (float) i + (float) c));
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                fuzz::require (std::isfinite (buffer.getSample (c, i)), "a restored state plays a non-finite sample");
    }
};

Fixture& fixture()
{
    // The fixture is allocated once and never deleted, so it lives for the whole process.
    static auto* f = new Fixture();
    return *f;
}

// Builds a blob from a fixed header int, a byte count, the UTF-8 text and a zero byte. With the
// default adjustment of 1 the count includes the zero byte: "<state/>" has 8 bytes, so the count
// is 9.
juce::MemoryBlock frame (const juce::String& text, int countAdjustment = 1)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + countAdjustment);
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace

void fuzz::writeSeeds (const juce::File& folder)
{
    auto& f = fixture();
    writeSeed (folder, "default", f.defaults);

    // A state with every value moved and the other state set, as a host would save it.
    const std::pair<const char*, float> values[] = { { "in_level", 0.2f }, { "bypass", 1.0f }, { "out_level", 0.95f },
                                                     { "drive", 100.0f }, { "blend", 0.0f }, { "bass", 13.0f },
                                                     { "middle", 87.0f }, { "treble", 1.0f }, { "presence", 99.0f },
                                                     { "overdrive", 100.0f }, { "level", 0.0f } };
    // Values are given in each parameter's own units and converted to 0..1. An id that is missing
    // or not a ranged parameter is skipped.
    for (auto [id, value] : values)
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (f.processor.parameters.getParameter (id)))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    f.processor.setCurrentPresetUid ("{90015098-3CD2-4FB0-D696-3F7D28E17F72}");
    f.processor.editorWidth = 1100;
    f.processor.editorHeight = 640;
    f.processor.controlPanelX = 0.125f;
    f.processor.controlPanelY = 1.0f;
    const auto changed = f.save();
    writeSeed (folder, "changed", changed);

    // Damaged and foreign blobs.
    writeSeed (folder, "truncated", changed.getData(), changed.getSize() / 2);
    writeSeed (folder, "header-only", changed.getData(), 8);
    auto flipped = changed;
    // Flips bit 0x20 at offsets 40, 77, 114 and so on, to the end of the blob.
    for (size_t i = 40; i < flipped.getSize(); i += 37)
        flipped[i] = (char) (flipped[i] ^ 0x20);
    writeSeed (folder, "bit-flips", flipped);

    const auto seed = [&] (const char* name, const juce::MemoryBlock& block) { writeSeed (folder, name, block); };
    seed ("count-too-large", frame ("<state><params/></state>", 1000));
    // Subtracting the text's length from the count gives 0: "<state/>" is 8 bytes, so the
    // adjustment is -8.
    seed ("count-zero", frame ("<state/>", -(int) juce::String ("<state/>").getNumBytesAsUTF8()));
    seed ("not-finite", frame ("<state><params><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"level\" value=\"inf\"/>"
                               "<PARAM id=\"in_level\" value=\"-1e400\"/><PARAM id=\"bypass\"/></params>"
                               "<otherState preset_uid=\"\" wnd.x=\"99999\" wnd.y=\"-5\" ctrl.x=\"nan\" ctrl.y=\"2\"/></state>"));
    seed ("other-tags", frame ("<STATE><other a=\"1\"><PARAM id=\"bass\" value=\"3\"/><PARAM id=\"x\" value=\"4\"/></other>"
                               "<more preset_uid=\"&#x1F600;&lt;&amp;\" wnd.x=\"0x10\" ctrl.x=\"1e-45\">text</more></STATE>"));
    seed ("text-children", frame ("<state>text<params/></state>"));
    seed ("doctype", frame ("<!DOCTYPE state [<!ENTITY a \"&b;&b;\"><!ENTITY b \"x\">]><state><params>"
                            "<PARAM id=\"drive\" value=\"&a;\"/></params><otherState preset_uid=\"&a;\"/></state>"));
    seed ("deep", frame (juce::String::repeatedString ("<state>", 70) + juce::String::repeatedString ("</state>", 70)));
    seed ("unclosed", frame ("<state><params><PARAM id=\"drive\" value=\"7\"><otherState wnd.x=\"300\""));
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    // Restoring the defaults first makes each input start from the same state. Without it, a value
    // set by an earlier input could survive one that does not set it, and a failure would depend
    // on the order of inputs.
    f.restore (f.defaults.getData(), f.defaults.getSize());
    f.restore (data, size);

    f.playOneBlock();
    for (auto* parameter : f.processor.getParameters())
    {
        const auto value = parameter->getValue();
        fuzz::require (value >= 0.0f && value <= 1.0f, "a restored parameter left its range");
    }
    const auto width = f.processor.editorWidth.load(), height = f.processor.editorHeight.load();
    // An editor size is either unset as -1 by -1, or both sides lie between 1 and maxEditorSize.
    fuzz::require ((width == -1 && height == -1)
                       || (width > 0 && height > 0 && width <= cmn::PluginProcessor::maxEditorSize
                           && height <= cmn::PluginProcessor::maxEditorSize),
                   "a restored editor size is unusable");
    for (const auto position : { f.processor.controlPanelX.load(), f.processor.controlPanelY.load() })
        fuzz::require (position >= 0.0f && position <= 1.0f, "a restored panel position left its range");

    // The round trip must be exact: restoring a saved state and saving again must give the same
    // bytes.
    const auto saved = f.save();
    f.restore (saved.getData(), saved.getSize());
    fuzz::require (f.save() == saved, "a saved state does not restore to itself");
    return 0;
}
