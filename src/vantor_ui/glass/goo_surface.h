#pragma once

#include "vantor_ui/glass/liquid_glass_pane.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace vantor_ui {

class GooPane;

// One joined pane as the surface sees it.
struct GooRecord {
    double lift = 0.0;
    QRectF rect;
    bool operator==(const GooRecord&) const = default;
};
// Drops empty rects and orders the rest into rows (top to bottom), each row left to right.
[[nodiscard]] std::vector<GooRecord> gooRows(std::vector<GooRecord> records);
// One blend per neighbouring pair: 8, plus 8 per unit of the larger lift, within a row; 0 across
// rows.
[[nodiscard]] std::vector<double> gooBlends(const std::vector<GooRecord>& ordered);

// One shared background for separate controls: every GooPane below it is joined with its row
// neighbours by smooth necks and the outline is painted once, behind all of them, as glass or as
// a flat colour, with optional outer shadows. A pressed (lifted) pane widens the necks next to
// it and the glass glows at the pointer. Leave room for the shadows around the panes. UI thread
// only.
class GooSurface : public KitWidget {
    Q_OBJECT
public:
    explicit GooSurface(std::optional<LiquidGlassStyle> glass = std::nullopt, Color color = {},
                        QWidget* parent = nullptr);
    ~GooSurface() override;

    // Whether a surface lies above the widget.
    [[nodiscard]] static bool of(const QWidget* context);
    [[nodiscard]] static GooSurface* nearest(const QWidget* context);

    void setGlass(std::optional<LiquidGlassStyle> glass);
    void setColor(const Color& color);
    void setShadows(std::vector<BoxShadow> shadows);

    // The panes' records in outline order, and the outline made of them.
    [[nodiscard]] std::vector<GooRecord> records() const;
    [[nodiscard]] const QPainterPath& outline() const { return m_outline; }
    [[nodiscard]] int outlineBuilds() const { return m_outlineBuilds; }
    [[nodiscard]] LiquidGlassPane& glass() { return m_pane; }
    [[nodiscard]] std::optional<QPointF> pointer() const { return m_pointer; }

    void addPane(GooPane* pane);
    void removePane(GooPane* pane);
    // Repaints after a pane moved, resized or changed its lift.
    void paneChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Rebuilds the outline when a rect or blend changed and sets the glass up for this frame.
    void sync();

    std::optional<LiquidGlassStyle> m_glass;
    Color m_color;
    std::vector<BoxShadow> m_shadows;
    std::vector<QPointer<GooPane>> m_panes;
    std::optional<QPointF> m_pointer;
    std::vector<GooRecord> m_ordered;
    std::vector<QRectF> m_cacheRects;
    std::vector<double> m_cacheBlends;
    QPainterPath m_outline;
    QRectF m_bounds;
    int m_outlineBuilds = 0;
    LiquidGlassPane m_pane;
};

// A control's place in the goo of the nearest surface above it: holds one child filling it.
// Its lift (0..1, the press of the control) widens its necks.
class GooPane : public LayerWidget {
    Q_OBJECT
public:
    explicit GooPane(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~GooPane() override;

    void setLift(double lift);
    [[nodiscard]] double lift() const { return m_lift; }
    [[nodiscard]] GooSurface* surface() const { return m_surface; }

protected:
    bool event(QEvent* event) override;

private:
    friend class GooSurface;
    void attach();
    void detach();

    double m_lift = 0.0;
    QPointer<GooSurface> m_surface;
};

} // namespace vantor_ui
