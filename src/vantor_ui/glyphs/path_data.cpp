/*
 * Reads path-data text and replays it as moves, lines, cubics and closes in absolute coordinates.
 * Reader splits the text into commands and numbers, parsePathData() tracks the current point and
 * resolves relative and shorthand forms, and arcs and quadratics are converted to cubics on the
 * way. pathFromData() collects the calls in a QPainterPath. Malformed text throws PathDataError
 * with its position, by which time a sink may already have received the earlier commands.
 */
#include "vantor_ui/glyphs/path_data.h"

#include <cmath>
#include <numbers>
#include <string>

namespace vantor_ui {

namespace {

// A cursor over text it does not own, so the text must outlive it. The position only moves
// forward.
class Reader {
public:
    explicit Reader(QStringView s) : m_s(s) {}

    [[nodiscard]] qsizetype pos() const { return m_i; }

    void skipSpace()
    {
        while (m_i < m_s.size() && isSpace(m_s[m_i]))
            ++m_i;
    }
    // Spaces with at most one comma among them.
    void skipSeparator()
    {
        skipSpace();
        if (m_i < m_s.size() && m_s[m_i] == u',') {
            ++m_i;
            skipSpace();
        }
    }
    [[nodiscard]] bool atEnd()
    {
        skipSpace();
        return m_i >= m_s.size();
    }
    [[nodiscard]] QChar peek() const { return m_i < m_s.size() ? m_s[m_i] : QChar(); }
    // Has no bounds check; call it only after atEnd() has returned false.
    QChar take() { return m_s[m_i++]; }

    // Whether a number (rather than a command or the end) comes next.
    [[nodiscard]] bool numberAhead()
    {
        skipSeparator();
        if (m_i >= m_s.size())
            return false;
        const QChar c = m_s[m_i];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }

    // Takes the longest number at the cursor, so numbers may touch: "1-2" reads as 1 and -2, and
    // "1.5.5" as 1.5 and .5.
    double number()
    {
        skipSeparator();
        const qsizetype start = m_i;
        if (m_i < m_s.size() && (m_s[m_i] == u'-' || m_s[m_i] == u'+'))
            ++m_i;
        qsizetype digits = 0;
        while (m_i < m_s.size() && m_s[m_i].isDigit()) {
            ++m_i;
            ++digits;
        }
        if (m_i < m_s.size() && m_s[m_i] == u'.') {
            ++m_i;
            while (m_i < m_s.size() && m_s[m_i].isDigit()) {
                ++m_i;
                ++digits;
            }
        }
        // Digits on either side of the point count, so ".5" passes while a lone sign or point
        // fails.
        if (digits == 0)
            fail("a number was expected", start);
        if (m_i < m_s.size() && (m_s[m_i] == u'e' || m_s[m_i] == u'E')) {
            qsizetype j = m_i + 1;
            if (j < m_s.size() && (m_s[j] == u'-' || m_s[j] == u'+'))
                ++j;
            // The exponent is taken only if a digit follows. Otherwise the cursor stays on the
            // "e", which the command loop then rejects.
            if (j < m_s.size() && m_s[j].isDigit()) {
                while (j < m_s.size() && m_s[j].isDigit())
                    ++j;
                m_i = j;
            }
        }
        bool ok = false;
        const double v = m_s.sliced(start, m_i - start).toDouble(&ok);
        // Also rejects values too large for a double, such as 1e999, so no infinity reaches the
        // geometry.
        if (!ok || !std::isfinite(v))
            fail("a number was expected", start);
        return v;
    }

    // Arc flags are one character and may run into what follows ("a1 1 0 00 1 1").
    bool flag()
    {
        skipSeparator();
        if (m_i < m_s.size() && (m_s[m_i] == u'0' || m_s[m_i] == u'1'))
            return m_s[m_i++] == u'1';
        fail("an arc flag (0 or 1) was expected", m_i);
    }

    [[noreturn]] static void fail(const char* what, qsizetype at)
    {
        throw PathDataError(std::string("path data: ") + what + " at " + std::to_string(at), at);
    }

private:
    static bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
    QStringView m_s;
    qsizetype m_i = 0;
};

// The elliptical arc from (x0, y0) to (x, y) as cubics, by the endpoint-to-centre conversion of
// the SVG rules; each cubic spans at most a quarter turn.
void arcToCubics(PathDataSink& sink, double x0, double y0, double rx, double ry, double angleDeg, bool large,
                 bool sweep, double x, double y)
{
    // An arc that ends where it starts draws nothing, whatever its flags; the centre would be
    // undefined.
    if (x0 == x && y0 == y)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        sink.lineTo(x, y);
        return;
    }
    const double phi = angleDeg * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes. The centre is found in that frame and
    // then rotated and moved back.
    const double dx2 = (x0 - x) / 2.0;
    const double dy2 = (y0 - y) / 2.0;
    const double x1p = cosPhi * dx2 + sinPhi * dy2;
    const double y1p = -sinPhi * dx2 + cosPhi * dy2;
    // Radii too small to reach are scaled up just enough.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // For radius 1 and a chord from (0, 0) to (4, 0), lambda is 4, so both radii double to 2 and
    // the arc becomes a half turn.
    if (lambda > 1) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After the radii are scaled up the numerator should be zero, but rounding can leave it
    // slightly negative; the max keeps the root real.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses pass through both points, and the sign picks between their centres. From (1, 0)
    // to (0, 1) with radius 1 and sweep set, the centre is (0, 0) for the small arc and (1, 1) for
    // the large one.
    if (large == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (x0 + x) / 2.0;
    const double cy = sinPhi * cxp + cosPhi * cyp + (y0 + y) / 2.0;

    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1p - cxp) / rx;
    const double uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx;
    const double vy = (-y1p - cyp) / ry;
    const double theta1 = angle(1, 0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    // The angle comes back between minus and plus half a turn. A full turn is added or removed
    // when its sign disagrees with the sweep flag, so -90 degrees with sweep set becomes 270.
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    else if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;

    // The small allowance stops rounding from splitting an exact quarter turn in two: 90 degrees
    // gives one cubic, 270 gives three.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    // The handle length that makes a cubic follow a circular arc, about 0.552 for a quarter turn.
    // A negative step gives a negative k, so the same formulas serve both directions.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    // A point of the unit circle's frame mapped through the radii, rotation and centre.
    auto point = [&](double ex, double ey) {
        return std::pair{cx + rx * ex * cosPhi - ry * ey * sinPhi, cy + rx * ex * sinPhi + ry * ey * cosPhi};
    };
    double t = theta1;
    for (int i = 0; i < segments; ++i) {
        const double t2 = t + step;
        const double c1 = std::cos(t), s1 = std::sin(t), c2 = std::cos(t2), s2 = std::sin(t2);
        const auto [ax, ay] = point(c1 - k * s1, s1 + k * c1);
        const auto [bx, by] = point(c2 + k * s2, s2 - k * c2);
        if (i == segments - 1) {
            sink.cubicTo(ax, ay, bx, by, x, y); // end exactly where the data says
        } else {
            const auto [ex, ey] = point(c2, s2);
            sink.cubicTo(ax, ay, bx, by, ex, ey);
        }
        t = t2;
    }
}

} // namespace

// The outer loop takes one command letter, and the inner loop repeats it for as long as numbers
// follow. A throw leaves the sink with whatever was sent before it.
void parsePathData(QStringView data, PathDataSink& sink)
{
    Reader r(data);
    double cx = 0, cy = 0;         // current point
    double sx = 0, sy = 0;         // start of the subpath
    double lcx = 0, lcy = 0;       // last cubic control point, for S
    double lqx = 0, lqy = 0;       // last quadratic control point, for T
    QChar last;                    // previous command, upper case
    bool started = false;

    while (!r.atEnd()) {
        const qsizetype at = r.pos();
        QChar cmd = r.take();
        if (!QStringLiteral("MmLlHhVvCcSsQqTtAaZz").contains(cmd))
            Reader::fail("an unknown command", at);
        const QChar up = cmd.toUpper();
        if (!started && up != u'M')
            Reader::fail("data must start with a move", at);
        started = true;
        const bool rel = cmd.isLower();
        bool first = true;
        do {
            // Taken afresh for each repeat, so relative groups build on each other: "l1 0 1 0"
            // moves two units in all.
            const double ox = rel ? cx : 0;
            const double oy = rel ? cy : 0;
            QChar done = up;
            switch (up.unicode()) {
            case 'M':
                if (first) {
                    cx = ox + r.number();
                    cy = oy + r.number();
                    sx = cx;
                    sy = cy;
                    sink.moveTo(cx, cy);
                } else { // further pairs are lines
                    cx = ox + r.number();
                    cy = oy + r.number();
                    sink.lineTo(cx, cy);
                    // Recorded as a line because that is what was drawn: "M0 0 5 0 5 5" is one
                    // move and two lines.
                    done = u'L';
                }
                break;
            case 'L':
                cx = ox + r.number();
                cy = oy + r.number();
                sink.lineTo(cx, cy);
                break;
            case 'H':
                cx = ox + r.number();
                sink.lineTo(cx, cy);
                break;
            case 'V':
                cy = oy + r.number();
                sink.lineTo(cx, cy);
                break;
            case 'C':
            case 'S': {
                double x1, y1;
                if (up == u'C') {
                    x1 = ox + r.number();
                    y1 = oy + r.number();
                } else if (last == u'C' || last == u'S') {
                    // Mirrors the previous control point through the current point so the join is
                    // smooth: current (10, 10) and control (8, 6) give (12, 14). After any other
                    // command the control point is the current point itself.
                    x1 = 2 * cx - lcx;
                    y1 = 2 * cy - lcy;
                } else {
                    x1 = cx;
                    y1 = cy;
                }
                // Each number is read in its own statement because the evaluation order of
                // function arguments is not fixed, and the reads must follow the text.
                const double x2 = ox + r.number();
                const double y2 = oy + r.number();
                const double x = ox + r.number();
                const double y = oy + r.number();
                sink.cubicTo(x1, y1, x2, y2, x, y);
                lcx = x2;
                lcy = y2;
                cx = x;
                cy = y;
                break;
            }
            case 'Q':
            case 'T': {
                double qx, qy;
                if (up == u'Q') {
                    qx = ox + r.number();
                    qy = oy + r.number();
                } else if (last == u'Q' || last == u'T') {
                    qx = 2 * cx - lqx;
                    qy = 2 * cy - lqy;
                } else {
                    qx = cx;
                    qy = cy;
                }
                const double x = ox + r.number();
                const double y = oy + r.number();
                // Raises the quadratic to an equal cubic by placing both handles two thirds of the
                // way to its control point. On one axis, 0, 3, 6 gives handles at 2 and 4.
                sink.cubicTo(cx + 2.0 / 3.0 * (qx - cx), cy + 2.0 / 3.0 * (qy - cy), x + 2.0 / 3.0 * (qx - x),
                             y + 2.0 / 3.0 * (qy - y), x, y);
                lqx = qx;
                lqy = qy;
                cx = x;
                cy = y;
                break;
            }
            case 'A': {
                // Radii and rotation are never relative; only the end point takes the offset.
                const double rx = r.number();
                const double ry = r.number();
                const double rot = r.number();
                const bool large = r.flag();
                const bool sweep = r.flag();
                const double x = ox + r.number();
                const double y = oy + r.number();
                arcToCubics(sink, cx, cy, rx, ry, rot, large, sweep, x, y);
                cx = x;
                cy = y;
                break;
            }
            case 'Z':
                sink.close();
                // A command after a close carries on from the start of the subpath, even without a
                // new move.
                cx = sx;
                cy = sy;
                break;
            }
            last = done;
            first = false;
        } while (up != u'Z' && r.numberAhead());
    }
}

namespace {
// Passes each call straight to a path it only refers to, so that path must outlive the writer.
class PathWriter final : public PathDataSink {
public:
    explicit PathWriter(QPainterPath& path) : m_path(path) {}
    void moveTo(double x, double y) override { m_path.moveTo(x, y); }
    void lineTo(double x, double y) override { m_path.lineTo(x, y); }
    void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        m_path.cubicTo(x1, y1, x2, y2, x3, y3);
    }
    void close() override { m_path.closeSubpath(); }

private:
    QPainterPath& m_path;
};
} // namespace

// The path is local, so a parse error discards the partial outline and the caller gets only the
// exception.
QPainterPath pathFromData(QStringView data)
{
    QPainterPath path;
    PathWriter writer(path);
    parsePathData(data, writer);
    return path;
}

} // namespace vantor_ui
