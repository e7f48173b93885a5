/*
 * Pins down the string helpers by example: addresses, strict UTF-8, share links, file names,
 * digests, data URIs, splitting, and the making of labels that are not yet taken. Most tests are
 * plain calls with fixed results. The MD5 test instead builds long texts from two parameter lists
 * and compares with a digest made in one go. The label and name tests supply the names already in
 * use, since the result depends on them.
 */
#include "util/rule_target.h"
#include "util/string_extension.h"
#include "util/utf8_text.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSet>

using namespace kolven::util;

TEST(StringExtensionTest, WebAddresses)
{
    // The user name holds an @ of its own, so only the last @ may end the user part; the colon
    // then parts name and password.
    const auto mail = webUri(QStringLiteral("https://me@example.com:pw@host.example/path?q=1"));
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->host(), QStringLiteral("host.example"));
    EXPECT_EQ(mail->userName(), QStringLiteral("me@example.com"));
    EXPECT_EQ(mail->password(), QStringLiteral("pw"));

    EXPECT_TRUE(isUrl(QStringLiteral("http://example.com")));
    EXPECT_TRUE(isUrl(QStringLiteral("ftp://files.example/a.txt")));
    // Each of these lacks a scheme or a host, or has a space inside the host. The ftp address
    // above passes, so the scheme need not be http.
    for (const char* text : {"mailto:someone@example.com", "file:///etc/hosts", "http:///no-host", "example.com",
                             "http://exa mple.com", ""})
        EXPECT_FALSE(isUrl(QString::fromLatin1(text))) << text;
}

// Strict reading refuses every malformed form instead of passing replacement characters on.
TEST(StringExtensionTest, StrictUtf8)
{
    // Empty input is valid and gives an empty string, which differs from the missing value
    // returned for malformed bytes.
    EXPECT_EQ(strictUtf8(QByteArray()), QString());
    EXPECT_EQ(strictUtf8(QByteArrayLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(strictUtf8(QByteArrayLiteral("\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80")), QString::fromUtf8("é日😀"));
    for (const QByteArray& bad : {QByteArrayLiteral("\xc3"), QByteArrayLiteral("ab\x80"), QByteArrayLiteral("\xc0\xaf"),
                                  QByteArrayLiteral("\xed\xa0\x80"), QByteArrayLiteral("\xff"),
                                  QByteArrayLiteral("\xf0\x9f\x98")})
        EXPECT_FALSE(strictUtf8(bad)) << bad.toHex().constData();
}

TEST(StringExtensionTest, ShareLinks)
{
    // The scheme is matched without regard to case and may contain a plus sign. The refused texts
    // below have a line break, nothing after the scheme, no scheme, or a scheme that is not one
    // for sharing.
    EXPECT_TRUE(isShareLink(QStringLiteral("VMESS://abc")));
    EXPECT_TRUE(isShareLink(QStringLiteral("hy2+realm://x")));
    EXPECT_FALSE(isShareLink(QStringLiteral("ss://a\nss://b")));
    EXPECT_FALSE(isShareLink(QStringLiteral("ss://")));
    EXPECT_FALSE(isShareLink(QStringLiteral("://abc")));
    EXPECT_FALSE(isShareLink(QStringLiteral("https://example.com")));
}

TEST(StringExtensionTest, NamesAndFlags)
{
    // A leading dot starts the name and not an extension, and only the last extension is cut off.
    EXPECT_EQ(fileStem(QStringLiteral(".bashrc")), QStringLiteral(".bashrc"));
    EXPECT_EQ(fileStem(QStringLiteral("a.tar.gz")), QStringLiteral("a.tar"));
    EXPECT_EQ(fileStem(QStringLiteral("plain")), QStringLiteral("plain"));
    // The query and the closing slash are ignored, so the last path segment that has text is
    // taken.
    EXPECT_EQ(urlFileName(QStringLiteral("https://x.example/dir/sub.yaml/?t=1")), QStringLiteral("sub.yaml"));
    EXPECT_EQ(urlFileName(QStringLiteral("https://x.example")), QString());
    EXPECT_EQ(toMd5(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // Each letter becomes one regional indicator symbol, whatever its case. Anything but two
    // letters comes back unchanged.
    EXPECT_EQ(countryFlagEmoji(QStringLiteral("us")), QStringLiteral("\U0001F1FA\U0001F1F8"));
    EXPECT_EQ(countryFlagEmoji(QStringLiteral("usa")), QStringLiteral("usa"));
    EXPECT_EQ(countryFlagEmoji(QStringLiteral("u1")), QStringLiteral("u1"));
}

namespace {

// before is the number of plain letters ahead of the tail. Each is one UTF-16 unit and one UTF-8
// byte, so the tail starts at the same offset in both forms.
struct SliceEdge {
    const char* name;
    qsizetype before;
    friend void PrintTo(const SliceEdge& c, std::ostream* os) { *os << c.name; }
};

struct EdgeTail {
    const char* name;
    QString text;
    friend void PrintTo(const EdgeTail& c, std::ostream* os) { *os << c.name; }
};

class StringMd5SliceEdge : public ::testing::TestWithParam<std::tuple<SliceEdge, EdgeTail>> { };

} // namespace

// The digest is taken over the UTF-8 form in slices; a long text whose pair of surrogates,
// or a lone one, falls on a slice edge digests as the whole text would.
TEST_P(StringMd5SliceEdge, MatchesTheWholeUtf8Form)
{
    const auto& [edge, tail] = GetParam();
    // With 65535 letters the first half of the pair is unit 65535 and the second is unit 65536, on
    // either side of the 64 * 1024 edge. The characters at the end take three UTF-8 bytes each and
    // carry the text well past it.
    const QString text = QString(edge.before, QLatin1Char('a')) + tail.text + QString(1000, QChar(0x4E2D));
    EXPECT_EQ(toMd5(text), QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex()));
}

INSTANTIATE_TEST_SUITE_P(
    StringExtensionTest, StringMd5SliceEdge,
    ::testing::Combine(::testing::Values(SliceEdge{"one before the first edge", 64 * 1024 - 1},
                                         SliceEdge{"on the first edge", 64 * 1024},
                                         SliceEdge{"one before the third edge", 3 * 64 * 1024 - 1}),
                       ::testing::Values(EdgeTail{"pair", QStringLiteral("\U0001F1FA") + QStringLiteral("é")},
                                         EdgeTail{"lone surrogate", QString(QChar(0xD83C)) + QStringLiteral("x")})),
    [](const ::testing::TestParamInfo<std::tuple<SliceEdge, EdgeTail>>& info) {
        // Both names are needed, since each tail is combined with each edge and test names must
        // not repeat.
        return kolven::case_tables::caseName(std::get<1>(info.param).name) + "_"
            + kolven::case_tables::caseName(std::get<0>(info.param).name);
    });

TEST(StringExtensionTest, DataAndSvg)
{
    // The payload ends at the line break, so "rest" is not decoded. An empty payload, invalid
    // characters or a missing marker give no value instead of empty bytes.
    EXPECT_EQ(getBase64(QStringLiteral("data:text/plain;base64,aGVsbG8=\nrest")), QByteArray("hello"));
    EXPECT_FALSE(getBase64(QStringLiteral("data:text/plain;base64,")));
    EXPECT_FALSE(getBase64(QStringLiteral("data:text/plain;base64,@@@")));
    EXPECT_FALSE(getBase64(QStringLiteral("no payload")));
    // The media type decides for a data URI; the payload here is no SVG text. For a web address it
    // is the extension, without regard to case or query.
    EXPECT_TRUE(isSvg(QStringLiteral("data:image/svg+xml;base64,AAAA")));
    EXPECT_FALSE(isSvg(QStringLiteral("data:image/png;base64,AAAA")));
    EXPECT_TRUE(isSvg(QStringLiteral("https://x.example/Icon.SVG?v=2")));
    EXPECT_FALSE(isSvg(QStringLiteral("https://x.example/icon.png")));
}

TEST(StringExtensionTest, SplittingAndTaking)
{
    // Only one piece has text, so the input comes back whole with its comma. In the next line the
    // blank piece between the separators is dropped.
    EXPECT_EQ(splitByMultipleSeparators(QStringLiteral("a,")), QStringList{QStringLiteral("a,")});
    EXPECT_EQ(splitByMultipleSeparators(QStringLiteral("a, ;b")), (QStringList{"a", "b"}));
    EXPECT_EQ(take(QStringLiteral("abc"), 2), QStringLiteral("ab"));
    EXPECT_EQ(take(QStringLiteral("abc"), 5), QStringLiteral("abc"));
    // Blank and missing candidates are passed over, and the chosen one is trimmed.
    EXPECT_EQ(takeFirstValid(QStringLiteral("  "), {std::nullopt, QStringLiteral(" b ")}), QStringLiteral("b"));
    EXPECT_EQ(takeFirstValid(std::nullopt, {}), QString());
}

TEST(StringExtensionTest, UniqueLabels)
{
    const QSet<QString> taken{"Home", "Work (2)", "Work (3)", QString(64, u'x')};
    const auto isTaken = [&](const QString& l) { return taken.contains(l); };
    EXPECT_EQ(uniqueLabelFor(QStringLiteral("New"), QStringLiteral("Profile"), isTaken), QStringLiteral("New"));
    EXPECT_EQ(uniqueLabelFor(QStringLiteral("  Home "), QStringLiteral("Profile"), isTaken), QStringLiteral("Home(1)"));
    // A number already at the end is counted on in its own style: (2) and (3) are taken, so (4)
    // follows. "Home" has none and gets "(1)" without a space.
    EXPECT_EQ(uniqueLabelFor(QStringLiteral("Work (2)"), {}, isTaken), QStringLiteral("Work (4)"));
    EXPECT_EQ(uniqueLabelFor(QStringLiteral("   "), QStringLiteral("Profile"), isTaken), QStringLiteral("Profile"));
    // The 70 letters are cut to 64, which is taken. The suffix needs 3 units, so 61 letters stay
    // and the result again has 64.
    EXPECT_EQ(uniqueLabelFor(QString(70, u'x'), {}, isTaken), QString(61, u'x') + QStringLiteral("(1)"));

    // 60 letters and a flag fill 64 units; with "(1)" the cut at 61 would split the flag's pair.
    const QString flag = QStringLiteral("\U0001F1FA\U0001F1F8");
    const QString full = QString(60, u'a') + flag;
    const QString cut = uniqueLabelFor(full, {}, [&](const QString& l) { return l == full; });
    EXPECT_EQ(cut, QString(60, u'a') + QStringLiteral("(1)"));
    // A label cut to 64 units keeps no half pair either.
    EXPECT_EQ(uniqueLabelFor(QString(63, u'a') + flag, {}, [](const QString&) { return false; }),
              QString(63, u'a'));
    // Two units would end between the halves of the pair, so the cut moves back to the letter.
    EXPECT_EQ(takeWhole(QStringLiteral("a\U0001F1FA"), 2), QStringLiteral("a"));
}

TEST(StringExtensionTest, RandomSecretAndTargets)
{
    const QString secret = generateRandomSecret(40);
    EXPECT_EQ(secret.size(), 40);
    for (QChar c : secret)
        EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128);
    EXPECT_NE(secret, generateRandomSecret(40));
    EXPECT_EQ(baseTargetNames(),
              (QStringList{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE"}));
    // GLOBAL belongs to the rule targets only, placed after the base ones.
    EXPECT_EQ(ruleTargetNames().last(), QStringLiteral("GLOBAL"));
    EXPECT_TRUE(ruleTargets().contains(QStringLiteral("GLOBAL")));
    EXPECT_FALSE(baseTargets().contains(QStringLiteral("GLOBAL")));
}

TEST(StringExtensionTest, NumberedNamesTakeTheFirstFreeNumberOfEachName)
{
    NumberedNames names(QSet<QString>{QStringLiteral("a-02"), QStringLiteral("b")});
    QStringList taken;
    // The second "a" gets 01; the third skips the reserved 02 and gets 03. That makes a later
    // "a-03" a duplicate, which is numbered as a name of its own, while "a" goes on with 04.
    for (const char* name : {"a", "a", "a", "b", "a-03", "a", "b"})
        taken << names.take(QString::fromLatin1(name));
    EXPECT_EQ(taken, (QStringList{"a", "a-01", "a-03", "b-01", "a-03-01", "a-04", "b-02"}));
    EXPECT_TRUE(names.contains(QStringLiteral("a-02")));

    // Many unnamed proxies of one server: each name is new, numbered in order.
    NumberedNames many;
    QSet<QString> seen;
    // The first call returns the plain name and the others 01 to 31999. Starting the search at 1
    // each time would cost about 512 million lookups.
    for (int i = 0; i < 32000; ++i)
        seen.insert(many.take(QStringLiteral("192.0.2.1")));
    EXPECT_EQ(seen.size(), 32000);
    EXPECT_TRUE(seen.contains(QStringLiteral("192.0.2.1-31999")));
}
