#pragma once

#include "models/theme_props.h"
#include "providers/proxies_card_state.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/lists/text_layout_cache.h"
#include "views/proxies/painted_pieces.h"
#include "views/proxies/proxies_geometry.h"

#include <QRectF>
#include <QString>


class QPainter;
class QWidget;

namespace kolven::views::proxies {

// What one card cell shows and how the pointer stands over it.
struct ProxyCardLook {
    QString name;
    QString type;
    providers::CardStatus status;
    models::ProxyCardType cardType = models::ProxyCardType::standard;
    bool hovered = false;
    bool pressed = false;
    bool delayHovered = false;
    // Keyboard focus on the card, or on its delay display (entered with the Right arrow key).
    bool focused = false;
    bool delayFocused = false;
};

// Paints the tile of one proxy without a widget, so a grid of thousands costs only the cells on
// screen: the name in one or two subheadline lines, the selection or pin badge, the type line
// and the delay display (spinner, queued clock, bolt, value in ms, Timeout or Failed in the
// delay colours). UI thread only.
class ProxyCardPainter final {
public:
    static constexpr double kRadius = 20;
    static constexpr double kInset = 12;
    static constexpr double kBadge = 22;

    explicit ProxyCardPainter(QWidget* context);
    // Reads fonts, line heights and colours again after a theme or text-scale change.
    void refresh();

    [[nodiscard]] const ProxiesLineHeights& lines() const { return m_lines; }
    [[nodiscard]] double itemHeight(models::ProxyCardType type) const { return getItemHeight(type, m_lines); }
    // The box of the delay display inside a card cell; a tap there starts a test.
    [[nodiscard]] QRectF delayRectOf(const QRectF& cell, const ProxyCardLook& look);
    void paint(QPainter& p, const QRectF& cell, const ProxyCardLook& look, const vantor_ui::ColorScheme& scheme,
               vantor_ui::SurfaceLevel level, double spinnerPhase);

    // The text the delay display shows when not testing: "<n> ms", "Timeout" or "Failed"; empty
    // for a proxy never tested. A delay of 0 counts as a failure, as its text rule says.
    [[nodiscard]] static vantor_ui::Color delayColorOf(const vantor_ui::ColorScheme& scheme, qint64 delay);

private:
    struct Boxes {
        QRectF content;
        QRectF name;
        QRectF badge;
        QRectF body;
        QRectF type;
        QRectF delay;
        bool delayAtEnd = true;
    };
    [[nodiscard]] Boxes boxesOf(const QRectF& cell, const ProxyCardLook& look);

    QWidget* m_context;
    ProxiesLineHeights m_lines;
    PaintedPieces m_pieces;
    vantor_ui::TextLayoutCache m_name1;
    vantor_ui::TextLayoutCache m_name2;
    vantor_ui::TextLayoutCache m_type;
    vantor_ui::TextLayoutCache m_delay;
};

} // namespace kolven::views::proxies
