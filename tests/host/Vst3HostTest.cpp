#include "benchmarks/product/PlainAmplifierCircuit.h"
#include "product/TestControls.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <complex>
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 44100.0, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, FATHOMRIG_VST3_BUNDLE);
    if (types.size() != 1)
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

/** The processor's own state blob, taken out of the VST3 component state inside the host's state. */
struct ComponentState
{
    explicit ComponentState (const juce::MemoryBlock& hostState)
    {
        host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        if (host == nullptr)
            return;
        component.fromBase64Encoding (host->getChildElementAllSubText ("IComponent", {}));
        if (component.getSize() < 9 || std::memcmp (component.getData(), "VC2!", 4) != 0)
            return;
        const auto count = juce::ByteOrder::littleEndianInt (component.begin() + 4);
        processorBlobSize = 8 + (size_t) count + 1;
        processorXml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) processorBlobSize);
    }

    /** The host state with the processor's XML replaced. */
    juce::MemoryBlock withProcessorXml (const juce::XmlElement& xml) const
    {
        juce::MemoryBlock newComponent;
        juce::AudioProcessor::copyXmlToBinary (xml, newComponent);
        newComponent.append (component.begin() + processorBlobSize, component.getSize() - processorBlobSize);
        auto newHost = std::make_unique<juce::XmlElement> (*host);
        newHost->getChildByName ("IComponent")->deleteAllTextElements();
        newHost->getChildByName ("IComponent")->addTextElement (newComponent.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*newHost, result);
        return result;
    }

    std::unique_ptr<juce::XmlElement> host, processorXml;
    juce::MemoryBlock component;
    size_t processorBlobSize = 0;
};

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}
} // namespace

TEST (Vst3Host, DescribesItselfAsTheEffect)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, FATHOMRIG_VST3_BUNDLE);
    ASSERT_EQ (types.size(), 1);
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Korvane-Fathomrig");
    EXPECT_EQ (d.manufacturerName, "Korvane");
    EXPECT_EQ (d.version, "1.4.0");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_FALSE (d.isInstrument);
}

TEST (Vst3Host, AcceptsMonoAndStereoWithMatchingInput)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getBusCount (true), 1);
    EXPECT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    using Set = juce::AudioChannelSet;
    const std::tuple<Set, Set, bool> rows[] = {
        { Set::mono(), Set::mono(), true },          { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },       { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (auto [in, out, accepted] : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), accepted)
            << in.getDescription() << " -> " << out.getDescription();
    }
}

TEST (Vst3Host, ExposesElevenParametersInOrder)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    struct Row
    {
        const char* id;
        const char* name;
        float defaultValue; // normalised
        const char* defaultText;
        bool discrete;
        const char* label;
    };
    const auto level = std::exp (-0.3f);
    const Row rows[] = {
        { "in_level", "Input", level, "0.7408182", false, "" },
        { "bypass", "Bypass", 0.0f, "Off", true, "" },
        { "out_level", "Output", level, "0.7408182", false, "" },
        { "drive", "Drive", 0.5f, "50", false, "Drive" },
        { "blend", "Blend", 1.0f, "100", false, "Blend" },
        { "bass", "Bass", 0.5f, "50", false, "Bass" },
        { "middle", "Middle", 0.5f, "50", false, "Middle" },
        { "treble", "Treble", 0.5f, "50", false, "Treble" },
        { "presence", "Presence", 0.0f, "0", false, "Presence" },
        { "overdrive", "Overdrive", 0.5f, "50", false, "Overdrive" },
        { "level", "Level", 0.5f, "50", false, "Level" },
    };

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 11);
    for (int i = 0; i < 11; ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        // The VST3 wrapper numbers parameters by a hash of their id, without the sign bit.
        const auto expectedId = (uint32_t) juce::String (row.id).hashCode() & 0x7fffffffu;
        EXPECT_EQ (hosted->getParameterID(), juce::String (expectedId));
        EXPECT_EQ (hosted->getName (64), row.name);
        EXPECT_EQ (hosted->getLabel(), row.label);
        EXPECT_NEAR (hosted->getDefaultValue(), row.defaultValue, 1.0e-6f);
        EXPECT_NEAR (hosted->getValue(), row.defaultValue, 1.0e-6f);
        EXPECT_EQ (hosted->getText (hosted->getValue(), 64), row.defaultText);
        EXPECT_EQ (hosted->isDiscrete(), row.discrete);
    }

    auto* drive = params[3];
    drive->setValue (0.334f);
    EXPECT_EQ (drive->getText (drive->getValue(), 64), "33");
    EXPECT_EQ (params[1]->getText (1.0f, 64), "On");
}

TEST (Vst3Host, HostBypassDrivesTheProcessorsBypass)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (64), "Bypass");
    EXPECT_EQ (bypass, findParameter (*plugin, "Bypass"));

    bypass->setValueNotifyingHost (1.0f);
    ComponentState state (stateOf (*plugin));
    ASSERT_NE (state.processorXml, nullptr);
    auto* param = state.processorXml->getChildElement (0)->getChildByAttribute ("id", "bypass");
    ASSERT_NE (param, nullptr);
    EXPECT_EQ (param->getDoubleAttribute ("value"), 1.0);
}

TEST (Vst3Host, ProgramsHaveNames)
{
    // Hosts read program names through the component's unit information.
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_GE (units->getProgramListCount(), 1);

    int programs = 0;
    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        ASSERT_EQ (units->getProgramListInfo (list, info), Steinberg::kResultOk);
        for (Steinberg::int32 p = 0; p < info.programCount; ++p, ++programs)
        {
            Steinberg::Vst::String128 name {};
            ASSERT_EQ (units->getProgramName (info.id, p, name), Steinberg::kResultOk);
            EXPECT_TRUE (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)))
                             .isNotEmpty());
        }
    }
    units->release();
    EXPECT_EQ (programs, 1);
}

TEST (Vst3Host, ProcessesBlocks)
{
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double phase = 0.0;
    float peak = 0.0f;
    for (int block = 0; block < 50; ++block)
    {
        for (int i = 0; i < 256; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 110.0 / 48000.0)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.5f * (float) std::sin (phase));
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        peak = std::max (peak, buffer.getMagnitude (0, 256));
    }
    EXPECT_GT (peak, 0.0f);
    plugin->releaseResources();
}

TEST (Vst3Host, StateRoundTripReachesAFreshInstance)
{
    auto source = loadPlugin();
    ASSERT_NE (source, nullptr);
    const auto& params = source->getParameters();
    for (int i = 0; i < params.size(); ++i)
        params[i]->setValueNotifyingHost (i == 1 ? 1.0f : 0.05f + 0.08f * (float) i);

    // The other state (preset, editor size, panel position) travels in the same blob.
    ComponentState sourceState (stateOf (*source));
    ASSERT_NE (sourceState.processorXml, nullptr);
    auto xml = *sourceState.processorXml;
    auto* other = xml.getChildElement (1);
    ASSERT_NE (other, nullptr);
    other->setAttribute ("preset_uid", "{ABCDEF01-2345-6789-ABCD-EF0123456789}");
    other->setAttribute ("wnd.x", 900);
    other->setAttribute ("wnd.y", 650);
    other->setAttribute ("ctrl.x", 0.25);
    other->setAttribute ("ctrl.y", 0.5);
    const auto hostState = sourceState.withProcessorXml (xml);

    auto target = loadPlugin();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (hostState.getData(), (int) hostState.getSize());

    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (target->getParameters()[i]->getValue(), params[i]->getValue(), 1.0e-6f) << i;

    ComponentState restored (stateOf (*target));
    ASSERT_NE (restored.processorXml, nullptr);
    EXPECT_TRUE (restored.processorXml->isEquivalentTo (&xml, false))
        << restored.processorXml->toString() << "\n" << xml.toString();
}

TEST (Vst3Host, SineComesOutWithTheCircuitsGainAndHarmonics)
{
    // 120 Hz at 48 kHz: 400 samples a period, so the harmonics fall on exact bins of the window.
    constexpr double sampleRate = 48000.0, frequency = 120.0;
    constexpr int blockSize = 256, numSamples = 48000, windowStart = 24000;
    auto input = [] (int i) { return (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)); };

    auto amplitude = [] (const std::vector<float>& signal, int harmonic)
    {
        std::complex<double> sum;
        for (int i = windowStart; i < numSamples; ++i)
            sum += (double) signal[(size_t) i]
                 * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * harmonic * frequency * i / sampleRate);
        return 2.0 * std::abs (sum) / (numSamples - windowStart);
    };

    struct Case
    {
        const char* name;
        Settings controls;
    };
    const Case cases[] = {
        { "defaults", defaults },
        { "driven", { 100, 100, 80, 30, 70, 60, 100, 40 } },
    };
    const char* names[] = { "Drive", "Blend", "Bass", "Middle", "Treble", "Presence", "Overdrive", "Level" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = loadPlugin (sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);
        for (size_t k = 0; k < 8; ++k)
            findParameter (*plugin, names[k])->setValueNotifyingHost (c.controls[k] / 100.0f);
        plugin->prepareToPlay (sampleRate, blockSize);

        // The plug-in turns parameter changes into ramps on its own message thread; by the
        // analysed second half the ramps, the fade-in and the filters' start are long over.
        std::vector<float> output;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, input (start + i));
            plugin->processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            if (start == 0)
                juce::Thread::sleep (200);
        }
        plugin->releaseResources();

        TestControls controls (c.controls);
        std::vector<float> left (numSamples), right (numSamples);
        for (int i = 0; i < numSamples; ++i)
            left[(size_t) i] = right[(size_t) i] = input (i);
        const juce::ScopedNoDenormals noDenormals;
        PlainAmplifierCircuit circuit;
        circuit.processSamples (left.data(), right.data(), left.data(), right.data(), numSamples, controls.get());

        const auto fundamental = amplitude (left, 1);
        EXPECT_NEAR (amplitude (output, 1), fundamental, 1.0e-4 * fundamental);
        double harmonics = 0.0;
        for (int h = 2; h <= 9; ++h)
        {
            const auto expected = amplitude (left, h);
            EXPECT_NEAR (amplitude (output, h), expected, 1.0e-4 * fundamental) << "harmonic " << h;
            harmonics += expected;
        }
        EXPECT_GT (harmonics, 0.01 * fundamental) << "the circuit should distort a sine this loud";
    }
}
