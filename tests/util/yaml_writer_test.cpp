#include "util/yaml_loader.h"
#include "util/yaml_writer.h"
#include "plain_print.h"
#include "support/test_paths.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kolven::util;

namespace {

Plain map1(const char* key, Plain value)
{
    PlainMap m;
    m.insert(QString::fromUtf8(key), std::move(value));
    return Plain(std::move(m));
}

QString u16(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s += QChar(u);
    return s;
}

// The documents every round-trip check runs over: the writer's quoting and escape cases and the
// layouts of lists and maps.
std::vector<Plain> sampleDocuments()
{
    PlainMap proxy{{"name", "hk 01 🇭🇰"}, {"type", "ss"}, {"port", 8388}, {"udp", true}, {"plugin-opts", Plain::map()}};
    PlainMap keys{{"yes", 1},  {"No", 2},     {"off", 3},   {"null", 4},   {"~", 5},    {"1a", 6},  {"-x", 7},
                  {"a: b", 8}, {"k:", 9},     {"", 10},     {"+1", 11},    {".5", 12},  {"=", 13},  {"a #b", 14},
                  {" lead", 15}, {"tail ", 16}, {"tab\tkey", 17}, {"port", 18}, {"a#b", 19}, {"x:y", 20},
                  {".inf", 21}, {"-.INF", 22}, {".NaN", 23}, {"[x]", 24}, {"<x>", 25}, {"ключ", 26},
                  {"line\nbreak", 27}, {"nul\u0001", 28}, {"quote\"", 29}, {"back\\slash", 30}, {"...", 31}, {"<<x", 32}, {"it's", 33}, {"🇭🇰 香港", 34}};
    Plain::List texts{
        "x", "", " ", "two\nlines", "two\nlines\n", "ends\n\n", "\nstarts", " blank\nfirst", "\tx\ny", "a\tb",
        "tab\tin\nblock", "q\"uote", "back\\slash", "yes", "null", "123", "1.5", "- dash", "#hash", "a: b",
        u16({0, 7, 8, 9, 10, 11, 12, 13, 27, 0x85, 0x2028, 0x2029, 1, 31, 127, 159, 0xA0}),
        u16({0xFEFF, 0xFFFE, 0xFFFF}), u16({0xD83C, 0xDDED, 0xD83C, 0xDDF0}), "a\nb\r\nc", "line\n  indented\n\nlast",
        "trailing spaces  \nnext", "multi\n\n\nblank\nlines\n", "---\n...\n", "ünïcode\n✓", "a\n  ", "a\n \nb", "a\n\t", "x\n#y\n- z\n", "🇭🇰 hk\n🇯🇵 jp\n"};
    Plain::List numbers{0, -1, std::int64_t(INT64_MAX), std::int64_t(INT64_MIN), 1.0, -0.5, 0.1, 1e21, 1.5e-7, 1e20,
                        0.000001, -0.0, 123456789.125, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), std::nan(""), 5e-324, 1.7976931348623157e308};
    Plain::List nested{Plain::list(), Plain::map(), Plain(Plain::List{1, Plain::List{2, 3}}),
                       Plain(Plain::List{Plain(proxy), Plain(proxy)}), nullptr, false};
    PlainMap doc{{"proxies", Plain::List{Plain(proxy)}},
                 {"keys", Plain(keys)},
                 {"texts", Plain(texts)},
                 {"numbers", Plain(numbers)},
                 {"nested", Plain(nested)},
                 {"empty-map", Plain::map()},
                 {"empty-list", Plain::list()},
                 {"deep", map1("a", map1("b", map1("c", Plain::List{map1("d", "e")})))}};
    std::vector<Plain> docs{Plain(doc), Plain(texts), Plain(numbers), Plain(nested)};
    for (const Plain& t : texts)
        docs.push_back(t);
    for (const Plain& n : numbers)
        docs.push_back(n);
    docs.insert(docs.end(), {Plain(), Plain(true), Plain::map(), Plain::list(), Plain(Plain::List{Plain::List{}})});
    return docs;
}

} // namespace

TEST(YamlWriterTest, Layout)
{
    struct Case {
        Plain doc;
        const char* yaml;
    };
    const Case cases[] = {
        {map1("a", "x"), "a: \"x\"\n"},
        {Plain::map(), "{}\n"},
        {map1("rules", Plain::list()), "rules: []\n"},
        {map1("port", 7890), "port: 7890\n"},
        {Plain(Plain::List{PlainMap{{"name", "a"}, {"type", "ss"}}, PlainMap{{"name", "b"}}}),
         "- name: \"a\"\n  type: \"ss\"\n- name: \"b\"\n"},
        {map1("proxies", Plain::List{PlainMap{{"name", "a"}, {"port", 1}}}),
         "proxies:\n  - name: \"a\"\n    port: 1\n"},
        {map1("m", Plain::List{Plain::List{1, 2}, 3}), "m:\n  - - 1\n    - 2\n  - 3\n"},
        {map1("s", "one\ntwo"), "s: |-\n  one\n  two\n"},
        {map1("s", "one\ntwo\n"), "s: |\n  one\n  two\n"},
        {map1("s", "one\n\ntwo"), "s: |-\n  one\n\n  two\n"},
        {map1("s", "one\ntwo\n\n"), "s: \"one\\ntwo\\n\\n\"\n"},
        {map1("s", "\none"), "s: \"\\none\"\n"},
        {map1("s", " one\ntwo"), "s: \" one\\ntwo\"\n"},
        {map1("s", "a\tb"), "s: \"a\\tb\"\n"},
        {map1("s", "a\tb\nc"), "s: |-\n  a\tb\n  c\n"},
        {Plain(Plain::List{"x\ny"}), "- |-\n  x\n  y\n"},
        {Plain("x\ny"), "|-\n  x\n  y\n"},
        {Plain("text"), "\"text\"\n"},
        {map1("s", u16({u'a', 0xD800, u'b', 0xDC00})), "s: \"a\uFFFDb\uFFFD\"\n"},
        {map1("s", "🇭🇰"), "s: \"🇭🇰\"\n"},
        {map1("s", "🇭🇰 hk\n🇯🇵 jp"), "s: |-\n  🇭🇰 hk\n  🇯🇵 jp\n"},
        {map1("🇭🇰 hk", 1), "🇭🇰 hk: 1\n"},
        {map1("s", u16({u'a', 0xD800, u'\n', u'b'})), "s: \"a\uFFFD\\nb\"\n"},
        {map1("s", u16({0, 7, 0x1B, 0x85, 0x2028, 0x2029, 1, 0x7F, 0x9F, 0xFEFF, 0xFFFF, u'"', u'\\', 0xA0})),
         "s: \"\\0\\a\\e\\N\\L\\P\\x01\\x7f\\x9f\\ufeff\\uffff\\\"\\\\\u00a0\"\n"},
        {Plain(Plain::List{1.0, std::nan(""), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity(), 1e21, 1.5e-7, 1e20, 0.1, -0.0, nullptr, true}),
         "- 1.0\n- .nan\n- -.inf\n- .inf\n- 1e+21\n- 1.5e-7\n- 100000000000000000000.0\n- 0.1\n- -0.0\n- null\n- "
         "true\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(plainDebugText(c.doc).toStdString());
        EXPECT_EQ(writeYaml(c.doc).toStdString(), std::string(c.yaml));
    }
}

TEST(YamlWriterTest, KeyQuoting)
{
    const char* plain[] = {"port", "mixed-port", "a#b", "x:y", "DOMAIN,x", "ключ", "<x>", "a.b", "..."};
    const char* quoted[] = {"yes", "No", "off", "ON", "null", "~", "y", "=", "1a", "-1", "+.5", ".5", "-x",
                            "a: b", "k:", "", " lead", "tail ", "a #b", "[x]", "{x", "!t", "&a", "*a", "|",
                            ">", "'", "%", "@", "`", "\"", "?", ",", ".inf", "-.Inf", ".NAN", "tab\tkey",
                            "new\nline", "nul\x01"};
    for (const char* key : plain)
        EXPECT_EQ(writeYaml(map1(key, 1)), QString::fromUtf8(key) + ": 1\n") << key;
    for (const char* key : quoted) {
        const QString yaml = writeYaml(map1(key, 1));
        EXPECT_TRUE(yaml.startsWith(u'"')) << key << " -> " << yaml.toStdString();
    }
}

TEST(YamlWriterTest, RoundTripGivesTheSamePlainValue)
{
    for (const Plain& doc : sampleDocuments()) {
        const QString yaml = writeYaml(doc);
        Plain back;
        ASSERT_NO_THROW(back = loadPlainYaml(yaml)) << yaml.toStdString();
        EXPECT_EQ(back, doc) << yaml.toStdString() << "\nread back as " << plainDebugText(back).toStdString();
        EXPECT_EQ(writeYaml(back).toStdString(), yaml.toStdString()); // deterministic
    }
}

TEST(YamlWriterTest, JsonDocumentsWriteLikeTheirPlainForm)
{
    const auto json = nlohmann::ordered_json::parse(R"({"b": 1, "a": [true, null, 2.5, "x"], "big": 18446744073709551615})");
    EXPECT_EQ(writeYaml(json).toStdString(), std::string("b: 1\na:\n  - true\n  - null\n  - 2.5\n  - \"x\"\nbig: 18446744073709552000.0\n"));
    // The JSON path writes the same bytes as the plain path.
    for (const Plain& doc : sampleDocuments())
        EXPECT_EQ(writeYaml(plainToJson(doc)).toStdString(), writeYaml(doc).toStdString());
    EXPECT_EQ(Plain(std::size_t(3)), Plain(3));
    EXPECT_TRUE(Plain(std::uint64_t(UINT64_MAX)).isReal());
    EXPECT_EQ(plainToJson(plainFromJson(json)).dump(), R"({"b":1,"a":[true,null,2.5,"x"],"big":1.8446744073709552e+19})");
}

TEST(YamlWriterTest, RoundTripOfTheCoreExampleConfiguration)
{
    QFile file(QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/core-example-config.yaml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Plain doc = loadPlainYaml(file.readAll());
    ASSERT_TRUE(doc.isMap());
    EXPECT_EQ(doc["mixed-port"], Plain(10801));
    EXPECT_EQ(doc["allow-lan"], Plain(true));
    const QString yaml = writeYaml(doc);
    EXPECT_EQ(loadPlainYaml(yaml), doc);
}
