// A custom profile built in its editor as a user does it: added from the profiles screen, filled
// by importing a configuration from a loopback address, a group deleted so that a rule names
// nothing, a new group typed (its name clashing first) with members picked, a rule added, then
// left and applied; the core is given the groups, members and rules. The profile's own DNS set
// through its form and then as YAML in quick edit (left with Escape) reaches the core the same way.
#include "journey_fixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

namespace kolven::journeys {

namespace {

bool waitForConfig(const JourneyHome& home, const std::function<bool(const QJsonObject&)>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (done(home.appliedConfig()))
            return true;
        QThread::msleep(50);
    }
    return done(home.appliedConfig());
}

QStringList stringsOf(const QJsonValue& value)
{
    QStringList out;
    for (const auto& v : value.toArray())
        out << v.toString();
    return out;
}

std::optional<QJsonObject> groupNamed(const QJsonObject& config, const QString& name)
{
    for (const auto& g : config.value(QStringLiteral("proxy-groups")).toArray())
        if (g.toObject().value(QStringLiteral("name")).toString() == name)
            return g.toObject();
    return std::nullopt;
}

QString dump(const QJsonObject& config)
{
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Indented));
}

} // namespace

class CustomJourney : public Journey {
protected:
    void SetUp() override
    {
#ifndef KOLVEN_HAS_PROFILES_SCREEN
        GTEST_SKIP() << "the profiles screen is not in this tree yet";
#endif
        Journey::SetUp();
    }

    // From the sign-in page (an account without a plan, so nothing else is current) to the
    // editor of a new custom profile filled from the subscription server's configuration.
    ::testing::AssertionResult openImportedCustomProfile(AppRun& app)
    {
        const auto t = texts();
        if (auto r = signInWithoutPlan(app); !r)
            return r;
        if (auto r = openProfilesScreen(app); !r)
            return r;
        if (auto r = app.click(t.addProfile()); !r)
            return r;
        if (auto r = app.click(t.customProfile()); !r)
            return r;
        if (auto r = app.shown(t.addProxyGroup()); !r)
            return r;
        if (auto r = app.click(t.import()); !r)
            return r;
        if (auto r = app.click(t.importUrl()); !r)
            return r;
        if (auto r = app.fill(t.url(), subscriptions.url(QStringLiteral("/custom.yaml"))); !r)
            return r;
        if (auto r = app.click(t.submit()); !r)
            return r;
        return app.shown(QStringLiteral("Journey Auto"), 15000);
    }

    // Leaves the editor page: the new profile, holding something under its first name, is
    // offered a name first, and keeps it.
    ::testing::AssertionResult leaveEditor(AppRun& app)
    {
        const auto t = texts();
        if (auto r = app.click(t.back()); !r)
            return r;
        if (auto r = app.shown(t.rename()); !r)
            return r;
        if (auto r = app.click(t.cancel()); !r)
            return r;
        return app.gone(t.addProxyGroup());
    }
};

TEST_F(CustomJourney, AGroupAndARuleBuiltInTheEditorReachTheCore)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(openImportedCustomProfile(*app));
    EXPECT_TRUE(app->shown(QStringLiteral("Journey Select")));
    EXPECT_FALSE(app->shown(t.customIssuesSummary(1), 500)) << "the imported profile has no problems";

    // Deleting the group the MATCH rule sends to leaves that rule naming nothing.
    ASSERT_TRUE(app->click(QStringLiteral("Journey Auto")));
    ASSERT_TRUE(app->shown(t.editProxyGroup()));
    ASSERT_TRUE(app->click(t.delete_()));
    ASSERT_TRUE(app->shown(t.proxyGroupInUse(QStringLiteral("Journey Auto"))));
    ASSERT_TRUE(app->click(t.delete_()));
    ASSERT_TRUE(app->gone(t.editProxyGroup()));
    ASSERT_TRUE(app->shown(t.customIssuesSummary(1))) << app->texts().join(QLatin1Char('|')).toStdString();

    // A new group: a name already taken is shown as a problem while it is typed.
    ASSERT_TRUE(app->click(t.addProxyGroup()));
    ASSERT_TRUE(app->shown(t.addNodes()));
    ASSERT_TRUE(app->fill(t.name(), QStringLiteral("Journey Select")));
    ASSERT_TRUE(app->shown(t.customIssueDuplicateName(QStringLiteral("Journey Select")), 8000, true));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(app->key(QStringLiteral("Backspace")));
    ASSERT_TRUE(app->type(QStringLiteral("Relay")));
    ASSERT_TRUE(app->gone(t.customIssueDuplicateName(QStringLiteral("Journey Select")), 8000, true));
    ASSERT_TRUE(app->click(t.addNodes()));
    // The offers below the fold are found by the picker's search.
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+F")));
    ASSERT_TRUE(app->type(QStringLiteral("Tokyo B")));
    ASSERT_TRUE(app->click(QStringLiteral("Tokyo B")));
    // A pick stays among the offers, marked, so a second tap could take it back.
    QThread::msleep(400);
    ASSERT_TRUE(app->shown(QStringLiteral("Tokyo B"))) << "a picked member stays listed";
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("journey-custom-picked.png"))));
    // Ctrl+F again selects the search text, and the next search replaces it.
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+F")));
    ASSERT_TRUE(app->type(QStringLiteral("Journey Select")));
    ASSERT_TRUE(app->click(QStringLiteral("Journey Select")));
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->shown(t.addNodes()));
    EXPECT_TRUE(app->shown(QStringLiteral("Tokyo B")));
    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("journey-custom-members.png"))));
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->gone(t.addNodes()));
    ASSERT_TRUE(app->shown(QStringLiteral("Journey Relay")));

    // The rule that named the deleted group is sent to the new one: the problem goes.
    ASSERT_TRUE(app->click(t.rule()));
    ASSERT_TRUE(app->shown(t.add()));
    ASSERT_TRUE(app->click(QStringLiteral("MATCH")));
    ASSERT_TRUE(app->shown(t.editRule()));
    ASSERT_TRUE(app->shown(QStringLiteral("Journey Auto")));
    ASSERT_TRUE(app->click(t.splitStrategy()));
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+F")));
    ASSERT_TRUE(app->type(QStringLiteral("Relay")));
    ASSERT_TRUE(app->click(QStringLiteral("Journey Relay")));
    ASSERT_TRUE(app->gone(QStringLiteral("Journey Auto")));
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->gone(t.editRule()));

    // And a rule of the user's own, in front of the imported ones, from the add button's menu.
    ASSERT_TRUE(app->click(t.add()));
    ASSERT_TRUE(app->shown(t.quickActions()));
    ASSERT_TRUE(app->click(t.add()));
    ASSERT_TRUE(app->shown(t.splitStrategy()));
    ASSERT_TRUE(app->fill(t.content(), QStringLiteral("journey.example")));
    ASSERT_TRUE(app->click(t.splitStrategy()));
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+F")));
    ASSERT_TRUE(app->type(QStringLiteral("Relay")));
    ASSERT_TRUE(app->click(QStringLiteral("Journey Relay")));
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->shown(QStringLiteral("DOMAIN,journey.example")));
    // A ready-made rule from Quick actions goes on top.
    ASSERT_TRUE(app->click(t.add()));
    ASSERT_TRUE(app->click(t.quickActions()));
    ASSERT_TRUE(app->click(t.rulePresetBlockQuic()));
    ASSERT_TRUE(app->click(t.confirm()));
    ASSERT_TRUE(app->shown(QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,443))")));
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->gone(t.customIssuesSummary(1)));

    ASSERT_TRUE(app->grab(screenshotPath(QStringLiteral("journey-custom-overview.png"))));
    ASSERT_TRUE(leaveEditor(*app));
    EXPECT_TRUE(app->shown(t.unnamed())) << "the profile stays, under its first name";

    ASSERT_TRUE(waitForConfig(home, [](const QJsonObject& c) { return groupNamed(c, QStringLiteral("Journey Relay")).has_value(); }, 15000))
        << dump(home.appliedConfig()).toStdString();
    const QJsonObject config = home.appliedConfig();
    const auto relay = groupNamed(config, QStringLiteral("Journey Relay"));
    ASSERT_TRUE(relay);
    EXPECT_EQ(stringsOf(relay->value(QStringLiteral("proxies"))), (QStringList{QStringLiteral("Tokyo B"), QStringLiteral("Journey Select")}));
    EXPECT_EQ(relay->value(QStringLiteral("type")).toString(), QStringLiteral("select"));
    EXPECT_FALSE(groupNamed(config, QStringLiteral("Journey Auto")));
    QStringList proxyNames;
    for (const auto& p : config.value(QStringLiteral("proxies")).toArray())
        proxyNames << p.toObject().value(QStringLiteral("name")).toString();
    EXPECT_TRUE(proxyNames.contains(QStringLiteral("Tokyo B"))) << proxyNames.join(QLatin1Char(',')).toStdString();
    const QStringList rules = stringsOf(config.value(QStringLiteral("rules")));
    EXPECT_TRUE(rules.contains(QStringLiteral("DOMAIN,journey.example,Journey Relay"))) << rules.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rules.contains(QStringLiteral("MATCH,Journey Relay"))) << rules.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rules.contains(QStringLiteral("DOMAIN-SUFFIX,example.test,Journey Select"))) << rules.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rules.contains(QStringLiteral("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP"))) << rules.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CustomJourney, AProfilesDnsSetInItsFormAndInQuickEditReachesTheCore)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(openImportedCustomProfile(*app));
    ASSERT_TRUE(app->click(QStringLiteral("DNS")));
    ASSERT_TRUE(app->shown(t.noSettingEntriesYet()));
    EXPECT_TRUE(app->shown(t.profileSettingsDesc()));

    // Through the form: IPv6 added (off) and switched on, and Listen added with its empty text.
    ASSERT_TRUE(app->click(t.addSettingEntry()));
    ASSERT_TRUE(app->click(QStringLiteral("IPv6")));
    ASSERT_TRUE(app->click(t.listen()));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->gone(t.noSettingEntriesYet()));
    // The sheet slides away before the row under it takes a press.
    QThread::msleep(800);
    ASSERT_TRUE(app->click(QStringLiteral("IPv6")));
    ASSERT_TRUE(app->shown(t.listen()));

    // Quick edit lists what has a value: IPv6, not the empty Listen. The line is replaced by a
    // new key; leaving folds the text back into the page.
    ASSERT_TRUE(app->click(t.quickEdit()));
    QElapsedTimer opening;
    opening.start();
    std::optional<AppRun::Caret> caret;
    while (opening.elapsed() < 8000 && !(caret && (caret->before + caret->after).contains(QStringLiteral("ipv6: true")))) {
        QThread::msleep(50);
        caret = app->caret();
    }
    ASSERT_TRUE(caret && (caret->before + caret->after).contains(QStringLiteral("ipv6: true")))
        << (caret ? (caret->before + caret->after).toStdString() : std::string("no text in the editor"));
    EXPECT_FALSE((caret->before + caret->after).contains(QStringLiteral("listen")));
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+A")));
    ASSERT_TRUE(app->type(QStringLiteral("enhanced-mode: fake-ip")));
    app->grab(screenshotPath(QStringLiteral("journey-custom-dns-quick-edit.png")));
    // Escape leaves quick edit as its back button does: only that page closes.
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->shown(t.dnsMode())) << "the new key is not on the page";
    EXPECT_TRUE(app->gone(QStringLiteral("IPv6"))) << "the line taken out is still overridden";
    EXPECT_TRUE(app->shown(t.listen())) << "an entry the text did not list went";
    app->grab(screenshotPath(QStringLiteral("journey-custom-dns.png")));

    // One page back is the profile's editor.
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->shown(t.addProxyGroup())) << app->texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(leaveEditor(*app));
    ASSERT_TRUE(waitForConfig(home, [](const QJsonObject& c) {
        return c.value(QStringLiteral("dns")).toObject().value(QStringLiteral("enhanced-mode")).toString() == QStringLiteral("fake-ip");
    }, 15000)) << dump(home.appliedConfig()).toStdString();
    const QJsonObject dns = home.appliedConfig().value(QStringLiteral("dns")).toObject();
    EXPECT_FALSE(dns.value(QStringLiteral("ipv6")).toBool()) << dump(dns).toStdString();
}

// Escape in the quick edit of a list opened from a custom profile's DNS page closes that one
// page: the list editor stays with the edit folded in, and each page under it takes one Back.
TEST_F(CustomJourney, EscapeInAListsQuickEditClosesOnlyThatPage)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(signInWithoutPlan(*app));
    ASSERT_TRUE(openProfilesScreen(*app));
    ASSERT_TRUE(app->click(t.addProfile()));
    ASSERT_TRUE(app->click(t.customProfile()));
    ASSERT_TRUE(app->shown(t.addProxyGroup()));
    ASSERT_TRUE(app->click(QStringLiteral("DNS")));
    ASSERT_TRUE(app->click(t.addSettingEntry()));
    ASSERT_TRUE(app->shown(t.listen())) << "the add sheet is open";
    // A tall window shows the list entries of the add sheet without a search.
    ASSERT_TRUE(app->place(QRect(0, 0, 900, 1800)));
    ASSERT_TRUE(app->click(t.fakeipFilter()));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->gone(t.noSettingEntriesYet()));
    // The sheet slides away before the row under it takes a press.
    QThread::msleep(800);
    ASSERT_TRUE(app->click(t.fakeipFilter()));
    ASSERT_TRUE(app->shown(QStringLiteral("www.msftncsi.com")));

    ASSERT_TRUE(app->click(t.add()));
    ASSERT_TRUE(app->click(t.quickEdit()));
    QElapsedTimer opening;
    opening.start();
    std::optional<AppRun::Caret> caret;
    while (opening.elapsed() < 8000 && !(caret && (caret->before + caret->after).contains(QStringLiteral("www.msftncsi.com")))) {
        QThread::msleep(50);
        caret = app->caret();
    }
    ASSERT_TRUE(caret && (caret->before + caret->after).contains(QStringLiteral("www.msftncsi.com")))
        << (caret ? (caret->before + caret->after).toStdString() : std::string("no text in the editor"));
    ASSERT_TRUE(app->key(QStringLiteral("Ctrl+End")));
    ASSERT_TRUE(app->key(QStringLiteral("Return")));
    ASSERT_TRUE(app->type(QStringLiteral("+.lan")));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));

    // Still the list editor, holding the new line and offering to save it.
    ASSERT_TRUE(app->shown(QStringLiteral("+.lan"))) << app->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(app->shown(QStringLiteral("www.msftncsi.com")));
    EXPECT_TRUE(app->gone(t.addSettingEntry(), 1000)) << "the DNS page shows through";
    app->grab(screenshotPath(QStringLiteral("journey-custom-list-quick-edit-escape.png")));
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->shown(t.itemsCount(4)));
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->shown(t.addProxyGroup())) << app->texts().join(QLatin1Char('|')).toStdString();
}

// A custom profile's providers as a user reaches them: a subscription added by link serves as a
// proxy provider, a new group takes it from the member picker's folded "Proxy providers"
// section, and the editor's external resources page opens its options, where a name prefix is
// added. The core is given the group using the provider, and the provider with that prefix.
TEST_F(CustomJourney, AProvidersOptionsSetOnTheExternalResourcesPageReachTheCore)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(openProfilesWithSubscription(*app));

    ASSERT_TRUE(app->click(t.addProfile()));
    ASSERT_TRUE(app->click(t.customProfile()));
    ASSERT_TRUE(app->click(t.addProxyGroup()));
    ASSERT_TRUE(app->fill(t.name(), QStringLiteral("Journey Pool")));
    ASSERT_TRUE(app->click(t.addNodes()));
    // The picker's sections start folded: the providers are one press on their header away.
    ASSERT_TRUE(app->click(t.proxyProviders()));
    ASSERT_TRUE(app->click(QStringLiteral("Journey Sub")));
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->shown(QStringLiteral("Journey Sub")));
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->gone(t.addNodes()));

    ASSERT_TRUE(app->click(t.providers()));
    ASSERT_TRUE(app->click(QStringLiteral("Journey Sub")));
    ASSERT_TRUE(app->shown(t.addFilters()));
    ASSERT_TRUE(app->click(t.addSettingEntry()));
    ASSERT_TRUE(app->click(t.additionalPrefix()));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->fill(t.additionalPrefix(), QStringLiteral("JP-")));
    // The field's hint fades out as the first letter comes.
    QThread::msleep(300);
    app->grab(screenshotPath(QStringLiteral("journey-custom-provider-options.png")));
    ASSERT_TRUE(app->click(t.save()));
    ASSERT_TRUE(app->gone(t.addFilters()));
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->shown(t.addProxyGroup()));
    ASSERT_TRUE(leaveEditor(*app));
    // The new profile is the one the core runs.
    ASSERT_TRUE(app->click(t.unnamed()));

    ASSERT_TRUE(waitForConfig(home, [](const QJsonObject& c) {
        return c.value(QStringLiteral("proxy-providers")).toObject().contains(QStringLiteral("Journey Sub"));
    }, 15000)) << dump(home.appliedConfig()).toStdString();
    const QJsonObject config = home.appliedConfig();
    const QJsonObject provider = config.value(QStringLiteral("proxy-providers")).toObject().value(QStringLiteral("Journey Sub")).toObject();
    EXPECT_EQ(provider.value(QStringLiteral("override")).toObject().value(QStringLiteral("additional-prefix")).toString(),
              QStringLiteral("JP-")) << dump(provider).toStdString();
    const auto pool = groupNamed(config, QStringLiteral("Journey Pool"));
    ASSERT_TRUE(pool) << dump(config).toStdString();
    EXPECT_EQ(stringsOf(pool->value(QStringLiteral("use"))), QStringList{QStringLiteral("Journey Sub")});
}

// A custom profile's own DNS reached again later, as a user finds it: from the account destination
// through System settings to the profiles, the profile's card, Edit, then DNS. "Add setting"
// opens its sheet, an entry below the sheet's fold is scrolled to and picked, and switched on it
// reaches the core.
TEST_F(CustomJourney, AStoredProfilesDnsEntryBelowTheFoldReachesTheCore)
{
    const auto t = texts();
    auto app = start();
    ASSERT_TRUE(openImportedCustomProfile(*app));
    ASSERT_TRUE(leaveEditor(*app));
    ASSERT_TRUE(app->rightClick(t.unnamed()));
    ASSERT_TRUE(app->click(t.edit()));
    ASSERT_TRUE(app->click(QStringLiteral("DNS")));
    ASSERT_TRUE(app->shown(t.noSettingEntriesYet()));
    ASSERT_TRUE(app->click(t.addSettingEntry()));
    ASSERT_TRUE(app->shown(t.listen())) << "the add sheet is open";
    ASSERT_TRUE(app->click(QStringLiteral("Prefer H3")));
    ASSERT_TRUE(app->key(QStringLiteral("Escape")));
    ASSERT_TRUE(app->gone(t.noSettingEntriesYet()));
    // The sheet slides away before the row under it takes a press.
    QThread::msleep(800);
    ASSERT_TRUE(app->click(QStringLiteral("Prefer H3")));
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->shown(t.addProxyGroup()));
    ASSERT_TRUE(app->click(t.back()));
    ASSERT_TRUE(app->gone(t.addProxyGroup()));
    ASSERT_TRUE(waitForConfig(home, [](const QJsonObject& c) {
        return c.value(QStringLiteral("dns")).toObject().value(QStringLiteral("prefer-h3")).toBool();
    }, 15000)) << dump(home.appliedConfig()).toStdString();
    EXPECT_TRUE(groupNamed(home.appliedConfig(), QStringLiteral("Journey Select"))) << "the imported groups run beside it";
}

} // namespace kolven::journeys
