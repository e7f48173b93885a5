#pragma once

#include "platform/runtime/error.h"

#include "core/completer.h"
#include "core/core_handler_interface.h"
#include "models/group.h"
#include "models/view_states.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

namespace kolven::core {

// Raised when an age-encrypted profile is validated without a secret key.
class AgeSecretKeyRequiredException final : public runtime::Error {
public:
    AgeSecretKeyRequiredException() : runtime::Error(QStringLiteral("age_secret_key_required"), QStringLiteral("age secret key required")) { }
};

// The core operations that take more than one call. Holds no state of its own beyond the
// handler it speaks through. UI thread only.
class CoreController final {
public:
    explicit CoreController(CoreHandlerInterface& core) : m_core(core) { }

    // The geodata files, copied in this order when missing.
    static const std::array<const char*, 4> kGeoFiles;
    // Loads an application asset ("assets/data/<name>"); tests and start-up may replace it.
    using AssetLoader = std::function<QByteArray(const QString& assetPath)>;
    static void setAssetLoader(AssetLoader loader);
    // Turns the core's proxy list into the shown groups, off the UI thread. The group rules live
    // in the configuration layer above this one, so start-up installs them here.
    using GroupsBuilder = std::function<QCoro::Task<std::vector<models::Group>>(models::ComputeGroupsState)>;
    static void setGroupsBuilder(GroupsBuilder builder);

    QCoro::Task<void> init(int osMajorVersion);
    QCoro::Task<void> ensureHomeDir();
    QCoro::Task<void> initGeo();
    // With a parallel step, both run overlapped and any failure is reported after both ended.
    QCoro::Task<void> setupConfig(Json params, const std::function<QCoro::Task<void>()>& parallel = {});
    QCoro::Task<Json> readConfig(std::int64_t profileId);
    // The base without "rule", with the profile file's path.
    QCoro::Task<std::pair<models::ProfileBase, QString>> getProfileBase(std::int64_t profileId);
    QCoro::Task<Json> getProfileOutbounds(std::int64_t profileId);
    QCoro::Task<QString> buildProfile(const Json& setupBase);
    // Null when the file is a valid configuration. An age-encrypted file is decrypted in place
    // first; a proxy list the core can convert is rewritten as a configuration with "proxies".
    QCoro::Task<std::optional<QString>> validateProfile(const QString& path, const QString& ageSecretKey);
    QCoro::Task<std::optional<QString>> validateConfigWithData(const QByteArray& bytes);
    QCoro::Task<std::map<int, QString>> validateFilters(const QStringList& filters);
    QCoro::Task<std::vector<std::vector<Json>>> decodeShareLinks(const QStringList& lines);
    // "proxy.list" made into sorted groups. Throws StateError when no builder is installed.
    QCoro::Task<std::vector<models::Group>> getProxiesGroups(const QString& defaultTestUrl, const models::DelayMap& delayMap,
                                                             const models::SelectedMap& selectedMap,
                                                             models::ProxiesSortType sortType);

private:
    CoreHandlerInterface& m_core;
};

// One failure of a setup that ran with a parallel step; each side's failure is kept.
class CombinedSetupError final : public runtime::Error {
public:
    CombinedSetupError(std::exception_ptr setup, std::exception_ptr parallel);
    std::exception_ptr setup;
    std::exception_ptr parallel;
};

} // namespace kolven::core
