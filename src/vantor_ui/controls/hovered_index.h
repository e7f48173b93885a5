#pragma once

#include <QWidget>

namespace vantor_ui {

// The painted item under the mouse, by index (-1 for none), for widgets that paint rows or
// cells themselves. Repaints the widget only when the item changes. UI thread only.
class HoveredIndex final {
public:
    explicit HoveredIndex(QWidget* widget) : m_widget(widget) {}
    // The mouse moved over item at (or none, -1).
    void moveTo(int at)
    {
        if (at == m_index)
            return;
        m_index = at;
        m_widget->update();
    }
    // The mouse left the widget.
    void clear()
    {
        m_index = -1;
        m_widget->update();
    }
    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] bool is(int at) const { return at >= 0 && at == m_index; }

private:
    QWidget* m_widget;
    int m_index = -1;
};

} // namespace vantor_ui
