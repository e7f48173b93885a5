#pragma once

#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "providers/global_state.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kolven::views::dashboard {

using ConfigCounts = providers::AppliedCounts;

// The largest configuration counted, not counting the sealed file's header, nonce and tag.
inline constexpr qint64 kConfigCountLimit = 8LL * 1024 * 1024;

// The counts of the last applied configuration, without reading any file: those the last apply
// left in the global state, else the cache when it was read for the applied digest.
[[nodiscard]] std::optional<ConfigCounts> cachedConfigCounts();
// Where the applied configuration is read from: the data directory's "config.yaml" unless
// replaced (tests).
using ConfigPathSource = std::function<QCoro::Task<QString>()>;
[[nodiscard]] ConfigPathSource& configCountsPathSource();
// The cached counts, else the counts of the configuration file, which then fill the cache.
[[nodiscard]] QCoro::Task<std::optional<ConfigCounts>> loadConfigCounts();
// Counts a configuration file (sealed or plain); none for a file over the limit, which is not
// read. Throws when the file is missing or cannot be read, opened, decoded or parsed.
[[nodiscard]] QCoro::Task<std::optional<ConfigCounts>> countConfigFile(QString path);
// The entries of "proxy-groups", "proxies" and "rules"; a document that is not a map counts as
// empty. Throws on malformed UTF-8 or YAML.
[[nodiscard]] ConfigCounts countConfig(const QByteArray& bytes);

// The running configuration's counts for one view: loaded when nothing is cached, reloaded when
// the core's groups change while nothing is cached, and replaced by newer cached counts. Only the
// newest load may store its result. UI thread only.
class ConfigCountsWatch final : public QObject {
    Q_OBJECT
public:
    ConfigCountsWatch(reactive::ProviderContainer& container, QObject* host, std::function<void()> onChange);

    [[nodiscard]] const std::optional<ConfigCounts>& counts() const { return m_counts; }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] int generation() const { return m_generation; }
    void reload();

private:
    static QCoro::Task<void> runReload(ConfigCountsWatch* self, runtime::ScopeRef scope, int generation);
    void groupsChanged();

    std::function<void()> m_onChange;
    std::optional<ConfigCounts> m_counts;
    bool m_failed = false;
    int m_generation = 0;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::dashboard
