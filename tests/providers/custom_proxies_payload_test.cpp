// The proxies list of a custom profile's configuration: members only, in proxy order, with
// the dialers that close no loop (through groups as well as through other proxies).
#include "providers/dialer_loops.h"

#include <gtest/gtest.h>

using namespace kolven::providers;
using namespace kolven::models;

namespace {

// With ownDialer the definition itself carries a dialer called "Stale". No group, proxy or
// expected string in the cases uses that name, so it would show up at once if a definition's own
// entry reached the payload.
CustomProxy payloadProxy(qint64 id, const char* name, bool ownDialer = false)
{
    CustomProxy p;
    p.id = id;
    p.definition = Json{{"name", name}, {"type", "ss"}, {"server", "s"}, {"port", 1}};
    if (ownDialer)
        p.definition["dialer-proxy"] = "Stale";
    return p;
}

ProxyGroup payloadGroup(const char* name, QStringList members)
{
    ProxyGroup g;
    g.name = name;
    g.proxies = std::move(members);
    return g;
}

} // namespace

TEST(CustomProxiesPayload, MembersKeepTheDialersThatCloseNoLoop)
{
    // The ids tie a proxy to its entry in the dialers map, while groups refer to proxies by name.
    // "Lone" belongs to no group in the cases, and "R" and "T" bring a dialer of their own.
    const std::vector<CustomProxy> proxies = {payloadProxy(1, "P"), payloadProxy(2, "Q"), payloadProxy(3, "R", true),
                                              payloadProxy(4, "Lone"), payloadProxy(5, "S"), payloadProxy(6, "T", true)};
    struct Case {
        const char* what;
        std::vector<ProxyGroup> groups;
        std::map<qint64, QString> dialers;
        // name>dialer of each emitted proxy ("" without one)
        std::vector<std::string> expected;
    };
    // In the first case P may not dial through G because G holds P, but Q>P stays since P then
    // dials nothing. In the second, P leads to Q, Q to G and G back to P, so both links lie on the
    // loop and both go. In the last, the output runs R, S, T like the proxies vector although G
    // lists R, T, S, and T's "Stale" gives way to S.
    const std::vector<Case> cases = {
        {"through the group that holds it: dropped",
         {payloadGroup("G", {"P"}), payloadGroup("H", {"Q"})}, {{1, "G"}, {2, "P"}}, {"P>", "Q>P"}},
        {"through a proxy that dials back through a group holding the first: both dropped",
         {payloadGroup("G", {"P"}), payloadGroup("H", {"Q"})}, {{1, "Q"}, {2, "G"}}, {"P>", "Q>"}},
        {"through itself: dropped",
         {payloadGroup("G", {"P"})}, {{1, "P"}}, {"P>"}},
        {"a target that names nothing, or DIRECT: kept",
         {payloadGroup("G", {"P", "Q"})}, {{1, "DIRECT"}, {2, "Nowhere"}}, {"P>DIRECT", "Q>Nowhere"}},
        {"no member: left out with its dialer; a definition's own dialer never passes",
         {payloadGroup("G", {"R", "T", "S"})}, {{4, "G"}, {6, "S"}}, {"R>", "S>", "T>S"}},
    };
    for (const Case& c : cases) {
        const Json out = appProxiesPayload(proxies, c.dialers, c.groups);
        std::vector<std::string> got;
        for (const Json& p : out)
            got.push_back(p["name"].get<std::string>() + ">" + p.value("dialer-proxy", std::string()));
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // Entry order of a definition is kept.
    const Json one = appProxiesPayload(proxies, {}, {payloadGroup("G", {"P"})});
    EXPECT_EQ(one[0].begin().key(), "name");
}
