/*
 * Loosely typed YAML goes through relaxYaml, which rewrites it for an editor schema, and through
 * readRelaxed, which gives a parser the text as written and, if that throws, the rewritten text.
 * The tests pin exact output, the loaded document, and the number of parser calls with the error
 * that escapes. The schema decides which keys are known, whether a pasted heading is surplus, and
 * whether any rewriting happens.
 */
#include "features/relaxed_yaml.h"

#include "util/yaml_loader.h"

#include "features_test_support.h"
#include "support/test_paths.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kolven::features;
using kolven::util::loadPlainYaml;
using kolven::util::Plain;

namespace {

QString relaxed(const char* text, EditorSchema schema = EditorSchema::dns)
{
    return relaxYaml(QString::fromUtf8(text), schema).value_or(QStringLiteral("<none>"));
}

} // namespace

TEST(RelaxedYamlTest, Rewrites)
{
    struct Case {
        const char* why;
        EditorSchema schema;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"pasted heading, tab indentation", EditorSchema::dns,
         "dns:\n\tenable: true\n\tfallback-filter:\n\t\tgeoip: true\n", "enable: true\nfallback-filter:\n  geoip: true\n"},
        {"key case and full-width colon", EditorSchema::dns, "Enhanced-Mode: fake-ip\nenable：true\n",
         "enhanced-mode: fake-ip\nenable: true\n"},
        {"inline scalar list", EditorSchema::dns, "nameserver: 1.1.1.1, 8.8.8.8\n",
         "nameserver:\n  - 1.1.1.1\n  - 8.8.8.8\n"},
        {"full-width comma", EditorSchema::dns, "nameserver: a，b\n", "nameserver:\n  - a\n  - b\n"},
        {"a flow list stays", EditorSchema::dns, "nameserver: [a, b]\n", "nameserver: [a, b]\n"},
        {"items of a scalar list", EditorSchema::dns,
         "fallback:\n-a\n-\n- # only a note\n- b # note\n- x: y\n- 'q: r'\n- it's: here\n",
         "fallback:\n  - a\n  -\n  -\n  - b\n  - 'x: y'\n  - 'q: r'\n  - 'it''s: here'\n"},
        {"a colon in a value without a blank is no key", EditorSchema::dns,
         "enable: true\nlisten:0.0.0.0:53\n", "enable: true\n  listen:0.0.0.0:53\n"},
        {"a proxy group pasted as a list item", EditorSchema::proxyGroup,
         "  - name: a\n    type: select\n    proxies:\n      - DIRECT\n",
         "name: a\ntype: select\nproxies:\n  - DIRECT\n"},
        {"full-width and no-break blanks", EditorSchema::sniffer,
         "sniff:\n\u3000HTTP:\n\u3000\u00a0\u00a0ports: [80]\n", "sniff:\n  HTTP:\n    ports: [80]\n"},
        {"names of a map keep their text", EditorSchema::config,
         "proxy-providers:\n    'my sub':\n        type: http\nrules:\n  - MATCH,DIRECT\n",
         "proxy-providers:\n  'my sub':\n    type: http\nrules:\n  - MATCH,DIRECT\n"},
        {"a block scalar element and a block scalar value keep their text", EditorSchema::config,
         "tls:\n\tcustom-certifactes:\n\t\t- |\n\t\t\tline one\n\t\t\t  name: two\n\tcertificate: |\n\t\tenable: x\n",
         "tls:\n  custom-certifactes:\n    - |\n      line one\n        name: two\n  certificate: |\n    enable: x\n"},
        {"keys inside a copied entry stay in it", EditorSchema::config,
         "proxies:\n  - name: a\n    type: ss\n    port: 1\nmode: rule\n",
         "proxies:\n  - name: a\n    type: ss\n    port: 1\nmode: rule\n"},
        {"misaligned siblings", EditorSchema::dns, "enable: true\n   ipv6: false\n  use-hosts: true\n",
         "enable: true\nipv6: false\nuse-hosts: true\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relaxed(c.input, c.schema), QString::fromUtf8(c.output)) << c.why;
    EXPECT_FALSE(relaxYaml("- MATCH,DIRECT", EditorSchema::rules));
}

TEST(RelaxedYamlTest, RelaxedTextLoadsAsTheIntendedDocument)
{
    const QString pasted = QString::fromUtf8("dns:\n"
                                             "\tEnable：true\n"
                                             "\tenhanced-mode:fake-ip\n"
                                             "\tnameserver: 223.5.5.5, https://doh.pub/dns-query\n"
                                             "\tfallback-filter:\n"
                                             "\t\tgeoip: true\n"
                                             "\t\tdomain:\n"
                                             "\t\t-+.google.com\n"
                                             "\t\t- '+.x.com' # mine\n");
    // The plain loader must refuse this text; otherwise readRelaxed would return the first parse
    // and the rewrite would go untested.
    EXPECT_THROW((void)loadPlainYaml(pasted), kolven::util::YamlLoadError);
    const Plain dns = readRelaxed(pasted, EditorSchema::dns, [](const QString& t) { return loadPlainYaml(t); });
    const Plain expected = loadPlainYaml(QString::fromUtf8("enable: true\n"
                                                           "enhanced-mode: fake-ip\n"
                                                           "nameserver: [223.5.5.5, 'https://doh.pub/dns-query']\n"
                                                           "fallback-filter:\n"
                                                           "  geoip: true\n"
                                                           "  domain: ['+.google.com', '+.x.com']\n"));
    // Loaded values are compared, so flow lists here equal block lists in the rewritten text.
    EXPECT_EQ(dns, expected);
}

TEST(RelaxedYamlTest, ReadRelaxedKeepsParsingTextAndTheFirstError)
{
    int calls = 0;
    const auto counting = [&](const QString& t) {
        ++calls;
        return loadPlainYaml(t);
    };
    // A text that parses is given to the parser once, untouched.
    const QString good = "Enable: true\n";
    // The capital in "Enable" shows which text was parsed, since a rewrite would lower it. The
    // expected side calls the loader directly and leaves the count alone.
    EXPECT_EQ(readRelaxed(good, EditorSchema::dns, counting), loadPlainYaml(good));
    EXPECT_EQ(calls, 1);

    // Both parses fail: the caller sees the error of the text as written.
    int attempt = 0;
    const auto failing = [&](const QString& t) -> int {
        throw std::runtime_error(++attempt == 1 ? "first" : "second");
    };
    try {
        (void)readRelaxed(QString("dns:\n\tenable: true"), EditorSchema::dns, failing);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    // Two attempts prove that the rewritten text was tried as well, and that its error did not
    // replace the first.
    EXPECT_EQ(attempt, 2);

    // The rules editor never rewrites.
    attempt = 0;
    EXPECT_THROW((void)readRelaxed(QString("- a\n\t- b"), EditorSchema::rules, failing), std::runtime_error);
    EXPECT_EQ(attempt, 1);
}

TEST(RelaxedYamlTest, TheCoreExampleRoundTrips)
{
    QFile file(QStringLiteral(KOLVEN_FIXTURES_DIR "/core-config.yaml"));
    // Without the file the text would be empty, and the comparison at the end would prove nothing.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The key tree types every nameserver-policy value as a list, so the fixture writes each as one.
    const QString text = QString::fromUtf8(file.readAll());
    const Plain original = loadPlainYaml(text);
    // Written with tabs for two blanks, the whole configuration reads back the same.
    QStringList tabbed;
    for (const QString& line : text.split(u'\n')) {
        int blanks = 0;
        while (blanks < line.size() && line[blanks] == u' ')
            ++blanks;
        // Each pair of leading blanks becomes a tab and an odd one stays: five blanks give two
        // tabs and one blank.
        tabbed << QString(blanks / 2, u'\t') + QString(blanks % 2, u' ') + line.mid(blanks);
    }
    const auto rewritten = relaxYaml(tabbed.join(u'\n'), EditorSchema::config);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(loadPlainYaml(*rewritten), original);
}
