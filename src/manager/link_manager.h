#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace kolven::manager {

// The schemes an install link may carry when it is read from a QR code, in comparison order.
inline const std::vector<QString> kInstallLinkSchemes = {QStringLiteral("kolven"), QStringLiteral("clash"),
                                                        QStringLiteral("clashmeta"), QStringLiteral("marvok")};

// The trimmed profile URL of an install link (host "install-config", query parameter "url"),
// or none. The scheme is not looked at.
[[nodiscard]] std::optional<QString> installConfigUrl(const QUrl& uri);

// The profile URL among the texts decoded from a QR-code image: the first web address or
// share link, or the web address inside an install link of one of the install-link schemes.
[[nodiscard]] std::optional<QString> profileUrlFromQrCodes(const std::vector<std::optional<QString>>& texts);

// The process's stream of incoming deep links: the links of this launch and those forwarded
// by later launches. Links that arrive before anybody listens are kept for the first
// listener. UI thread only.
class DeepLinkSource final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static DeepLinkSource& instance();

    void push(const QUrl& link);
    // Hands the kept links to the new listener on the next turn of the event loop.
    void startDelivering();
    [[nodiscard]] bool isDelivering() const { return m_delivering; }

signals:
    void linkArrived(const QUrl& link);

private:
    std::vector<QUrl> m_kept;
    bool m_delivering = false;
};

// Listens to the deep links and hands the accepted profile URLs to a callback. UI thread only.
class LinkManager final {
public:
    [[nodiscard]] static LinkManager& instance();

    // (Re)starts listening; the callback receives each accepted profile URL.
    void initAppLinksListen(std::function<void(const QString& url)> callback);
    void destroy();
    void handle(const QUrl& uri, const std::function<void(const QString& url)>& callback);

    [[nodiscard]] bool isListening() const { return static_cast<bool>(m_subscription); }

    // Connects a listener to the link source; the default is the process's DeepLinkSource.
    using Source = std::function<QMetaObject::Connection(std::function<void(const QUrl&)>)>;
    Source source;

    LinkManager();

private:
    QMetaObject::Connection m_subscription;
};

} // namespace kolven::manager
