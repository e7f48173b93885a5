/*
 * Decides from the application's state which proxy a request takes and whether an untrusted
 * certificate is let through, and supplies the root certificates. The decisions are functions over
 * an HttpStateReader; read() fills that role from the provider container. createHttpClient() wraps
 * them in callbacks for one client, install() in callbacks for the shared Request. The callbacks
 * consult the state when called, so a changed port or setting applies without installing again,
 * and the container must outlive them.
 */
#include "manager/http_overrides.h"

#include "config/http_client.h"
#include "config/request.h"
#include "providers/core_config_state.h"
#include "providers/patch_setting.h"
#include "providers/settings_state.h"
#include "platform/runtime/common_print.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kolven::manager {

using namespace kolven::providers;

QString findAssetPath(const QString& assetPath)
{
    // The order sets the priority: for "a/b.pem" it tries ":/a/b.pem" among the embedded
    // resources, then "assets/a/b.pem" and "a/b.pem" beside the program. An embedded copy
    // therefore hides one on disk, and a directory of that name does not count.
    for (const QString& base : {QStringLiteral(":/"), QCoreApplication::applicationDirPath() + QStringLiteral("/assets/"),
                                QCoreApplication::applicationDirPath() + QStringLiteral("/")}) {
        const QString path = base + assetPath;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

MarvokHttpOverrides::MarvokHttpOverrides(reactive::ProviderContainer& container)
    : m_container(container)
{
}

HttpStateReading MarvokHttpOverrides::read(reactive::ProviderContainer& container)
{
    HttpStateReading r;
    r.isStart = container.read(isStartProvider);
    r.suspended = container.read(suspendProvider);
    r.mixedPort = container.read(patchClashConfigProvider).mixedPort;
    // Only the first credential is used; with an empty list r.credential keeps its default.
    const QStringList credentials = container.read(networkSettingProvider).authentication.credentials();
    if (!credentials.isEmpty())
        r.credential = credentials.first();
    r.checkCertificate = container.read(appSettingProvider).checkCertificate;
    return r;
}

QString MarvokHttpOverrides::findProxyForReader(const HttpStateReader& reader, const QUrl& uri)
{
    // Answered before the state is read, so requests to this address stay direct even while the
    // proxy runs. The host is compared as text, and other names for the same machine go on to the
    // checks below.
    if (uri.host() == QStringLiteral("127.0.0.1"))
        return QStringLiteral("DIRECT");
    const HttpStateReading state = reader();
    // Both conditions must hold for the proxy to be used: started and not suspended. The port is
    // of no interest otherwise.
    if (!state.isStart || state.suspended)
        return QStringLiteral("DIRECT");
    // A mixedPort of 7890 gives "localhost:7890", which is joined with the credential into the
    // proxy choice.
    return config::proxyChoiceText(state.credential, QStringLiteral("localhost:") + QString::number(state.mixedPort));
}

QString MarvokHttpOverrides::findProxyFor(reactive::ProviderContainer& container, const QUrl& uri)
{
    return findProxyForReader([&container] { return read(container); }, uri);
}

bool MarvokHttpOverrides::allowBadCertificateForReader(const HttpStateReader& reader, const QSslCertificate& certificate,
                                                       const QString& host, int port)
{
    // The state is read once, so the logged value and the returned one agree.
    const bool check = reader().checkCertificate;
    runtime::logWarning(QStringLiteral("untrusted certificate for ") + host + QStringLiteral(":") + QString::number(port)
                     + QStringLiteral(" issued by ") + certificate.issuerDisplayName() + QStringLiteral(", check: ")
                     + (check ? QStringLiteral("true") : QStringLiteral("false")));
    // The setting is inverted: with the check on, the result is false and the certificate is not
    // let through; with it off, the result is true. The warning is logged in both cases.
    return !check;
}

bool MarvokHttpOverrides::allowBadCertificate(reactive::ProviderContainer& container, const QSslCertificate& certificate,
                                              const QString& host, int port)
{
    return allowBadCertificateForReader([&container] { return read(container); }, certificate, host, port);
}

std::unique_ptr<config::HttpClient> MarvokHttpOverrides::createHttpClient(std::function<QString()> userAgent) const
{
    // The callbacks capture this pointer and not the object itself, so the client may outlive the
    // MarvokHttpOverrides that made it, though not the container.
    auto* container = &m_container;
    config::HttpClient::Config config;
    config.userAgent = std::move(userAgent);
    config.proxyFor = [container](const QUrl& url) { return findProxyFor(*container, url); };
    config.allowBadCertificate = [container](const QSslCertificate& c, const QString& host, int port) {
        return allowBadCertificate(*container, c, host, port);
    };
    return std::make_unique<config::HttpClient>(std::move(config));
}

void MarvokHttpOverrides::install(std::function<QString()> userAgent) const
{
    auto* container = &m_container;
    // Request is shared by the whole process, so these rules apply to its users everywhere, not to
    // one client.
    config::Request& request = config::Request::instance();
    request.setStateProxyChoice([container](const QUrl& url) { return findProxyFor(*container, url); });
    request.setBadCertificateRule([container](const QSslCertificate& c, const QString& host, int port) {
        return allowBadCertificate(*container, c, host, port);
    });
    request.setUserAgentProvider(std::move(userAgent));
}

void MarvokHttpOverrides::trustCoreRoots()
{
    // The path is looked up now, so a missing asset is logged at the call and no source is set;
    // the file itself is opened only inside the callback.
    const QString path = findAssetPath(kCoreRootsAsset);
    if (path.isEmpty()) {
        runtime::logWarning(QStringLiteral("trustCoreRoots error Missing asset ") + kCoreRootsAsset);
        return;
    }
    // Reading and parsing the bundle loads the TLS backend: it waits for the first request that
    // needs the roots instead of standing between the start and the first frame.
    config::HttpClient::setRootCertificateSource([path] {
        try {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error(file.errorString().toStdString());
            const QByteArray pem = file.readAll();
            // A blank file means no roots and gives no warning. A file with content but no
            // readable certificate is treated as an error.
            if (pem.trimmed().isEmpty())
                return QList<QSslCertificate>{};
            QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
            if (certificates.isEmpty())
                throw std::runtime_error("no certificate in the bundle");
            return certificates;
        } catch (const std::exception& e) {
            // An unreadable or malformed bundle ends as a warning and an empty list, so the
            // exception does not reach the code that asked for the roots.
            runtime::logWarning(QStringLiteral("trustCoreRoots error ") + QString::fromUtf8(e.what()));
        }
        return QList<QSslCertificate>{};
    });
}

} // namespace kolven::manager
