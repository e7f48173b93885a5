#pragma once

#include "platform/runtime/error.h"

#include "core/core_process_launcher.h"

#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace kolven::core {

// The expected digest of the core executable, from the manifest shipped beside the application.
class CoreManifest final {
public:
    // "manifest.json" beside the application executable.
    [[nodiscard]] static QString manifestPath();
    // The "coreSha256" value when it is exactly 64 lower-case hexadecimal digits; anything else,
    // a missing file or bad JSON included, gives no digest.
    [[nodiscard]] static std::optional<QString> readCoreSha256();
    [[nodiscard]] static std::optional<QString> readCoreSha256(const QString& path);
};

// A failure reported by the privileged helper service.
class HelperServiceException final : public runtime::Error {
public:
    HelperServiceException(QString code, const QString& message, nlohmann::ordered_json details = nlohmann::ordered_json::object())
        : runtime::Error(std::move(code), message), m_details(std::move(details)) { }
    [[nodiscard]] const nlohmann::ordered_json& details() const { return m_details; }

private:
    nlohmann::ordered_json m_details;
};

// Client of the privileged helper service of other platforms: plain HTTP on the loopback
// address, never through a proxy. Made once per process with the core service; nothing on this
// platform calls it.
class HelperClient final {
public:
    static constexpr int kPort = 47890;

    static HelperClient& instance();
    HelperClient(QString serviceExecutable, QString expectedCoreSha256);
    ~HelperClient();

    [[nodiscard]] QUrl baseUrl() const;
    // "KOLVENHelperService" beside the application executable.
    [[nodiscard]] const QString& serviceExecutable() const { return m_serviceExecutable; }
    // The manifest's core digest, or empty when there is none.
    [[nodiscard]] const QString& expectedCoreSha256() const { return m_expectedCoreSha256; }
    // The HTTP client, made on first use with proxies turned off.
    [[nodiscard]] QNetworkAccessManager& network();

private:
    QString m_serviceExecutable;
    QString m_expectedCoreSha256;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// Picks the launcher for each start: the direct one unless built with the helper on. The helper
// launcher is not available on this platform, so a resolver built with it on fails.
class HelperLauncherResolver final {
public:
    HelperLauncherResolver(bool helperEnabled, std::shared_ptr<CoreProcessLauncher> direct);
    QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() const;

private:
    bool m_helperEnabled;
    std::shared_ptr<CoreProcessLauncher> m_direct;
};

} // namespace kolven::core
