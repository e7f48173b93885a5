#include "vantor_ui/surfaces/badge_dot.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QPainter>

namespace vantor_ui {

BadgeDot::BadgeDot(QWidget* parent) : KitWidget(parent)
{
    setFixedSize(kSide, kSide);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BadgeDot::placeAt(const QRect& anchor)
{
    // Its outer edge 2 beyond the anchor's end, level with the anchor's top.
    const int x = layoutDirection() == Qt::RightToLeft ? anchor.x() - 2 : anchor.x() + anchor.width() + 2 - kSide;
    move(x, anchor.y());
    raise();
}

void BadgeDot::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme().error.toQColor());
    p.drawEllipse(QRectF(rect()));
}

} // namespace vantor_ui
