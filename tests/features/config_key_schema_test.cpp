/*
 * Checks the schema tree that describes the configuration's YAML: which keys a map takes, how an
 * entry's type changes them, and what kind of scalar sits at each leaf. Tests walk from the root
 * with child and entryOf, then compare key lists, hints or node addresses. Nodes are shared
 * between places with equal content, so the helpers return references into the tree and the
 * identity checks compare pointers.
 */
#include "features/editor_schema.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace kolven::features;

namespace {

const YamlSchema& child(const YamlSchema& node, const char* key)
{
    // Maps whose keys are free names list no fields for them, so the lookup falls back to the node
    // that describes every value. That is how a made-up key such as any-name below still leads
    // somewhere.
    const YamlSchema* c = findField(node.fieldsFor(), QString::fromLatin1(key));
    if (!c)
        c = node.item;
    EXPECT_NE(c, nullptr) << key;
    return *c;
}

QStringList keysOf(YamlFields fields)
{
    QStringList out;
    for (const YamlField& f : fields)
        out << QString(f.key);
    return out;
}

// Gives the node for one entry of a top-level list, such as a single proxy.
const YamlSchema& entryOf(const char* list)
{
    return *child(configSchemaRoot(), list).item;
}

} // namespace

TEST(ConfigKeySchemaTest, KeyCountsOfTheMainMaps)
{
    const YamlSchema& top = configSchemaRoot();
    EXPECT_EQ(top.fieldsFor().size(), 60u);
    EXPECT_EQ(child(top, "dns").fieldsFor().size(), 27u);
    EXPECT_EQ(child(top, "tun").fieldsFor().size(), 49u);
    // For lists of typed entries, fields holds just the keys common to all types. A proxy has two,
    // name and type; fieldsFor adds those of the type.
    EXPECT_EQ(entryOf("proxy-groups").fields.size(), 21u);
    EXPECT_EQ(entryOf("listeners").fields.size(), 7u);
    EXPECT_EQ(entryOf("proxies").fields.size(), 2u);
    EXPECT_EQ(keysOf(top.fields).front(), "mixed-port");
    EXPECT_EQ(keysOf(top.fields).back(), "sub-rules");
}

TEST(ConfigKeySchemaTest, FieldsForAProxyEntryFollowItsType)
{
    const YamlSchema& proxy = entryOf("proxies");
    const QStringList ss = keysOf(proxy.fieldsFor(u"ss"));
    const QStringList expectedHead{"name", "type", "server", "port", "udp", "tfo", "mptcp", "ip-version",
                                   "interface-name", "routing-mark", "dialer-proxy", "cipher", "password"};
    // The common keys come first, followed by those of the type.
    EXPECT_EQ(ss.mid(0, expectedHead.size()), expectedHead);
    EXPECT_EQ(ss.back(), "smux");
    EXPECT_FALSE(ss.contains("uuid"));

    // No type and an unknown type both give every kind's keys, each once at its first place.
    const QStringList all = keysOf(proxy.fieldsFor());
    EXPECT_EQ(keysOf(proxy.fieldsFor(u"no-such-type")), all);
    EXPECT_TRUE(all.contains("uuid"));
    EXPECT_TRUE(all.contains("target-sub-rule"));
    EXPECT_EQ(all.mid(0, 3), (QStringList{"name", "type", "server"}));
    // removeDuplicates returns how many items it dropped and changes the list, so it runs on a
    // copy.
    EXPECT_EQ(QStringList(all).removeDuplicates(), 0);

    // A variant without own keys leaves the common ones.
    EXPECT_EQ(keysOf(proxy.fieldsFor(u"dns")), (QStringList{"name", "type"}));
}

TEST(ConfigKeySchemaTest, FieldsForAListenerEntry)
{
    const YamlSchema& listener = entryOf("listeners");
    // The seven common keys are followed by the two that belong to tunnel.
    EXPECT_EQ(keysOf(listener.fieldsFor(u"tunnel")),
              (QStringList{"name", "type", "port", "listen", "routing-mark", "rule", "proxy", "network", "target"}));
    const QStringList all = keysOf(listener.fieldsFor());
    EXPECT_EQ(all.mid(0, 8), (QStringList{"name", "type", "port", "listen", "routing-mark", "rule", "proxy", "users"}));
    EXPECT_EQ(QStringList(all).removeDuplicates(), 0);
    // "users" is a name map for hysteria2 and a list of entries for most kinds; without a type the
    // last kind that lists it (trusttunnel, a list) decides its node.
    EXPECT_TRUE(findField(listener.fieldsFor(u"hysteria2"), u"users")->isMap());
    EXPECT_TRUE(findField(listener.fieldsFor(), u"users")->isList());
}

TEST(ConfigKeySchemaTest, Hints)
{
    const YamlSchema& top = configSchemaRoot();
    struct Case {
        const char* key;
        const char* hint;
    };
    // Up to three values are spelled out, and an ellipsis marks that more exist. Free values such
    // as a port have no hint, while maps and lists show only their brackets.
    const Case cases[] = {
        {"mode", "rule | global | direct"},
        {"log-level", "info | warning | error | …"},
        {"ipv6", "true | false"},
        {"port", ""},
        {"dns", "{…}"},
        {"rules", "[…]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(child(top, c.key).hint(), QString::fromUtf8(c.hint)) << c.key;
}

TEST(ConfigKeySchemaTest, ScalarKindsAndSharedNodes)
{
    const YamlSchema& top = configSchemaRoot();
    EXPECT_EQ(child(top, "rules").item->scalarKind, YamlScalar::rule);
    // Two steps lead to the rule: the free name gives a list, and the list's item is the scalar.
    EXPECT_EQ(child(child(top, "sub-rules"), "any-name").item->scalarKind, YamlScalar::rule);
    const YamlSchema& group = entryOf("proxy-groups");
    EXPECT_EQ(child(group, "proxies").item->scalarKind, YamlScalar::policy);
    EXPECT_EQ(child(group, "use").item->scalarKind, YamlScalar::proxyProvider);
    EXPECT_EQ(child(child(top, "ntp"), "dialer-proxy").scalarKind, YamlScalar::outbound);
    EXPECT_EQ(child(child(top, "tun"), "route-address-set").item->scalarKind, YamlScalar::ruleProvider);
    const YamlSchema& ruleProvider = child(child(top, "rule-providers"), "any");
    // Payload entries have a kind of their own, apart from rule, which lets completion treat rules
    // without a policy differently.
    EXPECT_EQ(child(ruleProvider, "payload").item->scalarKind, YamlScalar::rulePayload);
    EXPECT_EQ(findField(entryOf("proxies").fieldsFor(u"rematch"), u"target-sub-rule")->scalarKind, YamlScalar::subRule);

    // Equal nodes are one instance: every flag, and maps named as one another.
    EXPECT_EQ(&child(top, "ipv6"), &child(child(top, "dns"), "enable"));
    const YamlSchema& sniff = child(child(top, "sniffer"), "sniff");
    EXPECT_EQ(&child(sniff, "HTTP"), &child(sniff, "QUIC"));
    const YamlSchema* vmessEch = findField(entryOf("proxies").fieldsFor(u"vmess"), u"ech-opts");
    EXPECT_EQ(vmessEch, findField(entryOf("proxies").fieldsFor(u"trojan"), u"ech-opts"));
    const YamlSchema* nameservers = &child(child(top, "dns"), "nameserver");
    EXPECT_EQ(nameservers->item->values.size(), 13u);
    EXPECT_EQ(QString(nameservers->item->values[0]), "system");
    // The bound holds only while nodes are shared. A key set that is built again for each place
    // would push the count up.
    EXPECT_LT(configSchemaNodeCount(), 400);
}

TEST(ConfigKeySchemaTest, EditorSchemaRootsAndWrappingKeys)
{
    // The editor for a single section uses the very node found in the full configuration, so a
    // change to that node shows in both.
    EXPECT_EQ(&editorSchemaRoot(EditorSchema::dns), &child(configSchemaRoot(), "dns"));
    EXPECT_EQ(&editorSchemaRoot(EditorSchema::sniffer), &child(configSchemaRoot(), "sniffer"));
    EXPECT_EQ(QString(editorSchemaWrappingKey(EditorSchema::ntp)), "ntp");
    // The key names the list, although the root for this editor describes one group inside it.
    EXPECT_EQ(QString(editorSchemaWrappingKey(EditorSchema::proxyGroup)), "proxy-groups");
    EXPECT_TRUE(editorSchemaWrappingKey(EditorSchema::config).isNull());
    EXPECT_TRUE(editorSchemaWrappingKey(EditorSchema::rules).isNull());

    const YamlSchema& group = editorSchemaRoot(EditorSchema::proxyGroup);
    // Three fewer common keys than the 21 of the full schema; include-all is among those left out.
    // Keys that depend on the type, such as strategy, are still found.
    EXPECT_EQ(group.fields.size(), 18u);
    EXPECT_EQ(findField(group.fieldsFor(), u"include-all"), nullptr);
    EXPECT_NE(findField(group.fieldsFor(u"load-balance"), u"strategy"), nullptr);

    const YamlSchema& rules = editorSchemaRoot(EditorSchema::rules);
    ASSERT_TRUE(rules.isList());
    EXPECT_EQ(rules.item->scalarKind, YamlScalar::rule);

    const YamlSchema& provider = editorSchemaRoot(EditorSchema::provider);
    EXPECT_EQ(keysOf(provider.fields), (QStringList{"proxies", "payload"}));
    // Proxies in a provider document use the same entry node as those in the main configuration,
    // so their keys cannot drift apart.
    EXPECT_EQ(child(provider, "proxies").item, &entryOf("proxies"));
}
