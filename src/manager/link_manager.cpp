/*
 * Extracts profile addresses from install links and QR-code texts, and carries deep links from
 * push() to a callback. Links are kept until startDelivering() and emitted directly from then on.
 * LinkManager connects its listener, starts the delivery, and lets handle() pass on just the links
 * that hold an address.
 */
#include "manager/link_manager.h"

#include "platform/runtime/scheduler.h"
#include "platform/runtime/common_print.h"
#include "util/string_extension.h"

#include <QUrlQuery>

#include <algorithm>

namespace kolven::manager {

std::optional<QString> installConfigUrl(const QUrl& uri)
{
    if (uri.host() != QStringLiteral("install-config"))
        return std::nullopt;
    const QUrlQuery query(uri);
    if (!query.hasQueryItem(QStringLiteral("url")))
        return std::nullopt;
    // Full decoding turns %3A%2F%2F back into "://". Trimming comes after it, so encoded spaces at
    // either end go too, and a value of spaces alone counts as empty.
    const QString url = query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).trimmed();
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> profileUrlFromQrCodes(const std::vector<std::optional<QString>>& texts)
{
    // An unusable text is skipped, not fatal: none, then blanks, then a web address returns the
    // third.
    for (const auto& raw : texts) {
        if (!raw)
            continue;
        const QString text = raw->trimmed();
        if (text.isEmpty())
            continue;
        if (util::webUri(text) || util::isShareLink(text))
            return text;
        // Strict parsing rejects malformed text that the tolerant mode would try to repair.
        const QUrl uri(text, QUrl::StrictMode);
        if (!uri.isValid())
            continue;
        // QUrl gives the scheme in lower case, so the lower-case list also matches a link written
        // in capitals.
        const QString scheme = uri.scheme();
        if (std::find(kInstallLinkSchemes.begin(), kInstallLinkSchemes.end(), scheme) == kInstallLinkSchemes.end())
            continue;
        const std::optional<QString> url = installConfigUrl(uri);
        // Stricter than handle(), which accepts any non-empty address: here it must also be a web
        // address, or the search goes on.
        if (url && util::webUri(*url))
            return url;
    }
    return std::nullopt;
}

DeepLinkSource& DeepLinkSource::instance()
{
    static DeepLinkSource* source = new DeepLinkSource();
    return *source;
}

void DeepLinkSource::push(const QUrl& link)
{
    if (m_delivering)
        emit linkArrived(link);
    else
        m_kept.push_back(link);
}

void DeepLinkSource::startDelivering()
{
    if (m_delivering)
        return;
    // Set before the microtask is queued, so a second call returns early and the kept links are
    // handed out once.
    m_delivering = true;
    runtime::Scheduler::instance().microtask([this] {
        std::vector<QUrl> kept = std::move(m_kept);
        // A moved-from vector has no guaranteed content; clearing it makes sure that no link stays
        // behind.
        m_kept.clear();
        for (const QUrl& link : kept)
            emit linkArrived(link);
    });
}

LinkManager& LinkManager::instance()
{
    static LinkManager* manager = new LinkManager();
    return *manager;
}

LinkManager::LinkManager()
    : source([](std::function<void(const QUrl&)> listener) {
        DeepLinkSource& links = DeepLinkSource::instance();
        // The connection must exist before startDelivering(), or kept links could be emitted with
        // nobody listening.
        auto connection = QObject::connect(&links, &DeepLinkSource::linkArrived, &links, std::move(listener));
        links.startDelivering();
        return connection;
    })
{
}

void LinkManager::initAppLinksListen(std::function<void(const QString& url)> callback)
{
    // Ends the earlier connection first; otherwise each link would reach both the old and the new
    // callback.
    destroy();
    // The listener captures this, and the default source ties the connection to DeepLinkSource,
    // not to the manager. A manager other than instance() must call destroy() before it goes away.
    m_subscription = source([this, callback = std::move(callback)](const QUrl& uri) { handle(uri, callback); });
}

void LinkManager::destroy()
{
    if (m_subscription)
        QObject::disconnect(m_subscription);
    m_subscription = {};
}

void LinkManager::handle(const QUrl& uri, const std::function<void(const QString& url)>& callback)
{
    // The link's own query holds the subscription address, whose path may carry a token.
    const std::optional<QString> url = installConfigUrl(uri);
    runtime::logInfo(QStringLiteral("onAppLink: ") + uri.scheme() + QStringLiteral("://") + uri.host()
                  + (url ? QStringLiteral(" for ") + util::hostForLog(*url) : QString()));
    // Other links are logged but do not reach the callback.
    if (url)
        callback(*url);
}

} // namespace kolven::manager
