#include "platform/secure/aes_gcm.h"
#include "support/case_names.h"
#include "support/exit_helper_runs.h"


#include <gtest/gtest.h>

namespace kolven::secure {
namespace {

struct GcmVector {
    const char* name;
    const char* key;
    const char* iv;
    const char* aad;
    const char* plain;
    const char* cipher;
    const char* tag;
    friend void PrintTo(const GcmVector& v, std::ostream* os) { *os << v.name; }
};

QByteArray hex(const char* s)
{
    return QByteArray::fromHex(QByteArray(s));
}

// The AES-256 cases (13 to 16) of the GCM reference document, 96-bit IVs.
const GcmVector kVectors[] = {
    {"empty", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "", "",
        "530f8afbc74536b9a963b4f1c4cb738b"},
    {"one zero block", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
        "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"four blocks", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", "",
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
        "b094dac5d93471bdec1a502270e3cc6c"},
    {"partial block with aad", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
        "feedfacedeadbeeffeedfacedeadbeefabaddad2",
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
        "76fc6ece0f4e1768cddf8853bb2d551b"},
};

class AesGcmReference : public ::testing::TestWithParam<GcmVector> { };

TEST_P(AesGcmReference, VectorEncryptsAndDecrypts)
{
    const GcmVector& v = GetParam();
    aes_gcm::Sealed s = aes_gcm::encrypt(hex(v.key), hex(v.iv), hex(v.aad), hex(v.plain));
    EXPECT_EQ(s.ciphertext.toHex(), QByteArray(v.cipher));
    EXPECT_EQ(s.tag.toHex(), QByteArray(v.tag));
    EXPECT_EQ(aes_gcm::decrypt(hex(v.key), hex(v.iv), hex(v.aad), hex(v.cipher), hex(v.tag)).toHex(), QByteArray(v.plain));
}

INSTANTIATE_TEST_SUITE_P(AesGcm, AesGcmReference, ::testing::ValuesIn(kVectors), kolven::case_tables::CaseName());

TEST(AesGcm, ChangedTagOrAadFailsAuthentication)
{
    const GcmVector& v = kVectors[3];
    QByteArray tag = hex(v.tag);
    tag[0] = char(tag[0] ^ 1);
    EXPECT_THROW((void)aes_gcm::decrypt(hex(v.key), hex(v.iv), hex(v.aad), hex(v.cipher), tag), AuthenticationError);
    EXPECT_THROW((void)aes_gcm::decrypt(hex(v.key), hex(v.iv), QByteArray("other"), hex(v.cipher), hex(v.tag)), AuthenticationError);
}

TEST(AesGcm, RejectsWrongKeyOrNonceLength)
{
    EXPECT_THROW((void)aes_gcm::encrypt(QByteArray(16, 'k'), QByteArray(12, 'n'), {}, "x"), std::invalid_argument);
    EXPECT_THROW((void)aes_gcm::encrypt(QByteArray(32, 'k'), QByteArray(16, 'n'), {}, "x"), std::invalid_argument);
}

// The source hands out at most 256 bytes a call: longer draws come in pieces, every piece filled.
TEST(SecureRandom, DrawsOfEveryLengthAreFilledAndDiffer)
{
    for (int n : {0, 12, 256, 257, 1000}) {
        const QByteArray a = secureRandomBytes(n);
        const QByteArray b = secureRandomBytes(n);
        ASSERT_EQ(a.size(), n);
        if (n == 0)
            continue;
        EXPECT_NE(a, b) << n;
        // Every piece of a long draw is fresh.
        for (int at = 0; at + 32 <= n; at += 32)
            EXPECT_NE(a.mid(at, 32), b.mid(at, 32)) << n << " at " << at;
    }
    EXPECT_TRUE(secureRandomBytes(-1).isEmpty());
}

// Workers that sealed data end after the application, while the exit handlers run: the crypto
// library's shared state outlives them all. Freed at exit, it was freed under a worker still
// releasing its own state, which corrupted the heap now and then; a few runs show both the
// state gone before the end (every run) and the crash (some runs).
TEST(SecureRandom, WorkersThatUsedTheLibraryEndCleanlyAfterTheApplication)
{
    EXPECT_TRUE(kolven::testing::endsCleanlyEachRun(QStringLiteral(KOLVEN_CRYPTO_EXIT_HELPER), 8, ": a worker's answer was wrong"));
}

} // namespace
} // namespace kolven::secure
