#pragma once

#include "vantor_ui/runtime/color.h"

#include <QWidget>

namespace vantor_ui {

// A colour laid over what lies beneath it (the dimming behind alert dialogs). When it covers a
// pane's whole capture, unclipped, the host does not capture it but hands its colour to the
// panes above, which lay it over their backdrop. Holds no children of its own. UI thread only.
class GlassVeil final : public QWidget {
    Q_OBJECT
public:
    explicit GlassVeil(Color color = {}, QWidget* parent = nullptr);

    void setColor(const Color& color);
    [[nodiscard]] const Color& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Color m_color;
};

} // namespace vantor_ui
