#pragma once

#include "models/core_results.h"
#include "models/managed_resources.h"
#include "models/profile.h"
#include "platform/reactive/providers.h"
#include "providers/action.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kolven::providers {

// Which kind of provider a name stands for: another profile used as a proxy provider, or a
// stored rule provider.
enum class ProviderKind { proxy, rule };

// The application's own rule providers: their files for a build, storing changed ones, and
// re-applying or reloading what uses them. Also answers which profiles use a provider of
// either kind. UI thread only.
class ClashProvidersAction final : public Action {
public:
    // The provider to build with, its file made ready when missing; never fails.
    QCoro::Task<models::ClashProvider> prepare(models::ClashProvider provider);
    // Stores the provider, downloading or compiling first when asked to or when its URL changed.
    // A record deleted or re-pointed meanwhile wins: nothing is stored then.
    QCoro::Task<models::ClashProvider> putProvider(models::ClashProvider provider,
                                                   std::optional<QByteArray> content = std::nullopt,
                                                   std::optional<models::ClashProvider> previous = std::nullopt,
                                                   bool refresh = false);
    // Downloads a remote provider again; true when its record stayed the same.
    QCoro::Task<bool> syncRemote(models::ClashProvider provider);
    // The stored remote provider whose core file is the core provider's file.
    QCoro::Task<std::optional<models::ClashProvider>> remoteProviderOf(models::ExternalProvider provider);
    // Re-applies the current profile when it uses one of the names.
    QCoro::Task<void> applyIfReferenced(ProviderKind kind, QSet<QString> names, bool force);
    // The profiles that use the name, in the order of the profiles list.
    QCoro::Task<std::vector<models::Profile>> profilesReferencing(ProviderKind kind, QString name);

private:
    QCoro::Task<std::optional<models::ClashProvider>> stored(qint64 id);
    QCoro::Task<models::ClashProvider> compile(models::ClashProvider provider, bool download);
    QCoro::Task<models::ClashProvider> compileContent(models::ClashProvider provider, QByteArray content);
    QCoro::Task<bool> currentUses(ProviderKind kind, QSet<QString> names);
    QCoro::Task<void> reloadIfReferenced(models::ClashProvider provider);
    QCoro::Task<void> writeStraight(models::ClashProvider provider);
    void deleteFiles(const models::ClashProvider& provider);
};

inline const reactive::NotifierProvider<ClashProvidersAction> clashProvidersActionProvider{
    "clashProvidersActionProvider", reactive::Lifetime::keepAlive};

} // namespace kolven::providers
