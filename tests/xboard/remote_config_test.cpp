#include "panel_support.h"
#include "stand_in_panel.h"

#include "xboard/bootstrap.h"
#include "xboard/public_download.h"
#include "xboard/transport.h"
#include "xboard/xboard_errors.h"

#include "platform/runtime/scheduler.h"
#include "platform/runtime/task.h"
#include "platform/secure/aes_gcm.h"
#include "platform/secure/secret_box.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using runtime::blockOn;
using testing::Reply;
using testing::StandInPanel;
using testing::TestAuthority;

// Carries two markers: SubFlag "meta" shows that a config was merged, and the proxy password
// betrays a body that was stored unsealed.
const QByteArray kRemote = R"({"schemaVersion": 1, "SubFlag": "meta", "BuiltInProxies": ["trojan://secret-pass@node.example:443"]})";

class RemoteConfig : public ::testing::Test {
protected:
    void SetUp() override { secure::setKeyForTesting(QByteArray(32, 'k')); }
    void TearDown() override { secure::setKeyForTesting({}); }

    // The panel's CA must be in the config before a source can load over HTTPS. Entries of extra
    // are written last and would replace a default of the same name.
    XBoardConfig configWith(Json sources, Json extra = Json::object()) const
    {
        Json extensions{{"trustedCaPem", TestAuthority::get().caPem.toStdString()}, {"remoteSources", std::move(sources)}};
        for (auto& [key, value] : extra.items())
            extensions[key] = value;
        return XBoardConfig::fromJson(Json{{"RemoteHosts", {"https://panel.example"}}, {"extensions", extensions}});
    }
    Json source(const QString& path) const { return Json{{"url", (panel.origin() + path).toStdString()}}; }
    // Returns JSON null when nothing is stored, because the fallback text "null" is itself parsed.
    Json storedEntry(const XBoardConfig& config) const
    {
        return Json::parse(prefs.getString(xboardRemoteCacheKey(config)).value_or("null").toStdString());
    }

    StandInPanel panel;
    MemoryXBoardPreferences prefs;
};

TEST_F(RemoteConfig, FirstSourceThatLoadsIsMergedAndCachedSealed)
{
    // Three sources fail in different ways before the fourth loads: an error status, a body one
    // byte over 1 MiB (1024 * 1024 + 1 = 1048577) and an unsupported schema version. None of them
    // may end the search.
    panel.on("/down", Reply::json("{}", 500));
    panel.on("/big", Reply::json(QByteArray(1048577, ' ')));
    panel.on("/rejected", Reply::json(R"({"schemaVersion": 2, "SubFlag": "x"})"));
    panel.on("/good", Reply::json(kRemote));
    const XBoardConfig config = configWith(Json::array({source("/down"), source("/big"), source("/rejected"), source("/good")}));
    const XBoardConfig merged = blockOn(loadXBoardRemoteConfig(config, prefs));
    EXPECT_EQ(merged.subscriptionFlag, "meta");
    EXPECT_EQ(merged.baseUrl, config.baseUrl);
    EXPECT_TRUE(merged.builtInProxy().enabled());

    const Json entry = storedEntry(config);
    EXPECT_EQ(entry["source"], 3);
    const QString stored = *prefs.getString(xboardRemoteCacheKey(config));
    // Neither the password nor even a setting's name may be readable; the source index stays in
    // the clear beside the sealed body.
    EXPECT_FALSE(stored.contains("secret-pass"));
    EXPECT_FALSE(stored.contains("SubFlag"));
    EXPECT_TRUE(secure::isSealedSecret(QString::fromStdString(entry["body"].get<std::string>())));

    // The next start uses the cache without the network.
    const auto requests = panel.log().size();
    EXPECT_EQ(blockOn(restoreXBoardRemoteConfig(config, prefs)), merged);
    EXPECT_EQ(panel.log().size(), requests);
}

TEST_F(RemoteConfig, OnlyTheFirstEightSourcesAreTried)
{
    panel.on("/good", Reply::json(kRemote));
    Json sources = Json::array();
    // No reply is scripted for /missing0 to /missing7, so these eight use up the limit and the
    // good sources at positions 8 and 9 are not asked.
    for (int i = 0; i < 8; ++i)
        sources.push_back(source("/missing" + QString::number(i)));
    sources.push_back(source("/good"));
    sources.push_back(source("/good"));
    const XBoardConfig config = configWith(sources);
    EXPECT_EQ(blockOn(loadXBoardRemoteConfig(config, prefs)), config);
    EXPECT_EQ(panel.log().size(), 8u);
    EXPECT_EQ(panel.count("/good"), 0);

    const XBoardConfig none = configWith(Json::array());
    EXPECT_EQ(blockOn(loadXBoardRemoteConfig(none, prefs)), none);
    EXPECT_TRUE(prefs.keys().isEmpty());
}

TEST_F(RemoteConfig, CacheAges)
{
    panel.on("/good", Reply::json(kRemote));
    const qint64 hour = 3600 * 1000;
    // Without a setting the limit lies between 71 and 73 hours; a setting of 100 moves it past 73
    // but below 101. A setting of 0 does not switch the cache off: half an hour is accepted, two
    // hours is not. The negative age puts the stamp one minute in the future, which is refused.
    const struct {
        Json maxAge;
        qint64 ageMs;
        bool used;
    } cases[] = {
        {Json(), 71 * hour, true}, {Json(), 73 * hour, false}, {100, 73 * hour, true}, {100, 101 * hour, false},
        {0, hour / 2, true}, {0, 2 * hour, false}, {Json(), -60 * 1000, false},
    };
    for (const auto& c : cases) {
        Json extra = Json::object();
        if (!c.maxAge.is_null())
            extra["cacheMaxAgeHours"] = c.maxAge;
        const XBoardConfig config = configWith(Json::array({source("/good")}), extra);
        (void)blockOn(loadXBoardRemoteConfig(config, prefs));
        // Loading first gives a genuine sealed entry; rewriting just its time leaves the body
        // intact, so a refusal can be put down to age.
        Json entry = storedEntry(config);
        entry["time"] = runtime::Scheduler::instance().wallClockMs() - c.ageMs;
        prefs.setString(xboardRemoteCacheKey(config), QString::fromStdString(entry.dump()));
        const XBoardConfig restored = blockOn(restoreXBoardRemoteConfig(config, prefs));
        EXPECT_EQ(restored.subscriptionFlag == "meta", c.used) << c.maxAge.dump() << " " << c.ageMs;
    }
}

TEST_F(RemoteConfig, PlainEntriesAreReadOnceAndResealed)
{
    // No reply is scripted for /gone, so the settings can come from nowhere but the stored entry.
    const XBoardConfig config = configWith(Json::array({source("/gone")}));
    const QString key = xboardRemoteCacheKey(config);
    const Json old{{"time", runtime::Scheduler::instance().wallClockMs()}, {"source", 0}, {"body", kRemote.toStdString()}};
    prefs.setString(key, QString::fromStdString(old.dump()));
    // The first restore accepts the unsealed body and writes it back sealed; the second has to
    // open that sealed form, which shows the rewrite kept the contents.
    EXPECT_EQ(blockOn(restoreXBoardRemoteConfig(config, prefs)).subscriptionFlag, "meta");
    EXPECT_FALSE(prefs.getString(key)->contains("secret-pass"));
    EXPECT_EQ(blockOn(restoreXBoardRemoteConfig(config, prefs)).subscriptionFlag, "meta");
}

// The purge depends on the source list, not on a successful load: port 1 normally has no listener,
// so these loads are expected to find nothing.
TEST_F(RemoteConfig, SealedSourcesPurgePlainCopies)
{
    // After JSON parsing the body starts with two spaces and a newline, so the check for a plain
    // object has to look past leading whitespace.
    prefs.setString("xboard.bootstrap.v2.plain", R"({"time": 1, "source": 0, "body": "  \n{\"SubFlag\": \"x\"}"})");
    prefs.setString("xboard.bootstrap.v2.base64", R"({"time": 1, "source": 0, "body": "eyJTdWJGbGFnIjoieCJ9"})");
    // Looks plain as well, but lies outside the xboard.bootstrap.v2 names and must survive.
    prefs.setString("other.key", R"({"body": "{"})");
    const XBoardConfig mixed = configWith(Json::array({Json{{"url", "https://127.0.0.1:1/a"}, {"encryption", "aes-gcm"}, {"key", "k"}},
        Json{{"url", "https://127.0.0.1:1/b"}}}));
    (void)blockOn(loadXBoardRemoteConfig(mixed, prefs));
    EXPECT_TRUE(prefs.getString("xboard.bootstrap.v2.plain"));
    const XBoardConfig sealed = configWith(Json::array({Json{{"url", "https://127.0.0.1:1/a"}, {"encryption", "aes-gcm"}, {"key", "k"}}}));
    (void)blockOn(loadXBoardRemoteConfig(sealed, prefs));
    EXPECT_FALSE(prefs.getString("xboard.bootstrap.v2.plain"));
    EXPECT_TRUE(prefs.getString("xboard.bootstrap.v2.base64"));
    EXPECT_TRUE(prefs.getString("other.key"));
}

TEST(XBoardRemoteMerge, RulesOfTheMerge)
{
    XBoardConfig config = XBoardConfig::fromJson(Json::parse(R"({"name": "Mine", "RemoteHosts": ["https://p.example"],
        "UserAgentLinux": "L/1", "UserAgentWindows": "W/1", "HomePage": "https://site.example"})"));
    // A null schemaVersion is accepted. The remote host list lands in the extensions with a
    // replace flag and leaves baseUrl alone, the macOS agent joins the two local ones, and
    // CloudUpdateHours becomes minutes: 2 * 60 = 120.
    const XBoardConfig merged = mergeXBoardRemoteConfig(config, Json::parse(R"({"schemaVersion": null,
        "UserAgentMacOS": "M/2", "RemoteHosts": ["https://q.example"], "CloudUpdateHours": 2, "UpdateFeed": ""})"));
    EXPECT_EQ(merged.extensions["apiUserAgents"], Json({{"windows", "W/1"}, {"linux", "L/1"}, {"macos", "M/2"}}));
    EXPECT_EQ(merged.extensions["apiUrls"], Json::array({"https://q.example"}));
    EXPECT_EQ(merged.extensions["replaceApiUrls"], true);
    EXPECT_EQ(merged.extensions["remoteRefreshMinutes"], 120);
    EXPECT_EQ(merged.baseUrl, "https://p.example");
    EXPECT_EQ(merged.name, "Mine");
    EXPECT_EQ(merged.website, "https://site.example");

    // Turns the outcome into text; "<merged>" makes an unexpected success visible in the
    // comparison.
    const auto message = [&config](const char* remote) {
        try {
            (void)mergeXBoardRemoteConfig(config, Json::parse(remote));
        } catch (const FormatError& e) {
            return e.message();
        }
        return QStringLiteral("<merged>");
    };
    EXPECT_EQ(message(R"({"schemaVersion": 2, "SubFlag": "x"})"), "Unsupported remote config version");
    EXPECT_EQ(message(R"({"Other": 1})"), "No client settings");
    EXPECT_EQ(message(R"({"RemoteHosts": ["https://q.example?x"]})"), "Invalid panel address");
    EXPECT_EQ(message(R"({"HomePage": "http://site.example"})"), "HTTPS address required");
}

TEST(XBoardAsset, PlainAndSealedAssets)
{
    const QByteArray key(32, 'b');
    const QByteArray nonce(12, 'n');
    const QByteArray document = R"({"name": "Shipped", "RemoteHosts": ["https://p.example"]})";
    const auto sealed = secure::aes_gcm::encrypt(key, nonce, {}, document);
    // The payload is one base64 text of nonce, ciphertext and tag in that order, so the first 12
    // decoded bytes are the nonce.
    const Json wrapper{{"encryption", "aes-gcm"}, {"payload", (nonce + sealed.ciphertext + sealed.tag).toBase64().toStdString()}};
    const QString keyText = QString::fromLatin1(key.toBase64());
    EXPECT_EQ(blockOn(decodeXBoardAssetConfig(QString::fromStdString(wrapper.dump()), keyText)).name, "Shipped");
    EXPECT_EQ(blockOn(decodeXBoardAssetConfig(QString::fromUtf8(document), keyText)).baseUrl, "https://p.example");
    EXPECT_THROW((void)blockOn(decodeXBoardAssetConfig(R"({"encryption": "orange-xor", "payload": "x"})", keyText)), FormatError);
    EXPECT_THROW((void)blockOn(decodeXBoardAssetConfig("[]", keyText)), FormatError);
}

class PublicDownload : public ::testing::Test {
protected:
    std::shared_ptr<XBoardHttpClient> client()
    {
        XBoardConfig config;
        config.extensions["trustedCaPem"] = TestAuthority::get().caPem.toStdString();
        return createXBoardDio(config);
    }
    XBoardDownload download(const QString& path, XBoardDownloadOptions options = {})
    {
        return blockOn(downloadXBoardPublic(client(), panel.origin() + path, std::move(options)));
    }
    QString failure(const QString& path, XBoardDownloadOptions options = {})
    {
        try {
            (void)download(path, std::move(options));
        } catch (const FormatError& e) {
            return e.message();
        } catch (const XBoardHttpError& e) {
            return QStringLiteral("status ") + QString::number(e.status().value_or(0));
        }
        return QStringLiteral("<downloaded>");
    }
    // Scripts the given number of redirects and then a 200: chain(4) makes /r0 to /r3 redirect and
    // /r4 answer with the body. The locations are relative, "r1" and not "/r1".
    void chain(int hops)
    {
        for (int i = 0; i < hops; ++i)
            panel.on("/r" + QString::number(i), Reply{302, {}, {{"Location", "r" + QByteArray::number(i + 1)}}});
        panel.on("/r" + QString::number(hops), Reply{200, "end", {}});
    }

    StandInPanel panel;
};

TEST_F(PublicDownload, RedirectsByHandOverHttpsOnly)
{
    chain(4);
    const XBoardDownload done = download("/r0");
    EXPECT_EQ(done.bytes, "end");
    EXPECT_EQ(done.url.path(), "/r4"); // relative locations resolve against the hop that gave them
    // Turning /r4 into a redirect makes /r5 the fifth hop; four are followed, the fifth is refused
    // even though its target would answer.
    panel.on("/r4", Reply{302, {}, {{"Location", "/r5"}}});
    panel.on("/r5", Reply{200, "end", {}});
    EXPECT_EQ(failure("/r0"), "Too many redirects");
    panel.on("/plain", Reply{301, {}, {{"Location", "http://127.0.0.1/next"}}});
    EXPECT_EQ(failure("/plain"), "HTTPS address required");
    panel.on("/nowhere", Reply{307, {}, {}});
    EXPECT_EQ(failure("/nowhere"), "Missing redirect location");
}

TEST_F(PublicDownload, SizeLimitAndStatusAcceptance)
{
    panel.on("/body", Reply{200, QByteArray(4096, 'x'), {}});
    XBoardDownloadOptions atLimit;
    // The limit is inclusive: 4096 bytes pass at 4096 and fail at 4095.
    atLimit.maxBytes = 4096;
    EXPECT_EQ(download("/body", atLimit).bytes.size(), 4096);
    XBoardDownloadOptions below;
    below.maxBytes = 4095;
    EXPECT_EQ(failure("/body", below), "Download too large");

    panel.on("/same", Reply{304, {}, {}});
    // Without a validator a 304 is handed to the caller; with one it becomes an error and the
    // validator does not run.
    EXPECT_EQ(download("/same").status, 304);
    XBoardDownloadOptions validated;
    bool checked = false;
    validated.validateBody = [&checked](QByteArray) -> QCoro::Task<void> {
        checked = true;
        co_return;
    };
    EXPECT_EQ(failure("/same", validated), "status 304");
    EXPECT_FALSE(checked);
    EXPECT_EQ(download("/body", validated).bytes.size(), 4096);
    EXPECT_TRUE(checked);
    // The co_return after the throw is what makes the lambda a coroutine, so the exception travels
    // in the task instead of leaving the call itself.
    validated.validateBody = [](QByteArray) -> QCoro::Task<void> { throw FormatError(QStringLiteral("Not a profile")); co_return; };
    EXPECT_EQ(failure("/body", validated), "Not a profile");
    XBoardDownloadOptions headers;
    headers.headers = {{"Accept", "*/*"}};
    (void)download("/body", headers);
    EXPECT_EQ(panel.log().back().header("accept"), "*/*");
}

} // namespace
} // namespace kolven::xboard

namespace kolven::xboard {
namespace {

TEST_F(RemoteConfig, AHangingSourceIsAbandonedAfterTwelveSeconds)
{
    runtime::FakeScheduler clock;
    panel.on("/hang", Reply{200, {}, {}, true});
    panel.on("/good", Reply::json(kRemote));
    const XBoardConfig config = configWith(Json::array({source("/hang"), source("/good")}));
    std::optional<XBoardConfig> merged;
    // The coroutine reaches its captures through the closure, so load must be a named object that
    // lives until the task is done.
    auto load = [&]() -> QCoro::Task<void> { merged = co_await loadXBoardRemoteConfig(config, prefs); };
    auto task = load();
    // The request needs the event loop while timers follow the fake clock; time may move only once
    // the panel holds the request.
    ASSERT_TRUE(testing::pumpUntil([&] { return panel.heldCount() == 1; }));
    clock.advance(std::chrono::milliseconds(11999));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.count("/good"), 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testing::pumpUntil([&] { return merged.has_value(); }));
    EXPECT_EQ(merged->subscriptionFlag, "meta");
    EXPECT_EQ(panel.count("/good"), 1);
    // Moving on is not enough: the hanging connection has to be dropped too.
    EXPECT_TRUE(testing::pumpUntil([&] { return panel.abandoned() == 1; }));
    blockOn(std::move(task));
}

} // namespace
} // namespace kolven::xboard
