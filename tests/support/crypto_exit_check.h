#pragma once

// For a child process that ends while threads still hold crypto library state: checks, after
// every other exit handler, that the library's shared state is still there.
#include <openssl/crypto.h>
#include <unistd.h>

#include <cstdlib>

namespace kolven::testing {

// Ends the process with 3 when the library's shared state was freed before the last exit handler.
inline void lastExitHandlerChecksCryptoState()
{
    if (OPENSSL_init_crypto(0, nullptr) != 1)
        ::_exit(3);
}

// Call first in main, before the library is first used, so the check runs after any exit
// handler the library registers.
inline void checkCryptoStateAtExit()
{
    std::atexit(lastExitHandlerChecksCryptoState);
}

} // namespace kolven::testing
