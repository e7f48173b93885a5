/*
 * Reads the expected core digest from a JSON manifest, sets up an HTTP client for a loopback
 * service, and picks the launcher for a core start. The process-wide client takes its digest when
 * instance() first runs, so a manifest changed later does not reach it. The resolver returns the
 * launcher it was given, or throws when the helper is enabled.
 */
#include "core/helper_service.h"

#include "core/core_errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>

namespace kolven::core {

QString CoreManifest::manifestPath()
{
    return QCoreApplication::applicationDirPath() + QString::fromUtf8("/manifest.json");
}

std::optional<QString> CoreManifest::readCoreSha256() { return readCoreSha256(manifestPath()); }

std::optional<QString> CoreManifest::readCoreSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // The last argument turns parser exceptions off, so malformed or empty content comes back as a
    // discarded value and ends in nullopt below.
    const auto json = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto it = json.find("coreSha256");
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    const QString digest = QString::fromStdString(it->get<std::string>());
    // Anchored as a whole: a "$" alone would let a trailing newline through.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QString::fromUtf8("[0-9a-f]{64}")));
    if (!pattern.match(digest).hasMatch())
        return std::nullopt;
    return digest;
}

HelperClient& HelperClient::instance()
{
    // The path lookup needs the QCoreApplication object, so the first call must come after it is
    // constructed.
    static HelperClient client(QCoreApplication::applicationDirPath() + QString::fromUtf8("/KOLVENHelperService"),
                               CoreManifest::readCoreSha256().value_or(QString()));
    return client;
}

HelperClient::HelperClient(QString serviceExecutable, QString expectedCoreSha256)
    : m_serviceExecutable(std::move(serviceExecutable)), m_expectedCoreSha256(std::move(expectedCoreSha256))
{
}

// Defined here because the header only forward-declares QNetworkAccessManager, and destroying the
// unique_ptr needs the full type.
HelperClient::~HelperClient() = default;

QUrl HelperClient::baseUrl() const
{
    QUrl url;
    url.setScheme(QString::fromUtf8("http"));
    url.setHost(QString::fromUtf8("127.0.0.1"));
    url.setPort(kPort);
    return url;
}

QNetworkAccessManager& HelperClient::network()
{
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        // Set explicitly, since a manager without a proxy of its own follows the application-wide
        // setting.
        m_network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    return *m_network;
}

HelperLauncherResolver::HelperLauncherResolver(bool helperEnabled, std::shared_ptr<CoreProcessLauncher> direct)
    : m_helperEnabled(helperEnabled), m_direct(std::move(direct))
{
}

QCoro::Task<std::shared_ptr<CoreProcessLauncher>> HelperLauncherResolver::resolve() const
{
    // Thrown inside a coroutine, so the error reaches the caller when the task is awaited, not at
    // the call.
    if (m_helperEnabled)
        throw StateError(QString::fromUtf8("The helper service launcher is not available on this platform"));
    co_return m_direct;
}

} // namespace kolven::core
