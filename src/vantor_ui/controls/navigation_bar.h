#pragma once

#include "vantor_ui/controls/navigation_caption.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <functional>
#include <vector>

namespace vantor_ui {

// One destination of the bottom bar: any icon widget (the bar takes ownership; an AnimatedGlyph
// follows the selection) and a caption.
struct NavigationDestination {
    std::function<QWidget*()> icon;
    QString label;
};

// The plain bottom navigation bar: one equal column per destination, an icon over a caption and a
// pill behind the selected icon that grows from its centre over 500 ms. It keeps no selection of
// its own: every tap or key activation reports the column's index. UI thread only.
class NavigationBar final : public KitWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 80;
    NavigationBar(std::vector<NavigationDestination> destinations, int selectedIndex,
                  std::function<void(int)> onDestinationSelected, QWidget* parent = nullptr);
    ~NavigationBar() override;

    void setSelectedIndex(int index);
    [[nodiscard]] int selectedIndex() const { return m_selected; }
    [[nodiscard]] int count() const { return static_cast<int>(m_columns.size()); }
    [[nodiscard]] QWidget* column(int i) const;
    // The indicator value of column i (0 hidden, 1 full).
    [[nodiscard]] double indicatorValue(int i) const;
    // The bottom safe-area inset the bar's background extends under.
    void setBottomInset(double inset);
    // The caption of column i as drawn.
    [[nodiscard]] DrawnCaption drawnCaption(int i) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    class Column;
    // Fits every caption into the narrowest column and hands each column its text.
    void fitCaptions();
    std::vector<Column*> m_columns;
    std::vector<QString> m_labels;
    int m_selected;
    std::function<void(int)> m_onSelected;
    double m_bottomInset = 0;
};

} // namespace vantor_ui
