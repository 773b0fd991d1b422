/*
 * Tests the update package downloader end to end against a loopback HTTP server and self-signed
 * TLS servers. DownloadFixture serves a repeatable 300000-byte payload, signs it with a test key,
 * runs one download on the downloader's own thread and waits for it to end, so each test reads
 * outcome, resultText and savedFile only after the work is done. Table-driven tests map an
 * address, an announced size, a signature and a public key to an outcome, a message fragment and
 * whether the server saw a request. Other tests cover unique file names, cancelling, size limits,
 * temporary-folder and disk errors, removal of earlier download folders, folder locks and the
 * offer a download is bound to. In every failing case the target folder is expected to be left
 * empty.
 */
#include "OnlineTestSupport.h"
#include "cmn/online/PluginLatestVersionChecker.h"
#include "cmn/online/PluginLatestVersionDownloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using cmn::PluginLatestVersionChecker;
using Downloader = cmn::PluginLatestVersionDownloader;
using Outcome = Downloader::Outcome;

namespace
{
// Builds the payload from a fixed seed, so every call with the same size yields the same bytes in
// every run.
juce::MemoryBlock makePayload (int size)
{
    // The int size is cast to size_t as is; the only caller passes the positive payloadSize.
    juce::MemoryBlock block ((size_t) size);
    juce::Random random (1234);
    for (int i = 0; i < size; ++i)
        block[i] = (char) random.nextInt (256);
    return block;
}

// Returns just the permission bits of the path, e.g. 0600, or -1 when lstat fails, which matches
// no expected mode. lstat reads the path itself, so a symbolic link is not followed to its target.
int modeOf (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

/** Everything one download needs: a server with the package, a signing key, a scratch folder. */
struct DownloadFixture
{
    // The size rows announce. The cut routes stop after 100000 bytes, a third of it, and the
    // padded route appends 100000 more, giving 400000.
    static constexpr int payloadSize = 300000;
    // Members initialise in declaration order, so the payload exists before the constructor body
    // writes it to payloadFile.
    juce::MemoryBlock payload = makePayload (payloadSize);
    online_test::SigningKey key;
    // The holders only pick unused names. The constructor turns scratch into a folder, so the
    // destructor has to remove it together with its contents.
    juce::TemporaryFile payloadHolder, scratchHolder;
    // Declared after the holders, so each file is read from a holder that is already constructed.
    juce::File payloadFile = payloadHolder.getFile(), scratch = scratchHolder.getFile();
    // The handler the server asks for every request path. Tests reassign it to shape replies, and
    // the server keeps calling through the lambda below, so a new route applies to later requests
    // without a new server.
    std::function<LoopbackHttpServer::Reply (const juce::String&)> route;
    // Declared after route, so route already exists when the server can first call it.
    LoopbackHttpServer server { [this] (const juce::String& path) { return route (path); } };

    DownloadFixture()
    {
        payloadFile.replaceWithData (payload.getData(), payload.getSize());
        scratch.createDirectory();
        // By default every path gets the whole payload with the reply's default settings.
        route = [this] (const juce::String&)
        {
            LoopbackHttpServer::Reply reply;
            reply.body = payload;
            return reply;
        };
    }
    // Runs before the holders' destructors, which would only delete a file and so leave a
    // non-empty folder behind.
    ~DownloadFixture() { scratch.deleteRecursively(); }

    // Matches the { 1, 5, 0 } that download() puts in the checker. A signature made for any other
    // version is expected to be rejected.
    static constexpr const char* offeredVersion = "1.5.0";
    // Signs the payload file for the offered version under the fixture's key. Tests vary the
    // version, product or system in sign() to show each is bound into the signature.
    juce::String goodSignature() { return key.sign (payloadFile, offeredVersion); }

    /** Downloads on the downloader's own thread, without its window, and waits for the end; with
        emptyRoot, a thread that takes that folder for the root of the file system starts it
        (null when it cannot). */
    std::unique_ptr<Downloader> download (const juce::String& address, juce::int64 size, const juce::String& signature,
                                          const juce::String& publicKey, const online_test::EmptyRootFolder* emptyRoot = nullptr)
    {
        // The checker is kept in the fixture rather than in a local, so it still exists after the
        // downloader built from it is returned. Each call replaces the previous checker.
        checker = std::make_unique<PluginLatestVersionChecker> ("unused", online_test::configFor (server, publicKey));
        // 1.5.0 is newer than the running version 1.4.0 that the last test's message names, so the
        // version gate lets the download through.
        checker->newVersion = { 1, 5, 0 };
        checker->newVersionUrl = address;
        // Rows pass 0 to announce no size. For example, a cut reply then fails with "ended early"
        // but without the "(100000 of 300000 bytes)" counts.
        checker->newVersionSize = size;
        checker->newVersionSignature = signature;
        auto downloader = std::make_unique<Downloader> (*checker);
        // A default-constructed targetFolder means the scratch folder. Tests set it to aim the
        // download at a missing folder, a small disk or a folder under an empty root.
        downloader->targetFolder = targetFolder == juce::File() ? scratch : targetFolder;
        // Copied on every call, so a limit a test lowers applies to every later download from this
        // fixture.
        downloader->sizeLimit = sizeLimit;
        // Without emptyRoot the thread starts normally. Otherwise startInside must start it inside
        // the empty root, and a false return yields null for the caller to skip on.
        if (emptyRoot == nullptr)
            downloader->startThread();
        else if (! emptyRoot->startInside ([&downloader] { downloader->startThread(); }))
            return nullptr;
        // A timeout of -1 waits with no limit, so outcome, resultText and savedFile are final when
        // read.
        downloader->waitForThreadToExit (-1);
        return downloader;
    }

    std::unique_ptr<PluginLatestVersionChecker> checker;
    juce::File targetFolder;
    // Defaults to the downloader's own maximum. StopsAtItsSizeLimitAndSaysWhy lowers it to 200000
    // bytes.
    juce::int64 sizeLimit = Downloader::maxPackageSize;
};

/** Each word of the text is short enough for an alert's line. */
bool wordsFitALine (const juce::String& text)
{
    // Splits on blanks and newlines only. A word of 71 characters or more fails, such as an
    // unbroken long address in a message.
    for (const auto& word : juce::StringArray::fromTokens (text, " \n", ""))
        if (word.length() > 70)
            return false;
    return true;
}
} // namespace

TEST (PluginLatestVersionDownloader, TakesTheExtensionFromTheAddressAndAllowsOnlyLinuxPackages)
{
    // Each row pairs an address with the extension expected from it and whether the allowed list
    // holds it. A query or fragment does not change the extension, and a path without one yields
    // deb.
    const struct
    {
        const char *address, *extension;
        bool allowed;
    } table[] = {
        { "https://k.example/Fathomrig-1.5.0.deb", "deb", true },
        { "https://k.example/Fathomrig-1.5.0.x86_64.rpm", "rpm", true },
        { "https://k.example/download/Fathomrig", "deb", true },
        { "https://k.example/download/", "deb", true },
        { "https://k.example/.deb", "deb", true },
        { "https://k.example/setup.exe", "exe", false },
        { "https://k.example/Fathomrig.AppImage", "AppImage", false },
        { "https://k.example/Fathomrig-1.5.0.deb?sig=abc", "deb", true },
        { "https://k.example/Fathomrig.rpm?sig=a/b.exe", "rpm", true },
        { "https://k.example/Fathomrig.deb#part.exe", "deb", true },
        { "https://k.example/setup.exe?name=Fathomrig.deb", "exe", false },
        { "https://k.example/Fathomrig.$(touch${IFS}x)", "$(touch${IFS}x)", false },
    };
    // Both checks run for every row; the streamed address names the failing row.
    for (const auto& row : table)
    {
        const auto extension = Downloader::getExtensionFromAddress (row.address);
        EXPECT_EQ (extension, juce::String (row.extension)) << row.address;
        EXPECT_EQ (Downloader::getAllowedExtensions().contains (extension), row.allowed) << row.address;
    }
}

TEST (PluginLatestVersionDownloader, NewFilesNeverReuseAName)
{
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    folder.createDirectory();
    // Takes the plain name, so createUniqueFile has to move on to a suffixed one.
    folder.getChildFile ("Fathomrig14.deb").replaceWithText ("someone else's");
    // A link planted under the next name must not be written through.
    const auto target = folder.getChildFile ("elsewhere");
    // The link occupies the _1 name even though its target does not exist, so that name must also
    // count as taken.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), folder.getChildFile ("Fathomrig14_1.deb").getFullPathName().toRawUTF8()), 0);

    juce::File created;
    // Returns the open stream and reports the chosen path through created.
    auto stream = Downloader::createUniqueFile (folder, "Fathomrig14", "deb", created);
    ASSERT_NE (stream, nullptr);
    // The plain name and _1 are taken, so the first free name is _2.
    EXPECT_EQ (created.getFileName(), "Fathomrig14_2.deb");
    // Only the owner may read or write the new file.
    EXPECT_EQ (modeOf (created), 0600);
    EXPECT_TRUE (stream->write ("new", 3));
    EXPECT_TRUE (stream->close());
    EXPECT_EQ (created.loadFileAsString(), "new");
    EXPECT_EQ (folder.getChildFile ("Fathomrig14.deb").loadFileAsString(), "someone else's");
    // The link's target was never created, so nothing was written through the link.
    EXPECT_FALSE (target.exists());

    juce::File next;
    // A second call sees _2 existing as well, so it picks _3.
    EXPECT_NE (Downloader::createUniqueFile (folder, "Fathomrig14", "deb", next), nullptr);
    EXPECT_EQ (next.getFileName(), "Fathomrig14_3.deb");
    // The holder alone would only delete a file, not this folder and its contents.
    folder.deleteRecursively();
}

TEST (PluginLatestVersionDownloader, KeepsOnlyAWholeFileAndVerifiesItsSignature)
{
    DownloadFixture f;
    // Both servers use self-signed certificates. The second is made for another host name, so it
    // is not trusted either.
    online_test::SelfSignedTlsServer tls, tlsForAnotherName ("updates.example.com");
    ASSERT_GT (tls.port, 0);
    ASSERT_GT (tlsForAnotherName.port, 0);
    const auto publicKey = f.key.publicKeyBase64();
    // The key text must be 44 base64 characters. Rows below spoil it by trimming the '=' padding,
    // keeping 24 characters, or using other text.
    ASSERT_EQ (publicKey.length(), 44);
    const auto goodSignature = f.goodSignature();
    // A signature the key truly made, but over other content, so it must not match the payload.
    const auto otherFile = f.scratch.getSiblingFile ("other-payload");
    otherFile.replaceWithText ("not the package");
    const auto badSignature = f.key.sign (otherFile, DownloadFixture::offeredVersion);
    otherFile.deleteFile();
    // The right file, signed as something else than what the record offers it as.
    const auto olderVersion = f.key.sign (f.payloadFile, "1.3.0");
    // The same file and version, signed for another product name and, below, for another system.
    const auto otherProduct = f.key.sign (f.payloadFile, DownloadFixture::offeredVersion, "Korvane Tuner");
    const auto otherSystem = f.key.sign (f.payloadFile, DownloadFixture::offeredVersion, "Fathomrig", "Windows");
    // A second key of its own, so signatures from it fail under the fixture's key.
    const online_test::SigningKey otherKey;
    const auto otherKeySignature = otherKey.sign (f.payloadFile, DownloadFixture::offeredVersion);
    // An address over 3000 characters long. The missing route answers 404, and the failure message
    // must still keep its words short enough for a line.
    const auto longPath = "/missing/" + juce::String::repeatedString ("a", 3000) + "/Fathomrig.deb";

    // Replies are chosen by substrings of the path, and several can combine. For example,
    // /unannounced/padded/ sends 400000 bytes with announcedLength set to -2. cut-unannounced also
    // contains unannounced, so it sets the same value again.
    f.route = [&f] (const juce::String& path)
    {
        LoopbackHttpServer::Reply reply;
        reply.body = f.payload;
        if (path.contains ("cut-announced"))
            reply.cutAfter = 100000;
        if (path.contains ("cut-unannounced"))
            reply.cutAfter = 100000, reply.announcedLength = -2;
        if (path.contains ("unannounced"))
            reply.announcedLength = -2;
        if (path.contains ("padded"))
            reply.body.append (f.payload.getData(), 100000);
        if (path.contains ("missing"))
            return LoopbackHttpServer::text ("not here", 404);
        if (path.contains ("broken"))
            return LoopbackHttpServer::text ("oops", 500);
        // Redirects to the same path each time, which has to end in "Too many redirects".
        if (path.contains ("circle"))
            return LoopbackHttpServer::redirect (path);
        if (path.contains ("to-plain-name"))
            return LoopbackHttpServer::redirect ("http://localhost:" + juce::String (f.server.getPort()) + "/Fathomrig.deb");
        if (path.contains ("to-file"))
            return LoopbackHttpServer::redirect ("file://" + f.payloadFile.getFullPathName());
        // A relative redirect stays on the same loopback server and port, so the download goes
        // ahead and verifies.
        if (path.contains ("to-loopback"))
            return LoopbackHttpServer::redirect ("/packages/Fathomrig-1.5.0.deb");
        // The next port on the same loopback host counts as another server, and plain http is
        // refused there.
        if (path.contains ("to-other-port"))
            return LoopbackHttpServer::redirect ("http://127.0.0.1:" + juce::String (f.server.getPort() + 1) + "/Fathomrig.deb");
        return reply;
    };
    const auto url = [&f] (const juce::String& path) { return f.server.url (path); };
    const juce::int64 size = DownloadFixture::payloadSize;

    // requested tells whether the row must reach the server at all. Worked cases: a padded reply
    // sends 400000 bytes against an announced 300000 and is "longer than the announced size of
    // 300000 bytes"; announcing size + 1 gives "300000 of 300001 bytes"; 10000000000 bytes exceeds
    // the 2.0 GB cap, so nothing is requested.
    const struct
    {
        juce::String address;
        juce::int64 size;
        juce::String signature, key;
        Outcome outcome;
        const char* text;
        bool requested;
    } table[] = {
        // While a key is set, a package without a signature is deleted like one with a bad one.
        { url ("/Fathomrig-1.5.0.deb"), size, {}, publicKey, Outcome::failed, "The update server sent no signature for the new version, so the file was deleted.", true },
        { url ("/cut-unannounced/Fathomrig.deb"), 0, {}, publicKey, Outcome::failed, "sent no signature for the new version, so the file was deleted", true },
        { url ("/unannounced/padded/Fathomrig.deb"), 0, {}, publicKey, Outcome::failed, "sent no signature for the new version, so the file was deleted", true },
        { url ("/unannounced/padded/Fathomrig.deb"), 0, goodSignature, publicKey, Outcome::failed, "signature does not match", true },
        { url ("/Fathomrig-1.5.0.deb"), size, {}, "", Outcome::unverified, "NOT verified: the update server sent no signature", true },
        { url ("/Fathomrig-1.5.0.deb"), size, goodSignature, publicKey, Outcome::verified, "", true },
        { url ("/Fathomrig-1.5.0.deb"), size, olderVersion, publicKey, Outcome::failed, "does not match Korvane's key for Fathomrig 1.5.0, so the file was deleted.", true },
        { url ("/Fathomrig-1.5.0.deb"), size, otherProduct, publicKey, Outcome::failed, "signature does not match", true },
        { url ("/Fathomrig-1.5.0.deb"), size, otherSystem, publicKey, Outcome::failed, "signature does not match", true },
        { url ("/Fathomrig-1.5.0.rpm"), 0, goodSignature, publicKey, Outcome::verified, "", true },
        { url ("/Fathomrig-1.5.0.deb?sig=abc#top"), size, goodSignature, publicKey, Outcome::verified, "", true },
        // Only an empty key lets a package through unchecked; a key that cannot be used stops it.
        { url ("/Fathomrig-1.5.0.deb"), size, goodSignature, "", Outcome::unverified, "NOT verified: no public key is set to check its signature.", true },
        { url ("/Fathomrig-1.5.0.deb"), size, otherKeySignature, publicKey.trimCharactersAtEnd ("="), Outcome::failed, "(update_public_key) is not usable", false },
        { url ("/Fathomrig-1.5.0.deb"), size, otherKeySignature, publicKey.substring (0, 24), Outcome::failed, "(update_public_key) is not usable", false },
        { url ("/Fathomrig-1.5.0.deb"), size, otherKeySignature, "AAAA", Outcome::failed, "(update_public_key) is not usable", false },
        { url ("/Fathomrig-1.5.0.deb"), size, otherKeySignature, "not base64!", Outcome::failed, "(update_public_key) is not usable", false },
        { url ("/Fathomrig-1.5.0.deb"), size, otherKeySignature, publicKey, Outcome::failed, "signature does not match", true },
        { url ("/Fathomrig-1.5.0.deb"), size, badSignature, publicKey, Outcome::failed, "signature does not match", true },
        { url ("/Fathomrig-1.5.0.deb"), size, "bm90IGEgc2lnbmF0dXJl", publicKey, Outcome::failed, "signature does not match", true },
        { url ("/cut-announced/Fathomrig.deb"), size, goodSignature, publicKey, Outcome::failed, "ended early (100000 of 300000 bytes), so it was discarded.", true },
        { url ("/cut-announced/Fathomrig.deb"), 0, goodSignature, publicKey, Outcome::failed, "ended early, so it was discarded.", true },
        { url ("/cut-unannounced/Fathomrig.deb"), size, {}, publicKey, Outcome::failed, "ended early (100000 of 300000 bytes)", true },
        { url ("/cut-unannounced/Fathomrig.deb"), 0, goodSignature, publicKey, Outcome::failed, "signature does not match", true },
        { url ("/Fathomrig.deb"), size + 1, goodSignature, publicKey, Outcome::failed, "ended early (300000 of 300001 bytes)", true },
        { url ("/unannounced/Fathomrig.deb"), size - 1, {}, publicKey, Outcome::failed, "was longer than the announced size of 299999 bytes, so it was discarded.", true },
        { url ("/unannounced/padded/Fathomrig.deb"), size, goodSignature, publicKey, Outcome::failed, "was longer than the announced size of 300000 bytes", true },
        { url ("/Fathomrig.deb"), 10000000000, goodSignature, publicKey, Outcome::failed,
          "announced a size of 10000000000 bytes for the new version, more than the 2.0 GB a package may have, so it was not downloaded.", false },
        { url ("/missing/Fathomrig.deb"), size, {}, publicKey, Outcome::failed, "Failed to download from: http://127.0.0.1:", true },
        { url ("/missing/Fathomrig.deb"), size, {}, publicKey, Outcome::failed, "/missing/Fathomrig.deb\nThe server answered 404 (not found).", true },
        { url ("/broken/Fathomrig.deb"), size, {}, publicKey, Outcome::failed, "\nThe server answered 500 (internal server error).", true },
        { url ("/circle/Fathomrig.deb"), size, {}, publicKey, Outcome::failed, "\nToo many redirects.", true },
        { "http://127.0.0.1:9/Fathomrig.deb", size, {}, publicKey, Outcome::failed, "\nNo connection could be made to the server.", false },
        { url (longPath), size, {}, publicKey, Outcome::failed, "Failed to download from: http://127.0.0.1:", true },
        { url ("/to-plain-name/Fathomrig.deb"), size, {}, publicKey, Outcome::failed, "which is not secure", true },
        { url ("/to-file/Fathomrig.deb"), size, {}, publicKey, Outcome::failed, "It was redirected to file://", true },
        { url ("/to-loopback/Fathomrig.deb"), size, goodSignature, publicKey, Outcome::verified, "", true },
        // Plain http, even to loopback, only on the server the address named: never through a redirect.
        { url ("/to-other-port/Fathomrig.deb"), size, goodSignature, publicKey, Outcome::failed, "It was redirected to http://127.0.0.1:", true },
        { url ("/Fathom rig.deb"), size, goodSignature, publicKey, Outcome::failed, "The address contains a blank or a control character.", false },
        { url ("/setup.exe"), size, goodSignature, publicKey, Outcome::failed, "file type \"exe\" is not a Linux package", false },
        { "http://localhost:" + juce::String (f.server.getPort()) + "/Fathomrig.deb", size, {}, publicKey, Outcome::failed,
          "Only secure (https) addresses are accepted", false },
        { tls.url ("/Fathomrig.deb"), size, goodSignature, publicKey, Outcome::failed, "Failed to download from: https://127.0.0.1:", false },
        { tls.url ("/Fathomrig.deb"), size, goodSignature, publicKey, Outcome::failed, "\nThe server's certificate is not trusted.", false },
        { tlsForAnotherName.url ("/Fathomrig.deb"), size, goodSignature, publicKey, Outcome::failed,
          "\nThe server's certificate is not trusted.", false },
    };
    for (const auto& row : table)
    {
        // Names the address, the size and whether a signature was given, so a failure points at
        // its row.
        SCOPED_TRACE (row.address + " size " + juce::String (row.size) + " signed " + juce::String ((int) row.signature.isNotEmpty()));
        // Comparing the server's request count before and after shows whether this row reached it.
        const auto requestsBefore = f.server.getRequestedPaths().size();
        // Each call builds a fresh checker and downloader, so no state carries from one row to the
        // next.
        const auto downloader = f.download (row.address, row.size, row.signature, row.key);
        EXPECT_EQ (downloader->outcome, row.outcome);
        // An empty expected text demands an empty resultText; otherwise the fragment must appear
        // in it.
        EXPECT_TRUE (row.text[0] == 0 ? downloader->resultText.isEmpty() : downloader->resultText.contains (row.text))
            << downloader->resultText;
        EXPECT_EQ (f.server.getRequestedPaths().size() > requestsBefore, row.requested);
        // An empty key means no checking, never an unusable key.
        if (row.key.isEmpty())
        {
            EXPECT_FALSE (downloader->resultText.contains ("not usable")) << downloader->resultText;
        }

        // Only direct child folders are counted, non-recursively.
        const auto folders = f.scratch.findChildFiles (juce::File::findDirectories, false);
        if (row.outcome == Outcome::failed)
        {
            // Nothing of a failed download stays behind, not even its folder.
            EXPECT_EQ (folders.size(), 0);
            EXPECT_EQ (downloader->savedFile, juce::File());
            EXPECT_TRUE (wordsFitALine (downloader->resultText)) << downloader->resultText;
            continue;
        }
        // A kept download lives in exactly one new folder with the update prefix, open only to its
        // owner.
        ASSERT_EQ (folders.size(), 1);
        EXPECT_TRUE (folders[0].getFileName().startsWith ("Fathomrig-update-"));
        EXPECT_EQ (modeOf (folders[0]), 0700);
        EXPECT_EQ (downloader->savedFile.getParentDirectory(), folders[0]);
        // The saved name is a fixed base plus the extension taken from the address, e.g. rpm for
        // the .rpm row.
        EXPECT_EQ (downloader->savedFile.getFileName(), "Fathomrig14." + Downloader::getExtensionFromAddress (row.address));
        EXPECT_EQ (modeOf (downloader->savedFile), 0600);
        juce::MemoryBlock saved;
        downloader->savedFile.loadFileAsData (saved);
        // The whole payload must be saved byte for byte.
        EXPECT_TRUE (saved == f.payload);
        // Removing the folder lets the next row's folder count start from zero.
        folders[0].deleteRecursively();
    }
}

TEST (PluginLatestVersionDownloader, SaysWhenTheSystemHasNoTrustedCertificateAuthorities)
{
    DownloadFixture f;
    online_test::SelfSignedTlsServer tls;
    ASSERT_GT (tls.port, 0);
    const auto address = tls.url ("/Fathomrig.deb");
    // An empty key lets a matching download through unverified. Here the self-signed certificate
    // fails first, with the ordinary "not trusted" text.
    const auto onThisSystem = f.download (address, DownloadFixture::payloadSize, f.goodSignature(), {});
    EXPECT_EQ (onThisSystem->resultText, "Failed to download from: " + address + "\nThe server's certificate is not trusted.");

    // The download's folder, as that thread sees it.
    const online_test::EmptyRootFolder emptyRoot;
    // The thread started inside the empty root sees this folder as /downloads.
    const auto folder = emptyRoot.folder.getChildFile ("downloads");
    ASSERT_TRUE (folder.createDirectory());
    f.targetFolder = juce::File ("/downloads");
    const auto withoutAuthorities = f.download (address, DownloadFixture::payloadSize, f.goodSignature(), {}, &emptyRoot);
    // Null means startInside could not run the thread there, which needs root.
    if (withoutAuthorities == nullptr)
        GTEST_SKIP() << "showing a thread a system without certificate authorities needs root";
    // Under the empty root no certificate authorities exist, so the message must name that cause
    // instead of an untrusted certificate.
    EXPECT_EQ (withoutAuthorities->outcome, Outcome::failed);
    EXPECT_EQ (withoutAuthorities->resultText, "Failed to download from: " + address
                                                   + "\nThis system has no trusted certificate authorities installed "
                                                     "(the ca-certificates package), so the server's certificate cannot be checked.");
    EXPECT_TRUE (wordsFitALine (withoutAuthorities->resultText));
    // The failed download leaves nothing in the folder the thread wrote to.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (PluginLatestVersionDownloader, CancellingOrClosingStopsAtOnceAndKeepsNothing)
{
    // The first pass cancels through signalThreadShouldExit; the second destroys the downloader
    // while it is still running.
    for (const bool destroy : { false, true })
    {
        DownloadFixture f;
        f.route = [&f] (const juce::String&)
        {
            LoopbackHttpServer::Reply reply;
            reply.body = f.payload;
            // Makes the server send the body slowly, so the download is still running when it is
            // stopped.
            reply.trickleDelayMs = 2;
            return reply;
        };
        PluginLatestVersionChecker checker ("unused", online_test::configFor (f.server));
        checker.newVersion = { 1, 5, 0 };
        checker.newVersionUrl = f.server.url ("/Fathomrig.deb");
        auto downloader = std::make_unique<Downloader> (checker);
        downloader->targetFolder = f.scratch;
        downloader->startThread();
        // Stops only after some body bytes have gone out, so the stop lands mid-transfer with a
        // partial file.
        ASSERT_TRUE (waitUntil ([&] { return f.server.getBodyBytesSent() > 10; }));
        if (destroy)
        {
            // Destruction alone is expected to end the thread, close the connection and remove the
            // partial file.
            downloader.reset();
        }
        else
        {
            downloader->signalThreadShouldExit();
            // Without the cancel this would wait for the whole trickle.
            ASSERT_TRUE (downloader->waitForThreadToExit (-1));
            EXPECT_EQ (downloader->outcome, Outcome::cancelled);
            EXPECT_EQ (downloader->resultText, "Canceled by user");
        }
        // Up to 600000 ms for the server to see the client leave. The connection has to be closed,
        // not just abandoned.
        EXPECT_TRUE (waitUntil ([&] { return f.server.getClientsGone() == 1; }, 600000));
        // No partial file or folder stays in scratch after either kind of stop.
        EXPECT_EQ (f.scratch.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (PluginLatestVersionDownloader, PlainHttpOnlyWhenTheConfigurationNamesALoopbackAddress)
{
    DownloadFixture f;
    // The built-in addresses, all https: what the shipped program uses.
    PluginLatestVersionChecker checker ("unused", cmn::OnlineConfig());
    // The default configuration names no loopback address, so plain http must be refused.
    ASSERT_FALSE (checker.config.allowsLoopbackHttp());
    checker.newVersion = { 1, 5, 0 };
    checker.newVersionUrl = f.server.url ("/Fathomrig.deb");
    Downloader downloader (checker);
    downloader.targetFolder = f.scratch;
    downloader.startThread();
    downloader.waitForThreadToExit (-1);
    EXPECT_EQ (downloader.outcome, Outcome::failed);
    EXPECT_TRUE (downloader.resultText.contains ("Only secure (https) addresses are accepted")) << downloader.resultText;
    // The refusal comes before any connection, so the server logs no request.
    EXPECT_EQ (f.server.getRequestedPaths().size(), 0);
}

TEST (PluginLatestVersionDownloader, EachDownloadRemovesTheFoldersOfEarlierOnes)
{
    DownloadFixture f;
    // Each folder holds an old package and gets the given mode. chmod runs after the file is
    // written, so even the 0700 folders could be filled first.
    const auto makeFolder = [&f] (const char* name, int mode)
    {
        const auto folder = f.scratch.getChildFile (name);
        folder.createDirectory();
        folder.getChildFile ("Fathomrig14.deb").replaceWithText ("old");
        ::chmod (folder.getFullPathName().toRawUTF8(), (mode_t) mode);
        return folder;
    };
    // The prefix, six characters and mode 0700: the only kind expected to be removed.
    const auto earlier = makeFolder ("Fathomrig-update-a1B2c3", 0700);
    // Not made by the program: other names, a folder others may enter, and a link to a folder.
    const auto otherName = makeFolder ("Fathomrig-update-a1B2c3d4", 0700);
    const auto otherProduct = makeFolder ("Tuner-update-a1B2c3", 0700);
    const auto shared = makeFolder ("Fathomrig-update-x1Y2z3", 0755);
    const auto linkTarget = makeFolder ("elsewhere", 0700);
    const auto link = f.scratch.getChildFile ("Fathomrig-update-l1N2k3");
    ASSERT_EQ (::symlink (linkTarget.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    juce::File previous;
    // The second run must remove the first run's folder while keeping its own.
    for (int run = 0; run < 2; ++run)
    {
        // No signature and no key give an unverified outcome, which keeps the file.
        const auto downloader = f.download (f.server.url ("/Fathomrig.deb"), DownloadFixture::payloadSize, {}, {});
        ASSERT_EQ (downloader->outcome, Outcome::unverified);
        // On the first run previous is a default File, which never exists.
        EXPECT_FALSE (previous.exists()) << "the download before, kept because it was declined";
        previous = downloader->savedFile.getParentDirectory();
    }
    // The folder of the last download stays.
    EXPECT_TRUE (previous.exists());
    EXPECT_FALSE (earlier.exists());
    // Folders with another suffix length, another prefix or mode 0755, and a link's target, all
    // keep their files.
    for (const auto& kept : { otherName, otherProduct, shared, linkTarget })
        EXPECT_TRUE (kept.getChildFile ("Fathomrig14.deb").existsAsFile()) << kept.getFullPathName();
    // The link itself is left in place as well.
    EXPECT_TRUE (link.isSymbolicLink());
}

TEST (PluginLatestVersionDownloader, StopsAtItsSizeLimitAndSaysWhy)
{
    DownloadFixture f;
    f.route = [&f] (const juce::String&)
    {
        LoopbackHttpServer::Reply reply;
        reply.body = f.payload;
        // The length is not announced, so only the downloader's own count can notice an excess.
        reply.announcedLength = -2;
        return reply;
    };
    // 200000 bytes is 195.3 KB in 1024-byte units, the figure the messages show.
    f.sizeLimit = 200000;
    // With size 0 the transfer runs until it passes the limit. 250000 is over the limit, so it is
    // refused without a request. 150000 is under the limit, but the 300000 bytes that arrive are
    // longer than announced.
    const struct
    {
        juce::int64 size;
        const char* text;
        bool requested;
    } table[] = {
        { 0, "was too large: more than 195.3 KB, the most a package may have, so it was discarded.", true },
        { 250000, "announced a size of 250000 bytes for the new version, more than the 195.3 KB a package may have", false },
        { 150000, "was longer than the announced size of 150000 bytes", true },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.size);
        const auto requestsBefore = f.server.getRequestedPaths().size();
        const auto downloader = f.download (f.server.url ("/Fathomrig.deb"), row.size, f.goodSignature(), f.key.publicKeyBase64());
        EXPECT_EQ (downloader->outcome, Outcome::failed);
        EXPECT_TRUE (downloader->resultText.contains (row.text)) << downloader->resultText;
        EXPECT_EQ (f.server.getRequestedPaths().size() > requestsBefore, row.requested);
        // Each refusal, before or during the transfer, leaves scratch empty.
        EXPECT_EQ (f.scratch.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (PluginLatestVersionDownloader, AFullDiskOrAMissingTemporaryFolderIsNamed)
{
    DownloadFixture f;
    // TMPDIR names a folder that is not there.
    const auto missing = f.scratch.getChildFile ("no-such-folder");
    // Kept so the variable can be restored before the download runs.
    const auto savedTmpDir = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    ::setenv ("TMPDIR", missing.getFullPathName().toRawUTF8(), 1);
    PluginLatestVersionChecker checker ("unused", online_test::configFor (f.server));
    // The folder named by TMPDIR is taken even though it does not exist.
    EXPECT_EQ (Downloader (checker).targetFolder, missing);
    // One that is not UTF-8 text (an overlong form) names no folder a juce::File can hold: the
    // system's own is used, not a look-alike.
    ::setenv ("TMPDIR", (f.scratch.getFullPathName() + "/tmp-").toStdString().append ("\xc1\x81").c_str(), 1);
    EXPECT_EQ (Downloader (checker).targetFolder.getFullPathName(), "/tmp");
    // Restores TMPDIR, or unsets it when it was empty or absent.
    savedTmpDir.isEmpty() ? ::unsetenv ("TMPDIR") : ::setenv ("TMPDIR", savedTmpDir.toRawUTF8(), 1);
    // The missing folder is set directly as the target instead.
    f.targetFolder = missing;
    const auto downloader = f.download (f.server.url ("/Fathomrig.deb"), DownloadFixture::payloadSize, {}, {});
    EXPECT_EQ (downloader->outcome, Outcome::failed);
    // The download fails on creating its file and names the folder and the cause.
    EXPECT_EQ (downloader->resultText, "Couldn't create a file to write the new version!\n" + missing.getFullPathName()
                                           + ": the folder does not exist.");
    // The file is created before any request, so the server sees none.
    EXPECT_EQ (f.server.getRequestedPaths().size(), 0);

    // A disk smaller than the package: a tmpfs of this test's own.
    const auto small = f.scratch.getChildFile ("small-disk");
    small.createDirectory();
    // The tmpfs is 64k, far below the 300000-byte package.
    if (! online_test::runProgram ({ "mount", "-t", "tmpfs", "-o", "size=64k,mode=0700", "tmpfs", small.getFullPathName() }))
        GTEST_SKIP() << "mounting a tmpfs needs root";
    // Unmounts when the test's scope ends, also after a failed check, and reports a mount that
    // stays.
    struct Unmount
    {
        juce::File folder;
        ~Unmount() { EXPECT_TRUE (online_test::runProgram ({ "umount", folder.getFullPathName() })) << "still mounted"; }
    } unmount { small };
    f.targetFolder = small;
    const auto full = f.download (f.server.url ("/Fathomrig.deb"), DownloadFixture::payloadSize, {}, {});
    EXPECT_EQ (full->outcome, Outcome::failed);
    // The message names the full path of the file inside its new update folder, and the cause
    // below.
    EXPECT_TRUE (full->resultText.startsWith ("Couldn't write to a new file!\n" + small.getFullPathName() + "/Fathomrig-update-"))
        << full->resultText;
    EXPECT_TRUE (full->resultText.endsWith ("/Fathomrig14.deb: the disk is full.")) << full->resultText;
    // Neither the partial file nor its folder stays on the small disk.
    EXPECT_EQ (small.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (PluginLatestVersionDownloader, ASecondDownloadLeavesARunningOneAlone)
{
    DownloadFixture f;
    // Signalled only after the second download ends, which releases the first server's reply.
    juce::WaitableEvent release;
    // The first download's server, which holds its reply half way; the fixture's serves the second.
    LoopbackHttpServer holding ([&] (const juce::String&)
                                {
                                    LoopbackHttpServer::Reply reply;
                                    reply.body = f.payload;
                                    // The server stops after 100000 bytes and waits on release
                                    // before sending the rest.
                                    reply.holdAfter = 100000;
                                    reply.hold = &release;
                                    return reply;
                                });
    // A key is set, so both downloads must verify the full payload.
    PluginLatestVersionChecker checker ("unused", online_test::configFor (f.server, f.key.publicKeyBase64()));
    checker.newVersion = { 1, 5, 0 };
    checker.newVersionSize = DownloadFixture::payloadSize;
    checker.newVersionSignature = f.goodSignature();
    checker.newVersionUrl = holding.url ("/Fathomrig.deb");
    Downloader first (checker);
    first.targetFolder = f.scratch;
    first.startThread();
    // Starts the second download only once the first is midway and its folder exists.
    ASSERT_TRUE (waitUntil ([&] { return holding.getBodyBytesSent() >= 100000; }));

    // Another editor's download, which would remove the folders of downloads that have ended.
    checker.newVersionUrl = f.server.url ("/Fathomrig.deb");
    Downloader second (checker);
    second.targetFolder = f.scratch;
    second.startThread();
    // The second finishes while the first is still held, so its cleanup of earlier folders runs
    // with the first's folder in use.
    ASSERT_TRUE (second.waitForThreadToExit (-1));
    release.signal();
    ASSERT_TRUE (first.waitForThreadToExit (-1));

    // Both end verified, so the second did not remove the running download's folder.
    for (auto* d : { &first, &second })
    {
        EXPECT_EQ (d->outcome, Outcome::verified) << d->resultText;
        juce::MemoryBlock saved;
        EXPECT_TRUE (d->savedFile.loadFileAsData (saved)) << d->savedFile.getFullPathName();
        EXPECT_TRUE (saved == f.payload);
    }
    // Each download had a folder of its own.
    EXPECT_NE (first.savedFile.getParentDirectory(), second.savedFile.getParentDirectory());
}

TEST (PluginLatestVersionDownloader, AFolderHeldByAnotherProgramStays)
{
    juce::TemporaryFile parentHolder;
    const auto parent = parentHolder.getFile();
    parent.createDirectory();
    // Creates a prefixed private folder that counts as held while this object lives.
    auto held = std::make_unique<cmn::platform::HeldPrivateFolder> (parent, "Fathomrig-update-");
    ASSERT_NE (held->getFolder(), juce::File());
    EXPECT_EQ (modeOf (held->getFolder()), 0700);
    // Shaped like one of the program's folders, with mode 0700, so it would otherwise be removed.
    const auto other = parent.getChildFile ("Fathomrig-update-o1T2h3");
    other.createDirectory();
    ::chmod (other.getFullPathName().toRawUTF8(), 0700);

    // Another program's lock on its folder, as a download in the standalone program or another
    // host takes it; the lock goes with the process, which becomes the sleep.
    juce::ChildProcess holder;
    // The shell opens the folder as descriptor 9, takes an exclusive flock on it, prints a line
    // and replaces itself with sleep, so the lock stays with that process.
    ASSERT_TRUE (holder.start ({ "sh", "-c", "exec 9<\"$0\" && flock --exclusive 9 && echo held && exec sleep 600",
                                 other.getFullPathName() }));
    char line[5] = {};
    // Reading the five bytes of "held" and its newline shows the lock is taken before the removal
    // runs.
    ASSERT_EQ (holder.readProcessOutput (line, 5), 5);

    // Neither folder is removed: one is held in this process, the other locked by the child.
    cmn::platform::removePrivateFolders (parent, "Fathomrig-update-");
    EXPECT_TRUE (held->getFolder().isDirectory());
    EXPECT_TRUE (other.isDirectory());

    // Killing the sleep ends the process and frees its lock.
    holder.kill();
    holder.waitForProcessToFinish (10000);
    // Both downloads ended; the next one removes their folders and keeps its own.
    const auto ended = held->getFolder();
    // The new object is built before the old one is destroyed, so the earlier folder is released
    // while a new held one exists.
    held = std::make_unique<cmn::platform::HeldPrivateFolder> (parent, "Fathomrig-update-");
    cmn::platform::removePrivateFolders (parent, "Fathomrig-update-");
    EXPECT_FALSE (other.exists());
    EXPECT_FALSE (ended.exists());
    // Only the currently held folder survives.
    EXPECT_TRUE (held->getFolder().isDirectory());
    parent.deleteRecursively();
}

TEST (PluginLatestVersionDownloader, ChecksTheAcceptedOfferAndOnlyANewerVersion)
{
    // The package is a real older version with the maker's real signature for that version.
    DownloadFixture f;
    // The payload signed as what it truly is, version 1.3.0.
    const auto olderSignature = f.key.sign (f.payloadFile, "1.3.0");
    // Builds the update record the checker reads: a Linux entry with a version, the package
    // address, the size and a signature.
    const auto record = [&f] (const char* version, const juce::String& signature)
    {
        return LoopbackHttpServer::text (R"({"Linux": {"version": ")" + juce::String (version) + R"(", "url": ")"
                                         + f.server.url ("/Fathomrig.deb") + R"(", "size": )"
                                         + juce::String (DownloadFixture::payloadSize) + R"(, "signature": ")" + signature + "\"}}");
    };
    // Chooses which record the update route returns; atomic because the server thread reads it.
    std::atomic<int> stage { 0 };
    // Stage 0 claims 1.5.0 with the 1.3.0 signature, stage 1 tells the truth, stage 2 is a real
    // 1.5.0 offer, and stage 3 goes back to 1.3.0.
    const LoopbackHttpServer::Reply records[] = { record ("1.5.0", olderSignature), record ("1.3.0", olderSignature),
                                                  record ("1.5.0", f.goodSignature()), record ("1.3.0", olderSignature) };
    f.route = [&] (const juce::String& path)
    {
        if (path.startsWith ("/updates/"))
            return records[stage];
        LoopbackHttpServer::Reply reply;
        reply.body = f.payload;
        return reply;
    };
    PluginLatestVersionChecker checker (f.server.url ("/updates/Korvane-Fathomrig.json"),
                                        online_test::configFor (f.server, f.key.publicKeyBase64()));
    // Counts finished checks, so a wait can tell which check has ended.
    struct : PluginLatestVersionChecker::Listener
    {
        void versionCheckFinished (PluginLatestVersionChecker&) override { ++calls; }
        int calls = 0;
    } listener;
    // Each stage runs one check, so the s-th stage is done after s + 1 callbacks and once the
    // checker is no longer busy.
    const auto checkAt = [&] (int s)
    {
        stage = s;
        checker.check (&listener);
        return waitUntil ([&] { return listener.calls == s + 1 && ! checker.isBusy(); });
    };
    // Building the downloader is what accepts an offer. The last stage shows it keeps what the
    // checker held at that moment.
    const auto accept = [&]
    {
        auto downloader = std::make_unique<Downloader> (checker);
        downloader->targetFolder = f.scratch;
        return downloader;
    };
    const auto run = [] (Downloader& d)
    {
        d.startThread();
        d.waitForThreadToExit (-1);
    };

    ASSERT_TRUE (checkAt (0));
    ASSERT_TRUE (checker.updateAvailable);
    auto downloader = accept();
    run (*downloader);
    // The signature is genuine but for 1.3.0, so it fails against the claimed 1.5.0 and the file
    // is deleted.
    EXPECT_EQ (downloader->outcome, Outcome::failed);
    EXPECT_TRUE (downloader->resultText.contains ("does not match Korvane's key for Fathomrig 1.5.0, so the file was deleted."))
        << downloader->resultText;

    // The record now names the package's true version: nothing is offered, and nothing older than the running version is fetched.
    ASSERT_TRUE (checkAt (1));
    // 1.3.0 is older than the running 1.4.0, so no update is offered.
    EXPECT_FALSE (checker.updateAvailable);
    const auto requestsBefore = f.server.getRequestedPaths().size();
    downloader = accept();
    run (*downloader);
    // With no offer, the version reads 0.0.0. The download is refused before any request.
    EXPECT_EQ (downloader->resultText, "The offered version 0.0.0 is not newer than the running version 1.4.0, so it was not downloaded.");
    EXPECT_EQ (f.server.getRequestedPaths().size(), requestsBefore);

    // A genuine newer version, accepted before a later check reports an older one: it is checked as what was accepted.
    ASSERT_TRUE (checkAt (2));
    downloader = accept();
    // A later check that reports an older version must not change the offer already accepted.
    ASSERT_TRUE (checkAt (3));
    EXPECT_FALSE (checker.updateAvailable);
    run (*downloader);
    // The download checks the payload as the accepted 1.5.0, which its signature matches.
    EXPECT_EQ (downloader->outcome, Outcome::verified) << downloader->resultText;
    EXPECT_TRUE (downloader->savedFile.existsAsFile());
}
