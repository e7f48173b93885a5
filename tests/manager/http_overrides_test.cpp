// The proxy choice and certificate rule of the application's own connections.
#include "manager/http_overrides.h"

#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

using namespace kolven;
using manager::HttpStateReading;
using manager::MarvokHttpOverrides;

TEST(HttpOverridesTest, ProxyDirectiveFollowsTheRunStateHostAndCredentials)
{
    HttpStateReading running;
    running.isStart = true;
    running.mixedPort = 7890;
    HttpStateReading suspended = running;
    suspended.suspended = true;
    HttpStateReading stopped = running;
    stopped.isStart = false;
    HttpStateReading withAuth = running;
    withAuth.credential = QStringLiteral("user:secret");
    HttpStateReading oddAuth = running;
    oddAuth.credential = QStringLiteral("us@r:p:a@ss");

    const struct {
        HttpStateReading state;
        const char* url;
        const char* directive;
    } cases[] = {
        {running, "http://127.0.0.1:9090/x", "DIRECT"},
        {running, "http://localhost:9090/x", "PROXY localhost:7890"},
        {running, "https://a.example/", "PROXY localhost:7890"},
        {suspended, "https://a.example/", "DIRECT"},
        {stopped, "https://a.example/", "DIRECT"},
        {withAuth, "https://a.example/", "PROXY user:secret@localhost:7890"},
        // ":" and "@" inside the credential are escaped so the text still splits where it should.
        {oddAuth, "https://a.example/", "PROXY us%40r:p%3Aa%40ss@localhost:7890"},
    };
    for (const auto& c : cases) {
        const auto reader = [s = c.state] { return s; };
        EXPECT_EQ(MarvokHttpOverrides::findProxyForReader(reader, QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.directive))
            << c.url;
    }
}

TEST(HttpOverridesTest, BadCertificateIsLoggedEveryTimeAndAllowedOnlyWithTheCheckOff)
{
    runtime::ScopedLogCapture log;
    HttpStateReading state;
    const auto reader = [&state] { return state; };
    EXPECT_FALSE(MarvokHttpOverrides::allowBadCertificateForReader(reader, QSslCertificate(), QStringLiteral("a.example"), 443));
    state.checkCertificate = false;
    EXPECT_TRUE(MarvokHttpOverrides::allowBadCertificateForReader(reader, QSslCertificate(), QStringLiteral("a.example"), 443));
    EXPECT_EQ(log.count(QStringLiteral("untrusted certificate for a.example:443 issued by ")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral(", check: false")));
}
