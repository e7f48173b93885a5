/*
 * Seals test configs with AES-256-GCM, laid out as a 14-byte header, a 12-byte nonce, the
 * ciphertext and a 16-byte tag, so 10 plain bytes become 52.
 */
#include "core_test_support.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kolven::core::testing {

QByteArray sealConfig(const QByteArray& plain, const QByteArray& key)
{
    QByteArray header("KOLVEN-CONFIG");
    header.append(char(1));
    QByteArray nonce(12, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), 12);
    QByteArray ct(plain.size(), '\0');
    QByteArray tag(16, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        reinterpret_cast<const unsigned char*>(nonce.constData()));
    // With no output buffer the header is authenticated but not encrypted, so it must go in before
    // the plain bytes and any change to it breaks the tag.
    EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(header.constData()), int(header.size()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(ct.data()), &len,
        reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(ct.data()) + len, &len);
    // The tag exists once the final step has run, so it can't be read earlier.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    return header + nonce + ct + tag;
}

} // namespace kolven::core::testing
