#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{

/** The reachability probe: whether this computer reaches the internet at all, so that a failing
    update check can blame the network instead of the maker's server. */
class OnlineUtils
{
public:
    virtual ~OnlineUtils() = default;

    static constexpr int probeTimeoutMs = 2000;
    static constexpr int maxProbeRedirects = 5;

    /** True when a GET of the address gives a response of any status but a redirect, following up
        to five redirects; nothing is read. False for no connection, an unknown name, the timeout or
        any other failure. readingThread: asking it to exit ends the probe at once; timeLimitMs:
        the most the probe may take, redirects included (0 for no limit); timeoutMs: how long the
        site may stay silent. Runs on libcurl's own waits, which a signal interrupting them does not
        derail. */
    static bool canConnect (const juce::URL& url, juce::Thread* readingThread = nullptr, int timeLimitMs = 0,
                            int timeoutMs = probeTimeoutMs);

    /** Tries the sites in order and stops at the first that answers, within timeLimitMs for all of
        them together (0 for no limit); the default list is the configured probe sites (OnlineConfig). */
    static bool isInternetAvailable (const juce::StringArray& sites, juce::Thread* readingThread = nullptr,
                                     int timeLimitMs = 0, int timeoutMs = probeTimeoutMs);
    static bool isInternetAvailable();

    /** Hands a web page from the maker's server or configuration to the desktop's browser, only
        when it is an https address and never through a shell. False when the address was refused
        or no browser could be started. */
    static bool openInBrowser (const juce::String& address);
};

} // namespace cmn
