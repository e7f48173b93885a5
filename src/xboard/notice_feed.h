#pragma once

#include "xboard/completion.h"
#include "xboard/json_readers.h"
#include "xboard/subscription_snapshot.h"
#include "xboard/xboard_preferences.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kolven::xboard {

class XBoardController;

using Json = nlohmann::ordered_json;

// Paging stops here whatever "total" the panel claims.
inline constexpr int kMaxNoticePages = 50;
inline constexpr std::size_t kMaxNotices = 5000;

// Every notice of the signed-in account, deduplicated and sorted newest first.
[[nodiscard]] QCoro::Task<std::vector<Json>> loadXBoardNotices(std::shared_ptr<XBoardController> controller);
// The notice's creation time in milliseconds since the epoch, or none.
[[nodiscard]] std::optional<std::int64_t> xboardNoticeDate(const Json& notice);
// The text the read marks keep for a notice.
[[nodiscard]] QString xboardNoticeId(const Json& notice);

struct XBoardNoticeLoad {
    std::set<QString> ids;
    std::vector<Json> notices;
    std::shared_ptr<const int> scope;
};

// The signed-in account's notices with the marks of what was read, per panel and account.
// Follows the controller's session. Made with create(); UI thread only.
class XBoardNoticeFeed final : public QObject, public std::enable_shared_from_this<XBoardNoticeFeed> {
    Q_OBJECT
public:
    static constexpr std::int64_t kCacheMs = 60 * 60 * 1000;

    [[nodiscard]] static std::shared_ptr<XBoardNoticeFeed> create(std::shared_ptr<XBoardController> controller,
        XBoardPreferences* preferences);
    ~XBoardNoticeFeed();

    // Refreshes the list when open and signed in; never fails.
    [[nodiscard]] QCoro::Task<void> check();
    // The list, cached for an hour.
    [[nodiscard]] QCoro::Task<XBoardNoticeLoad> load();
    [[nodiscard]] QCoro::Task<void> markRead(XBoardNoticeLoad result);
    void dispose();

    [[nodiscard]] bool unread() const { return m_unread; }
    [[nodiscard]] const std::optional<QString>& readKey() const { return m_readKey; }
    [[nodiscard]] static QString readKeyFor(const XBoardSession& session);

signals:
    void unreadChanged(bool unread);

private:
    struct InFlight {
        std::shared_ptr<Completion> done = std::make_shared<Completion>();
        std::optional<XBoardNoticeLoad> result;
        std::exception_ptr error;
    };
    XBoardNoticeFeed(std::shared_ptr<XBoardController> controller, XBoardPreferences* preferences);

    void useSession(std::shared_ptr<const XBoardSession> session);
    void setUnread(bool value);
    void updateUnread();
    [[nodiscard]] QCoro::Task<XBoardNoticeLoad> refresh();
    [[nodiscard]] QCoro::Task<XBoardNoticeLoad> loadFor(std::shared_ptr<const int> scope);

    std::shared_ptr<XBoardController> m_controller;
    XBoardPreferences* m_preferences;
    bool m_unread = false;
    std::shared_ptr<const XBoardSession> m_session;
    std::optional<QString> m_readKey;
    std::set<QString> m_readIds;
    std::vector<QString> m_readOrder;
    std::optional<std::pair<XBoardNoticeLoad, std::int64_t>> m_cache;
    std::shared_ptr<InFlight> m_inFlight;
    std::shared_ptr<const int> m_scope;
    bool m_closed = false;
};

} // namespace kolven::xboard
