/*
 * Paints a logo with a name under it and wraps that page in the themed start-up root. The
 * positions are worked out from the widget's current size at every paint, so resizing needs no
 * layout or child widgets. Just the rendered logo is kept between paints.
 */
#include "manager/startup_splash.h"

#include "manager/startup_surface.h"
#include "manager/app_logo.h"

#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

namespace kolven::manager {

namespace {

class Splash final : public vantor_ui::KitWidget {
public:
    using KitWidget::KitWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const vantor_ui::ColorScheme scheme = this->scheme();
        vantor_ui::SmoothPainter p(this);
        p.fillRect(rect(), scheme.surface.toQColor());
        // In a 400 by 300 widget the centre is (200, 150): the logo spans 168 to 232 across and 94
        // to 158 down, and the text box runs from 176 to 204.
        const QPointF centre = QRectF(rect()).center();
        // The application's logo, as the rest of the application draws it.
        const QRectF mark(centre.x() - 32, centre.y() - 56, 64, 64);
        const double ratio = p.device()->devicePixelRatioF();
        // Rendered anew when the pixel ratio changes, as on a move to another screen: at ratio 2
        // the 64-unit mark covers 128 device pixels.
        if (m_logo.isNull() || m_logo.devicePixelRatio() != ratio)
            m_logo = renderAppLogo(mark.width(), ratio);
        p.drawImage(mark, m_logo);
        p.setPen(scheme.onSurface.toQColor());
        p.setFont(splashFont(20, QFont::DemiBold));
        p.drawText(QRectF(0, mark.bottom() + 18, width(), 28), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("KOLVEN"));
    }

private:
    QImage m_logo;
    QFont splashFont(double pixelSize, int weight)
    {
        QFont f = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::body, this).toFont();
        f.setPixelSize(qRound(pixelSize));
        f.setWeight(static_cast<QFont::Weight>(weight));
        return f;
    }
};

} // namespace

QWidget* buildXBoardStartupApp()
{
    return buildStartupRoot(kStartupSeed, new Splash);
}

} // namespace kolven::manager
