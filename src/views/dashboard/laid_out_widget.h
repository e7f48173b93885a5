#pragma once

#include "vantor_ui/theme/kit_widget.h"

namespace kolven::views::dashboard {

// A painted piece of the dashboard that lays itself out again when its size or a scope it reads
// (theme, text scale, language) changes, so that its paint only draws what the layout made.
class LaidOutWidget : public vantor_ui::KitWidget {
public:
    using KitWidget::KitWidget;

protected:
    // Makes what the paint draws, from the data, the size and the scopes.
    virtual void relayout() = 0;
    void resizeEvent(QResizeEvent* e) override;
    void scopeChanged(const QByteArray& key) override;
};

} // namespace kolven::views::dashboard
