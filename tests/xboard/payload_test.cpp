/*
 * Checks how encrypted panel documents are opened, in the "aes-gcm", "orange-xor" and "plain"
 * forms, and which inputs are refused. Known GCM vectors go through the cipher and through the
 * payload envelope, and a Python script makes further payloads, so an error shared by our own
 * sealing and opening could not hide. The refusals are compared by message through formError. The
 * tests need a python3 with the cryptography package.
 */
#include "xboard/payload.h"
#include "xboard/xboard_errors.h"

#include "platform/secure/aes_gcm.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

// Turns the outcome into a text that can be compared. Only FormatError is caught, so another
// exception, such as a failed authentication, leaves the helper and fails the test.
QString formError(const QString& payload, const QString& form, const QString& key)
{
    try {
        (void)openXBoardPayload(payload, form, key);
    } catch (const FormatError& e) {
        return e.message();
    }
    return QStringLiteral("<opened>");
}

// Runs a script with Debian's python3 and its cryptography package, an AES-GCM implementation
// independent of ours.
QByteArray python(const QByteArray& script)
{
    const QString interpreter = QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess process;
    process.start(interpreter, {"-c", QString::fromUtf8(script)});
    // A script that cannot start, runs past 30 seconds or exits with an error is recorded as a
    // failure, but the helper still returns what was printed, so callers check the shape of the
    // output.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        ADD_FAILURE() << "python3 failed: " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().trimmed();
}

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

TEST(XBoardPayload, NistVectorsOpenThroughTheCipherAndTheEnvelope)
{
    // GCM test case 14: zero key, zero nonce, one zero block.
    const QByteArray key14(32, 0), nonce14(12, 0);
    const QByteArray ct14 = hex("cea7403d4d606b6e074ec5d3baf39d18"), tag14 = hex("d0d1c8a799996bf0265b98b5d48ab919");
    EXPECT_EQ(secure::aes_gcm::decrypt(key14, nonce14, {}, ct14, tag14), QByteArray(16, 0));
    // The envelope is the base64 of nonce, ciphertext and tag in a row: here 12 + 16 + 16 = 44
    // bytes.
    const QString envelope = QString::fromLatin1((nonce14 + ct14 + tag14).toBase64());
    // The message is sixteen NUL characters, so the expected text is built by length; a literal
    // would end at the first one.
    EXPECT_EQ(openXBoardPayload(envelope, "aes-gcm", QString::fromLatin1(key14.toBase64())), QString(16, QChar(0)));

    // GCM test case 15: a 64-byte message under a full key.
    const QByteArray key15 = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray nonce15 = hex("cafebabefacedbaddecaf888");
    const QByteArray plain15 = hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                   "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    const QByteArray ct15 = hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad");
    const QByteArray tag15 = hex("b094dac5d93471bdec1a502270e3cc6c");
    EXPECT_EQ(secure::aes_gcm::decrypt(key15, nonce15, {}, ct15, tag15), plain15);
    // The outside implementation agrees on the same vector.
    EXPECT_EQ(python("from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                     "print(AESGCM(bytes.fromhex('" + key15.toHex() + "')).encrypt(bytes.fromhex('" + nonce15.toHex()
                     + "'), bytes.fromhex('" + plain15.toHex() + "'), None).hex())"),
        (ct15 + tag15).toHex());

    QByteArray tampered = nonce14 + ct14 + tag14;
    // Bytes 0 to 11 are the nonce and 12 to 27 the ciphertext, so this flips one bit inside the
    // ciphertext. The layout stays valid and only the tag check can notice, hence
    // AuthenticationError and not FormatError.
    tampered[20] = char(tampered[20] ^ 1);
    EXPECT_THROW((void)openXBoardPayload(QString::fromLatin1(tampered.toBase64()), "aes-gcm", QString::fromLatin1(key14.toBase64())),
        secure::AuthenticationError);
}

TEST(XBoardPayload, FormsMadeByAnOutsideImplementationOpen)
{
    const QByteArray document = R"({"SubFlag": "meta", "BuiltInProxies": ["trojan://pw@node.example:443#Ü"]})";
    // Prints three lines: the AES key, the AES envelope and the XOR form. The library's encrypt
    // puts the tag after the ciphertext, so prefixing the nonce gives our layout. The document
    // travels as hex to keep its quotes and its non-ASCII letter out of the script's quoting.
    const QByteArray made = python(
        "import base64, os, sys\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "doc = bytes.fromhex('" + document.toHex() + "')\n"
        "key = os.urandom(32); nonce = os.urandom(12)\n"
        "print(base64.b64encode(key).decode())\n"
        "print(base64.b64encode(nonce + AESGCM(key).encrypt(nonce, doc, None)).decode())\n"
        "mask = 'Ключ-7'.encode()\n"
        "inner = base64.b64encode(doc)\n"
        "print(base64.b64encode(bytes(b ^ mask[i % len(mask)] for i, b in enumerate(inner))).decode())\n");
    const QList<QByteArray> lines = made.split('\n');
    // Must stop the test, because the three lines are read by index below.
    ASSERT_EQ(lines.size(), 3);
    // Blanks and a line break around the envelope are tolerated.
    EXPECT_EQ(openXBoardPayload("  " + QString::fromLatin1(lines[1]) + "\n", "aes-gcm", QString::fromLatin1(lines[0])),
        QString::fromUtf8(document));
    // The mask is the key's UTF-8 bytes, not its characters: four Cyrillic letters of two bytes
    // plus "-7" make 10, repeated over the text. What is masked is already base64, so this form
    // carries two layers of it.
    EXPECT_EQ(openXBoardPayload(QString::fromLatin1(lines[2]), "orange-xor", QStringLiteral("Ключ-7")),
        QString::fromUtf8(document));
}

TEST(XBoardPayload, RefusedForms)
{
    const QString key16 = QString::fromLatin1(QByteArray(16, 1).toBase64());
    const QString key32 = QString::fromLatin1(QByteArray(32, 1).toBase64());
    const QString envelope27 = QString::fromLatin1(QByteArray(27, 2).toBase64());
    const QString envelope28 = QString::fromLatin1(QByteArray(28, 2).toBase64());
    // The envelope is long enough here and only the 16-byte key is wrong: the form takes 32-byte
    // keys.
    EXPECT_EQ(formError(envelope28, "aes-gcm", key16), "Invalid AES-GCM envelope");
    // A 12-byte nonce and a 16-byte tag need 28 bytes, so 27 cannot hold both. The message is the
    // same as for a bad key.
    EXPECT_EQ(formError(envelope27, "aes-gcm", key32), "Invalid AES-GCM envelope");
    EXPECT_EQ(formError("text", "orange-xor", ""), "Missing decryption key");
    EXPECT_EQ(formError(envelope28, "rot13", "k"), "Unknown encryption mode");
    // The plain form needs no key and returns the text untouched, with its outer blanks.
    EXPECT_EQ(openXBoardPayload(" {\"a\":1} ", "plain", ""), " {\"a\":1} ");
}

} // namespace
} // namespace kolven::xboard
