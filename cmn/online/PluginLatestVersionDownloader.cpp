/*
 * Downloads the offered Linux package on a thread behind a progress window with a Cancel button.
 * The constructor takes from the checker the address, size, signature, key and version the thread
 * uses; run resets the result and calls download. download checks the offer, claims a private
 * folder holding a new file, streams the body into it while hashing, and verifies the signature
 * against the configured key. The Discard guard deletes the file on any failure before the body is
 * whole. threadComplete then shows the outcome unless Cancel was pressed: an install question, a
 * warning with the folder opened, or a failure notice.
 */
#include "PluginLatestVersionDownloader.h"
#include "InstallerSignature.h"
#include "PluginLatestVersionChecker.h"
#include "PluginVersion.h"
#include "WebRequest.h"
#include "cmn/editor/PluginLookAndFeel.h"
#include "cmn/platform/DesktopOpener.h"
#include "cmn/platform/FileAccess.h"
#include "cmn/platform/UserFolders.h"

namespace cmn
{

namespace
{
constexpr const char* windowTitle = "Downloading New Version";
/** An address is a single word to the alert's layout, which would run a long one past its edge:
    its middle gives way to "...". */
juce::String shortenForDisplay (const juce::String& text)
{
    // A 100-character address keeps its first 40 and last 24 characters around "...", 67 in all;
    // addresses of 67 characters or fewer stay whole.
    constexpr int head = 40, tail = 24;
    return text.length() <= head + tail + 3 ? text : text.substring (0, head) + "..." + text.substring (text.length() - tail);
}

juce::String capitalise (const juce::String& text)
{
    // Only the first character is raised, so a failure description reads as a sentence after a
    // line break.
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

const juce::String unusableKeyText ("The public key set to check the new version's signature (update_public_key) is not "
                                    "usable: it must be the base64 text of a 32-byte Ed25519 key.");

void showWarning (const juce::String& message)
{
    // There is no callback, because the alert only informs.
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (windowTitle)
                                      .withMessage (keepShortEndsWhole (message))
                                      .withButton ("OK"),
                                  nullptr);
}
} // namespace

const juce::StringArray& PluginLatestVersionDownloader::getAllowedExtensions()
{
    // download compares case-sensitively, so an address ending in ".DEB" is refused.
    static const juce::StringArray extensions { "deb", "rpm" };
    return extensions;
}

// The window has a progress bar, a Cancel button, and allows 10000 ms for the thread to stop after
// Cancel.
PluginLatestVersionDownloader::PluginLatestVersionDownloader (PluginLatestVersionChecker& owner)
    : juce::ThreadWithProgressWindow (windowTitle, true, true, 10000, "Cancel", nullptr),
      downloadUrl (juce::URL::createWithoutParsing (owner.newVersionUrl)),
      targetFolder (platform::getTemporaryFolder()),
      expectedSize (owner.newVersionSize),
      signature (owner.newVersionSignature),
      publicKey (owner.config.updatePublicKey),
      offeredVersion (owner.newVersion),
      allowLoopbackHttp (owner.config.allowsLoopbackHttp())
{
    // The bar shows activity without a fraction. Set here, as JUCE's bar reads the value on the
    // message thread without a lock.
    setProgress (-1.0);
}

PluginLatestVersionDownloader::~PluginLatestVersionDownloader()
{
    // Before the members go: the exit request cancels the transfer, so this does not wait for the server.
    stopThread (10000);
}

juce::String PluginLatestVersionDownloader::getExtensionFromAddress (const juce::String& address)
{
    // Signed download links carry a query; neither it nor a fragment is part of the file's name.
    const auto path = address.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    const auto dot = name.lastIndexOfChar ('.');
    // With no dot the default extension is used; a name whose only dot is its first character,
    // such as ".deb", still gives "deb"; "App.tar.gz" gives "gz"; and an address ending in
    // "App-1.2.deb?x=1#y" gives "deb".
    const auto suffix = dot > 0 ? name.substring (dot) : name;
    return suffix.startsWithChar ('.') ? suffix.removeCharacters (".") : juce::String (defaultExtension);
}

std::unique_ptr<platform::NewFileOutputStream>
    PluginLatestVersionDownloader::createUniqueFile (const juce::File& folder, const juce::String& baseName,
                                                     const juce::String& extension, juce::File& created, int* error)
{
    // Tries baseName.ext, then baseName_1.ext up to baseName_999.ext. It stops at the first
    // failure that is not a taken name; error holds the last failure, and nullptr is returned when
    // no file opened.
    for (int i = 0; i < 1000; ++i)
    {
        const auto file = folder.getChildFile ((i == 0 ? baseName : baseName + "_" + juce::String (i)) + "." + extension);
        auto stream = std::make_unique<platform::NewFileOutputStream> (file);
        if (stream->openedOk())
        {
            created = file;
            return stream;
        }
        if (error != nullptr)
            *error = stream->getError();
        if (! stream->nameWasTaken())
            break;
    }
    return nullptr;
}

void PluginLatestVersionDownloader::run()
{
    // The outcome starts as failed, so every early return from download counts as a failure unless
    // it sets another outcome.
    outcome = Outcome::failed;
    savedFile = juce::File();
    resultText = download();
}

juce::String PluginLatestVersionDownloader::download()
{
    setStatusMessage ("Downloading...");
    const auto& current = PluginVersion::getCurrent();
    // Tested again here, so nothing is fetched for a version at or below the running one.
    if (! (offeredVersion > current.getNumber()))
        return "The offered version " + offeredVersion.toString() + " is not newer than the running version "
               + current.versionText + ", so it was not downloaded.";
    const auto address = downloadUrl.toString (false);
    const auto shownAddress = shortenForDisplay (address);
    const auto failedText = "Failed to download from: " + shownAddress;
    if (WebRequest::hasBlankOrControlCharacter (address))
        return failedText + "\nThe address contains a blank or a control character.";
    if (! WebRequest::isAllowedAddress (address, allowLoopbackHttp))
        return failedText + "\nOnly secure (https) addresses are accepted.";
    const auto extension = getExtensionFromAddress (address);
    // The test is case-sensitive, as getAllowedExtensions notes.
    if (! getAllowedExtensions().contains (extension))
        return "The new version's file type \"" + extension
               + "\" is not a Linux package (.deb or .rpm), so it was not downloaded.";

    // Only an empty key lets a package through unchecked; one that cannot check anything stops it.
    if (publicKey.isNotEmpty() && ! InstallerSignature::isUsablePublicKey (publicKey))
        return unusableKeyText + " Nothing was downloaded.";
    // A size of 0 or less counts as none announced; only a size above sizeLimit stops the download
    // here.
    if (expectedSize > sizeLimit)
        return "The update server announced a size of " + juce::String (expectedSize) + " bytes for the new version, more than the "
               + juce::File::descriptionOfSizeInBytes (sizeLimit) + " a package may have, so it was not downloaded.";

    // Earlier downloads, installed or declined, are of no more use once a new one starts; those
    // still running, here or in another program, hold their folders.
    const auto folderPrefix = current.productName + "-update-";
    platform::removePrivateFolders (targetFolder, folderPrefix);
    // The folder stays claimed while this member lives; discardSavedFile releases it.
    folder = std::make_unique<platform::HeldPrivateFolder> (targetFolder, folderPrefix);
    auto error = folder->getError();
    // When no folder could be made, its own error is reported; createUniqueFile overwrites error
    // only when a file fails to open.
    auto file = folder->getFolder() == juce::File()
                    ? nullptr
                    : createUniqueFile (folder->getFolder(),
                                        current.productName + juce::String (current.major) + juce::String (current.minor),
                                        extension, savedFile, &error);
    if (file == nullptr)
    {
        // The folder made for this download is removed when no file could be created in it.
        folder->getFolder().deleteRecursively();
        return "Couldn't create a file to write the new version!\n" + targetFolder.getFullPathName() + ": "
               + platform::describeFileError (error, targetFolder) + ".";
    }

    // From here on the file is discarded unless the download ends whole.
    struct Discard
    {
        PluginLatestVersionDownloader& owner;
        bool keep = false;
        // This runs on every return below, so each error path deletes the folder and releases it;
        // keep is set only once the body is whole.
        ~Discard()
        {
            if (! keep)
                owner.discardSavedFile();
        }
    } discard { *this };

    // A cancelled outcome makes showOutcome show nothing.
    const auto cancelledText = [this]
    {
        outcome = Outcome::cancelled;
        return juce::String ("Canceled by user");
    };
    WebRequest request (this, allowLoopbackHttp);
    const auto responded = request.open (address, requestTimeoutMs, maxRedirects);
    if (threadShouldExit())
        return cancelledText();
    if (request.redirectWasRefused())
        return failedText + "\nIt was redirected to " + shortenForDisplay (request.getAddress()) + ", which is not secure (https).";
    if (! responded || request.getStatusCode() != 200)
        return failedText + "\n" + capitalise (request.describeFailure()) + ".";

    // Never more than announced, and never more than a package may have.
    const auto limit = expectedSize > 0 ? expectedSize : sizeLimit;
    InstallerSignature digest;
    juce::int64 received = 0;
    bool writeFailed = false, tooLong = false;
    const auto body = request.readBody ([&] (const char* data, int size)
                                        {
                                            // The chunk that would cross the limit is neither
                                            // written nor hashed, and returning false ends the
                                            // read.
                                            tooLong = received + size > limit;
                                            if (tooLong)
                                                return false;
                                            writeFailed = ! file->write (data, (size_t) size);
                                            if (writeFailed)
                                                return false;
                                            // Hashing exactly the bytes written lets the signature
                                            // be checked without reading the file back.
                                            digest.update (data, (size_t) size);
                                            received += size;
                                            setStatusMessage ("Downloading...  " + progressText (received));
                                            return true;
                                        });
    // The file is closed on every path, and a failed close counts as a failed write.
    writeFailed = ! file->close() || writeFailed;

    // Cancel is tested first, so a transfer stopped by Cancel is reported as cancelled even when
    // it also left the file short.
    if (body == WebRequest::BodyResult::cancelled || threadShouldExit())
        return cancelledText();
    if (writeFailed)
        return "Couldn't write to a new file!\n" + savedFile.getFullPathName() + ": "
               + platform::describeFileError (file->getError(), savedFile.getParentDirectory()) + ".";
    const auto downloadText = "The download from " + shownAddress;
    // Whether a size was announced tells which limit was crossed, since the limit was either that
    // size or sizeLimit.
    if (tooLong && expectedSize > 0)
        return downloadText + " was longer than the announced size of " + juce::String (expectedSize)
               + " bytes, so it was discarded.";
    if (tooLong)
        return downloadText + " was too large: more than " + juce::File::descriptionOfSizeInBytes (sizeLimit)
               + ", the most a package may have, so it was discarded.";
    // This also catches a whole body that is shorter than announced: 4000 of an announced 5000
    // bytes gives "ended early (4000 of 5000 bytes)".
    if (body != WebRequest::BodyResult::complete || (expectedSize > 0 && received != expectedSize))
        return downloadText + " ended early"
               + (expectedSize > 0 ? " (" + juce::String (received) + " of " + juce::String (expectedSize) + " bytes)" : juce::String())
               + ", so it was discarded.";

    setStatusMessage ("Downloading complete...");
    // From here the guard keeps the file, and only deletedText removes it.
    discard.keep = true;
    // The file is kept but marked unverified, which makes showOutcome open its folder and warn.
    const auto unverifiedText = [this] (const juce::String& reason)
    {
        outcome = Outcome::unverified;
        return "The new version was saved as:\n" + savedFile.getFullPathName() + "\nbut it was NOT verified: " + reason
               + "\nMake sure it comes from " + PluginVersion::getCurrent().makerName + " before you install it.";
    };
    const auto deletedText = [this] (const juce::String& reason)
    {
        discardSavedFile();
        return reason + ", so the file was deleted.";
    };
    // Without a signature the file is kept only when no key is set; with a key set it is deleted.
    if (signature.isEmpty())
        return publicKey.isEmpty() ? unverifiedText ("the update server sent no signature for it.")
                                   : deletedText ("The update server sent no signature for the new version");
    // A signature with no key to check it leaves the file unverified but kept.
    if (publicKey.isEmpty())
        return unverifiedText ("no public key is set to check its signature.");

    // verify receives the product name, the offered version and the system key along with the
    // digest of the received bytes.
    switch (digest.verify (signature, publicKey, current.productName, offeredVersion.toString(),
                           PluginLatestVersionChecker::getOperatingSystemKey()))
    {
        case InstallerSignature::Result::valid:
            outcome = Outcome::verified;
            // The text is empty on success, because showOutcome asks a question instead.
            return {};
        case InstallerSignature::Result::unusableKey:
            // The key text's final "." is dropped before ", so the file was deleted." is appended.
            return deletedText (unusableKeyText.dropLastCharacters (1));
        case InstallerSignature::Result::invalid:
            break;
    }
    // An invalid signature also deletes the file.
    return deletedText ("The downloaded file's signature does not match " + current.makerName + "'s key for "
                        + current.productName + " " + offeredVersion.toString());
}

juce::String PluginLatestVersionDownloader::progressText (juce::int64 received) const
{
    // Without an announced size, the count of bytes received is shown; 2500000 of an announced
    // 10000000 shows "25%".
    if (expectedSize < 1)
        return juce::String (received);
    return juce::String (juce::roundToInt ((float) received * 100.0f / (float) expectedSize)) + "%";
}

void PluginLatestVersionDownloader::discardSavedFile()
{
    // The whole private folder is deleted, not just the file, and the hold on it is released
    // afterwards.
    if (savedFile != juce::File())
        savedFile.getParentDirectory().deleteRecursively();
    savedFile = juce::File();
    folder.reset();
}

void PluginLatestVersionDownloader::threadComplete (bool userPressedCancel)
{
    // After Cancel nothing is shown; otherwise the outcome set on the thread decides.
    if (! userPressedCancel)
        showOutcome();
}

void PluginLatestVersionDownloader::showOutcome()
{
    switch (outcome)
    {
        case Outcome::verified:
            juce::AlertWindow::showAsync (
                juce::MessageBoxOptions()
                    .withIconType (juce::MessageBoxIconType::QuestionIcon)
                    .withTitle (windowTitle)
                    .withMessage ("The new version was downloaded and its signature verified:\n"
                                  + savedFile.getFullPathName() + "\n\nOpen it with the package installer now?")
                    .withButton ("Install")
                    .withButton ("Cancel"),
                // The package stays where it is even when the editor closed meanwhile, so OK still opens it.
                [weakThis = juce::WeakReference<PluginLatestVersionDownloader> (this), file = savedFile] (int result)
                {
                    // Install was added first and returns 1; Cancel or closing the alert returns
                    // something else.
                    if (result != 1)
                        return;
                    // The opener's exit status tells whether it found a program for the package.
                    platform::openWithDesktop (file.getFullPathName(), [weakThis, file] (bool opened)
                    {
                        if (opened)
                            return;
                        const auto text = "Couldn't start the package installer for " + file.getFullPathName() + ".";
                        // The text is stored only while the downloader still exists; the warning
                        // is shown either way.
                        if (auto* downloader = weakThis.get())
                            downloader->resultText = text;
                        showWarning (text);
                    });
                });
            break;
        case Outcome::unverified:
            // The folder holding the unverified package is opened alongside the warning.
            platform::openWithDesktop (savedFile.getParentDirectory().getFullPathName());
            showWarning (resultText);
            break;
        case Outcome::failed:
            showWarning (resultText);
            break;
        case Outcome::none:
        // A canceled download shows nothing.
        case Outcome::cancelled:
            break;
    }
}

} // namespace cmn
