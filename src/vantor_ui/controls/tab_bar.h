#pragma once

#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/measure.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class QGraphicsOpacityEffect;

namespace vantor_ui {

class PressSurface;
class TabController;
class EmojiText;

// Widths and leading offsets of a row of tabs; starts[i+1] = starts[i] + widths[i] + gap.
struct TabExtents {
    std::vector<double> widths;
    std::vector<double> starts;
    // Last start plus last width; 0 for no tabs.
    [[nodiscard]] double total() const { return widths.empty() ? 0.0 : starts.back() + widths.back(); }
    bool operator==(const TabExtents&) const = default;
};
// Each tab is max(minimum, ceil(text width) + insets) wide.
[[nodiscard]] TabExtents tabExtentsOf(const std::vector<double>& textWidths, double minimumWidth, double insets,
                                      double gap);
// The strip offset that centres tab i in a viewport, clamped to 0..maxOffset; none when i is out of range.
[[nodiscard]] std::optional<double> tabRevealOffset(const TabExtents& extents, int i, double leadingInset,
                                                    double viewportWidth, double maxOffset);
// Strength of the trailing fade: what is still hidden past the end over the fade extent, in 0..1.
[[nodiscard]] double tabEndFade(double maxOffset, double offset, double fadeExtent);

// The strip's metrics.
struct TabBarStyle {
    double height = 36.0;       // the section button extent
    double tabInset = 16.0;     // left and right inside a tab
    double gap = 8.0;           // between tabs
    double edgeInset = 16.0;    // before the first tab and after the last
    double fadeExtent = 24.0;   // the trailing fade
    double trailingGap = 8.0;   // before the trailing widget
    double trailingInset = 16.0; // after it
};

// A horizontal strip of pill tabs that follows a tab controller: the tab at the controller's
// index is filled, a tap or the arrow keys animate the controller, a swipe of the pages moves
// the highlight once past the half-way point, and the highlighted tab is scrolled into the
// middle. Labels come from outside and are shown as plain text on one line, emoji in the emoji
// font. When the tabs are
// wider than the strip, its end fades while tabs remain hidden there and the trailing widget
// (a menu of all tabs, say) is shown after it. UI thread only.
class TabBar final : public KitWidget {
    Q_OBJECT
public:
    using Style = TabBarStyle;

    TabBar(TabController* controller, QStringList labels, QWidget* parent = nullptr, Style style = Style());
    ~TabBar() override;

    void setController(TabController* controller);
    [[nodiscard]] TabController* controller() const { return m_controller; }
    void setLabels(const QStringList& labels);
    [[nodiscard]] const QStringList& labels() const { return m_labels; }
    // Shown after the strip while it overflows; the bar takes ownership.
    void setTrailing(QWidget* trailing);

    [[nodiscard]] int selected() const { return m_selected; }
    [[nodiscard]] bool overflowing() const { return m_overflowing; }
    [[nodiscard]] double endFade() const { return m_endFade; }
    // The same at the leading edge once the strip has scrolled: a tab cut there fades too.
    [[nodiscard]] double startFade() const { return m_startFade; }
    [[nodiscard]] double offset() const { return m_offset; }
    [[nodiscard]] double maxOffset() const;
    [[nodiscard]] const TabExtents& extents();
    [[nodiscard]] int count() const { return int(m_labels.size()); }
    [[nodiscard]] PressSurface* tab(int i) const { return m_tabs.at(i); }
    // Scrolls the highlighted tab to the middle where it can be.
    void reveal(bool jump);
    // Moves the strip, clamped to its range.
    void setOffset(double offset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void overflowChanged(bool overflowing);
    void selectedChanged(int index);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scopeChanged(const QByteArray& key) override;

private:
    struct ExtentsKey {
        QStringList labels;
        TextStyle style;
        double textScale = 1.0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        double minimumWidth = 0.0;
        double insets = 0.0;
        bool operator==(const ExtentsKey&) const = default;
    };
    void follow();
    void handleAnimation();
    void select(int index);
    void rebuildTabs();
    void restyleTab(int i, bool animated);
    void layoutStrip();
    void updateMetrics();
    void updateMask();
    [[nodiscard]] double endInset() const;
    [[nodiscard]] double stripWidth() const;

    Style m_style;
    QPointer<TabController> m_controller;
    QMetaObject::Connection m_animationConnection;
    QMetaObject::Connection m_changedConnection;
    QStringList m_labels;
    QWidget* m_viewport;
    QWidget* m_content;
    QGraphicsOpacityEffect* m_mask = nullptr;
    QPointer<QWidget> m_trailing;
    std::vector<PressSurface*> m_tabs;
    std::vector<EmojiText*> m_texts;
    std::vector<std::unique_ptr<SimpleAnimation>> m_colors;
    int m_selected = -1;
    bool m_overflowing = false;
    double m_endFade = 0.0;
    double m_startFade = 0.0;
    double m_offset = 0.0;
    SimpleAnimation m_scroll;
    std::optional<ExtentsKey> m_extentsKey;
    TabExtents m_extents;
};

} // namespace vantor_ui
