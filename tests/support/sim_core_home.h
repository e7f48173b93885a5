#pragma once

// A home for end-to-end runs on the simulating core, shared by the tests that drive it.
#include "config/proxy_groups.h"
#include "core/core_controller.h"
#include "core/core_paths.h"
#include "core/core_service.h"
#include "core/core_test_support.h"
#include "database/app_database.h"
#include "database/daos.h"
#include "database/profile_notifiers.h"
#include "database/rule_notifiers.h"
#include "platform/runtime/task.h"
#include "platform/secure/secret_box.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/core_action.h"
#include "providers/core_status.h"
#include "providers/setup_action.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kolven::testing {

// A home folder holding the example configuration as profile 1, an in-memory database with
// that profile, and a core service that launches the simulating core on a socket of its own.
class SimCoreHome {
public:
    SimCoreHome(const QString& fixture, const QString& socketName)
    {
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        qunsetenv("KOLVEN_SIM_SCENARIO");
        secure::setKeyForTesting(QByteArray(32, 'k'));
        core::CorePaths::setHomeDirPath(m_home.path());
        QDir(m_home.path()).mkpath(QStringLiteral("profiles"));
        m_ready = QFile::copy(fixture, m_home.filePath(QStringLiteral("profiles/1.yaml")));
        core::CoreController::setGroupsBuilder([](models::ComputeGroupsState s) { return config::toGroupsTask(std::move(s)); });
        core::CoreController::setAssetLoader([](const QString&) { return QByteArray("geodata"); });

        models::Profile profile = models::Profile::normal(QStringLiteral("Example"));
        profile.id = 1;
        profile.type = models::ProfileType::file;
        runtime::blockOn(database.sql().write([profile](sql::Connection& c, sql::UpdateSink& s) { database::putProfile(c, s, profile); }));
        database::RuleListNotifier::setDatabase(&database);

        const QString socket = m_sockDir.filePath(socketName);
        service = std::make_shared<core::CoreService>(
            core::helperLauncherResolver(std::make_shared<core::DirectCoreLauncher>(core::testing::simCorePath())),
            [socket] { return std::make_shared<core::IpcCoreTransport>(socket); });
    }

    // Whether the profile file is in place.
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] QString homePath() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_sockDir {QStringLiteral("/tmp/ksim-XXXXXX")};
    bool m_ready = false;

public:
    database::AppDatabase database {[] { return QStringLiteral(":memory:"); }};
    std::shared_ptr<core::CoreService> service;
};

// Waits for the stored profile, starts the core and applies the profile once, forced.
inline ::testing::AssertionResult startCoreAndApply(reactive::ProviderContainer& c)
{
    (void)c.read(database::profilesProvider);
    if (!core::testing::pumpUntil([&] { return c.read(database::profilesProvider).size() == 1; }))
        return ::testing::AssertionFailure() << "the stored profile never loaded";
    runtime::blockOn(c.read(providers::coreActionProvider.notifier())->startCore());
    if (c.read(providers::coreStatusProvider) != core::CoreStatus::connected)
        return ::testing::AssertionFailure() << "the core did not connect";
    providers::ApplyOptions force;
    force.force = true;
    if (!runtime::blockOn(c.read(providers::setupActionProvider.notifier())->applyProfile(force)))
        return ::testing::AssertionFailure() << "the forced apply failed";
    return ::testing::AssertionSuccess();
}

} // namespace kolven::testing
