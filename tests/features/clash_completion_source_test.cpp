/*
 * Checks completion in YAML configuration text: a document with a marked caret goes in, and the
 * typed prefix with its ranked suggestions comes out. The schema decides whether the caret takes a
 * key, a value, a name declared in the document or a part of a rule, and the document's words step
 * in where the schema has nothing to suggest. A source holds on to the names it has gathered, so
 * the later tests count gatherings and check which line edits DocumentNames can follow without
 * reading the document again. In the inputs, | marks the caret.
 */
#include "features/clash_completion_source.h"
#include "features/editor_schema.h"

#include "features_test_support.h"

#include <gtest/gtest.h>

using namespace kolven::features;
using namespace kolven::features::testing;

namespace {

// Each call builds a fresh source, so no gathered names carry over from one check to the next.
// Tests that depend on reuse construct the source themselves.
std::optional<EdrovinCompletion> completeYaml(const char* marked, QSet<QString> words = {},
                                          EditorSchema schema = EditorSchema::config)
{
    ClashCompletionSource source(editorSchemaRoot(schema));
    return source(requestAt(QString::fromUtf8(marked), 1, std::move(words)));
}

const char* kNamed = "proxies:\n"
                     "  - name: hk\n"
                     "    type: ss\n"
                     "  - {name: 'jp', type: vmess}\n"
                     "proxy-groups:\n"
                     "  - name: Auto\n"
                     "    type: url-test\n"
                     "    proxies:\n"
                     "      - hk\n"
                     "  - name: DIRECT\n"
                     "    type: select\n"
                     "rule-providers:\n"
                     "  ads:\n"
                     "    type: http\n"
                     "  cn:\n"
                     "    type: file\n"
                     "sub-rules:\n"
                     "  inner:\n"
                     "    - MATCH,DIRECT\n";

} // namespace

TEST(ClashCompletionSourceTest, NothingInsideAComment)
{
    EXPECT_FALSE(completeYaml("mode: rule # co|"));
    EXPECT_FALSE(completeYaml("  # mo|"));
}

TEST(ClashCompletionSourceTest, KeysFollowTheEntryTypeAndSkipThosePresent)
{
    const auto ss = completeYaml("proxies:\n  - name: a\n    type: ss\n    ci|\n    password: p");
    const EdrovinSuggestion* cipher = suggestionIn(ss, "cipher");
    ASSERT_TRUE(cipher);
    // The hint spells out three values, and the ellipsis stands for the rest.
    EXPECT_EQ(cipher->hint, QStringLiteral("aes-128-gcm | aes-192-gcm | aes-256-gcm | …"));
    EXPECT_EQ(cipher->snippet, EdrovinSnippet{"cipher: "});

    // Without a type no kind of proxy can be ruled out, so the keys of all kinds are offered.
    const auto any = completeYaml("proxies:\n  - name: a\n    u|");
    EXPECT_TRUE(suggestionIn(any, "uuid"));        // vmess and others
    EXPECT_TRUE(suggestionIn(any, "udp"));
    EXPECT_TRUE(suggestionIn(any, "udp-relay-mode"));  // tuic only

    const auto typed = completeYaml("proxies:\n  - name: a\n    type: ss\n    pa|\n    password: p");
    EXPECT_FALSE(suggestionIn(typed, "password"));  // present below the caret
    EXPECT_FALSE(suggestionIn(completeYaml("dns:\n  enable: true\n  en|"), "enable"));  // present above
}

TEST(ClashCompletionSourceTest, KeySnippets)
{
    const auto dns = completeYaml("dn|");
    ASSERT_TRUE(dns);
    EXPECT_EQ(dns->prefix, "dn");
    const EdrovinSuggestion* d = suggestionIn(dns, "dns");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->hint, QStringLiteral("{…}"));
    // A map value opens on a line of its own, one tab deeper than the key; a list value also gets
    // its first dash.
    EXPECT_EQ(d->snippet, EdrovinSnippet{"dns:\n\t"});
    EXPECT_EQ(suggestionIn(completeYaml("ru|"), "rules")->snippet, EdrovinSnippet{"rules:\n\t- "});

    // With text after the caret only the key is inserted, and a fully typed key is not offered.
    EXPECT_FALSE(suggestionIn(completeYaml("dn|s"), "dns")->snippet);
    EXPECT_FALSE(suggestionIn(completeYaml("dns|: {}"), "dns"));

    // On a list item the value's lines line up under the key, past the dash.
    EXPECT_EQ(suggestionIn(completeYaml("proxies:\n  - na|"), "name")->snippet, EdrovinSnippet{"name: "});
    EXPECT_EQ(suggestionIn(completeYaml("proxies:\n  - ws|"), "ws-opts")->snippet, EdrovinSnippet{"ws-opts:\n  \t"});
    // The dollar sign, closing brace and backslash have a meaning in snippets, so literal ones
    // need a backslash in front.
    EXPECT_EQ(escapeSnippet("a$b}c\\"), "a\\$b\\}c\\\\");
}

TEST(ClashCompletionSourceTest, Values)
{
    EXPECT_EQ(keysOf(completeYaml("mode: g|")), QStringList{"global"});
    // The opening quote is not part of the prefix, so g still finds the value.
    EXPECT_EQ(keysOf(completeYaml("mode: 'g|")), QStringList{"global"});
    // The caret sits in the second item of an unclosed inline list. The prefix is b alone, which
    // drops alpha.
    EXPECT_EQ(keysOf(completeYaml("lan-allowed-ips: [a, b|", {"beta", "alpha"})), QStringList{"beta"});
    EXPECT_EQ(keysOf(completeYaml("dns:\n  enhanced-mode: fa|")), QStringList{"fake-ip"});
    // Free text without suggested values completes from the document's words.
    EXPECT_EQ(keysOf(completeYaml("secret: ab|", {"abc", "xyz"})), QStringList{"abc"});
    // A caret the schema cannot place completes words.
    EXPECT_EQ(keysOf(completeYaml("unknown:\n  de|", {"deep"})), QStringList{"deep"});
}

TEST(ClashCompletionSourceTest, NamesOfTheDocument)
{
    const QString doc = QString::fromUtf8(kNamed);
    // One source answers all these requests, so each later text comes with its own version number
    // to tell it from the one before.
    ClashCompletionSource source(configSchemaRoot());
    const auto group = source(requestAt(doc + "  - name: g\n    type: select\n    proxies:\n      - |"));
    EXPECT_FALSE(group);  // an empty prefix gives no popup

    const auto dialer = source(requestAt(doc + "proxies2:\n", 2));
    (void)dialer;
    const auto target = source(requestAt(doc + "rules:\n  - DOMAIN-SUFFIX,example,|\n", 3));
    EXPECT_FALSE(target);
    // D starts DIRECT and also the second segment of REJECT-DROP. A match at the start of the key
    // outranks one at a later segment, which gives the order below.
    const auto ranked = source(requestAt(doc + "rules:\n  - DOMAIN-SUFFIX,example,D|\n", 4));
    ASSERT_TRUE(ranked);
    EXPECT_EQ(ranked->prefix, "D");
    // DIRECT is a group here: it keeps its group hint and is not repeated as a built-in.
    EXPECT_EQ(keysOf(ranked), (QStringList{"DIRECT", "REJECT-DROP"}));
    EXPECT_EQ(ranked->suggestions[0].hint, QStringLiteral("select"));

    const auto all = source(requestAt(doc + "rules:\n  - MATCH,|x\n", 5));
    EXPECT_FALSE(all);
    // A match cannot begin in the middle of a word, so GLOBAL is not offered for the a inside it.
    const auto any = source(requestAt(doc + "rules:\n  - MATCH,a|\n", 6));
    EXPECT_EQ(keysOf(any), QStringList{"Auto"});
    const auto viaInline = source(requestAt(doc + "rules:\n  - MATCH,j|\n", 7));
    ASSERT_EQ(keysOf(viaInline), QStringList{"jp"});
    EXPECT_EQ(viaInline->suggestions[0].hint, QStringLiteral("vmess"));
    EXPECT_EQ(keysOf(source(requestAt(doc + "rules:\n  - MATCH,G|\n", 8))), QStringList{"GLOBAL"});
    EXPECT_EQ(keysOf(source(requestAt(doc + "rules:\n  - RULE-SET,|\n", 9))), QStringList{});
    // The second part of a RULE-SET rule is completed from the rule providers, here ads and cn.
    EXPECT_EQ(keysOf(source(requestAt(doc + "rules:\n  - RULE-SET,c|\n", 10))), QStringList{"cn"});
    // The comma inside the brackets does not split the rule, so i is its third part, which names a
    // sub-rule.
    EXPECT_EQ(keysOf(source(requestAt(doc + "rules:\n  - SUB-RULE,(NETWORK,tcp),i|\n", 11))), QStringList{"inner"});

    // Policies of a group's list leave GLOBAL out; a dialer proxy admits it.
    const auto members = source(requestAt(doc + "  - name: g\n    proxies:\n      - G|\n", 12));
    EXPECT_EQ(keysOf(members), QStringList{});
    const auto dial = source(requestAt("ntp:\n  dialer-proxy: G|", 13));
    EXPECT_EQ(keysOf(dial), QStringList{"GLOBAL"});
}

TEST(ClashCompletionSourceTest, RuleParts)
{
    struct Case {
        const char* line;
        const char* expectFirst;  // the best suggestion, or empty for none
        const char* absent;
    };
    // Each line becomes an item under rules. Options follow the policy and depend on the rule
    // type: GEOIP offers no-resolve as its fourth part, while DOMAIN offers nothing there. Inside
    // the brackets of AND a nested rule begins, so rule types are offered again, but MATCH is not
    // one of them.
    const Case cases[] = {
        {"DOMAIN-SU|", "DOMAIN-SUFFIX", ""},
        {"GEOIP,C|", "CN", ""},
        {"GEOSITE,goo|", "google", ""},
        {"GEOIP,CN,DIRECT,n|", "no-resolve", ""},
        {"IP-CIDR,1.1.1.1/32,DIRECT,s|", "src", ""},
        {"DOMAIN,a.com,DIRECT,n|", "", ""},
        {"AND,((DOMAIN,x),(NET|", "NETWORK", ""},
        {"AND,((DOMAIN,x),(M|", "", "MATCH"},
        {"MA|", "MATCH", ""},
        {"a,b,c,d,e|", "", ""},
    };
    for (const Case& c : cases) {
        // The temporary string lives until completeYaml returns, and the text is converted to a
        // QString before that, so the pointer is not used too late.
        const auto result = completeYaml((std::string("rules:\n  - ") + c.line).c_str());
        const QStringList keys = keysOf(result);
        if (*c.expectFirst) {
            // front() needs a non-empty list, so an empty one has to end the test here.
            ASSERT_FALSE(keys.isEmpty()) << c.line;
            EXPECT_EQ(keys.front(), c.expectFirst) << c.line;
        } else {
            EXPECT_TRUE(keys.isEmpty()) << c.line;
        }
        if (*c.absent)
            EXPECT_FALSE(keys.contains(c.absent)) << c.line;
    }
    const auto andType = completeYaml("rules:\n  - AN|");
    // AND opens both bracket levels and leaves the caret at $0, where the first nested rule goes.
    // A plain type gets just the comma before its value.
    EXPECT_EQ(suggestionIn(andType, "AND")->snippet, EdrovinSnippet{"AND,(($0))"});
    EXPECT_EQ(suggestionIn(completeYaml("rules:\n  - DOMAIN-K|"), "DOMAIN-KEYWORD")->snippet, EdrovinSnippet{"DOMAIN-KEYWORD,"});
}

TEST(ClashCompletionSourceTest, PayloadRulesHaveNoTargets)
{
    // Payload rules carry no policy, so an option such as no-resolve comes third, directly after
    // the value, instead of fourth.
    const char* payload = "rule-providers:\n  p:\n    payload:\n      - ";
    const auto types = completeYaml((std::string(payload) + "M|").c_str());
    EXPECT_FALSE(suggestionIn(types, "MATCH"));
    EXPECT_FALSE(suggestionIn(completeYaml((std::string(payload) + "SUB|").c_str()), "SUB-RULE"));
    EXPECT_EQ(keysOf(completeYaml((std::string(payload) + "IP-CIDR,1.0.0.0/8,n|").c_str())), QStringList{"no-resolve"});
    // The rules editor reads its document as a rule list.
    EXPECT_TRUE(suggestionIn(completeYaml("- MA|", {}, EditorSchema::rules), "MATCH"));
    EXPECT_FALSE(suggestionIn(completeYaml("payload:\n  - MA|", {}, EditorSchema::provider), "MATCH"));
}

TEST(ClashCompletionSourceTest, NamesFollowEditsOutsideNamedSections)
{
    const QString doc = QString::fromUtf8(kNamed) + "rules:\n  - MATCH,a\n  - DOMAIN,x,DIRECT\n  - MATCH,h\n";
    const int rulesLine = int(QString::fromUtf8(kNamed).count(u'\n')) + 1;
    ClashCompletionSource source(configSchemaRoot());
    // The edit callback ignores the version it is asked about. The given edit stands for all that
    // changed since the names were gathered, and nullopt means that no such record exists.
    auto at = [&](const QString& text, int version, std::optional<LineEdit> edit) {
        EdrovinCompletionRequest r = requestAt(text, version);
        r.editedLinesSince = [edit](std::int64_t) { return edit; };
        return source(r);
    };
    const QString caret = QString(doc).replace("MATCH,h", "MATCH,h|");
    EXPECT_EQ(keysOf(at(caret, 1, std::nullopt)), QStringList{"hk"});
    EXPECT_EQ(source.namesGatherings(), 1);

    // Typing inside the rules: the names stay.
    EXPECT_EQ(keysOf(at(QString(caret).replace("DOMAIN,x", "DOMAIN,xy"), 2, lineEdit(rulesLine + 1, 1, 1))),
              QStringList{"hk"});
    EXPECT_EQ(source.namesGatherings(), 1);

    // A line added inside proxies: gathered again, the new name is there.
    const QString added = QString(caret).replace("  - {name:", "  - name: hx\n  - {name:");
    EXPECT_EQ(keysOf(at(added, 3, lineEdit(3, 2, 1))), (QStringList{"hk", "hx"}));
    EXPECT_EQ(source.namesGatherings(), 2);

    // No edit record reaches back: gathered again.
    EXPECT_EQ(keysOf(at(added, 4, std::nullopt)), (QStringList{"hk", "hx"}));
    EXPECT_EQ(source.namesGatherings(), 3);
}

TEST(DocumentNamesTest, FollowAcceptsAndRefuses)
{
    // Sections at lines 0 (proxies, which holds names), 2 (dns) and 5 (rules).
    const QString doc = "proxies:\n  - name: a\ndns:\n  enable: true\n  ipv6: true\nrules:\n  - MATCH,a\n  - x\n  - y\n";
    struct Case {
        const char* why;
        int line;
        // The number of lines in place after the edit; the next field is how many they replace. 3
        // and 1 turn one line into three.
        int inserted;
        int removed;
        const char* changed;  // the document after the edit, when it differs
        bool accepted;
    };
    // An edit is followed when it stays inside a section without names and adds no top-level key.
    // A comment or a dash in the first column starts no section, but a key such as mode does, and
    // would split dns in two. The line just above a section and the last line are refused as well.
    const Case cases[] = {
        {"inside dns", 3, 1, 1, nullptr, true},
        {"inside rules", 6, 1, 1, nullptr, true},
        {"two lines added inside rules", 6, 3, 1,
         "proxies:\n  - name: a\ndns:\n  enable: true\n  ipv6: true\nrules:\n  - MATCH,a\n  - n\n  - m\n  - x\n  - y\n", true},
        {"a comment and a top-level item added in dns", 3, 3, 1,
         "proxies:\n  - name: a\ndns:\n  enable: true\n# c\n- z\n  ipv6: true\nrules:\n  - MATCH,a\n  - x\n  - y\n", true},
        {"inside proxies", 1, 1, 1, nullptr, false},
        {"on a section line", 2, 1, 1, nullptr, false},
        {"the line just above a section", 4, 1, 1, nullptr, false},
        {"a new top-level key", 3, 2, 1,
         "proxies:\n  - name: a\ndns:\n  enable: true\nmode: rule\n  ipv6: true\nrules:\n  - MATCH,a\n  - x\n  - y\n", false},
        {"the last line", 9, 1, 1, nullptr, false},
    };
    for (const Case& c : cases) {
        // Gathered anew for each case, because an accepted edit can move the recorded section
        // lines.
        DocumentNames names = DocumentNames::gather(YamlDocumentLines(linesOf(doc)));
        ASSERT_EQ(names.sections().size(), 3u);
        const YamlDocumentLines after(linesOf(c.changed ? QString::fromUtf8(c.changed) : doc));
        EXPECT_EQ(names.follow(lineEdit(c.line, c.inserted, c.removed), after), c.accepted) << c.why;
        if (c.accepted) {
            const int shift = c.inserted - c.removed;
            EXPECT_EQ(names.sections().back().line, 5 + (c.line < 5 ? shift : 0)) << c.why;
        }
    }
}

TEST(DocumentNamesTest, GathersEveryKindOfName)
{
    // The appended text tests the limits: nested keys such as health-check must not count as
    // provider names, and proxies2 only begins like a section of names, so nope is not gathered.
    const DocumentNames names = DocumentNames::gather(YamlDocumentLines(linesOf(QString::fromUtf8(kNamed)
        + "proxy-providers:\n  sub:\n    type: http\n    health-check:\n      enable: true\n  local:\n    type: file\n"
          "proxies2: x\n  - name: nope\n")));
    ASSERT_EQ(names.proxies().size(), 2u);
    EXPECT_EQ(names.proxies()[0], std::make_pair(QString("hk"), QString("ss")));
    EXPECT_EQ(names.proxies()[1], std::make_pair(QString("jp"), QString("vmess")));
    ASSERT_EQ(names.groups().size(), 2u);
    EXPECT_EQ(names.groups()[0], std::make_pair(QString("Auto"), QString("url-test")));
    EXPECT_EQ(names.ruleProviders(), (std::vector<QString>{"ads", "cn"}));
    EXPECT_EQ(names.proxyProviders(), (std::vector<QString>{"sub", "local"}));
    EXPECT_EQ(names.subRules(), std::vector<QString>{"inner"});
}
