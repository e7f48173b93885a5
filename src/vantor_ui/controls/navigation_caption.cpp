/*
 * Finds one font scale at which a set of captions fits a given width, and elides those that are
 * still too wide at the smallest scale. The results keep the order of the input, so callers can
 * match them by index.
 */
#include "vantor_ui/controls/navigation_caption.h"
#include "vantor_ui/theme/elision.h"

#include <QFontMetricsF>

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
        // With a width of 100 and room for 80 the next try is 0.8. If that measures 81, the ratio
        // gives about 0.79. Dropping by at least 0.005 each time makes the loop end at minScale.
        k = std::max(minScale, std::min(k - 0.005, k * room / w));
    }
}

} // namespace

QFont scaled(const QFont& base, double scale)
{
    QFont f = base;
    if (base.pointSizeF() > 0)
        f.setPointSizeF(base.pointSizeF() * scale);
    else if (base.pixelSize() > 0)
        f.setPixelSize(std::max(1, qRound(base.pixelSize() * scale)));
    // Absolute spacing does not follow the font size, so it is scaled separately.
    if (base.letterSpacingType() == QFont::AbsoluteSpacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, base.letterSpacing() * scale);
    return f;
}

CaptionFit fit(const std::vector<QString>& captions, const QFont& base, double room, double minScale)
{
    const auto widest = [&](double k) {
        const QFontMetricsF fm(scaled(base, k));
        double w = 0;
        for (const QString& c : captions)
            w = std::max(w, fm.horizontalAdvance(c));
        return w;
    };
    CaptionFit out;
    out.scale = largestFittingScale(widest, room, minScale).value_or(minScale);
    out.font = scaled(base, out.scale);
    const QFontMetricsF fm(out.font);
    for (const QString& c : captions) {
        const QString shown = fm.horizontalAdvance(c) <= room ? c : vantor_ui::elidedText(fm, c, std::max(0.0, room));
        out.cut.push_back(shown != c);
        out.shown.push_back(shown);
    }
    return out;
}

} // namespace vantor_ui::NavigationCaption
