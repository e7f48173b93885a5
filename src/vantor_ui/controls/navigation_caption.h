#pragma once

#include <QFont>
#include <QRectF>
#include <QStringList>

#include <vector>

namespace vantor_ui {

// How the captions of one navigation bar are drawn. Every caption shares one size and one line
// layout, so the icons of all items stay in line: a caption too wide for its room is first drawn
// smaller (down to a floor); when even that is too wide, every item takes two caption lines and
// a long caption wraps at a break between words. Only a single word still too wide is elided.
struct CaptionFit {
    double scale = 1;
    int lineCount = 1;
    QFont font;
    // Per caption, the lines as drawn.
    std::vector<QStringList> lines;
    // Per caption: some line is elided.
    std::vector<bool> cut;
};

// One caption as an item draws it: its lines, the box of each line's text, and the item's slot,
// all in the bar's coordinates.
struct DrawnCaption {
    QStringList lines;
    std::vector<QRectF> lineRects;
    QRectF slot;
};

namespace NavigationCaption {
// The size factor below which a caption is wrapped rather than shrunk further.
inline constexpr double kMinScale = 0.9;
[[nodiscard]] QFont scaled(const QFont& base, double scale);
// Fits the captions into room (the width of one item's caption). Widths are measured again after
// every size step: text width does not shrink in proportion to the size.
[[nodiscard]] CaptionFit fit(const std::vector<QString>& captions, const QFont& base, double room,
                             double minScale = kMinScale);
// The two lines of text with the narrower wider line, split at a line break opportunity; the
// text alone when it has none.
[[nodiscard]] QStringList balancedLines(const QString& text, const QFont& font);
} // namespace NavigationCaption

} // namespace vantor_ui
