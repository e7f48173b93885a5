#pragma once

#include "config/mitm_module.h"
#include "models/managed_resources.h"
#include "platform/reactive/providers.h"
#include "platform/runtime/lifetime_scope.h"
#include "providers/action.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kolven::providers {

// The MITM feature is off in this build; every path below it is still built and tested.
inline constexpr bool kMitmFeatureEnabled = false;
// The largest attachment or downloaded module resource.
inline constexpr qint64 kMaxMitmFileBytes = 16'777'216;

// MITM modules: saving a module's text with its downloaded resources, attaching files, and
// deleting every file no module claims. Module texts live in <dataDir>/mitm/modules/<id>.txt,
// resources under content-addressed names in <dataDir>/mitm/resources. UI thread only.
class MitmModulesAction final : public Action {
public:
    // The bytes at a resource address; the request layer's download unless replaced.
    using Fetch = std::function<QCoro::Task<QByteArray>(QString url)>;

    // A new module named "Module", saved first in the list.
    QCoro::Task<models::MitmModule> create(QString text);
    // The module saved with the new text; the given one when it left the list meanwhile.
    QCoro::Task<models::MitmModule> edit(models::MitmModule module, QString text);
    // Stores the bytes and points the module's key at them.
    QCoro::Task<void> attach(models::MitmModule module, QString key, QByteArray bytes);
    void putModule(const models::MitmModule& module, bool first = false);
    // Deletes module files and resources that no module claims and no running save needs.
    QCoro::Task<void> clean();
    // Refreshing modules from their addresses; nothing while the feature is off.
    QCoro::Task<void> autoUpdate();

    // Names a save or an attachment is writing or relies on right now.
    [[nodiscard]] const QStringList& inFlight() const { return m_inFlight; }
    void setFetchForTesting(Fetch fetch) { m_fetch = std::move(fetch); }

private:
    // The bodies of the public tasks, bound to m_scope; the public ones still end once it went.
    QCoro::Task<void> attachScoped(models::MitmModule module, QString key, QByteArray bytes);
    QCoro::Task<void> cleanScoped();
    QCoro::Task<models::MitmModule> save(models::MitmModule module, QString text, bool added);
    // Downloads, the module file and the put; none when the save stopped. Names it stores or
    // keeps go into held.
    QCoro::Task<std::optional<models::MitmModule>> saveSteps(models::MitmModule module, QString text,
                                                             config::MitmModuleContent content, bool added,
                                                             QStringList& held);
    // Stores the bytes under their content-addressed name (in flight from here on).
    QCoro::Task<QString> store(QString dataDir, QString name, QByteArray bytes);
    QCoro::Task<std::optional<models::MitmModule>> currentModule(qint64 id);
    void release(const QStringList& names);
    void startClean();

    QStringList m_inFlight; // a name once per holder
    Fetch m_fetch;
    runtime::LifetimeScope m_scope; // last: it goes first
};

inline const reactive::NotifierProvider<MitmModulesAction> mitmModulesActionProvider{"mitmModulesActionProvider",
                                                                                     reactive::Lifetime::keepAlive};

} // namespace kolven::providers
