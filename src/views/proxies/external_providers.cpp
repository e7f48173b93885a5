/*
 * Probes, decodes and confines the local files of external providers and runs their updates. A
 * side load decodes the bytes, finds the current profile's folder, confines the target path, hands
 * the text to the core and then writes the file; a failure on the way skips the write. Batch
 * updates run in a few coroutine lanes that share one heap-held state, and failed updates come
 * back as messages in list order instead of as exceptions. The update of the whole list builds on
 * that batch, then refreshes the groups and shows the failures together.
 */
#include "views/proxies/external_providers.h"

#include "l10n/app_localizations.h"
#include "providers/action.h"
#include "providers/global_state.h"
#include "providers/profile_state.h"
#include "providers/proxies_action.h"
#include "platform/runtime/atomic_file.h"
#include "util/message_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <memory>

namespace kolven::views::proxies {

ProviderFile probeProviderFile(const std::optional<QString>& path)
{
    try {
        if (!path || path->isEmpty())
            return ProviderFile::binary;
        QFileInfo info(*path);
        if (!info.exists())
            return ProviderFile::text;
        QFile f(*path);
        if (!f.open(QIODevice::ReadOnly))
            return ProviderFile::binary;
        const QByteArray head = f.read(256);
        // The size test comes first because a short file yields fewer than four bytes. The casts
        // matter where char is signed: 0xB5 would read as -75 there and never equal 181.
        if (head.size() >= 4 && quint8(head[0]) == 0x28 && quint8(head[1]) == 0xB5 && quint8(head[2]) == 0x2F
            && quint8(head[3]) == 0xFD)
            return ProviderFile::ruleSet;
        // An empty file has no 0 byte and counts as text, and a 0 byte at offset 300 lies past the
        // bytes read and goes unnoticed.
        return head.contains('\0') ? ProviderFile::binary : ProviderFile::text;
    } catch (...) {
        return ProviderFile::binary;
    }
}

QString decodeProviderFile(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() gives a lazy result that is converted when it becomes a QString, so hasError() must
    // be asked after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw util::MessageException(l10n::AppLocalizations().nonTextProviderFile());
    return text;
}

QString providerFolderOf(const QString& homeDir, qint64 profileId)
{
    return QDir(homeDir).filePath(QStringLiteral("profiles/providers/") + QString::number(profileId));
}

std::optional<QString> confinedProviderPath(const QString& path, const QString& folder)
{
    // An empty folder is what sideLoadProvider passes when no profile is current, so that case
    // ends as a refusal.
    if (path.isEmpty() || folder.isEmpty())
        return std::nullopt;
    // The folder itself may be missing yet; its resolved form is what the file must lie under.
    try {
        // The folder has to exist first, since canonicalFilePath() gives an empty string for a
        // missing path.
        runtime::makePrivateDirs(folder);
    } catch (const runtime::FileSystemException&) {
        return std::nullopt;
    }
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    // A relative path counts from the folder, and dots are folded before the check: "../8/a.yaml"
    // under providers/7 becomes providers/8/a.yaml, which the prefix test below turns down.
    const QString absolute = QDir::cleanPath(QFileInfo(path).isAbsolute() ? path : QDir(folder).filePath(path));
    // Resolve the longest existing ancestor (following every symlink on the way), then add the
    // parts that do not exist yet; those cannot be links.
    QString existing = absolute;
    QStringList missing;
    // With only /f present, /f/a/b.yaml leaves existing at /f and missing as a, b.yaml; prepending
    // keeps the parts in path order.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        // Ends the climb where no shorter parent is left; the loop would spin forever there.
        if (info.fileName().isEmpty() || existing == info.path())
            return std::nullopt;
        missing.prepend(info.fileName());
        existing = info.path();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    for (const QString& part : missing)
        resolved += QLatin1Char('/') + part;
    // The added slash keeps a sibling out: providers/70/a.yaml starts with providers/7 but not
    // with providers/7/. It also turns down the folder itself.
    if (!resolved.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    if (QFileInfo(resolved).isDir())
        return std::nullopt;
    return resolved;
}

QCoro::Task<void> sideLoadProvider(reactive::ProviderContainer& container, models::ExternalProvider provider,
                                   QByteArray bytes)
{
    if (!provider.path || provider.path->isEmpty())
        co_return;
    // Decoding comes before the core call, so malformed bytes fail early. The core gets the text,
    // while the file gets the raw bytes unchanged.
    const QString text = decodeProviderFile(bytes);
    const auto profile = container.read(providers::currentProfileProvider);
    const QString folder = profile ? providerFolderOf(providers::actionDataDir(), profile->id) : QString();
    // Resolved before the core is called, so a refused path changes nothing there either.
    const std::optional<QString> target = confinedProviderPath(*provider.path, folder);
    if (!target)
        throw util::MessageException(QStringLiteral("Refused to write the provider file outside the profile's provider folder: ")
                                     + *provider.path);
    auto action = container.read(providers::proxiesActionProvider.notifier());
    co_await action->sideLoadExternalProvider(provider, text);
    // Only a text the core took reaches the file.
    runtime::safeWriteAsBytes(*target, bytes);
}

QCoro::Task<std::vector<models::UpdatingMessage>> updateProviders(reactive::ProviderContainer& container,
                                                                  std::vector<models::ExternalProvider> list,
                                                                  int parallel)
{
    // Held by a shared_ptr that each lane copies. Slot i of failures belongs to list[i], so the
    // result order does not depend on which update ends first.
    struct Run {
        std::vector<models::ExternalProvider> list;
        std::vector<std::optional<models::UpdatingMessage>> failures;
        std::size_t next = 0;
    };
    auto run = std::make_shared<Run>();
    run->list = std::move(list);
    run->failures.resize(run->list.size());
    auto action = container.read(providers::proxiesActionProvider.notifier());
    // Each lane takes the next provider when its previous one has settled.
    auto lane = [](std::shared_ptr<Run> run, std::shared_ptr<providers::ProxiesAction> action) -> QCoro::Task<void> {
        while (run->next < run->list.size()) {
            // No co_await stands between the bounds test and this increment, so lanes on one
            // thread cannot take the same index.
            const std::size_t i = run->next++;
            try {
                co_await action->updateProvider(run->list[i]);
            } catch (...) {
                // Catching here keeps the lane going with the next provider; a slot left empty
                // means success.
                run->failures[i] = models::UpdatingMessage{
                    run->list[i].name, providers::globalState().services().userMessage(std::current_exception())};
            }
        }
    };
    std::vector<QCoro::Task<void>> lanes;
    // Ten providers with parallel 4 give four lanes, two providers give two, and a parallel of 0
    // still gives one. An empty list starts none.
    for (int k = 0; k < std::max(1, parallel) && std::size_t(k) < run->list.size(); ++k)
        lanes.push_back(lane(run, action));
    // QCoro tasks start when created, so the lanes already overlap and this loop just waits for
    // the last to finish.
    for (auto& l : lanes)
        co_await std::move(l);
    std::vector<models::UpdatingMessage> out;
    for (auto& f : run->failures)
        if (f)
            out.push_back(*f);
    co_return out;
}

QCoro::Task<void> updateAllProviders(reactive::ProviderContainer& container,
                                     std::vector<models::ExternalProvider> list)
{
    // Failed updates arrive as data, not as a throw, so the groups are refreshed even when some
    // providers failed.
    const std::vector<models::UpdatingMessage> failures = co_await updateProviders(container, std::move(list));
    container.read(providers::proxiesActionProvider.notifier())->updateGroupsDebounce();
    providers::globalState().services().showFailures(failures);
}

} // namespace kolven::views::proxies
