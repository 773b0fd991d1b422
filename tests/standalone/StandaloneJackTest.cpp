// The built standalone program on a JACK server of the test's own (the dummy driver): a bass line
// played into its inputs comes out as the plug-in renders it offline.
#include "ProgramRun.h"

#include "cmn/processor/PluginProcessor.h"

#include <jack/jack.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

using namespace standalone_test;

namespace
{
constexpr int sampleRate = 48000, blockSize = 256;
constexpr const char* program = "Korvane-Fathomrig";

/** Two bars of a plucked bass line: each note an attack and an exponential decay over a few
    harmonics, with rests between notes. */
std::vector<float> makeBassLine()
{
    const double notes[] = { 41.2, 41.2, 49.0, 55.0, 41.2, 61.7, 55.0, 49.0 };
    const auto noteLength = sampleRate / 4;
    std::vector<float> line;
    for (const auto frequency : notes)
    {
        for (int i = 0; i < noteLength; ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto envelope = i < noteLength * 7 / 8 ? std::exp (-4.0 * t) * std::min (1.0, i / 48.0) : 0.0;
            double v = 0.0;
            for (int h = 1; h <= 5; ++h)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * frequency * h * t) / (h * h);
            line.push_back ((float) (0.4 * envelope * v));
        }
    }
    return line;
}

/** The processor's state with the amplifier turned away from its defaults, without the other
    state that the program adds when it saves. */
juce::MemoryBlock makeState()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto& parameters = dynamic_cast<cmn::PluginProcessor&> (*processor).parameters;
    for (const auto& [id, value] : { std::pair { "drive", 70.0f }, { "bass", 65.0f }, { "treble", 40.0f },
                                     { "presence", 30.0f }, { "level", 60.0f } })
    {
        auto* parameter = parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    juce::MemoryBlock full, params;
    processor->getStateInformation (full);
    auto xml = juce::AudioProcessor::getXmlFromBinary (full.getData(), (int) full.getSize());
    xml->removeChildElement (xml->getChildByName ("otherState"), true);
    juce::AudioProcessor::copyXmlToBinary (*xml, params);
    return params;
}

/** The plug-in's offline render of the line after a second of silence, in the server's blocks. */
std::vector<float> renderOffline (const juce::MemoryBlock& state, const std::vector<float>& line)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->setStateInformation (state.getData(), (int) state.getSize());
    processor->prepareToPlay (sampleRate, blockSize);

    std::vector<float> input (sampleRate, 0.0f), output;
    input.insert (input.end(), line.begin(), line.end());
    input.resize ((input.size() / blockSize + 1) * blockSize, 0.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, blockSize);
        processor->processBlock (buffer, midi);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    processor->releaseResources();
    return { output.begin() + sampleRate, output.end() };
}

double rms (const float* data, size_t count)
{
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += (double) data[i] * data[i];
    return count > 0 ? std::sqrt (sum / (double) count) : 0.0;
}

/** A JACK client of the test: plays the line into its outputs and records its inputs, from the
    same cycle on. */
class TestClient
{
public:
    TestClient (const std::string& server, const std::vector<float>& lineToPlay, size_t framesToRecord)
        : line (lineToPlay), recorded (framesToRecord, 0.0f)
    {
        jack_status_t status {};
        client = jack_client_open ("fr-test-client", (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                   server.c_str());
        if (client == nullptr)
            return;
        for (int c = 0; c < 2; ++c)
        {
            const auto n = std::to_string (c + 1);
            outputs[c] = jack_port_register (client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            inputs[c] = jack_port_register (client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        jack_set_process_callback (client, [] (jack_nframes_t n, void* self) { return static_cast<TestClient*> (self)->process (n); }, this);
        jack_set_xrun_callback (client, [] (void* self) { ++static_cast<TestClient*> (self)->xruns; return 0; }, this);
        jack_set_freewheel_callback (client, [] (int on, void* self) { static_cast<TestClient*> (self)->freewheeling = on != 0; }, this);
        jack_activate (client);
    }
    ~TestClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    jack_client_t* get() const noexcept { return client; }
    int getCycles() const noexcept { return cycles.load(); }
    bool isDone() const noexcept { return recordedFrames.load() == recorded.size(); }
    void start() { running = true; }
    /** Plays a low constant level while on, and notes whether anything comes back. */
    void setProbing (bool on)
    {
        probeHeard = false;
        probing = on;
    }
    bool hasHeardTheProbe() const noexcept { return probeHeard.load(); }
    const std::vector<float>& getRecording() const noexcept { return recorded; }
    int getXruns() const noexcept { return xruns.load(); }
    /** Asks the server to run the graph as fast as its clients finish, waiting for each of them
        however long it takes, instead of at the pace of its clock. */
    bool setFreewheel (bool on) { return jack_set_freewheel (client, on ? 1 : 0) == 0; }
    bool isFreewheeling() const noexcept { return freewheeling.load(); }

    bool connect (const std::string& from, const std::string& to) { return jack_connect (client, from.c_str(), to.c_str()) == 0; }

private:
    int process (jack_nframes_t n)
    {
        auto* out0 = static_cast<float*> (jack_port_get_buffer (outputs[0], n));
        auto* out1 = static_cast<float*> (jack_port_get_buffer (outputs[1], n));
        const auto* in0 = static_cast<const float*> (jack_port_get_buffer (inputs[0], n));
        const auto go = running.load();
        const auto probe = probing.load();
        auto done = recordedFrames.load();
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            // The probe is a quiet square wave, which no filter of the amplifier takes away.
            const auto probeLevel = (probeSamples++ / 64) % 2 == 0 ? 0.01f : -0.01f;
            out0[i] = out1[i] = go && played < line.size() ? line[played++] : (probe ? probeLevel : 0.0f);
            if (go && done < recorded.size())
                recorded[done++] = in0[i];
            if (probe && std::abs (in0[i]) > 1.0e-4f)
                probeHeard = true;
        }
        recordedFrames = done;
        ++cycles;
        return 0;
    }

    const std::vector<float> line;
    std::vector<float> recorded;
    jack_client_t* client = nullptr;
    jack_port_t* outputs[2] {};
    jack_port_t* inputs[2] {};
    std::atomic<bool> running { false }, freewheeling { false }, probing { false }, probeHeard { false };
    size_t played = 0, probeSamples = 0;
    std::atomic<size_t> recordedFrames { 0 };
    std::atomic<int> cycles { 0 }, xruns { 0 };
};

/** Whether the program has opened the server as its device: its ports exist and it has
    connected them to the server's own, input and output. */
bool programHasOpenedTheServer (jack_client_t* client)
{
    const auto* input = jack_port_by_name (client, (std::string (program) + ":in_1").c_str());
    const auto* output = jack_port_by_name (client, (std::string (program) + ":out_1").c_str());
    return input != nullptr && jack_port_connected_to (input, "system:capture_1") && output != nullptr
        && jack_port_connected_to (output, "system:playback_1");
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (condition())
            return true;
        juce::Thread::sleep (20);
    }
    return condition();
}
/** A JACK server of the test's own, with the dummy driver, stopped by its process id. */
struct StandaloneOnJack : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display";
        const juce::File jackd ("/usr/bin/jackd");
        if (! jackd.existsAsFile())
            GTEST_SKIP() << "jackd is not installed (Debian package jackd2): the program was not tried on JACK";

        // The test's clients try the server until it is up; libjack would report every try.
        jack_set_error_function ([] (const char*) {});
        jack_set_info_function ([] (const char*) {});

        startServer();
    }

    void startServer (int rate = sampleRate, int period = blockSize)
    {
        // Synchronous mode: a cycle's output is that cycle's processing. Its wait for the clients
        // still has a time limit: the comparison freewheels.
        jackServer = std::make_unique<ChildProcess> (
            juce::StringArray { "/usr/bin/jackd", "-n", server, "-S", "-r", "-d", "dummy", "-r",
                                juce::String (rate), "-p", juce::String (period) },
            std::map<std::string, std::string>(), folders.root.getChildFile ("jackd.log"));
        ASSERT_TRUE (jackServer->started());
    }

    void TearDown() override
    {
        client = nullptr;
        if (jackServer != nullptr)
        {
            jackServer->signal (SIGTERM);
            EXPECT_EQ (jackServer->waitForExit (30000), 0) << log ("jackd.log");
        }
    }

    /** Opens the test's client once the server is up. */
    void connectClient (const std::vector<float>& line, size_t framesToRecord)
    {
        ASSERT_TRUE (waitFor ([&] {
            client = std::make_unique<TestClient> (server, line, framesToRecord);
            return client->get() != nullptr || ! jackServer->isRunning();
        }, 20000) && client->get() != nullptr) << log ("jackd.log");
    }

    /** Starts the program and waits until it has opened the server as its device. */
    void startStandalone()
    {
        standalone = startProgram (folders, server);
        ASSERT_TRUE (waitFor ([&] { return programHasOpenedTheServer (client->get()) || ! standalone->isRunning(); },
                              60000)
                     && standalone->isRunning()) << log ("program.log");
    }

    /** Stops the server by its process id while the program runs on it: SIGTERM lets it say
        goodbye to its clients, SIGKILL does not. */
    void stopServer (int signalNumber = SIGTERM)
    {
        client = nullptr;
        jackServer->signal (signalNumber);
        const auto code = jackServer->waitForExit (30000);
        ASSERT_FALSE (jackServer->isRunning());
        if (signalNumber == SIGTERM)
        {
            ASSERT_EQ (code, 0) << log ("jackd.log");
        }
        ASSERT_TRUE (standalone->isRunning()) << log ("program.log");
    }

    /** The device setup a user picked earlier, with input muting off, and a sound of their own
        when one is given. */
    void storeSettings (const juce::MemoryBlock* state = nullptr)
    {
        auto settings = folders.openSettings();
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", "system");
        setup.setAttribute ("audioInputDeviceName", "system");
        settings->setValue ("audioSetup", &setup);
        settings->setValue ("shouldMuteInput", false);
        if (state != nullptr)
            settings->setValue ("filterState", state->toBase64Encoding());
        ASSERT_TRUE (settings->save());
    }

    /** Routes the test's client through the program, instead of the server's own ports, and waits
        until the client hears its probe come out. */
    void waitForSoundThroughTheProgram()
    {
        const std::string self = "fr-test-client:";
        // Connected before the server's capture is taken away: the program uses only the ports it
        // sees connected, and learns of a change on its message thread, which a busy machine can
        // hold up for longer than a line lasts. So its ports never go unconnected.
        for (const auto* n : { "1", "2" })
        {
            ASSERT_TRUE (client->connect (self + "out_" + n, std::string (program) + ":in_" + n));
            ASSERT_TRUE (client->connect (std::string (program) + ":out_" + n, self + "in_" + n));
            jack_disconnect (client->get(), (std::string ("system:capture_") + n).c_str(),
                             (std::string (program) + ":in_" + n).c_str());
        }
        // The program's ports may show before it processes, and it takes up new connections on its
        // message thread: sound counts only once it went through.
        client->setProbing (true);
        ASSERT_TRUE (waitFor ([&] { return client->hasHeardTheProbe(); }, 120000)) << "nothing comes out of the program";
        client->setProbing (false);
    }

    std::string log (const char* name) const { return folders.root.getChildFile (name).loadFileAsString().toStdString(); }

    ScratchFolders folders;
    const std::string server = "fr-standalone-" + std::to_string (getpid());
    std::unique_ptr<ChildProcess> jackServer, standalone;
    std::unique_ptr<TestClient> client;
};
} // namespace

TEST_F (StandaloneOnJack, PlaysABassLineAsThePluginRendersItAndKeepsItsSetup)
{
    const auto line = makeBassLine();
    connectClient (line, line.size() + sampleRate / 2);
    ASSERT_FALSE (HasFatalFailure());

    const auto state = makeState();
    storeSettings (&state);
    ASSERT_FALSE (HasFatalFailure());
    startStandalone();
    ASSERT_FALSE (HasFatalFailure());
    // The line starts only once sound goes through the program.
    waitForSoundThroughTheProgram();
    ASSERT_FALSE (HasFatalFailure());
    // Let the program settle on silence, as the offline render does.
    const auto cyclesBefore = client->getCycles();
    ASSERT_TRUE (waitFor ([&] { return client->getCycles() > cyclesBefore + 2 * sampleRate / blockSize; }, 60000));

    // In real time a busy machine makes the server skip cycles that a client did not finish in
    // time; freewheeling, every cycle waits for every client, so the whole line goes through.
    ASSERT_TRUE (client->setFreewheel (true));
    ASSERT_TRUE (waitFor ([&] { return client->isFreewheeling(); }, 20000));
    client->start();
    ASSERT_TRUE (waitFor ([&] { return client->isDone(); }, 120000)) << "the server stopped running its clients";
    EXPECT_TRUE (client->setFreewheel (false));
    const auto& recording = client->getRecording();
    const auto expected = renderOffline (state, line);

    // The program's output lags the test's playing by whole server cycles.
    size_t lag = 0;
    double best = -1.0;
    for (size_t candidate = 0; candidate <= (size_t) sampleRate / 4; ++candidate)
    {
        double sum = 0.0;
        for (size_t i = 0; i < (size_t) sampleRate / 2; ++i)
            sum += (double) recording[i + candidate] * expected[i];
        if (sum > best)
            best = sum, lag = candidate;
    }
    const auto* played = recording.data() + lag;
    const auto length = line.size();
    ASSERT_LE (lag + length, recording.size());
    const auto expectedLevel = rms (expected.data(), length);
    ASSERT_GT (expectedLevel, 0.01);
    EXPECT_NEAR (20.0 * std::log10 (rms (played, length) / expectedLevel), 0.0, 0.1)
        << "xruns: " << client->getXruns();

    // No dropouts: every block of the line is there, as loud as rendered, and nothing else.
    int blocksChecked = 0;
    for (size_t start = 0; start + blockSize <= length; start += blockSize)
    {
        const auto want = rms (expected.data() + start, blockSize);
        const auto got = rms (played + start, blockSize);
        if (want > 1.0e-3)
        {
            ++blocksChecked;
            EXPECT_NEAR (20.0 * std::log10 (got / want), 0.0, 0.5) << "block at " << start;
        }
    }
    EXPECT_GT (blocksChecked, (int) (length / blockSize) / 2);
    std::vector<float> residual (length);
    for (size_t i = 0; i < length; ++i)
        residual[i] = played[i] - expected[i];
    EXPECT_LT (rms (residual.data(), length), expectedLevel * 0.01);

    // Ends cleanly on SIGTERM, with the device setup, the muting and the sound kept.
    standalone->signal (SIGTERM);
    EXPECT_EQ (standalone->waitForExit (30000), 0) << log ("program.log");
    const auto settings = folders.openSettings();
    const auto setup = settings->getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (settings->getValue ("shouldMuteInput"), "0");
    const auto saved = cmn::StndlPluginHolder::decodeState (settings->getValue ("filterState"));
    ASSERT_TRUE (saved.has_value());
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved->getData(), (int) saved->getSize());
    ASSERT_NE (savedXml, nullptr);
    // Written again on the way out: the program adds the other state the test left out.
    EXPECT_NE (savedXml->getChildByName ("otherState"), nullptr);
    const auto* drive = savedXml->getChildByName ("params")->getChildByAttribute ("id", "drive");
    ASSERT_NE (drive, nullptr);
    EXPECT_EQ (drive->getDoubleAttribute ("value"), 70.0);
}

TEST_F (StandaloneOnJack, AFirstStartUsesTheRunningServer)
{
    connectClient ({}, 0);
    ASSERT_FALSE (HasFatalFailure());
    startStandalone();
    ASSERT_FALSE (HasFatalFailure());

    standalone->signal (SIGTERM);
    EXPECT_EQ (standalone->waitForExit (30000), 0) << log ("program.log");
    const auto setup = folders.openSettings()->getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName"), "system");
}

TEST_F (StandaloneOnJack, TakesTheServerAgainWhenItComesBack)
{
    connectClient ({}, 0);
    ASSERT_FALSE (HasFatalFailure());
    startStandalone();
    ASSERT_FALSE (HasFatalFailure());

    // The server goes away under the running program...
    stopServer();
    ASSERT_FALSE (HasFatalFailure());

    // ... and the same server comes back: the program opens it again by itself.
    startServer();
    ASSERT_FALSE (HasFatalFailure());
    connectClient ({}, 0);
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_TRUE (waitFor ([&] { return programHasOpenedTheServer (client->get()) || ! standalone->isRunning(); }, 60000)
                 && standalone->isRunning()) << log ("program.log");

    standalone->signal (SIGTERM);
    EXPECT_EQ (standalone->waitForExit (30000), 0) << log ("program.log");
    const auto setup = folders.openSettings()->getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "system");
}

TEST_F (StandaloneOnJack, PlaysAgainAfterTheServerWasGoneForASecondFiveAndThirtyAtOtherRatesAndSizes)
{
    connectClient ({}, 0);
    ASSERT_FALSE (HasFatalFailure());
    storeSettings();
    ASSERT_FALSE (HasFatalFailure());
    startStandalone();
    ASSERT_FALSE (HasFatalFailure());
    waitForSoundThroughTheProgram();
    ASSERT_FALSE (HasFatalFailure());

    // The program tries again while the server is away: each gap is longer than the tries before.
    const struct
    {
        int signal, goneMs, rate, period;
    } restarts[] = { { SIGTERM, 1000, 44100, 512 }, { SIGKILL, 5000, 48000, 1024 }, { SIGTERM, 30000, 44100, 128 } };
    for (const auto& restart : restarts)
    {
        SCOPED_TRACE (testing::Message() << "signal " << restart.signal << ", gone for " << restart.goneMs
                                         << " ms, back at " << restart.rate << " Hz / " << restart.period);
        stopServer (restart.signal);
        ASSERT_FALSE (HasFatalFailure());
        juce::Thread::sleep (restart.goneMs);
        startServer (restart.rate, restart.period);
        ASSERT_FALSE (HasFatalFailure());
        connectClient ({}, 0);
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (waitFor ([&] { return programHasOpenedTheServer (client->get()) || ! standalone->isRunning(); },
                              60000)
                     && standalone->isRunning()) << log ("program.log");
        waitForSoundThroughTheProgram();
        ASSERT_FALSE (HasFatalFailure());
    }

    standalone->signal (SIGTERM);
    EXPECT_EQ (standalone->waitForExit (30000), 0) << log ("program.log");
    const auto setup = folders.openSettings()->getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getStringAttribute ("audioOutputDeviceName"), "system");
    EXPECT_EQ (setup->getStringAttribute ("audioInputDeviceName"), "system");
}
