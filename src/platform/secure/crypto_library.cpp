#include "platform/secure/crypto_functions.h"

#include "platform/runtime/handed_back_pages.h"
#include "platform/runtime/loader_error.h"

#include <dlfcn.h>

#include <atomic>
#include <optional>

namespace kolven::secure {

namespace {

#if defined(__APPLE__)
constexpr const char* kCryptoFile = "libcrypto.3.dylib";
#else
constexpr const char* kCryptoFile = "libcrypto.so.3";
#endif

struct Loaded {
    std::optional<CryptoFunctions> functions;
    QString error;
};

// Loaded once; a library that is missing now stays missing for this process.
const Loaded& loaded()
{
    static const Loaded once = [] {
        Loaded out;
        try {
            out.functions = loadCryptoFunctions(kCryptoFile);
            // The library comes after the start has handed back the tables of the others.
            runtime::releaseRelocationTables();
        } catch (const CryptoLibraryError& e) {
            out.error = e.message();
        }
        return out;
    }();
    return once;
}

// Set once a network client (and so Qt's TLS backend) may use the library.
std::atomic<bool> g_sharedWithTls{false};

// Until then nothing runs these either: the start only makes Qt Network's managers and the
// single-instance server, and the rest loads with Qt Network for authentication and proxies.
constexpr const char* kNetworkStack[] = {
    "libQt6Network.so.6", "libQCoro6Network.so.0", "libgssapi_krb5.so.2", "libkrb5.so.3", "libk5crypto.so.3",
    "libkrb5support.so.0", "libcom_err.so.2", "libkeyutils.so.1", "libresolv.so.2", "libproxy.so.1",
};

} // namespace

CryptoFunctions loadCryptoFunctions(const char* file)
{
    // Kept for the process: the library's state is meant to outlive everything that used it.
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw CryptoLibraryError(QStringLiteral("The crypto library could not be loaded: ") + runtime::lastLoaderError());
    CryptoFunctions f;
#define KOLVEN_CRYPTO_RESOLVE(name)                                                                        \
    f.name = reinterpret_cast<decltype(f.name)>(::dlsym(library, #name));                                  \
    if (!f.name) {                                                                                         \
        const QString reason = runtime::lastLoaderError();                                                 \
        ::dlclose(library);                                                                                \
        throw CryptoLibraryError(QStringLiteral("The crypto library lacks " #name ": ") + reason);         \
    }
    KOLVEN_CRYPTO_FUNCTIONS(KOLVEN_CRYPTO_RESOLVE)
#undef KOLVEN_CRYPTO_RESOLVE
    if (f.OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1)
        throw CryptoLibraryError(QStringLiteral("The crypto library could not be initialised"));
    return f;
}

const CryptoFunctions& cryptoFunctions()
{
    const Loaded& once = loaded();
    if (!once.functions)
        throw CryptoLibraryError(once.error);
    return *once.functions;
}

void keepCryptoUntilProcessEnd() noexcept
{
    (void)loaded();
}

void keepCryptoForTls() noexcept
{
    g_sharedWithTls.store(true, std::memory_order_relaxed);
    keepCryptoUntilProcessEnd();
}

void handBackCryptoPages() noexcept
{
    if (g_sharedWithTls.load(std::memory_order_relaxed))
        return;
    const Loaded& once = loaded();
    if (once.functions)
        runtime::releaseReadOnlyPagesOf(reinterpret_cast<const void*>(once.functions->OPENSSL_init_crypto));
    for (const char* library : kNetworkStack)
        runtime::releaseReadOnlyPagesOfLoaded(library);
}

} // namespace kolven::secure
