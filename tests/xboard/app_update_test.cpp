/*
 * Checks how a panel's version offer becomes an update for one platform, and at which proxy node a
 * user's selections end. The version, token and address rules run on literals. The update checks
 * go through a signed-in controller to a scripted panel: a test sets the answer of the version
 * endpoint, and the next check reads it and may then ask for release notes. The node tests build
 * groups in memory and call the rules directly, then once through the provider that joins groups,
 * profile and settings.
 */
#include "panel_support.h"

#include "xboard/app_update.h"
#include "xboard/node_selection.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::PanelWorld;
using testing::Reply;

const QString kToken = "0123456789abcdef0123456789ABCDEF";

TEST(XBoardAppUpdateRules, VersionsTokensAndPackages)
{
    struct Version {
        const char* candidate;
        const char* installed;
        bool newer;
    };
    // Parts compare as numbers, so 1.10.0 is newer than 1.9.9. A leading v, outer spaces and a
    // +build suffix carry no weight: 1.2.3+9 equals 1.2.3. A two-part candidate or an unreadable
    // installed version gives false, not an error.
    const Version versions[] = {{"v1.2.4+7", "1.2.3", true}, {"1.2.3+9", "1.2.3", false}, {"1.10.0", "1.9.9", true},
        {"2.0.0", "10.0.0", false}, {"1.2", "1.0.0", false}, {"1.2.4", "x", false}, {" v1.3.0 ", "1.2.9", true}};
    for (const auto& v : versions)
        EXPECT_EQ(xboardNewerVersion(v.candidate, v.installed), v.newer) << v.candidate << " vs " << v.installed;

    // A token is 32 hex digits, taken from the end of an /s/ path or from the token parameter of
    // an https address. A repeated parameter gives nullopt even when both values agree.
    const std::pair<const char*, std::optional<QString>> tokens[] = {
        {"https://p.example/api/v1/client/subscribe/s/0123456789abcdef0123456789ABCDEF", kToken},
        {"https://p.example/s/0123456789abcdef0123456789ABCDE", std::nullopt}, // 31 digits
        {"https://p.example/sub?token=0123456789abcdef0123456789ABCDEF", kToken},
        {"https://p.example/sub?token=0123456789abcdef0123456789ABCDEF&token=0123456789abcdef0123456789ABCDEF", std::nullopt},
        {"http://p.example/sub?token=0123456789abcdef0123456789ABCDEF", std::nullopt},
    };
    for (const auto& [address, token] : tokens)
        EXPECT_EQ(xboardSubscriptionToken(Json(address)), token) << address;
    EXPECT_EQ(xboardSubscriptionToken(Json(5)), std::nullopt);

    // The upper-case extension shows that the match ignores case and that the spelling is kept:
    // -arm64 goes in front of .PKG.
    const QUrl pkg("https://cdn.example/KOLVEN-1.2.4.PKG");
    EXPECT_EQ(xboardPackageAddress(pkg, true), QUrl("https://cdn.example/KOLVEN-1.2.4-arm64.PKG"));
    EXPECT_EQ(xboardPackageAddress(pkg, false), pkg);
    // A name that already ends in -arm64 gets no second suffix, and an address that is no pkg
    // passes through unchanged.
    EXPECT_EQ(xboardPackageAddress(QUrl("https://cdn.example/a-arm64.pkg"), true), QUrl("https://cdn.example/a-arm64.pkg"));
    EXPECT_EQ(xboardPackageAddress(QUrl("https://cdn.example/a.dmg"), true), QUrl("https://cdn.example/a.dmg"));
    EXPECT_EQ(releaseAssetName("v1.2.4", "macos.pkg"), "KOLVEN-1.2.4-macos.pkg");
    EXPECT_EQ(selfUpdateSuffix(), std::nullopt);
#if !defined(Q_OS_MACOS)
    // On macOS the answer depends on how the test binary itself is run, so a fixed one can be
    // checked on other platforms only.
    EXPECT_FALSE(xboardRunsTranslated());
#endif
}

struct UpdateWorld {
    UpdateWorld()
    {
        w.servePanel();
        // Set before signing in, so that it is there whenever the controller fetches it. It
        // carries kToken, which the version request later sends as its query.
        w.panel.on(w.api("user/getSubscribe"), Reply::json(w.subscriptionAnswer(30 * 86400, kToken)));
        w.signIn();
    }
    // Wraps data in the panel's "data" envelope and replaces the previous version answer, so one
    // test can make several offers in turn.
    void offer(const Json& data) { w.panel.on(w.api("client/app/getVersion"), Reply::json(QByteArray::fromStdString(Json{{"data", data}}.dump()))); }
    PanelWorld w;
};

TEST(XBoardAppUpdateCheck, LinuxOffersTheReleasePageAndMacOSThePackage)
{
    UpdateWorld u;
    auto& w = u.w;
    // One answer serves both platforms: the check picks the fields of the platform it is given,
    // 1.3.0 for Linux and 1.4.0 for macOS.
    u.offer(Json{{"linux_version", "v1.3.0+12"}, {"linux_download_url", " https://releases.example/kolven/1.3.0 "},
        {"macos_version", "1.4.0"}, {"macos_download_url", "https://cdn.example/KOLVEN-1.4.0.pkg"}});
    w.panel.on("/api/v1/kolven-release-notes",
        Reply::json(R"({"data": {"platform": "linux", "version": "1.3.0", "notes": "  Faster start.  "}})"));

    const auto linux_ = blockOn(checkXBoardAppUpdate(w.controller, "1.2.3", util::PlatformInfo::forLinux()));
    ASSERT_TRUE(linux_);
    // v1.3.0+12 has become 1.3.0, and the spaces around address and notes are gone. The offer has
    // no digest, so the update is pageOnly.
    EXPECT_EQ(*linux_, (XBoardAppUpdate{"1.3.0", QUrl("https://releases.example/kolven/1.3.0"), QString("Faster start."), true, std::nullopt}));
    // The log is read from its end, because signing in may have left requests before these: the
    // notes request is last, the version request just before it.
    const auto& asked = w.panel.log()[w.panel.log().size() - 2];
    EXPECT_EQ(asked.path, w.api("client/app/getVersion"));
    EXPECT_EQ(asked.query, "token=" + kToken);
    EXPECT_EQ(w.panel.log().back().query, "platform=linux&version=1.3.0");

    // The last argument replaces the question put to the machine, so the -arm64 package can be
    // expected on any test host.
    const auto mac = blockOn(checkXBoardAppUpdate(w.controller, "1.2.3", util::PlatformInfo::forMacOS(), [] { return true; }));
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->downloadUrl, QUrl("https://cdn.example/KOLVEN-1.4.0-arm64.pkg"));
    EXPECT_FALSE(mac->pageOnly);
    EXPECT_EQ(mac->releaseNotes, std::nullopt); // notes for another platform are dropped

    // With the panel's digest a Linux offer downloads the package; a malformed digest is none.
    const std::string digest(64, 'A');
    u.offer(Json{{"linux_version", "1.3.0"}, {"linux_download_url", "https://cdn.example/KOLVEN-1.3.0.AppImage"},
        {"linux_download_sha256", digest}});
    const auto described = blockOn(checkXBoardAppUpdate(w.controller, "1.2.3", util::PlatformInfo::forLinux()));
    ASSERT_TRUE(described);
    EXPECT_FALSE(described->pageOnly);
    // The digest was sent as 64 capital letters and comes back in lower case.
    EXPECT_EQ(described->sha256, QString(64, 'a'));
    EXPECT_EQ(appUpdateReleaseOf(*described).version, "v1.3.0");
    u.offer(Json{{"linux_version", "1.3.0"}, {"linux_download_url", "https://cdn.example/KOLVEN-1.3.0.AppImage"},
        {"linux_download_sha256", "abc"}});
    const auto malformed = blockOn(checkXBoardAppUpdate(w.controller, "1.2.3", util::PlatformInfo::forLinux()));
    ASSERT_TRUE(malformed);
    // "abc" has 3 digits instead of 64. The offer survives, but as a page: pageOnly follows the
    // digest that was accepted, not the field that was sent.
    EXPECT_TRUE(malformed->pageOnly);
    EXPECT_EQ(malformed->sha256, std::nullopt);

    // An equal version is no update and gives nullopt. An unreadable installed version throws
    // here, although xboardNewerVersion alone answers false for one such as "x".
    EXPECT_EQ(blockOn(checkXBoardAppUpdate(w.controller, "1.3.0", util::PlatformInfo::forLinux())), std::nullopt);
    EXPECT_THROW((void)blockOn(checkXBoardAppUpdate(w.controller, "dev", util::PlatformInfo::forLinux())), XBoardException);
}

TEST(XBoardAppUpdateCheck, NotesNeverFailTheCheckAndPanelFailuresKeepTheirKind)
{
    UpdateWorld u;
    auto& w = u.w;
    u.offer(Json{{"linux_version", "1.3.0"}, {"linux_download_url", "https://releases.example/1.3.0"}});
    w.panel.on("/api/v1/kolven-release-notes", Reply::json(QByteArray::fromStdString(
        Json{{"data", {{"platform", "linux"}, {"version", "1.3.0"}, {"notes", std::string(8001, 'n')}}}}.dump())));
    const auto update = blockOn(checkXBoardAppUpdate(w.controller, "1.2.3", util::PlatformInfo::forLinux()));
    ASSERT_TRUE(update);
    // Notes of 8001 characters are dropped whole, not cut short, and the update itself stays.
    EXPECT_EQ(update->releaseNotes, std::nullopt);

    // Gives nullopt when the check ends without throwing, whether or not it found an update. An
    // exception of another type escapes and fails the test.
    const auto kindOf = [&](const QByteArray& answer, int status = 200) -> std::optional<XBoardFailure> {
        w.panel.on(w.api("client/app/getVersion"), Reply::json(answer, status));
        try {
            (void)blockOn(checkXBoardAppUpdate(w.controller, "1.2.3", util::PlatformInfo::forLinux()));
        } catch (const XBoardException& e) {
            return e.failure();
        }
        return std::nullopt;
    };
    EXPECT_EQ(kindOf(R"({"status": false, "data": {}})"), XBoardFailure::response);
    EXPECT_EQ(kindOf(R"({"data": {"linux_version": "soon", "linux_download_url": "https://r.example"}})"), XBoardFailure::response);
    EXPECT_EQ(kindOf(R"({"data": {"linux_version": "1.3.0", "linux_download_url": "http://r.example"}})"), XBoardFailure::response);
    // A blank version means that nothing is offered for this platform, whereas the unreadable
    // "soon" above makes the answer invalid.
    EXPECT_EQ(kindOf(R"({"data": {"linux_version": " ", "linux_download_url": "https://r.example"}})"), std::nullopt);
    EXPECT_EQ(kindOf(R"({"message": "down"})", 503), XBoardFailure::response);
}

TEST(XBoardNodeSelection, PrimaryGroupAndTheNodeItsSelectionsReach)
{
    using models::GroupType;
    const auto group = [](const char* name, GroupType type, std::optional<QString> now = std::nullopt, bool hidden = false,
                           std::vector<const char*> members = {}) {
        models::Group g;
        g.name = name;
        g.type = type;
        g.now = now;
        g.hidden = hidden;
        for (const char* m : members) {
            models::Proxy p;
            p.name = m;
            g.all.push_back(p);
        }
        return g;
    };
    const auto list = [](std::vector<models::Group> groups) {
        return std::make_shared<const std::vector<models::Group>>(std::move(groups));
    };
    using models::Mode;
    // Rule mode passes over GLOBAL, the hidden A and the URLTest group Auto, though they stand
    // first, and settles on Proxy.
    const auto rule = list({group("GLOBAL", GroupType::Selector), group("A", GroupType::Selector, std::nullopt, true),
        group("Auto", GroupType::URLTest, QString("HK 01")), group("Proxy", GroupType::Selector, QString("Asia"), false, {"Asia", "Auto"}),
        group("Asia", GroupType::Selector, QString("HK 01"), false, {"HK 01", "JP 01"})});
    EXPECT_EQ(xboardPrimaryGroupName(rule, Mode::rule), QString("Proxy"));
    // With no selections the walk follows the current members: Proxy is at Asia, Asia is a group
    // and is at HK 01, and HK 01 is no group, so it is the node.
    EXPECT_EQ(xboardNodeSelection(rule, Mode::rule, {}), (XBoardNodeSelection{QString("Proxy"), QString("HK 01")}));
    // A selection wins over the group's current member: Asia is at HK 01, but the map sends the
    // walk to JP 01.
    EXPECT_EQ(xboardNodeSelection(rule, Mode::rule, {{"Asia", "JP 01"}}), (XBoardNodeSelection{QString("Proxy"), QString("JP 01")}));
    // A selection that is no member falls back to the selector's current member.
    EXPECT_EQ(xboardNodeSelection(rule, Mode::rule, {{"Asia", "US 09"}}).nodeName, QString("HK 01"));
    // A non-selector on the way is the answer; its own choice is not followed.
    EXPECT_EQ(xboardNodeSelection(rule, Mode::rule, {{"Proxy", "Auto"}}).nodeName, QString("Auto"));
    EXPECT_EQ(xboardNodeSelection(rule, Mode::direct, {}), (XBoardNodeSelection{std::nullopt, QString("DIRECT")}));
    EXPECT_EQ(xboardNodeSelection(rule, Mode::global, {}).groupName, QString("GLOBAL"));

    const auto onlyAuto = list({group("GLOBAL", GroupType::Selector), group("Auto", GroupType::URLTest, QString("x"))});
    // With no selector besides GLOBAL, Auto itself becomes the primary group. It is also the node,
    // since its current member "x" is not followed.
    EXPECT_EQ(xboardNodeSelection(onlyAuto, Mode::rule, {}), (XBoardNodeSelection{QString("Auto"), QString("Auto")}));
    // Global mode takes no other group in place of a missing GLOBAL, so both fields stay empty.
    EXPECT_EQ(xboardNodeSelection(list({group("Proxy", GroupType::Selector)}), Mode::global, {}), XBoardNodeSelection{});

    // Proxy leads to Asia and Asia back to Proxy. The walk has to notice this and end; the group
    // is still named, but there is no node.
    const auto cycle = list({group("Proxy", GroupType::Selector, QString("Asia"), false, {"Asia"}),
        group("Asia", GroupType::Selector, QString("Proxy"), false, {"Proxy"})});
    EXPECT_EQ(xboardNodeSelection(cycle, Mode::rule, {}), (XBoardNodeSelection{QString("Proxy"), std::nullopt}));
    const auto empty = list({group("Proxy", GroupType::Selector)});
    EXPECT_EQ(xboardNodeSelection(empty, Mode::rule, {}), (XBoardNodeSelection{QString("Proxy"), std::nullopt}));
}

} // namespace
} // namespace kolven::xboard

#include "xboard/node_selection_provider.h"

namespace kolven::xboard {
namespace {

TEST(XBoardNodeSelection, TheProviderFollowsGroupsSelectionsAndMode)
{
    models::Profile profile = models::Profile::normal(QString("Sub"));
    profile.id = 1;
    // The profile's selection differs from the group's current member, HK 01, set below. A
    // provider that ignored the profile would therefore answer HK 01 and fail.
    profile.selectedMap.insert(QStringLiteral("Proxy"), QStringLiteral("JP 01"));
    models::PatchClashConfig settings;
    reactive::ProviderContainer c{std::vector<reactive::Override>{
        providers::currentProfileProvider.overrideWithValue(std::optional<models::Profile>(profile)),
        providers::patchClashConfigProvider.overrideWithValue(settings),
    }};
    models::Group proxy;
    proxy.name = "Proxy";
    for (const char* name : {"HK 01", "JP 01"}) {
        models::Proxy p;
        p.name = name;
        proxy.all.push_back(p);
    }
    proxy.now = QString("HK 01");
    c.read(providers::groupsProvider.notifier())->setState(std::make_shared<const std::vector<models::Group>>(std::vector{proxy}));
    EXPECT_EQ(c.read(xboardNodeSelectionProvider), (XBoardNodeSelection{QString("Proxy"), QString("JP 01")}));
}

} // namespace
} // namespace kolven::xboard
