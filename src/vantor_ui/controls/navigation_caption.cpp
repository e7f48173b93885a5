#include "vantor_ui/controls/navigation_caption.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>
#include <optional>

namespace vantor_ui::NavigationCaption {

namespace {

// The largest scale in [minScale, 1] at which widest(scale) fits the room; none when even
// minScale is too wide. Each step starts from the measured ratio and is checked by measuring.
std::optional<double> largestFittingScale(const std::function<double(double)>& widest, double room, double minScale)
{
    double k = 1.0;
    while (true) {
        const double w = widest(k);
        if (w <= room)
            return k;
        if (k <= minScale || w <= 0)
            return std::nullopt;
        k = std::max(minScale, std::min(k - 0.005, k * room / w));
    }
}

QString trimmedEnd(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

} // namespace

QFont scaled(const QFont& base, double scale)
{
    QFont f = base;
    if (base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF() * scale);
    else if (base.pixelSize() > 0)
        f.setPixelSize(std::max(1, qRound(base.pixelSize() * scale)));
    if (base.letterSpacingType() == QFont::AbsoluteSpacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, base.letterSpacing() * scale);
    return f;
}

QStringList balancedLines(const QString& text, const QFont& font)
{
    const QFontMetricsF fm(font);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    QStringList best{text};
    double bestWidth = -1;
    for (qsizetype p = finder.toNextBoundary(); p != -1; p = finder.toNextBoundary()) {
        if (p <= 0 || p >= text.size() || !(finder.boundaryReasons() & QTextBoundaryFinder::BreakOpportunity))
            continue;
        const QString first = trimmedEnd(text.left(p)).trimmed();
        const QString second = text.mid(p).trimmed();
        if (first.isEmpty() || second.isEmpty())
            continue;
        const double w = std::max(fm.horizontalAdvance(first), fm.horizontalAdvance(second));
        if (bestWidth < 0 || w < bestWidth) {
            bestWidth = w;
            best = {first, second};
        }
    }
    return best;
}

CaptionFit fit(const std::vector<QString>& captions, const QFont& base, double room, double minScale)
{
    CaptionFit out;
    const auto oneLine = [&](double k) {
        const QFontMetricsF fm(scaled(base, k));
        double w = 0;
        for (const QString& c : captions)
            w = std::max(w, fm.horizontalAdvance(c));
        return w;
    };
    // A caption that fits on one line keeps it; the others take their balanced two lines.
    const auto linesAt = [&](const QString& c, const QFont& f) {
        return QFontMetricsF(f).horizontalAdvance(c) <= room ? QStringList{c} : balancedLines(c, f);
    };
    const auto twoLines = [&](double k) {
        const QFont f = scaled(base, k);
        const QFontMetricsF fm(f);
        double w = 0;
        for (const QString& c : captions)
            for (const QString& line : linesAt(c, f))
                w = std::max(w, fm.horizontalAdvance(line));
        return w;
    };

    if (const auto k = largestFittingScale(oneLine, room, minScale)) {
        out.scale = *k;
        out.font = scaled(base, *k);
        for (const QString& c : captions) {
            out.lines.push_back({c});
            out.cut.push_back(false);
        }
        return out;
    }
    const auto k = largestFittingScale(twoLines, room, minScale);
    out.scale = k.value_or(minScale);
    out.font = scaled(base, out.scale);
    const QFontMetricsF fm(out.font);
    out.lineCount = 1;
    for (const QString& c : captions) {
        QStringList lines = linesAt(c, out.font);
        bool cut = false;
        for (QString& line : lines) {
            const QString shown = fm.elidedText(line, Qt::ElideRight, std::max(0.0, room));
            cut = cut || shown != line;
            line = shown;
        }
        out.lineCount = std::max<int>(out.lineCount, int(lines.size()));
        out.lines.push_back(lines);
        out.cut.push_back(cut);
    }
    return out;
}

} // namespace vantor_ui::NavigationCaption
