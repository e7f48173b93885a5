#pragma once

// The crypto library's functions, resolved from the shared library the first time one is needed,
// so a start that seals nothing and opens no TLS connection never maps it. Only the files that
// call the library include this header.
#include "platform/secure/crypto_library.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace kolven::secure {

#define KOLVEN_CRYPTO_FUNCTIONS(F)                                                                          \
    F(OPENSSL_init_crypto)                                                                                  \
    F(EVP_aes_256_gcm)                                                                                      \
    F(EVP_CIPHER_CTX_new)                                                                                   \
    F(EVP_CIPHER_CTX_free)                                                                                  \
    F(EVP_CIPHER_CTX_ctrl)                                                                                  \
    F(EVP_EncryptInit_ex)                                                                                   \
    F(EVP_EncryptUpdate)                                                                                    \
    F(EVP_EncryptFinal_ex)                                                                                  \
    F(EVP_DecryptInit_ex)                                                                                   \
    F(EVP_DecryptUpdate)                                                                                    \
    F(EVP_DecryptFinal_ex)                                                                                  \
    F(BIO_new_mem_buf)                                                                                      \
    F(BIO_free)                                                                                             \
    F(PEM_read_bio_X509)                                                                                    \
    F(d2i_X509)                                                                                             \
    F(X509_free)                                                                                            \
    F(X509_STORE_new)                                                                                       \
    F(X509_STORE_free)                                                                                      \
    F(X509_STORE_add_cert)                                                                                  \
    F(X509_STORE_CTX_new)                                                                                   \
    F(X509_STORE_CTX_free)                                                                                  \
    F(X509_STORE_CTX_init)                                                                                  \
    F(X509_STORE_CTX_get0_param)                                                                            \
    F(X509_VERIFY_PARAM_set1_host)                                                                          \
    F(X509_VERIFY_PARAM_set1_ip_asc)                                                                        \
    F(X509_verify_cert)                                                                                     \
    F(OPENSSL_sk_new_null)                                                                                  \
    F(OPENSSL_sk_push)                                                                                      \
    F(OPENSSL_sk_free)

// One pointer per function, typed by the library's own declaration.
struct CryptoFunctions {
#define KOLVEN_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    KOLVEN_CRYPTO_FUNCTIONS(KOLVEN_CRYPTO_MEMBER)
#undef KOLVEN_CRYPTO_MEMBER
};

// The process's table, loaded at the first call (see keepCryptoUntilProcessEnd). Throws
// CryptoLibraryError, at this and every later call, when the library cannot be used.
[[nodiscard]] const CryptoFunctions& cryptoFunctions();

// Loads the shared library `file` and resolves the table from it, then initialises the library
// to outlive the exit handlers. Throws CryptoLibraryError; the process's table comes from here.
[[nodiscard]] CryptoFunctions loadCryptoFunctions(const char* file);

} // namespace kolven::secure
