#include "util/plain.h"
#include "util/plain_text.h"

#include <gtest/gtest.h>

using namespace kolven::util;

namespace {

QString u16(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s += QChar(u);
    return s;
}

} // namespace

TEST(PlainTextTest, Utf16TextsConvertBackUnchanged)
{
    const QString cases[] = {
        QString(),
        QStringLiteral("ss"),
        QString(39, u'x'),
        QString(40, u'x'),
        QStringLiteral("🇭🇰 香港 HK-01"),
        QString(30, u'香'),
        u16({u'a', 0xD800, u'b'}),
        u16({0xDC00}),
        u16({u'a', 0xDBFF}),
        u16({0xFEFF, u'x'}),
        u16({0xFEFF, 0xFEFF, u'x'}),
        u16({u'a', 0, u'b'}),
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        const PlainText plain(text);
        EXPECT_EQ(plain.toString(), text);
        EXPECT_EQ(Plain(text).asString(), text);
        const bool lone = text.toUtf8() != QByteArray(plain.utf8().data(), qsizetype(plain.utf8().size()));
        EXPECT_EQ(plain.hasLoneSurrogates(), lone);
        // Copies and moves keep the text, whether it sits inline or in a block.
        PlainText copy(plain);
        PlainText assigned;
        assigned = copy;
        const PlainText moved(std::move(copy));
        EXPECT_EQ(assigned.toString(), text);
        EXPECT_EQ(moved, plain);
    }
}

TEST(PlainTextTest, BytesReadAsQStringReadsThem)
{
    const QByteArray cases[] = {
        "plain", "\xEF\xBB\xBFlead", "mid\xEF\xBB\xBF", "bad\xFF", "cut\xE9", "surrogate\xED\xA0\x80", "overlong\xC0\xAF",
        QByteArray(50, 'y') + "\xF4\x90\x80\x80",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        const QString expected = QString::fromUtf8(bytes);
        EXPECT_EQ(PlainText::fromUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))).toString(), expected);
        EXPECT_EQ(Plain(bytes.constData()).asString(), expected);
    }
}
