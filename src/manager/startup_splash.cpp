#include "manager/startup_splash.h"

#include "manager/startup_surface.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kolven::manager {

namespace {

class Splash final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& scheme = StartupRoot::schemeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), scheme.surface.toQColor());
        const QPointF centre = QRectF(rect()).center();
        // The mark: a rounded square in the primary colour with the initial.
        const QRectF mark(centre.x() - 32, centre.y() - 56, 64, 64);
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary.toQColor());
        p.drawRoundedRect(mark, 18, 18);
        p.setPen(scheme.onPrimary.toQColor());
        p.setFont(startupFont(34, QFont::Bold));
        p.drawText(mark, Qt::AlignCenter, QStringLiteral("K"));
        p.setPen(scheme.onSurface.toQColor());
        p.setFont(startupFont(20, QFont::DemiBold));
        p.drawText(QRectF(0, mark.bottom() + 18, width(), 28), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("KOLVEN"));
    }
};

} // namespace

QWidget* buildXBoardStartupApp()
{
    return new StartupRoot(0xFF007AFF, new Splash);
}

QWidget* buildXBoardGate(QWidget* home)
{
    return home;
}

} // namespace kolven::manager
