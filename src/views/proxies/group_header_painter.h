#pragma once

#include "models/group.h"
#include "models/theme_props.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/lists/text_layout_cache.h"
#include "vantor_ui/shapes/app_shape.h"
#include "views/proxies/painted_pieces.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace kolven::views::proxies {

// The parts of a group header a pointer can reach.
enum class HeaderPart { card, scrollToSelected, delayTest, fold };

// What one group header shows: the group, its current selection and the floating values the
// list computes while the header is pinned over its own rows.
struct GroupHeaderLook {
    QString name;
    QString typeName;
    QString icon;
    QString selectedName;
    bool unfolded = false;
    bool unfoldCompleted = false;
    bool testing = false;
    double floating = 0;
    double lift = 0;
    // The fold chevron's rotation, 0 folded to 1 unfolded.
    double chevron = 0;
    models::ProxiesIconStyle iconStyle = models::ProxiesIconStyle::filled;
    std::optional<HeaderPart> hovered;
    bool pressed = false;
};

// The two shadows of a floating header: 0.08 k lift at (0, 4) blur 16 and 0.04 k lift at (0, 1)
// blur 3, with k 3 in a dark scheme and 1 in a light one.
struct FloatingShadow {
    double opacity = 0;
    QPointF offset;
    double blur = 0;
};
[[nodiscard]] std::vector<FloatingShadow> floatingShadows(bool dark, double lift);

// The surface level of a header: block (dark) or card (light) while it floats, else one above
// its surroundings.
[[nodiscard]] vantor_ui::SurfaceLevel headerLevelOf(double floating, bool dark, vantor_ui::SurfaceLevel surrounding);
// The header's outline: top corners R, bottom corners R, or floating x R once the rows below it
// are fully shown, so it joins them and rounds as it starts to float.
[[nodiscard]] vantor_ui::AppShape headerShapeOf(double radius, bool unfoldCompleted, double floating);

// Paints the proxies list's own group header (icon, name, selection, actions, fold chevron)
// without a widget and answers which part lies under a point. UI thread only.
class GroupHeaderPainter final {
public:
    explicit GroupHeaderPainter(QWidget* context);
    void refresh();

    [[nodiscard]] std::optional<HeaderPart> partAt(const QRectF& header, const GroupHeaderLook& look, const QPointF& pos);
    [[nodiscard]] QRectF partRect(const QRectF& header, const GroupHeaderLook& look, HeaderPart part);
    void paint(QPainter& p, const QRectF& header, const GroupHeaderLook& look, const vantor_ui::ColorScheme& scheme,
               bool dark, vantor_ui::SurfaceLevel surrounding, double spinnerPhase);
    // The radius R of the header's corners: 24 x the adaptive scale.
    [[nodiscard]] double radius() const { return 24 * m_scale; }

private:
    struct Boxes {
        QRectF inner;
        QRectF icon;
        QRectF name;
        QRectF selected;
        QRectF scroll;
        QRectF test;
        QRectF typeName;
        QRectF fold;
    };
    [[nodiscard]] Boxes boxesOf(const QRectF& header, const GroupHeaderLook& look);
    [[nodiscard]] const QImage* iconImage(const QString& icon);
    void paintShadow(QPainter& p, const QRectF& header, const vantor_ui::AppShape& shape, const vantor_ui::Color& shadow,
                     bool dark, double lift);

    struct ShadowKey {
        double scaleX = 1;
        double scaleY = 1;
        QSizeF size;
        QPointF phase;
        vantor_ui::AppRadius radius;
        quint64 color = 0;
        bool dark = false;
        double lift = 0;
        bool operator==(const ShadowKey&) const = default;
    };
    struct ShadowImage {
        ShadowKey key;
        QImage image;
        std::array<QRect, 4> pieces;
    };

    QWidget* m_context;
    double m_scale = 1;
    double m_callout = 21;
    double m_caption1 = 16;
    vantor_ui::TextLayoutCache m_name;
    vantor_ui::TextLayoutCache m_selected;
    vantor_ui::TextLayoutCache m_type;
    PaintedPieces m_pieces;
    QHash<QString, QImage> m_images;
    // Most recently used first.
    std::vector<ShadowImage> m_shadows;
};

} // namespace kolven::views::proxies
