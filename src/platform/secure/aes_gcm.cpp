/*
 * Seals and opens byte arrays with AES-256-GCM through the crypto library's function table, and
 * draws random bytes from the kernel. Both directions share one setup step that checks key and
 * nonce sizes, creates a context and feeds in the additional data. Encryption then returns
 * ciphertext and tag apart, while decryption returns plaintext only after the tag has verified.
 * Each call owns its context, so calls share nothing but the table. The caller supplies the nonce,
 * which must not repeat under the same key.
 */
#include "platform/secure/aes_gcm.h"

#include "platform/secure/crypto_functions.h"

#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h>
#endif

#include <algorithm>
#include <memory>

namespace kolven::secure {

namespace {

// The deleter carries the library's free function as a pointer, since that function is resolved at
// run time rather than linked.
struct CtxFree {
    decltype(&::EVP_CIPHER_CTX_free) free;
    void operator()(EVP_CIPHER_CTX* c) const { free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

auto u8(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

Ctx start(const CryptoFunctions& c, bool encrypting, const QByteArray& key, const QByteArray& nonce, const QByteArray& aad)
{
    if (key.size() != aes_gcm::kKeyLength)
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key");
    if (nonce.size() != aes_gcm::kNonceLength)
        throw std::invalid_argument("AES-256-GCM needs a 12-byte nonce");
    Ctx ctx(c.EVP_CIPHER_CTX_new(), CtxFree{c.EVP_CIPHER_CTX_free});
    if (!ctx)
        throw std::runtime_error("Cipher context unavailable");
    auto init = encrypting ? c.EVP_EncryptInit_ex : c.EVP_DecryptInit_ex;
    // The order matters: choose the cipher, set the nonce length, and only then pass key and
    // nonce, because the nonce is read at the length in force at that moment.
    if (init(ctx.get(), c.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || c.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, aes_gcm::kNonceLength, nullptr) != 1
        || init(ctx.get(), nullptr, nullptr, u8(key), u8(nonce)) != 1)
        throw std::runtime_error("Cipher initialisation failed");
    int len = 0;
    auto update = encrypting ? c.EVP_EncryptUpdate : c.EVP_DecryptUpdate;
    // A null output buffer marks the input as additional data, authenticated but not encrypted; it
    // must go in before the payload.
    if (!aad.isEmpty() && update(ctx.get(), nullptr, &len, u8(aad), int(aad.size())) != 1)
        throw std::runtime_error("Cipher initialisation failed");
    return ctx;
}

} // namespace

namespace aes_gcm {

Sealed encrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& aad, const QByteArray& plain)
{
    const CryptoFunctions& c = cryptoFunctions();
    Ctx ctx = start(c, true, key, nonce, aad);
    Sealed out;
    out.ciphertext.resize(plain.size());
    int len = 0;
    if (!plain.isEmpty()
        && c.EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.ciphertext.data()), &len, u8(plain), int(plain.size())) != 1)
        throw std::runtime_error("Encryption failed");
    int tail = 0;
    if (c.EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.ciphertext.data()) + len, &tail) != 1)
        throw std::runtime_error("Encryption failed");
    out.tag.resize(kTagLength);
    if (c.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, out.tag.data()) != 1)
        throw std::runtime_error("Encryption failed");
    return out;
}

QByteArray decrypt(const QByteArray& key, const QByteArray& nonce, const QByteArray& aad, const QByteArray& ciphertext,
    const QByteArray& tag)
{
    // Checked first because the library is later told to read exactly kTagLength bytes from the
    // tag, and a shorter array would be read past its end.
    if (tag.size() != kTagLength)
        throw AuthenticationError();
    const CryptoFunctions& c = cryptoFunctions();
    Ctx ctx = start(c, false, key, nonce, aad);
    QByteArray plain(ciphertext.size(), Qt::Uninitialized);
    int len = 0;
    if (!ciphertext.isEmpty()
        && c.EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, u8(ciphertext), int(ciphertext.size())) != 1)
        throw std::runtime_error("Decryption failed");
    QByteArray expected = tag;
    if (c.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, expected.data()) != 1)
        throw std::runtime_error("Decryption failed");
    int tail = 0;
    if (c.EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) != 1) {
        // Never hand out plaintext that did not authenticate.
        plain.fill('\0');
        throw AuthenticationError();
    }
    return plain;
}

} // namespace aes_gcm

QByteArray secureRandomBytes(int n)
{
    // Straight from the kernel: the crypto library's generator would seed itself from the same
    // source, and setting it up (its providers and tables) ran on every start for one nonce.
    constexpr int kMaxPerCall = 256;
    QByteArray out(std::max(n, 0), Qt::Uninitialized);
    // getentropy refuses more than 256 bytes per call, so 600 bytes are fetched as 256, 256 and
    // 88; a zero or negative n skips the loop and gives an empty array.
    for (int done = 0; done < out.size(); done += kMaxPerCall) {
        if (getentropy(out.data() + done, std::min<qsizetype>(kMaxPerCall, out.size() - done)) != 0)
            throw std::runtime_error("Secure random source unavailable");
    }
    return out;
}

} // namespace kolven::secure
