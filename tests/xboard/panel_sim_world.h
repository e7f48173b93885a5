#pragma once

// The simulated panel on loopback and a controller pointed at it by the document the program
// writes: shared by the panel client's tests and the panel screens' tests.
#include "panel_support.h"

#include "demo_panel.h"
#include "sim_authority.h"
#include "sim_https_server.h"

#include "xboard/bootstrap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace kolven::xboard::testing {

using panelsim::DemoPanel;
using panelsim::SimAuthority;
using panelsim::SimHttpsServer;
using runtime::blockOn;

inline constexpr std::int64_t kGiB = 1073741824;

// The demo panel with its own authority in a temporary folder, the fake clock and a controller
// whose sealed credential files live beside it.
struct SimWorld {
    SimWorld()
        : authority(SimAuthority::inFolder(dir.path() + "/ca"))
        , server(authority, [this](const panelsim::SimRequest& r) { return demo->handle(r); })
        , host(std::make_shared<FakeProfileHost>(dir.path() + "/profiles"))
    {
        EXPECT_TRUE(server.listen(0));
        origin = "https://127.0.0.1:" + QString::number(server.port());
        demo = std::make_unique<DemoPanel>(dir.path() + "/state.json", origin, [this] { return clock.wallClockMs() / 1000; });
        const QString document = QString::fromStdString(DemoPanel::clientDocument(origin, authority.caPem).dump());
        config = blockOn(decodeXBoardAssetConfig(document, QString()));
        const QString path = dir.path();
        credentials = std::make_shared<MacOSXBoardCredentials>([path]() -> QCoro::Task<QString> { co_return path; }, encryption);
        store = std::make_shared<SecureXBoardStore>(prefs, credentials);
        profiles = std::make_shared<MarvokXBoardProfiles>(host, encryption, [this] { return controller->config(); });
        controller = XBoardController::create(config, profiles, store);
        controller->finishInitialization();
    }
    ~SimWorld()
    {
        controller->dispose();
        // Work the controller started (a session sealed on a worker, then written) still holds
        // the credentials. It ends here, before the encryption, the folder and the preferences it
        // uses go; left to the next test's event loop it resumed into them after they were freed.
        QElapsedTimer waited;
        waited.start();
        while (credentials.use_count() > 2 && waited.elapsed() < 2000) {
            QThreadPool::globalInstance()->waitForDone(20);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    Json call(const QString& path, std::optional<Json> body = std::nullopt, std::optional<Json> query = std::nullopt)
    {
        return blockOn(controller->request(path, std::move(body), std::move(query)))["data"];
    }

    runtime::FakeScheduler clock;
    QTemporaryDir dir;
    SimAuthority authority;
    std::unique_ptr<DemoPanel> demo;
    SimHttpsServer server;
    QString origin;
    secure::LocalConfigEncryption encryption{panelTestKey()};
    std::shared_ptr<MacOSXBoardCredentials> credentials;
    MemoryXBoardPreferences prefs;
    std::shared_ptr<SecureXBoardStore> store;
    std::shared_ptr<FakeProfileHost> host;
    XBoardConfig config;
    std::shared_ptr<MarvokXBoardProfiles> profiles;
    std::shared_ptr<XBoardController> controller;
};

} // namespace kolven::xboard::testing
