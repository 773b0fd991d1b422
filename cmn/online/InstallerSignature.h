#pragma once

#include <juce_core/juce_core.h>

struct evp_md_ctx_st;

namespace cmn
{

/** Checks a downloaded installer against the maker's detached Ed25519 signature. The signature
    covers a short message that names the product, the version, the system's key in the version
    record and the file's SHA-512 digest, so a signed file is accepted only as what it was signed
    for. The file is hashed while it streams to disk and never has to be held in memory whole.
    The maker signs with:
        printf 'product: %s\nversion: %s\nsystem: %s\nsha512: %s\n' Fathomrig 1.5.0 Linux \
            "$(sha512sum FILE | cut -d' ' -f1)" > FILE.msg
        openssl pkeyutl -sign -rawin -inkey KEY.pem -in FILE.msg | base64 -w0 */
class InstallerSignature
{
public:
    InstallerSignature();
    ~InstallerSignature();

    /** Adds the file's next bytes to the digest. */
    void update (const void* data, size_t size);

    enum class Result
    {
        valid,
        invalid,    ///< the signature is malformed or does not match the file
        unusableKey ///< the public key is not 32 bytes of base64
    };

    /** Whether the text is a public key verify can use: the standard, padded base64 of 32 bytes
        that make an Ed25519 key. */
    static bool isUsablePublicKey (const juce::String& publicKeyBase64);

    /** Finishes the digest and checks the signature (base64 of 64 bytes) of the message that
        names the product, version and system with it, with the public key (base64 of the raw
        32-byte key). */
    Result verify (const juce::String& signatureBase64, const juce::String& publicKeyBase64, const juce::String& product,
                   const juce::String& version, const juce::String& systemKey);

    /** The message the maker signs: one "name: value" line each, the digest in lower-case hex. */
    static juce::String makeSignedMessage (const juce::String& product, const juce::String& version,
                                           const juce::String& systemKey, const juce::String& digestHex);

    /** Standard base64 decoded; empty when the text is not base64. */
    static juce::MemoryBlock decodeBase64 (const juce::String& text);

private:
    evp_md_ctx_st* digest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerSignature)
};

} // namespace cmn
