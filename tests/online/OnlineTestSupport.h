#pragma once

#include "LoopbackHttpServer.h"
#include "MessageLoop.h"
#include "cmn/online/OnlineConfig.h"

#include <juce_events/juce_events.h>
#include <functional>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace online_test
{

inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Runs a program with an argument list and waits for it; true when it exited with 0. */
inline bool runProgram (const juce::StringArray& arguments, juce::String* output = nullptr)
{
    juce::ChildProcess process;
    if (! process.start (arguments))
        return false;
    const auto text = process.readAllProcessOutput();
    if (output != nullptr)
        *output = text;
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

/** An Ed25519 key made with the openssl program, signing files the way the maker does. */
struct SigningKey
{
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();
    juce::File key = folder.getChildFile ("key.pem");

    SigningKey()
    {
        folder.createDirectory();
        runProgram ({ "openssl", "genpkey", "-algorithm", "ed25519", "-out", key.getFullPathName() });
    }
    ~SigningKey() { folder.deleteRecursively(); }

    /** Base64 of the raw 32-byte public key: the last 32 bytes of its DER form. */
    juce::String publicKeyBase64() const
    {
        const auto der = folder.getChildFile ("public.der");
        runProgram ({ "openssl", "pkey", "-in", key.getFullPathName(), "-pubout", "-outform", "DER", "-out",
                      der.getFullPathName() });
        juce::MemoryBlock bytes;
        der.loadFileAsData (bytes);
        if (bytes.getSize() < 32)
            return {};
        return juce::Base64::toBase64 (static_cast<const char*> (bytes.getData()) + bytes.getSize() - 32, 32);
    }

    /** Base64 of the signature of the message that names the product, the version, the system
        and the file's SHA-512 digest, made as the read-me tells the maker. */
    juce::String sign (const juce::File& file, const juce::String& version, const juce::String& product = "Fathomrig",
                       const juce::String& system = "Linux") const
    {
        const auto message = folder.getChildFile ("message"), signature = folder.getChildFile ("signature");
        juce::String digest;
        runProgram ({ "sha512sum", file.getFullPathName() }, &digest);
        message.replaceWithText ("product: " + product + "\nversion: " + version + "\nsystem: " + system + "\nsha512: "
                                 + digest.upToFirstOccurrenceOf (" ", false, false) + "\n", false, false, "\n");
        runProgram ({ "openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key.getFullPathName(), "-in",
                      message.getFullPathName(), "-out", signature.getFullPathName() });
        juce::MemoryBlock bytes;
        signature.loadFileAsData (bytes);
        return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
    }
};

/** An https server on 127.0.0.1 with a self-signed certificate made for the test, for the given
    name: openssl's own test server, stopped by its process id. */
struct SelfSignedTlsServer
{
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();
    juce::ChildProcess process;
    int port = 0;

    explicit SelfSignedTlsServer (const juce::String& name = "127.0.0.1")
    {
        folder.createDirectory();
        const auto key = folder.getChildFile ("key.pem").getFullPathName();
        const auto certificate = folder.getChildFile ("certificate.pem").getFullPathName();
        if (! runProgram ({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", key, "-out", certificate, "-subj", "/CN=" + name, "-days", "1" }))
            return;
        if (! process.start ({ "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", certificate, "-key", key, "-www" }))
            return;
        // Byte by byte: JUCE's read waits until the whole buffer is filled.
        juce::String output;
        char c = 0;
        while (! output.fromFirstOccurrenceOf ("ACCEPT 127.0.0.1:", false, false).containsChar ('\n'))
        {
            if (process.readProcessOutput (&c, 1) != 1)
                return;
            output += juce::String::charToString (c);
        }
        port = output.fromFirstOccurrenceOf ("ACCEPT 127.0.0.1:", false, false).getIntValue();
    }

    ~SelfSignedTlsServer()
    {
        process.kill();
        process.waitForProcessToFinish (10000);
        folder.deleteRecursively();
    }

    juce::String url (const juce::String& path) const { return "https://127.0.0.1:" + juce::String (port) + path; }
};

/** An empty folder that a thread started through it takes for the root of the file system, and
    with it the threads that one starts: to them the system has no trusted certificate authorities
    (nor any other file), while the rest of the process and the machine keep theirs. */
struct EmptyRootFolder
{
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();

    EmptyRootFolder() { folder.createDirectory(); }
    ~EmptyRootFolder() { folder.deleteRecursively(); }

    /** Calls start on a new thread whose root is the folder and waits for it to return; false,
        without calling start, when the root could not be changed (that needs root). */
    bool startInside (const std::function<void()>& start) const
    {
        bool entered = false;
        std::thread thread ([&]
        {
            // Only this thread's root changes once it stops sharing it; the threads it starts share its new one.
            entered = ::unshare (CLONE_FS) == 0 && ::chroot (folder.getFullPathName().toRawUTF8()) == 0 && ::chdir ("/") == 0;
            if (entered)
                start();
        });
        thread.join();
        return entered;
    }
};

/** Keeps the settings file's online values for the scope (optionally replaced by a config), then
    puts back what the test main wrote: every address on a closed loopback port. */
struct ScopedOnlineSettings
{
    juce::File file = cmn::OnlineConfig::getSettingsOptions().getDefaultFile();
    juce::String saved = file.loadFileAsString();

    ScopedOnlineSettings() = default;
    explicit ScopedOnlineSettings (const cmn::OnlineConfig& config) { config.save(); }
    ~ScopedOnlineSettings() { file.replaceWithText (saved); }
};

/** Every address at the server, and the given public key. */
inline cmn::OnlineConfig configFor (const LoopbackHttpServer& server, const juce::String& publicKey = {})
{
    cmn::OnlineConfig config;
    config.probeSites = { server.url ("/probe") };
    config.updateRoot = server.url ("/updates/");
    config.makerSite = server.url ("/maker");
    config.bannerLinks = { server.url ("/banner") };
    config.updatePublicKey = publicKey;
    return config;
}

} // namespace online_test
