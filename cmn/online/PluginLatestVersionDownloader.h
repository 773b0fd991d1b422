#pragma once

#include "PluginVersion.h"
#include "cmn/platform/PrivateFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

class PluginLatestVersionChecker;

/** Downloads the newer version's installer behind a progress window, into a private folder of
    its own that it holds while it lives (removing the folders of earlier downloads that no one
    holds), and checks it: a version newer than the running one, only https (or http to a
    loopback address, when the configuration names one) at every redirect, a Linux package type,
    the announced length within a limit, and the maker's signature of the product, version and
    system offered. While a public key is set a package without a valid signature is deleted, and
    a key that cannot be used stops the download. A verified package
    is opened with the desktop's package installer once the user agrees; with no key set one is
    kept and its folder shown, with a plain warning. Failures are shown. It takes what it needs
    from the checker when it is made and keeps no reference to it. */
class PluginLatestVersionDownloader : public juce::ThreadWithProgressWindow
{
public:
    static constexpr int requestTimeoutMs = 10000;
    static constexpr int maxRedirects = 5;
    /** The largest package downloaded: a larger announced "size" is refused, and without one the
        download stops at this length. */
    static constexpr juce::int64 maxPackageSize = (juce::int64) 2 << 30;
    static constexpr const char* defaultExtension = "deb";
    /** The package types the desktop hands to a package installer rather than running. */
    static const juce::StringArray& getAllowedExtensions();

    enum class Outcome
    {
        none,       ///< not run yet
        verified,   ///< saved, and its signature matches the maker's key
        unverified, ///< saved, but nothing vouches for its content
        failed,     ///< nothing kept; resultText says why
        cancelled   ///< the user or the closing editor stopped it; nothing kept
    };

    explicit PluginLatestVersionDownloader (PluginLatestVersionChecker& checker);
    ~PluginLatestVersionDownloader() override;

    /** The package's extension from the last part of its address's path, without query or
        fragment ("deb" when it has none). */
    static juce::String getExtensionFromAddress (const juce::String& address);
    /** Creates the first of base.ext, base_1.ext, base_2.ext... that does not exist in the folder,
        never writing through a name someone else made; null when none could be created, and
        then error (when given) holds why, as an errno value. */
    static std::unique_ptr<platform::NewFileOutputStream> createUniqueFile (const juce::File& folder,
                                                                            const juce::String& baseName,
                                                                            const juce::String& extension,
                                                                            juce::File& created, int* error = nullptr);

    void run() override;
    void threadComplete (bool userPressedCancel) override;

    /** Empty after a verified download, else what the user is told. */
    juce::String resultText;
    juce::URL downloadUrl;
    /** The folder in which each download makes its private folder: the user's temporary folder. */
    juce::File targetFolder;
    /** The largest package downloaded; maxPackageSize unless a test sets less. */
    juce::int64 sizeLimit = maxPackageSize;

    // What the last run produced.
    Outcome outcome = Outcome::none;
    juce::File savedFile;

private:
    juce::String download();
    /** The bytes so far, or their share of the announced size. */
    juce::String progressText (juce::int64 received) const;
    void discardSavedFile();
    void showOutcome();

    // Held from the download's start to this object's end, so no other download removes it.
    std::unique_ptr<platform::HeldPrivateFolder> folder;
    const juce::int64 expectedSize;
    const juce::String signature, publicKey;
    // The version of the offer accepted, as the signature must name it.
    const VersionNumber offeredVersion;
    const bool allowLoopbackHttp;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginLatestVersionDownloader)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLatestVersionDownloader)
};

} // namespace cmn
