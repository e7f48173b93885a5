/*
 * Runs downloadPanelRelease against a TLS server on the loopback address and checks which
 * downloads are saved and which are refused. The ReleaseDownload fixture gives HttpClient the
 * server's certificate as a root and provides a temporary folder as the target. Failures travel
 * from failureOf, which catches the exception, to messageOf, which turns it into text if it has
 * the expected type. After a refusal the tests also look at the folder, which must be empty. The
 * root certificates are static state shared by all clients, so they are set before and cleared
 * after each test.
 */
#include "config/request.h"

#include "core/core_errors.h"
#include "models/format_error.h"
#include "platform/runtime/task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include "http_test_support.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::config;

namespace {

using TlsServer = kolven::config::testing::TlsLoopbackServer;
using kolven::config::testing::loopbackCertificate;
using kolven::config::testing::answer;

QString sha256(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(); }

class ReleaseDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, so no test runs without a certificate or a
        // folder; TearDown is still called.
        ASSERT_FALSE(loopbackCertificate().certificate.isNull());
        HttpClient::setRootCertificates({loopbackCertificate().certificate});
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { HttpClient::setRootCertificates({}); }

    // Returns null when the download succeeds. The exception_ptr keeps the exception alive after
    // the catch block has ended.
    std::exception_ptr failureOf(const QString& name, const QString& address, std::optional<QString> digest)
    {
        try {
            (void)runtime::blockOn(m_request.downloadPanelRelease(nullptr, m_dir.path(), name, {}, address, digest));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    [[nodiscard]] QStringList leftovers() const { return QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

    Request m_request;
    QTemporaryDir m_dir;
};

// A different exception type and a missing exception give two different texts, so a failed
// comparison shows which of them happened. The null check is needed because rethrow_exception must
// not be given a null pointer.
template<typename E>
QString messageOf(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const E& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("other error");
    }
    return QStringLiteral("no error");
}

} // namespace

TEST_F(ReleaseDownload, FollowsFiveSecureRedirectsAndSavesAVerifiedPackage)
{
    const QByteArray package = "xar!" + QByteArray(5000, 'p');
    TlsServer server([&](const QByteArray& path) {
        // The path is the hop number: "/0" leads to "/1" and so on up to "/5", which delivers the
        // package. That makes five redirects and six requests.
        const int hop = path.mid(1).toInt();
        if (hop < 5)
            return answer(302, {}, "Location: /" + QByteArray::number(hop + 1) + "\r\n");
        return answer(200, package);
    });
    std::vector<std::pair<qint64, qint64>> progress;
    const QString saved = runtime::blockOn(m_request.downloadPanelRelease(
        nullptr, m_dir.path(), "KOLVEN-2.0.pkg", [&](qint64 r, qint64 t) { progress.emplace_back(r, t); },
        server.url("/0"), sha256(package)));
    // The saved file takes the name passed in, not the last part of the address.
    EXPECT_EQ(saved, QDir(m_dir.path()).filePath("KOLVEN-2.0.pkg"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    EXPECT_EQ(leftovers(), QStringList{"KOLVEN-2.0.pkg"});
    EXPECT_EQ(server.paths.size(), 6u);
    ASSERT_FALSE(progress.empty());
    // The last report has received and total both at 5004 bytes, the four of "xar!" and 5000 of
    // filling.
    EXPECT_EQ(progress.back(), (std::pair<qint64, qint64>{package.size(), package.size()}));
}

TEST_F(ReleaseDownload, RefusesBadNamesAddressesAndRedirects)
{
    // The address and the digest are well formed, so only the name can cause the refusal: a space,
    // a leading dot and the ending .dmg.
    for (const char* name : {"Setup 1.2.exe", ".hidden.exe", "KOLVEN.dmg"})
        EXPECT_EQ(messageOf<core::InvalidArgument>(failureOf(name, "https://x.example/a", QString(64, 'a'))),
                  QStringLiteral("Invalid update package name: %1").arg(name));
    EXPECT_EQ(messageOf<models::FormatError>(failureOf("a.exe", "http://x.example/a", QString(64, 'a'))),
              "HTTPS address required");

    // Three kinds of bad redirect: one that never ends, one that leaves HTTPS for HTTP, and one
    // without a Location header.
    TlsServer server([](const QByteArray& path) {
        if (path.startsWith("/loop"))
            return answer(302, {}, "Location: /loop\r\n");
        if (path.startsWith("/down"))
            return answer(302, {}, "Location: http://127.0.0.1:1/x\r\n");
        return answer(302, {});
    });
    for (const char* path : {"/loop", "/down", "/nowhere"})
        EXPECT_EQ(messageOf<models::FormatError>(failureOf("a.exe", server.url(path), QString(64, 'a'))),
                  "Invalid update download redirect")
            << path;
    // The first request and five redirects are sent; the sixth redirect is refused without another
    // request.
    EXPECT_EQ(std::count(server.paths.begin(), server.paths.end(), QByteArray("/loop")), 6);
    EXPECT_TRUE(leftovers().isEmpty());
}

namespace {

struct Unverified {
    const char* name;
    const char* file;
    const char* path;
    std::optional<QString> digest;
    friend void PrintTo(const Unverified& c, std::ostream* os) { *os << c.name; }
};

// The explicit length copies just the four signature bytes, and the readable rest is appended
// after them.
const QByteArray kZipBody = QByteArray("PK\x03\x04", 4) + "zipdata";
const QByteArray kExeBody = "MZ" + QByteArray(100, 'e');

// WithParamInterface adds the parameter to the existing fixture, so its certificate and folder
// set-up also apply to each case.
class ReleaseDownloadUnverified : public ReleaseDownload, public ::testing::WithParamInterface<Unverified> { };

} // namespace

TEST_P(ReleaseDownloadUnverified, LeavesNothingBehind)
{
    TlsServer server([](const QByteArray& path) {
        if (path == "/zip")
            return answer(200, kZipBody);
        if (path == "/short")
            return answer(200, "xar");
        // The status is 200, but the header says that these seven bytes are only bytes 0 to 6 of
        // 100.
        if (path == "/range")
            return answer(200, "xar!abc", "Content-Range: bytes 0-6/100\r\n");
        return answer(200, kExeBody);
    });
    const Unverified& c = GetParam();
    EXPECT_EQ(messageOf<ReleaseNotVerifiedException>(failureOf(c.file, server.url(c.path), c.digest)),
              QStringLiteral("ReleaseNotVerifiedException: %1").arg(c.file));
    EXPECT_TRUE(leftovers().isEmpty());
}

// The first three digests match the bodies served, so those refusals must come from the content or
// the range header. The last two cases serve the same MZ body, and there the digest is absent or
// different.
INSTANTIATE_TEST_SUITE_P(
    ReleaseDownload, ReleaseDownloadUnverified,
    ::testing::Values(Unverified{"zip archive as a package", "a.pkg", "/zip", sha256(kZipBody)},
                      Unverified{"package too short", "a.pkg", "/short", sha256("xar")},
                      Unverified{"part of a package", "a.pkg", "/range", sha256("xar!abc")},
                      Unverified{"no digest from the panel", "a.exe", "/exe", std::nullopt},
                      Unverified{"digest of another package", "a.exe", "/exe", sha256("other")}),
    kolven::case_tables::CaseName());

TEST_F(ReleaseDownload, ReleaseClientRefusesUntrustedCertificates)
{
    // Takes away the root that SetUp installed, so nothing vouches for the server's certificate.
    HttpClient::setRootCertificates({});
    m_request.setAcceptBadCertificates(true); // the process-wide rule does not apply to releases
    TlsServer server([](const QByteArray&) { return answer(200, "MZ.."); });
    // The digest fits the body, so it cannot be the reason for the failure.
    const auto error = failureOf("a.exe", server.url("/a"), sha256("MZ.."));
    ASSERT_TRUE(error);
    EXPECT_EQ(classifyNetworkFailure(error)->kind, l10n::NetworkFailure::Kind::tls);
    EXPECT_TRUE(leftovers().isEmpty());
}
