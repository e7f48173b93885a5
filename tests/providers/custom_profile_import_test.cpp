// Reading a core configuration into a custom profile: which documents are refused and how,
// how names that clash are replaced and followed, which providers are reused, and, over
// generated documents, that no reference is left pointing at a name that was replaced.
#include "providers/custom_profile_import.h"

#include "l10n/app_localizations.h"
#include "models/renaming.h"
#include "util/yaml_writer.h"

#include <gtest/gtest.h>

#include <random>

using namespace kolven;
using namespace kolven::providers;
using models::Json;

namespace {

// With the default app nothing is stored, so only clashes inside the document and with reserved
// names can arise.
CustomProfileImport importText(const char* yaml, const CustomImportApp& app = {})
{
    return readCustomProfileImport(CustomImportInput{app, QByteArray(yaml)});
}

// A proxy without a name yields an empty string, so the list keeps one entry per added proxy.
QStringList proxyNames(const CustomProfileImport& r)
{
    QStringList out;
    for (const Json& p : r.importedProxies)
        out << QString::fromStdString(p.value("name", std::string()));
    return out;
}

QStringList groupNames(const CustomProfileImport& r)
{
    QStringList out;
    for (const auto& g : r.importedGroups)
        out << g.name;
    return out;
}

// A group without a member list gives an empty list; an index past the last group throws.
QStringList membersOf(const CustomProfileImport& r, int group)
{
    return r.importedGroups.at(std::size_t(group)).proxies.value_or(QStringList());
}

// A rule without a target shows up as an empty string, so positions still match the rules.
QStringList ruleTargets(const CustomProfileImport& r)
{
    QStringList out;
    for (const auto& rule : r.importedRules)
        out << rule.ruleTarget.value_or(QString());
    return out;
}

// Writes each pair as the proxy's final name, then the target it dials through, such as "Tokyo>G".
QStringList dialerPairs(const CustomProfileImport& r)
{
    QStringList out;
    for (const auto& [from, to] : r.importedDialers)
        out << from + ">" + to;
    return out;
}

// The port is a JSON value, so a caller could pass text as well as a number; the default is the
// number 443.
Json ss(const char* name, const char* server, Json port = 443)
{
    return Json{{"name", name}, {"type", "ss"}, {"server", server}, {"port", port}, {"cipher", "aes-128-gcm"},
                {"password", "pw"}};
}

} // namespace

TEST(CustomProfileImport, RefusedDocumentsSayWhy)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    // The bytes are a QByteArray because some documents are not valid text. An empty message means
    // that the exact wording is not compared.
    struct Case {
        const char* what;
        QByteArray bytes;
        CustomImportIssue issue;
        QString message;
    };
    const QString unreadable = QStringLiteral("This file is not a config that can be imported");
    for (const Case& c : {
             // A mapping alone is not enough: mode, port or tun by themselves still count as
             // unreadable. The three byte cases put a proxies key first, so they are not refused
             // for lack of a known key. Their bad bytes are \xff\xfe, which never occur in UTF-8,
             // \xc0\xaf, a two-byte form of a slash, and \xed\xa0\x80, which would be the
             // surrogate U+D800.
             Case{"a list", "- 1\n- 2\n", CustomImportIssue::unreadable, unreadable},
             Case{"a number", "42\n", CustomImportIssue::unreadable, unreadable},
             Case{"no known key", "mode: rule\nport: 7890\n", CustomImportIssue::unreadable, unreadable},
             Case{"tun alone", "tun:\n  mtu: 1500\n", CustomImportIssue::unreadable, unreadable},
             Case{"not UTF-8", QByteArray("proxies: []\nname: \xff\xfe\n"), CustomImportIssue::unreadable, unreadable},
             Case{"an overlong form", QByteArray("proxies: []\nname: \xc0\xaf\n"), CustomImportIssue::unreadable, unreadable},
             Case{"a surrogate", QByteArray("proxies: []\nname: \xed\xa0\x80\n"), CustomImportIssue::unreadable, unreadable},
             Case{"not YAML", "proxies: [\n", CustomImportIssue::unreadable, unreadable},
             Case{"unknown rule type", "rules:\n  - DOMAIN,a.com,DIRECT\n  - FOO,example.com,DIRECT\n",
                  CustomImportIssue::ruleType,
                  "FOO,example.com,DIRECT: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT"},
             Case{"DNS of the wrong kind", "dns:\n  enable: [1, 2]\n", CustomImportIssue::entry, {}},
         }) {
        try {
            (void)readCustomProfileImport(CustomImportInput{{}, c.bytes});
            // Reached only when the document was accepted. An exception of another type leaves the
            // loop and fails the test.
            ADD_FAILURE() << c.what << ": read";
        } catch (const CustomImportException& e) {
            EXPECT_EQ(e.issue(), c.issue) << c.what;
            if (!c.message.isEmpty())
                EXPECT_EQ(customImportMessage(e), c.message) << c.what;
            // For an entry the exception carries the section's name and the message starts with
            // it; the wording after "DNS: " is left open.
            if (c.issue == CustomImportIssue::entry) {
                EXPECT_EQ(e.key(), "DNS") << c.what;
                EXPECT_TRUE(customImportMessage(e).startsWith("DNS: ")) << c.what;
            }
        }
    }
    // The key may itself contain a comma, and an empty detail still leaves its separator behind.
    EXPECT_EQ(CustomImportException(CustomImportIssue::ruleType, "X,1", "").toString(), "CustomImportException(ruleType, X,1, )");
    EXPECT_EQ(customImportDroppedSubRules(1), "1 SUB-RULE rule was dropped, since custom profiles do not support sub-rules");
    EXPECT_EQ(customImportDroppedSubRules(3), "3 SUB-RULE rules were dropped, since custom profiles do not support sub-rules");
}

TEST(CustomProfileImport, ClashingNamesAreReplacedAndEveryReferenceFollows)
{
    CustomImportApp app;
    // Belongs to another profile. An imported proxy must avoid the name, while an imported group
    // may bear it.
    app.groupNames = {"Media"};
    Json stored = ss("Tokyo", "1.1.1.1");
    // The ports are numbers here, so the case with port '443' shows that text and number compare
    // as equal.
    app.proxies = {stored, ss("Osaka", "2.2.2.2")};

    // Every list holds final names, after renaming and reuse, in the order in which the result
    // gives them.
    struct Case {
        const char* what;
        std::string yaml;
        QStringList proxies;         // added, in order
        QStringList groups;          // imported group names
        QStringList members;         // of the first group
        QStringList targets;         // rule targets
        QStringList dialers;         // final>target
    };
    const std::vector<Case> cases = {
        {"a reserved name and another profile's group name get a number",
         "proxies:\n  - {name: DIRECT, type: ss, server: a, port: 1, cipher: x, password: p}\n"
         "  - {name: Media, type: ss, server: b, port: 1, cipher: x, password: p}\n"
         "proxy-groups:\n  - {name: G, type: select, proxies: [DIRECT, Media]}\n"
         "rules:\n  - MATCH,Media\n  - DOMAIN,a.com,DIRECT\n",
         {"DIRECT-01", "Media-01"}, {"G"}, {"DIRECT-01", "Media-01"}, {"Media-01", "DIRECT-01"}, {}},
        {"one name with two settings: the second is numbered; two equal proxies are one",
         "proxies:\n  - {name: hk, type: ss, server: a, port: 1, cipher: x, password: p}\n"
         "  - {name: hk, type: ss, server: b, port: 1, cipher: x, password: p}\n"
         "  - {name: hk, type: ss, server: a, port: 1, cipher: x, password: p}\n"
         "proxy-groups:\n  - {name: G, type: select, proxies: [hk, hk]}\n",
         {"hk", "hk-01"}, {"G"}, {"hk"}, {}, {}},
        {"equal to a stored proxy but for name and dialer: reused, references follow, port text counts as number",
         "proxies:\n  - {name: tk, type: ss, server: 1.1.1.1, port: '443', cipher: aes-128-gcm, password: pw, "
         "dialer-proxy: G}\n"
         "proxy-groups:\n  - {name: G, type: select, proxies: [tk], default-selected: tk, empty-fallback: tk}\n"
         "rules:\n  - MATCH,tk\n"
         "dns:\n  nameserver: ['https://1.1.1.1/dns-query#tk']\n"
         "ntp:\n  enable: true\n  server: time.apple.com\n  dialer-proxy: tk\n",
         {}, {"G"}, {"Tokyo"}, {"Tokyo"}, {"Tokyo>G"}},
        {"same name, type, server, port and credentials but other options: reused under its name",
         "proxies:\n  - {name: Osaka, type: ss, server: 2.2.2.2, port: 443, cipher: chacha20, password: pw, udp: true}\n"
         "proxy-groups:\n  - {name: G, type: select, proxies: [Osaka]}\n",
         {}, {"G"}, {"Osaka"}, {}, {}},
        {"names from the server, then the type; digits alone are a name",
         "proxies:\n  - {type: ss, server: 9.9.9.9, port: 1, cipher: x, password: p}\n"
         "  - {name: '-5', type: ss, server: 8.8.8.8, port: 1, cipher: x, password: p}\n"
         "  - {name: '', type: vmess, port: 1, uuid: u}\n"
         "  - {name: 12, type: ss, server: c, port: 1, cipher: x, password: p}\n",
         {"9.9.9.9", "8.8.8.8", "vmess", "12"}, {}, {}, {}, {}},
        {"a group bearing a proxy's written name is numbered; references stay with the proxy; DIRECT groups keep theirs",
         "proxies:\n  - {name: X, type: ss, server: a, port: 1, cipher: x, password: p, dialer-proxy: X}\n"
         "proxy-groups:\n  - {name: X, type: select, proxies: [X, DIRECT]}\n  - {name: DIRECT, type: select, proxies: [X]}\n"
         "rules:\n  - MATCH,X\n",
         {"X"}, {"X-01", "DIRECT"}, {"X", "DIRECT"}, {"X"}, {"X>X"}},
        {"a group named like a stored proxy gets a number, followed by MATCH and by members; other profiles' "
         "group names stay free for groups",
         "proxy-groups:\n  - {name: Tokyo, type: select, proxies: [Media]}\n  - {name: Media, type: url-test, proxies: [Tokyo]}\n"
         "rules:\n  - MATCH,Tokyo\n  - SUB-RULE,(NETWORK,tcp),sub\n",
         {}, {"Tokyo-01", "Media"}, {"Media"}, {"Tokyo-01"}, {}},
    };
    for (const Case& c : cases) {
        const CustomProfileImport r = importText(c.yaml.c_str(), app);
        EXPECT_EQ(proxyNames(r), c.proxies) << c.what;
        EXPECT_EQ(groupNames(r), c.groups) << c.what;
        // membersOf() throws when there is no group, so cases without groups skip it.
        if (!c.groups.isEmpty())
            EXPECT_EQ(membersOf(r, 0), c.members) << c.what;
        EXPECT_EQ(ruleTargets(r), c.targets) << c.what;
        EXPECT_EQ(dialerPairs(r), c.dialers) << c.what;
        // Dialers travel apart from the definitions, in importedDialers. A name left inside a
        // definition would not follow a rename.
        for (const Json& p : r.importedProxies)
            EXPECT_FALSE(p.contains("dialer-proxy")) << c.what;
    }

    // The reused proxy's written name is followed by defaults and the overrides too.
    const CustomProfileImport reused = importText(cases[2].yaml.c_str(), app);
    // The case is picked by its position, as is cases[6] below, so a new case belongs at the end
    // of the list.
    EXPECT_EQ(reused.importedGroups[0].defaultSelected, std::optional<QString>("Tokyo"));
    EXPECT_EQ(reused.importedGroups[0].emptyFallback, std::optional<QString>("Tokyo"));
    // The server was written with #tk, so the name behind the # was rewritten inside the DNS
    // override.
    EXPECT_EQ(models::ProfileOverridesReferences::dnsProxies(reused.importedOverrides).items(), std::vector<QString>{"Tokyo"});
    EXPECT_EQ(models::ProfileOverridesReferences::ntpProxy(reused.importedOverrides), std::optional<QString>("Tokyo"));
    EXPECT_EQ(importText(cases[6].yaml.c_str(), app).droppedSubRules, 1);

    // A byte-order mark before the text is not part of it.
    const CustomProfileImport marked = importText((std::string("\xEF\xBB\xBF") + cases[0].yaml).c_str(), app);
    // The same text without the mark gives these lists, so the first key was still recognised.
    EXPECT_EQ(proxyNames(marked), cases[0].proxies);
    EXPECT_EQ(ruleTargets(marked), cases[0].targets);
}

TEST(CustomProfileImport, ProvidersReuseSourcesTheyShareWithEachOtherAndWithStoredOnes)
{
    CustomImportApp app;
    // Labels that are already taken, whether or not their source is known. Sub is why the imported
    // file provider of that name becomes Sub(1).
    app.profileLabels = {"Sub", "sub.example"};
    // A source is keyed by the secret key and the URL together, and leads to the label of the
    // stored profile. The URL alone is not enough for reuse.
    app.profileSources = {{{"", "https://sub.example/a"}, "Sub"}, {{"AGE-KEY", "https://sub.example/b"}, "Locked"}};
    app.ruleProviderLabels = {"ads"};
    app.ruleProviderSources = {{{"", "https://rules.example/ads.yaml"}, "ads"}};

    // The group uses seven entries, among them one twice, and two, which is one's URL with spaces
    // around it. The provider with a blank name and the one that is a number instead of a mapping
    // are there to be passed over.
    const CustomProfileImport r = importText(
        "proxy-providers:\n"
        "  one: {type: http, url: 'https://p.example/x'}\n"
        "  two: {type: http, url: ' https://p.example/x '}\n"
        "  known: {type: http, url: 'https://sub.example/a', age-secret-key: OTHER}\n"
        "  locked: {type: http, url: 'https://sub.example/b', age-secret-key: AGE-KEY}\n"
        "  Sub: {type: file, path: ./x.yaml}\n"
        "  inline: {type: inline, payload: [{name: a, type: ss, server: s, port: 1}]}\n"
        "  '  ': {type: http, url: 'https://p.example/blank'}\n"
        "  bad: 3\n"
        "rule-providers:\n"
        "  ads: {type: http, behavior: domain, url: 'https://rules.example/ads.yaml'}\n"
        "  local: {type: inline, behavior: classical, payload: ['DOMAIN,a.com']}\n"
        "proxy-groups:\n"
        "  - {name: G, type: select, use: [one, two, known, locked, Sub, inline, one], proxies: [DIRECT]}\n"
        "rules:\n  - RULE-SET,ads,G\n  - RULE-SET,local,DIRECT\n",
        app);

    // The last field says only whether the source brings content of its own, not what that content
    // is.
    struct Source {
        const char* label;
        const char* url;
        const char* age;
        bool content;
    };
    // Eight providers leave four sources: two joins one after its URL is trimmed, locked matches a
    // stored pair, and the blank and the bad one are skipped. A file provider gives a label with
    // neither URL nor content.
    const std::vector<Source> expected = {
        {"one", "https://p.example/x", "", false},
        {"known", "https://sub.example/a", "OTHER", false}, // a key that matches no stored pair is a new source
        {"Sub(1)", "", "", false},
        {"inline", "", "", true},
    };
    // Stops the test on a wrong count, because the loop and the check of index 3 below read by
    // position.
    ASSERT_EQ(r.importedProfileSources.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& s = r.importedProfileSources[i];
        EXPECT_EQ(s.label, expected[i].label) << i;
        EXPECT_EQ(s.url, expected[i].url) << i;
        EXPECT_EQ(s.ageSecretKey, expected[i].age) << i;
        EXPECT_EQ(!s.content.isEmpty(), expected[i].content) << i;
    }
    // The inline payload is turned into a document of its own under a proxies key.
    EXPECT_TRUE(r.importedProfileSources[3].content.contains("proxies:"));
    // Repeats dropped, each key through its label: two is one, locked is the stored profile.
    EXPECT_EQ(r.importedGroups[0].use, (QStringList{"one", "known", "Locked", "Sub(1)", "inline"}));

    ASSERT_EQ(r.importedRuleProviderSources.size(), 1u) << "the stored ads provider is reused";
    EXPECT_EQ(r.importedRuleProviderSources[0].label, "local");
    // Inline rules likewise become a document, here under payload.
    EXPECT_TRUE(r.importedRuleProviderSources[0].content.startsWith("payload:"));
    // The first rule keeps its reference because the stored provider has the same label.
    EXPECT_EQ(r.importedRules[0].ruleProvider, std::optional<QString>("ads"));
}

// Generated documents whose proxies and groups clash with each other, with the stored proxies,
// with other profiles' groups and with the reserved names: afterwards every reference names a
// final name, and no reference keeps a written name that was replaced.
TEST(CustomProfileImport, EveryRenameReachesEveryReferenceInGeneratedDocuments)
{
    // The seed is fixed and mt19937 gives the same sequence for it everywhere, so a failing round
    // comes back on the next run. Adding or moving a draw changes every document after it.
    std::mt19937 random(20261217);
    // The letters are free, DIRECT and GLOBAL are reserved, Other is another profile's group and
    // Stored is a stored proxy. Names and references come from the same few words, so clashes are
    // frequent.
    const QStringList pool = {"a", "b", "c", "DIRECT", "GLOBAL", "Other", "Stored"};
    for (int round = 0; round < 60; ++round) {
        CustomImportApp app;
        app.groupNames = {"Other"};
        app.proxies = {ss("Stored", "10.0.0.1")};
        auto pick = [&](const QStringList& from) { return from[int(random() % from.size())]; };

        Json doc = Json::object();
        Json proxies = Json::array();
        const int proxyCount = 1 + int(random() % 5);
        for (int i = 0; i < proxyCount; ++i) {
            const std::string name = pick(pool).toStdString();
            const std::string server = "s" + std::to_string(random() % 3);
            Json p = ss(name.c_str(), server.c_str());
            // About one proxy in three gets a dialer, which may be its own name or a name that
            // nothing bears.
            if (random() % 3 == 0)
                p["dialer-proxy"] = pick(pool).toStdString();
            proxies.push_back(p);
        }
        doc["proxies"] = proxies;
        Json groups = Json::array();
        const int groupCount = 1 + int(random() % 4);
        for (int i = 0; i < groupCount; ++i) {
            Json members = Json::array();
            for (int k = 0; k < 3; ++k)
                members.push_back(pick(pool).toStdString());
            // The digit makes names such as a0 or Stored1, which no reference uses because
            // references are drawn from the bare pool.
            groups.push_back(Json{{"name", (pick(pool) + QString::number(random() % 2)).toStdString()},
                                  {"type", "select"},
                                  {"proxies", members},
                                  {"default-selected", pick(pool).toStdString()}});
        }
        // One more group takes a bare pool name, so it can clash with a proxy and can itself be
        // what a reference means.
        groups.push_back(Json{{"name", pick(pool).toStdString()}, {"type", "select"}, {"proxies", Json::array({"a"})}});
        doc["proxy-groups"] = groups;
        // Rules, the DNS server and the NTP dialer each refer by name in a syntax of their own, so
        // every way of rewriting a reference is exercised.
        doc["rules"] = Json::array({("MATCH," + pick(pool)).toStdString(), ("DOMAIN,x.com," + pick(pool)).toStdString()});
        doc["dns"] = Json{{"nameserver", Json::array({("https://1.1.1.1/dns-query#" + pick(pool)).toStdString()})}};
        doc["ntp"] = Json{{"enable", true}, {"server", "t"}, {"dialer-proxy", pick(pool).toStdString()}};

        // The document goes through real YAML text, so parsing is covered too, and the same bytes
        // are printed when a check fails.
        const QByteArray bytes = util::writeYaml(doc).toUtf8();
        const CustomProfileImport r = readCustomProfileImport(CustomImportInput{app, bytes});

        // The written name every final name came from.
        QSet<QString> finals = {"Stored", "DIRECT", "REJECT", "REJECT-DROP", "GLOBAL", "PASS", "COMPATIBLE", "PASS-RULE"};
        // The set starts with the stored proxy and the reserved names; the names that were added
        // complete what a reference may end up as.
        for (const QString& n : proxyNames(r))
            finals.insert(n);
        for (const QString& n : groupNames(r))
            finals.insert(n);
        // Taken from the generated document and not from the result, so it still holds the names
        // that were replaced.
        QSet<QString> written;
        for (const Json& p : proxies)
            written.insert(QString::fromStdString(p["name"].get<std::string>()));
        for (const Json& g : groups)
            written.insert(QString::fromStdString(g["name"].get<std::string>()));
        // A written name that is no final name must not be referenced any more.
        auto check = [&](const QString& ref, const char* where) {
            // A reference to a name that no proxy or group bears is passed over: a drawn c with no
            // c in the document has nothing to follow. If hk-like renaming turned c into c-01, a
            // leftover c would fail here.
            if (written.contains(ref))
                EXPECT_TRUE(finals.contains(ref)) << where << " still names the replaced " << ref.toStdString() << "\n"
                                                  << bytes.toStdString();
        };
        for (const auto& g : r.importedGroups) {
            for (const QString& m : g.proxies.value_or(QStringList()))
                check(m, "a member");
            if (g.defaultSelected)
                check(*g.defaultSelected, "a default selection");
        }
        for (const QString& t : ruleTargets(r))
            check(t, "a rule");
        for (const auto& [from, to] : r.importedDialers) {
            // The proxy side of a dialer is held to more than the targets: it must be a final name
            // whether or not it was written.
            EXPECT_TRUE(finals.contains(from)) << "a dialer of " << from.toStdString();
            check(to, "a dialer target");
        }
        for (const QString& p : models::ProfileOverridesReferences::dnsProxies(r.importedOverrides))
            check(p, "a DNS server");
        if (auto ntp = models::ProfileOverridesReferences::ntpProxy(r.importedOverrides))
            check(*ntp, "the NTP dialer");
        // No two new proxies or groups share a name, and none takes a reserved or stored one.
        QSet<QString> seen;
        // Proxies and groups are joined into one list, so a proxy and a group sharing a name fail
        // as well as two of a kind.
        for (const QString& n : proxyNames(r) + groupNames(r)) {
            EXPECT_FALSE(seen.contains(n)) << n.toStdString() << "\n" << bytes.toStdString();
            seen.insert(n);
        }
        // Only proxies are held to this. A group may keep DIRECT or the name of another profile's
        // group, as the fixed cases above show.
        for (const QString& n : proxyNames(r))
            EXPECT_FALSE(n == "DIRECT" || n == "GLOBAL" || n == "Stored" || n == "Other") << n.toStdString();
    }
}
