#pragma once

#include "config/http_client.h"
#include "platform/reactive/provider_container.h"

#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kolven::manager {

// The facts of the current state that every HTTP connection of the process decides by.
struct HttpStateReading {
    bool isStart = false;
    bool suspended = false;
    qint64 mixedPort = 7890;
    // "user:password" when proxy authentication is on with a user name.
    std::optional<QString> credential;
    bool checkCertificate = true;
};
using HttpStateReader = std::function<HttpStateReading()>;

// Which proxy the application's own connections take, and whether a certificate that fails
// verification may still be used, both answered from the state at the moment of each
// connection. Installed once the state container exists; UI thread only.
class MarvokHttpOverrides final {
public:
    explicit MarvokHttpOverrides(reactive::ProviderContainer& container);

    // The container's current facts.
    [[nodiscard]] static HttpStateReading read(reactive::ProviderContainer& container);

    // "DIRECT" for the literal host 127.0.0.1 and while the proxy is stopped or suspended,
    // else "PROXY [credential@]localhost:<mixed port>".
    [[nodiscard]] static QString findProxyForReader(const HttpStateReader& reader, const QUrl& uri);
    [[nodiscard]] static QString findProxyFor(reactive::ProviderContainer& container, const QUrl& uri);
    // Logs the refused or accepted certificate and answers the opposite of the check setting.
    [[nodiscard]] static bool allowBadCertificateForReader(const HttpStateReader& reader, const QSslCertificate& certificate,
                                                           const QString& host, int port);
    [[nodiscard]] static bool allowBadCertificate(reactive::ProviderContainer& container, const QSslCertificate& certificate,
                                                  const QString& host, int port);

    // A client with the proxy choice and the certificate rule bound to the container.
    [[nodiscard]] std::unique_ptr<config::HttpClient> createHttpClient(std::function<QString()> userAgent = {}) const;

    // Makes the request layer's clients decide through this container: proxy choice, the
    // certificate rule and the user agent.
    void install(std::function<QString()> userAgent) const;

    // Trusts the proxy core's root certificates (an asset shipped with the core) on top of the
    // system's; failures are logged and swallowed.
    static void trustCoreRoots();
    // The asset of the core's root certificates.
    static inline const QString kCoreRootsAsset = QStringLiteral("core/Clash.Meta/component/ca/ca-certificates.crt");

private:
    reactive::ProviderContainer& m_container;
};

// Where the application's assets are looked for: Qt resources, then "assets" beside the
// executable. Empty when the asset is not found.
[[nodiscard]] QString findAssetPath(const QString& assetPath);

} // namespace kolven::manager
