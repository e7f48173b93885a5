#pragma once

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;

namespace kolven::host {

// Draws one entry of the status-bar menu: an optional mark before the label (a check, or a dot
// for one choice of several; nothing for an unchecked entry), the label, an optional detail
// (a shortcut or a delay) right-aligned, and a chevron for a submenu, with a rounded highlight.
// Colours are the palette's menu roles: Window (the card), WindowText, Highlight and
// HighlightedText (the highlighted row), PlaceholderText (the detail), Mid (edge and separator).
// Kept apart from the menu so a picture of an entry needs no menu. Main thread only.
class TrayMenuItemView final {
public:
    struct Content {
        QString label;
        std::optional<QString> detail;
        bool checked = false;
        bool exclusive = false; // one choice among its neighbours: a dot, not a check
        bool enabled = true;
        bool hasSubmenu = false;
        bool operator==(const Content&) const = default;
    };

    struct Metrics {
        int rowHeight = 24;
        int checkX = 12;
        int textX = 30;
        int trailingInset = 23;
        int highlightInset = 5;
        int highlightRadius = 8;
        int detailGap = 20;
        int arrowWidth = 7;
        int arrowGap = 6;
        int separatorHeight = 11;
        // Rows sit this far inside the card, whose corners follow the highlight's.
        int menuMargin = 5;
        // A submenu's card stands this far beside its parent's.
        int submenuGap = 2;
        [[nodiscard]] int menuRadius() const { return highlightRadius + highlightInset; }
    };
    [[nodiscard]] static const Metrics& metrics();

    // The entry's natural size in the given menu font; the menu stretches it to its own width.
    [[nodiscard]] static QSize sizeOf(const Content& content, const QFont& font);
    static void paint(QPainter& p, const QRect& bounds, const Content& content, bool highlighted,
                      const QPalette& palette, const QFont& font);
    static void paintSeparator(QPainter& p, const QRect& bounds, const QPalette& palette);
    // The card behind the entries: its fill and a hairline edge.
    static void paintCard(QPainter& p, const QRect& bounds, const QPalette& palette);
};

} // namespace kolven::host
