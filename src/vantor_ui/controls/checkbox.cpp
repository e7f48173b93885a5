/*
 * Paints a checkbox and animates its tick. A press does not alter the box by itself: it hands the
 * negated value to the callback, and setValue must follow for the box to change. That call starts
 * the progress animation, whose ticks repaint the face, and the face reads the progress back to
 * blend outline, fill and tick. The face is kept while the press region around it is rebuilt by
 * setOnChanged.
 */
#include "vantor_ui/controls/checkbox.h"

#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
constexpr auto kCheckDuration = std::chrono::milliseconds(150);
} // namespace

// Walks the polyline a-b-c by length, so the pen keeps an even pace through the corner. For w = 18
// the strokes are about 5.09 and 9.96 long; t = 0.5 gives d = 7.52, which is the whole first
// stroke plus 2.43, or 24 %, of the second.
QPainterPath checkTickPath(double w, double t)
{
    const QPointF a(0.22 * w, 0.52 * w), b(0.42 * w, 0.72 * w), c(0.78 * w, 0.30 * w);
    const double l1 = std::hypot(b.x() - a.x(), b.y() - a.y());
    const double l2 = std::hypot(c.x() - b.x(), c.y() - b.y());
    double d = std::clamp(t, 0.0, 1.0) * (l1 + l2);
    QPainterPath p(a);
    if (d <= l1) {
        p.lineTo(a + (b - a) * (l1 > 0 ? d / l1 : 0.0));
        return p;
    }
    p.lineTo(b);
    d -= l1;
    p.lineTo(b + (c - b) * (l2 > 0 ? d / l2 : 0.0));
    return p;
}

// The 18 × 18 painting of a checkbox.
class CheckboxFace final : public KitWidget {
public:
    explicit CheckboxFace(Checkbox* owner) : KitWidget(nullptr), m_owner(owner)
    {
        // Lets clicks pass to the region beneath, which handles the presses.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        const bool enabled = m_owner->isInteractive();
        const Color fill = enabled ? s.primary : s.onSurface.withAlpha(0.38);
        const Color border = enabled ? s.onSurfaceVariant : s.onSurface.withAlpha(0.38);
        const Color check = enabled ? s.onPrimary : s.surface;
        const double t = std::clamp(m_owner->progress(), 0.0, 1.0);
        vantor_ui::SmoothPainter p(this);
        const double w = 18.0;
        p.translate((width() - w) / 2.0, (height() - w) / 2.0);
        const QRectF box(0, 0, w, w);
        auto outline = [&](const QRectF& r) {
            QPainterPath path;
            if (m_owner->m_circular)
                path.addEllipse(r);
            else
                path = AppShape::all(2).path(r);
            return path;
        };
        // The outline fades out as the fill fades in: at t = 0.25 the border keeps 75 % of its
        // alpha and the fill has 25 %.
        if (t < 1.0) {
            QPen pen(border.withAlpha(border.a * (1.0 - t)).toQColor(), 2.0);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The 2-wide pen is centred on the path, so insetting by 1 keeps the stroke inside the
            // box.
            p.drawPath(outline(box.adjusted(1, 1, -1, -1)));
        }
        if (t <= 0.0)
            return;
        p.setPen(Qt::NoPen);
        p.setBrush(fill.withAlpha(fill.a * t).toQColor());
        p.drawPath(outline(box));
        QPen tick(check.toQColor(), 2.0);
        tick.setCapStyle(Qt::SquareCap);
        tick.setJoinStyle(Qt::MiterJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        p.drawPath(checkTickPath(w, t));
    }

private:
    Checkbox* m_owner;
};

Checkbox::Checkbox(bool value, std::function<void(bool)> onChanged, bool circular, QWidget* parent)
    : KitWidget(parent), m_value(value), m_circular(circular)
{
    // Start equals target and the duration is zero, so the first state appears without an
    // animation. The face does not exist yet, hence the null check.
    m_progress.start([this] {
        if (m_face)
            m_face->update();
    }, value ? 1.0 : 0.0, value ? 1.0 : 0.0, Duration(0));
    m_face = new CheckboxFace(this);
    setOnChanged(std::move(onChanged));
    setAccessibleName(QStringLiteral("Checkbox"));
}

void Checkbox::setOnChanged(std::function<void(bool)> onChanged)
{
    m_onChanged = std::move(onChanged);
    // Deleting a widget deletes its children, so the face leaves the old region first and survives
    // for the new one.
    if (m_region)
        m_face->setParent(nullptr);
    delete m_region;
    PressRegion::Args a;
    a.shape = AppShape::all(1000);
    a.focusable = isInteractive();
    a.onPressed = [this] {
        if (m_onChanged)
            m_onChanged(!m_value);
    };
    a.overlayColor = [](const std::set<WidgetState>&, Brightness) -> std::optional<Color> { return std::nullopt; };
    m_region = new PressRegion(std::move(a), m_face, this);
    setFocusProxy(m_region);
    m_region->setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_region->show();
    // The new region has missed earlier resizes, so it is laid out by hand; the handler ignores
    // its argument.
    resizeEvent(nullptr);
    m_face->update();
}

void Checkbox::setValue(bool value)
{
    if (!assignIfChanged(m_value, value))
        return;
    m_progress.change(value ? 1.0 : 0.0, BuildContextExtension::motionDuration(this, Duration(kCheckDuration)),
                      Curves::easeOut());
}

void Checkbox::resizeEvent(QResizeEvent*)
{
    // Squeezed below its size the round region shrinks with it, so its focus ring stays whole.
    const int side = std::min({40, width(), height()});
    if (m_region)
        m_region->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}
} // namespace vantor_ui
