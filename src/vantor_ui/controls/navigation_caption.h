#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include <vector>

namespace vantor_ui {

// How the captions of one navigation bar are drawn: one line each, all at one size so the items
// stay alike. A caption too wide for its room is first drawn smaller, down to a floor; one still
// too wide there is cut with an ellipsis.
struct CaptionFit {
    double scale = 1;
    QFont font;
    // Per caption, the text as drawn.
    std::vector<QString> shown;
    // Per caption: the text is cut.
    std::vector<bool> cut;
};

// One caption as an item draws it: its text, the box of that text and the item's slot, in the
// bar's coordinates.
struct DrawnCaption {
    QString text;
    QRectF textRect;
    QRectF slot;
};

namespace NavigationCaption {
// The smallest size factor a caption is drawn at.
inline constexpr double kMinScale = 0.9;
[[nodiscard]] QFont scaled(const QFont& base, double scale);
// Fits the captions into room (the width of one item's caption). Widths are measured again after
// every size step: text width does not shrink in proportion to the size.
[[nodiscard]] CaptionFit fit(const std::vector<QString>& captions, const QFont& base, double room,
                             double minScale = kMinScale);
} // namespace NavigationCaption

} // namespace vantor_ui
