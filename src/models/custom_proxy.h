#pragma once

#include "models/config_json.h"
#include "models/proxy_field.h"

namespace kolven::models {

// One proxy of a custom profile: the core's proxy map as the user wrote it.
struct CustomProxy {
    qint64 id = 0;
    Json definition = Json::object();
    std::optional<QString> order;
    OrderedSet<ProxyField> emptyOptions;

    [[nodiscard]] QString name() const;
    [[nodiscard]] QString type() const;
    [[nodiscard]] std::optional<QString> server() const;
    [[nodiscard]] std::optional<qint64> port() const;
    // The account fields of the proxy's type.
    [[nodiscard]] std::vector<ProxyField> fields() const;
    [[nodiscard]] std::vector<ProxyField> accountKeys() const;
    // The value at the key path, keys matched without regard to case; nothing when absent.
    [[nodiscard]] std::optional<Json> valueAt(const QStringList& path) const;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const CustomProxy&, const CustomProxy&) = default;
};

// The key of map matching key exactly, else the first whose lower-cased text matches.
[[nodiscard]] std::optional<std::string> keyIn(const Json& map, const QString& key);

// One dialer link: the custom proxy dials through target.
struct ProxyDialer {
    qint64 profileId = 0;
    qint64 proxyId = 0;
    QString target;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const ProxyDialer&, const ProxyDialer&) = default;
};

// A proxy as the core lists it.
struct Proxy {
    QString name;
    QString type;
    std::optional<QString> now;
    std::optional<QString> providerName;

    static Proxy fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] QStringList searchFields() const { return { name, type }; }
    friend bool operator==(const Proxy&, const Proxy&) = default;
};

} // namespace kolven::models
