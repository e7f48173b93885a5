#include "panel_support.h"

#include "xboard/notice_feed.h"

#include <gtest/gtest.h>

namespace kolven::xboard {
namespace {

using namespace std::chrono_literals;
using runtime::blockOn;
using testing::PanelWorld;
using testing::Reply;

QByteArray noticePage(const Json& notices, const Json& total)
{
    Json answer{{"data", notices}};
    if (!total.is_null())
        answer["total"] = total;
    return QByteArray::fromStdString(answer.dump());
}

int pageOf(const testing::LoggedRequest& request)
{
    return request.query.section('=', 1).toInt();
}

TEST(XBoardNotices, PagingDedupeAndOrder)
{
    PanelWorld w;
    w.servePanel();
    w.signIn();
    const Json pages[] = {
        Json::array({{{"id", 1}, {"title", "a"}, {"created_at", 1'700'000'000}},
            {{"title", "x"}, {"content", "same"}, {"created_at", "2023-11-14T22:13:20+00:00"}},
            {{"title", "x"}, {"content", "same"}, {"created_at", "2023-11-14T22:13:20+00:00"}}}),
        Json::array({{{"id", 2}, {"title", "b"}, {"created_at", 1'700'000'000'000LL}}, {{"id", 3}, {"created_at", "soon"}}}),
    };
    w.panel.handle([&](const testing::LoggedRequest& r) -> std::optional<Reply> {
        if (r.path != w.api("user/notice/fetch"))
            return std::nullopt;
        const int page = pageOf(r);
        return Reply::json(noticePage(page <= 2 ? pages[page - 1] : Json::array(), "10"));
    });
    const auto notices = blockOn(loadXBoardNotices(w.controller));
    ASSERT_EQ(notices.size(), 4u);
    // Pages 1 and 2 added notices, page 3 added none and ended paging although "total" is 10.
    EXPECT_EQ(w.panel.count(w.api("user/notice/fetch")), 3);
    // Same instant for seconds and milliseconds: the larger id first; no date last.
    EXPECT_EQ(notices[0]["id"], 2);
    EXPECT_EQ(notices[1]["id"], 1);
    EXPECT_EQ(notices[2]["title"], "x");
    EXPECT_EQ(notices[3]["id"], 3);
    EXPECT_EQ(xboardNoticeDate(notices[0]), xboardNoticeDate(notices[1]));
    EXPECT_EQ(xboardNoticeDate(notices[2]), 1'700'000'000'000LL);
    EXPECT_EQ(xboardNoticeDate(notices[3]), std::nullopt);
    EXPECT_TRUE(xboardNoticeId(notices[2]).startsWith("content:"));
    EXPECT_EQ(xboardNoticeId(notices[0]), "id:2");
}

TEST(XBoardNotices, AHostileTotalIsCappedAtFiftyPages)
{
    PanelWorld w;
    w.servePanel();
    w.signIn();
    w.panel.handle([&](const testing::LoggedRequest& r) -> std::optional<Reply> {
        if (r.path != w.api("user/notice/fetch"))
            return std::nullopt;
        const int page = pageOf(r);
        return Reply::json(noticePage(Json::array({{{"id", page}, {"title", "n"}}}), 1'000'000'000));
    });
    const auto notices = blockOn(loadXBoardNotices(w.controller));
    EXPECT_EQ(notices.size(), std::size_t(kMaxNoticePages));
    EXPECT_EQ(w.panel.count(w.api("user/notice/fetch")), kMaxNoticePages);

    // A missing total stops after the first page that added notices.
    w.panel.handle([&](const testing::LoggedRequest& r) -> std::optional<Reply> {
        if (r.path != w.api("user/notice/fetch"))
            return std::nullopt;
        return Reply::json(noticePage(Json::array({{{"id", pageOf(r)}}}), Json()));
    });
    EXPECT_EQ(blockOn(loadXBoardNotices(w.controller)).size(), 1u);
    w.panel.on(w.api("user/notice/fetch"), Reply::json(R"({"data": {"not": "a list"}})"));
    w.panel.handle({});
    EXPECT_THROW((void)blockOn(loadXBoardNotices(w.controller)), XBoardException);
}

TEST(XBoardNoticeFeedReads, CachedForAnHourAndMarksPerAccount)
{
    PanelWorld w;
    w.servePanel();
    w.panel.on(w.api("user/notice/fetch"), Reply::json(noticePage(Json::array({{{"id", 5}, {"title", "t"}}}), 1)));
    w.signIn();
    auto feed = XBoardNoticeFeed::create(w.controller, &w.prefs);
    EXPECT_FALSE(feed->unread());
    const QString path = w.api("user/notice/fetch");

    blockOn(feed->check());
    blockOn(feed->check());
    EXPECT_EQ(w.panel.count(path), 2); // a check always asks; loads use the cache
    EXPECT_TRUE(feed->unread());
    const XBoardNoticeLoad first = blockOn(feed->load());
    w.clock.advance(59min);
    EXPECT_EQ(blockOn(feed->load()).notices.size(), 1u);
    EXPECT_EQ(blockOn(feed->load()).notices.size(), 1u) << "a reader of the cache leaves the notices for the next";
    EXPECT_EQ(w.panel.count(path), 2);
    w.clock.advance(1min);
    (void)blockOn(feed->load());
    EXPECT_EQ(w.panel.count(path), 3);

    blockOn(feed->markRead(first));
    EXPECT_FALSE(feed->unread());
    const QString key = *feed->readKey();
    EXPECT_EQ(w.prefs.getString(key), QString(R"(["id:5"])"));
    w.prefs.setString(key, "[\"id:5\", \"tampered\"]");
    blockOn(feed->markRead(first)); // nothing new: not written again
    EXPECT_EQ(w.prefs.getString(key), QString("[\"id:5\", \"tampered\"]"));

    // Another account: new key, unread false, an old result marks nothing.
    blockOn(w.controller->logout());
    w.panel.on(w.api("passport/auth/login"), Reply::json(R"({"data": {"auth_data": "Bearer other"}})"));
    blockOn(w.controller->login("second@example.com", "pw", false));
    ASSERT_TRUE(testing::pumpUntil([&] { return feed->readKey() && *feed->readKey() != key; }));
    blockOn(feed->markRead(first));
    EXPECT_FALSE(w.prefs.getString(*feed->readKey()));
    feed->dispose();
    EXPECT_THROW((void)blockOn(feed->load()), StateError);
}

TEST(XBoardNoticeFeedReads, TwoLoadsAtOnceShareOneRequestAndBothGetTheNotices)
{
    PanelWorld w;
    w.servePanel();
    w.panel.on(w.api("user/notice/fetch"), Reply::json(noticePage(Json::array({{{"id", 5}, {"title", "t"}}}), 1)));
    w.signIn();
    auto feed = XBoardNoticeFeed::create(w.controller, &w.prefs);
    auto first = feed->load();
    auto second = feed->load();
    // The waiting one resumes first: it must not take the answer away from the one that asked.
    EXPECT_EQ(blockOn(std::move(second)).notices.size(), 1u);
    EXPECT_EQ(blockOn(std::move(first)).notices.size(), 1u);
    EXPECT_EQ(w.panel.count(w.api("user/notice/fetch")), 1);
    feed->dispose();
}

} // namespace
} // namespace kolven::xboard
