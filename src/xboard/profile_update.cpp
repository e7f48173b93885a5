/*
 * Downloads a subscription, checks it and puts it in place of the stored profile, going back to
 * the former state when a later step fails. sync() first notes whether the cached copy is
 * readable, then downloads, makes sure the core is connected, seals the bytes and hands three
 * callbacks to updateXBoardProfileFile(). That function validates a pending file before it
 * replaces the real one, and undoes the replacement if the commit fails. Once the cache check is
 * done, a failed sync() ends in XBoardProfileSyncException, whose flag tells whether the earlier
 * profile still serves.
 */
#include "xboard/profile_update.h"

#include "platform/runtime/error.h"
#include "platform/runtime/wall_clock.h"
#include "xboard/api.h"
#include "xboard/payload.h"
#include "xboard/public_download.h"
#include "xboard/transport.h"
#include "xboard/xboard_errors.h"

#include "config/request.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"
#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

#include <random>

#include <unistd.h>

namespace kolven::xboard {

namespace {

// Picks the built-in proxy's first node for each download; not a secret.
std::mt19937& downloadNodeRandom()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

// The defaults hold when the configuration has no subscription section: no mirrors, and bodies
// taken as plain text.
struct SubscriptionSettings {
    QStringList urls;
    QString encryption = QStringLiteral("plain");
    QString key;
    bool encryptOriginal = false;
};

SubscriptionSettings subscriptionSettingsOf(const XBoardConfig& config)
{
    SubscriptionSettings out;
    const Json value = config.extension("subscription");
    if (value.is_null())
        return out;
    if (!value.is_object())
        throw FormatError(QStringLiteral("Invalid subscription settings"));
    // A null list counts as absent, while a wrong type here or in an entry fails the whole
    // download. A wrong type for the encryption or the key below just leaves the default.
    if (value.contains("urls") && !value["urls"].is_null()) {
        if (!value["urls"].is_array())
            throw FormatError(QStringLiteral("Invalid subscription settings"));
        for (const auto& url : value["urls"]) {
            if (!url.is_string())
                throw FormatError(QStringLiteral("Invalid subscription settings"));
            out.urls << QString::fromStdString(url.get<std::string>());
        }
    }
    if (value.contains("encryption") && value["encryption"].is_string())
        out.encryption = QString::fromStdString(value["encryption"].get<std::string>());
    if (value.contains("key") && value["key"].is_string())
        out.key = QString::fromStdString(value["key"].get<std::string>());
    // Only the JSON value true switches this on; the number 1 or the text "true" does not.
    out.encryptOriginal = value.contains("encryptOriginal") && value["encryptOriginal"] == Json(true);
    return out;
}

QCoro::Task<QStringList> inspectGroupsInWorker(QByteArray bytes)
{
    co_return co_await runtime::runInWorker([bytes] { return inspectXBoardSubscription(bytes).groups; });
}

void writePendingFile(const QString& path, const QByteArray& bytes)
{
    runtime::makePrivateDirs(QFileInfo(path).absolutePath());
    QFile file(path);
    // The order matters: permissions are narrowed to the owner before any byte is written, and
    // flush() hands Qt's buffer to the system before fsync() forces it to disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size() || !file.flush()
        || ::fsync(file.handle()) != 0)
        throw std::runtime_error(("Could not write " + path + ": " + file.errorString()).toStdString());
}

} // namespace

// The callbacks run in a fixed order: validate sees the pending file while the real one is
// untouched, commit runs after the replacement, and rollback runs only if the replacement took
// place. Any failure is logged here and reaches the caller as XBoardProfileSyncException.
QCoro::Task<void> updateXBoardProfileFile(QString path, QByteArray bytes, bool usable,
    std::function<QCoro::Task<void>(QString pendingPath)> validate, std::function<QCoro::Task<void>()> commit,
    std::function<QCoro::Task<void>()> rollback)
{
    const QString pending = path + QStringLiteral(".pending");
    std::optional<QByteArray> previous;
    bool replaced = false;
    // A coroutine cannot await inside a catch handler, so the failure is noted here and the
    // restoring happens after the try block.
    bool failed = false;
    std::exception_ptr failure;
    try {
        QFile current(path);
        if (current.exists()) {
            if (!current.open(QIODevice::ReadOnly))
                throw std::runtime_error(("Could not read " + path + ": " + current.errorString()).toStdString());
            // Stays empty when there was no file, and undoing then means deleting the new one.
            previous = current.readAll();
        }
        writePendingFile(pending, bytes);
        co_await validate(pending);
        co_await runtime::writeAsBytesAtomically(path, bytes);
        // Marks the point from which there is something to undo. If validate() refuses the file,
        // this stays false and the old profile is left alone.
        replaced = true;
        co_await commit();
    } catch (...) {
        failed = true;
        failure = std::current_exception();
    }
    if (failed) {
        // There must be an earlier file to fall back on, whatever the caller claims. A rollback
        // that fails below turns this to false.
        bool result = usable && previous.has_value();
        runtime::logWarning(QStringLiteral("Subscription profile update failed: %1").arg(runtime::errorText(failure)));
        if (replaced) {
            try {
                // The old bytes go back before rollback() runs, so whatever it applies again finds
                // the earlier file in place.
                if (previous)
                    co_await runtime::writeAsBytesAtomically(path, *previous);
                else
                    QFile::remove(path);
                co_await rollback();
            } catch (const std::exception& e) {
                runtime::logWarning(QStringLiteral("Subscription profile rollback failed: %1").arg(QString::fromUtf8(e.what())));
                result = false;
            } catch (...) {
                result = false;
            }
        }
        QFile::remove(pending);
        throw XBoardProfileSyncException(result);
    }
    QFile::remove(pending);
}

MarvokXBoardProfiles::MarvokXBoardProfiles(std::shared_ptr<XBoardProfileHost> host, secure::LocalConfigEncryption& encryption,
    std::function<XBoardConfig()> configuration)
    : m_host(std::move(host))
    , m_encryption(encryption)
    , m_configuration(std::move(configuration))
{
}

bool MarvokXBoardProfiles::exists(std::int64_t profileId) const
{
    return m_host->profile(profileId).has_value();
}

QCoro::Task<bool> MarvokXBoardProfiles::canUseCached(std::int64_t profileId)
{
    if (!exists(profileId))
        co_return false;
    // Any error on the way, from reading to decryption to parsing, means only that the cache
    // cannot be used.
    try {
        const QString path = co_await m_host->profilePath(profileId);
        QFile file(path);
        // The size is tested before readAll(), so an oversized file is not brought into memory.
        if (!file.exists() || file.size() > kMaxCachedBytes || !file.open(QIODevice::ReadOnly))
            co_return false;
        const QByteArray stored = file.readAll();
        file.close();
        const QByteArray plain = co_await m_encryption.open(stored);
        const QStringList groups = co_await inspectGroupsInWorker(plain);
        // A configuration that parses but has no groups does not count as usable.
        if (groups.isEmpty())
            co_return false;
        // A copy still stored in plain form is encrypted only after it has proved readable. If
        // that fails, the cache remains usable and the next call tries again.
        if (!secure::LocalConfigEncryption::isEncrypted(stored)) {
            try {
                co_await m_encryption.migratePlaintext(path, stored);
            } catch (const std::exception& e) {
                runtime::logWarning(QStringLiteral("Could not migrate cached subscription encryption: %1")
                                     .arg(QString::fromUtf8(e.what())));
            }
        }
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<XBoardSubscriptionDownload> MarvokXBoardProfiles::download(QUrl address)
{
    // Read once per download, so all candidates work with the same settings.
    const XBoardConfig config = m_configuration();
    const SubscriptionSettings settings = subscriptionSettingsOf(config);
    auto client = createXBoardDio(config, [](int count) {
        // The upper bound is held at zero because the distribution requires that it not lie below
        // the lower one; a count of 0 thus yields 0.
        return std::uniform_int_distribution<int>(0, std::max(0, count - 1))(downloadNodeRandom());
    });

    std::vector<QUrl> candidates;
    const QUrlQuery query(address);
    // Mirrors are built around the token, so an address without one is tried alone.
    if (query.hasQueryItem(QStringLiteral("token"))) {
        const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        // Encoding keeps the token in its place within the mirror address: "a&b" becomes "a%26b"
        // and does not start a new parameter.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(token, "!*'()"));
        for (QString mirror : settings.urls) {
            mirror.replace(QStringLiteral("{token}"), encoded);
            QUrl url = XBoardConfig::secureUri(mirror);
            if (!config.subscriptionFlag.isEmpty()) {
                // Starts from the mirror's own query, so its parameters are kept and the flag is
                // added to them.
                QUrlQuery mirrorQuery(url);
                mirrorQuery.addQueryItem(QStringLiteral("flag"), config.subscriptionFlag);
                url.setQuery(mirrorQuery);
            }
            candidates.push_back(url);
        }
    }
    // The given address comes last, as the fallback when no mirror delivers a usable body.
    candidates.push_back(address);

    std::optional<XBoardSubscriptionDownload> result;
    for (const QUrl& candidate : candidates) {
        // A mirror may come out equal to the address, so the position decides: only the last entry
        // is the original. Mirror bodies go through the configured decryption, the original's only
        // when encryptOriginal is set.
        const bool original = candidate == address && &candidate == &candidates.back();
        // New for each candidate, so nothing from a rejected body gets into the result.
        auto checked = std::make_shared<XBoardSubscriptionDownload>();
        XBoardDownloadOptions options;
        options.headers = {{"Accept", "*/*"}};
        options.validateBody = [checked, original, settings](QByteArray body) -> QCoro::Task<void> {
            // Decompression comes first, as the encrypted text is the inner layer. A throw from
            // any step in this callback rejects the body.
            QByteArray bytes = config::decompressUnlabeled(body);
            if (!original || settings.encryptOriginal) {
                const QString opened = co_await decryptXBoardPayload(QString::fromUtf8(bytes), settings.encryption, settings.key);
                bytes = opened.toUtf8();
            }
            checked->groups = co_await inspectGroupsInWorker(bytes);
            checked->bytes = std::move(bytes);
        };
        try {
            (void)co_await downloadXBoardPublic(client, candidate.toString(QUrl::FullyEncoded), std::move(options));
            result = std::move(*checked);
            break;
        } catch (const std::exception& e) {
            // A failed candidate is not an error yet; only when none has given a result does the
            // function throw.
            runtime::logDebug(QStringLiteral("Subscription candidate skipped: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    client->close();
    if (!result)
        throw XBoardException(XBoardFailure::profile);
    co_return std::move(*result);
}

QCoro::Task<void> MarvokXBoardProfiles::sync(std::int64_t profileId, QUrl address, QString label)
{
    // Determined before anything changes, since every failure path below reports it.
    const bool cached = co_await canUseCached(profileId);
    std::exception_ptr failure;
    try {
        const XBoardSubscriptionDownload downloaded = co_await download(address);
        if (!m_host->coreConnected())
            co_await m_host->startCore();
        // Tested again because startCore() may return without a connection, and the validation
        // below relies on the core.
        if (!m_host->coreConnected())
            throw XBoardException(XBoardFailure::storage);

        // Record and current id are taken after the download and the start of the core, so
        // rollback returns to the state just before the change.
        const std::optional<models::Profile> existing = m_host->profile(profileId);
        const std::optional<std::int64_t> current = m_host->currentProfileId();
        models::Profile next = existing ? *existing : models::Profile::normal(label);
        next.id = profileId;
        next.type = models::ProfileType::url;
        // The chosen group is kept if the new file still has it: with groups A and B, a choice of
        // B stays, while C falls back to A. Without groups there is no choice.
        if (!(next.currentGroupName && downloaded.groups.contains(*next.currentGroupName)))
            next.currentGroupName = downloaded.groups.isEmpty() ? std::nullopt : std::optional<QString>(downloaded.groups.front());
        // The given address is stored even when a mirror delivered the bytes.
        next.url = address.toString(QUrl::FullyEncoded);
        next.lastUpdateDate = runtime::currentDateTime();
        next.autoUpdate = false;

        // Sealed before any file is written, so the pending file holds the encrypted form as well.
        const QByteArray sealed = co_await m_encryption.seal(downloaded.bytes);
        const QString path = co_await m_host->profilePath(profileId);
        auto host = m_host;
        auto apply = [host]() -> QCoro::Task<void> {
            // The groups are updated only if the profile was applied; false from either counts as
            // failure and sets off the rollback.
            if (!co_await host->applyProfile() || !co_await host->updateGroups())
                throw XBoardException(XBoardFailure::profile);
        };
        // Here the old copy counts as usable only if this profile was also the current one.
        co_await updateXBoardProfileFile(path, sealed, cached && current == profileId,
            [host](QString pending) -> QCoro::Task<void> {
                const std::optional<QString> error = co_await host->validateConfig(pending);
                if (error) {
                    runtime::logWarning(QStringLiteral("The core refused the subscription: %1").arg(*error));
                    throw XBoardException(XBoardFailure::profile);
                }
            },
            [host, next, profileId, apply]() -> QCoro::Task<void> {
                // The record is stored before its id becomes current, so the current id does not
                // name a missing profile.
                co_await host->putProfile(next);
                host->setCurrentProfileId(profileId);
                co_await apply();
            },
            [host, existing, profileId, current, apply]() -> QCoro::Task<void> {
                if (!existing)
                    co_await host->deleteRecord(profileId);
                else
                    co_await host->putProfile(*existing);
                host->setCurrentProfileId(current);
                // With no earlier profile there is nothing to apply again, so running is switched
                // off and the runtime configuration cleared.
                if (!current) {
                    co_await host->setRunning(false);
                    co_await host->clearInactiveRuntimeConfig();
                } else {
                    co_await apply();
                }
            });
        co_return;
    } catch (const XBoardProfileSyncException&) {
        // This exception already reflects how the rollback went; the handler below would replace
        // its flag with the plain cache result.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    runtime::logWarning(QStringLiteral("Subscription sync failed: %1").arg(runtime::errorText(failure)));
    throw XBoardProfileSyncException(cached);
}

QCoro::Task<void> MarvokXBoardProfiles::remove(std::int64_t profileId)
{
    // Read before the deletion, which could change the current id.
    const bool current = m_host->currentProfileId() == profileId;
    std::exception_ptr stopFailure;
    if (current) {
        try {
            co_await m_host->setRunning(false);
        } catch (...) {
            // A failed stop is held back so that the record and the runtime configuration are
            // still removed; the caller gets the error at the end.
            stopFailure = std::current_exception();
        }
    }
    if (m_host->profile(profileId))
        co_await m_host->deleteProfile(profileId);
    if (current)
        co_await m_host->clearInactiveRuntimeConfig();
    if (stopFailure)
        std::rethrow_exception(stopFailure);
}

} // namespace kolven::xboard
