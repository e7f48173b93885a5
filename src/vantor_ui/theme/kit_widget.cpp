#include "vantor_ui/theme/kit_widget.h"

#include <QResizeEvent>

namespace vantor_ui {

KitWidget::KitWidget(QWidget* parent) : QWidget(parent) {}

void KitWidget::scopeChanged(const QByteArray&)
{
    update();
}

bool KitWidget::event(QEvent* e)
{
    if (e->type() == ScopeChangedEvent::eventType()) {
        scopeChanged(static_cast<ScopeChangedEvent*>(e)->key());
        return true;
    }
    // A widget measured before it stood under the window's theme took the fallback fonts (a
    // Korean face is wider), and no change tells it of a scope it had not found yet: the layout
    // asks again when it is shown.
    if (e->type() == QEvent::Show)
        updateGeometry();
    return QWidget::event(e);
}

LayerWidget::LayerWidget(QWidget* parent, const char* name) : QWidget(parent)
{
    if (name)
        setObjectName(QLatin1String(name));
}

void LayerWidget::setChild(QWidget* child)
{
    if (child == m_child)
        return;
    QWidget* old = m_child;
    m_child = child;
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
    delete old;
    updateGeometry();
}

QSize LayerWidget::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QSize(0, 0);
}

QSize LayerWidget::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QSize(0, 0);
}

bool LayerWidget::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int LayerWidget::heightForWidth(int width) const
{
    return m_child ? m_child->heightForWidth(width) : -1;
}

void LayerWidget::resizeEvent(QResizeEvent* e)
{
    if (m_child)
        m_child->setGeometry(QRect(QPoint(0, 0), e->size()));
}

} // namespace vantor_ui
