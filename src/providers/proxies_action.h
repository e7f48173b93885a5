#pragma once

#include "models/core_results.h"
#include "models/custom_proxy.h"
#include "models/group.h"
#include "platform/reactive/providers.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"
#include "providers/action.h"
#include "util/task_pool.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::providers {

// Proxies to test against one URL (none: the group's or the global test URL).
struct DelayRequest {
    std::vector<models::Proxy> proxies;
    std::optional<QString> testUrl;
};

// One resolved test.
struct DelayTestTarget {
    QString proxyName;
    QString testUrl;
    QString key;
    bool operator==(const DelayTestTarget&) const = default;
};

// Proxy selection, group refresh, external providers and delay tests. UI thread only.
class ProxiesAction final : public Action {
public:
    static constexpr runtime::Millis kFlushDelay{300};
    static constexpr runtime::Millis kGroupRetryDelay{200};
    static constexpr int kGroupAttempts = 3;
    static inline const QString kChangeProxyTag = QStringLiteral("FunctionTag.changeProxy");
    static inline const QString kUpdateGroupsTag = QStringLiteral("FunctionTag.updateGroups");

    ~ProxiesAction() override;
    ActionState build(reactive::Ref& ref) override;

    // Selection.
    QCoro::Task<void> changeProxy(QString groupName, QString proxyName);
    void changeProxyDebounce(const QString& groupName, const QString& proxyName);
    QCoro::Task<void> updateGroups();
    void updateGroupsDebounce();
    void updateCurrentGroupName(const QString& groupName);
    void updateCurrentUnfoldSet(const QSet<QString>& names);
    // Makes the group the current profile's current and only unfolded group, in one write.
    void focusCurrentGroup(const QString& groupName);
    // Stores the group's selection in the current profile; nothing without one or when stored.
    void updateCurrentSelectedMap(const QString& groupName, const QString& proxyName);
    QCoro::Task<void> updateProvider(models::ExternalProvider provider);
    QCoro::Task<void> sideLoadExternalProvider(models::ExternalProvider provider, QString content);

    // The managed rule provider behind a core provider is re-downloaded instead of the core's
    // own update; true when its content changed. Until the provider-resources action exists, none.
    using RemoteProviderSync = std::function<QCoro::Task<bool>(models::ExternalProvider)>;
    void setRemoteProviderSync(RemoteProviderSync sync) { m_remoteSync = std::move(sync); }

    // Delay tests.
    QCoro::Task<void> proxyDelayTest(models::Proxy proxy, std::optional<QString> testUrl);
    QCoro::Task<void> delayTest(std::vector<models::Proxy> proxies, std::optional<QString> testUrl);
    QCoro::Task<void> delayTestGroups(std::vector<models::Group> groups);
    QCoro::Task<void> delayTestPageGroup(QString groupName);
    void setDelay(const models::Delay& delay);
    void cancelDelayTests();
    [[nodiscard]] std::vector<DelayTestTarget> resolveTargets(const std::vector<DelayRequest>& requests);

    [[nodiscard]] const util::TaskPool& delayPool() const { return m_pool; }

private:
    struct DelayTestJob {
        QSet<QString> acquired;
        qint64 timeoutMs = 8000;
        QSet<QString> started;
        bool cancelled = false;
    };

    // The bodies of the public tasks, bound to m_scope; the public ones still end once it went.
    QCoro::Task<void> changeProxyScoped(QString groupName, QString proxyName);
    QCoro::Task<void> updateGroupsScoped();
    QCoro::Task<void> runDelayTests(std::vector<DelayRequest> requests);
    QCoro::Task<void> runDelayTest(std::shared_ptr<DelayTestJob> job, DelayTestTarget target);
    QCoro::Task<void> readBackProvider(QString name);
    QCoro::Task<void> underUpdatingKey(models::ExternalProvider provider, std::function<QCoro::Task<void>()> work);
    void armFlush();
    void flushDelayResults();
    [[nodiscard]] QString currentSelection(const QString& groupName);

    std::map<QString, QString> m_previousSelections;
    util::TaskPool m_pool{util::kDelayTestPoolCapacity};
    std::vector<std::shared_ptr<DelayTestJob>> m_jobs;
    std::vector<models::Delay> m_bufferedResults;
    QStringList m_bufferedStarted;
    QStringList m_bufferedFinished;
    runtime::Timer m_flushTimer;
    RemoteProviderSync m_remoteSync;
    runtime::LifetimeScope m_scope; // last: it goes first
};

inline const reactive::NotifierProvider<ProxiesAction> proxiesActionProvider{"proxiesActionProvider",
                                                                             reactive::Lifetime::keepAlive};

} // namespace kolven::providers
