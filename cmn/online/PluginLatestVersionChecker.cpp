/*
 * Runs one version check at a time and hands its result to the message thread. start adds the
 * listener and starts the worker thread unless it is already running. run may first probe the
 * sites, then requestRecord fetches the record within checkTimeLimitMs and sets outcome,
 * statusCode and result. If no exit was requested, the worker then sets handOverPending and starts
 * the timer. timerCallback waits until handOverDelayMs have passed since the request finished,
 * then evaluateReply turns a record into the offer and every listener is told. showResult picks
 * the dialog from outcome and the offer, and checkForLatestUpdate shows a notice instead of
 * starting while isBusy is true.
 */
#include "PluginLatestVersionChecker.h"
#include "OnlineUtils.h"
#include "PluginLatestVersionDownloader.h"
#include "PluginLatestVersionUserDialog.h"
#include "VersionIsAppOfDateDialog.h"
#include "WebRequest.h"

#include <cstring>
#include <optional>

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

/** Three numbers joined by ".": each part starts with digits, and what follows them in a part is not
    read. None for any other text. */
std::optional<VersionNumber> parseVersionText (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ".", "");
    if (parts.size() != 3)
        return std::nullopt;
    // Only the first non-blank character of each part is tested, so "2.10.3-rc" passes and gives
    // 2, 10, 3, while a part with no leading digit, an empty one included, is refused.
    for (const auto& part : parts)
        if (! juce::CharacterFunctions::isDigit (part.trimStart()[0]))
            return std::nullopt;
    return VersionNumber { PluginVersion::parseLeadingInt (parts[0]), PluginVersion::parseLeadingInt (parts[1]),
                           PluginVersion::parseLeadingInt (parts[2]) };
}

/** A value of the reply as JSON, shortened to fit a notice. */
juce::String shortJson (const juce::var& value)
{
    // The text is printed on one line; anything over 40 characters keeps its first 37 and gains
    // "...", so the result is at most 40 long.
    const auto text = juce::JSON::toString (value, true);
    return text.length() <= 40 ? text : text.substring (0, 37) + "...";
}
} // namespace

// latestVersion starts as the running version and stays so until a reply names another.
PluginLatestVersionChecker::PluginLatestVersionChecker (const juce::String& url, const OnlineConfig& configToUse)
    : juce::Thread ("VersionCheker"),
      updateUrl (url),
      config (configToUse),
      latestVersion (PluginVersion::getCurrent().getNumber())
{
}

PluginLatestVersionChecker::~PluginLatestVersionChecker()
{
    // The exit request cancels the request in flight, so this returns without waiting for the server.
    stopThread (20000);
    // The timer is stopped after the thread, because the thread may start it as it ends; the
    // downloader goes next, which stops its own thread before the other members are destroyed.
    stopTimer();
    downloader.reset();
}

std::unique_ptr<PluginLatestVersionChecker> PluginLatestVersionChecker::createForApp (const juce::String& id)
{
    // One configuration gives both the address and the checker's settings; setting appId makes
    // start re-read them at each check.
    const auto config = OnlineConfig::load();
    auto checker = std::make_unique<PluginLatestVersionChecker> (makeUpdateUrl (config.updateRoot, id), config);
    checker->appId = id;
    return checker;
}

juce::String PluginLatestVersionChecker::makeUpdateUrl (const juce::String& updateRoot, const juce::String& appId)
{
    // A root "R/" and the id "My Synth" give "R/My_Synth.json"; no slash is added, so the root
    // must end with one.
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
    // On any other system the key is the system name JUCE reports.
    return juce::SystemStats::getOperatingSystemName();
#endif
}

void PluginLatestVersionChecker::check (Listener* listener)
{
    start (listener, false);
}

void PluginLatestVersionChecker::start (Listener* listener, bool probeFirst)
{
    // ListenerList::add ignores a listener already present, so repeated checks never call one
    // twice; a call while the worker runs only adds the listener, which that running check's
    // hand-over then tells.
    listeners.add (listener);
    if (isThreadRunning())
        return;
    if (appId.isNotEmpty())
    {
        // Re-read only while no worker runs, so run never sees the address or the config change
        // during a check.
        config = OnlineConfig::load();
        updateUrl = makeUpdateUrl (config.updateRoot, appId);
    }
    probeBeforeRequest = probeFirst;
    startThread();
}

bool PluginLatestVersionChecker::isBusy() const
{
    // Stays true after the thread ends until timerCallback has handed over, so no second check
    // starts in that gap.
    return isThreadRunning() || handOverPending;
}

void PluginLatestVersionChecker::checkForLatestUpdate (juce::Component& editor, Listener& listener)
{
    if (isBusy())
        VersionIsAppOfDateDialog::show (&editor, stillCheckingText);
    else
        start (&listener, true);
}

void PluginLatestVersionChecker::showResult (juce::Component& editor, const juce::String& shownAppId)
{
    // Failures are tested first, so an offer left from an earlier reply is not shown after a
    // failed check.
    if (outcome == Outcome::noInternet)
        VersionIsAppOfDateDialog::show (&editor, noInternetText);
    else if (outcome == Outcome::failed)
        VersionIsAppOfDateDialog::show (&editor, "The check for the latest version of \"" + shownAppId
                                                     + "\" could not be completed: " + failureReason + ".");
    else if (done && updateAvailable)
        PluginLatestVersionUserDialog::show (this, latestVersion, shownAppId, releaseNotes);
    else
        VersionIsAppOfDateDialog::show (&editor, juce::String ("The current version of \"_APP_\" is up to date.")
                                                     .replace ("_APP_", shownAppId));
}

juce::var PluginLatestVersionChecker::parseReply (const juce::MemoryBlock& body)
{
    // Editors on some systems start UTF-8 files with a byte order mark.
    static const char byteOrderMark[] = "\xef\xbb\xbf";
    // A body of three bytes or more that starts with the mark is parsed from its fourth byte;
    // anything else goes to the parser unchanged.
    if (body.getSize() >= 3 && std::memcmp (body.getData(), byteOrderMark, 3) == 0)
        return WebRequest::parseJsonReply (juce::MemoryBlock (static_cast<const char*> (body.getData()) + 3, body.getSize() - 3),
                                           maxReplyNesting);
    return WebRequest::parseJsonReply (body, maxReplyNesting);
}

void PluginLatestVersionChecker::run()
{
    // Everything the message thread reads is reset first, so no value of the previous check mixes
    // with this one.
    done = false;
    statusCode = 0;
    outcome = Outcome::completed;
    failureReason.clear();
    result = juce::var();
    const auto startMs = juce::Time::getMillisecondCounter();
    // Time left is measured from this start, so it keeps shrinking through the probe and the
    // request: with the 30000 ms limit and a 4000 ms probe, the request gets 26000 ms.
    const auto timeLeftMs = [this, startMs] { return checkTimeLimitMs - (int) (juce::Time::getMillisecondCounter() - startMs); };

    // On this thread, so that a site answering slowly never holds up the editor.
    if (probeBeforeRequest && ! OnlineUtils::isInternetAvailable (config.probeSites, this, timeLeftMs(), probeTimeoutMs))
        outcome = Outcome::noInternet;
    else
        requestRecord (timeLeftMs());

    // After an exit request the worker leaves without a hand-over, so no listener is called.
    if (threadShouldExit())
        return;
    // libcurl's clock and ours may round a few milliseconds apart.
    constexpr int clockSlackMs = 20;
    // Any outcome other than completed that ends within 20 ms of the limit, noInternet included,
    // is reported as the limit running out: 30000 ms reads "30 seconds", and 400 ms rounds up to
    // "1 second".
    if (outcome != Outcome::completed && timeLeftMs() <= clockSlackMs)
    {
        outcome = Outcome::failed;
        const auto seconds = juce::jmax (1, juce::roundToInt (checkTimeLimitMs / 1000.0));
        failureReason = "no answer came within " + juce::String (seconds) + (seconds == 1 ? " second" : " seconds");
    }
    done = true;
    if (! threadShouldExit())
    {
        // timerCallback measures the delay from this moment, not from when the timer started.
        requestFinishedMs = juce::Time::getMillisecondCounterHiRes();
        handOverPending = true;
        startTimer (handOverDelayMs);
    }
}

void PluginLatestVersionChecker::requestRecord (int timeLeftMs)
{
    const auto fail = [this] (const juce::String& reason)
    {
        outcome = Outcome::failed;
        failureReason = reason;
    };
    // An empty reason here is replaced in run, since with no time left the slack test there always
    // holds.
    if (timeLeftMs <= 0)
        return fail ({});

    WebRequest request (this, config.allowsLoopbackHttp());
    request.setTotalTimeLimit (timeLeftMs);
    const auto opened = request.open (updateUrl, requestTimeoutMs, 0);
    // The status code is kept even when the request failed.
    statusCode = request.getStatusCode();
    if (! opened || statusCode != 200)
        return fail (request.describeFailure ("the update server"));

    juce::MemoryBlock body;
    juce::MemoryOutputStream out (body, false);
    // A chunk that would take the body past maxReplyBytes is refused: 65000 bytes held plus a
    // 1000-byte chunk exceed 65536, so the read ends as refused.
    const auto read = request.readBody ([&out] (const char* data, int size)
                                        { return out.getDataSize() + (size_t) size <= (size_t) maxReplyBytes && out.write (data, (size_t) size); });
    out.flush();
    // A reply cut short or too long counts as one that does not parse.
    result = read == WebRequest::BodyResult::complete ? parseReply (body) : juce::var();
    // A refused or broken read is named before the parse result is looked at; a record must be an
    // object with an object member under the system key.
    if (read == WebRequest::BodyResult::refused)
        fail ("the reply is larger than " + juce::String (maxReplyBytes / 1024) + " KB");
    else if (read != WebRequest::BodyResult::complete)
        fail ("the reply broke off before its end");
    else if (! result.isObject())
        fail ("the reply is not a valid version record");
    else if (! result.getProperty (juce::Identifier (getOperatingSystemKey()), {}).isObject())
        fail ("the reply holds no version for " + getOperatingSystemKey());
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
    // Cleared before the listeners run, so isBusy is false for a listener that starts another
    // check.
    handOverPending = false;
    // A version record replaces or clears the offer, also one that names no version for this system.
    if (done && result.isObject())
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

    // A reply without this entry has already failed the check on the worker.
    const auto entry = result.getProperty (juce::Identifier (getOperatingSystemKey()), {});
    if (! entry.isObject())
        return;
    const auto field = [&entry] (const char* name) { return entry.getProperty (name, {}).toString(); };
    const auto invalid = [this] (const juce::String& why)
    {
        outcome = Outcome::failed;
        failureReason = "the reply's version record is not valid: " + why;
    };

    const auto versionValue = entry.getProperty ("version", {});
    const auto version = versionValue.isString() ? parseVersionText (versionValue.toString()) : std::nullopt;
    // A number such as 1.2 instead of a string gets the "is not three numbers" text with its JSON;
    // a missing member is void and gets the shorter text. Either way the offer was already cleared
    // above.
    if (! version.has_value())
        return invalid (versionValue.isVoid() ? juce::String ("it has no \"version\"")
                                              : "its \"version\" " + shortJson (versionValue) + " is not three numbers joined by \".\"");
    // An equal or older version still becomes latestVersion but leaves updateAvailable false.
    const auto isNewer = *version > PluginVersion::getCurrent().getNumber();
    const auto url = field ("url");
    if (isNewer && url.isEmpty())
        return invalid ("it offers version " + version->toString() + " but no address (\"url\") to download it from");

    latestVersion = *version;
    if (isNewer)
    {
        updateAvailable = true;
        newVersion = latestVersion;
        newVersionUrl = url;
        releaseNotes = field ("notes");
        // A missing or non-numeric size reads as 0, which the downloader treats as no announced
        // size.
        newVersionSize = field ("size").getLargeIntValue();
        newVersionSignature = field ("signature");
    }
}

} // namespace cmn
