// The crypto library is loaded when first used: what a missing or wrong library gives.
#include "platform/secure/crypto_functions.h"

#include <gtest/gtest.h>

namespace kolven::secure {
namespace {

TEST(CryptoLibrary, AMissingOrWrongLibraryIsAClearError)
{
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"libkolven-no-such-crypto.so.3", "The crypto library could not be loaded: libkolven-no-such-crypto.so.3"},
        // A library that loads but is not the crypto library: the first function it lacks is named.
        {"libz.so.1", "The crypto library lacks OPENSSL_init_crypto: "},
    };
    for (const Case& c : cases) {
        try {
            (void)loadCryptoFunctions(c.file);
            ADD_FAILURE() << c.file << " loaded";
        } catch (const CryptoLibraryError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("crypto_library"));
            EXPECT_TRUE(e.message().startsWith(QLatin1String(c.message))) << e.message().toStdString();
        }
    }
}

} // namespace
} // namespace kolven::secure
