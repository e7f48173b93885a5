/*
 * Renders the application logo into a transparent image, from the shipped icon or, failing that,
 * from a mark drawn with vector shapes. A single process-wide slot links the two public functions:
 * prepareAppLogo draws ahead and fills it, and renderAppLogo empties it if size and ratio match.
 * Otherwise renderAppLogo draws the picture itself and does not wait for a preparation still
 * running.
 */
#include "manager/app_logo.h"

#include "vantor_ui/shapes/app_shape.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <mutex>
#include <utility>

namespace kolven::manager {

namespace {

// The mark drawn when no logo image ships: a rounded tile in the brand's blue with a node ring
// and the letter K.
void paintDrawnAppLogo(QPainter& p, double size)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, size, size);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, QColor(0x3d, 0x7b, 0xff));
    fill.setColorAt(1, QColor(0x1f, 0x3f, 0xb8));
    vantor_ui::AppShape::all(size * 0.225).fill(p, tile, QBrush(fill));
    // The mark is laid out on a 24-unit grid: at size 48, u is 2, so the ring is centred at (24,
    // 24) with radius 15.2.
    const double u = size / 24.0;
    QPen ring(QColor(255, 255, 255, 90), 1.2 * u);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12 * u, 12 * u), 7.6 * u, 7.6 * u);
    QPainterPath k;
    k.moveTo(9.2 * u, 7.2 * u);
    k.lineTo(9.2 * u, 16.8 * u);
    // The second moveTo starts a new subpath, so the stem and the two arms are separate strokes;
    // the arms are one line bent at the stem.
    k.moveTo(15.4 * u, 7.2 * u);
    k.lineTo(9.6 * u, 12.2 * u);
    k.lineTo(15.6 * u, 16.8 * u);
    QPen stroke(Qt::white, 2.1 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(stroke);
    p.drawPath(k);
}

// The mutex guards the other three fields, since preparation may run on another thread than
// rendering.
struct PreparedLogo {
    std::mutex mutex;
    double size = 0;
    double devicePixelRatio = 0;
    QImage image;
};

PreparedLogo& preparedLogo()
{
    static PreparedLogo prepared;
    return prepared;
}

QImage drawAppLogo(double size, double devicePixelRatio)
{
    // Rounded up so that a fractional size is not cut off: 25 at ratio 1.5 is 37.5 and gives 38
    // pixels.
    const int side = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    // Set before the painter opens, so that the drawing below uses logical coordinates from 0 to
    // size.
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&image);
    // Asked first: a missing image makes the reader load every image-format plug-in to find a
    // handler: a tenth of the work from main to the first frame.
    static const QImage shipped = [] {
        const QString path = QStringLiteral(":/assets/images/icon.png");
        return QFile::exists(path) ? QImage(path) : QImage();
    }();
    // Null both when the icon is absent and when it could not be decoded.
    if (!shipped.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, size, size), shipped);
    } else {
        paintDrawnAppLogo(p, size);
    }
    return image;
}

} // namespace

QImage renderAppLogo(double size, double devicePixelRatio)
{
    PreparedLogo& prepared = preparedLogo();
    {
        const std::lock_guard lock(prepared.mutex);
        // Moves the picture out, so it serves one call and its memory is not held; a mismatch
        // leaves the slot as it is.
        if (!prepared.image.isNull() && prepared.size == size && prepared.devicePixelRatio == devicePixelRatio)
            return std::exchange(prepared.image, {});
    }
    return drawAppLogo(size, devicePixelRatio);
}

void prepareAppLogo(double size, double devicePixelRatio)
{
    // Drawn before the lock is taken, so a concurrent renderAppLogo is held up only for the brief
    // store.
    QImage image = drawAppLogo(size, devicePixelRatio);
    PreparedLogo& prepared = preparedLogo();
    const std::lock_guard lock(prepared.mutex);
    prepared.size = size;
    prepared.devicePixelRatio = devicePixelRatio;
    prepared.image = std::move(image);
}

} // namespace kolven::manager
