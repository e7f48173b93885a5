#pragma once

#include "platform/runtime/error.h"

#include "xboard/xboard_config.h"

#include "models/profile.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kolven::secure {
class LocalConfigEncryption;
}

namespace kolven::xboard {

// The only failure of a subscription sync: whether the profile stored before it still serves.
class XBoardProfileSyncException final : public runtime::Error {
public:
    explicit XBoardProfileSyncException(bool usable)
        : runtime::Error(QStringLiteral("xboard_profile_sync"), QString::fromStdString(usable ? "XBoardProfileSyncException(usable)" : "XBoardProfileSyncException"))
        , m_usable(usable)
    {
    }
    [[nodiscard]] bool usable() const noexcept { return m_usable; }

private:
    bool m_usable;
};

// What a subscription sync needs of the application: the core, the profile list, the current
// profile and the setup and proxies actions. The application binds it to its providers; tests
// give a fake. UI thread only.
class XBoardProfileHost {
public:
    virtual ~XBoardProfileHost() = default;

    [[nodiscard]] virtual bool coreConnected() const = 0;
    [[nodiscard]] virtual QCoro::Task<void> startCore() = 0;
    // The error text of the core's check of the configuration file, none when it passes.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> validateConfig(QString path) = 0;

    [[nodiscard]] virtual std::optional<models::Profile> profile(std::int64_t id) const = 0;
    [[nodiscard]] virtual QCoro::Task<void> putProfile(models::Profile profile) = 0;
    // Deletes the record only (the rollback of a first sync).
    [[nodiscard]] virtual QCoro::Task<void> deleteRecord(std::int64_t id) = 0;
    // Deletes the record with its files (the profiles action's removal).
    [[nodiscard]] virtual QCoro::Task<void> deleteProfile(std::int64_t id) = 0;
    [[nodiscard]] virtual std::optional<std::int64_t> currentProfileId() const = 0;
    virtual void setCurrentProfileId(std::optional<std::int64_t> id) = 0;
    // The setup action's forced apply; true when it reports success.
    [[nodiscard]] virtual QCoro::Task<bool> applyProfile() = 0;
    // Refreshes the proxy groups; answers whether the core now reports any.
    [[nodiscard]] virtual QCoro::Task<bool> updateGroups() = 0;
    [[nodiscard]] virtual QCoro::Task<void> setRunning(bool running) = 0;
    [[nodiscard]] virtual QCoro::Task<void> clearInactiveRuntimeConfig() = 0;

    [[nodiscard]] virtual QCoro::Task<QString> profilePath(std::int64_t id) = 0;
    [[nodiscard]] virtual std::int64_t newId() = 0;
};

// Replaces `path` with the sealed `bytes` once the core accepted the pending copy, then runs
// commit; on any failure restores the previous file and runs rollback. Fails only with
// XBoardProfileSyncException, whose flag is `usable` when a previous file existed and every
// restoring step worked.
[[nodiscard]] QCoro::Task<void> updateXBoardProfileFile(QString path, QByteArray bytes, bool usable,
    std::function<QCoro::Task<void>(QString pendingPath)> validate, std::function<QCoro::Task<void>()> commit,
    std::function<QCoro::Task<void>()> rollback);

struct XBoardSubscriptionDownload {
    QByteArray bytes;
    QStringList groups;
};

// The account's local subscription profile: downloaded, checked, sealed, validated by the core,
// committed and applied, or rolled back as a whole. UI thread only.
class MarvokXBoardProfiles final {
public:
    static constexpr qint64 kMaxCachedBytes = 16LL * 1024 * 1024 + 42;

    MarvokXBoardProfiles(std::shared_ptr<XBoardProfileHost> host, secure::LocalConfigEncryption& encryption,
        std::function<XBoardConfig()> configuration);

    [[nodiscard]] QCoro::Task<void> sync(std::int64_t profileId, QUrl address, QString label);
    [[nodiscard]] QCoro::Task<void> remove(std::int64_t profileId);
    [[nodiscard]] bool exists(std::int64_t profileId) const;
    [[nodiscard]] QCoro::Task<bool> canUseCached(std::int64_t profileId);
    [[nodiscard]] std::int64_t reserveId() { return m_host->newId(); }

    // The first candidate (mirrors, then the address itself) whose body passes the checks.
    [[nodiscard]] QCoro::Task<XBoardSubscriptionDownload> download(QUrl address);

    [[nodiscard]] XBoardProfileHost& host() { return *m_host; }

private:
    std::shared_ptr<XBoardProfileHost> m_host;
    secure::LocalConfigEncryption& m_encryption;
    std::function<XBoardConfig()> m_configuration;
};

} // namespace kolven::xboard
