#pragma once

#include "util/plain.h"
#include "models/build_inputs.h"
#include "models/mitm.h"
#include "models/profile_overrides.h"
#include "models/proxy_group.h"
#include "models/rule.h"
#include "models/tun.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::config {

struct MitmMerge;

enum class InterfaceNameMode { follow, custom, clear };

// The application-wide core settings the build reads, in the core's own value forms. Filled from
// the settings record by the setup action.
struct BuildSettings {
    bool externalControllerOpen = false;
    QString secret;
    InterfaceNameMode interfaceNameMode = InterfaceNameMode::follow;
    QString interfaceName;
    // Core key ("unified-delay", "tcp-concurrent", "ipv6", "geodata-loader") to value, only the
    // overridden keys.
    util::PlainMap generalOverride;
    QString logLevel = QStringLiteral("info");
    qint64 keepAliveInterval = 30;
    qint64 keepAliveIdle = 600;
    bool disableKeepAlive = false;
    util::Plain routingMark; // null when unset
    qint64 mixedPort = 7890;
    qint64 port = 0;
    qint64 socksPort = 0;
    qint64 redirPort = 0;
    qint64 tproxyPort = 0;
    QString findProcessMode = QStringLiteral("off");
    bool allowLan = false;
    QString mode = QStringLiteral("rule");
    models::Tun tun;
    bool geoAutoUpdate = false;
    qint64 geoUpdateInterval = 24;
    util::PlainMap geoxUrl; // "mmdb", "asn", "geoip", "geosite"
    std::optional<QString> globalUa;
    std::vector<std::pair<QString, QString>> hosts;
    QStringList mitmHostnames;
    // The "mitm" block for the merged module rules; without one the block carries "enable" false
    // and the lists.
    std::function<util::Plain(const MitmMerge&)> mitmCoreForm;

    [[nodiscard]] QString externalControllerAddress() const
    {
        return externalControllerOpen ? QStringLiteral("127.0.0.1:9090") : QString();
    }
};

// One enabled MITM module.
using models::MitmModuleSource;

// The merged lists of the enabled modules, host names first, and the rule lines they add.
struct MitmMerge {
    models::MitmRules rules;
    QStringList ruleLines;

    friend bool operator==(const MitmMerge&, const MitmMerge&) = default;
};

// Parses each module and merges the results (defined with the module merge).
[[nodiscard]] MitmMerge mergeMitmModules(const QStringList& settingsHostnames,
                                         const std::vector<MitmModuleSource>& modules);

struct MakeRealProfileState {
    QString profilesPath;
    qint64 profileId = 0;
    util::PlainMap rawConfig;
    BuildSettings realPatchConfig;
    models::ProfileOverrides overrides;
    bool bypassPrivateRoute = false;
    bool keepEmptyDnsOverrides = false;
    bool defaultDirectDns = false;
    bool appendSystemDns = false;
    std::vector<models::ProxyGroup> proxyGroups;
    std::vector<models::Rule> rules;
    std::vector<models::Rule> addedRules;
    QString defaultUA;
    QStringList authentication;
    util::PlainMap injectedProxyProviders;
    util::PlainMap injectedRuleProviders;
    std::optional<QString> matchTarget;
    bool safeMode = false;
    std::vector<MitmModuleSource> mitmModules;
};

struct ConfigCounts {
    qint64 groups = 0;
    qint64 proxies = 0;
    qint64 rules = 0;
    friend bool operator==(const ConfigCounts&, const ConfigCounts&) = default;
};

struct RealProfile {
    ConfigCounts counts;
    QString md5;
    // UTF-8: the configuration is written as such, with no UTF-16 copy beside the tree.
    QByteArray yaml;
};

// The pure build; throws models::FormatError when a section has a value of the wrong kind. The
// raw document is taken over, not copied: pass the state moved when it is not needed after.
[[nodiscard]] RealProfile buildRealProfile(MakeRealProfileState state);
// buildRealProfile on a background worker.
[[nodiscard]] QCoro::Task<RealProfile> makeRealProfileTask(MakeRealProfileState state);

[[nodiscard]] ConfigCounts configCountsOf(const util::PlainMap& document);
[[nodiscard]] std::optional<QString> lastMatchTarget(const QStringList& ruleLines);
// The file a provider is kept in below the profile's provider folder ("proxies" or "rules").
[[nodiscard]] QString providerFileLocation(const QString& profilesPath, qint64 profileId, const QString& folder,
                                           const QString& sectionKey, const QString& name, const util::Plain& entry);
[[nodiscard]] bool dnsMayUseProxy(const util::PlainMap& dns);

// The script extension. The evaluator runs the script's main on the configuration JSON text and
// answers the JSON text main returns.
using ScriptEvaluator = std::function<QCoro::Task<QString>(QString script, QString config)>;
void setScriptEvaluator(ScriptEvaluator evaluator);
[[nodiscard]] QCoro::Task<util::PlainMap> handleEvaluate(QString script, util::PlainMap& config);

inline const QStringList kPrivateRanges = {
    QStringLiteral("0.0.0.0/8"),   QStringLiteral("10.0.0.0/8"),     QStringLiteral("127.0.0.0/8"),
    QStringLiteral("169.254.0.0/16"), QStringLiteral("172.16.0.0/12"), QStringLiteral("192.168.0.0/16"),
    QStringLiteral("224.0.0.0/4"), QStringLiteral("255.255.255.255/32"), QStringLiteral("fc00::/7"),
    QStringLiteral("fe80::/10"),   QStringLiteral("ff00::/8"),
};

} // namespace kolven::config
