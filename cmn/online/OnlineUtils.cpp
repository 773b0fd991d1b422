#include "OnlineUtils.h"
#include "OnlineConfig.h"
#include "WebRequest.h"
#include "cmn/platform/DesktopOpener.h"

namespace cmn
{

bool OnlineUtils::canConnect (const juce::URL& url)
{
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (probeTimeoutMs)
                             .withNumRedirectsToFollow (5);
    return url.createInputStream (options) != nullptr;
}

bool OnlineUtils::isInternetAvailable (const juce::StringArray& sites)
{
    for (const auto& site : sites)
        if (canConnect (juce::URL (site)))
            return true;
    return false;
}

bool OnlineUtils::isInternetAvailable()
{
    return isInternetAvailable (OnlineConfig::load().probeSites);
}

bool OnlineUtils::openInBrowser (const juce::String& address)
{
    return WebRequest::isHttpsAddress (address) && platform::openWithDesktop (address);
}

} // namespace cmn
