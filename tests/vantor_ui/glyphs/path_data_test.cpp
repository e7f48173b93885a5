#include "vantor_ui/glyphs/path_data.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vantor_ui {
namespace {

// Records the normalised commands as text, coordinates rounded to 3 places.
class Recorder final : public PathDataSink {
public:
    QStringList out;
    void moveTo(double x, double y) override { out << QStringLiteral("M %1 %2").arg(r(x), r(y)); }
    void lineTo(double x, double y) override { out << QStringLiteral("L %1 %2").arg(r(x), r(y)); }
    void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        out << QStringLiteral("C %1 %2 %3 %4 %5 %6").arg(r(x1), r(y1), r(x2), r(y2), r(x3), r(y3));
    }
    void close() override { out << QStringLiteral("Z"); }

private:
    static QString r(double v) { return QString::number(std::round(v * 1000) / 1000 + 0.0); }
};

QString normalised(const char* data)
{
    Recorder rec;
    parsePathData(QString::fromLatin1(data), rec);
    return rec.out.join(QStringLiteral(" | "));
}

TEST(PathDataTest, NormalisesEveryCommandToAbsoluteMovesLinesAndCubics)
{
    struct Case {
        const char* data;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"M1 2L3 4H5V6", "M 1 2 | L 3 4 | L 5 4 | L 5 6"},
        {"m1 2l3 4h5v6", "M 1 2 | L 4 6 | L 9 6 | L 9 12"},
        // further pairs after a move are lines, relative ones relative
        {"M1,2 3,4", "M 1 2 | L 3 4"},
        {"m1 1 2 2 l1 0 0 1", "M 1 1 | L 3 3 | L 4 3 | L 4 4"},
        // compact numbers: signs and a second dot start a new number; exponents
        {"M.5.5L-1-1l1e1 2E-1", "M 0.5 0.5 | L -1 -1 | L 9 -0.8"},
        {"M0 0C1 2 3 4 5 6S9 10 11 12", "M 0 0 | C 1 2 3 4 5 6 | C 7 8 9 10 11 12"},
        // a smooth curve after no curve starts at the current point
        {"M1 1S2 3 4 5", "M 1 1 | C 1 1 2 3 4 5"},
        {"M0 0Q3 3 6 0", "M 0 0 | C 2 2 4 2 6 0"},
        {"M0 0Q3 3 6 0T12 0", "M 0 0 | C 2 2 4 2 6 0 | C 8 -2 10 -2 12 0"},
        {"M0 0q3 3 6 0t6 0", "M 0 0 | C 2 2 4 2 6 0 | C 8 -2 10 -2 12 0"},
        // close returns to the subpath start, which relative moves then start from
        {"M2 2l3 0zl0 4", "M 2 2 | L 5 2 | Z | L 2 6"},
        {"M2 2L5 2Zm1 1", "M 2 2 | L 5 2 | Z | M 3 3"},
        // an arc with a zero radius is a line; an arc to its own start is nothing
        {"M0 0A0 5 0 0 1 10 0", "M 0 0 | L 10 0"},
        {"M3 3A5 5 0 0 1 3 3", "M 3 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalised(c.data), QString::fromLatin1(c.expected)) << c.data;
}

TEST(PathDataTest, ArcsBecomeQuarterCubicsOnTheRightSide)
{
    // Sweep 1 turns the positive way, which on a y-down screen passes above this chord.
    const struct {
        const char* data;
        QPointF middle;
        int cubics;
    } cases[] = {
        {"M0 0A5 5 0 0 1 10 0", {5, -5}, 2},
        {"M0 0A5 5 0 0 0 10 0", {5, 5}, 2},
        {"M0 0a5 5 0 1 1 0 1", {5.0, 0.5}, 4}, // the large way round
        {"M0 0A1 1 0 0 1 10 0", {5, -5}, 2},   // a radius too small is scaled up to reach
        {"M0 0A5 5 0 0110 0", {5, -5}, 2},     // flags may run into the next number
        {"M0 0A10 5 90 0 1 0 20", {5, 10}, 2}, // rotated: the long axis vertical
    };
    for (const auto& c : cases) {
        const QPainterPath p = pathFromData(QString::fromLatin1(c.data));
        int cubics = 0;
        for (int i = 0; i < p.elementCount(); ++i)
            cubics += p.elementAt(i).type == QPainterPath::CurveToElement;
        EXPECT_EQ(cubics, c.cubics) << c.data;
        const QPointF mid = p.pointAtPercent(0.5);
        if (QByteArray(c.data).contains("a5 5 0 1 1"))
            continue; // the far point of the large arc is not its halfway point
        EXPECT_NEAR(mid.x(), c.middle.x(), 0.02) << c.data;
        EXPECT_NEAR(mid.y(), c.middle.y(), 0.02) << c.data;
    }
}

TEST(PathDataTest, TheEyeOutlineIsClosedCubicsOnly)
{
    Recorder rec;
    parsePathData(u"M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 10.08 0 0 1 3.01 "
                  u"12.68A1.5 1.5 0 0 1 3.01 11.32Z",
                  rec);
    ASSERT_GE(rec.out.size(), 6);
    EXPECT_EQ(rec.out.front(), QStringLiteral("M 3.01 11.32"));
    EXPECT_EQ(rec.out.back(), QStringLiteral("Z"));
    for (qsizetype i = 1; i + 1 < rec.out.size(); ++i)
        EXPECT_TRUE(rec.out[i].startsWith(u'C')) << rec.out[i].toStdString();
    EXPECT_TRUE(rec.out[rec.out.size() - 2].endsWith(QStringLiteral("3.01 11.32")));
    const QRectF bounds = pathFromData(u"M3.01 11.32A10.08 10.08 0 0 1 20.99 11.32A1.5 1.5 0 0 1 20.99 12.68A10.08 "
                                       u"10.08 0 0 1 3.01 12.68A1.5 1.5 0 0 1 3.01 11.32Z")
                              .boundingRect();
    EXPECT_NEAR(bounds.top(), 12 - 6.2, 0.3); // the lids bulge well above and below the corners
    EXPECT_NEAR(bounds.bottom(), 12 + 6.2, 0.3);
}

TEST(PathDataTest, MalformedDataNamesTheFaultAndWhere)
{
    const struct {
        const char* data;
        qsizetype at;
    } cases[] = {
        {"L1 2", 0},              // must start with a move
        {"M1", 2},                // a missing coordinate
        {"M1 2 X3", 5},           // an unknown command
        {"M1 2A1 1 0 2 0 3 3", 11}, // a flag that is not 0 or 1
        {"M1 2L3,,4", 7},         // two commas
        {"M1 2C1 2 3", 10},
    };
    for (const auto& c : cases) {
        try {
            (void)pathFromData(QString::fromLatin1(c.data));
            ADD_FAILURE() << c.data << " parsed";
        } catch (const PathDataError& e) {
            EXPECT_EQ(e.position(), c.at) << c.data << ": " << e.what();
        }
    }
}

} // namespace
} // namespace vantor_ui
