#pragma once

#include "models/core_results.h"
#include "models/managed_resources.h"
#include "platform/reactive/provider_container.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kolven::views::proxies {

// The kind of a provider's local file, read from its first 256 bytes.
enum class ProviderFile { binary, text, ruleSet };

// No path: binary; a missing file: text (editing creates it); the Zstandard magic 28 B5 2F FD of
// a compiled rule set: ruleSet; a 0 byte among the first 256: binary; else text. Never fails.
[[nodiscard]] ProviderFile probeProviderFile(const std::optional<QString>& path);
// Strict UTF-8; anything malformed fails with the not-a-text-file message.
[[nodiscard]] QString decodeProviderFile(const QByteArray& bytes);
// The path the core reports, resolved (symlinks of every existing part too), when it lies inside
// folder; none when it leads anywhere else, so nothing is ever written outside the profile's
// provider folder.
[[nodiscard]] std::optional<QString> confinedProviderPath(const QString& path, const QString& folder);
// The provider folder of a profile under the data directory: profiles/providers/<id>.
[[nodiscard]] QString providerFolderOf(const QString& homeDir, qint64 profileId);

// Hands the text to the core under the provider's name, then writes the same bytes to the
// provider's file, only when the core took it. Nothing without a path.
QCoro::Task<void> sideLoadProvider(reactive::ProviderContainer& container, models::ExternalProvider provider,
                                   QByteArray bytes);

// Updates every provider, at most four at a time; the failures, one per provider, in list order.
QCoro::Task<std::vector<models::UpdatingMessage>> updateProviders(reactive::ProviderContainer& container,
                                                                  std::vector<models::ExternalProvider> providers,
                                                                  int parallel = 4);
// Update all: the failures are reported together, then the groups are read again.
QCoro::Task<void> updateAllProviders(reactive::ProviderContainer& container,
                                     std::vector<models::ExternalProvider> providers);

} // namespace kolven::views::proxies
