#pragma once

#include "OnlineConfig.h"
#include "OnlineUtils.h"
#include "PluginVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>

namespace cmn
{

class PluginLatestVersionDownloader;

/** Asks the maker's server which version is current: one GET of the version record on the
    "VersionCheker" thread, then, a second after the request finished, the evaluation and the
    listeners' call on the message thread. The editor owns one checker and is its listener. */
class PluginLatestVersionChecker : public juce::Thread,
                                   public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Called on the message thread once a check has finished, whatever its outcome. */
        virtual void versionCheckFinished (PluginLatestVersionChecker& checker) = 0;
    };

    static constexpr int requestTimeoutMs = 10000;
    /** The whole check, probe, redirects and reply included, ends by then however slowly the
        network answers: a record is a few hundred bytes. */
    static constexpr int defaultCheckTimeLimitMs = 30000;
    static constexpr int handOverDelayMs = 1000;
    /** Longer replies are refused: a version record is a few hundred bytes. */
    static constexpr int maxReplyBytes = 64 * 1024;
    /** Deeper replies are refused before parsing, which recurses once per level. */
    static constexpr int maxReplyNesting = 32;

    /** updateUrl: the version record's address; config: the addresses and the key the
        command and the download use. */
    explicit PluginLatestVersionChecker (const juce::String& updateUrl, const OnlineConfig& config = OnlineConfig::load());
    ~PluginLatestVersionChecker() override;

    /** The editor's checker: the configured addresses, and the version record of the app id. */
    static std::unique_ptr<PluginLatestVersionChecker> createForApp (const juce::String& appId);

    /** The version record's address: the update root, the app id with blanks as "_", ".json". */
    static juce::String makeUpdateUrl (const juce::String& updateRoot, const juce::String& appId);
    /** The reply's member for the running system: "Linux" here. */
    static juce::String getOperatingSystemKey();

    /** Adds the listener when it is new and starts a request unless one is running. A checker made
        for an app reads the settings file again first, so every check uses its addresses as they are. */
    void check (Listener* listener);
    /** A request or its hand-over to the message thread is under way. */
    bool isBusy() const;

    /** The editor's "Check for latest update..." command: a check with the listener that first
        probes the sites on the worker thread, so the editor never waits for the network; when a
        check is under way, a notice over the editor that says so. */
    void checkForLatestUpdate (juce::Component& editor, Listener& listener);
    /** What the editor shows when a check finished: the offer of a newer version, the notice over
        the editor that appId is up to date, that no site answered, or that the check could not be
        completed and why. */
    void showResult (juce::Component& editor, const juce::String& appId);

    /** The reply's body read as JSON, after a UTF-8 byte order mark if it starts with one: void when
        it does not parse or nests too deep. */
    static juce::var parseReply (const juce::MemoryBlock& body);

    void run() override;
    void timerCallback() override;

    enum class Outcome
    {
        completed,  ///< a version record came back and was read
        noInternet, ///< no probe site answered, so the update server was not asked
        failed      ///< see failureReason
    };

    // Replaced at each check of a checker made for an app, while no check runs.
    juce::String updateUrl;
    OnlineConfig config;

    int checkTimeLimitMs = defaultCheckTimeLimitMs;
    /** How long each probe site may stay silent. */
    int probeTimeoutMs = OnlineUtils::probeTimeoutMs;
    // Written by the worker before the hand-over (the outcome also by the hand-over, for a record
    // that cannot be read) and read on the message thread after it.
    int statusCode = -1;
    juce::var result;
    bool done = false;
    Outcome outcome = Outcome::completed;
    /** Why the last check could not be completed, in words that follow "could not be completed: ". */
    juce::String failureReason;

    // Message thread only. The offer: each reply that parses replaces it whole or clears it; a
    // failed request leaves it as it was.
    std::unique_ptr<PluginLatestVersionDownloader> downloader;
    bool updateAvailable = false;
    /** The offered version, which the download's signature must name; 0.0.0 without an offer. */
    VersionNumber newVersion;
    juce::String newVersionUrl;
    juce::String releaseNotes;
    juce::int64 newVersionSize = 0;
    /** The reply's optional "signature": base64 of the maker's Ed25519 signature of the file. */
    juce::String newVersionSignature;
    VersionNumber latestVersion;
    juce::ListenerList<Listener> listeners;

private:
    void start (Listener* listener, bool probeFirst);
    /** The request for the version record, within the time left; sets the outcome. */
    void requestRecord (int timeLeftMs);
    void evaluateReply();

    // Set when the checker follows the settings file.
    juce::String appId;
    // Written only while the worker does not run.
    bool probeBeforeRequest = false;

    std::atomic<bool> handOverPending { false };
    double requestFinishedMs = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginLatestVersionChecker)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionChecker)
};

} // namespace cmn
