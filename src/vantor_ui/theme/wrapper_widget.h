#pragma once

#include "vantor_ui/theme/kit_widget.h"

namespace vantor_ui {

// A kit widget that is its one child: the child fills it and gives its size hint, and the looks
// the subclass gives it are made again whenever a scope it reads changes. UI thread only.
class WrapperWidget : public KitWidget {
    Q_OBJECT
public:
    QSize sizeHint() const override;

protected:
    using KitWidget::KitWidget;
    // The child, a child of this widget already.
    void setChild(QWidget* child) { m_child = child; }
    // Reads the looks from the scopes again.
    virtual void restyle() {}
    void resizeEvent(QResizeEvent*) override;
    void scopeChanged(const QByteArray& key) override;

private:
    QWidget* m_child = nullptr;
};

} // namespace vantor_ui
