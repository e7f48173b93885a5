#pragma once

#include "xboard/builtin_proxy.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QUrl>

#include <chrono>

namespace kolven::xboard {

using Json = nlohmann::ordered_json;

// The platform key of the running build for the per-platform user agents.
[[nodiscard]] QString xboardPlatformName();

// The one panel this client talks to. Immutable: replaced as a whole, never changed.
struct XBoardConfig {
    QString name = QStringLiteral("My Client");
    QString baseUrl;
    QString apiPrefix = QStringLiteral("/api/v1");
    QString subscriptionFlag = QStringLiteral("clash");
    QString website;
    QString telegramGroup;
    bool allowServerChange = true;
    Json extensions = Json::object();

    bool operator==(const XBoardConfig&) const = default;

    // Throws FormatError for refused settings or addresses, TypeError for values of the
    // wrong JSON type.
    [[nodiscard]] static XBoardConfig fromJson(const Json& document);
    // An https address with a host, no user info and no fragment, else FormatError
    // "HTTPS address required".
    [[nodiscard]] static QUrl secureUri(const QString& address);

    // The full address of an API path on this configuration's server.
    [[nodiscard]] QUrl endpoint(const QString& path) const;
    [[nodiscard]] QString identity() const { return endpoint(QString()).toString(QUrl::FullyEncoded); }
    [[nodiscard]] bool isConfigured() const { return !baseUrl.trimmed().isEmpty(); }
    [[nodiscard]] XBoardConfig withServer(const QString& server, const QString& prefix) const;
    [[nodiscard]] QUrl subscriptionUri(const QString& address) const;
    [[nodiscard]] QString userAgentForPlatform(const QString& platform = xboardPlatformName()) const;
    [[nodiscard]] std::chrono::minutes remoteRefreshInterval() const;
    [[nodiscard]] XBoardBuiltinProxy builtInProxy() const;

    // An extension value, null when absent.
    [[nodiscard]] Json extension(const char* key) const;
    // An extension that is a text, or the empty text.
    [[nodiscard]] QString extensionText(const char* key) const;
};

} // namespace kolven::xboard
