/*
 * Paints filled, shaped and shadowed surfaces around one child widget, and derives the lighter
 * theme for raised dark areas and the keyboard focus ring. A surface keeps its settings in one
 * struct; applying them installs the text style, prepares the border overlay and lays out the
 * child, while the paint event draws shadow, then fill. Borders and focus rings go through a
 * mouse-transparent overlay that is raised above the child after each layout. The elevated theme
 * is kept current by a follower object that listens to the theme scope above its host.
 */
#include "vantor_ui/surfaces/surface.h"

#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantor_ui {

namespace {

// Three box passes approximate a Gaussian; only the alpha channel matters for a shadow.
void boxBlurAlpha(QImage& img, int radius)
{
    if (radius <= 0)
        return;
    const int w = img.width(), h = img.height();
    // One buffer pair serves rows and columns, so it is as long as the larger side. Results go to
    // a second buffer because the sliding sum still reads old input values behind the current
    // position.
    std::vector<int> line(std::max(w, h));
    std::vector<int> out(std::max(w, h));
    auto pass = [&](int n, auto get, auto set) {
        int sum = 0;
        const int win = 2 * radius + 1;
        // Pixels beyond the ends count as zero, which lets the shadow fade out at the image
        // border. With radius 1 and input 0, 255, 0 the window is 3 wide, the sum stays 255 at
        // each step and the output is 85, 85, 85.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < n) ? line[i] : 0;
        for (int i = 0; i < n; ++i) {
            out[i] = sum / win;
            // Moving on by one pixel adds the value entering on the right and drops the one
            // leaving on the left, so the cost per pixel does not grow with the radius.
            const int add = i + radius + 1, drop = i - radius;
            sum += (add < n ? line[add] : 0) - (drop >= 0 ? line[drop] : 0);
        }
        for (int i = 0; i < n; ++i)
            set(i, out[i]);
        (void)get;
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = qAlpha(row[x]);
            // Colour is written as black here; the caller puts the real one in after blurring.
            pass(w, 0, [&](int x, int a) { row[x] = qRgba(0, 0, 0, a); });
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[y] = qAlpha(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]);
            pass(h, 0, [&](int y, int a) { reinterpret_cast<QRgb*>(img.scanLine(y))[x] = qRgba(0, 0, 0, a); });
        }
    }
}

} // namespace

OverlayPainter::OverlayPainter(QWidget* parent, PaintFn fn) : QWidget(parent), m_paint(std::move(fn))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a system background the content beneath stays visible wherever the paint function
    // draws nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void OverlayPainter::setPaint(PaintFn fn)
{
    m_paint = std::move(fn);
    update();
}

void OverlayPainter::paintEvent(QPaintEvent*)
{
    if (!m_paint)
        return;
    vantor_ui::SmoothPainter p(this);
    m_paint(p, QRectF(rect()));
}

double ShadowCache::marginFor(double elevation)
{
    // Rounded up to whole pixels, so the integer size hints and the real-valued outline agree:
    // elevation 3 gives 8, elevation 1 gives 4.
    return elevation <= 0 ? 0.0 : std::ceil(elevation * 2.0 + 2.0);
}

void ShadowCache::paint(QPainter& p, const QPainterPath& outline, const QRectF& bounds, double elevation,
                        const Color& color, double dpr)
{
    if (elevation <= 0 || color.isTransparent() || bounds.isEmpty())
        return;
    // The cache holds a single image, and each input that shapes it is part of the key. An input
    // added to the rendering below must be compared and stored here too, or a stale shadow is
    // drawn.
    if (m_image.isNull() || m_bounds != bounds || m_elevation != elevation || !(m_color == color) || m_dpr != dpr ||
        m_outline != outline) {
        m_bounds = bounds;
        m_elevation = elevation;
        m_color = color;
        m_dpr = dpr;
        m_outline = outline;
        const QSize px((bounds.size() * dpr).toSize());
        m_image = QImage(px, QImage::Format_ARGB32);
        m_image.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // blur writes to the pixels directly.
            QPainter ip(&m_image);
            ip.setRenderHint(QPainter::Antialiasing);
            ip.scale(dpr, dpr);
            // Moves the outline from widget coordinates to the image's origin and lowers it by 0.6
            // of the elevation, so elevation 5 puts the shadow 3 logical pixels down. The scale
            // set before makes these units logical.
            ip.translate(-bounds.topLeft() + QPointF(0, elevation * 0.6));
            ip.fillPath(outline, QColor(0, 0, 0, 255));
        }
        // The radius is in device pixels: elevation 5 at ratio 2 gives 7.
        boxBlurAlpha(m_image, int(std::lround(elevation * 0.7 * dpr)));
        // Tint: keep the blurred alpha, scaled by the shadow colour's own alpha and a softening factor.
        const QColor c = color.toQColor();
        for (int y = 0; y < m_image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            for (int x = 0; x < m_image.width(); ++x)
                row[x] = qRgba(c.red(), c.green(), c.blue(), int(qAlpha(row[x]) * c.alphaF() * 0.45));
        }
        // Set only after the drawing above: a painter opened on an image with a ratio scales by it
        // already, which would add to the explicit scale.
        m_image.setDevicePixelRatio(dpr);
    }
    p.drawImage(bounds.topLeft(), m_image);
}

Surface::Surface(Args args, QWidget* child, QWidget* parent) : KitWidget(parent), m_args(std::move(args)), m_child(child)
{
    // The child must belong to this widget before apply() runs, since that positions it in the
    // surface's coordinates.
    if (m_child)
        m_child->setParent(this);
    apply();
}

void Surface::setArgs(Args args)
{
    m_args = std::move(args);
    apply();
    // A new elevation or colour can change the margin and with it the size hint.
    updateGeometry();
    update();
}

double Surface::margin() const
{
    // Without a fill no shadow is painted, so no room is kept for one whatever the elevation.
    return m_args.color ? ShadowCache::marginFor(m_args.elevation) : 0.0;
}

QRectF Surface::surfaceRect() const
{
    const double m = margin();
    return QRectF(rect()).adjusted(m, m, -m, -m);
}

QSize Surface::sizeHint() const
{
    const int m = int(std::ceil(margin())) * 2;
    // A widget without a hint reports -1 by -1; raising that to zero keeps it from eating into the
    // margin.
    const QSize c = m_child ? m_child->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    return c + QSize(m, m);
}

QSize Surface::minimumSizeHint() const
{
    const int m = int(std::ceil(margin())) * 2;
    const QSize c = m_child ? m_child->minimumSizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
    return c + QSize(m, m);
}

void Surface::apply()
{
    // The content's default text style: given, else the regular subheadline.
    DefaultTextStyle::install(this, m_args.textStyle ? *m_args.textStyle
                                                     : textStyleOf(AppTextStyle::subheadline, this, false));
    if (m_args.shape && m_args.shape->side.isVisible()) {
        if (!m_sidePainter)
            m_sidePainter = new OverlayPainter(this);
        // The paint function holds copies of the shape and margin, so it goes stale when the
        // arguments change; running apply() again replaces it.
        const ShapeBorder shape = *m_args.shape;
        const double m = margin();
        m_sidePainter->setPaint([shape, m](QPainter& p, const QRectF& r) {
            paintBorder(p, shape.shape, r.adjusted(m, m, -m, -m), shape.side);
        });
        m_sidePainter->show();
    } else if (m_sidePainter) {
        m_sidePainter->hide();
    }
    // Called directly because the margin, clipping or overlay may have changed while the widget's
    // size has not, in which case Qt sends no resize event. The null is fine as the handler
    // ignores its argument.
    resizeEvent(nullptr);
}

void Surface::resizeEvent(QResizeEvent*)
{
    const QRect inner = surfaceRect().toAlignedRect().intersected(rect());
    if (m_child) {
        m_child->setGeometry(inner);
        // Without a shape the child's own rectangle is the limit, so no mask is needed. Both
        // clipping modes lead to the same mask.
        const bool clips = m_args.clipBehavior != ClipBehavior::none && m_args.shape;
        if (clips) {
            // A mask is given in the child's coordinates, hence the path starts at the origin and
            // not at the margin.
            const QPainterPath path = m_args.shape->shape.path(QRectF(QPointF(0, 0), inner.size()));
            m_child->setMask(QRegion(path.toFillPolygon().toPolygon()));
        } else {
            m_child->clearMask();
        }
    }
    if (m_sidePainter) {
        m_sidePainter->setGeometry(rect());
        m_sidePainter->raise();
    }
}

void Surface::paintEvent(QPaintEvent*)
{
    if (!m_args.color)
        return;
    vantor_ui::SmoothPainter p(this);
    const QRectF r = surfaceRect();
    const QPainterPath outline = m_args.shape ? m_args.shape->shape.path(r) : [&] {
        QPainterPath path;
        path.addRect(r);
        return path;
    }();
    const Color shadow = m_args.shadowColor.value_or(scheme().shadow);
    // The whole widget is passed as bounds, margin included, to give the blur its room. The fill
    // comes second and covers the part of the shadow under the outline.
    m_shadow.paint(p, outline, QRectF(rect()), m_args.elevation, shadow, devicePixelRatioF());
    p.fillPath(outline, m_args.color->toQColor());
}

void Surface::mousePressEvent(QMouseEvent* e)
{
    // Mouse events arrive accepted, so the flag is set either way: accepted ends the event here,
    // ignored lets it go on to the parent.
    e->setAccepted(m_args.absorbsHits);
}

void Surface::mouseReleaseEvent(QMouseEvent* e)
{
    e->setAccepted(m_args.absorbsHits);
}

void Surface::mouseMoveEvent(QMouseEvent* e)
{
    e->setAccepted(m_args.absorbsHits);
}

bool Surface::event(QEvent* e)
{
    // Placed into a new subtree: the default text style comes from the theme found there.
    // Widgets are often made before they are placed: the scopes are final once shown.
    if ((e->type() == QEvent::ParentChange || e->type() == QEvent::Show) && !m_args.textStyle)
        apply();
    return KitWidget::event(e);
}

void Surface::scopeChanged(const QByteArray& key)
{
    // An explicit text style does not depend on the scopes; just the default one has to be
    // resolved again.
    if (!m_args.textStyle)
        apply();
    KitWidget::scopeChanged(key);
}

ColorScheme elevated(const ColorScheme& s)
{
    if (!s.isDark())
        return s;
    using ColorExtension::shiftTone;
    using ColorExtension::tone;
    // The distances between neighbouring roles give the size of a step. With tones 6, 12, 17 and
    // 22 from surface to surfaceContainerHighest, d1 is 6 and d2 is 5.
    const double d1 = tone(s.surfaceContainer) - tone(s.surface);
    const double d2 = tone(s.surfaceContainerHighest) - tone(s.surfaceContainerHigh);
    ColorScheme::SurfaceOverrides o;
    // Three roles take over the next one up. The highest has no successor and is shifted by the
    // last gap, and the remaining roles move by the first. Reading from s throughout keeps the
    // steps from adding up.
    o.surface = s.surfaceContainer;
    o.surfaceContainer = s.surfaceContainerHigh;
    o.surfaceContainerHigh = s.surfaceContainerHighest;
    o.surfaceContainerHighest = shiftTone(s.surfaceContainerHighest, d2);
    o.surfaceBright = shiftTone(s.surfaceBright, d1);
    o.surfaceContainerLow = shiftTone(s.surfaceContainerLow, d1);
    o.surfaceContainerLowest = shiftTone(s.surfaceContainerLowest, d1);
    o.surfaceDim = shiftTone(s.surfaceDim, d1);
    return s.copyWith(o);
}

ColorSchemeRef elevated(const ColorSchemeRef& scheme)
{
    if (!scheme || !scheme->isDark())
        return scheme;
    // The overload above works on values; a null or light scheme has already gone back as the same
    // reference, without a copy.
    return std::make_shared<const ColorScheme>(elevated(*scheme));
}

ThemeDataRef elevated(const ThemeDataRef& theme)
{
    if (!theme || !theme->elevatedColorScheme())
        return theme;
    return theme->copyWith({.colorScheme = theme->elevatedColorScheme()});
}

Color chromeSurface(const ColorScheme& s)
{
    return s.isDark() ? s.surfaceContainerLow : s.surfaceContainerHighest;
}

BorderSide focusRingSide(const ColorScheme& scheme, bool standsOff)
{
    // A 2-pixel stroke centred 2 pixels outside the edge covers 1 to 3 pixels out, which matches
    // the 3-pixel margin of FocusRing. Centred 1 pixel inside, it covers the outermost 2 pixels of
    // the shape.
    return BorderSide::solid(scheme.primary, 2.0, standsOff ? 2.0 : -1.0);
}

namespace {
// Gives the marker a scope type of its own, apart from other scopes that carry a bool.
struct ElevatedTag {};
using ElevatedMarker = Scope<bool, ElevatedTag>;

// Keeps the host's theme the elevated form of the theme above it.
class ElevatedFollower final : public QObject {
public:
    explicit ElevatedFollower(QWidget* host) : QObject(host), m_host(host) { follow(); }

    void follow()
    {
        // The search starts at the parent because the host carries the theme installed below;
        // starting at the host would elevate its own result again.
        QWidget* above = m_host->parentWidget();
        ThemeScope* upper = above ? ThemeScope::nearestOf(above) : nullptr;
        if (upper != m_upper) {
            if (m_upper)
                disconnect(m_upper, nullptr, this, nullptr);
            m_upper = upper;
            if (m_upper)
                connect(m_upper, &ScopeBase::changed, this, [this] { follow(); });
        }
        const ThemeDataRef base = m_upper ? m_upper->data() : ThemeData::fallback();
        // Reinstalls only for a different base theme. The stored base starts out null, so the
        // first call installs even when the fallback theme is used.
        if (base != m_base) {
            m_base = base;
            Theme::install(m_host, elevated(base));
        }
    }

private:
    QWidget* m_host;
    QPointer<ThemeScope> m_upper;
    ThemeDataRef m_base;
};
} // namespace

void ElevatedSurfaceTheme::install(QWidget* host)
{
    // Only a marker on this very host makes the call a repeat. One found further up belongs to an
    // enclosing subtree, and a nested host still gets its own marker and follower.
    if (!host || (ElevatedMarker::nearestOf(host) && ElevatedMarker::nearestOf(host)->host() == host))
        return;
    // The marker never notifies: nobody depends on whether a subtree is elevated.
    new ElevatedMarker(host, true, [](const bool&, const bool&) { return 0u; });
    // Owned by the host through its QObject parent, so nothing has to be kept or released here.
    new ElevatedFollower(host);
}

bool ElevatedSurfaceTheme::isIn(const QWidget* context)
{
    return ElevatedMarker::nearestOf(context) != nullptr;
}

FocusRing::FocusRing(AppShape shape, bool standsOff, QWidget* child, QWidget* parent)
    : KitWidget(parent), m_shape(shape), m_standsOff(standsOff), m_child(child)
{
    setFocusPolicy(Qt::NoFocus);
    if (m_child)
        m_child->setParent(this);
    // Created after the child is parented, which stacks it above the child. The function reads the
    // focus flag at paint time, so a repaint is enough to switch the ring on or off.
    m_ring = new OverlayPainter(this, [this](QPainter& p, const QRectF& r) {
        if (!m_focused)
            return;
        const double m = m_standsOff ? 3.0 : 0.0;
        paintBorder(p, m_shape, r.adjusted(m, m, -m, -m), focusRingSide(scheme(), m_standsOff));
    });
    // The signal covers the whole application, so each ring hears every focus move and decides for
    // itself whether it is concerned.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { focusChanged(); });
}

FocusRing::~FocusRing()
{
    // A focused child deleted by the base widget's teardown must not reach this half-destroyed ring.
    disconnect(m_focusWatch);
}

QSize FocusRing::sizeHint() const
{
    const int m = m_standsOff ? 6 : 0;
    return (m_child ? m_child->sizeHint() : QSize(0, 0)) + QSize(m, m);
}

void FocusRing::resizeEvent(QResizeEvent*)
{
    const int m = m_standsOff ? 3 : 0;
    if (m_child)
        m_child->setGeometry(rect().adjusted(m, m, -m, -m));
    m_ring->setGeometry(rect());
    m_ring->raise();
}

void FocusRing::focusChanged()
{
    QWidget* f = QApplication::focusWidget();
    // isAncestorOf() stays within one window, so focus moving to a separate popup or dialog turns
    // the ring off, as does the application losing focus.
    const bool now = f && (f == this || isAncestorOf(f));
    if (now != m_focused) {
        m_focused = now;
        m_ring->update();
    }
}

} // namespace vantor_ui
