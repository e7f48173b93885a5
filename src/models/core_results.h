#pragma once

#include "models/json_fields.h"
#include "models/subscription_info.h"

#include <QDateTime>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kolven::models {

// The answer of "profile.base".
struct ProfileBase {
    json::Json config = json::Json::object(); // the base configuration as the core parsed it
    QString digest;
    QStringList matchRules;
    qint64 proxies = 0;
    qint64 proxyGroups = 0;
    qint64 rules = 0;

    [[nodiscard]] static ProfileBase fromJson(const json::Json& o);
    // The same, taking the configuration map out of the answer instead of copying it.
    [[nodiscard]] static ProfileBase fromJson(json::Json&& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ProfileBase& a, const ProfileBase& b);
};

// The answer of "proxy.list".
struct ProxiesData {
    json::Json proxies = json::Json::object(); // name to the core's object for it
    QStringList all;                           // names in the core's order

    [[nodiscard]] static ProxiesData fromJson(const json::Json& o);
    // The same, taking the proxies out of the answer instead of copying them.
    [[nodiscard]] static ProxiesData fromJson(json::Json&& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ProxiesData& a, const ProxiesData& b);
};

// One element of "provider.list", or the answer of "provider.get".
struct ExternalProvider {
    QString name;
    QString type; // "Proxy" or "Rule"
    std::optional<QString> path;
    qint64 count = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    QString vehicleType;
    QDateTime updateAt;

    // "subscription-info" is read in the core's form (capitalised keys); the writer writes the
    // record's own form, which this reader does not take back.
    [[nodiscard]] static ExternalProvider fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    // The key under which a running update of this provider is tracked.
    [[nodiscard]] QString updatingKey() const { return QStringLiteral("provider_") + name; }
    friend bool operator==(const ExternalProvider&, const ExternalProvider&) = default;
};

// The core's subscription object ("Upload", "Download", "Total", "Expire") as a record.
[[nodiscard]] std::optional<SubscriptionInfo> subscriptionInfoFormCore(const json::Json& value);

// The answer of "proxy.select"; a non-empty message means the core refused.
struct ChangeProxyResult {
    QString message;
    bool changed = false;

    [[nodiscard]] static ChangeProxyResult fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const ChangeProxyResult&, const ChangeProxyResult&) = default;
};

// The answer of "proxy.testDelay" and the data of a "delay" event.
struct Delay {
    QString name;
    QString url;
    std::optional<qint64> value;

    [[nodiscard]] static Delay fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const Delay&, const Delay&) = default;
};

// The answer of "core.memory": byte counts of the core process.
struct CoreMemoryStats {
    qint64 rss = 0;
    qint64 heapInuse = 0;
    qint64 heapIdle = 0;
    qint64 stackInuse = 0;
    qint64 runtimeOther = 0;

    [[nodiscard]] static CoreMemoryStats fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const CoreMemoryStats&, const CoreMemoryStats&) = default;
};

} // namespace kolven::models
