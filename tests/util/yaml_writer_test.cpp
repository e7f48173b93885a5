/*
 * Checks the YAML writer in three ways: against exact expected text, by loading its output again
 * with loadPlainYaml, and by having PyYAML read it in a python3 child process. sampleDocuments
 * supplies the values shared by the round-trip, JSON and UTF-8 checks. For the PyYAML checks,
 * typed turns the source value into the same tagged JSON that the Python script prints, so a value
 * read with the wrong type shows as a difference. Those tests need python3 with its yaml module,
 * and one other test needs the fixture directory.
 */
#include "util/yaml_loader.h"
#include "util/yaml_writer.h"
#include "plain_print.h"
#include "support/case_names.h"
#include "support/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace kolven::util;

namespace {

// The key goes in through insert and so counts as text: map1("1", x) is written with a quoted key,
// unlike one added with insertScalarKey. Calls nest to build deeper documents.
Plain map1(const char* key, Plain value)
{
    PlainMap m;
    m.insert(QString::fromUtf8(key), std::move(value));
    return Plain(std::move(m));
}

// Works unit by unit so that a text can hold a NUL, which would end a C string, or a lone
// surrogate, which has no valid UTF-8 form.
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
    // The values are all different, so a key that reads back as another key's text, or that
    // swallows its neighbour, changes the result.
    PlainMap keys{{"yes", 1},  {"No", 2},     {"off", 3},   {"null", 4},   {"~", 5},    {"1a", 6},  {"-x", 7},
                  {"a: b", 8}, {"k:", 9},     {"", 10},     {"+1", 11},    {".5", 12},  {"=", 13},  {"a #b", 14},
                  {" lead", 15}, {"tail ", 16}, {"tab\tkey", 17}, {"port", 18}, {"a#b", 19}, {"x:y", 20},
                  {".inf", 21}, {"-.INF", 22}, {".NaN", 23}, {"[x]", 24}, {"<x>", 25}, {"ключ", 26},
                  {"line\nbreak", 27}, {"nul\u0001", 28}, {"quote\"", 29}, {"back\\slash", 30}, {"...", 31}, {"<<x", 32}, {"it's", 33}, {"🇭🇰 香港", 34}};
    // Surrogates appear here only in whole pairs. The writer replaces a lone one with U+FFFD, so
    // such a text could not come back equal; the layout table covers that case.
    Plain::List texts{
        "x", "", " ", "two\nlines", "two\nlines\n", "ends\n\n", "\nstarts", " blank\nfirst", "\tx\ny", "a\tb",
        "tab\tin\nblock", "q\"uote", "back\\slash", "yes", "null", "123", "1.5", "- dash", "#hash", "a: b",
        u16({0, 7, 8, 9, 10, 11, 12, 13, 27, 0x85, 0x2028, 0x2029, 1, 31, 127, 159, 0xA0}),
        u16({0xFEFF, 0xFFFE, 0xFFFF}), u16({0xD83C, 0xDDED, 0xD83C, 0xDDF0}), "a\nb\r\nc", "line\n  indented\n\nlast",
        "trailing spaces  \nnext", "multi\n\n\nblank\nlines\n", "---\n...\n", "ünïcode\n✓", "a\n  ", "a\n \nb", "a\n\t", "x\n#y\n- z\n", "🇭🇰 hk\n🇯🇵 jp\n"};
    // Holds the ends of the int64 range, the smallest and the largest finite double, and negative
    // zero. Because of the NaN, the round-trip comparison also relies on Plain treating two NaNs
    // as equal.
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
    // The lists are also documents in their own right, and below each text and number becomes one
    // too, because a value at the top level is laid out without a key or dash in front of it.
    std::vector<Plain> docs{Plain(doc), Plain(texts), Plain(numbers), Plain(nested)};
    for (const Plain& t : texts)
        docs.push_back(t);
    for (const Plain& n : numbers)
        docs.push_back(n);
    docs.insert(docs.end(), {Plain(), Plain(true), Plain::map(), Plain::list(), Plain(Plain::List{Plain::List{}})});
    return docs;
}

} // namespace

namespace {

// The yaml member is the complete expected output, compared byte for byte, including the final
// line feed.
struct LayoutCase {
    const char* name;
    Plain doc;
    const char* yaml;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class YamlWriterLayout : public ::testing::TestWithParam<LayoutCase> { };

} // namespace

TEST_P(YamlWriterLayout, WritesTheDocument)
{
    EXPECT_EQ(writeYaml(GetParam().doc).toStdString(), std::string(GetParam().yaml)) << plainDebugText(GetParam().doc).toStdString();
}

// A text with an inner line feed becomes a literal block: "|-" when it has no final line feed, "|"
// when it has exactly one. More than one at the end, or a leading line feed or blank, leads to a
// quoted text instead. A tab may stay in a block but is escaped in quotes. Reals keep a point in
// the mantissa, so 1e21 is written 1.0e+21 and 1e20 is written out in full with ".0".
INSTANTIATE_TEST_SUITE_P(YamlWriterTest, YamlWriterLayout,
                         ::testing::Values(
        LayoutCase{"quoted text value", map1("a", "x"), "a: \"x\"\n"},
        LayoutCase{"empty map", Plain::map(), "{}\n"},
        LayoutCase{"empty list value", map1("rules", Plain::list()), "rules: []\n"},
        LayoutCase{"number value", map1("port", 7890), "port: 7890\n"},
        LayoutCase{"list of maps", Plain(Plain::List{PlainMap{{"name", "a"}, {"type", "ss"}}, PlainMap{{"name", "b"}}}),
           "- name: \"a\"\n  type: \"ss\"\n- name: \"b\"\n"},
        LayoutCase{"list of maps under a key", map1("proxies", Plain::List{PlainMap{{"name", "a"}, {"port", 1}}}),
           "proxies:\n  - name: \"a\"\n    port: 1\n"},
        LayoutCase{"nested lists", map1("m", Plain::List{Plain::List{1, 2}, 3}), "m:\n  - - 1\n    - 2\n  - 3\n"},
        LayoutCase{"two lines as a stripped block", map1("s", "one\ntwo"), "s: |-\n  one\n  two\n"},
        LayoutCase{"trailing line feed kept in a block", map1("s", "one\ntwo\n"), "s: |\n  one\n  two\n"},
        LayoutCase{"empty line inside a block", map1("s", "one\n\ntwo"), "s: |-\n  one\n\n  two\n"},
        LayoutCase{"several trailing line feeds quoted", map1("s", "one\ntwo\n\n"), "s: \"one\\ntwo\\n\\n\"\n"},
        LayoutCase{"leading line feed quoted", map1("s", "\none"), "s: \"\\none\"\n"},
        LayoutCase{"leading blank quoted", map1("s", " one\ntwo"), "s: \" one\\ntwo\"\n"},
        LayoutCase{"tab quoted", map1("s", "a\tb"), "s: \"a\\tb\"\n"},
        LayoutCase{"tab inside a block", map1("s", "a\tb\nc"), "s: |-\n  a\tb\n  c\n"},
        LayoutCase{"merge key quoted", map1("<<", map1("a", 1)), "\"<<\":\n  a: 1\n"},
        LayoutCase{"block in a list", Plain(Plain::List{"x\ny"}), "- |-\n  x\n  y\n"},
        LayoutCase{"top-level block", Plain("x\ny"), "|-\n  x\n  y\n"},
        LayoutCase{"top-level text", Plain("text"), "\"text\"\n"},
        LayoutCase{"lone surrogates replaced", map1("s", u16({u'a', 0xD800, u'b', 0xDC00})), "s: \"a\uFFFDb\uFFFD\"\n"},
        LayoutCase{"flag emoji", map1("s", "🇭🇰"), "s: \"🇭🇰\"\n"},
        LayoutCase{"flag emojis in a block", map1("s", "🇭🇰 hk\n🇯🇵 jp"), "s: |-\n  🇭🇰 hk\n  🇯🇵 jp\n"},
        LayoutCase{"flag emoji in a key", map1("🇭🇰 hk", 1), "🇭🇰 hk: 1\n"},
        LayoutCase{"lone surrogate before a line feed", map1("s", u16({u'a', 0xD800, u'\n', u'b'})), "s: \"a\uFFFD\\nb\"\n"},
        LayoutCase{"control and special characters escaped", map1("s", u16({0, 7, 0x1B, 0x85, 0x2028, 0x2029, 1, 0x7F, 0x9F, 0xFEFF, 0xFFFF, u'"', u'\\', 0xA0})),
           "s: \"\\0\\a\\e\\N\\L\\P\\x01\\x7f\\x9f\\ufeff\\uffff\\\"\\\\\u00a0\"\n"},
        LayoutCase{"reals and special numbers", Plain(Plain::List{1.0, std::nan(""), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity(), 1e21, 1.5e-7, 1e20, 0.1, -0.0, nullptr, true}),
           "- 1.0\n- .nan\n- -.inf\n- .inf\n- 1.0e+21\n- 1.5e-7\n- 100000000000000000000.0\n- 0.1\n- -0.0\n- null\n- "
           "true\n"},
        LayoutCase{"extreme reals", Plain(Plain::List{5e-324, -2e22, 1.7976931348623157e308}), "- 5.0e-324\n- -2.0e+22\n- 1.7976931348623157e+308\n"}),
                         kolven::case_tables::CaseName());

TEST(YamlWriterTest, KeyQuoting)
{
    const char* plain[] = {"port", "mixed-port", "a#b", "x:y", "DOMAIN,x", "ключ", "<x>", "a.b", "+.google.com", "..x"};
    // Several entries differ only slightly from plain ones above: "..x" stays plain but "...x" is
    // quoted, and "+.google.com" stays plain but "+." and "+.5" are quoted.
    const char* quoted[] = {"yes", "No", "off", "ON", "null", "~", "y", "=", "1a", "-1", "+.5", ".5", "-x",
                            "a: b", "k:", "", " lead", "tail ", "a #b", "[x]", "{x", "!t", "&a", "*a", "|",
                            ">", "'", "%", "@", "`", "\"", "?", ",", ".inf", "-.Inf", ".NAN", "tab\tkey",
                            "new\nline", "nul\x01", "<<", "...", ".", "+.", ".e+1", "._1", "+inf",
                            "+Infinity", "... x", "...x", "--- x"};
    for (const char* key : plain)
        EXPECT_EQ(writeYaml(map1(key, 1)), QString::fromUtf8(key) + ": 1\n") << key;
    for (const char* key : quoted) {
        // Only the opening quote is checked, since some of these keys, such as the one with a tab,
        // are also escaped and do not appear literally.
        const QString yaml = writeYaml(map1(key, 1));
        EXPECT_TRUE(yaml.startsWith(u'"')) << key << " -> " << yaml.toStdString();
    }
}

// A top-level key written plain at the start of a line must not read as a document marker, and a
// key that differs from another only by a leading byte-order mark stays a key of its own.
TEST(YamlWriterTest, TopLevelKeysReadBackAsTheSameDocument)
{
    // The literal is split after \xbf because a hexadecimal escape takes in every hex digit that
    // follows, and the letter a is one.
    const auto json = nlohmann::ordered_json::parse(
        "{\"a\": 1, \"\xef\xbb\xbf" "a\": 2, \"... end\": 3, \"--- next\": 4, \"...\": 5, \"b\": 6}");
    const Plain doc = plainFromJson(json);
    ASSERT_EQ(doc.asMap().size(), 6u);
    EXPECT_TRUE(doc.asMap().contains(QStringLiteral("\uFEFFa")));
    const QString yaml = writeYaml(doc);
    Plain back;
    // The result is declared before the macro because ASSERT_NO_THROW runs its statement in a
    // block of its own. The fatal form stops the test before an unset value is compared.
    ASSERT_NO_THROW(back = loadPlainYaml(yaml)) << yaml.toStdString();
    EXPECT_EQ(back, doc) << yaml.toStdString();
    // Comparing the dumps covers the order of the keys as well as their values, since ordered_json
    // keeps insertion order.
    EXPECT_EQ(plainToJson(back).dump(), json.dump());
}

TEST(YamlWriterTest, RoundTripGivesTheSamePlainValue)
{
    for (const Plain& doc : sampleDocuments()) {
        const QString yaml = writeYaml(doc);
        Plain back;
        ASSERT_NO_THROW(back = loadPlainYaml(yaml)) << yaml.toStdString();
        EXPECT_EQ(back, doc) << yaml.toStdString() << "\nread back as " << plainDebugText(back).toStdString();
        // Writing the loaded value once more must give the same text, so loading loses nothing
        // that the writer depends on.
        EXPECT_EQ(writeYaml(back).toStdString(), yaml.toStdString()); // deterministic
    }
}

TEST(YamlWriterTest, JsonDocumentsWriteLikeTheirPlainForm)
{
    const auto json = nlohmann::ordered_json::parse(R"({"b": 1, "a": [true, null, 2.5, "x"], "big": 18446744073709551615})");
    // The number 18446744073709551615 is above the int64 maximum, so it is written as a real. As a
    // double it becomes 2^64, whose shortest exact-reading digits are 18446744073709552, filled up
    // with zeros and ".0".
    EXPECT_EQ(writeYaml(json).toStdString(), std::string("b: 1\na:\n  - true\n  - null\n  - 2.5\n  - \"x\"\nbig: 18446744073709552000.0\n"));
    // The JSON path writes the same bytes as the plain path.
    for (const Plain& doc : sampleDocuments())
        EXPECT_EQ(writeYaml(plainToJson(doc)).toStdString(), writeYaml(doc).toStdString());
    EXPECT_EQ(Plain(std::size_t(3)), Plain(3));
    // An unsigned value above the int64 maximum turns into a real, while a small one such as 3
    // above equals the ordinary integer.
    EXPECT_TRUE(Plain(std::uint64_t(UINT64_MAX)).isReal());
    EXPECT_EQ(plainToJson(plainFromJson(json)).dump(), R"({"b":1,"a":[true,null,2.5,"x"],"big":1.8446744073709552e+19})");
}

// The conversion that takes the tree apart gives the same JSON and leaves the tree null; two keys
// with lone surrogates that meet in UTF-8 are one key with the later value, as before.
TEST(YamlWriterTest, TheConsumingJsonConversionGivesTheSameTree)
{
    for (const Plain& doc : sampleDocuments()) {
        // The conversion empties its argument, so it works on a copy and doc stays whole for the
        // comparison.
        Plain taken = doc;
        EXPECT_EQ(plainToJson(std::move(taken)).dump(), plainToJson(doc).dump()) << plainDebugText(doc).toStdString();
        EXPECT_TRUE(taken.isNull());
    }
    // The two keys differ in UTF-16 but both become U+FFFD in UTF-8, so three entries shrink to
    // two in JSON. The temporary Plain(doc) below selects the consuming overload, which must
    // settle the clash the same way.
    PlainMap lone;
    lone.insert(QString(QChar(0xD800)), Plain(1));
    lone.insert(QString(QChar(0xDC00)), Plain(2));
    lone.insert(QStringLiteral("z"), Plain(3));
    const Plain doc{lone};
    EXPECT_EQ(plainToJson(doc).size(), 2u);
    EXPECT_EQ(plainToJson(Plain(doc)).dump(), plainToJson(doc).dump());
}

TEST(YamlWriterTest, RoundTripOfTheCoreExampleConfiguration)
{
    QFile file(QStringLiteral(KOLVEN_FIXTURES_DIR "/core-config.yaml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Plain doc = loadPlainYaml(file.readAll());
    ASSERT_TRUE(doc.isMap());
    // Two known entries are checked first, so that a load that dropped or mistyped them cannot
    // pass just because the round trip repeats the loss.
    EXPECT_EQ(doc["mixed-port"], Plain(10801));
    EXPECT_EQ(doc["allow-lan"], Plain(true));
    const QString yaml = writeYaml(doc);
    EXPECT_EQ(loadPlainYaml(yaml), doc);
}

namespace {

// The lengths lie around the limit of 1024 for a key written on one line with its colon. The key
// of 1020 letters plus ": " has 1022 characters and two quotes, 1024 in all; one more letter makes
// 1025. Insertion order matters, since the test below looks up lines by index.
Plain longKeysDocument()
{
    PlainMap doc;
    doc.insert(QString(1100, u'k'), 1);                          // plain, too long
    doc.insert(QString(600, u'\n') + QStringLiteral("x"), "v");  // 601 characters, 1200 escaped
    doc.insert(QString(1020, u'q') + QStringLiteral(": "), 2);    // quoted: 1024 written, still implicit
    doc.insert(QString(1021, u'q') + QStringLiteral(": "), 3);    // quoted: 1025 written
    doc.insert(QString(400, QChar(0x9999)), 4);                   // 400 characters, 1200 UTF-8 bytes
    doc.insert(QStringLiteral("list"), Plain::List{PlainMap{{QString(1100, u'i'), PlainMap{{"a", 1}, {"b", Plain::List{1}}}},
                                                            {"after", true}}});
    return Plain(std::move(doc));
}

// PyYAML (a YAML 1.1 reader independent of libyaml) reads the text; every value comes back in a
// typed form, so that "1e+21" read as text or "<<" read as a merge shows.
QJsonValue pyYamlRead(const QString& yaml)
{
    // Booleans are tested before integers because bool is a subclass of int in Python. Integers
    // travel as text and floats as the decimal form of their 64 bits, so JSON number precision
    // plays no part and -0.0 differs from 0.0. Maps become lists of pairs, which allows keys that
    // are not text and keeps their order. Types outside the list, such as dates, show up as
    // "other".
    static const char* const script = R"(
import json, math, struct, sys, yaml
def canon(x):
    if isinstance(x, dict):
        return {'map': [[canon(k), canon(v)] for k, v in x.items()]}
    if isinstance(x, list):
        return {'list': [canon(i) for i in x]}
    if isinstance(x, bool):
        return {'bool': x}
    if x is None:
        return {'null': None}
    if isinstance(x, int):
        return {'int': str(x)}
    if isinstance(x, float):
        return {'float': 'nan' if math.isnan(x) else str(struct.unpack('<q', struct.pack('<d', x))[0])}
    if isinstance(x, str):
        return {'str': x}
    return {'other': repr(x)}
json.dump(canon(yaml.load(sys.stdin.buffer.read().decode('utf-8'), Loader=yaml.SafeLoader)), sys.stdout)
)";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    // Failures come back as a JSON string. That can never equal the object built by typed, so the
    // comparison fails and prints the reason.
    if (!python.waitForStarted())
        return QJsonValue(QStringLiteral("python3 did not start"));
    python.write(yaml.toUtf8());
    // The script reads its input to the end, so it would go on waiting if the channel stayed open.
    python.closeWriteChannel();
    python.waitForFinished(60000);
    if (python.exitCode() != 0)
        return QJsonValue(QString::fromUtf8(python.readAllStandardError()));
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Declared ahead because typed and typedKey call each other.
QJsonValue typed(const Plain& value);

// A map stores its keys as text and marks those that were inserted as scalars. An unmarked "443"
// becomes {"str": "443"}, while a marked 8080 is loaded again as YAML and becomes {"int": "8080"}.
QJsonValue typedKey(const PlainMap& map, const QString& key)
{
    if (!map.isScalarKey(key))
        return QJsonObject{{"str", key}};
    return typed(loadPlainYaml(key)); // a scalar key is kept in its written form
}

// Must stay in step with canon in the Python script: the same tag names and the same encoding of
// each type. The map {"a": 1} gives {"map": [[{"str": "a"}, {"int": "1"}]]}.
QJsonValue typed(const Plain& value)
{
    switch (value.type()) {
    case Plain::Type::null: return QJsonObject{{"null", QJsonValue()}};
    case Plain::Type::boolean: return QJsonObject{{"bool", value.toBool()}};
    case Plain::Type::integer: return QJsonObject{{"int", QString::number(value.toInt())}};
    case Plain::Type::real:
        // The cast gives the bits as a signed 64-bit number, matching the "<d" to "<q" conversion
        // in the script. NaN gets a fixed word because its bit pattern can vary.
        return QJsonObject{{"float", std::isnan(value.toReal()) ? QStringLiteral("nan")
                                                                : QString::number(std::bit_cast<qint64>(value.toReal()))}};
    case Plain::Type::string: return QJsonObject{{"str", value.asString()}};
    case Plain::Type::list: {
        QJsonArray items;
        for (const Plain& item : value.asList())
            items.append(typed(item));
        return QJsonObject{{"list", items}};
    }
    case Plain::Type::map: {
        QJsonArray entries;
        for (const auto& [key, item] : value.asMap())
            entries.append(QJsonArray{typedKey(value.asMap(), key), typed(item)});
        return QJsonObject{{"map", entries}};
    }
    }
    return {};
}

} // namespace

TEST(YamlWriterTest, NullBooleanAndNumberKeysAreWrittenPlain)
{
    PlainMap doc;
    doc.insertScalarKey(8080, "a");
    doc.insertScalarKey(true, "b");
    doc.insertScalarKey(nullptr, "c");
    doc.insertScalarKey(1.5, "d");
    doc.insertScalarKey(1e21, "e");
    doc.insertScalarKey(QStringLiteral("443"), "f"); // a text key stays text
    EXPECT_EQ(writeYaml(Plain(doc)).toStdString(),
              "8080: \"a\"\ntrue: \"b\"\nnull: \"c\"\n1.5: \"d\"\n1.0e+21: \"e\"\n\"443\": \"f\"\n");
    // Inserting the same key text replaces the value and clears the scalar mark, so the key is now
    // quoted, but it keeps its first place in the map.
    doc.insert(QStringLiteral("8080"), "g"); // put again as text
    EXPECT_TRUE(writeYaml(Plain(doc)).startsWith(QStringLiteral("\"8080\": \"g\"\n")));
}

TEST(YamlWriterTest, KeysTooLongForTheImplicitFormAreWrittenExplicitly)
{
    const Plain doc = longKeysDocument();
    const QString yaml = writeYaml(doc);
    // Splitting at line feeds gives reliable indexes because the 600 line feeds in the second key
    // are written as escapes. An explicit key takes two lines, "? " with the key and ": " with the
    // value.
    const QStringList lines = yaml.split(u'\n');
    EXPECT_EQ(lines[0], QStringLiteral("? ") + QString(1100, u'k'));
    EXPECT_EQ(lines[1], QStringLiteral(": 1"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("? \"\\n\\n")));
    EXPECT_EQ(lines[3], QStringLiteral(": \"v\""));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("\"qq"))) << "1024 written characters stay implicit";
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("? \"qq")));
    // This is the key of 400 characters; it goes explicit because its 1200 UTF-8 bytes are
    // counted, not its characters.
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("? ")));
    // Inside a list item the colon lines up with the question mark, and a map as value starts on
    // the next line, two columns further in.
    EXPECT_TRUE(yaml.contains(QStringLiteral("list:\n  - ? ") + QString(1100, u'i') + QStringLiteral("\n    :\n      a: 1\n")));
    EXPECT_EQ(loadPlainYaml(yaml), doc);
    EXPECT_EQ(pyYamlRead(yaml), typed(doc));

    // A flow entry without a value, as the loader accepts it, is written back readable.
    const Plain flow = loadPlainYaml(QStringLiteral("{") + QString(1100, u'f') + QStringLiteral("}"));
    EXPECT_EQ(loadPlainYaml(writeYaml(flow)), flow);
}

// Key and value forms that YAML 1.1 and 1.2 readers resolve apart are written so that both read
// what was meant: the merge key and 1.1 booleans, nulls and numbers as quoted texts, reals with
// a point in the mantissa.
TEST(YamlWriterTest, Yaml11ReadersReadTheDocumentThatWasMeant)
{
    PlainMap keys;
    int n = 0;
    for (const char* key : {"<<", "yes", "No", "on", "OFF", "y", "n", "~", "null", "", "=", "1_000", "0x1F", "0o17", "0b101",
                            "017", "1:30", "190:20:30", "1e3", "1.5", ".5", "+1", "-1", ".inf", "-.Inf", ".NaN",
                            "2001-12-14", "2001-12-14t21:59:43.10-05:00", "<<x", "port", "a b", "x:y"})
        keys.insert(QString::fromUtf8(key), n++);
    // Real scalar keys join the look-alike texts in one map, so PyYAML has to tell the number 7890
    // from quoted texts such as "0x1F".
    keys.insertScalarKey(7890, "int");
    keys.insertScalarKey(false, "bool");
    keys.insertScalarKey(nullptr, "null");
    keys.insertScalarKey(2.5, "real");
    Plain::List values{1e21, -2e22, 5e-324, 1.5e-7, 1e-7, 0.1, 1.0, -0.0, std::nan(""), std::numeric_limits<double>::infinity(),
                       std::int64_t(INT64_MIN), 0, true, false, nullptr, "<<", "yes", "~", "1e3", "0x1F", "1:30", "2001-12-14",
                       "=", "two\nlines", "a\u0085b\u2028c"};
    // If the top-level "<<" were written plain, a reader would merge its map and an entry named
    // merged would appear at the top level.
    PlainMap doc{{"keys", Plain(keys)}, {"values", Plain(values)}, {"<<", map1("merged", 1)}};
    const QString yaml = writeYaml(Plain(doc));
    EXPECT_EQ(pyYamlRead(yaml), typed(Plain(doc))) << yaml.toStdString();

    PlainMap textKeys = doc;
    EXPECT_EQ(loadPlainYaml(yaml), Plain(textKeys)) << "the loader reads scalar keys as their text";
    EXPECT_TRUE(loadPlainYaml(yaml).asMap().contains(QStringLiteral("<<")));
    EXPECT_FALSE(loadPlainYaml(yaml).asMap().contains(QStringLiteral("merged")));
}

// Texts whose plain form some YAML 1.1 or 1.2 reader takes for a merge, boolean, null, number or
// timestamp: as a key and as a value each is written quoted and read back as the same text.
TEST(YamlWriterTest, TextsReadersWouldTypeAreQuotedAndReadBackAsText)
{
    const char* risky[] = {"<<", "y", "Y", "yes", "No", "on", "OFF", "True", "FALSE", "~", "null", "Null", "NULL", "",
                           "0x1F", "0o17", "0b101", "017", "1_000", "1:20", "190:20:30.15", ".5", "+.5", "1.", "1e3",
                           "+.inf", "-.Inf", ".NaN", ".", "...", ".e+1", "._1", "+inf", "+Infinity", "2001-12-14",
                           "2001-12-14t21:59:43.10-05:00", "="};
    PlainMap all;
    for (const char* text : risky) {
        SCOPED_TRACE(text);
        const QString t = QString::fromUtf8(text);
        const QString written = writeYaml(map1(text, Plain(t)));
        // The exact text can be spelled out because none of these strings needs an escape; yes
        // gives "yes": "yes" with both sides quoted.
        EXPECT_EQ(written, u'"' + t + QStringLiteral("\": \"") + t + QStringLiteral("\"\n"));
        const Plain back = loadPlainYaml(written);
        ASSERT_TRUE(back.isMap());
        EXPECT_EQ(back.asMap().size(), 1u);
        EXPECT_EQ(back[t], Plain(t));
        // All texts are gathered into one document so that a single Python process checks them
        // together.
        all.insert(t, Plain(t));
    }
    // A 1.1 reader of its own reads them as texts too.
    EXPECT_EQ(pyYamlRead(writeYaml(Plain(all))), typed(Plain(all)));
}

// The writer never writes a merge: a merge read in is written out applied, and reads back the same.
TEST(YamlWriterTest, MergesReadInAreWrittenApplied)
{
    const Plain doc = loadPlainYaml(QStringLiteral("base: &b {a: 1, b: 2}\nuse:\n  <<: *b\n  b: 3\n"));
    const QString yaml = writeYaml(doc);
    EXPECT_FALSE(yaml.contains(QStringLiteral("<<"))) << yaml.toStdString();
    // The map's own b: 3 wins over the merged 2 although it stands after the merge, and a: 1 comes
    // from base.
    EXPECT_EQ(doc["use"], Plain(PlainMap{{"b", 3}, {"a", 1}}));
    EXPECT_EQ(loadPlainYaml(yaml), doc);
}

// The UTF-8 writer gives the bytes of the UTF-16 text: surrogate pairs, a lone surrogate, keys
// long enough for the explicit form, and the JSON path alike.
TEST(YamlWriterTest, Utf8OutputIsTheUtf8OfTheText)
{
    std::vector<Plain> docs = sampleDocuments();
    docs.push_back(longKeysDocument());
    // 400 three-byte characters: 400 written characters but 1200 bytes, so the key goes explicit.
    docs.push_back(map1("x", Plain(PlainMap{{QString(400, QChar(0x9999)), 1}, {u16({0xD800, u'a'}), u16({u'b', 0xDC00})}})));
    for (const Plain& doc : docs) {
        // The UTF-16 result converted by Qt is the reference; writeYamlUtf8 has to reach the same
        // bytes directly.
        const QByteArray expected = writeYaml(doc).toUtf8();
        EXPECT_EQ(writeYamlUtf8(doc).toStdString(), expected.toStdString());
        const auto json = plainToJson(doc);
        EXPECT_EQ(writeYamlUtf8(json).toStdString(), writeYaml(json).toUtf8().toStdString());
    }
}
