#pragma once

#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/surfaces/banner_queue.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <map>

class QGraphicsOpacityEffect;

namespace vantor_ui {

class Surface;
class TextLabel;

// One banner on screen: its surface and text, the entry spring, the exit, and drag to dismiss
// (upwards it follows the pointer, downwards a rubber band short of 40). The host places it.
class BannerView final : public KitWidget {
    Q_OBJECT
public:
    struct Reports {
        std::function<void()> onRemoved;
        std::function<void()> onDismiss;
        std::function<void()> onTap; // absent: the banner takes no taps
        std::function<void(bool)> onDragging;
    };
    static constexpr double kMinHeight = 52.0;

    BannerView(const BannerMessage& message, bool visible, bool stacked, Reports reports, QWidget* parent = nullptr);

    // The host's update: a merged message keeps the banner, a false visible starts the exit.
    void update(const BannerMessage& message, bool visible, bool stacked, double top, Reports reports);
    [[nodiscard]] bool isShown() const { return m_visible; }
    [[nodiscard]] double drop() const { return m_drop->value(); }
    [[nodiscard]] double drag() const { return m_drag->value(); }
    [[nodiscard]] double fade() const { return m_fade->value(); }
    // The banner's laid-out height for a width (52 before any layout).
    [[nodiscard]] double heightFor(double width);
    [[nodiscard]] double bannerHeight() const { return m_height; }
    [[nodiscard]] static double margin();

    // Drag input, in logical pixels and pixels per second.
    void dragStart();
    void dragUpdate(double delta);
    void dragEnd(double velocity);
    // The rubber band of a downward drag.
    [[nodiscard]] static double rubberBand(double offset);

signals:
    void motion();

protected:
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void settle(AnimationController& c, double from, double to, double velocity = 0.0);
    void exit();
    void applyLevel();

    BannerMessage m_message;
    bool m_visible;
    bool m_stacked;
    double m_top = 8;
    Reports m_reports;
    std::unique_ptr<AnimationController> m_drop;
    std::unique_ptr<AnimationController> m_drag;
    std::unique_ptr<AnimationController> m_fade;
    double m_dragOffset = 0;
    bool m_dragging = false;
    bool m_removed = false;
    double m_height = kMinHeight;
    Surface* m_surface;
    TextLabel* m_text;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    // Pointer tracking for drags and taps.
    std::optional<QPointF> m_pressAt;
    double m_lastY = 0;
    bool m_moved = false;
    std::vector<std::pair<double, double>> m_samples; // (seconds, y)
    kolven::runtime::LifetimeScope m_scope; // last: it goes first
};

// The in-app banners over a widget's content: owns the queue and lays out one BannerView per
// entry at the top, above every page. Found from any widget below with maybeOf; the root
// element's banner layer gets one on first use. UI thread only.
class BannerHost final : public QObject {
    Q_OBJECT
public:
    // Installs a host over host's content (or updates the one there).
    static BannerHost* install(QWidget* host, bool stacked, double topOffset);
    // The nearest host above the context; no dependency.
    [[nodiscard]] static BannerHost* maybeOf(const QWidget* context);

    void show(const QString& text, BannerLevel level = BannerLevel::info, std::function<void()> onTap = {});
    [[nodiscard]] BannerQueue& queue() { return m_queue; }
    [[nodiscard]] BannerView* viewOf(int id) const;
    [[nodiscard]] QWidget* hostWidget() const { return m_host; }
    void setSettings(bool stacked, double topOffset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BannerHost(QWidget* host, bool stacked, double topOffset);
    void sync();
    void relayout();
    [[nodiscard]] BannerView::Reports reportsFor(const BannerMessage& m);

    QPointer<QWidget> m_host;
    BannerQueue m_queue;
    double m_topOffset;
    std::map<int, QPointer<BannerView>> m_views;
};

} // namespace vantor_ui
