#pragma once

#include "vantor_ui/lists/text_layout_cache.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kolven::views::proxies {

// Widths and leading offsets of the tabs, 8 apart: start[0] = 0, start[i+1] = start[i] + width[i] + 8.
struct TabExtents {
    std::vector<double> widths;
    std::vector<double> starts;
    [[nodiscard]] double total() const { return starts.empty() ? 0 : starts.back() + widths.back(); }
};
[[nodiscard]] std::vector<double> tabStartsOf(const std::vector<double>& widths);
// Where the strip scrolls to centre tab i in a viewport, clamped to the scroll range.
[[nodiscard]] double revealOffsetOf(const TabExtents& e, int i, double viewport, double maxOffset);
// The trailing fade: clamp(remaining / 24, 0, 1) with remaining = max extent - offset.
[[nodiscard]] double endFadeOf(double maxExtent, double offset);

// The strip of group tabs under the bar: pill tabs, the selected one filled, that scroll
// sideways; while they overflow a trailing fade and a more button that lists every group. Tab
// widths are measured once per set of names and style. UI thread only.
class GroupTabs final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr double kEdge = 16;
    static constexpr double kGap = 8;
    static constexpr double kMoreButton = 36;

    explicit GroupTabs(QWidget* parent = nullptr);

    void setGroups(QStringList names);
    [[nodiscard]] const QStringList& groups() const { return m_names; }
    // Highlights a tab; jump reveals it at once, otherwise the strip glides there.
    void setSelected(int index, bool jump = false);
    [[nodiscard]] int selected() const { return m_selected; }
    void setOnSelect(std::function<void(int)> onSelect) { m_onSelect = std::move(onSelect); }

    [[nodiscard]] const TabExtents& extents();
    [[nodiscard]] bool overflowing();
    [[nodiscard]] double stripOffset() const { return m_offset; }
    [[nodiscard]] double maxStripOffset();
    [[nodiscard]] double endFade();
    [[nodiscard]] std::optional<int> tabAt(const QPointF& pos);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    [[nodiscard]] double stripWidth();
    [[nodiscard]] QRectF moreRect();
    void reveal(bool jump);
    void setStripOffset(double offset);
    void openMore();

    QStringList m_names;
    int m_selected = 0;
    std::function<void(int)> m_onSelect;
    std::optional<TabExtents> m_extents;
    vantor_ui::TextLayoutCache m_label;
    double m_offset = 0;
    vantor_ui::SimpleAnimation m_glide;
    std::optional<int> m_hover;
    std::optional<int> m_press;
    bool m_moreHover = false;
};

} // namespace kolven::views::proxies
