#include "platform/secure/crypto_lifetime.h"

#include <openssl/crypto.h>

namespace kolven::secure {

void keepCryptoUntilProcessEnd()
{
    // A failed initialisation is not ours to report here: the first use reports it.
    (void)OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace kolven::secure
