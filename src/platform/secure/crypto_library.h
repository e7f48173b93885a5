#pragma once

#include "platform/runtime/error.h"

#include <QString>

namespace kolven::secure {

// The crypto library could not be loaded, initialised, or lacks a function this application calls.
class CryptoLibraryError final : public runtime::Error {
public:
    explicit CryptoLibraryError(QString message) : runtime::Error(QStringLiteral("crypto_library"), std::move(message)) { }
};

// Loads the crypto library (once, thread-safe; callers at the same time wait for the first) and
// keeps its process-wide state until the process ends instead of freeing it in an exit handler.
// Qt's worker and network threads are detached: one that used the library still releases its
// per-thread state after the application has ended, while the exit handlers run, and freeing the
// shared state under it corrupted the heap. The library's first initialisation decides, and Qt's
// TLS backend initialises it without that promise: call this before anything starts that backend
// (a request, a certificate or TLS configuration read), not when a client is made: a start that
// sends nothing then maps none of it.
// A library that cannot be loaded is reported by the first use that needs it, not here.
void keepCryptoUntilProcessEnd() noexcept;
// The same, for a network client: from then on TLS may use the library at any time.
void keepCryptoForTls() noexcept;

// Hands back the library's code and constants a while after a burst of local sealing: without a network
// request the process uses it only for that (at every start, to seal the core's configuration),
// and its pages would stay counted to the process until it ends. The next call reads them in
// again from the file's cache. The network stack's pages go with them: until a client starts,
// only the start ran any of it. Nothing once a network client may use it (keepCryptoForTls).
// Any thread.
void handBackCryptoPages() noexcept;

} // namespace kolven::secure
