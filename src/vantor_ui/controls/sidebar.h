#pragma once

#include "vantor_ui/controls/glyph_destination.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

namespace vantor_ui {

class AnimationController;
class CurvedAnimation;

// The pane's metrics for a window-controls width and a text scale.
struct SidebarMetrics {
    double rail = 48;
    double inset = 4;
    double rowHeight = 40;
    double glyphInset = 8;
    double labelRoom = 0;
    [[nodiscard]] static SidebarMetrics of(double windowControlsWidth, double subheadlineSize, double textScale);
    [[nodiscard]] double paneWidth(double expansion) const { return rail + (220.0 - rail) * expansion; }
    // Labels fade in over the last 60 % of the expansion.
    [[nodiscard]] static double labelFade(double expansion);
};

// The selection bar between rows from and to at controller value u: top and height.
[[nodiscard]] std::pair<double, double> sidebarIndicatorSpan(int from, int to, double rowHeight, double u);

// The vertical navigation of wide windows: a rail of glyphs that expands to 220 with labels.
// Docked (onToggle given): the host owns the expanded state and the pane grows in place.
// Overlay (no onToggle): the toggle opens an expanded copy floating over the content, dismissed
// by a tap outside, Escape, the toggle or a choice. It keeps no selection of its own.
// UI thread only.
class NavigationSidebar final : public KitWidget {
    Q_OBJECT
public:
    struct Args {
        std::vector<GlyphDestination> destinations;
        int selectedIndex = 0;
        bool expanded = false;
        std::function<void(int)> onDestinationSelected;
        std::function<void()> onToggle;
        QSizeF windowControls;
    };
    explicit NavigationSidebar(Args args, QWidget* parent = nullptr);
    ~NavigationSidebar() override;

    void setSelectedIndex(int index);
    void setExpanded(bool expanded);
    void setOnToggle(std::function<void()> onToggle);
    [[nodiscard]] int selectedIndex() const { return m_args.selectedIndex; }
    [[nodiscard]] double expansion() const;
    [[nodiscard]] bool overlayShown() const;
    [[nodiscard]] double overlayExpansion() const;
    [[nodiscard]] QWidget* overlayPane() const;
    [[nodiscard]] SidebarMetrics metrics();
    // Presses the toggle as a tap would.
    void toggle();
    [[nodiscard]] class SidebarPane* pane() const { return m_pane; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void handleToggle();
    void closeOverlay();
    void showOverlay();
    Args m_args;
    class SidebarPane* m_pane;
    std::unique_ptr<AnimationController> m_expansion;
    std::unique_ptr<CurvedAnimation> m_expansionCurve;
    std::unique_ptr<AnimationController> m_overlayExpansion;
    std::unique_ptr<CurvedAnimation> m_overlayProgress;
    QPointer<QWidget> m_overlay;
    QPointer<class SidebarPane> m_overlayPane;
};

} // namespace vantor_ui
