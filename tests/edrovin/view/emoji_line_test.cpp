// Lines with colour emoji: laid out with a clear stand-in of the emoji's width and the emoji drawn
// over it, they measure, hit-test and paint as the plain layout of the same line does.
#include "edrovin/view/qt_line_measurer.h"
#include "support/case_names.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLine>

#include <functional>

#include <gtest/gtest.h>

namespace kolven::edrovin {
namespace {

// Both emoji are built from UTF-8 bytes and take several UTF-16 units each in the QString, so some
// text positions fall inside one emoji.
const QString kJapan = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
const QString kFamily = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");

// The pixel size keeps the metrics independent of the screen's DPI, and the style hint lets Qt
// pick another fixed-pitch font where the named family is not installed.
QFont editorFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    return font;
}

// Comes to 16.8 pixels. The 14 repeats the pixel size set in editorFont(), so the two have to
// change together.
constexpr double kLineHeight = 14 * 1.2;

// The line as Qt lays it out with the emoji itself, rows on the same baselines as the measurer's.
std::unique_ptr<QTextLayout> plainLayout(const QtLineMeasurer& m, const QString& text,
                                         const QList<QTextLayout::FormatRange>& formats, std::optional<double> wrap)
{
    // Takes the font from the measurer, so a difference between the two layouts cannot come from
    // the font.
    auto layout = std::make_unique<QTextLayout>(text, m.font());
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(QFontMetricsF(m.font()).horizontalAdvance(QLatin1Char(' ')) * 4);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // Without wrapping, the huge width keeps the whole text on a single row. With it, the row
        // breaks at the given width.
        line.setLineWidth(wrap ? *wrap : 16'000'000);
        // Adding the baseline and taking off the row's own ascent puts each baseline at row * 16.8
        // + m.baseline(). A row made taller by a fallback emoji font therefore does not push its
        // text down.
        line.setPosition(QPointF(0, row * kLineHeight + m.baseline() - line.ascent()));
    }
    layout->endLayout();
    return layout;
}

QList<QTextLayout::FormatRange> coloured(const QString& text)
{
    // A key and a quoted value, as the highlighter colours a YAML line.
    QList<QTextLayout::FormatRange> out;
    // In `  - name: "...` the colon is at index 8, so the key covers 0 to 8 and the value runs
    // from the colon itself to the end. With no colon, the key's range covers the whole text.
    // Either way every character has an explicit colour.
    const int colon = int(text.indexOf(QLatin1Char(':')));
    QTextLayout::FormatRange key;
    key.start = 0;
    key.length = colon < 0 ? int(text.size()) : colon;
    key.format.setForeground(QColor(0x1f, 0x5f, 0xbf));
    out << key;
    if (colon >= 0) {
        QTextLayout::FormatRange value;
        value.start = colon;
        value.length = int(text.size()) - colon;
        value.format.setForeground(QColor(0x2f, 0x8f, 0x2f));
        out << value;
    }
    return out;
}

// The name labels the case in test names and failure output. GoogleTest finds PrintTo through the
// argument's type, so it has to stay a friend or sit in the same namespace.
struct EmojiLineCase {
    const char* name;
    QString text;
    std::optional<double> wrap;
    friend void PrintTo(const EmojiLineCase& c, std::ostream* os) { *os << c.name; }
};

// In the wrapped case 66 characters stand before the emoji, far more than 180 pixels hold at this
// font size, so the emoji lands on a later row.
const EmojiLineCase kEmojiLineCases[] = {
    {"a flag inside a value", QStringLiteral("  - name: \"") + kJapan + QString::fromUtf8(" 東京 JP-0001\""), std::nullopt},
    {"two emoji, one joined from three", kFamily + QStringLiteral(" plan: ") + kJapan + QStringLiteral(" x"), std::nullopt},
    {"wrapped past the emoji", QStringLiteral("name: ") + QStringLiteral("word ").repeated(12) + kJapan
                                   + QStringLiteral(" tail words here"), 180.0},
};

class EmojiLineLayout : public ::testing::TestWithParam<EmojiLineCase> { };

TEST_P(EmojiLineLayout, MeasuresAndHitTestsAsThePlainLayout)
{
    QtLineMeasurer m(editorFont(), kLineHeight, 4);
    const EmojiLineCase& c = GetParam();
    const auto formats = coloured(c.text);
    const auto laid = m.build(c.text, formats, c.wrap);
    const auto plain = plainLayout(m, c.text, formats, c.wrap);
    ASSERT_EQ(laid->lineCount(), plain->lineCount());
    EXPECT_NEAR(QtLineMeasurer::longestRow(*laid), QtLineMeasurer::longestRow(*plain), 0.1);
    for (int i = 0; i <= c.text.size(); ++i) {
        // Positions inside a surrogate pair or a joined emoji are no place for a caret, so they
        // are skipped. The loop includes c.text.size(), the caret position after the last
        // character.
        if (!plain->isValidCursorPosition(i))
            continue;
        const QTextLine a = laid->lineForTextPosition(i);
        const QTextLine b = plain->lineForTextPosition(i);
        // The row has to match first, because x positions from different rows cannot be compared.
        ASSERT_EQ(a.lineNumber(), b.lineNumber()) << "position " << i;
        EXPECT_NEAR(a.cursorToX(i), b.cursorToX(i), 0.1) << "position " << i;
    }
    // The first layout is still held here, so equal pointers mean it was really reused and not
    // that a freed address came round again.
    EXPECT_EQ(m.build(c.text, formats, c.wrap).get(), laid.get()) << "the same line and colours share one layout";
}

INSTANTIATE_TEST_SUITE_P(EmojiLineTest, EmojiLineLayout, ::testing::ValuesIn(kEmojiLineCases),
                         kolven::case_tables::CaseName());

TEST(EmojiLineTest, PaintsTheEmojiWhereThePlainLayoutDoes)
{
    QtLineMeasurer m(editorFont(), kLineHeight, 4);
    const QString text = QStringLiteral("  - name: \"") + kJapan + QStringLiteral(" Tokyo\" ") + kFamily;
    const auto formats = coloured(text);
    // Both versions are drawn at the same origin on equal white images, so they can be compared
    // pixel by pixel.
    auto paint = [](const std::function<void(QPainter&)>& draw) {
        QImage image(320, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        draw(p);
        return image;
    };
    const QImage ours = paint([&](QPainter& p) { m.draw(p, *m.build(text, formats, std::nullopt), QPointF(4, 4)); });
    const QImage plain = paint([&](QPainter& p) { plainLayout(m, text, formats, std::nullopt)->draw(&p, QPointF(4, 4)); });
    // A pixel adds one to the count when its red channel differs by more than 24. The limit of 30
    // is out of 320 * 40 = 12800 pixels.
    int differing = 0;
    int red = 0;
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const QColor a = ours.pixelColor(x, y);
            differing += std::abs(a.red() - plain.pixelColor(x, y).red()) > 24;
            // Neither text colour can count as red: both have a low red channel, and edge pixels
            // blended with white raise green and blue along with it.
            red += a.red() > 180 && a.green() < 80 && a.blue() < 80;
        }
    }
    EXPECT_GT(red, 4) << "the flag's disc is drawn";
    EXPECT_LE(differing, 30) << "at most a few edge pixels apart";
}

} // namespace
} // namespace kolven::edrovin
