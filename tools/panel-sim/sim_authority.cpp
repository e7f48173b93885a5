/*
 * Keeps a development CA and the loopback server certificate it signs in four PEM files, and
 * remakes whatever can no longer be used. inFolder settles the CA pair first, because the server
 * certificate is checked against that key and signed with it; a new CA therefore always brings a
 * new server certificate. Reading helpers turn a missing or malformed file into a null object,
 * which inFolder treats as a reason to generate. Failures reported through fail unwind as
 * exceptions, with the OpenSSL objects held in owning pointers.
 */
#include "sim_authority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

namespace kolven::panelsim {

namespace {

// One deleter with an overload per OpenSSL type, so the three aliases share it and a throw from
// fail releases what was already built.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;
using Bio = std::unique_ptr<BIO, Free>;

constexpr long kDay = 24L * 3600L;

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("panel-sim authority: " + what);
}

Key newKey()
{
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        fail("key generation failed");
    return key;
}

// OpenSSL parses the text value against the context: "hash" digests the public key of cert, and
// "keyid" copies the subject key identifier of issuer. So cert needs its public key set first, and
// the issuer must already carry that identifier.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        fail("bad extension");
    // X509_add_ext appends a copy (-1 means at the end), so ext still belongs to this function and
    // is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Null issuer and issuerKey give a self-signed certificate; otherwise both must belong to the same
// CA. key is always the subject's own pair.
Cert newCert(EVP_PKEY* key, const char* commonName, long days, X509* issuer, EVP_PKEY* issuerKey, bool ca)
{
    Cert cert(X509_new());
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // ASN.1 integers are signed, so a clear top bit keeps the serial within 16 bytes without a
    // leading zero byte; 0xC5 becomes 0x45.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Backdated by a day so that a peer whose clock runs somewhat behind still accepts a fresh
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kDay);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("KOLVEN development"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // For a self-signed certificate the signer is the certificate itself. Its subject name is
    // copied as the issuer, so the name entries above must be in place first.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca) {
        // pathlen:0 lets this CA sign end certificates but no further CA below it.
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients match the host they dialled against this list, so an address or name missing
        // here fails their check even if it is the CN.
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // The signature covers every field and extension, so nothing may change after this step.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        fail("signing failed");
    return cert;
}

QByteArray pemOf(X509* cert)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // data points into memory owned by bio; the QByteArray copies it before bio is freed on
    // return.
    return QByteArray(data, int(size));
}

QByteArray pemOf(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

Cert certOf(const QByteArray& pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

Key keyOf(const QByteArray& pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// Still valid a week from now.
bool lasts(X509* cert)
{
    // X509_cmp_time gives 0 for a date it cannot read, so that counts as not lasting, as does a
    // null certificate.
    const time_t later = std::time(nullptr) + 7 * kDay;
    return cert && X509_cmp_time(X509_get0_notAfter(cert), const_cast<time_t*>(&later)) > 0;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes, bool secret)
{
    // The bytes go to a sibling file first, so failing to open it leaves the existing file
    // untouched.
    QFile file(path + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write " + path.toStdString());
    // Access is narrowed before the key bytes go in, not afterwards.
    if (secret)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    file.close();
    // QFile::rename refuses to overwrite, so the old file has to go first.
    QFile::remove(path);
    if (!QFile::rename(path + QStringLiteral(".tmp"), path))
        fail("cannot write " + path.toStdString());
}

} // namespace

SimAuthority SimAuthority::inFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        fail("cannot make " + folder.toStdString());
    const QString caPath = folder + QStringLiteral("/ca.pem");
    const QString caKeyPath = folder + QStringLiteral("/ca.key");
    const QString certPath = folder + QStringLiteral("/server.pem");
    const QString keyPath = folder + QStringLiteral("/server.key");

    Cert ca = certOf(readFile(caPath));
    Key caKey = keyOf(readFile(caKeyPath));
    bool newAuthority = false;
    // The last test catches a certificate and key that don't belong together, for instance when a
    // run stopped between the two writes below.
    if (!ca || !caKey || !lasts(ca.get()) || X509_check_private_key(ca.get(), caKey.get()) != 1) {
        caKey = newKey();
        ca = newCert(caKey.get(), "KOLVEN simulated panel CA", 3650, nullptr, nullptr, true);
        writeFile(caKeyPath, pemOf(caKey.get()), true);
        writeFile(caPath, pemOf(ca.get()), false);
        newAuthority = true;
    }
    Cert server = certOf(readFile(certPath));
    Key serverKey = keyOf(readFile(keyPath));
    // X509_verify checks the signature against the present CA key, which rejects a certificate
    // left over from another CA. With 365 days of life and the 7-day margin in lasts, a
    // certificate is remade from about day 358.
    if (newAuthority || !server || !serverKey || !lasts(server.get()) || X509_check_private_key(server.get(), serverKey.get()) != 1
        || X509_verify(server.get(), caKey.get()) != 1) {
        serverKey = newKey();
        server = newCert(serverKey.get(), "127.0.0.1", 365, ca.get(), caKey.get(), false);
        writeFile(keyPath, pemOf(serverKey.get()), true);
        writeFile(certPath, pemOf(server.get()), false);
    }
    return SimAuthority{pemOf(ca.get()), pemOf(server.get()), pemOf(serverKey.get())};
}

} // namespace kolven::panelsim
