// Install links from outside and profile URLs read from QR codes.
#include "manager/link_manager.h"

#include "manager/startup_actions.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/task.h"

#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/common_print.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::manager;

namespace {

// One install link and the address it should give; an empty optional means the link gives none.
struct InstallLinkCase {
    const char* name;
    const char* link;
    std::optional<QString> url;
    friend void PrintTo(const InstallLinkCase& c, std::ostream* os) { *os << c.name; }
};

class LinksInstallLink : public ::testing::TestWithParam<InstallLinkCase> { };

} // namespace

TEST_P(LinksInstallLink, GivesItsTrimmedUrlWhateverTheScheme)
{
    // Comparing the optionals covers both outcomes at once: an empty one equals only another empty
    // one, so a link that gives a blank string instead of nothing fails.
    EXPECT_EQ(installConfigUrl(QUrl(QString::fromUtf8(GetParam().link))), GetParam().url);
}

// The scheme plays no part here, only the host install-config and the url parameter do. The value
// is decoded and trimmed, and if nothing remains, as with %20%20, there is no address. What
// remains is not judged: notaweb comes back as it is, so callers that need a web address have to
// check for one themselves.
INSTANTIATE_TEST_SUITE_P(
    LinksTest, LinksInstallLink,
    ::testing::Values(
        InstallLinkCase{"own scheme, escaped address", "kolven://install-config?url=https%3A%2F%2Fa.example%2Fsub",
                        QStringLiteral("https://a.example/sub")},
        InstallLinkCase{"other scheme, blanks trimmed", "other://install-config?url=%20https://b.example%20",
                        QStringLiteral("https://b.example")},
        InstallLinkCase{"not a web address kept", "clash://install-config?url=notaweb", QStringLiteral("notaweb")},
        InstallLinkCase{"only blanks", "clash://install-config?url=%20%20", std::nullopt},
        InstallLinkCase{"no address", "clash://install-config?name=x", std::nullopt},
        InstallLinkCase{"another host", "clash://other-host?url=https://a.example", std::nullopt}),
    kolven::case_tables::CaseName());

namespace {

const QString kQrWebAddress = QStringLiteral("https://a.example/sub");
const QString kQrShareLink = QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#n");

// The texts read from a set of codes, in order, and the one profile address expected from them.
struct QrCase {
    const char* name;
    // An empty optional is a code that could not be read, which differs from one that was read as
    // an empty text.
    std::vector<std::optional<QString>> texts;
    std::optional<QString> expected;
    friend void PrintTo(const QrCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class LinksQrCodes : public ::testing::TestWithParam<QrCase> { };

// QR codes give the first web address, share link, or install link to a web address.
TEST_P(LinksQrCodes, GiveTheFirstProfileUrl)
{
    EXPECT_EQ(profileUrlFromQrCodes(GetParam().texts), GetParam().expected);
}

// Position decides, not kind: a share link ahead of a web address wins. An entry that gives
// nothing usable is passed over and the search goes on. This path is stricter than
// installConfigUrl, which takes links of any scheme: here clashmeta is accepted but foreign is
// not, and an install link to notaweb is skipped.
INSTANTIATE_TEST_SUITE_P(
    LinksTest, LinksQrCodes,
    ::testing::Values(
        QrCase{"unreadable, empty and plain words skipped",
               {std::nullopt, QStringLiteral(""), QStringLiteral("word"), QStringLiteral("  ") + kQrWebAddress},
               kQrWebAddress},
        QrCase{"share link first", {kQrShareLink, kQrWebAddress}, kQrShareLink},
        QrCase{"install link to no web address skipped",
               {QStringLiteral("clash://install-config?url=notaweb"), kQrWebAddress},
               kQrWebAddress},
        QrCase{"install link of another client",
               {QStringLiteral("clashmeta://install-config?url=https%3A%2F%2Fc.example")},
               QStringLiteral("https://c.example")},
        QrCase{"link to another host", {QStringLiteral("clash://elsewhere?url=https%3A%2F%2Fc.example")}, std::nullopt},
        QrCase{"unknown scheme", {QStringLiteral("foreign://install-config?url=https%3A%2F%2Fc.example")}, std::nullopt},
        QrCase{"no codes", {}, std::nullopt}),
    kolven::case_tables::CaseName());

// Follows links from the source through the manager to the listener: one that came early, one that
// is not an install link, one that arrives while listening and one after destroy.
TEST(LinksTest, ListeningHandsOnAcceptedLinksOnlyAndRestartingReplacesTheSubscription)
{
    runtime::FakeScheduler sched;
    DeepLinkSource source;
    LinkManager manager;
    // Connects the listener before delivery starts; in the other order the early link could be
    // emitted with nobody connected. The connection is returned so that the manager can end it
    // when it restarts or is destroyed.
    manager.source = [&source](std::function<void(const QUrl&)> listener) {
        auto c = QObject::connect(&source, &DeepLinkSource::linkArrived, &source, std::move(listener));
        source.startDelivering();
        return c;
    };
    // A link of this launch arrives before anybody listens.
    source.push(QUrl(QStringLiteral("kolven://install-config?url=https://early.example")));

    std::vector<QString> got;
    runtime::ScopedLogCapture log;
    // Listening is started twice on purpose. If the first subscription survived the second call,
    // the late link would stand twice in got.
    manager.initAppLinksListen([&got](const QString& url) { got.push_back(url); });
    manager.initAppLinksListen([&got](const QString& url) { got.push_back(url); });
    sched.drainMicrotasks();
    source.push(QUrl(QStringLiteral("kolven://open?x=1")));
    // The inner address is not percent-encoded. A second question mark is legal inside a query, so
    // ?token=secret stays part of the url value and reaches the listener whole.
    source.push(QUrl(QStringLiteral("kolven://install-config?url=https://late.example/sub?token=secret")));
    EXPECT_EQ(got, (std::vector<QString>{QStringLiteral("https://early.example"),
                                         QStringLiteral("https://late.example/sub?token=secret")}));
    // The log names where a link points, never its query: a subscription's token stands there.
    EXPECT_TRUE(log.contains(QStringLiteral("onAppLink: kolven://open")));
    // For an install link the log adds the host of the inner address, which is enough to tell
    // links apart without their path or query.
    EXPECT_TRUE(log.contains(QStringLiteral("onAppLink: kolven://install-config for late.example")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));

    // The source outlives the subscription here, so a link pushed afterwards reaches the listener
    // only if destroy failed to disconnect it; got has to stay at two entries.
    manager.destroy();
    source.push(QUrl(QStringLiteral("kolven://install-config?url=https://after.example")));
    EXPECT_EQ(got.size(), 2u);
}

// The add path logs where a profile comes from, never the token in its path or query.
TEST(LinksTest, AddingAProfileFromALinkLogsItsHostOnly)
{
    reactive::ProviderContainer state;
    StartupActions actions(state);
    // Has to exist before the call below, because the line it looks for is written during that
    // call.
    runtime::ScopedLogCapture log;
    // Only the line logged on the way in is looked at: the action itself needs the running state.
    (void)actions.addProfileFromLink(
        QStringLiteral("https://panel.example/api/v1/client/subscribe/0123456789abcdef0123456789abcdef?token=secret"));
    EXPECT_TRUE(log.contains(QStringLiteral("addProfileFromLink: panel.example")));
    EXPECT_FALSE(log.contains(QStringLiteral("secret")));
    // The path's token is this 16-character run written twice. Searching for one half also catches
    // a log line that cuts the token short.
    EXPECT_FALSE(log.contains(QStringLiteral("0123456789abcdef")));
}
