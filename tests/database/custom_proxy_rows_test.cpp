/*
 * Exercises how custom proxies and their per-profile dialer links are stored, read back, ordered
 * and removed. Proxies are written through the put and set functions, or as raw SQL where a
 * damaged row is needed, then read back through queryCustomProxies. A dialer link joins a profile
 * id and a proxy id to a target name, so both rows must exist before the link is set. The fixture
 * switches foreign keys on, and the checks on refused links and on cleanup after deletes depend on
 * that.
 */
#include "database/custom_proxy_rows.h"
#include "database/daos.h"
#include "database/schema.h"

#include "platform/runtime/common_print.h"

#include "database_test_support.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::database;

namespace {
struct CustomProxyRows : testsupport::SchemaTest {
    void profile(qint64 id)
    {
        auto p = models::Profile::custom(QStringLiteral("p%1").arg(id));
        p.id = id;
        putProfile(c, sink, p);
    }
    // Without an order the proxy carries no key, which lets a test see whether the write supplies
    // one or where a keyless row sorts.
    static models::CustomProxy proxy(qint64 id, std::optional<QString> order = std::nullopt)
    {
        models::CustomProxy p;
        p.id = id;
        p.definition = {{"name", QStringLiteral("proxy%1").arg(id).toStdString()}, {"type", "ss"}, {"port", 8388}};
        p.order = std::move(order);
        return p;
    }
    // std::get throws when the scalar holds another type, so a NULL column fails the test instead
    // of reading as empty text.
    QString text(const QString& sql) { return std::get<QString>(c.scalar(sql)); }
    std::int64_t count(const char* sql) { return std::get<std::int64_t>(c.scalar(QString::fromLatin1(sql))); }
    std::vector<qint64> proxyIds()
    {
        std::vector<qint64> out;
        for (const auto& p : queryCustomProxies(c))
            out.push_back(p.id);
        return out;
    }
};
} // namespace

TEST_F(CustomProxyRows, EmptyOptionsReadLeniently)
{
    runtime::ScopedLogCapture log;
    // Row 1 has NULL options, row 2 an unknown field name between two known ones, row 3 text that
    // is not JSON, and row 4 a definition that is an array. Only row 4 is lost: damaged options
    // cost a proxy its options, but a definition that is not an object costs the whole row.
    c.exec(QStringLiteral("INSERT INTO custom_proxies (id, definition, \"order\", empty_options) VALUES "
                          "(1, '{\"name\":\"a\",\"type\":\"ss\"}', 'a0', NULL), "
                          "(2, '{\"name\":\"b\"}', 'a1', '[\"password\",\"noSuchField\",\"uuid\"]'), "
                          "(3, '{\"name\":\"c\"}', 'a2', 'damaged'), "
                          "(4, '[\"not an object\"]', 'a3', '[]')"));
    const auto proxies = queryCustomProxies(c);
    ASSERT_EQ(proxies.size(), 3u);
    EXPECT_TRUE(proxies[0].emptyOptions.empty());
    EXPECT_EQ(proxies[0].definition.dump(), R"({"name":"a","type":"ss"})");
    // The unknown name is dropped and the known ones around it survive, so the later write stores
    // the two known names alone.
    EXPECT_EQ(proxies[1].emptyOptions.items(), (std::vector<models::ProxyField>{models::ProxyField::password, models::ProxyField::uuid}));
    EXPECT_TRUE(proxies[2].emptyOptions.empty());
    EXPECT_EQ(log.count(QStringLiteral("Discarded damaged string set and restored defaults: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Skipped unreadable custom_proxies row: ")), 1);

    // Written back, a proxy without empty options stores "[]", never NULL.
    putCustomProxy(c, sink, proxies[0]);
    EXPECT_EQ(text(QStringLiteral("SELECT empty_options FROM custom_proxies WHERE id = 1")), QStringLiteral("[]"));
    putCustomProxy(c, sink, proxies[1]);
    EXPECT_EQ(text(QStringLiteral("SELECT empty_options FROM custom_proxies WHERE id = 2")), QStringLiteral("[\"password\",\"uuid\"]"));
}

TEST_F(CustomProxyRows, OrderKeysGivenWinAndFreshKeysFollowTheList)
{
    // Index 2 of the column list is the order key. The key passed as an argument beats the proxy's
    // own key, and with neither the column is SQL NULL.
    const auto given = customProxyColumns(proxy(1, QStringLiteral("a")), QStringLiteral("b"));
    EXPECT_EQ(std::get<QString>(given[2].second), QStringLiteral("b"));
    EXPECT_EQ(std::get<QString>(customProxyColumns(proxy(1, QStringLiteral("a")))[2].second), QStringLiteral("a"));
    EXPECT_TRUE(sql::isNull(customProxyColumns(proxy(1))[2].second));

    // Keys given here are kept as they are: "a1" puts proxy 3 before proxy 1 with "a2", and proxy
    // 2 without a key comes last.
    putAllCustomProxies(c, sink, {proxy(1, QStringLiteral("a2")), proxy(2), proxy(3, QStringLiteral("a1"))});
    EXPECT_EQ(proxyIds(), (std::vector<qint64>{3, 1, 2})); // keyed first, by key
    const auto back = queryCustomProxies(c);
    EXPECT_EQ(back[1], proxy(1, QStringLiteral("a2")));

    // Replacing the whole list removes proxies 1 and 3 and ignores the keys passed in. By those
    // keys 4 ("a") would precede 2 ("z"), yet the list order 2, 4 wins because new keys are
    // assigned.
    setAllCustomProxies(c, sink, {proxy(2, QStringLiteral("z")), proxy(4, QStringLiteral("a"))});
    EXPECT_EQ(proxyIds(), (std::vector<qint64>{2, 4}));
    const auto fresh = queryCustomProxies(c);
    EXPECT_LT(*fresh[0].order, *fresh[1].order);
    EXPECT_NE(fresh[0].order, QStringLiteral("z"));
}

TEST_F(CustomProxyRows, DialerLinksFollowTheirProfileAndProxy)
{
    profile(1);
    profile(2);
    putAllCustomProxies(c, sink, {proxy(10), proxy(11)});
    setProxyDialer(c, sink, 1, 10, QStringLiteral("relay"));
    setProxyDialer(c, sink, 1, 11, QStringLiteral("relay"));
    setProxyDialer(c, sink, 2, 10, QStringLiteral("other"));
    setProxyDialer(c, sink, 2, 10, QStringLiteral("relay")); // replaces the previous target
    EXPECT_EQ(dialerMap(queryProxyDialers(c, 2)), (std::map<qint64, QString>{{10, QStringLiteral("relay")}}));

    // A plain second insert of the same pair breaks the key; a link to nothing is refused.
    EXPECT_THROW(c.exec(QStringLiteral("INSERT INTO proxy_dialers (profile_id, proxy_id, target) VALUES (1, 10, 'x')")),
                 sql::SqlException);
    EXPECT_THROW(setProxyDialer(c, sink, 1, 99, QStringLiteral("x")), sql::SqlException);

    // "none" matches no link and adds nothing. Profile 2 is listed because its target was replaced
    // by "relay" above.
    EXPECT_EQ(dialerTargetsNaming(c, {QStringLiteral("relay"), QStringLiteral("none")}),
              (std::map<qint64, std::set<QString>>{{1, {QStringLiteral("relay")}}, {2, {QStringLiteral("relay")}}}));
    renameDialerTarget(c, sink, 1, QStringLiteral("fast"), QStringLiteral("relay"));
    EXPECT_EQ(dialerMap(queryProxyDialers(c, 1)), (std::map<qint64, QString>{{10, QStringLiteral("fast")}, {11, QStringLiteral("fast")}}));
    EXPECT_EQ(dialerMap(queryProxyDialers(c, 2)), (std::map<qint64, QString>{{10, QStringLiteral("relay")}}));

    // Deleting a proxy removes its links in every profile; deleting a profile only its own.
    deleteCustomProxies(c, sink, {10});
    // The links were (1, 10), (1, 11) and (2, 10). Deleting proxy 10 leaves (1, 11), which
    // deleting profile 2 does not touch and deleting profile 1 removes.
    EXPECT_EQ(count("SELECT COUNT(*) FROM proxy_dialers"), 1);
    c.exec(QStringLiteral("DELETE FROM profiles WHERE id = 2"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM proxy_dialers"), 1);
    c.exec(QStringLiteral("DELETE FROM profiles WHERE id = 1"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM proxy_dialers"), 0);
}

TEST_F(CustomProxyRows, ProfileDialersAreReplacedAndRemoved)
{
    profile(1);
    profile(2);
    putAllCustomProxies(c, sink, {proxy(10), proxy(11)});
    putAllProxyDialers(c, sink, {{1, 10, QStringLiteral("a")}, {2, 11, QStringLiteral("b")}});
    // Replaces the links of profile 1 alone: its link to proxy 10 goes, and profile 2 keeps its
    // own.
    setProfileDialers(c, sink, 1, {{11, QStringLiteral("c")}});
    EXPECT_EQ(dialerMap(queryProxyDialers(c, 1)), (std::map<qint64, QString>{{11, QStringLiteral("c")}}));
    // No target means the link is removed, not stored with an empty name.
    setProxyDialer(c, sink, 1, 11, std::nullopt);
    EXPECT_TRUE(queryProxyDialers(c, 1).empty());
    EXPECT_EQ(queryProxyDialers(c, 2).size(), 1u);
    // Unlike setProfileDialers, this replaces the links of all profiles, so the one left for
    // profile 2 disappears as well.
    setAllProxyDialers(c, sink, {{1, 10, QStringLiteral("d")}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM proxy_dialers"), 1);
    EXPECT_EQ(queryProxyDialers(c, 1), (std::vector<models::ProxyDialer>{{1, 10, QStringLiteral("d")}}));
}
