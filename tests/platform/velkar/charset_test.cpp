#include "platform/velkar/charset.h"
#include "velkar_test_init.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kolven::velkar;

namespace {
struct Case {
    const char* label;
    QByteArray bytes;
    bool lossy;
    std::optional<QString> expected;
};
} // namespace

TEST(Charset, TranscodesDeclaredCharsetsStrictAndLossy)
{
    const QString fffd(QChar(0xFFFD));
    const Case cases[] = {
        // Shift_JIS "日本語"
        {"Shift_JIS", QByteArray("\x93\xfa\x96\x7b\x8c\xea"), false, QString::fromUtf8("日本語")},
        {"shift_jis", QByteArray("\x93\xfa\x96\x7b\x8c"), false, std::nullopt},                     // cut inside a character
        {"Shift_JIS", QByteArray("\x93\xfa\x96\x7b\x8c"), true, QString::fromUtf8("日本") + fffd},
        // GB18030 "中文" and a four-byte sequence for U+1F600
        {"GB18030", QByteArray("\xd6\xd0\xce\xc4"), false, QString::fromUtf8("中文")},
        {"gb18030", QByteArray("\x94\x39\xfc\x36"), false, QString::fromUtf8("😀")},
        {"GB18030", QByteArray("\xd6\xd0\x94\x39"), false, std::nullopt},
        {"GB18030", QByteArray("\xd6\xd0\x94\x39"), true, QString::fromUtf8("中") + fffd},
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
        {"UTF-8", QByteArray("ok\xe2\x82"), true, QStringLiteral("ok") + fffd},
        {"utf-8", QByteArray(), false, QString()},
        // Unknown labels give nothing, lossy or not
        {"x-no-such-charset", QByteArray("abc"), true, std::nullopt},
        {"  ", QByteArray("abc"), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + (c.lossy ? " lossy" : " strict") + " " + c.bytes.toHex().toStdString());
        const auto got = transcodeCharsetNow(c.bytes, QString::fromLatin1(c.label), c.lossy);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got)
            EXPECT_EQ(QString::fromUtf8(*got), *c.expected);
    }
}

TEST(Charset, AsyncFormRunsOnAWorker)
{
    test_support::ensureVelkarInit();
    const auto got = kolven::runtime::blockOn(transcodeCharset(QByteArray("\xcf\xf0"), QStringLiteral("windows-1251"), false));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(QString::fromUtf8(*got), QString::fromUtf8("Пр"));
}
