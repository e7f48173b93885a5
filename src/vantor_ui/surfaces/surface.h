#pragma once

#include "vantor_ui/runtime/scope.h"
#include "vantor_ui/surfaces/border_side.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QImage>

#include <functional>
#include <optional>

namespace vantor_ui {

enum class ClipBehavior { none, hardEdge, antiAlias };

// A shape with the side painted along it.
struct ShapeBorder {
    AppShape shape;
    BorderSide side;
    bool operator==(const ShapeBorder&) const = default;
};

// A child widget that paints over its parent's content and lets every pointer through.
class OverlayPainter final : public QWidget {
public:
    using PaintFn = std::function<void(QPainter&, const QRectF& rect)>;
    explicit OverlayPainter(QWidget* parent, PaintFn fn = {});
    void setPaint(PaintFn fn);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PaintFn m_paint;
};

// A soft shadow under a filled outline, rendered once per size, shape, elevation and colour.
class ShadowCache final {
public:
    // The margin a shadow of this elevation needs around the outline.
    [[nodiscard]] static double marginFor(double elevation);
    void paint(QPainter& p, const QPainterPath& outline, const QRectF& bounds, double elevation, const Color& color,
               double devicePixelRatio);

private:
    QImage m_image;
    QRectF m_bounds;
    double m_elevation = -1;
    Color m_color;
    double m_dpr = 0;
    QPainterPath m_outline;
};

// The plain surface: fill, optional shape with its side painted over the content, clipping,
// an elevation shadow, the default text style of the content, and optionally the absorption of
// every pointer inside it. A shadow needs room: the surface keeps a margin of
// ShadowCache::marginFor(elevation) around its outline. UI thread only.
class Surface final : public KitWidget {
    Q_OBJECT
public:
    struct Args {
        std::optional<Color> color;
        std::optional<ShapeBorder> shape;
        ClipBehavior clipBehavior = ClipBehavior::none;
        double elevation = 0.0;
        std::optional<Color> shadowColor;
        std::optional<TextStyle> textStyle;
        bool absorbsHits = false;
    };
    Surface(Args args, QWidget* child, QWidget* parent = nullptr);

    [[nodiscard]] const Args& args() const { return m_args; }
    void setArgs(Args args);
    [[nodiscard]] QWidget* child() const { return m_child; }
    // Where the outline lies inside the widget (the widget minus the shadow margin).
    [[nodiscard]] QRectF surfaceRect() const;
    [[nodiscard]] double margin() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void scopeChanged(const QByteArray& key) override;
    bool event(QEvent* e) override;

private:
    void apply();
    Args m_args;
    QWidget* m_child;
    OverlayPainter* m_sidePainter = nullptr;
    ShadowCache m_shadow;
};

// The elevated form of a dark scheme: every surface role one step lighter. Light schemes are
// returned as they are.
[[nodiscard]] ColorScheme elevated(const ColorScheme& scheme);
[[nodiscard]] ColorSchemeRef elevated(const ColorSchemeRef& scheme);
// The theme with its elevated scheme, or the very same theme when it has none.
[[nodiscard]] ThemeDataRef elevated(const ThemeDataRef& theme);
// Colour of window chrome: surfaceContainerLow in dark schemes, surfaceContainerHighest in light.
[[nodiscard]] Color chromeSurface(const ColorScheme& scheme);
// The keyboard focus ring: 2 pixels of primary, wholly inside the shape or standing clear
// outside it with a gap of one pixel.
[[nodiscard]] BorderSide focusRingSide(const ColorScheme& scheme, bool standsOff = false);

// Re-themes the subtree of host with the elevated theme of what lies above it, following
// theme changes there. Marks the subtree without notifying anyone.
class ElevatedSurfaceTheme final {
public:
    static void install(QWidget* host);
    // Whether an elevated subtree holds the context; no dependency.
    [[nodiscard]] static bool isIn(const QWidget* context);
};

// Paints the focus ring in front of its child whenever focus is inside it, however it got there.
// With standsOff the ring stands outside the shape and the widget keeps a 3-pixel margin for it.
class FocusRing final : public KitWidget {
    Q_OBJECT
public:
    FocusRing(AppShape shape, bool standsOff, QWidget* child, QWidget* parent = nullptr);
    ~FocusRing() override;
    [[nodiscard]] bool focused() const { return m_focused; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void focusChanged();
    AppShape m_shape;
    bool m_standsOff;
    QWidget* m_child;
    OverlayPainter* m_ring;
    bool m_focused = false;
    QMetaObject::Connection m_focusWatch;
};

} // namespace vantor_ui
