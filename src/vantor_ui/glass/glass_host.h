#pragma once

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/glass/glass_capture.h"
#include "vantor_ui/runtime/color.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>
#include <vector>

namespace vantor_ui {

class LiquidGlassPane;

// The capture side of glass, attached to a widget high in the tree. Once per paint pass, before
// anything below it paints, it renders what lies under each of its panes (the widgets painted
// before the pane, never the pane's own children nor anything above it) into a downsampled atlas
// per depth level, blurs each band once and hands every pane its backdrop. A band whose pixels
// hash as before keeps its blurred pixels, and an unchanged level keeps its image, so a repaint
// of a pane cannot feed itself. Only the outermost enabled host captures. UI thread only.
class GlassHost final : public QObject {
    Q_OBJECT
public:
    // Makes the widget a host (or returns its host).
    static GlassHost* install(QWidget* widget, bool enabled = true);
    // The outermost enabled host above the widget; a widget carrying the "glassEnabled" property
    // (the root element's host layer) becomes a host that follows that property.
    [[nodiscard]] static GlassHost* of(const QWidget* context);
    // Whether a host is rendering backdrops at the moment.
    [[nodiscard]] static bool capturing();

    [[nodiscard]] QWidget* widget() const { return m_widget; }
    [[nodiscard]] bool isEnabled() const;
    // Turning the host off makes its panes fall back to their painted look at once.
    void setEnabled(bool enabled);
    // Overrides the pixel ratio read from the media data (for rendering into images).
    void setDevicePixelRatio(std::optional<double> ratio);
    [[nodiscard]] double devicePixelRatio() const;
    [[nodiscard]] LiquidGlassQuality quality() const;

    void addPane(LiquidGlassPane* pane);
    void removePane(LiquidGlassPane* pane);

    // One capture of every pane; normally run by the host's own paint.
    void capture();
    // Runs the capture of this paint pass if the host's own paint did not.
    void ensureCaptured();

    struct Stats {
        int captures = 0;
        int levels = 0;
        int bandsBlurred = 0;
        int bandsReused = 0;
        int levelsReused = 0;
    };
    [[nodiscard]] const Stats& stats() const { return m_stats; }
    [[nodiscard]] const std::vector<QImage>& atlases() const { return m_atlasImages; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GlassHost(QWidget* widget, bool enabled, bool followsProperty);
    struct Request;
    struct BandCache {
        QRect rect;
        double sigma = 0.0;
        std::size_t hash = 0;
    };
    struct LevelCache {
        std::vector<BandCache> bands;
        QImage image;
    };
    void release();
    void gather(std::vector<Request>& out);
    QImage snapshot(int level, std::vector<Request*>& requests);
    // Draws what lies beneath the request's pane; returns the veil colour still to lay over.
    Color renderBeneath(QPainter& p, const Request& r);

    QWidget* m_widget;
    bool m_enabled;
    bool m_followsProperty;
    bool m_hadCapture = false;
    bool m_pending = true;
    std::optional<double> m_ratio;
    std::vector<LiquidGlassPane*> m_panes;
    std::vector<LevelCache> m_levels;
    std::vector<QImage> m_atlasImages;
    std::vector<LiquidGlassPane*> m_served;
    QRegion m_paintRegion;
    QPointer<QWidget> m_window;
    Stats m_stats;
};

} // namespace vantor_ui
