/*
 * Checks connectivity by opening each probe site in turn with a WebRequest, under a shared time
 * budget and redirect limit. It also passes https addresses to the desktop opener.
 */
#include "OnlineUtils.h"
#include "OnlineConfig.h"
#include "WebRequest.h"
#include "cmn/platform/DesktopOpener.h"

namespace cmn
{

bool OnlineUtils::canConnect (const juce::URL& url, juce::Thread* readingThread, int timeLimitMs, int timeoutMs)
{
    WebRequest request (readingThread, false);
    // The built-in probe sites are mostly plain http, so this request allows plain http to any
    // host.
    request.acceptPlainHttpToAnyHost();
    request.setTotalTimeLimit (timeLimitMs);
    // The last of too many redirects is no answer.
    return request.open (url.toString (true), timeoutMs, maxProbeRedirects) && request.getStatusCode() / 100 != 3;
}

bool OnlineUtils::isInternetAvailable (const juce::StringArray& sites, juce::Thread* readingThread, int timeLimitMs,
                                       int timeoutMs)
{
    const auto startMs = juce::Time::getMillisecondCounter();
    for (const auto& site : sites)
    {
        auto timeLeftMs = 0;
        // Each site gets only what is left of the overall limit. With 3000 ms, a first site that
        // fails after 2500 ms leaves 500 ms for the next. With no limit, timeLeftMs stays 0,
        // meaning no limit.
        if (timeLimitMs > 0 && (timeLeftMs = timeLimitMs - (int) (juce::Time::getMillisecondCounter() - startMs)) <= 0)
            return false;
        if (canConnect (juce::URL (site), readingThread, timeLeftMs, timeoutMs))
            return true;
    }
    // An empty site list also gives false.
    return false;
}

bool OnlineUtils::isInternetAvailable()
{
    return isInternetAvailable (OnlineConfig::load().probeSites);
}

bool OnlineUtils::openInBrowser (const juce::String& address)
{
    // Anything that is not https is refused before the desktop opener is even asked.
    return WebRequest::isHttpsAddress (address) && platform::openWithDesktop (address);
}

} // namespace cmn
