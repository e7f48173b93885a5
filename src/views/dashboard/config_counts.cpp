/*
 * Finds how many groups, proxies and rules the applied configuration holds, taking the cheapest
 * source first: the global state, then a cache tied to the applied digest, then the file. A file
 * is checked for size, opened if encrypted, and parsed in a worker. ConfigCountsWatch keeps the
 * result for one view and numbers its loads, so that a late one cannot overwrite a newer result.
 */
#include "views/dashboard/config_counts.h"

#include "config/config_build.h"
#include "manager/app_path.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"
#include "providers/runtime_state.h"
#include "platform/runtime/common_print.h"
#include "util/yaml_loader.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

#include <stdexcept>
#include <utility>

namespace kolven::views::dashboard {

namespace {

// The counts read from the file, with the applied digest they were read for.
std::optional<std::pair<ConfigCounts, QString>>& configCountsCache()
{
    // Holds a single pair, so counts loaded for a new digest replace the former ones.
    static std::optional<std::pair<ConfigCounts, QString>> cache;
    return cache;
}

ConfigCounts countsOfConfigBuild(const config::ConfigCounts& c)
{
    return {int(c.groups), int(c.proxies), int(c.rules)};
}

} // namespace

std::optional<ConfigCounts> cachedConfigCounts()
{
    auto& state = providers::globalState();
    if (state.appliedCounts)
        return state.appliedCounts;
    const auto& cache = configCountsCache();
    // Without an applied digest the cache cannot be matched and is passed over. Counts cached for
    // digest "a1" are likewise refused once "b2" is applied, which sends the caller to the file.
    if (cache && state.appliedMd5 && cache->second == *state.appliedMd5)
        return cache->first;
    return std::nullopt;
}

ConfigCounts countConfig(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error instead of holding it
    // back for a next call. The error can be asked for only after the conversion to QString, which
    // does the decoding.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("the configuration is not valid UTF-8");
    const util::Plain document = util::loadPlainYaml(text);
    // Zero counts are a valid result here, unlike the empty optional, which means that nothing was
    // counted.
    if (!document.isMap())
        return {};
    return countsOfConfigBuild(config::configCountsOf(document.asMap()));
}

QCoro::Task<std::optional<ConfigCounts>> countConfigFile(QString path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw std::runtime_error("no configuration file at " + path.toStdString());
    // The overhead is allowed for plain files too, because the kind of file is not known until its
    // bytes are read.
    const qint64 limit = secure::LocalConfigEncryption::kOverhead + kConfigCountLimit;
    if (info.size() > limit) {
        runtime::logInfo(QStringLiteral("read applied config error: the configuration file holds %1 bytes, more than the "
                                     "8 MiB that are counted; it is not read")
                          .arg(info.size()));
        co_return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    // One byte past the limit is enough to notice growth since the size check: a file now 100
    // bytes over yields limit + 1 bytes and is turned down without being read whole.
    QByteArray bytes = file.read(limit + 1);
    file.close();
    if (bytes.size() > limit)
        co_return std::nullopt; // grew while being read
    if (secure::LocalConfigEncryption::isEncrypted(bytes))
        bytes = co_await secure::localConfigEncryption().open(std::move(bytes));
    co_return co_await runtime::runInWorker([bytes = std::move(bytes)] { return countConfig(bytes); });
}

ConfigPathSource& configCountsPathSource()
{
    static ConfigPathSource source = [] { return manager::appPath().configFilePath(); };
    return source;
}

QCoro::Task<std::optional<ConfigCounts>> loadConfigCounts()
{
    if (auto cached = cachedConfigCounts())
        co_return cached;
    // Taken before the first await. If "b2" is applied while the file is read under "a1", the
    // counts are cached for "a1" and do not pass for those of "b2".
    const std::optional<QString> digest = providers::globalState().appliedMd5;
    const QString path = co_await configCountsPathSource()();
    auto counts = co_await countConfigFile(path);
    if (digest && counts)
        configCountsCache() = std::pair {*counts, *digest};
    co_return counts;
}

// ---------------------------------------------------------------------------------------------

ConfigCountsWatch::ConfigCountsWatch(reactive::ProviderContainer& container, QObject* host, std::function<void()> onChange)
    : QObject(host), m_onChange(std::move(onChange)), m_counts(cachedConfigCounts())
{
    container.listen(this, providers::groupsProvider, [this](const auto&) { groupsChanged(); });
    if (!m_counts)
        reload();
}

void ConfigCountsWatch::groupsChanged()
{
    const auto cached = cachedConfigCounts();
    if (!cached) {
        reload();
        return;
    }
    if (cached == m_counts)
        return;
    // Makes a running load stale: load 3 finds the generation at 4 when it ends and drops its
    // result.
    ++m_generation;
    m_counts = cached;
    m_failed = false;
    if (m_onChange)
        m_onChange();
}

void ConfigCountsWatch::reload()
{
    (void)runReload(this, m_scope.ref(), ++m_generation);
}

// Static, with the scope passed by value, so nothing touches self after the await unless the guard
// lets the coroutine go on.
QCoro::Task<void> ConfigCountsWatch::runReload(ConfigCountsWatch* self, runtime::ScopeRef scope, int generation)
{
    std::optional<ConfigCounts> result;
    bool failed = false;
    try {
        result = co_await scope.guard(loadConfigCounts());
    } catch (const std::exception& e) {
        runtime::logInfo(QStringLiteral("read applied config error: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    // Dropped when a newer load or cache hit came meanwhile (and with the view, at the await).
    if (self->m_generation != generation)
        co_return;
    // A failed load, or a file over the limit, keeps the earlier counts and sets m_failed, so a
    // view can have both. onChange runs in either case.
    if (result)
        self->m_counts = result;
    self->m_failed = failed || !result;
    if (self->m_onChange)
        self->m_onChange();
}

} // namespace kolven::views::dashboard
