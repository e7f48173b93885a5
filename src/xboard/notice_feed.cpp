/*
 * Pages through the panel's notices, drops repeats, sorts them newest first and keeps them in
 * memory together with the ids the account has read. A session change installs a fresh scope and
 * clears the cache, the running fetch and the marks, so work begun under the former session is
 * recognised by its old scope. load() answers from the cache or goes through refresh(), where
 * concurrent callers share one fetch; loadFor() then fills the cache and recomputes the unread
 * flag. A result passed to markRead() must carry the current scope, or it is ignored.
 */
#include "xboard/notice_feed.h"

#include "xboard/api.h"
#include "xboard/controller.h"
#include "xboard/json_readers.h"
#include "xboard/xboard_errors.h"

#include "platform/runtime/scheduler.h"
#include "platform/runtime/common_print.h"

#include <utility>
#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>

namespace kolven::xboard {

namespace {

QString noticeDigest(const Json& list)
{
    // Hashing the dumped array keeps field borders: ["ab","c"] and ["a","bc"] give different
    // digests, which joined text would not.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(list.dump()), QCryptographicHash::Sha256).toHex());
}

Json noticeField(const Json& notice, const char* key)
{
    // The const operator[] of the JSON library must not be used for an absent key, hence the test.
    // Absent and null fields both come out as null.
    return notice.contains(key) ? notice[key] : Json();
}

} // namespace

// The prefixes keep a panel id from being equal to a content digest. These texts are what
// markRead() stores, so a change of form would turn read notices unread.
QString xboardNoticeId(const Json& notice)
{
    const Json id = noticeField(notice, "id");
    if (!id.is_null())
        return QStringLiteral("id:") + xboardTextForm(id);
    return QStringLiteral("content:")
        + noticeDigest(Json::array({noticeField(notice, "title"), noticeField(notice, "created_at"), noticeField(notice, "content")}));
}

std::optional<std::int64_t> xboardNoticeDate(const Json& notice)
{
    const Json created = noticeField(notice, "created_at");
    if (created.is_null())
        return std::nullopt;
    if (const auto n = xboardIntegerOf(created)) {
        constexpr std::int64_t kSecondsLimit = 100'000'000'000;
        constexpr std::int64_t kMaxMs = 8'640'000'000'000'000;
        // Whole numbers below the limit in size count as seconds: 1,700,000,000 becomes
        // 1,700,000,000,000. That larger number is past the limit and would be taken as
        // milliseconds already. The product stays below 10^14, so it cannot overflow.
        if (*n > -kSecondsLimit && *n < kSecondsLimit)
            return *n * 1000;
        if (*n < -kMaxMs || *n > kMaxMs)
            return std::nullopt;
        return *n;
    }
    if (!created.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(created.get<std::string>()).trimmed();
    // Qt reads a text without a zone or offset as local time, so the result then depends on the
    // device's zone.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toMSecsSinceEpoch();
}

QCoro::Task<std::vector<Json>> loadXBoardNotices(std::shared_ptr<XBoardController> controller)
{
    std::vector<Json> list;
    std::set<std::string> seen;
    for (int page = 1; page <= kMaxNoticePages; ++page) {
        const Json answer = co_await controller->request(QStringLiteral("user/notice/fetch"), std::nullopt,
            Json{{"current", page}}, true);
        const Json data = answer.contains("data") ? answer["data"] : Json();
        if (!data.is_array())
            throw XBoardException(XBoardFailure::response);
        // A page that brings nothing new ends the loop. A panel that answers each page number with
        // the same notices is therefore asked twice, not fifty times.
        bool added = false;
        for (const auto& item : data) {
            const Json notice = xboardMap(item);
            const Json id = noticeField(notice, "id");
            // The dumped form keeps types apart: the number 7 gives id:7 and the text "7" gives
            // id:"7", so both stay in the list.
            const std::string key = !id.is_null()
                ? "id:" + id.dump()
                : "triple:" + Json::array({noticeField(notice, "title"), noticeField(notice, "created_at"), noticeField(notice, "content")}).dump();
            if (seen.insert(key).second && list.size() < kMaxNotices) {
                list.push_back(notice);
                added = true;
            }
        }
        if (!added)
            break;
        const Json total = answer.contains("total") ? answer["total"] : Json();
        // A total without an integer reading counts as zero, which ends paging after the current
        // page. With a total of 45 and 15 new notices a page, the third page is the last.
        const std::int64_t claimed = xboardIntegerOf(total).value_or(0);
        // A hostile "total" would page forever: the page and notice caps end it.
        if (std::int64_t(list.size()) >= claimed || list.size() >= kMaxNotices)
            break;
        if (page == kMaxNoticePages)
            runtime::logWarning(QStringLiteral("Notice paging stopped after %1 pages").arg(kMaxNoticePages));
    }
    // Notices with a date come before those without, later dates first, and equal dates fall back
    // to the higher id. The stable sort leaves full ties in the panel's order.
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
        const auto da = xboardNoticeDate(a);
        const auto db = xboardNoticeDate(b);
        if (da.has_value() != db.has_value())
            return da.has_value();
        if (da && *da != *db)
            return *da > *db;
        return xboardInt(noticeField(a, "id")) > xboardInt(noticeField(b, "id"));
    });
    co_return list;
}

std::shared_ptr<XBoardNoticeFeed> XBoardNoticeFeed::create(std::shared_ptr<XBoardController> controller, XBoardPreferences* preferences)
{
    auto feed = std::shared_ptr<XBoardNoticeFeed>(new XBoardNoticeFeed(std::move(controller), preferences));
    // The slot holds only a weak pointer, so the connection does not keep the feed alive.
    std::weak_ptr<XBoardNoticeFeed> weak = feed;
    QObject::connect(feed->m_controller.get(), &XBoardController::changed, feed.get(), [weak] {
        auto self = weak.lock();
        // Changes that leave the session object the same are passed over, which keeps the cache
        // and the marks.
        if (!self || self->m_closed || self->m_controller->session() == self->m_session)
            return;
        // Must come before check(), which would otherwise test and fetch with the former session.
        self->useSession(self->m_controller->session());
        (void)self->check();
    });
    return feed;
}

XBoardNoticeFeed::XBoardNoticeFeed(std::shared_ptr<XBoardController> controller, XBoardPreferences* preferences)
    : m_controller(std::move(controller))
    , m_preferences(preferences)
{
    useSession(m_controller->session());
}

XBoardNoticeFeed::~XBoardNoticeFeed() = default;

// The same email on two panels gives two keys, and neither text appears in the key itself.
QString XBoardNoticeFeed::readKeyFor(const XBoardSession& session)
{
    return QStringLiteral("xboard.notices.read.v1.")
        + noticeDigest(Json::array({session.panel.toStdString(), session.email.toStdString()}));
}

void XBoardNoticeFeed::useSession(std::shared_ptr<const XBoardSession> session)
{
    m_session = std::move(session);
    // Only the identity of this object matters, not its number. Whoever still holds the old scope
    // keeps its address from being reused, so comparing pointers is reliable.
    m_scope = std::make_shared<const int>(0);
    // Callers already waiting hold their own reference to the flight and still get its outcome;
    // the next refresh() starts a new one.
    m_inFlight.reset();
    m_cache.reset();
    m_readIds.clear();
    m_readOrder.clear();
    m_readKey = m_session ? std::optional<QString>(readKeyFor(*m_session)) : std::nullopt;
    if (m_readKey && m_preferences) {
        const auto stored = m_preferences->getString(*m_readKey);
        Json list;
        try {
            list = stored ? Json::parse(stored->toStdString()) : Json();
        } catch (const Json::exception&) {
        }
        // One entry that is not a string discards the whole stored list, as unreadable JSON does,
        // and the account starts without read marks.
        const bool texts = list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& v) { return v.is_string(); });
        if (texts)
            for (const auto& id : list)
                if (m_readIds.insert(QString::fromStdString(id.get<std::string>())).second)
                    m_readOrder.push_back(QString::fromStdString(id.get<std::string>()));
    }
    setUnread(false);
}

void XBoardNoticeFeed::setUnread(bool value)
{
    if (m_unread == value)
        return;
    // Set before the signal, so a slot that calls unread() sees the new value.
    m_unread = value;
    emit unreadChanged(value);
}

void XBoardNoticeFeed::updateUnread()
{
    if (!m_cache) {
        setUnread(false);
        return;
    }
    const auto& ids = m_cache->first.ids;
    // An empty list counts as fully read.
    setUnread(!std::all_of(ids.begin(), ids.end(), [this](const QString& id) { return m_readIds.count(id) > 0; }));
}

QCoro::Task<XBoardNoticeLoad> XBoardNoticeFeed::refresh()
{
    auto self = shared_from_this();
    if (m_inFlight) {
        auto flight = m_inFlight;
        co_await Completion::wait(flight->done);
        if (flight->error)
            std::rethrow_exception(flight->error);
        co_return std::as_const(*flight->result); // shared: a copy, never moved out
    }
    auto flight = std::make_shared<InFlight>();
    m_inFlight = flight;
    const auto scope = m_scope;
    try {
        flight->result = co_await loadFor(scope);
    } catch (...) {
        flight->error = std::current_exception();
    }
    // After a session change m_inFlight may already be another fetch, which this one must not
    // clear.
    if (m_scope == scope && m_inFlight == flight)
        m_inFlight.reset();
    // Comes after the result or error is stored and the flight is cleared, so a resumed waiter
    // finds its outcome and a further refresh() from there fetches anew.
    flight->done->complete();
    if (flight->error)
        std::rethrow_exception(flight->error);
    co_return std::as_const(*flight->result);
}

QCoro::Task<XBoardNoticeLoad> XBoardNoticeFeed::loadFor(std::shared_ptr<const int> scope)
{
    if (m_closed)
        throw StateError(QStringLiteral("Notice feed was closed"));
    auto self = shared_from_this();
    const auto session = m_session;
    std::vector<Json> notices = co_await loadXBoardNotices(m_controller);
    // The session may have changed or the feed closed during the fetch. Throwing here keeps one
    // account's notices out of another's cache.
    if (m_closed || m_scope != scope || m_controller->session() != session)
        throw XBoardException(XBoardFailure::unauthorized);
    XBoardNoticeLoad result;
    for (const auto& notice : notices)
        result.ids.insert(xboardNoticeId(notice));
    result.notices = std::move(notices);
    result.scope = scope;
    m_cache.emplace(result, runtime::Scheduler::instance().wallClockMs());
    updateUnread();
    co_return result;
}

QCoro::Task<void> XBoardNoticeFeed::check()
{
    if (m_closed || !m_session)
        co_return;
    auto self = shared_from_this();
    try {
        (void)co_await refresh();
    } catch (const std::exception& e) {
        // A failed check leaves the cache and the unread flag as they were.
        runtime::logDebug(QStringLiteral("Notice check failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<XBoardNoticeLoad> XBoardNoticeFeed::load()
{
    auto self = shared_from_this();
    if (!m_closed && m_session == m_controller->session() && m_cache) {
        // A clock set back gives a negative age, which counts as expired; otherwise the entry
        // could stay valid far beyond the hour.
        const std::int64_t age = runtime::Scheduler::instance().wallClockMs() - m_cache->second;
        if (age >= 0 && age < kCacheMs)
            // A copy: co_return of a member would move the cached notices out.
            co_return XBoardNoticeLoad(m_cache->first);
    }
    co_return co_await refresh();
}

QCoro::Task<void> XBoardNoticeFeed::markRead(XBoardNoticeLoad result)
{
    if (m_closed || !m_readKey || result.scope != m_scope)
        co_return;
    if (std::all_of(result.ids.begin(), result.ids.end(), [this](const QString& id) { return m_readIds.count(id) > 0; }))
        co_return;
    for (const QString& id : result.ids)
        if (m_readIds.insert(id).second)
            m_readOrder.push_back(id);
    // Done before saving, so the unread flag clears even when the marks cannot be written.
    updateUnread();
    if (!m_preferences)
        co_return;
    // The full list is rewritten in the order of reading, including marks for notices the panel no
    // longer lists.
    Json list = Json::array();
    for (const QString& id : m_readOrder)
        list.push_back(id.toStdString());
    if (!m_preferences->setString(*m_readKey, QString::fromStdString(list.dump())))
        runtime::logWarning(QStringLiteral("Notice read marks not saved"));
}

void XBoardNoticeFeed::dispose()
{
    if (m_closed)
        return;
    // A fetch still running sees this flag when it resumes and throws instead of filling the
    // cache.
    m_closed = true;
    QObject::disconnect(m_controller.get(), nullptr, this, nullptr);
    QObject::disconnect(this, &XBoardNoticeFeed::unreadChanged, nullptr, nullptr);
}

} // namespace kolven::xboard
