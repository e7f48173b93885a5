#include "vantor_ui/routes/snapshot_transition.h"

#include <QPainter>

#include <cmath>

namespace vantor_ui {

SnapshotTransition::SnapshotTransition(QWidget* page, QWidget* parent) : QWidget(parent), m_page(page)
{
    if (page)
        page->setParent(this);
}

void SnapshotTransition::setFrame(bool moving, double scale, double opacity)
{
    const bool started = moving && !m_moving;
    m_moving = moving;
    m_scale = scale;
    m_opacity = opacity;
    if (started || !moving)
        m_snapshot = QPixmap();
    place();
    update();
}

void SnapshotTransition::place()
{
    if (!m_page)
        return;
    if (!m_moving) {
        m_page->setGeometry(rect());
        return;
    }
    // Only a page that is placed on screen is grabbed: rendering one whose window is not shown yet
    // activates its layouts from inside this widget's own geometry changes, which recursed without
    // end. Until it is shown nothing is painted; the first frame after that takes the snapshot.
    if (m_snapshot.isNull() && width() > 0 && height() > 0 && isVisible() && !m_grabbing) {
        const double dpr = m_dpr > 0 ? m_dpr : devicePixelRatioF();
        m_page->resize(size());
        QPixmap pm(QSize(std::ceil(width() * dpr), std::ceil(height() * dpr)));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        m_grabbing = true;
        m_page->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
        m_grabbing = false;
        m_snapshot = pm;
        ++m_snapshots;
    }
    m_page->setGeometry(QRect(QPoint(width() * 4 + 10000, 0), size()));
}

void SnapshotTransition::resizeEvent(QResizeEvent*)
{
    if (m_grabbing)
        return; // the grab's own layout pass; the snapshot in the making is of this size
    m_snapshot = QPixmap();
    place();
}

void SnapshotTransition::showEvent(QShowEvent*)
{
    place();
}

void SnapshotTransition::paintEvent(QPaintEvent*)
{
    if (!m_moving || m_snapshot.isNull() || m_opacity <= 0.0)
        return;
    QPainter p(this);
    p.setOpacity(std::min(m_opacity, 1.0));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(m_scale, m_scale);
    p.translate(-c);
    p.drawPixmap(QRectF(rect()), m_snapshot, QRectF(QPointF(), m_snapshot.deviceIndependentSize()));
}

} // namespace vantor_ui
