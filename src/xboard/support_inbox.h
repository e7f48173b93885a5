#pragma once

#include "xboard/xboard_http_client.h"

#include "platform/runtime/error.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <set>

namespace kolven::xboard {

using Json = nlohmann::ordered_json;

enum class XBoardSupportInboxFailure { cancelled, expired, network, response };

// A failed support-desk request; the owner decides from the kind alone.
class XBoardSupportInboxException final : public runtime::Error {
public:
    explicit XBoardSupportInboxException(XBoardSupportInboxFailure failure);
    [[nodiscard]] XBoardSupportInboxFailure failure() const noexcept { return m_failure; }

private:
    XBoardSupportInboxFailure m_failure;
};

// The newest unread agent reply as a preview map ("conversation", "key", "name", "avatar",
// "text", "truncated", "attachment"), and whether anything is unread at all.
struct XBoardSupportInboxFetch {
    std::optional<Json> preview;
    bool unread = false;
};

// Conversation, message and inbox identifiers: UUIDs in either case.
[[nodiscard]] bool isSupportIdentifier(const QString& text);
// An https origin: a host, no user info, query or fragment, and no path but "/".
[[nodiscard]] bool isSupportDeskAddress(const QString& text);
// An address reduced to its origin: scheme, host and port.
[[nodiscard]] QString supportOrigin(const QUrl& url);
// 1 to 4096 printable ASCII characters without spaces.
[[nodiscard]] bool isSupportToken(const QString& text);
// The first `count` user-perceived characters of a text.
[[nodiscard]] QString leadingGraphemes(const QString& text, int count);
[[nodiscard]] int graphemeCount(const QString& text);

// The desk's answers, read as the inbox reads them; XBoardSupportInboxException(response) for
// anything else. `origin` resolves relative avatar addresses.
[[nodiscard]] XBoardSupportInboxFetch decodeSupportConversations(const QByteArray& body, const QString& origin);
[[nodiscard]] QString decodeSupportIdentity(const QByteArray& body);

// A small HTTPS client of the support desk's web chat API ("/api/v1/widget/chat/"): checks a
// visitor token, exchanges a panel-signed identity for a session token and reads the
// conversations for unread agent replies. Bodies are capped at 2 MiB and every request ends
// within 12 s. Made with std::make_shared; UI thread only.
class XBoardSupportInbox final : public std::enable_shared_from_this<XBoardSupportInbox> {
public:
    static constexpr qint64 kMaxBodyBytes = 2 * 1024 * 1024;
    static constexpr Millis kRequestLimit{12000};

    explicit XBoardSupportInbox(XBoardHttpClient::Options options = defaultOptions());
    ~XBoardSupportInbox();
    XBoardSupportInbox(const XBoardSupportInbox&) = delete;
    XBoardSupportInbox& operator=(const XBoardSupportInbox&) = delete;

    [[nodiscard]] static XBoardHttpClient::Options defaultOptions();

    [[nodiscard]] QCoro::Task<void> verifyVisitor(QString base, QString inboxId, QString token,
                                                  std::shared_ptr<CancelToken> cancel);
    // The desk's session token for a signed identity.
    [[nodiscard]] QCoro::Task<QString> exchangeIdentity(QString base, QString inboxId, QString token,
                                                        std::shared_ptr<CancelToken> cancel);
    [[nodiscard]] QCoro::Task<XBoardSupportInboxFetch> fetch(QString base, QString inboxId, QString token,
                                                             std::shared_ptr<CancelToken> cancel);
    [[nodiscard]] QCoro::Task<void> dismissReplyPreview(QString base, QString inboxId, QString token,
                                                        std::shared_ptr<CancelToken> cancel, QString conversation,
                                                        QString message);
    // Once only: every request in flight and every later one fails as cancelled.
    void close();
    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] std::size_t inFlight() const { return m_inFlight.size(); }

private:
    using Decoder = Json (*)(const QByteArray& body, const QString& origin);
    [[nodiscard]] QCoro::Task<Json> request(QString base, QString inboxId, QString token,
                                            std::shared_ptr<CancelToken> cancel, QString path, Decoder decoder,
                                            std::optional<Json> payload, bool signedExchange);

    std::shared_ptr<XBoardHttpClient> m_client;
    std::set<std::shared_ptr<CancelToken>> m_inFlight;
    bool m_closed = false;
};

} // namespace kolven::xboard
