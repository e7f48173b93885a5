#pragma once

#include "vantor_ui/surfaces/border_side.h"
#include "vantor_ui/theme/theme_data.h"

#include <QGraphicsEffect>
#include <QMarginsF>
#include <QSizeF>

#include <array>
#include <functional>

namespace vantor_ui {

class PressSparkles;

// The press feedback of a pressable surface: ink blends the ink colour into the fill; tint fades
// the whole surface, content included; none paints nothing.
enum class PressLook { ink, tint, none };
[[nodiscard]] QString pressLookName(PressLook look); // "PressLook.ink"

// Box constraint steps of the card surface layout.
namespace Constraints {
[[nodiscard]] BoxConstraints tight(const QSizeF& s);
[[nodiscard]] BoxConstraints loosen(const BoxConstraints& c);
// c's bounds clamped into within's range.
[[nodiscard]] BoxConstraints enforce(const BoxConstraints& c, const BoxConstraints& within);
[[nodiscard]] BoxConstraints deflate(const BoxConstraints& c, const QMarginsF& m);
[[nodiscard]] QSizeF constrain(const BoxConstraints& c, const QSizeF& s);
} // namespace Constraints

// Where a card surface and its child lie inside the box the constraints allow.
struct CardLayout {
    QSizeF box;
    QRectF surface;
    QPointF childOffset;
    QSizeF childSize;
    BoxConstraints childConstraints;
};

struct CardLayoutArgs {
    QMarginsF padding;
    BoxConstraints minimum;
    QSizeF tapTarget;
    bool childFills = false;
};

// The surface is `minimum` enforced into c and at least its content plus padding, centred in a
// box of at least the tap target. childLayout returns the child's size for the constraints it
// gets (absent: no child).
[[nodiscard]] CardLayout layoutCardSurface(const BoxConstraints& c, const CardLayoutArgs& args,
                                           const std::function<QSizeF(const BoxConstraints&)>& childLayout);

// What a card surface paints, read from its animations at paint time.
struct CardPaint {
    AppShape shape;
    Color fill;
    Color previousFill;
    BorderSide side;
    BorderSide previousSide;
    double transition = 1.0;
    double pressed = 0.0;
    Color hover;
    bool hovered = false;
    bool interactive = true;
    Color inkColor;
    PressLook look = PressLook::ink;
};

// The fill after the cross-fade, the hover tint and the ink.
[[nodiscard]] Color cardFillOf(const CardPaint& c);
[[nodiscard]] BorderSide cardSideOf(const CardPaint& c);
// Fill, sparkles (clipped to the shape) and side, under the content.
void paintCardSurface(QPainter& p, const QRectF& surface, const CardPaint& c, PressSparkles* sparkles,
                      const QPointF& paintOffset = {});

// The tint look at press value v: dark schemes lighten every channel towards white by 0.2 v,
// light schemes fade the surface to alpha 1 - 0.25 v.
[[nodiscard]] std::array<double, 20> tintMatrix(double v);
[[nodiscard]] int tintAlpha8(double v);
// One pixel through the tint (unpremultiplied ARGB).
[[nodiscard]] QRgb tintPixel(QRgb pixel, Brightness brightness, double v);

// Paints its widget through the tint look; installed only while the press value is above zero.
class TintEffect final : public QGraphicsEffect {
public:
    explicit TintEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void set(Brightness brightness, double value);

protected:
    void draw(QPainter* painter) override;

private:
    Brightness m_brightness = Brightness::light;
    double m_value = 0.0;
};

} // namespace vantor_ui
