// The proxy choice and certificate rule of the application's own connections.
#include "manager/http_overrides.h"

#include "platform/runtime/common_print.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using manager::HttpStateReading;
using manager::MarvokHttpOverrides;

namespace {

// A core on the usual mixed port: started or not, suspended or not, with a credential or not.
HttpStateReading coreState(bool started, bool suspended = false, const char* credential = nullptr)
{
    HttpStateReading state;
    state.isStart = started;
    state.suspended = suspended;
    state.mixedPort = 7890;
    // A null credential leaves the field at its default, which the cases without credentials rely
    // on.
    if (credential)
        state.credential = QString::fromUtf8(credential);
    return state;
}

// Holds one row of the table: the state to read, the address asked for and the exact directive
// expected. PrintTo makes a failure show the row's name instead of the raw bytes of the struct.
struct DirectiveCase {
    const char* name;
    HttpStateReading state;
    const char* url;
    const char* directive;
    friend void PrintTo(const DirectiveCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class HttpOverridesDirective : public ::testing::TestWithParam<DirectiveCase> { };

// The proxy directive follows the run state, the host and the credentials.
TEST_P(HttpOverridesDirective, FollowsTheRunStateHostAndCredentials)
{
    const DirectiveCase& c = GetParam();
    // The reader returns its own copy of the state, so the choice depends on nothing but this row.
    const auto reader = [s = c.state] { return s; };
    EXPECT_EQ(MarvokHttpOverrides::findProxyForReader(reader, QUrl(QString::fromUtf8(c.url))), QString::fromUtf8(c.directive));
}

// Only the literal loopback address bypasses a running core; the name localhost goes through the
// proxy. Suspension wins over started. In the escaped row the first ":" divides the credential:
// the user "us@r" becomes "us%40r" and the password "p:a@ss" becomes "p%3Aa%40ss", which leaves
// one bare ":" and one bare "@" as separators.
INSTANTIATE_TEST_SUITE_P(
    HttpOverridesTest, HttpOverridesDirective,
    ::testing::Values(DirectiveCase{"loopback address direct", coreState(true), "http://127.0.0.1:9090/x", "DIRECT"},
                      DirectiveCase{"localhost by name", coreState(true), "http://localhost:9090/x", "PROXY localhost:7890"},
                      DirectiveCase{"running", coreState(true), "https://a.example/", "PROXY localhost:7890"},
                      DirectiveCase{"suspended", coreState(true, true), "https://a.example/", "DIRECT"},
                      DirectiveCase{"stopped", coreState(false), "https://a.example/", "DIRECT"},
                      DirectiveCase{"with credentials", coreState(true, false, "user:secret"), "https://a.example/",
                                    "PROXY user:secret@localhost:7890"},
                      // ":" and "@" inside the credential are escaped so the text still splits where it should.
                      DirectiveCase{"credentials escaped", coreState(true, false, "us@r:p:a@ss"), "https://a.example/",
                                    "PROXY us%40r:p%3Aa%40ss@localhost:7890"}),
    kolven::case_tables::CaseName());

TEST(HttpOverridesTest, BadCertificateIsLoggedEveryTimeAndAllowedOnlyWithTheCheckOff)
{
    // The capture has to exist before the first call, since both log lines are counted at the end.
    runtime::ScopedLogCapture log;
    HttpStateReading state;
    // Captures by reference, so the change to checkCertificate below is seen by the second call.
    const auto reader = [&state] { return state; };
    // The untouched state refuses the certificate, so the check is on by default.
    EXPECT_FALSE(MarvokHttpOverrides::allowBadCertificateForReader(reader, QSslCertificate(), QStringLiteral("a.example"), 443));
    state.checkCertificate = false;
    EXPECT_TRUE(MarvokHttpOverrides::allowBadCertificateForReader(reader, QSslCertificate(), QStringLiteral("a.example"), 443));
    // Two entries for two calls: the refused certificate and the accepted one are both logged. The
    // ", check: false" text below belongs to the second.
    EXPECT_EQ(log.count(QStringLiteral("untrusted certificate for a.example:443 issued by ")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral(", check: false")));
}
