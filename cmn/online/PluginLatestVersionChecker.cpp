#include "PluginLatestVersionChecker.h"
#include "OnlineUtils.h"
#include "PluginLatestVersionDownloader.h"
#include "PluginLatestVersionUserDialog.h"
#include "VersionIsAppOfDateDialog.h"
#include "WebRequest.h"

namespace cmn
{

namespace
{
constexpr const char* noInternetText =
    "No internet sites seem to be accessible from your computer. Before trying again, please check that your "
    "network is working correctly, and make sure that any firewall/security software installed on your machine "
    "isn't blocking your web connection.";
constexpr const char* stillCheckingText =
    "The check for the latest version is still running. Its result will be shown as soon as it is done.";
} // namespace

PluginLatestVersionChecker::PluginLatestVersionChecker (const juce::String& url, const OnlineConfig& configToUse)
    : juce::Thread ("VersionCheker"),
      updateUrl (url),
      latestVersion (PluginVersion::getCurrent().getNumber()),
      config (configToUse)
{
}

PluginLatestVersionChecker::~PluginLatestVersionChecker()
{
    // The exit request cancels the request in flight, so this returns without waiting for the server.
    stopThread (20000);
    stopTimer();
    downloader.reset();
}

std::unique_ptr<PluginLatestVersionChecker> PluginLatestVersionChecker::createForApp (const juce::String& appId)
{
    const auto config = OnlineConfig::load();
    return std::make_unique<PluginLatestVersionChecker> (makeUpdateUrl (config.updateRoot, appId), config);
}

juce::String PluginLatestVersionChecker::makeUpdateUrl (const juce::String& updateRoot, const juce::String& appId)
{
    return updateRoot + appId.replaceCharacter (' ', '_') + ".json";
}

juce::String PluginLatestVersionChecker::getOperatingSystemKey()
{
#if JUCE_MAC
    return "OSX";
#elif JUCE_WINDOWS
    return "Windows";
#elif JUCE_LINUX
    return "Linux";
#else
    return juce::SystemStats::getOperatingSystemName();
#endif
}

void PluginLatestVersionChecker::check (Listener* listener)
{
    listeners.add (listener);
    if (! isThreadRunning())
        startThread();
}

bool PluginLatestVersionChecker::isBusy() const
{
    return isThreadRunning() || handOverPending;
}

void PluginLatestVersionChecker::checkForLatestUpdate (juce::Component& editor, Listener& listener)
{
    if (! OnlineUtils::isInternetAvailable (config.probeSites))
        VersionIsAppOfDateDialog::show (&editor, noInternetText);
    else if (isBusy())
        VersionIsAppOfDateDialog::show (&editor, stillCheckingText);
    else
        check (&listener);
}

void PluginLatestVersionChecker::showResult (juce::Component& editor, const juce::String& appId)
{
    if (done && updateAvailable)
        PluginLatestVersionUserDialog::show (this, latestVersion, appId, releaseNotes);
    else
        VersionIsAppOfDateDialog::show (&editor, juce::String ("The current version of \"_APP_\" is up to date.")
                                                     .replace ("_APP_", appId));
}

juce::var PluginLatestVersionChecker::parseReply (const juce::MemoryBlock& body)
{
    return WebRequest::parseJsonReply (body, maxReplyNesting);
}

void PluginLatestVersionChecker::run()
{
    done = false;
    WebRequest request (this, config.allowsLoopbackHttp());
    request.setTotalTimeLimit (requestTimeLimitMs);
    juce::MemoryBlock body;
    const auto bodyIsWhole = request.fetch (updateUrl, requestTimeoutMs, 0, (size_t) maxReplyBytes, body);
    statusCode = request.getStatusCode();

    if (threadShouldExit())
        return;
    // A reply cut short or too long counts as one that does not parse.
    if (statusCode == 200)
        result = bodyIsWhole ? parseReply (body) : juce::var();
    done = true;
    if (! threadShouldExit())
    {
        requestFinishedMs = juce::Time::getMillisecondCounterHiRes();
        handOverPending = true;
        startTimer (handOverDelayMs);
    }
}

void PluginLatestVersionChecker::timerCallback()
{
    // JUCE's timer may count time from before it was started, so its first call can come early.
    const auto remainingMs = handOverDelayMs - (juce::Time::getMillisecondCounterHiRes() - requestFinishedMs);
    if (remainingMs > 0)
    {
        startTimer ((int) std::ceil (remainingMs));
        return;
    }
    stopTimer();
    handOverPending = false;
    if (done && result.isObject() && statusCode == 200)
        evaluateReply();
    // GCC 12 takes JUCE's iterator bookkeeping for a dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([this] (Listener& l) { l.versionCheckFinished (*this); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void PluginLatestVersionChecker::evaluateReply()
{
    // Each reply replaces the whole offer: nothing of an earlier reply may pair with this one's version.
    updateAvailable = false;
    newVersion = {};
    newVersionUrl = releaseNotes = newVersionSignature = {};
    newVersionSize = 0;

    const auto entry = result.getProperty (juce::Identifier (getOperatingSystemKey()), {});
    if (! entry.isObject())
        return;
    const auto field = [&entry] (const char* name) { return entry.getProperty (name, {}).toString(); };
    const auto version = field ("version"), url = field ("url");
    if (version.isEmpty() || url.isEmpty())
        return;

    const auto parts = juce::StringArray::fromTokens (version, ".", "");
    if (parts.size() != 3)
        return;
    latestVersion = { PluginVersion::parseLeadingInt (parts[0]), PluginVersion::parseLeadingInt (parts[1]),
                      PluginVersion::parseLeadingInt (parts[2]) };
    if (latestVersion > PluginVersion::getCurrent().getNumber())
    {
        updateAvailable = true;
        newVersion = latestVersion;
        newVersionUrl = url;
        releaseNotes = field ("notes");
        newVersionSize = field ("size").getLargeIntValue();
        newVersionSignature = field ("signature");
    }
}

} // namespace cmn
