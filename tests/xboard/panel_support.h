#pragma once

#include "stand_in_panel.h"

#include "xboard/controller.h"
#include "xboard/credential_store.h"
#include "xboard/profile_update.h"

#include "platform/runtime/fake_scheduler.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::xboard::testing {

// Small but complete enough to pass as a proxy configuration. The sync tests expect its two group
// names in this order, Proxy and then Auto.
inline const QByteArray kClashYaml = "proxies:\n  - {name: a, type: ss, server: 1.2.3.4, port: 443, cipher: aes-128-gcm, password: p}\n"
                                     "proxy-groups:\n  - {name: Proxy, type: select, proxies: [a]}\n  - {name: Auto, type: url-test, proxies: [a]}\n";

// The application side of a subscription sync, in memory: profile records, the current
// profile, and a core that accepts or refuses what it is given.
class FakeProfileHost final : public XBoardProfileHost {
public:
    explicit FakeProfileHost(QString dir) : m_dir(std::move(dir)) { }

    bool coreConnected() const override { return connected; }
    QCoro::Task<void> startCore() override
    {
        calls.push_back("startCore");
        // With coreStarts false the start returns normally and the core stays disconnected, so a
        // caller learns of the failure from coreConnected() and not from an exception.
        connected = coreStarts;
        co_return;
    }
    QCoro::Task<std::optional<QString>> validateConfig(QString path) override
    {
        calls.push_back("validate");
        validatedPaths.push_back(path);
        // An empty optional means the core accepts the file; a text is its reason for refusing.
        co_return coreRefuses;
    }
    std::optional<models::Profile> profile(std::int64_t id) const override
    {
        auto it = profiles.find(id);
        return it == profiles.end() ? std::nullopt : std::optional<models::Profile>(it->second);
    }
    QCoro::Task<void> putProfile(models::Profile p) override
    {
        calls.push_back("put");
        // Adds or replaces: a second put with the same id overwrites the record.
        profiles[p.id] = p;
        co_return;
    }
    QCoro::Task<void> deleteRecord(std::int64_t id) override
    {
        calls.push_back("deleteRecord");
        // Drops the record alone and leaves the file on disk, unlike deleteProfile below, which
        // removes both.
        profiles.erase(id);
        co_return;
    }
    QCoro::Task<void> deleteProfile(std::int64_t id) override
    {
        calls.push_back("deleteProfile");
        profiles.erase(id);
        QFile::remove(m_dir + "/" + QString::number(id) + ".yaml");
        co_return;
    }
    std::optional<std::int64_t> currentProfileId() const override { return current; }
    // Leaves no entry in calls, so tests that compare the exact call list do not see a change of
    // the current profile.
    void setCurrentProfileId(std::optional<std::int64_t> id) override { current = id; }
    QCoro::Task<bool> applyProfile() override
    {
        calls.push_back("apply");
        co_return applyWorks;
    }
    QCoro::Task<bool> updateGroups() override { co_return true; }
    QCoro::Task<void> setRunning(bool running) override
    {
        calls.push_back(running ? "run" : "stop");
        co_return;
    }
    QCoro::Task<void> clearInactiveRuntimeConfig() override
    {
        calls.push_back("clearInactive");
        co_return;
    }
    QCoro::Task<QString> profilePath(std::int64_t id) override { co_return m_dir + "/" + QString::number(id) + ".yaml"; }
    std::int64_t newId() override { return nextId++; }

    bool connected = true;
    bool coreStarts = true;
    std::optional<QString> coreRefuses;
    bool applyWorks = true;
    std::map<std::int64_t, models::Profile> profiles;
    std::optional<std::int64_t> current;
    // The changing steps in the order they were made. Tests compare the whole list, so a new entry
    // in a method above changes what they must expect.
    std::vector<std::string> calls;
    std::vector<QString> validatedPaths;
    // Starts well above the ids tests pick by hand, such as 42, so that the two do not collide.
    std::int64_t nextId = 7001;

private:
    QString m_dir;
};

inline secure::KeyLoader panelTestKey()
{
    // Hands over a fixed 32-byte key at once, inside the call, so sealing needs no key store and a
    // file sealed in a test can be opened again in it.
    return [](std::function<void(secure::KeyAnswer)> done) { done(secure::KeyAnswer{QByteArray(32, 'k'), nullptr}); };
}

inline XBoardConfig panelConfig(const QString& origin, Json extensions = Json::object(), Json document = Json::object())
{
    // These three entries replace whatever the caller passed under the same names; other entries
    // are kept, which is how the adapter tests add their built-in proxies.
    extensions["trustedCaPem"] = TestAuthority::get().caPem.toStdString();
    document["RemoteHosts"] = Json::array({origin.toStdString()});
    document["extensions"] = extensions;
    return XBoardConfig::fromJson(document);
}

// A controller on the stand-in panel with sealed credential files in a temporary directory,
// an in-memory profile host and the fake clock (the network stays real).
struct PanelWorld {
    // The host takes its folder in the initializer list, which works because dir is declared
    // before host and so already exists.
    explicit PanelWorld(Json extensions = Json::object())
        : host(std::make_shared<FakeProfileHost>(dir.path() + "/profiles"))
    {
        const QString path = dir.path();
        credentials = std::make_shared<MacOSXBoardCredentials>([path]() -> QCoro::Task<QString> { co_return path; }, encryption);
        store = std::make_shared<SecureXBoardStore>(prefs, credentials);
        config = panelConfig(panel.origin(), std::move(extensions));
        // The controller does not exist yet and needs the profiles to be created, so they get a
        // way to ask for the configuration later. It must not be called before the next line has
        // run.
        profiles = std::make_shared<MarvokXBoardProfiles>(host, encryption, [this] { return controller->config(); });
        controller = XBoardController::create(config, profiles, store);
    }
    ~PanelWorld() { controller->dispose(); }

    [[nodiscard]] QString api(const QString& path) const { return "/api/v1/" + path; }
    [[nodiscard]] std::int64_t nowSeconds() const { return clock.wallClockMs() / 1000; }
    // An active plan with a subscription address on the stand-in.
    [[nodiscard]] QByteArray subscriptionAnswer(std::int64_t expiresIn = 30 * 86400, const QString& token = "abc") const
    {
        const Json data{{"plan_id", 1}, {"plan", {{"name", "Pro"}}}, {"u", 10}, {"d", 20}, {"transfer_enable", 1000},
            {"expired_at", nowSeconds() + expiresIn},
            {"subscribe_url", (panel.origin() + "/sub?token=" + token).toStdString()}};
        return QByteArray::fromStdString(Json{{"data", data}}.dump());
    }
    void servePanel()
    {
        // The answer is built now, so its expiry is fixed at this moment; advancing the clock
        // afterwards brings it nearer.
        panel.on(api("user/getSubscribe"), Reply::json(subscriptionAnswer()));
        panel.on("/sub", Reply{200, kClashYaml, {}});
        panel.on(api("passport/auth/login"), Reply::json(R"({"data": {"auth_data": "Bearer fresh"}})"));
    }
    // Signs in through the controller against the stand-in.
    void signIn(const QString& email = "user@example.com")
    {
        // Initialization has to be finished before the login, and the constructor leaves that to
        // the caller.
        controller->finishInitialization();
        runtime::blockOn(controller->login(email, "secret", false));
    }
    [[nodiscard]] QString profileFile(std::int64_t id) const { return dir.path() + "/profiles/" + QString::number(id) + ".yaml"; }

    runtime::FakeScheduler clock;
    StandInPanel panel;
    QTemporaryDir dir;
    secure::LocalConfigEncryption encryption{panelTestKey()};
    std::shared_ptr<MacOSXBoardCredentials> credentials;
    MemoryXBoardPreferences prefs;
    std::shared_ptr<SecureXBoardStore> store;
    std::shared_ptr<FakeProfileHost> host;
    XBoardConfig config;
    std::shared_ptr<MarvokXBoardProfiles> profiles;
    std::shared_ptr<XBoardController> controller;
};

// Runs the event loop until the condition holds (bounded, for network steps).
template<typename F>
bool pumpUntil(F condition, int maxMs = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition() && elapsed.elapsed() < maxMs) {
        // Each turn runs a loop of its own for about 5 ms, so sockets and timers are served
        // without spinning. The deadline is looked at between turns and can be overrun by one.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Asked once more, so a condition that came true during the last turn still counts. It may be
    // called many times and should have no side effects.
    return condition();
}

} // namespace kolven::xboard::testing
