/*
 * Grows a closed widget into a full page and shrinks it back, also under a drag. Opening pushes a
 * route that measures the closed widget in its source page, takes a picture of it and leaves a gap
 * of the same size behind. From then on the route's animation value drives everything: the
 * transition widget turns it, with the measured ends, into a card frame through the free geometry
 * functions, and paints pictures of both contents in that card. When the animation completes the
 * live page takes over, and when it is dismissed the closed widget gets its content back. The
 * measuring has to come before the animation starts, since the first frame already needs the
 * closed end.
 */
#include "vantor_ui/routes/open_container.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/glass/glass_blur.h"
#include "vantor_ui/routes/card_layers.h"
#include "vantor_ui/routes/deferred_push.h"
#include "vantor_ui/routes/drag_back.h"
#include "vantor_ui/routes/keyboard_inset_hold.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/assign.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {

QRectF rectAround(QPointF centre, double w, double h)
{
    return QRectF(centre.x() - w / 2.0, centre.y() - h / 2.0, w, h);
}

// NaN is caught first because std::clamp would hand it back unchanged, and it would then reach an
// opacity or a radius.
double clamp01Zoom(double v)
{
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

// The rubber band of a drag away from the allowed direction: never more than the width.
double zoomBand(double x, double width)
{
    if (width <= 0)
        return 0.0;
    // Callers pass a distance of zero or more. The result starts at 0.55 of the drag and flattens
    // towards the width: with a width of 400, a drag of 400 gives (1 - 1/1.55) * 400, about 142.
    return (1.0 - 1.0 / (x * 0.55 / width + 1.0)) * width;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Geometry

ZoomFrame ZoomFrame::movedBy(const ZoomFrame& from, const ZoomFrame& to, double t) const
{
    // Each edge moves by the difference between the two given frames, scaled by t, rather than
    // towards either of them. At t = 0 this frame is unchanged, at t = 1 the whole difference is
    // added.
    auto edge = [t](double self, double a, double b) { return self + (b - a) * t; };
    return ZoomFrame{QRectF(QPointF(edge(rect.left(), from.rect.left(), to.rect.left()),
                                    edge(rect.top(), from.rect.top(), to.rect.top())),
                            QPointF(edge(rect.right(), from.rect.right(), to.rect.right()),
                                    edge(rect.bottom(), from.rect.bottom(), to.rect.bottom()))),
                     edge(radius, from.radius, to.radius), edge(shadowSigma, from.shadowSigma, to.shadowSigma),
                     edge(shadowDy, from.shadowDy, to.shadowDy)};
}

ContainerEnds containerEndsOf(QSizeF box, std::optional<QRectF> closedNow, double radius, double measuredWidth)
{
    ContainerEnds e;
    e.open = QRectF(QPointF(0, 0), box);
    // With nothing measured the closed end is the whole box, so the card keeps its full size.
    e.closed = closedNow.value_or(e.open);
    e.closedRadius = radius;
    // The rectangle may be the receded one, smaller than what was measured, so the radius shrinks
    // with it: measured 200 wide, now 180, a radius of 20 becomes 18.
    if (closedNow && measuredWidth > 0)
        e.closedRadius = radius * e.closed.width() / measuredWidth;
    e.openRadius = 0.0;
    return e;
}

// Treats the card as a page of full width under one scale, whose height in page units grows at the
// same time. With an open end of 400x800 and a closed one of 100x50, the scale starts at 0.25 and
// the page height at 50 / 0.25 = 200. At v = 0.5 the scale is 0.625 and the height 500, so the
// card is 250 by 312.5.
ZoomFrame containerOpeningFrame(const ContainerEnds& ends, double v)
{
    const QRectF& c = ends.closed;
    const double W = ends.open.width();
    const double H = ends.open.height();
    // The start scale is a divisor below, so a closed or open end without width takes the plain
    // edge interpolation instead.
    if (!(c.width() > 0) || !(W > 0))
        return containerClosingFrame(ends, v);
    const double s0 = c.width() / W;
    const double a = s0 + (1.0 - s0) * v;
    const QPointF centre = c.center() + (ends.open.center() - c.center()) * v;
    const double h = c.height() / s0 + (H - c.height() / s0) * v;
    ZoomFrame f;
    f.rect = rectAround(centre, W * a, h * a);
    // Radius and shadow are interpolated in page units and then scaled, hence the divisions by s0:
    // at v = 0 they cancel out to the closed radius, a sigma of 3 and an offset of -3.
    f.radius = lerp(ends.closedRadius / s0, ends.openRadius, v) * a;
    f.shadowSigma = (3.0 / s0 + (40.0 - 3.0 / s0) * v) * a;
    f.shadowDy = (-3.0 / s0 + (10.0 + 3.0 / s0) * v) * a;
    return f;
}

// Moves the four edges in straight lines. For the same ends the width and centre match the opening
// frame, but the height does not: 400x800 and 100x50 at v = 0.5 give 425 here against 312.5 there.
// The reversing frame exists to bridge that gap.
ZoomFrame containerClosingFrame(const ContainerEnds& ends, double v)
{
    const QRectF& c = ends.closed;
    const QRectF& o = ends.open;
    ZoomFrame f;
    f.rect = QRectF(QPointF(lerp(c.left(), o.left(), v), lerp(c.top(), o.top(), v)),
                    QPointF(lerp(c.right(), o.right(), v), lerp(c.bottom(), o.bottom(), v)));
    f.radius = lerp(ends.closedRadius, ends.openRadius, clamp01Zoom(v));
    f.shadowSigma = 3.0 + 37.0 * v;
    f.shadowDy = -3.0 + 13.0 * v;
    return f;
}

std::optional<ContainerCut> containerCutAt(const ContainerEnds& ends, double v)
{
    // At 0 and 1 the opening and closing frames meet, so there is no jump to make up for. The
    // negated test also turns NaN away.
    if (!(v > 0.0 && v < 1.0))
        return std::nullopt;
    return ContainerCut{v, containerClosingFrame(ends, v), containerOpeningFrame(ends, v)};
}

// Closes without a jump when the opening is interrupted. The difference between both frames at the
// cut is added in full at that progress and fades to nothing at 0. In the 400x800 example, cut at
// 0.5, the height is 425 - 112.5 = 312.5 at first and 237.5 - 56.25 = 181.25 at v = 0.25.
ZoomFrame containerReversingFrame(const ContainerEnds& ends, double v, const std::optional<ContainerCut>& cut)
{
    const ZoomFrame closing = containerClosingFrame(ends, v);
    if (!cut || !(cut->progress > 0))
        return closing;
    return closing.movedBy(cut->closing, cut->opening, v / cut->progress);
}

// The page is opaque from v = 0.65 on, while the closed content stays opaque up to v = 0.35 and
// fades out until 1. Both overlap in between, so the card does not go empty half-way.
double containerOpenOpacity(double v, bool complete)
{
    return complete ? 1.0 : clamp01Zoom(v / 0.65);
}

double containerClosedOpacity(double v, bool complete)
{
    return complete ? 0.0 : clamp01Zoom((1.0 - v) / 0.65);
}

double containerDragProgress(double followed, double extent)
{
    if (!(extent > 0))
        return 0.0;
    // Not clamped: a drag of 240 on a width of 400 is progress 1, a drag further on gives more,
    // and a drag the wrong way gives a negative value. Callers that need a range clamp it
    // themselves.
    return followed / (0.6 * extent);
}

// Shrinks the page around the point that was grabbed, so that point stays under the pointer. For a
// page of 400x800 grabbed at (100, 400) and followed by 120, progress is 0.5 and the scale 0.8.
// The centre goes to 200 + 120 - 100 * 0.2 = 300, and the grabbed point to 300 - 100 * 0.8 = 220,
// which is 100 + 120.
DraggedTransform containerDraggedTransform(QSizeF size, QPointF followed, QPointF origin, double progress, bool rightToLeft)
{
    const double s = 1.0 - 0.4 * progress;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    // The followed x counts along the back direction, which runs to the left on screen in a
    // right-to-left layout. The origin is not mirrored.
    const QPointF onScreen(rightToLeft ? -followed.x() : followed.x(), followed.y());
    return DraggedTransform{s, centre + onScreen + (origin - centre) * (1.0 - s)};
}

ZoomFrame containerDraggedFrame(QSizeF box, const DraggedTransform& t)
{
    // Radius and shadow equal those of the dismiss frame at v = 1, so releasing the drag starts
    // from the same look.
    return ZoomFrame{rectAround(t.centre, box.width() * t.scale, box.height() * t.scale), 0.0, 40.0 * t.scale,
                     10.0 * t.scale};
}

// Follows the pointer one to one up to 0.6 of the width, and through the rubber band past it,
// backwards, and sideways in both directions. With a width of 400, an offset of 340 gives 240 plus
// the band of 100, about 48, so 288.
QPointF containerDragTarget(QPointF offset, QSizeF dragSize)
{
    const double w0 = dragSize.width();
    const double limit = 0.6 * w0;
    const double d = offset.x();
    const double along = d >= 0 ? (d <= limit ? d : limit + zoomBand(d - limit, w0)) : -zoomBand(-d, w0);
    const double c = offset.y();
    // The band takes a distance, so the sign is taken off and put back afterwards.
    const double across = c == 0 ? 0.0 : std::copysign(zoomBand(std::abs(c), w0), c);
    return QPointF(along, across);
}

bool containerDragPops(double offset, double velocity)
{
    // Judges where the drag would be a tenth of a second later. An offset of 100 at speed 500
    // reaches 150 and pops; 160 at speed -200 comes to 140 and stays.
    return offset + 0.1 * velocity >= 150.0;
}

// Like the opening frame, but scale and centre come from the chasing springs, and v sets only the
// height in page units, the radius and the shadow. Once v is 0 and the scale has reached the
// closed width over the page width, the card is exactly the closed rectangle.
ZoomFrame containerDismissFrame(const ContainerEnds& ends, QSizeF box, double v, double scale, QPointF centre)
{
    const double W = box.width();
    const double H = box.height();
    const QRectF& c = ends.closed;
    // Without a usable width on either end a scale of 1 keeps the divisions below finite.
    const double a = W > 0 && c.width() / W > 0 ? c.width() / W : 1.0;
    const double h = c.height() / a + (H - c.height() / a) * v;
    ZoomFrame f;
    f.rect = rectAround(centre, W * scale, h * scale);
    f.radius = lerp(ends.closedRadius / a, ends.openRadius, v) * scale;
    f.shadowSigma = (3.0 / a + (40.0 - 3.0 / a) * v) * scale;
    f.shadowDy = (-3.0 / a + (10.0 + 3.0 / a) * v) * scale;
    return f;
}

// ---------------------------------------------------------------------------------------------
// Springs

const SpringDescription& ContainerSprings::open()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(340), 0.0);
    return s;
}

double ContainerSprings::openSpeed()
{
    // The speed a unit mass on this spring gains in 0.016 seconds when it is a full unit away from
    // its target. settleTo scales it by the distance that is left.
    return 0.016 * open().stiffness;
}

const SpringDescription& ContainerSprings::close()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(340), 0.08);
    return s;
}

const SpringDescription& ContainerSprings::morph()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(400), 0.0);
    return s;
}

const SpringDescription& ContainerSprings::chasePlace()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(450), 0.18);
    return s;
}

const SpringDescription& ContainerSprings::chaseScale()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(420), 0.2);
    return s;
}

const SpringDescription& ContainerSprings::back()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(250), 0.0);
    return s;
}

const SpringDescription& ContainerSprings::firstFollow()
{
    static const SpringDescription s = SpringDescription::withDurationAndBounce(std::chrono::milliseconds(200), 0.0);
    return s;
}

// ---------------------------------------------------------------------------------------------
// DragDismiss

DragDismiss::DragDismiss(double from, double scale, QPointF centre, double scaleVelocity, QPointF centreVelocity,
                         Target target)
    : Simulation(Tolerance{0.001, 0.001, 0.001}),
      m_morph(ContainerSprings::morph(), from, 0.0, 0.0, Tolerance{0.001, 0.001, 0.001}),
      m_target(std::move(target)),
      m_scale(scale),
      m_scaleVelocity(scaleVelocity),
      m_centre(centre),
      m_centreVelocity(centreVelocity)
{
}

// Steps the scale and centre springs up to the given time. Their target moves with the morph, so
// they are integrated numerically in steps of at most 1/480 second: a frame of 1/60 second takes
// eight. The state only runs forwards, and asking for an earlier time leaves the later state as it
// is.
void DragDismiss::advance(double time) const
{
    const SpringDescription& ks = ContainerSprings::chaseScale();
    const SpringDescription& kp = ContainerSprings::chasePlace();
    while (m_time < time) {
        const double b = std::min(time - m_time, 1.0 / 480.0);
        const auto [targetScale, targetCentre] = m_target(m_morph.x(m_time + b));
        // The velocity is updated before the position that uses it. That order keeps the stepping
        // stable for a spring; the other way round it would gain energy.
        m_scaleVelocity += (-ks.stiffness * (m_scale - targetScale) - ks.damping * m_scaleVelocity) / ks.mass * b;
        m_scale += m_scaleVelocity * b;
        m_centreVelocity += (-(m_centre - targetCentre) * kp.stiffness - m_centreVelocity * kp.damping) / kp.mass * b;
        m_centre += m_centreVelocity * b;
        m_time += b;
    }
}

double DragDismiss::x(double time) const
{
    // Reading the progress also brings scale and centre to the same time, so a frame drawn after
    // the controller's tick finds all three in step.
    advance(time);
    return m_morph.x(time);
}

double DragDismiss::dx(double time) const
{
    return m_morph.dx(time);
}

bool DragDismiss::isDone(double time) const
{
    advance(time);
    // The morph may come to rest before the springs do. Ending there would make the card jump to
    // its place, so both springs must also be close to their target and nearly still.
    if (!m_morph.isDone(time))
        return false;
    const auto [targetScale, targetCentre] = m_target(m_morph.x(time));
    const QPointF d = m_centre - targetCentre;
    return std::abs(m_scale - targetScale) < 0.0001 && std::abs(m_scaleVelocity) < 0.001 &&
           std::hypot(d.x(), d.y()) < 0.05 && std::hypot(m_centreVelocity.x(), m_centreVelocity.y()) < 0.5;
}

// ---------------------------------------------------------------------------------------------
// OpenContainer

OpenContainer::OpenContainer(Args args, QWidget* parent) : QWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("OpenContainer"));
    QPointer<OpenContainer> self(this);
    // The builder may keep this callback longer than the widget lives, so it holds a guarded
    // pointer.
    if (m_args.closedBuilder)
        m_closed = m_args.closedBuilder([self] {
            if (self)
                self->open();
        });
    if (m_closed) {
        m_closed->setParent(this);
        setSizePolicy(m_closed->sizePolicy());
    }
}

OpenContainer::~OpenContainer() = default;

// Does nothing without a navigator around the container. A plain push shows the page as an
// ordinary card; otherwise the container's own route grows out of this widget.
void OpenContainer::open()
{
    Navigator* navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    Route* route = nullptr;
    if (m_args.transition == OpenContainerTransition::push) {
        // Copied, so that the route can build its page even if this container is gone by then.
        OpenBuilder builder = m_args.openBuilder;
        route = new CardPageRoute([builder](QWidget* context) -> QWidget* {
            QPointer<QWidget> ctx(context);
            QWidget* page = builder ? builder([ctx](std::any value) {
                if (Navigator* n = ctx ? Navigator::maybeOf(ctx) : nullptr)
                    n->pop(std::move(value));
            })
                                    : nullptr;
            return page ? page : new QWidget();
        });
    } else {
        auto* r = new OpenContainerRoute(this);
        m_route = r;
        route = r;
    }
    QPointer<OpenContainer> self(this);
    // The route can outlast the container, hence the guard. A close without a value reaches the
    // callback as an empty std::any.
    navigator->pushRoute(route).whenDone([self](const std::optional<std::any>& value) {
        if (self && self->m_args.onClosed)
            self->m_args.onClosed(value ? *value : std::any());
    });
}

// While a size is set the container reports exactly that size and hides its content, which keeps
// the layout around it still while the route draws the content elsewhere.
void OpenContainer::setPlaceholderSize(std::optional<QSize> size)
{
    if (assignIfChanged(m_placeholder, size))
        refreshContent();
}

// Unlike the placeholder, this hides the content but keeps reporting the content's own size hints.
void OpenContainer::setContentVisible(bool visible)
{
    if (assignIfChanged(m_visible, visible))
        refreshContent();
}

void OpenContainer::refreshContent()
{
    // The content stays alive (its state, a running animation, a field's text) while it is
    // hidden; only its painting and its pointer go.
    if (m_closed)
        m_closed->setVisible(m_visible && !m_placeholder);
    // The size hints switch between the placeholder and the content, so the layout above has to
    // ask again.
    updateGeometry();
}

QSize OpenContainer::sizeHint() const
{
    if (m_placeholder)
        return *m_placeholder;
    return m_closed ? m_closed->sizeHint() : QSize();
}

QSize OpenContainer::minimumSizeHint() const
{
    if (m_placeholder)
        return *m_placeholder;
    return m_closed ? m_closed->minimumSizeHint() : QSize();
}

bool OpenContainer::hasHeightForWidth() const
{
    // A placeholder has a fixed size, so the content's height for width must not override it.
    return !m_placeholder && m_closed && m_closed->hasHeightForWidth();
}

int OpenContainer::heightForWidth(int width) const
{
    return hasHeightForWidth() ? m_closed->heightForWidth(width) : QWidget::heightForWidth(width);
}

bool OpenContainer::event(QEvent* e)
{
    // The content has no layout above it but this box: its new size goes on to the owner's.
    if (e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(e);
}

void OpenContainer::resizeEvent(QResizeEvent*)
{
    if (m_closed)
        m_closed->setGeometry(rect());
}

void OpenContainer::paintEvent(QPaintEvent*) {}

// ---------------------------------------------------------------------------------------------
// ContainerTransition

ContainerTransition::ContainerTransition(OpenContainerRoute* route, QWidget* openChild, QWidget* parent)
    : QWidget(parent), m_route(route), m_open(openChild)
{
    setObjectName(QStringLiteral("ContainerTransition"));
    // Takes the page as its own child, since it is this widget that moves the page aside and back.
    if (m_open)
        m_open->setParent(this);
    if (Animation* a = route->animation()) {
        connect(a, &Animation::valueChanged, this, &ContainerTransition::onChanged);
        connect(a, &Animation::statusChanged, this, &ContainerTransition::onStatus);
    }
    connect(route, &OpenContainerRoute::followedChanged, this, &ContainerTransition::onChanged);
    connect(route, &OpenContainerRoute::closedChanged, this, &ContainerTransition::onChanged);
    placeOpen();
}

// Gives no frame at rest, which both placement and painting read as "show the live page". The
// order of the cases matters: a dismissal wins over a drag, because its springs take over from the
// dragged position, and a drag wins over the animation's direction.
std::optional<ZoomFrame> ContainerTransition::frame() const
{
    if (!m_route || !m_route->animation() || m_route->animation()->isCompleted())
        return std::nullopt;
    const double v = m_route->animation()->value();
    const QSizeF box(size());
    const ContainerEnds ends = m_route->endsIn(box);
    if (const DragDismiss* d = m_route->dismissal())
        return containerDismissFrame(ends, box, v, d->scale(), d->centre());
    DragBack* drag = m_route->dragBack();
    if (drag && drag->dragging()) {
        const QSizeF s = drag->dragSize().isEmpty() ? box : drag->dragSize();
        return containerDraggedFrame(box, containerDraggedTransform(s, m_route->followedOffset(), drag->origin(),
                                                                    m_route->dragProgress(),
                                                                    layoutDirection() == Qt::RightToLeft));
    }
    if (m_route->animation()->status() == AnimationStatus::reverse)
        return containerReversingFrame(ends, v, m_cut);
    return containerOpeningFrame(ends, v);
}

void ContainerTransition::onChanged()
{
    placeOpen();
    update();
}

// Notes the opening and closing frames at the moment the direction turns, for the reversing frame
// to blend from. A dismissal needs no cut, as it starts from the dragged card.
void ContainerTransition::onStatus()
{
    if (m_route && m_route->animation()->status() == AnimationStatus::reverse) {
        const double v = m_route->animation()->value();
        m_cut = !size().isEmpty() && !m_route->dismissal() ? containerCutAt(m_route->endsIn(QSizeF(size())), v)
                                                           : std::nullopt;
    }
    onChanged();
}

void ContainerTransition::dropOpenSnapshot()
{
    m_openSnapshot = QPixmap();
}

void ContainerTransition::takeOpenSnapshot()
{
    // Rendering a hidden page delivers this widget's own pending resize, which comes back here.
    if (!m_open || width() <= 0 || height() <= 0 || !m_route || m_snapshotting || !isVisible())
        return;
    m_snapshotting = true;
    const double dpr = m_dpr > 0 ? m_dpr : devicePixelRatioF();
    m_open->resize(size());
    // Rounded up, so that a fractional device size does not lose its last row or column.
    QPixmap pm(QSize(std::ceil(width() * dpr), std::ceil(height() * dpr)));
    pm.setDevicePixelRatio(dpr);
    // On the page colour, so the page and its card fade as one picture.
    pm.fill(m_route->pageColor().withAlpha(1.0).toQColor());
    // Only the children are drawn, because the page colour is already in the picture.
    m_open->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
    m_openSnapshot = pm;
    ++m_openSnapshots;
    m_snapshotting = false;
}

// Swaps between the live page at rest and its picture in motion. The picture is taken once and
// reused for the later frames, so they cost a scaled draw rather than a render of the page. It is
// dropped at rest and on a resize.
void ContainerTransition::placeOpen()
{
    if (!m_open)
        return;
    if (!frame()) {
        m_openSnapshot = QPixmap();
        m_open->setGeometry(rect());
        return;
    }
    if (m_openSnapshot.isNull())
        takeOpenSnapshot();
    // Out of sight but alive: it keeps its focus and state while its picture moves.
    m_open->setGeometry(QRect(QPoint(width() * 4 + 10000, 0), size()));
}

void ContainerTransition::resizeEvent(QResizeEvent*)
{
    m_openSnapshot = QPixmap();
    placeOpen();
}

void ContainerTransition::paintShadow(QPainter& p, const ZoomFrame& f, const QRectF& card, double v)
{
    // The shifted card blurred at a texel of up to 8 device pixels (a third of the blur's sigma):
    // a few thousand texels a frame, drawn enlarged without smoothing, which the blur hides.
    const double d = devicePixelScaleOf(p);
    const double sigma = std::max(f.shadowSigma, 0.5);
    // A sigma of 40 at two device pixels per unit gives 26, capped to 8 device pixels, so a texel
    // is 4 units. A sigma of 3 at one device pixel per unit gives 1, full resolution.
    const int texelPixels = std::clamp(static_cast<int>(sigma * d / 3.0), 1, 8);
    const double texel = texelPixels / d;
    const QRectF shifted = card.translated(0, f.shadowDy);
    // Beyond three sigmas a Gaussian is next to nothing, so this margin holds the whole visible
    // blur.
    const double reach = 3.0 * sigma + texel;
    const QSize texels(static_cast<int>(std::ceil((shifted.width() + 2 * reach) / texel)),
                       static_cast<int>(std::ceil((shifted.height() + 2 * reach) / texel)));
    // Sized from the whole number of texels and not from the exact reach, so each texel covers the
    // same area when the image is drawn enlarged.
    const QRectF area(shifted.topLeft() - QPointF(reach, reach), QSizeF(texels) * texel);
    if (m_shadow.size() != texels)
        m_shadow = QImage(texels, QImage::Format_ARGB32_Premultiplied);
    m_shadow.fill(Qt::transparent);
    {
        // The painter lives in its own block: it has to be finished with the image before the blur
        // works on the pixels.
        QPainter ip(&m_shadow);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(1.0 / texel, 1.0 / texel);
        ip.translate(-area.topLeft());
        const QPainterPath shape = f.radius > 0 ? AppShape::all(f.radius).path(shifted) : [&] {
            QPainterPath r;
            r.addRect(shifted);
            return r;
        }();
        // The shadow darkens with the progress, up to 0.4 when open, and is clamped because a
        // spring may run past its ends.
        ip.fillPath(shape, QColor::fromRgbF(0, 0, 0, static_cast<float>(std::clamp(0.4 * v, 0.0, 1.0))));
    }
    // The blur works in texels, so sigma is converted: 40 units at 4 units a texel is 10.
    glassGaussianBlur(m_shadow, m_shadow.rect(), sigma / texel);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // No shadow falls inside the card.
    paintOutsideCard(p, card, f.radius, area, CardFill::of(m_shadow, area).withHardCorners());
    p.restore();
}

void ContainerTransition::paintEvent(QPaintEvent*)
{
    if (!m_route)
        return;
    QPainter p(this);
    const std::optional<ZoomFrame> f = frame();
    if (!f) {
        // At rest the live page lies on top as a child, and only the settled colour is painted
        // behind it.
        p.fillRect(rect(), m_route->settledColor().toQColor());
        return;
    }
    const double v = m_route->animation()->value();
    const bool complete = m_route->animation()->isCompleted();
    const bool reverse = m_route->animation()->status() == AnimationStatus::reverse;
    const QRectF card = alignedToDevicePixels(p, f->rect);
    if (card.isEmpty())
        return;
    if (m_route->light() && v > 0)
        paintShadow(p, *f, card, v);
    const double radius = f->radius;
    const Color page = m_route->pageColor();
    const double openOpacity = containerOpenOpacity(v, complete);
    const double closedOpacity = containerClosedOpacity(v, complete);
    const std::optional<QRectF> measured = m_route->closedRect();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The card's own fill, under both contents; an opaque open page hides it.
    if (openOpacity < 1.0 || m_openSnapshot.isNull()) {
        paintInsideCard(p, card, radius, card, CardFill::of(page.withAlpha(page.a * clamp01Zoom(v)).toQColor()));
    }
    auto paintClosed = [&] {
        const QPixmap& closed = m_route->closedSnapshot();
        if (closed.isNull() || !measured || !(measured->width() > 0) || !(closedOpacity > 0))
            return;
        // The closed picture is scaled to the card's width and held at its top edge: measured at
        // 100x50 in a card 250 wide, it is drawn 250x125 and the card shows page colour below it.
        const double k = card.width() / measured->width();
        const QRectF drawn(card.topLeft(), measured->size() * k);
        p.setOpacity(closedOpacity);
        paintInsideCard(p, card, radius, drawn, CardFill::of(closed, drawn));
        p.setOpacity(1.0);
    };
    auto paintOpen = [&] {
        if (!(openOpacity > 0) || width() <= 0)
            return;
        // The same for the page: 400x800 in a card 250 wide is drawn 250x500, and a card 312.5
        // high cuts off the rest.
        const double k = card.width() / width();
        const QColor solid = page.withAlpha(1.0).toQColor();
        p.setOpacity(openOpacity);
        if (m_openSnapshot.isNull()) {
            paintInsideCard(p, card, radius, card, CardFill::of(solid));
        } else {
            // The picture stands on the page colour; below its end (a card taller than the page's
            // picture) the card is page colour too, never a repeat.
            const QRectF drawn = alignedToDevicePixels(p, QRectF(card.topLeft(), QSizeF(width() * k, height() * k)));
            paintInsideCard(p, card, radius, drawn, CardFill::of(m_openSnapshot, drawn));
            if (drawn.bottom() < card.bottom())
                paintInsideCard(p, card, radius, QRectF(QPointF(card.left(), drawn.bottom()), card.bottomRight()), CardFill::of(solid));
        }
        p.setOpacity(1.0);
    };
    // The content that is arriving goes on top.
    if (reverse) {
        paintOpen();
        paintClosed();
    } else {
        paintClosed();
        paintOpen();
    }
}

// ---------------------------------------------------------------------------------------------
// OpenContainerRoute

OpenContainerRoute::OpenContainerRoute(OpenContainer* container, QObject* parent)
    : CardRoute(Features{true, true}, parent), m_container(container)
{
    m_closedRadius = container ? container->args().radius.value_or(0.0) : 0.0;
    QPointer<OpenContainerRoute> self(this);
    DragBack::Hooks hooks;
    hooks.target = [self](double offset) {
        return self && self->dragBack() ? containerDragTarget(QPointF(offset, 0.0), self->dragBack()->dragSize()) : QPointF();
    };
    hooks.pops = [](double offset, double velocity) { return containerDragPops(offset, velocity); };
    hooks.firstFollowSpring = ContainerSprings::firstFollow();
    hooks.didStart = [self] {
        if (!self || !self->controller())
            return;
        // No longer complete, so frames are drawn.
        self->controller()->setValue(0.999999);
        self->updateOpenSnapshot();
    };
    hooks.didFollow = [self](QPointF position) {
        if (!self)
            return;
        // The one record of the drag position: the drawn frame, the drag progress and the start of
        // a dismissal all read it.
        self->m_followed = position;
        emit self->followedChanged();
    };
    hooks.settle = [self](bool popping, double) -> TickerFuture {
        if (!self || !self->dragBack())
            return TickerFuture::completed();
        self->updateOpenSnapshot();
        if (!popping)
            return self->dragBack()->follower()->moveTo(QPointF(0, 0), ContainerSprings::back());
        // Popping leads through didPop to startDismissal, which sets the dismiss future read
        // further down. The pop therefore has to come before that read.
        if (self->isCurrent() && self->navigator())
            self->navigator()->popRoute(self);
        if (!self->controller() || !self->controller()->isAnimating())
            return TickerFuture::completed();
        return self->m_dismissFuture.value_or(TickerFuture::completed());
    };
    hooks.didEnd = [self] {
        if (!self)
            return;
        // Still current means that the drag was given up: the position returns to zero and the
        // value to 1, which completes the animation again and brings back the live page.
        if (self->isCurrent()) {
            self->m_followed = QPointF();
            if (self->controller())
                self->controller()->setValue(1.0);
            emit self->followedChanged();
        }
        self->updateOpenSnapshot();
    };
    if (dragBack())
        dragBack()->setHooks(std::move(hooks));
}

OpenContainerRoute::~OpenContainerRoute()
{
    // Done here, while the members and overrides of this class still exist; in the base destructor
    // they would be gone already.
    destroyHost();
}

double OpenContainerRoute::sourceCover() const
{
    if (!m_sourceRecedes || !m_source)
        return 0.0;
    return m_source->secondaryAnimation()->value();
}

// The rectangle is stored as measured at rest and receded on each read by how far the source is
// covered now, so the closed end travels with the source page as it comes back.
std::optional<QRectF> OpenContainerRoute::closedRectIn(QSizeF size) const
{
    if (!m_closedRect)
        return std::nullopt;
    if (!m_sourceRecedes)
        return m_closedRect;
    return recededRect(*m_closedRect, size, sourceCover());
}

// The same rectangle for a cover progress the caller chooses, so the dismissal can aim at where
// the source will be. Without a measurement it is the whole area.
QRectF OpenContainerRoute::closedRectAt(QSizeF size, double coverProgress) const
{
    if (!m_closedRect)
        return QRectF(QPointF(0, 0), size);
    return m_sourceRecedes ? recededRect(*m_closedRect, size, coverProgress) : *m_closedRect;
}

ContainerEnds OpenContainerRoute::endsIn(QSizeF size) const
{
    return containerEndsOf(size, closedRectIn(size), m_closedRadius, m_closedRect ? m_closedRect->width() : 0.0);
}

double OpenContainerRoute::dragProgress() const
{
    DragBack* d = dragBack();
    return d ? containerDragProgress(m_followed.x(), d->dragSize().width()) : 0.0;
}

std::optional<double> OpenContainerRoute::barItemsUncovering() const
{
    DragBack* d = dragBack();
    if (d && d->tracking() && !m_dismissal)
        return std::clamp((dragProgress() - 0.4) / 0.6, 0.0, 1.0);
    return std::nullopt;
}

TickerFuture OpenContainerRoute::settleTo(double target, std::optional<double> velocity)
{
    AnimationController* c = controller();
    const bool opening = target == 1.0;
    // Without a given velocity an opening starts in proportion to the way left, so from a value of
    // 0.5 it gets half the opening speed. A closing starts from rest.
    const double v = opening ? velocity.value_or((1.0 - c->value()) * ContainerSprings::openSpeed()) : velocity.value_or(0.0);
    std::shared_ptr<const Simulation> spring = std::make_shared<SpringSimulation>(
        opening ? ContainerSprings::open() : ContainerSprings::close(), c->value(), target, v, cardSpringTolerance(), true);
    // While a deferred push is holding, the spring runs on a clock shifted by the push's offset.
    if (DeferredPush* d = deferredPush(); d && d->holding())
        spring = std::make_shared<ShiftedSimulation>(spring, d->offsetSeconds());
    return opening ? c->animateWith(spring) : c->animateBackWith(spring);
}

Duration OpenContainerRoute::transitionDuration() const
{
    // Uses the speed settleTo gives an opening from 0, so that the stated duration fits the spring
    // that really runs.
    return std::chrono::duration_cast<Duration>(settlingTimeOf(ContainerSprings::open(), ContainerSprings::openSpeed()));
}

Duration OpenContainerRoute::reverseTransitionDuration() const
{
    return std::chrono::duration_cast<Duration>(settlingTimeOf(ContainerSprings::close(), 0.0));
}

void OpenContainerRoute::setColors(Color page, Color settled, bool light)
{
    m_pageColor = page;
    m_settledColor = settled;
    m_light = light;
    // Keeps buildPage from replacing these colours with the theme's.
    m_colorsFixed = true;
    if (m_view)
        m_view->update();
}

QWidget* OpenContainerRoute::buildPage(QWidget* context)
{
    if (!m_colorsFixed) {
        const ColorScheme& s = Theme::of(context)->colorScheme();
        m_pageColor = colorOf(SurfaceLevel::page, s);
        m_settledColor = s.surface;
        m_light = !s.isDark();
    }
    QPointer<OpenContainerRoute> self(this);
    auto close = [self](std::any value) {
        if (self)
            self->closeContainer(std::move(value));
    };
    QWidget* page = m_container && m_container->args().openBuilder ? m_container->args().openBuilder(close) : nullptr;
    // The route always gets a page, an empty one when the container is gone or has no builder.
    return new KeyboardInsetHold(page ? page : new QWidget());
}

QWidget* OpenContainerRoute::buildTransition(QWidget* context, QWidget* page)
{
    // At rest the page recedes like any card page when something covers it.
    m_view = new ContainerTransition(this, coveredTransition(context, secondaryAnimation(), page));
    return dragBack() ? dragBack()->detector(m_view) : m_view.data();
}

void OpenContainerRoute::install()
{
    CardRoute::install();
    connect(animation(), &Animation::statusChanged, this, &OpenContainerRoute::updateOpenSnapshot);
    connect(this, &OpenContainerRoute::followedChanged, this, &OpenContainerRoute::updateOpenSnapshot);
}

void OpenContainerRoute::updateOpenSnapshot()
{
    // The page is drawn from its picture exactly while the route moves.
    if (m_view && animation()->isCompleted())
        m_view->dropOpenSnapshot();
    // How far the bar items are uncovered depends on the drag, so this card and the source card
    // are both refreshed on each step.
    updateBarItems();
    if (auto* source = qobject_cast<CardRoute*>(m_source.data()))
        source->updateBarItems();
}

void OpenContainerRoute::takeMeasurements(bool delayForSourceRoute)
{
    if (!delayForSourceRoute) {
        measureInSource();
        return;
    }
    QPointer<OpenContainerRoute> self(this);
    // On a pop the measuring waits until after a frame. If the route has been dismissed by then it
    // is skipped, because the content is already back and measuring would put the placeholder in
    // again.
    FrameClock::instance().addPostFrameCallback([self] {
        if (self && !self->animation()->isDismissed())
            self->measureInSource();
    });
}

void OpenContainerRoute::measureInSource()
{
    Navigator* nav = navigator();
    // Leaves the earlier rectangle and picture in place when the container cannot be seen.
    if (!nav || !m_container || !m_container->isVisibleTo(m_container->window()))
        return;
    // Measured at rest: inside the source's page, then the page's host in the navigator, so a
    // source drawn from its picture (its live page set aside) still gives its real place.
    Route* source = m_source ? m_source.data() : Route::of(m_container);
    QPointF at;
    if (source && source->page() && source->page()->isAncestorOf(m_container) && source->host())
        at = QPointF(m_container->mapTo(source->page(), QPoint(0, 0))) + QPointF(source->host()->mapTo(nav, QPoint(0, 0)));
    else if (nav->isAncestorOf(m_container))
        at = QPointF(m_container->mapTo(nav, QPoint(0, 0)));
    else
        return;
    const QRectF r(at, QSizeF(m_container->size()));
    // When measured again on a pop, the content is usually hidden behind the placeholder. The
    // rectangle is then renewed, but the picture from the push is kept.
    if (m_container->closed() && m_container->closed()->isVisible() && !r.isEmpty()) {
        const double dpr = m_container->devicePixelRatioF();
        QPixmap pm(QSize(std::ceil(r.width() * dpr), std::ceil(r.height() * dpr)));
        pm.setDevicePixelRatio(dpr);
        // Transparent, so the card's fill shows through wherever the content paints nothing.
        pm.fill(Qt::transparent);
        m_container->closed()->render(&pm, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        m_closedSnapshot = pm;
    }
    m_closedRect = r;
    // Comes after the picture is taken, since the placeholder hides the content that was rendered.
    m_container->setPlaceholderSize(m_container->size());
    m_closedInRoute = true;
    emit closedChanged();
}

void OpenContainerRoute::returnClosedChild()
{
    if (m_container) {
        m_container->setPlaceholderSize(std::nullopt);
        m_container->setContentVisible(true);
    }
    m_closedInRoute = false;
    emit closedChanged();
    // A picture of the source taken while the content was out would still show the gap.
    if (auto* source = qobject_cast<CardRoute*>(m_source.data()))
        source->retakeSnapshot();
}

TickerFuture OpenContainerRoute::didPush()
{
    // The source is found first because the measuring uses it, and whether it recedes decides how
    // the measured rectangle is read later.
    m_source = m_container ? Route::of(m_container) : nullptr;
    auto* card = qobject_cast<CardRoute*>(m_source.data());
    m_sourceRecedes = card && card->canTransitionTo(this);
    takeMeasurements();
    connect(animation(), &Animation::statusChanged, this, [this] {
        // If nothing could be measured there is no placeholder, so the content is hidden directly
        // once the page covers it.
        if (animation()->isCompleted() && !m_closedInRoute && m_container)
            m_container->setContentVisible(false);
        else if (animation()->isDismissed())
            returnClosedChild();
    });
    return CardRoute::didPush();
}

bool OpenContainerRoute::didPop(const std::any& result)
{
    takeMeasurements(true);
    // Read before the base class pops, so the choice rests on the state at the moment of the pop.
    // The dismissal starts after it, so its simulation is the last one the controller gets.
    const bool dragging = dragBack() && dragBack()->dragging();
    if (!CardRoute::didPop(result))
        return false;
    if (dragging)
        startDismissal();
    return true;
}

void OpenContainerRoute::closeContainer(std::any value)
{
    // An inactive route ignores the call, so a page may call close again after it has been popped.
    if (navigator() && isActive())
        navigator()->popRoute(this, std::move(value));
}

// Hands the dragged card over to the springs with its current scale, centre and speed, so that the
// release shows no jump.
void OpenContainerRoute::startDismissal()
{
    DragBack* d = dragBack();
    AnimationController* c = controller();
    if (!d || !c)
        return;
    const QSizeF s = d->dragSize();
    if (s.isEmpty())
        return;
    const bool rtl = host() && host()->layoutDirection() == Qt::RightToLeft;
    const DraggedTransform t = containerDraggedTransform(s, m_followed, d->origin(), dragProgress(), rtl);
    const QPointF velocity = d->follower() ? d->follower()->velocity() : QPointF();
    const QPointF onScreen(rtl ? -velocity.x() : velocity.x(), velocity.y());
    // The rate at which the scale changes: it loses 0.4 over 0.6 of the width. At speed 600 on a
    // width of 400 that is -0.4 * 600 / 240 = -1 per second.
    const double u = -0.4 * velocity.x() / (0.6 * s.width());
    // The derivative of the dragged centre: the pointer's speed on screen, less the part due to
    // shrinking around the grabbed point.
    const QPointF centreVelocity = onScreen - (d->origin() - QPointF(s.width() / 2.0, s.height() / 2.0)) * u;
    QPointer<OpenContainerRoute> self(this);
    auto target = [self, s](double progress) -> std::pair<double, QPointF> {
        if (!self)
            return {1.0, QPointF(s.width() / 2.0, s.height() / 2.0)};
        const QRectF c = self->closedRectAt(s, progress);
        // Aims at the closed width as a share of the page width, and at the closed centre, both
        // for the cover at this progress.
        return {c.width() / s.width(), c.center()};
    };
    // Set before the controller starts, so that the status change and the first frame already find
    // the dismissal.
    m_dismissal = std::make_shared<DragDismiss>(c->value(), t.scale, t.centre, u, centreVelocity, target);
    m_dismissFuture = c->animateBackWith(m_dismissal);
    updateOpenSnapshot();
}

void OpenContainerRoute::dispose()
{
    if (m_container && (m_container->placeholderSize() || !m_container->contentVisible())) {
        QPointer<OpenContainer> container = m_container;
        // The container gets its content back after the frame, and may be gone by then, hence the
        // guarded pointer.
        FrameClock::instance().addPostFrameCallback([container] {
            if (!container)
                return;
            container->setPlaceholderSize(std::nullopt);
            container->setContentVisible(true);
        });
    }
    // Cut before the base class disposes, so that a late status change no longer calls back into
    // this route.
    disconnect(animation(), nullptr, this, nullptr);
    CardRoute::dispose();
    m_closedRect.reset();
    m_closedInRoute = false;
    m_closedSnapshot = QPixmap();
}

} // namespace vantor_ui
