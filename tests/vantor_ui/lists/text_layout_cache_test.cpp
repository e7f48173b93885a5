// Laid-out texts: a leading emoji is shaped once and set before the rest, with the same lines,
// breaks, size and baseline as laying the whole text out would give.
#include "vantor_ui/lists/text_layout_cache.h"

#include <QImage>
#include <functional>
#include <QPainter>
#include <QTextLine>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

// The reference an entry of the cache is compared with. The baseline is the ascent of the first
// line, so it counts from the top of the text.
struct Whole {
    QStringList lines;
    QSizeF size;
    double baseline = 0;
};

// The text laid out in one piece, as the cache did before it split off a leading emoji.
Whole wholeLayout(const QFont& font, const QString& text, double width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // With several lines a word too long for the width is broken inside; a single line is not
    // broken at all.
    option.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    double natural = 0;
    Whole out;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line is filled only when its width is set, so its height, natural width and text
        // length have to be read after this call.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        natural = std::max(natural, line.naturalTextWidth());
        // The space at a wrap still belongs to the line it ends, so it is trimmed here and in
        // linesOf to compare the words alone.
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // An unwrapped line can run past the width, so the widest line is capped at it.
    out.size = QSizeF(std::min(natural, width), y);
    out.baseline = layout.lineAt(0).ascent();
    return out;
}

// Gives an entry's lines in the form wholeLayout gives them, whether or not the entry was split.
QStringList linesOf(const TextLayoutCache::Entry& e)
{
    QStringList out;
    for (int i = 0; i < e.lineCount(); ++i) {
        const QTextLine line = e.layout->lineAt(i);
        out << e.layout->text().mid(line.textStart(), line.textLength()).trimmed();
    }
    // A split entry's layout holds only the text after the emoji, so the lead is put back before
    // the first line. That line is already trimmed, so the space between the two has to come from
    // the lead's own text.
    if (e.lead && !out.isEmpty())
        out[0] = (e.lead->text() + out[0]).trimmed();
    return out;
}

TEST(TextLayoutCacheTest, ALeadingEmojiIsSharedAndLaysOutAsTheWholeText)
{
    QFont font;
    font.setPixelSize(15);
    const QString japan = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    struct Case {
        const char* name;
        QString text;
        double width;
        int maxLines;
    };
    const std::vector<Case> cases{
        {"a flag before a name", japan + QStringLiteral(" Tokyo 01"), 200, 2},
        {"wrapped onto a second line", japan + QStringLiteral(" Tokyo 01 Premium relay"), 150, 2},
        {"one line, no wrap", japan + QStringLiteral(" Tokyo 02"), 400, 1},
        {"a joined emoji sequence", family + QStringLiteral(" Family plan"), 200, 2},
    };
    // The second argument is the line limit. Each case below picks the cache by its maxLines, so a
    // case with a limit other than 1 or 2 would need a cache of its own.
    TextLayoutCache cache(font, 2);
    TextLayoutCache single(font, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLayoutCache::Entry& e = (c.maxLines == 1 ? single : cache).get(c.text, c.width);
        const Whole whole = wholeLayout(font, c.text, c.width, c.maxLines);
        // An entry laid out whole could pass the comparisons below as well, so the split itself is
        // required first.
        ASSERT_TRUE(e.lead) << "the emoji is laid out on its own";
        EXPECT_EQ(linesOf(e), whole.lines);
        EXPECT_NEAR(e.size.width(), whole.size.width(), 0.5);
        EXPECT_NEAR(e.size.height(), whole.size.height(), 0.01);
        EXPECT_NEAR(e.baseline, whole.baseline, 0.01);
    }
    // Compares addresses, not contents: two different names must point to the very same lead
    // layout, which an equal copy would not satisfy.
    EXPECT_EQ(cache.get(japan + QStringLiteral(" Osaka 03"), 200).lead.get(),
              cache.get(japan + QStringLiteral(" Tokyo 01"), 200).lead.get())
        << "one flag, shaped once, before every name";
}

// Starting with an emoji is not enough for a split: the flag alone, and the flag before the last
// of these texts, also stay in one layout.
TEST(TextLayoutCacheTest, TextsWithoutALeadingColourEmojiAreLaidOutWhole)
{
    QFont font;
    font.setPixelSize(15);
    TextLayoutCache cache(font, 2);
    const QString japan = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
    for (const QString& text : {QStringLiteral("Tokyo 01"), QStringLiteral("Tokyo ") + japan, japan,
                                QString::fromUtf8("\xE2\x98\x85 Starred"),
                                japan + QString::fromUtf8(" \xD8\xB7\xD9\x87\xD8\xB1\xD8\xA7\xD9\x86")}) {
        SCOPED_TRACE(qPrintable(text));
        const TextLayoutCache::Entry& e = cache.get(text, 200);
        // No lead and the full text in the layout together show that nothing was cut off the
        // front.
        EXPECT_FALSE(e.lead);
        EXPECT_EQ(e.layout->text(), text);
    }
}

// Drawn, the split text puts the flag and the name where the whole layout puts them.
TEST(TextLayoutCacheTest, TheSplitTextPaintsAsTheWholeText)
{
    QFont font;
    font.setPixelSize(15);
    const QString text = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5") + QStringLiteral(" Tokyo 01 Premium relay");
    TextLayoutCache cache(font, 2);
    // Both versions are drawn on the same white canvas with the same pen, so a differing pixel
    // comes from the layout or its drawing.
    auto paint = [](const std::function<void(QPainter&)>& draw) {
        QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::black);
        draw(p);
        return image;
    };
    const QImage split = paint([&](QPainter& p) { cache.get(text, 150).draw(p, QPointF(4, 4)); });
    const QImage whole = paint([&](QPainter& p) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        // The two lines, the width of 150, the wrap mode and the origin (4, 4) have to match the
        // cache's line limit and the get and draw calls above, or the images would differ for
        // reasons other than the split.
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(150);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        layout.draw(&p, QPointF(4, 4));
    });
    // Counts unequal pixels, each comparison adding 0 or 1; the limit of 20 stands against 200 *
    // 60 = 12000 pixels.
    int differing = 0;
    for (int y = 0; y < split.height(); ++y)
        for (int x = 0; x < split.width(); ++x)
            differing += split.pixel(x, y) != whole.pixel(x, y);
    EXPECT_LE(differing, 20) << "at most a few antialiased edge pixels";
}

} // namespace
} // namespace vantor_ui
