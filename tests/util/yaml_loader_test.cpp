/*
 * Feeds short YAML texts to loadPlainYaml and compares the Plain value, or the YamlLoadError it
 * throws, with what is expected. Two tables drive parameterised suites, one for how a plain scalar
 * gets its type and one for refused input and its position; single tests cover structure, merges,
 * limits and long texts. Accepted input mostly goes in through load as a QString and refused input
 * through errorOf as bytes, so both overloads are exercised.
 */
#include "util/yaml_loader.h"
#include "plain_print.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kolven::util;
using Kind = YamlLoadError::Kind;

namespace {

// Decoding to a QString first turns invalid UTF-8 into replacement characters, so a test for
// broken bytes has to use errorOf, which passes them on unchanged.
Plain load(const char* yaml)
{
    return loadPlainYaml(QString::fromUtf8(yaml));
}

YamlLoadError errorOf(const QByteArray& yaml, const YamlLoadLimits& limits = {})
{
    try {
        (void)loadPlainYaml(yaml, limits);
    } catch (const YamlLoadError& e) {
        return e;
    }
    // Reached when the load succeeds. The kind alone would match a row expecting a syntax error,
    // but position -1, -1 matches no row, so a missing error still fails.
    return YamlLoadError(Kind::syntax, QStringLiteral("no error"), -1, -1);
}

} // namespace

namespace {

// The scalar is the text placed after "v: ". GoogleTest finds the friend PrintTo by argument
// lookup and prints the row's name in place of the object's bytes.
struct ScalarCase {
    const char* name;
    const char* scalar;
    Plain expected;
    friend void PrintTo(const ScalarCase& c, std::ostream* os) { *os << c.name; }
};

class YamlLoaderScalar : public ::testing::TestWithParam<ScalarCase> { };

} // namespace

TEST_P(YamlLoaderScalar, TakesTheCoreSchemaType)
{
    EXPECT_EQ(load((std::string("v: ") + GetParam().scalar).c_str())["v"], GetParam().expected);
}

// Accepted forms stand beside near misses. 0o17 is 1*8+7 = 15 and 0x1F is 16+15 = 31, yet 0123 is
// decimal 123 and -0x1 stays text. 18446744073709551616 is 2^64, too large for int64, so a real is
// expected.
INSTANTIATE_TEST_SUITE_P(YamlLoaderTest, YamlLoaderScalar,
                         ::testing::Values(
        ScalarCase{"tilde null", "~", Plain()},
        ScalarCase{"null", "null", Plain()},
        ScalarCase{"capitalised Null", "Null", Plain()},
        ScalarCase{"empty is null", "", Plain()},
        ScalarCase{"upper-case NULL", "NULL", Plain()},
        ScalarCase{"true", "true", true},
        ScalarCase{"capitalised False", "False", false},
        ScalarCase{"upper-case TRUE", "TRUE", true},
        ScalarCase{"yes stays text", "yes", "yes"},
        ScalarCase{"on stays text", "on", "on"},
        ScalarCase{"y stays text", "y", "y"},
        ScalarCase{"nul stays text", "nul", "nul"},
        ScalarCase{"zero", "0", 0},
        ScalarCase{"negative", "-17", -17},
        ScalarCase{"plus sign", "+5", 5},
        ScalarCase{"leading zero is decimal", "0123", 123},
        ScalarCase{"octal", "0o17", 15},
        ScalarCase{"hexadecimal", "0x1F", 31},
        ScalarCase{"largest int64", "9223372036854775807", std::int64_t(INT64_MAX)},
        ScalarCase{"smallest int64", "-9223372036854775808", std::int64_t(INT64_MIN)},
        ScalarCase{"past int64 is a real", "18446744073709551616", 18446744073709551616.0},
        ScalarCase{"real", "1.5", 1.5},
        ScalarCase{"negative fraction without a leading digit", "-.5", -0.5},
        ScalarCase{"trailing point", "1.", 1.0},
        ScalarCase{"exponent", "1e3", 1000.0},
        ScalarCase{"capital exponent", "2.5E-3", 0.0025},
        ScalarCase{"infinity", ".inf", HUGE_VAL},
        ScalarCase{"negative infinity", "-.Inf", -HUGE_VAL},
        ScalarCase{"upper-case plus infinity", "+.INF", HUGE_VAL},
        ScalarCase{"underscores stay text", "1_000", "1_000"},
        ScalarCase{"binary stays text", "0b101", "0b101"},
        ScalarCase{"negative hexadecimal stays text", "-0x1", "-0x1"},
        ScalarCase{"two points stay text", "1.2.3", "1.2.3"},
        ScalarCase{"exponent alone stays text", "e3", "e3"},
        ScalarCase{"minus word stays text", "-x", "-x"},
        ScalarCase{"plus alone stays text", "+", "+"},
        ScalarCase{"cut exponent stays text", "1e", "1e"},
        ScalarCase{"point alone stays text", ".", "."},
        ScalarCase{"cut octal stays text", "0o", "0o"},
        ScalarCase{"address stays text", "127.0.0.1", "127.0.0.1"},
        ScalarCase{"time stays text", "12:30", "12:30"}),
                         kolven::case_tables::CaseName());

TEST(YamlLoaderTest, NanQuotedScalarsAndTags)
{
    // As a double, NaN is unequal even to itself, so the value is tested with isnan.
    EXPECT_TRUE(std::isnan(load("v: .NaN")["v"].toReal()));
    // Quoted scalars and explicit text tags stay text; number tags convert.
    EXPECT_EQ(load("a: '1'\nb: \"true\"\nc: !!str 2\nd: !!float 3\ne: ! 4\nf: |\n  5\n"),
              Plain(PlainMap{{"a", "1"}, {"b", "true"}, {"c", "2"}, {"d", 3.0}, {"e", "4"}, {"f", "5\n"}}));
}

TEST(YamlLoaderTest, StructureFlowStyleAndKeys)
{
    const Plain doc = load("z: 1\na: [1, {b: c}, []]\nm: {x: 1, y: [2]}\n1: one\ntrue: t\n~: n\n1.5: r\n");
    // Collects the keys in iteration order, so the comparison also checks that document order is
    // kept, z before a.
    const QStringList keys = [&] {
        QStringList out;
        for (const auto& [k, v] : doc.asMap())
            out << k;
        return out;
    }();
    EXPECT_EQ(keys, (QStringList{"z", "a", "m", "1", "true", "null", "1.5"}));
    EXPECT_EQ(doc["a"], Plain(Plain::List{1, PlainMap{{"b", "c"}}, Plain::list()}));
    EXPECT_EQ(doc["m"]["y"], Plain(Plain::List{2}));
    EXPECT_EQ(load(""), Plain());
    EXPECT_EQ(load("# only a comment\n"), Plain());
    EXPECT_EQ(load("- a\n- b"), Plain(Plain::List{"a", "b"}));
    EXPECT_EQ(load("\xEF\xBB\xBFk: v"), Plain(PlainMap{{"k", "v"}})); // a leading byte-order mark is not content
}

TEST(YamlLoaderTest, MergeKeysAndAliases)
{
    const Plain doc = load(R"(
base: &base {type: ss, port: 1, udp: true}
extra: &extra {port: 2, tfo: true, cipher: x}
one:
  name: a
  port: 9
  <<: *base
two:
  <<: [*extra, *base]
  name: b
three:
  <<: 5
  name: c
four:
  "<<": {k: 1}
  !!merge <<: *base
list: &l [1, 2]
again: *l
)");
    EXPECT_EQ(doc["one"], Plain(PlainMap{{"name", "a"}, {"port", 9}, {"type", "ss"}, {"udp", true}}));
    // Among several merge sources the earlier one wins: extra supplies port 2 before base can
    // supply 1, and base adds only type and udp.
    EXPECT_EQ(doc["two"], Plain(PlainMap{{"name", "b"}, {"port", 2}, {"tfo", true}, {"cipher", "x"}, {"type", "ss"},
                                         {"udp", true}}));
    // Merging the number 5 adds nothing and raises no error.
    EXPECT_EQ(doc["three"], Plain(PlainMap{{"name", "c"}}));
    // Only a plain or tagged "<<" merges; a quoted one is an ordinary key.
    EXPECT_EQ(doc["four"], Plain(PlainMap{{"<<", PlainMap{{"k", 1}}}, {"type", "ss"}, {"port", 1}, {"udp", true}}));
    EXPECT_EQ(doc["again"], Plain(Plain::List{1, 2}));
    EXPECT_FALSE(doc["one"].asMap().contains("<<"));
}

namespace {

// The yaml is a QByteArray so that a row can hold bytes that are not UTF-8. Lines and columns
// count from 1; 0, 0 marks an error without a position.
struct BadInput {
    const char* name;
    QByteArray yaml;
    Kind kind;
    int line;
    int column;
    const char* fragment;
    friend void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class YamlLoaderBadInput : public ::testing::TestWithParam<BadInput> { };

TEST_P(YamlLoaderBadInput, GivesAPositionedErrorOfItsKind)
{
    const BadInput& c = GetParam();
    const YamlLoadError e = errorOf(c.yaml);
    EXPECT_EQ(e.kind(), c.kind) << e.what();
    EXPECT_EQ(e.line(), c.line) << e.what();
    EXPECT_EQ(e.column(), c.column) << e.what();
    EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.fragment))) << e.what();
    if (c.line > 0)
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("line %1, column %2: ").arg(c.line).arg(c.column)))
            << e.what();
}

// In "a: &x [*x]" the star is the 8th character, hence column 8. For a duplicate the later key is
// reported, and keys are compared after conversion, so 0x1 clashes with 1. Of 600 opening brackets
// the first 512 are accepted and the 513th fails.
INSTANTIATE_TEST_SUITE_P(
    YamlLoaderTest, YamlLoaderBadInput,
    ::testing::Values(
        BadInput{"unclosed flow list", "a: 1\nb: [1, 2\n", Kind::syntax, 3, 1, "did not find expected ',' or ']'"},
        BadInput{"value under a value", "a: 1\n  b: 2\n", Kind::syntax, 2, 4, "mapping values are not allowed"},
        BadInput{"unclosed quote", "a: \"open\n", Kind::syntax, 2, 1, "found unexpected end of stream"},
        BadInput{"invalid UTF-8", "k: \xff\n", Kind::syntax, 0, 0, "invalid leading UTF-8 octet"},
        BadInput{"duplicate key", "a: 1\nb: 2\na: 3\n", Kind::duplicateKey, 3, 1, "duplicate key \"a\""},
        BadInput{"duplicate key quoted", "m:\n  x: 1\n  'x': 2\n", Kind::duplicateKey, 3, 3, "duplicate key \"x\""},
        BadInput{"duplicate number key", "1: a\n0x1: b\n", Kind::duplicateKey, 2, 1, "duplicate key \"1\""},
        BadInput{"duplicate text and number key", "'1': a\n1: b\n", Kind::duplicateKey, 2, 1, "duplicate key \"1\""},
        BadInput{"duplicate key sharing a prefix", "abcdefgh1: 1\nabcdefgh2: 2\nabcdefgh1: 3\n", Kind::duplicateKey, 3, 1,
                 "duplicate key \"abcdefgh1\""},
        BadInput{"duplicate long key", "m:\n  " + QByteArray(70, 'k') + ": 1\n  x: 2\n  " + QByteArray(70, 'k') + ": 3\n",
                 Kind::duplicateKey, 4, 3, "duplicate key"},
        BadInput{"unknown alias", "a: *nope\n", Kind::undefinedAlias, 1, 4, "unknown alias *nope"},
        BadInput{"alias inside its own anchor", "a: &x [*x]\n", Kind::undefinedAlias, 1, 8, "unknown alias *x"},
        BadInput{"complex key", "? [a]\n: b\n", Kind::complexKey, 1, 3, "cannot be a key"},
        BadInput{"two documents", "a: 1\n---\nb: 2\n", Kind::multipleDocuments, 2, 1, "single document"},
        BadInput{"600 levels deep", QByteArray(600, '['), Kind::tooDeep, 1, 513, "nesting deeper than 512 levels"}),
    kolven::case_tables::CaseName());

TEST(YamlLoaderTest, AliasExpansionIsBounded)
{
    // Each level doubles the nodes: 2^30 leaves when fully expanded.
    QByteArray bomb = "l0: &l0 [x, x]\n";
    for (int i = 1; i <= 30; ++i)
        bomb += QStringLiteral("l%1: &l%1 [*l%2, *l%2]\n").arg(i).arg(i - 1).toUtf8();
    const YamlLoadError e = errorOf(bomb);
    EXPECT_EQ(e.kind(), Kind::aliasBudget) << e.what();
    EXPECT_GT(e.line(), 10);

    // Aliases that stack nesting beyond the limit are refused too.
    const YamlLoadError deep = errorOf("a: &a [[[[1]]]]\nb: [[*a]]\n", YamlLoadLimits{5, 1000, 1});
    EXPECT_EQ(deep.kind(), Kind::tooDeep) << deep.what();

    // A document within both limits loads.
    EXPECT_NO_THROW((void)loadPlainYaml(QByteArray("a: &a [[1]]\nb: [*a, *a]\n"), YamlLoadLimits{4, 10, 1}));
}

TEST(YamlLoaderTest, TextsComeBackAsTheyWereWritten)
{
    // Keys that look alike to the key cache, texts inline and in their own buffer, a byte-order
    // mark inside a text, and a copy of a long text that outlives the document it came from.
    const QString longText = QString(60, u'x') + QStringLiteral("香港 🇭🇰");
    const Plain doc = load(("abcdefgh1: a\nabcdefgh2: b\nshort: \"\\ufeffhi\"\nlong: \"" + longText.toStdString()
                            + "\"\nitems: [\"" + longText.toStdString() + "\", ok]\n")
                               .c_str());
    EXPECT_EQ(doc["abcdefgh1"], Plain("a"));
    EXPECT_EQ(doc["abcdefgh2"], Plain("b"));
    EXPECT_EQ(doc["short"].asString(), QChar(0xFEFF) + QStringLiteral("hi"));
    EXPECT_EQ(doc["long"].asString(), longText);
    // Declared outside the block so that the document is destroyed before the copy is read; a copy
    // still pointing into its storage would show here.
    Plain copy;
    {
        const Plain again = load(("v: [\"" + longText.toStdString() + "\"]").c_str());
        copy = again["v"].asList().front();
    }
    EXPECT_EQ(copy.asString(), longText);
    EXPECT_EQ(doc["items"].asList().front(), copy);
}

TEST(YamlLoaderTest, LongUtf16TextsReadAsTheirUtf8)
{
    // The text goes to the parser in pieces; a surrogate pair on a piece boundary stays whole.
    for (const int pad : {16384 - 6, 16384 - 7, 40000}) {
        SCOPED_TRACE(pad);
        // Four units, k: and the quote, come before the value. With pad 16378 the flag starts at
        // index 16382 and its two pairs meet exactly at 16384. With pad 16377 it starts at 16381,
        // so the second pair takes 16383 and 16384 and is split by a boundary there.
        const QString value = QString(pad, u'a') + QStringLiteral("🇭🇰") + QString(20000, u'b');
        const QString text = QStringLiteral("k: \"") + value + QStringLiteral("\"\n");
        EXPECT_EQ(loadPlainYaml(text)["k"].asString(), value);
        EXPECT_EQ(loadPlainYaml(text), loadPlainYaml(text.toUtf8()));
    }
}
