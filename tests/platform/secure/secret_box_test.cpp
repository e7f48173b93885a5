/*
 * Checks that sealSecret and openSecret are inverses, that text without the seal prefix passes
 * through, and that each kind of failure has its own exception type. The key is process-wide
 * state: the fixture sets it before each test and clears it afterwards, and tests swap it midway
 * to reach the failure paths.
 */
#include "platform/secure/aes_gcm.h"
#include "platform/secure/local_config_encryption.h"
#include "platform/secure/secret_box.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

namespace kolven::secure {
namespace {

class SecretBoxTest : public ::testing::Test {
protected:
    void SetUp() override { setKeyForTesting(QByteArray(32, '\x42')); }
    void TearDown() override { setKeyForTesting({}); }
};

struct SecretText {
    const char* name;
    QString text;
    friend void PrintTo(const SecretText& c, std::ostream* os) { *os << c.name; }
};

class SecretBoxSealed : public SecretBoxTest, public ::testing::WithParamInterface<SecretText> { };

TEST_P(SecretBoxSealed, OpensBackAndHidesTheText)
{
    const QString& text = GetParam().text;
    QString sealed = sealSecret(text);
    EXPECT_TRUE(isSealedSecret(sealed));
    // QString::contains is true for an empty argument, so the empty case is exempted.
    EXPECT_FALSE(sealed.contains(text) && !text.isEmpty());
    EXPECT_EQ(openSecret(sealed), text);
}

INSTANTIATE_TEST_SUITE_P(SecretBoxTest, SecretBoxSealed,
                         ::testing::Values(SecretText{"empty", QString()}, SecretText{"ASCII", QStringLiteral("hunter2")},
                                           SecretText{"non-ASCII", QStringLiteral("päss wörd ✓ 🔑")}),
                         kolven::case_tables::CaseName());

TEST_F(SecretBoxTest, PlainTextPassesThrough)
{
    EXPECT_EQ(openSecret(QStringLiteral("stored before sealing")), QStringLiteral("stored before sealing"));
    EXPECT_FALSE(isSealedSecret(QStringLiteral("stored before sealing")));
}

TEST_F(SecretBoxTest, FailuresAreDistinct)
{
    QString sealed = sealSecret(QStringLiteral("secret"));

    // Skips the 14 characters of "kolven-sealed:" to reach the Base64 payload.
    QByteArray blob = QByteArray::fromBase64(sealed.mid(14).toLatin1());
    // Flipping one bit and encoding again keeps the Base64 valid, so the failure comes from
    // authentication, not from the format.
    blob[blob.size() - 1] = char(blob[blob.size() - 1] ^ 0x01);
    EXPECT_THROW((void)openSecret(QStringLiteral("kolven-sealed:") + QString::fromLatin1(blob.toBase64())), AuthenticationError);
    EXPECT_THROW((void)openSecret(QStringLiteral("kolven-sealed:%%%")), FormatError);

    setKeyForTesting(QByteArray(32, '\x43'));
    EXPECT_THROW((void)openSecret(sealed), AuthenticationError);

    setKeyForTesting({});
    EXPECT_THROW((void)sealSecret(QStringLiteral("secret")), SecretUnavailable);
    EXPECT_THROW((void)openSecret(sealed), SecretUnavailable);
    // Unsealed text needs no key, so it still opens after the key is cleared.
    EXPECT_EQ(openSecret(QStringLiteral("plain")), QStringLiteral("plain"));
}

} // namespace
} // namespace kolven::secure
