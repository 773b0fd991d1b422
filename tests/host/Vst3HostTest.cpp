#include "AudioThread.h"
#include "FakePointer.h"
#include "WindowCapture.h"
#include "editor/EditorTestSupport.h"
#include "benchmarks/product/PlainAmplifierCircuit.h"
#include "product/TestControls.h"
#include "support/FolderNames.h"
#include "support/LargestStep.h"
#include "support/ScopedEnvironment.h"
#if FATHOMRIG_REALTIME_CHECK
  #include "support/RealtimeCheck.h"
#endif

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <complex>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <thread>
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

using test_support::ScopedEnvironment;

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

namespace
{
/** Plays a 110 Hz sine at 0.5 through the prepared plug-in (48 kHz, blocks of 256): every sample
    that comes out is finite, and not all of them are silent. */
void playSine (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (block * 256 + i) / 48000.0));
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        peak = std::max (peak, buffer.getMagnitude (0, 256));
    }
    EXPECT_GT (peak, 0.0f);
}
} // namespace

TEST (Vst3Host, ProcessesBlocks)
{
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    playSine (*plugin, 50);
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

namespace
{
/** Overlong forms ("A" in two and three bytes) are what JUCE counts shorter than it copies: enough
    of them to overrun the slack at the end of its buffer. */
std::string repeated (const char* bytes)
{
    std::string r;
    for (int i = 0; i < 16; ++i)
        r += bytes;
    return r;
}

/** Loads the bundle, renders, and hands its state to a second instance. */
void renderAndRestore()
{
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    playSine (*plugin, 20);
    plugin->getParameters()[3]->setValueNotifyingHost (0.25f);
    const auto state = stateOf (*plugin);
    plugin->releaseResources();

    auto restored = loadPlugin();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (restored->getParameters()[3]->getValue(), 0.25f, 1.0e-6f);
}
} // namespace

// The plug-in reads its folders from the host's environment. JUCE copies a value that is not
// UTF-8 past the end of its buffer: in an AddressSanitizer build this test runs with the stress
// tests and fails at the first such write, inside the host's process.
TEST (Vst3HostEnvironment, RendersAndKeepsItsStateWithHomeConfigAndTemporaryFoldersThatAreNotUtf8)
{
    const std::string home = "home-" + repeated ("\xc1\x81"), config = "config-" + repeated ("\xe0\x81\x81"),
                      temporary = "tmp-" + repeated ("\xc1\x81");
    const std::pair<const char*, std::map<std::string, std::string>> rows[] = {
        { "each named apart", { { "HOME", home }, { "XDG_CONFIG_HOME", config }, { "TMPDIR", temporary } } },
        { "the configuration folder in the home", { { "HOME", home }, { "TMPDIR", temporary } } },
    };
    for (const auto& [what, folders] : rows)
    {
        SCOPED_TRACE (what);
        juce::TemporaryFile holder;
        holder.getFile().createDirectory();
        const auto root = holder.getFile().getFullPathName().toStdString();
        std::map<std::string, std::string> paths;
        std::set<std::string> names;
        for (const auto& [variable, folder] : folders)
        {
            paths[variable] = root + "/" + folder;
            names.insert (folder);
            ASSERT_EQ (mkdir (paths[variable].c_str(), 0700), 0);
        }
        {
            const ScopedEnvironment homeVariable ("HOME", paths["HOME"].c_str()),
                configVariable ("XDG_CONFIG_HOME", folders.count ("XDG_CONFIG_HOME") > 0 ? paths["XDG_CONFIG_HOME"].c_str() : nullptr),
                temporaryVariable ("TMPDIR", paths["TMPDIR"].c_str());
            renderAndRestore();
        }
        // Nothing went to a look-alike of a folder with the bytes replaced, nor into the folders.
        // Programs that JUCE starts meanwhile may keep their caches in the real home folder (it
        // asks gsettings for the desktop's theme, whose dconf makes ~/.cache/dconf): not the plug-in's.
        EXPECT_EQ (test_support::namesIn (root), names);
        for (const auto& [variable, path] : paths)
        {
            auto entries = test_support::namesIn (path);
            entries.erase (".cache");
            EXPECT_TRUE (entries.empty()) << variable;
            // Before JUCE lists the folder to remove it, which would overflow on these names.
            std::filesystem::remove_all (path);
        }
    }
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

        // The values reach the plug-in with the first block and ramp there; by the analysed second
        // half the ramps, the fade-in and the filters' start are long over.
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

#if FATHOMRIG_REALTIME_CHECK
namespace
{
/** The host's audio thread plays the plug-in while it automates every parameter: automation may
    add no allocation, wait or lock. */
void checkAutomationAddsNothingOnTheAudioThread (juce::AudioPluginInstance& plugin)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256, numBlocks = 1000;
    plugin.prepareToPlay (sampleRate, blockSize);
    const auto& params = plugin.getParameters();

    // The host's audio thread plays blocks: a few to warm up, then blocks without automation, then
    // blocks before each of which it moves every parameter to the other side of its range, so that
    // every change reaches the plug-in inside the process call; the message thread runs meanwhile.
    // What the process calls do is counted.
    constexpr int warmUpBlocks = 20;
    realtime::Counts warmUp, quiet, automated;
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = -warmUpBlocks; block < 2 * numBlocks; ++block)
        {
            const auto automating = block < 0 || block >= numBlocks;
            if (automating)
                for (int p = 0; p < params.size(); ++p)
                    params[p]->setValue ((block % 2 == 0 ? 0.2f : 0.7f) + 0.01f * (float) p);
            for (int i = 0; i < blockSize; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.4f * std::sin (0.01f * (float) (block * blockSize + i)));
            const realtime::ScopedRealtimeSection section (block < 0 ? warmUp : automating ? automated : quiet);
            plugin.processBlock (buffer, midi);
        }
        done = true;
    });
    while (! done)
        editortest::pump (5);
    audio.join();
    plugin.releaseResources();

    // JUCE 7.0.5's host and plug-in wrapper themselves lock, and allocate and release once, in every
    // process call, and the wrapper passes two locks of JUCE's parameter classes for each change (the
    // parameter's listener list and the parameter tree's): the plug-in cannot leave those out. (A
    // change that reached the plug-in first through the host's edit controller, on the message
    // thread, passes none.) Automation may add nothing else.
    const auto description = "automated: " + automated.describe() + "\nquiet: " + quiet.describe();
    EXPECT_EQ (automated.allocations, quiet.allocations) << description;
    EXPECT_EQ (automated.releases, quiet.releases) << description;
    EXPECT_EQ (automated.blockingCalls + quiet.blockingCalls, 0) << description;
    EXPECT_LE (automated.mutexLocks, quiet.mutexLocks + numBlocks * 2 * params.size()) << description;
}
} // namespace

TEST (Vst3Host, AutomationOnTheAudioThreadAddsNoAllocationWaitOrLockOfItsOwn)
{
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    checkAutomationAddsNothingOnTheAudioThread (*plugin);
}
#endif

//==============================================================================
namespace
{
using editortest::haveDisplay;
using editortest::pumpUntil;

/** The plug-in's editor in a window at the top left of the screen, as a host shows it. */
struct HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
    }

    /** Waits until the plug-in's own view is embedded and shown. */
    bool waitUntilShown()
    {
        return editor != nullptr && pumpUntil ([this]
        {
            auto* peer = editor->getPeer();
            return peer != nullptr && fakepointer::hasEmbeddedWindow ((std::uintptr_t) peer->getNativeHandle());
        });
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** A click at a point of the plug-in's own window, in its pixels. */
bool clickInPlugin (HostWindow& window, juce::Point<int> point)
{
    const auto topLevel = (std::uintptr_t) window.editor->getPeer()->getNativeHandle();
    return fakepointer::dragInEmbeddedWindow (topLevel, point.x, point.y, point.x, point.y);
}

/** Preset files in the user's preset folder, where the plug-in's editor finds them; the folder is
    emptied first and removed afterwards. The values are the parameters' defaults but for the drive. */
struct UserPresets
{
    UserPresets() { root.deleteRecursively(); }
    ~UserPresets() { root.deleteRecursively(); }

    void add (const juce::String& relativePath, const juce::String& uid, float drive) const
    {
        juce::XmlElement preset ("Korvane-Fathomrig");
        preset.setAttribute ("uid", uid);
        preset.setAttribute ("preset_name", juce::File (relativePath).getFileName());
        const auto level = std::exp (-0.3);
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, double>> {
                 { "in_level", level }, { "bypass", 0.0 }, { "out_level", level }, { "drive", drive }, { "blend", 1.0 },
                 { "bass", 0.5 }, { "middle", 0.5 }, { "treble", 0.5 }, { "presence", 0.0 }, { "overdrive", 0.5 },
                 { "level", 0.5 } })
            preset.setAttribute (id, value);
        const auto file = root.getChildFile (relativePath + ".fmrg_preset");
        file.getParentDirectory().createDirectory();
        preset.writeTo (file);
    }

    // Where the plug-in keeps presets for this test program's scratch home, which has no XDG
    // documents folder of its own.
    const juce::File root = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                .getChildFile ("Documents/Korvane/Plugin_Presets/Korvane-Fathomrig");
};

/** Counts the gestures the plug-in announces to the host, by parameter index. */
struct GestureRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
    std::map<int, int> begins, ends;
};

class Vst3HostEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs an X display (Xvfb) with OpenGL";
    }
};
} // namespace

namespace
{
/** Opens the plug-in's editor with the variable naming a folder whose name is not UTF-8, then ends
    this process, with 0 when the editor was shown. */
[[noreturn]] void openEditorWithFolderThatIsNotUtf8 (const char* variable)
{
    // This process's scratch home (tests/TestMain.cpp), which its end would have removed.
    const std::string scratchHome = std::getenv ("HOME");
    const auto folder = scratchHome + "/folder-" + repeated ("\xc1\x81");
    bool shown = mkdir (folder.c_str(), 0700) == 0;
    {
        const ScopedEnvironment environment (variable, folder.c_str());
        if (auto plugin = loadPlugin())
        {
            HostWindow window (*plugin);
            shown = shown && window.waitUntilShown();
            // Frames drawn, text among them.
            editortest::pump (1000);
        }
        else
            shown = false;
    }
    std::filesystem::remove_all (scratchHome);
    std::_Exit (shown ? 0 : 1);
}
} // namespace

// The first editor makes the plug-in's font list, which reads the home and data folders' variables:
// JUCE copies a value that is not UTF-8 past the end of its buffer. The list is made once in a
// process, so each case opens the editor in a process of its own (a child that runs this test up
// to its case); under AddressSanitizer the child ends at the first such write.
TEST (Vst3HostEnvironment, OpensItsEditorWithHomeOrDataFolderThatIsNotUtf8)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (Xvfb) with OpenGL";
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const auto* variable : { "HOME", "XDG_DATA_HOME" })
    {
        SCOPED_TRACE (variable);
        EXPECT_EXIT (openEditorWithFolderThatIsNotUtf8 (variable), testing::ExitedWithCode (0), "");
    }
}

namespace
{
/** A change the host sends with the block that holds its sample: a parameter, by name, to a
    normalised value. */
struct Automation
{
    int sample;
    const char* parameter;
    float value;
};

const std::vector<Automation> exportAutomation {
    { 48000, "Input", 0.25f },
    { 52000, "Drive", 0.8f },
    { 60000, "Bypass", 1.0f },
    { 70000, "Output", 0.6f },
};

/** An offline render as a DAW's export runs it: the plug-in prepared, then the input's samples from
    start to end in blocks of the size (the last one shorter), each change set on the rendering thread
    just before the block that holds its sample, so that it reaches the plug-in inside that block's
    process call. Both channels get the input; channel 0 of the output. */
std::vector<float> renderOffline (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize, int start, int end,
                                  const std::function<float (int)>& input, const std::vector<Automation>& changes)
{
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (sampleRate, blockSize);

    std::vector<float> output;
    juce::AudioBuffer<float> storage (2, blockSize);
    juce::MidiBuffer midi;
    for (int blockStart = start; blockStart < end; blockStart += blockSize)
    {
        const auto n = std::min (blockSize, end - blockStart);
        for (const auto& change : changes)
            if (change.sample >= blockStart && change.sample < blockStart + n)
                findParameter (plugin, change.parameter)->setValue (change.value);
        juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, input (blockStart + i));
        plugin.processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    plugin.releaseResources();
    return output;
}

/** An export: 2 s of a 220 Hz sine at 44.1 kHz with Input at 0.5. */
std::vector<float> renderExport (juce::AudioPluginInstance& plugin, int blockSize, const std::vector<Automation>& changes)
{
    constexpr double sampleRate = 44100.0;
    findParameter (plugin, "Input")->setValue (0.5f);
    return renderOffline (plugin, sampleRate, blockSize, 0, 88200, [] (int i)
    {
        return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate));
    }, changes);
}

/** Renders of the export in a fresh plug-in each, with the first k changes for k = 0 to all of them,
    then the full automation four times more; with the plug-in's editor open when asked. Each change
    must first be heard in the block it came with, and the five full renders must be identical. */
void checkExportFollowsAutomation (int blockSize, bool withEditor)
{
    auto render = [&] (size_t numChanges)
    {
        auto plugin = loadPlugin (44100.0, blockSize);
        if (plugin == nullptr)
            return std::vector<float>();
        std::unique_ptr<HostWindow> window;
        if (withEditor)
        {
            window = std::make_unique<HostWindow> (*plugin);
            EXPECT_TRUE (window->waitUntilShown());
        }
        const std::vector<Automation> changes (exportAutomation.begin(), exportAutomation.begin() + (long) numChanges);
        return renderExport (*plugin, blockSize, changes);
    };

    auto previous = render (0);
    ASSERT_FALSE (previous.empty());
    for (size_t k = 1; k <= exportAutomation.size(); ++k)
    {
        const auto& change = exportAutomation[k - 1];
        SCOPED_TRACE (juce::String (change.parameter) + " at " + juce::String (change.sample));
        const auto current = render (k);
        ASSERT_EQ (current.size(), previous.size());
        const auto firstDifference = std::mismatch (previous.begin(), previous.end(), current.begin()).first - previous.begin();
        const auto blockStart = change.sample / blockSize * blockSize;
        EXPECT_GE (firstDifference, blockStart);
        EXPECT_LT (firstDifference, blockStart + blockSize);
        previous = current;
    }

    for (int run = 1; run < 5; ++run)
        EXPECT_TRUE (render (exportAutomation.size()) == previous) << "render " << run + 1 << " differs from the first";
}
} // namespace

TEST (Vst3Host, AnExportFollowsItsAutomationFromTheBlockItArrivesIn)
{
    for (const auto blockSize : { 32, 64, 480, 4096 })
    {
        SCOPED_TRACE (blockSize);
        checkExportFollowsAutomation (blockSize, false);
    }
}

TEST (Vst3Host, TheAmplifierComesInWithoutAClickAtTheStartAndAfterBypassAtAnyBlockSize)
{
    using test_support::largestStep;
    // A bass note, default settings, rendered offline: once straight through, once with bypass
    // switched on at 0.5 s and off at 1.0 s, and once started where bypass went off.
    for (const auto sampleRate : { 44100, 96000 })
        for (const auto blockSize : { 32, 480, 1024, 4096 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, blocks of " + juce::String (blockSize));
            const auto input = [sampleRate] (int i)
            {
                return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / sampleRate));
            };
            const int length = 2 * sampleRate, bypassOn = sampleRate / 2, bypassOff = sampleRate;
            // The host's change is heard from the start of the block that carries it.
            const int offBlock = bypassOff / blockSize * blockSize;
            // Far longer than the fade.
            const int settled = sampleRate / 4;

            auto render = [&] (int start, const std::vector<Automation>& changes)
            {
                auto plugin = loadPlugin (sampleRate, blockSize);
                return plugin != nullptr ? renderOffline (*plugin, sampleRate, blockSize, start, length, input, changes)
                                         : std::vector<float>();
            };
            const auto straight = render (0, {});
            const auto bypassed = render (0, { { bypassOn, "Bypass", 1.0f }, { bypassOff, "Bypass", 0.0f } });
            const auto startedThere = render (offBlock, {});
            ASSERT_EQ (straight.size(), (size_t) length);
            ASSERT_EQ (bypassed.size(), (size_t) length);
            ASSERT_EQ (startedThere.size(), (size_t) (length - offBlock));

            // The processed sound's own largest step, once it is steady, with a little room.
            const auto allowed = 1.05f * largestStep (straight, (size_t) (length - sampleRate / 2), (size_t) length);
            EXPECT_LE (largestStep (straight, 0, straight.size()), allowed) << "from the start";
            EXPECT_LE (largestStep (startedThere, 0, startedThere.size()), allowed) << "from a start in mid-note";
            EXPECT_LE (largestStep (bypassed, 0, bypassed.size()), allowed) << "through bypass on and off";

            // Bypassed, the input comes out as it went in, up to the block that switches bypass off.
            for (int i = bypassOn + settled; i < offBlock; ++i)
                ASSERT_NEAR (bypassed[(size_t) i], input (i), 1.0e-6f) << i;
            // From there the amplifier comes in as it does when playback starts: from a circuit that
            // has been silent, not from where it stopped at bypass.
            for (int i = offBlock; i < length; ++i)
                ASSERT_EQ (bypassed[(size_t) i], startedThere[(size_t) (i - offBlock)]) << i;
            // Once the fade is over it is the processed sound.
            for (int i = offBlock + settled; i < length; ++i)
                ASSERT_NEAR (bypassed[(size_t) i], straight[(size_t) i], 1.0e-5f) << i;
        }
}

TEST_F (Vst3HostEditor, AnExportFollowsItsAutomationWithTheEditorOpen)
{
    for (const auto blockSize : { 64, 4096 })
    {
        SCOPED_TRACE (blockSize);
        checkExportFollowsAutomation (blockSize, true);
    }
}

#if FATHOMRIG_REALTIME_CHECK
TEST_F (Vst3HostEditor, AutomationOnTheAudioThreadAddsNoAllocationWaitOrLockOfItsOwnWithTheEditorOpen)
{
    // The editor's knobs, switches, faders and lamp all follow the automated parameters.
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitUntilShown());
    checkAutomationAddsNothingOnTheAudioThread (*plugin);
}
#endif

TEST_F (Vst3HostEditor, OpensAtTheDefaultAndAStoredSize)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    {
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_TRUE (window.waitUntilShown());
        EXPECT_EQ (window.editor->getWidth(), 973);
        EXPECT_EQ (window.editor->getHeight(), 480);
    }

    ComponentState state (stateOf (*plugin));
    ASSERT_NE (state.processorXml, nullptr);
    auto xml = *state.processorXml;
    xml.getChildByName ("otherState")->setAttribute ("wnd.x", 1200);
    xml.getChildByName ("otherState")->setAttribute ("wnd.y", 700);
    const auto hostState = state.withProcessorXml (xml);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitUntilShown());
    EXPECT_EQ (window.editor->getWidth(), 1200);
    EXPECT_EQ (window.editor->getHeight(), 700);

    // The host's scale reaches the plug-in, which asks for a window twice the size.
    window.editor->setScaleFactor (2.0f);
    EXPECT_TRUE (pumpUntil ([&] { return window.editor->getWidth() == 2400 && window.editor->getHeight() == 1400; }))
        << window.editor->getWidth() << " x " << window.editor->getHeight();
}

TEST_F (Vst3HostEditor, KnobGesturesReachTheHost)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* drive = findParameter (*plugin, "Drive");
    ASSERT_NE (drive, nullptr);
    const auto driveIndex = drive->getParameterIndex();

    GestureRecorder gestures;
    plugin->addListener (&gestures);
    {
        HostWindow window (*plugin);
        ASSERT_TRUE (window.waitUntilShown());

        // A fresh editor is 973 wide with the front panel centred under the 30-pixel toolbar: the
        // panel's left edge is at 60, the drive knob at (54, 70) on it, 74 wide, its dial 85 high.
        const juce::Point<int> knob (60 + 54 + 37, 30 + 70 + 42);
        const auto topLevel = (std::uintptr_t) window.editor->getPeer()->getNativeHandle();
        ASSERT_TRUE (fakepointer::dragInEmbeddedWindow (topLevel, knob.x, knob.y, knob.x, knob.y - 40));
        EXPECT_TRUE (pumpUntil ([&] { return gestures.ends[driveIndex] > 0; }));
        EXPECT_EQ (gestures.begins[driveIndex], 1);
        EXPECT_EQ (gestures.ends[driveIndex], 1);
        EXPECT_GT (drive->getValue(), 0.55f) << "dragging up turns the knob up";
        EXPECT_EQ (gestures.begins.size(), 1u) << "no other parameter moved";
    }
    plugin->removeListener (&gestures);
}

TEST_F (Vst3HostEditor, OpensAndClosesWhileAudioRuns)
{
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    {
        AudioThread audio (*plugin, 48000.0, 256);
        for (int round = 0; round < 10; ++round)
        {
            SCOPED_TRACE (round);
            HostWindow window (*plugin);
            ASSERT_TRUE (window.waitUntilShown());
            // The host resizes the window; the plug-in keeps the size for the next opening.
            window.editor->setSize (1000 + round * 10, 500 + round * 10);
            editortest::pump (50);
        }
        EXPECT_GT (audio.blocks.load(), 0);
        EXPECT_TRUE (audio.finite.load());
    }

    ComponentState state (stateOf (*plugin));
    ASSERT_NE (state.processorXml, nullptr);
    const auto* other = state.processorXml->getChildByName ("otherState");
    EXPECT_EQ (other->getIntAttribute ("wnd.x"), 1090);
    EXPECT_EQ (other->getIntAttribute ("wnd.y"), 590);
}

TEST_F (Vst3HostEditor, SeveralInstancesOpenAndCloseTheirEditorsTogetherInAnyOrder)
{
    // Two, three and four instances in one host, each playing, their editors opened together, left
    // open a random while and closed in a random order; half the time the host takes a window off the
    // screen before it deletes the editor, as hosts do. Every round must end: none may hang.
    juce::Random random;
    SCOPED_TRACE ("seed " + juce::String (random.getSeed()));

    for (const int count : { 2, 3, 4 })
    {
        SCOPED_TRACE (juce::String (count) + " instances");
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
        std::vector<std::unique_ptr<AudioThread>> audio;
        for (int i = 0; i < count; ++i)
        {
            plugins.push_back (loadPlugin (48000.0, 256));
            ASSERT_NE (plugins.back(), nullptr);
            audio.push_back (std::make_unique<AudioThread> (*plugins.back(), 48000.0, 256));
        }

        for (int round = 0; round < 20; ++round)
        {
            SCOPED_TRACE ("round " + juce::String (round));
            std::vector<std::unique_ptr<HostWindow>> windows;
            for (auto& plugin : plugins)
                windows.push_back (std::make_unique<HostWindow> (*plugin));
            for (auto& window : windows)
                ASSERT_TRUE (window->waitUntilShown());

            editortest::pump (random.nextInt (300));

            std::vector<size_t> order (windows.size());
            std::iota (order.begin(), order.end(), size_t { 0 });
            std::shuffle (order.begin(), order.end(), std::mt19937 ((unsigned) random.nextInt()));
            for (const auto index : order)
            {
                if (random.nextBool())
                    windows[index]->editor->removeFromDesktop();
                windows[index].reset();
                if (random.nextBool())
                    editortest::pump (random.nextInt (50));
            }
        }

        for (auto& thread : audio)
        {
            EXPECT_GT (thread->blocks.load(), 0);
            EXPECT_TRUE (thread->finite.load());
        }
    }
}

TEST_F (Vst3HostEditor, APresetChosenInTheEditorTravelsInTheHostStateAndComesBack)
{
    UserPresets presets;
    const juce::String alpha ("{AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA}"), bravo ("{BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB}");
    presets.add ("Alpha", alpha, 0.2f);
    presets.add ("Bravo", bravo, 0.8f);
    // At the editor's width of 973 the toolbar's "Next preset" button lies at (620, 2, 30, 26).
    const juce::Point<int> nextButton (635, 15);
    auto driveOf = [] (juce::AudioPluginInstance& plugin) { return findParameter (plugin, "Drive")->getValue(); };

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock hostState;
    {
        HostWindow window (*plugin);
        ASSERT_TRUE (window.waitUntilShown());
        ASSERT_TRUE (clickInPlugin (window, nextButton));
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (driveOf (*plugin) - 0.2f) < 1.0e-4f; }))
            << "the first preset after the default one is chosen";
        hostState = stateOf (*plugin);
    }
    ComponentState state (hostState);
    ASSERT_NE (state.processorXml, nullptr);
    EXPECT_EQ (state.processorXml->getChildByName ("otherState")->getStringAttribute ("preset_uid"), alpha);

    // A new instance given the state has the preset, and its editor knows it: the next one is Bravo.
    auto restored = loadPlugin();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (hostState.getData(), (int) hostState.getSize());
    EXPECT_NEAR (driveOf (*restored), 0.2f, 1.0e-4f);
    {
        HostWindow window (*restored);
        ASSERT_TRUE (window.waitUntilShown());
        ASSERT_TRUE (clickInPlugin (window, nextButton));
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (driveOf (*restored) - 0.8f) < 1.0e-4f; }));
    }
    ComponentState after (stateOf (*restored));
    ASSERT_NE (after.processorXml, nullptr);
    EXPECT_EQ (after.processorXml->getChildByName ("otherState")->getStringAttribute ("preset_uid"), bravo);
}

/** Not a check, run only by scripts/editor-screenshots.sh: writes into the folder FATHOMRIG_SHOTS_DIR names
    pictures of the editor as a host shows it, at the host scales 1 and 2, while audio runs: the
    editor, the editor with the main menu open, and with the preset list open. */
TEST_F (Vst3HostEditor, Screenshots)
{
    const auto* folder = std::getenv ("FATHOMRIG_SHOTS_DIR");
    ASSERT_NE (folder, nullptr) << "FATHOMRIG_SHOTS_DIR names the folder for the pictures";

    UserPresets presets;
    presets.add ("Deep Sub", "{D0000000-0000-0000-0000-000000000001}", 0.3f);
    presets.add ("Growl", "{D0000000-0000-0000-0000-000000000002}", 0.9f);
    presets.add ("Studio Clean", "{D0000000-0000-0000-0000-000000000003}", 0.1f);
    presets.add ("User/Live Tone", "{D0000000-0000-0000-0000-000000000004}", 0.6f);

    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    AudioThread audio (*plugin, 48000.0, 256);
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitUntilShown());

    for (const auto scale : { 1, 2 })
    {
        window.editor->setScaleFactor ((float) scale);
        ASSERT_TRUE (pumpUntil ([&] { return window.editor->getWidth() == 973 * scale; }));
        auto at = [scale] (int x, int y) { return juce::Point<int> (x * scale, y * scale); };
        auto shoot = [&] (const juce::String& name)
        {
            // Frames for the view to settle.
            editortest::pump (1500);
            const auto file = juce::File (folder).getChildFile ("editor-" + name + juce::String (scale) + "x.png");
            const auto crop = juce::String (window.editor->getWidth()) + "x" + juce::String (window.editor->getHeight()) + "+0+0";
            juce::ChildProcess import;
            ASSERT_TRUE (import.start (juce::StringArray { "/usr/bin/import", "-window", "root", "-crop", crop,
                                                           file.getFullPathName() }, 0));
            import.waitForProcessToFinish (30000);
            EXPECT_EQ (import.getExitCode(), 0u);
            EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        };

        shoot ("");
        // The menu button, then a click on the dimmed editor to close the menu again.
        ASSERT_TRUE (clickInPlugin (window, at (21, 15)));
        shoot ("menu-");
        ASSERT_TRUE (clickInPlugin (window, at (700, 300)));
        editortest::pump (600);
        // The preset combo, then a click beside the list to close it.
        ASSERT_TRUE (clickInPlugin (window, at (486, 15)));
        shoot ("presets-");
        ASSERT_TRUE (clickInPlugin (window, at (900, 400)));
        editortest::pump (500);
    }
}

TEST_F (Vst3HostEditor, TheSpectrumMovesAgainWhenTheHostActivatesThePlugInAgain)
{
    auto plugin = loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    HostWindow window (*plugin);
    ASSERT_TRUE (window.waitUntilShown());
    const WindowCapture capture (fakepointer::findEmbeddedWindow ((std::uintptr_t) window.editor->getPeer()->getNativeHandle()));

    // The lower part of the spectrum view in a fresh editor of 973 x 480, between the front panel
    // above it and the frequency labels below.
    auto spectrum = [&] { return capture.read (30, 330, 900, 70); };

    // The host activates the plug-in and deactivates it again, as on a change of the block size,
    // with the editor open and nothing played.
    plugin->prepareToPlay (48000.0, 256);
    plugin->releaseResources();
    // The picture once the editor has drawn it (the window is black before its first frame) and
    // it has settled.
    auto before = spectrum();
    ASSERT_TRUE (pumpUntil ([&]
    {
        editortest::pump (200);
        const auto now = spectrum();
        const auto drawn = std::count (now.begin(), now.end(), 0u) < (std::ptrdiff_t) now.size() / 2;
        const auto settled = drawn && now == before;
        before = now;
        return settled;
    }, 150));

    // Active again, with a bass line.
    AudioThread audio (*plugin, 48000.0, 256);
    auto changedPixels = [&]
    {
        const auto now = spectrum();
        size_t changed = 0;
        for (size_t i = 0; i < now.size() && i < before.size(); ++i)
            changed += now[i] != before[i] ? 1 : 0;
        return changed;
    };
    EXPECT_TRUE (pumpUntil ([&] { return changedPixels() > 1000; }, 3000)) << "the spectrum stays as it was";
    EXPECT_GT (audio.blocks.load(), 0);
}
