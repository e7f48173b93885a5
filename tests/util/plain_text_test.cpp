/*
 * Checks that PlainText and Plain hold text without loss. One table sends UTF-16 strings in and
 * expects the same units back, including units that valid UTF-8 cannot express; the other feeds
 * raw bytes and expects whatever QString::fromUtf8 makes of them. Both tables include lengths and
 * contents that put the storage and the conversion under strain.
 */
#include "util/plain.h"
#include "util/plain_text.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

using namespace kolven::util;

namespace {

// Takes single code units, so a surrogate can be placed without its partner.
QString u16(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s += QChar(u);
    return s;
}

struct Utf16Case {
    const char* name;
    QString text;
    friend void PrintTo(const Utf16Case& c, std::ostream* os) { *os << c.name; }
};

class PlainTextUtf16 : public ::testing::TestWithParam<Utf16Case> { };

struct BytesCase {
    const char* name;
    QByteArray bytes;
    friend void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }
};

class PlainTextBytes : public ::testing::TestWithParam<BytesCase> { };

} // namespace

TEST_P(PlainTextUtf16, ConvertsBackUnchanged)
{
    const QString& text = GetParam().text;
    const PlainText plain(text);
    EXPECT_EQ(plain.toString(), text);
    EXPECT_EQ(Plain(text).asString(), text);
    // QString::toUtf8 replaces a lone surrogate, while plain's own bytes must preserve it for
    // toString to restore it. The two byte strings therefore differ exactly when the text has one,
    // which gives the expected flag without a column in the table.
    const bool lone = text.toUtf8() != QByteArray(plain.utf8().data(), qsizetype(plain.utf8().size()));
    EXPECT_EQ(plain.hasLoneSurrogates(), lone);
    // Copies and moves keep the text, whether it sits inline or in a block.
    PlainText copy(plain);
    // Assigned before copy is moved from and compared afterwards, so the move must not disturb
    // text taken earlier.
    PlainText assigned;
    assigned = copy;
    const PlainText moved(std::move(copy));
    EXPECT_EQ(assigned.toString(), text);
    EXPECT_EQ(moved, plain);
}

// Length in bytes and in characters differ: 30 CJK characters take 90 bytes in UTF-8. The
// byte-order marks are there because QString::fromUtf8 drops a leading one, yet the round trip
// must return it.
INSTANTIATE_TEST_SUITE_P(PlainTextTest, PlainTextUtf16,
                         ::testing::Values(Utf16Case{"null", QString()}, Utf16Case{"short", QStringLiteral("ss")},
                                           Utf16Case{"39 characters", QString(39, u'x')},
                                           Utf16Case{"40 characters", QString(40, u'x')},
                                           Utf16Case{"flag and CJK", QStringLiteral("🇭🇰 香港 HK-01")},
                                           Utf16Case{"30 CJK characters", QString(30, u'香')},
                                           Utf16Case{"lone high surrogate inside", u16({u'a', 0xD800, u'b'})},
                                           Utf16Case{"lone low surrogate", u16({0xDC00})},
                                           Utf16Case{"high surrogate at the end", u16({u'a', 0xDBFF})},
                                           Utf16Case{"leading byte-order mark", u16({0xFEFF, u'x'})},
                                           Utf16Case{"two leading byte-order marks", u16({0xFEFF, 0xFEFF, u'x'})},
                                           Utf16Case{"nul inside", u16({u'a', 0, u'b'})}),
                         kolven::case_tables::CaseName());

TEST_P(PlainTextBytes, ReadAsQStringReadsThem)
{
    const QByteArray& bytes = GetParam().bytes;
    const QString expected = QString::fromUtf8(bytes);
    EXPECT_EQ(PlainText::fromUtf8(std::string_view(bytes.constData(), std::size_t(bytes.size()))).toString(), expected);
    // This constructor gets only a pointer and reads up to the first NUL, so a row must not
    // contain one.
    EXPECT_EQ(Plain(bytes.constData()).asString(), expected);
}

// The malformed rows differ in kind: E9 starts a three-byte sequence that never continues, ED A0
// 80 encodes the surrogate D800, C0 AF is a two-byte form of "/", and F4 90 80 80 would be 110000
// hex, one past the last code point.
INSTANTIATE_TEST_SUITE_P(PlainTextTest, PlainTextBytes,
                         ::testing::Values(BytesCase{"plain", "plain"}, BytesCase{"leading byte-order mark", "\xEF\xBB\xBFlead"},
                                           BytesCase{"byte-order mark inside", "mid\xEF\xBB\xBF"},
                                           BytesCase{"invalid byte", "bad\xFF"}, BytesCase{"cut sequence", "cut\xE9"},
                                           BytesCase{"encoded surrogate", "surrogate\xED\xA0\x80"},
                                           BytesCase{"overlong", "overlong\xC0\xAF"},
                                           BytesCase{"past the last code point in a block", QByteArray(50, 'y') + "\xF4\x90\x80\x80"}),
                         kolven::case_tables::CaseName());
