/*
 * Computes SHA-512 of an installer as it streams and then checks an Ed25519 signature over a text
 * message that includes that digest. The context made in the constructor is fed by update. verify
 * then finishes it, so every byte of the file must be passed in before verify is called. If the
 * context cannot be set up, update does nothing and verify reports the file as invalid.
 */
#include "InstallerSignature.h"

#include <openssl/evp.h>

namespace cmn
{

namespace
{
// These are the sizes of a raw Ed25519 public key and of an Ed25519 signature.
constexpr size_t keySize = 32, signatureSize = 64;
}

InstallerSignature::InstallerSignature() : digest (EVP_MD_CTX_new())
{
    // If initialisation fails, the context is freed and digest is left null. That null is the only
    // failure state that update and verify check.
    if (digest != nullptr && EVP_DigestInit_ex (digest, EVP_sha512(), nullptr) != 1)
    {
        EVP_MD_CTX_free (digest);
        digest = nullptr;
    }
}

InstallerSignature::~InstallerSignature()
{
    EVP_MD_CTX_free (digest);
}

void InstallerSignature::update (const void* data, size_t size)
{
    if (digest != nullptr)
        EVP_DigestUpdate (digest, data, size);
}

juce::MemoryBlock InstallerSignature::decodeBase64 (const juce::String& text)
{
    juce::MemoryOutputStream out;
    // Leading and trailing blanks are trimmed first, so a key or signature pasted with a line end
    // still decodes.
    if (! juce::Base64::convertFromBase64 (out, text.trim()))
        return {};
    return out.getMemoryBlock();
}

juce::String InstallerSignature::makeSignedMessage (const juce::String& product, const juce::String& version,
                                                    const juce::String& systemKey, const juce::String& digestHex)
{
    // The message must match the signed file byte for byte, including the final newline, or no
    // signature will verify.
    return "product: " + product + "\nversion: " + version + "\nsystem: " + systemKey + "\nsha512: " + digestHex + "\n";
}

namespace
{
using PublicKey = std::unique_ptr<EVP_PKEY, decltype (&EVP_PKEY_free)>;

PublicKey makePublicKey (const juce::String& base64)
{
    // Only the exact text of 32 bytes: a key cut short or mistyped must never pass for another.
    const auto key = InstallerSignature::decodeBase64 (base64);
    // Re-encoding the 32 bytes and comparing the result with the input rejects any text that
    // decodes to 32 bytes but is not their standard padded form.
    const auto exact = key.getSize() == keySize && juce::Base64::toBase64 (key.getData(), key.getSize()) == base64.trim();
    return { exact ? EVP_PKEY_new_raw_public_key (EVP_PKEY_ED25519, nullptr, static_cast<const unsigned char*> (key.getData()), keySize)
                   : nullptr,
             &EVP_PKEY_free };
}
} // namespace

bool InstallerSignature::isUsablePublicKey (const juce::String& publicKeyBase64)
{
    return makePublicKey (publicKeyBase64) != nullptr;
}

InstallerSignature::Result InstallerSignature::verify (const juce::String& signatureBase64,
                                                       const juce::String& publicKeyBase64, const juce::String& product,
                                                       const juce::String& version, const juce::String& systemKey)
{
    const auto publicKey = makePublicKey (publicKeyBase64);
    // The key is checked first, so a bad key is reported as unusableKey even when the signature is
    // also bad.
    if (publicKey == nullptr)
        return Result::unusableKey;

    unsigned char fileDigest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    const auto signature = decodeBase64 (signatureBase64);
    // A malformed signature, or a digest that could not be finished, makes the result invalid
    // without trying to verify.
    if (digest == nullptr || EVP_DigestFinal_ex (digest, fileDigest, &digestSize) != 1 || signature.getSize() != signatureSize)
        return Result::invalid;

    const auto message = makeSignedMessage (product, version, systemKey,
                                            juce::String::toHexString (fileDigest, (int) digestSize, 0));
    std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so both digest arguments are null and the whole message is
    // verified in one call.
    const auto matches = context != nullptr
                         && EVP_DigestVerifyInit (context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1
                         && EVP_DigestVerify (context.get(), static_cast<const unsigned char*> (signature.getData()),
                                              signatureSize, reinterpret_cast<const unsigned char*> (message.toRawUTF8()),
                                              message.getNumBytesAsUTF8())
                                == 1;
    return matches ? Result::valid : Result::invalid;
}

} // namespace cmn
