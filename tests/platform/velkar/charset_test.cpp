/*
 * Runs a table of encoded byte strings through transcodeCharsetNow, which returns UTF-8 or no
 * value, and compares the decoded text. Strict mode rejects malformed input as a whole, while
 * lossy mode keeps what decodes and marks the broken part. One further test runs the asynchronous
 * transcodeCharset.
 */
#include "platform/velkar/charset.h"
#include "velkar_test_init.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kolven::velkar;

namespace {

struct CharsetCase {
    const char* label;
    QByteArray bytes;
    bool lossy;
    // No value means that transcoding must fail. That differs from an empty string, which is the
    // proper result for empty input.
    std::optional<QString> expected;
    // "Shift_JIS strict 93fa967b8c": the label, the mode and the bytes.
    std::string name() const
    {
        // The mode and the hex bytes tell apart cases that share a label.
        return std::string(label) + (lossy ? " lossy " : " strict ") + bytes.toHex().toStdString();
    }
    friend void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name(); }
};

const QString kReplacementChar(QChar(0xFFFD));

// Labels appear in mixed case because matching must ignore it. In the Shift_JIS bytes 93 fa 96 7b
// 8c, two pairs are complete and 8c is a lead byte without its trail: strict gives nothing, lossy
// gives two characters and one U+FFFD. QByteArray reads these literals up to the first NUL, so a
// case containing a zero byte would need an explicit length.
const CharsetCase kCharsetCases[] = {
    // Shift_JIS "日本語"
    {"Shift_JIS", QByteArray("\x93\xfa\x96\x7b\x8c\xea"), false, QString::fromUtf8("日本語")},
    {"shift_jis", QByteArray("\x93\xfa\x96\x7b\x8c"), false, std::nullopt},                     // cut inside a character
    {"Shift_JIS", QByteArray("\x93\xfa\x96\x7b\x8c"), true, QString::fromUtf8("日本") + kReplacementChar},
    // GB18030 "中文" and a four-byte sequence for U+1F600
    {"GB18030", QByteArray("\xd6\xd0\xce\xc4"), false, QString::fromUtf8("中文")},
    {"gb18030", QByteArray("\x94\x39\xfc\x36"), false, QString::fromUtf8("😀")},
    {"GB18030", QByteArray("\xd6\xd0\x94\x39"), false, std::nullopt},
    {"GB18030", QByteArray("\xd6\xd0\x94\x39"), true, QString::fromUtf8("中") + kReplacementChar},
    // windows-1251 "Привет"
    {"windows-1251", QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2"), false, QString::fromUtf8("Привет")},
    // Shift_JIS lead byte followed by a byte that cannot trail it
    {"Shift_JIS", QByteArray("a\x81\x20" "b"), false, std::nullopt},
    // ISO-8859-1, -2, -5, -15
    {"ISO-8859-1", QByteArray("caf\xe9"), false, QString::fromUtf8("café")},
    {"iso-8859-2", QByteArray("\xb3\xf3\xbf\xea"), false, QString::fromUtf8("łóżę")},
    {"ISO-8859-5", QByteArray("\xbf\xe0\xd8"), false, QString::fromUtf8("При")},
    {"ISO-8859-15", QByteArray("\xa4"), false, QString::fromUtf8("€")},
    // UTF-8 labels: a truncated trailing character
    {"utf-8", QByteArray("ok\xe2\x82"), false, std::nullopt},
    {"UTF-8", QByteArray("ok\xe2\x82"), true, QStringLiteral("ok") + kReplacementChar},
    {"utf-8", QByteArray(), false, QString()},
    // Unknown labels give nothing, lossy or not
    {"x-no-such-charset", QByteArray("abc"), true, std::nullopt},
    {"  ", QByteArray("abc"), false, std::nullopt},
};

} // namespace

class CharsetTranscoding : public ::testing::TestWithParam<CharsetCase> { };

TEST_P(CharsetTranscoding, OfDeclaredCharsetsStrictAndLossy)
{
    const CharsetCase& c = GetParam();
    const auto got = transcodeCharsetNow(c.bytes, QString::fromLatin1(c.label), c.lossy);
    // Must be fatal, since the comparison below dereferences both optionals.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got)
        EXPECT_EQ(QString::fromUtf8(*got), *c.expected);
}

INSTANTIATE_TEST_SUITE_P(Charset, CharsetTranscoding, ::testing::ValuesIn(kCharsetCases),
                         [](const ::testing::TestParamInfo<CharsetCase>& info) {
                             return kolven::case_tables::caseName(info.param.name());
                         });

TEST(Charset, AsyncFormRunsOnAWorker)
{
    // The asynchronous form needs this initialization first; the table test above calls the direct
    // form without it.
    test_support::ensureVelkarInit();
    const auto got = kolven::runtime::blockOn(transcodeCharset(QByteArray("\xcf\xf0"), QStringLiteral("windows-1251"), false));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(QString::fromUtf8(*got), QString::fromUtf8("Пр"));
}
