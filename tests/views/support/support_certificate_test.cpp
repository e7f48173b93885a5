// A certificate the support view's engine refuses is taken only when the panel's own authority
// vouches for the chain and the name it was asked for.
#include "views/support/support_web_view.h"

#include "sim_authority.h"

#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kolven::views::support {
namespace {

TEST(SupportCertificate, OnlyThePanelsAuthorityVouchesForTheNameItWasAskedFor)
{
    QTemporaryDir dir;
    // Each authority gets its own folder, since the "other authority" row needs one that did not
    // sign the panel's leaf.
    const auto panel = panelsim::SimAuthority::inFolder(dir.filePath(QStringLiteral("panel")));
    const auto other = panelsim::SimAuthority::inFolder(dir.filePath(QStringLiteral("other")));
    const QByteArray leaf = QSslCertificate(panel.serverCertPem, QSsl::Pem).toDer();
    // An unreadable PEM gives a null certificate and empty DER; stopping here keeps the refused
    // rows from passing for that reason alone.
    ASSERT_FALSE(leaf.isEmpty());
    const struct {
        const char* what;
        QList<QByteArray> chain;
        // PEM text, unlike the DER chain, and it may hold several certificates: other.caPem +
        // panel.caPem passes though the first did not sign the leaf.
        QByteArray authority;
        QString host;
        bool trusted;
    } cases[] = {
        {"address", {leaf}, panel.caPem, QStringLiteral("127.0.0.1"), true},
        {"name", {leaf}, panel.caPem, QStringLiteral("localhost"), true},
        {"other name", {leaf}, panel.caPem, QStringLiteral("panel.example.com"), false},
        {"other address", {leaf}, panel.caPem, QStringLiteral("127.0.0.2"), false},
        {"other authority", {leaf}, other.caPem, QStringLiteral("127.0.0.1"), false},
        {"both authorities", {leaf}, other.caPem + panel.caPem, QStringLiteral("127.0.0.1"), true},
        {"no authority", {leaf}, QByteArray(), QStringLiteral("127.0.0.1"), false},
        {"authority not PEM", {leaf}, QByteArray("junk"), QStringLiteral("127.0.0.1"), false},
        {"no chain", {}, panel.caPem, QStringLiteral("127.0.0.1"), false},
        {"chain not DER", {QByteArray("junk")}, panel.caPem, QStringLiteral("127.0.0.1"), false},
    };
    // EXPECT lets the remaining rows run after a mismatch, and c.what names the failing one.
    for (const auto& c : cases)
        EXPECT_EQ(chainVerifiesWithAuthority(c.chain, c.authority, c.host), c.trusted) << c.what;
}

} // namespace
} // namespace kolven::views::support
