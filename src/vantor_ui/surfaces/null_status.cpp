/*
 * Draws the picture of an empty state and stacks it with optional texts and an action in a centred
 * column whose parts enter one after another. The pose functions turn an entrance kind and a
 * progress t into plain numbers, and paint() combines them with cached shapes and a table of
 * accents, so the drawing holds no animation state. EmptyIllustration picks a variant once and
 * feeds its controller's value to paint(), while EnterItem wraps one part and fades it in through
 * a graphics effect. NullStatus builds these parts in its constructor and corrects sizes, colours
 * and theme when shown. Whether to animate is decided at the first show, because it depends on
 * where the widget then stands.
 */
#include "vantor_ui/surfaces/null_status.h"

#include "vantor_ui/surfaces/scroll_area.h"

#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/shapes/material_shapes.h"
#include "vantor_ui/shapes/morph.h"
#include "vantor_ui/surfaces/arrival.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/enum_name.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace vantor_ui {

using namespace std::chrono_literals;


namespace {
constexpr double kPi = std::numbers::pi;

class SearchIllustration final : public Illustration {
public:
    const Glyph& glyph() const override { return Marks::search(); }
};

const CurveRef& easeOutBack()
{
    return Curves::easeOutBack();
}
// Only the periods 0.6 and 0.5 exist here; a value other than 0.6 gets the 0.5 curve. The exact
// comparison works because callers pass the same literal. A new period needs its own static.
const CurveRef& elastic(double period)
{
    static const CurveRef p6 = std::make_shared<ElasticOutCurve>(0.6);
    static const CurveRef p5 = std::make_shared<ElasticOutCurve>(0.5);
    return period == 0.6 ? p6 : p5;
}

// The position in this array is the serial that shapePath() and morphPath() cache under, so its
// order must agree with both. The rectangle is a static of its own because the array keeps its
// address.
const std::array<const shapes::RoundedPolygon*, IllustrationArt::kShapeCount>& polygons()
{
    static const shapes::RoundedPolygon rectangle = shapes::RoundedPolygon::rectangle();
    static const std::array<const shapes::RoundedPolygon*, IllustrationArt::kShapeCount> all{
        &shapes::MaterialShapes::circle(), &shapes::MaterialShapes::cookie9Sided(), &shapes::MaterialShapes::cookie12Sided(), &rectangle};
    return all;
}

const QPainterPath& wavePath()
{
    static const QPainterPath wave = [] {
        QPainterPath p;
        p.moveTo(-0.5, 0);
        p.quadTo(-0.25, -0.5, 0, 0);
        p.quadTo(0.25, 0.5, 0.5, 0);
        return p;
    }();
    return wave;
}
} // namespace

// The static lives until the program ends, so widgets may keep its address.
const Illustration& searchIllustration()
{
    static const SearchIllustration s;
    return s;
}

namespace IllustrationArt {

QString entranceName(Entrance e)
{
    static const char* const names[] = {"spin", "morph", "orbit"};
    return enumName(e, names, QLatin1String("_Entrance."));
}

QString accentName(AccentKind k)
{
    static const char* const names[] = {"dot", "ring", "tile", "plus", "dash", "wave"};
    return enumName(k, names, QLatin1String("_Accent."));
}

// Positions and sizes are fractions of the square's side, measured from its centre with y
// downwards; rotations are in radians. In a square of 160 the first dot, (-0.42, -0.2) with size
// 0.05, ends 67.2 left of the centre and 32 above it, 8 across. Keep a set to four accents at
// most: accentPose() staggers their starts, and a fifth would not finish by t = 1.
const std::array<std::vector<Accent>, 8>& accentSets()
{
    using K = AccentKind;
    static const std::array<std::vector<Accent>, 8> sets{{
        {{K::dot, -0.42, -0.2, 0.05, 0.0}, {K::ring, 0.43, 0.12, 0.075, 0.0}, {K::tile, -0.33, 0.35, 0.12, 0.26}},
        {{K::plus, 0.38, -0.36, 0.09, 0.0}, {K::dot, 0.46, -0.1, 0.04, 0.0}, {K::dash, -0.4, 0.3, 0.12, -0.8},
         {K::ring, -0.38, -0.36, 0.06, 0.0}},
        {{K::wave, -0.38, -0.38, 0.15, 0.0}, {K::dot, 0.4, 0.34, 0.06, 0.0}, {K::dot, 0.46, 0.18, 0.035, 0.0},
         {K::plus, -0.43, 0.2, 0.09, 0.4}},
        {{K::ring, 0.37, -0.37, 0.1, 0.0}, {K::dash, 0.42, 0.28, 0.1, 1.1}, {K::dot, -0.44, -0.05, 0.045, 0.0},
         {K::tile, -0.38, 0.36, 0.08, -0.4}},
        {{K::tile, 0.38, -0.36, 0.11, 0.4}, {K::wave, -0.36, 0.4, 0.16, -0.2}, {K::dot, -0.42, -0.28, 0.05, 0.0}},
        {{K::dot, -0.33, -0.4, 0.07, 0.0}, {K::dot, -0.46, -0.22, 0.035, 0.0}, {K::plus, 0.42, 0.3, 0.09, 0.3},
         {K::dash, 0.38, -0.38, 0.11, 0.8}},
        {{K::plus, -0.4, -0.33, 0.1, 0.0}, {K::ring, 0.42, 0.33, 0.085, 0.0}, {K::wave, 0.36, -0.4, 0.14, 0.2},
         {K::dot, -0.44, 0.26, 0.04, 0.0}},
        {{K::ring, -0.36, 0.38, 0.11, 0.0}, {K::dot, 0.4, -0.34, 0.06, 0.0}, {K::tile, 0.46, -0.12, 0.06, 0.3},
         {K::dash, -0.44, -0.2, 0.1, 1.4}},
    }};
    return sets;
}

// Keyed by the shape's serial, never by an address that a later object could reuse.
const QPainterPath& shapePath(int serial)
{
    // Filled on first use and never cleared, so the returned reference stays valid.
    static std::array<std::optional<QPainterPath>, kShapeCount> paths;
    serial = std::clamp(serial, 0, kShapeCount - 1);
    auto& slot = paths[std::size_t(serial)];
    if (!slot)
        slot = polygons()[std::size_t(serial)]->toPath();
    return *slot;
}

// The morph from the circle is built once per serial, but the path for a given progress is made
// anew on each call. That is why paint() turns to shapePath() once the morph is complete.
QPainterPath morphPath(int serial, double progress)
{
    static std::array<std::unique_ptr<shapes::Morph>, kShapeCount> morphs;
    serial = std::clamp(serial, 0, kShapeCount - 1);
    auto& slot = morphs[std::size_t(serial)];
    if (!slot)
        slot = std::make_unique<shapes::Morph>(shapes::MaterialShapes::circle(), *polygons()[std::size_t(serial)]);
    return slot->toPath(progress);
}

// Maps t onto the window from start to end, holding 0 before it and 1 after it, then applies the
// curve; without a curve it stays linear. For the window 0.1 to 0.3, t = 0.2 gives 0.5. The end
// must be greater than the start. Only the input is clamped: a back or elastic curve may return
// values above 1, which callers rely on for overshoot.
double phase(double t, double start, double end, const CurveRef& curve)
{
    const double x = std::clamp((t - start) / (end - start), 0.0, 1.0);
    return curve ? curve->transform(x) : x;
}

// Whichever entrance is chosen, t = 1 gives the resting pose: full morph, scale 1, no rotation.
// Keep this when changing a window, or the finished picture would stand crooked or at the wrong
// size.
ShapePose shapePose(Entrance e, double t)
{
    switch (e) {
    case Entrance::spin: {
        const double q = phase(t, 0, 0.65, easeOutBack());
        // Starts at 0.6 of the size, turned back by 60 degrees. As q overshoots 1, the shape
        // briefly grows past its size and turns past upright before settling.
        return {1.0, lerp(0.6, 1, q), (1 - q) * -kPi / 3};
    }
    case Entrance::morph: {
        const double m = phase(t, 0.05, 0.65, Curves::easeInOutCubic());
        // The outline and the quarter turn share m, so they finish together at 0.65, while the
        // scale has its own window and settles at 0.55.
        return {m, lerp(0.5, 1, phase(t, 0.05, 0.55, easeOutBack())), (1 - m) * kPi / 2};
    }
    case Entrance::orbit:
        return {1.0, lerp(0.3, 1, phase(t, 0, 0.6, elastic(0.6))), 0.0};
    }
    return {1, 1, 0};
}

GlyphPose glyphPose(Entrance e, double t)
{
    switch (e) {
    case Entrance::spin:
        // The sine adds a single pulse on top of the settled scale: nothing at t = 0.55, 0.08 at
        // 0.7 and nothing again from 0.85. The glyph therefore swells to 1.08 and returns to 1.
        return {phase(t, 0.1, 0.3), phase(t, 0.2, 0.6, Curves::easeInOutCubic()), 0.0,
                lerp(0.5, 1, phase(t, 0.1, 0.55, easeOutBack())) + 0.08 * std::sin(kPi * phase(t, 0.55, 0.85))};
    case Entrance::morph: {
        const double g = phase(t, 0.2, 0.6, easeOutBack());
        // The lift is a fraction of the square's side and points down, so the glyph starts 0.14
        // below the centre and rises to it.
        return {phase(t, 0.2, 0.35), phase(t, 0.3, 0.7, Curves::easeInOutCubic()), (1 - g) * 0.14, lerp(0.8, 1, g)};
    }
    case Entrance::orbit:
        return {phase(t, 0.15, 0.25), phase(t, 0.3, 0.7, Curves::easeInOutCubic()), 0.0,
                phase(t, 0.15, 0.7, elastic(0.5))};
    }
    return {1, 1, 0, 1};
}

AccentPose accentPose(Entrance e, double t, int i, int n)
{
    switch (e) {
    case Entrance::spin: {
        // Each accent starts 0.08 after the one before. The fourth runs from 0.64 to 0.99, just
        // inside the run.
        const double b = 0.4 + 0.08 * i;
        const double a = phase(t, b, b + 0.35, easeOutBack());
        return {lerp(0.7, 1, a), 0.0, a, (1 - a) * -kPi / 4};
    }
    case Entrance::morph: {
        // Counts from the end, so the last accent of the set appears first. With four accents the
        // first one starts at 0.66 and is done at 0.96.
        const double b = 0.45 + 0.07 * (n - 1 - i);
        const double a = phase(t, b, b + 0.3, easeOutBack());
        return {1.0, 0.0, a, (1 - a) * -kPi / 2};
    }
    case Entrance::orbit: {
        const double b = 0.3 + 0.1 * i;
        const double a = phase(t, b, b + 0.3, easeOutBack());
        const double o = phase(t, b, b + 0.4, Curves::easeOutCubic());
        // The accent travels in from 0.55 of its distance while swinging through 126 degrees
        // around the centre. The swing lasts 0.4, longer than the 0.3 of its appearing, so the
        // fourth accent lands exactly at t = 1.
        return {lerp(0.55, 1, o), -0.7 * kPi * (1 - o), a, (1 - o) * -kPi / 2};
    }
    }
    return {1, 0, 1, 0};
}

void paint(QPainter& p, const QRectF& square, int serial, const Glyph& glyph, const Color& color, int set,
           Entrance entrance, double t)
{
    const double s = std::min(square.width(), square.height());
    // Written as a negation so that a NaN side is turned away together with zero and negative
    // ones.
    if (!(s > 0))
        return;
    const QPointF c = square.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const ShapePose sp = shapePose(entrance, t);
    {
        const QPainterPath path = sp.morph >= 1 ? shapePath(serial) : morphPath(serial, sp.morph);
        // The transform applies the last call first: the path, taken as filling a box from 0 to 1,
        // is centred on the origin, scaled to 0.72 of the side, rotated, and only then moved to
        // the square's centre. In another order it would rotate or grow around a corner.
        QTransform tr;
        tr.translate(c.x(), c.y());
        tr.rotateRadians(sp.rotation);
        tr.scale(0.72 * s * sp.scale, 0.72 * s * sp.scale);
        tr.translate(-0.5, -0.5);
        p.fillPath(tr.map(path), color.withAlpha(color.a * 0.15).toQColor());
    }
    const GlyphPose gp = glyphPose(entrance, t);
    // The orbit entrance begins with scale 0, where there is no glyph to draw yet.
    if (gp.scale > 0) {
        const double side = 0.4 * s * gp.scale;
        const QPointF gc = c + QPointF(0, gp.lift * s);
        paintGlyph(p, glyph, QRectF(gc - QPointF(side / 2, side / 2), QSizeF(side, side)),
                   color.withAlpha(color.a * std::clamp(gp.opacity, 0.0, 1.0)), std::clamp(gp.fill, 0.0, 1.0));
    }
    const auto& accents = accentSets()[std::size_t(std::clamp(set, 0, 7))];
    const int n = int(accents.size());
    const QColor solid = color.toQColor();
    const QColor faint = color.withAlpha(color.a * 0.4).toQColor();
    for (int i = 0; i < n; ++i) {
        const Accent& a = accents[std::size_t(i)];
        const AccentPose ap = accentPose(entrance, t, i, n);
        // An accent whose window has not begun has size 0 and is left out.
        if (!(ap.appear > 0))
            continue;
        // The position is turned into a radius and an angle so that the orbit entrance can swing
        // it around the centre and change its distance separately. With no shift and a distance of
        // 1 this gives back the x and y of the table.
        const double r = std::hypot(a.x, a.y);
        const double angle = std::atan2(a.y, a.x) + ap.angleShift;
        p.save();
        p.translate(c + QPointF(std::cos(angle), std::sin(angle)) * r * s * ap.distance);
        p.rotate((a.rotation + ap.turn) * 180 / kPi);
        const double k = s * a.size * ap.appear;
        p.scale(k, k);
        // Pen widths are in the accent's own units and scale with it. The ring, plus and dash are
        // shortened by half their pen width, so the stroke ends at 0.5: 0.36 + 0.14, 0.37 + 0.13
        // and 0.38 + 0.12. Change a width and its path together to keep the accent's size true.
        auto stroke = [&](const QPainterPath& path, double width, const QColor& col) {
            p.strokePath(path, QPen(col, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        };
        switch (a.kind) {
        case AccentKind::dot:
            p.setPen(Qt::NoPen);
            p.setBrush(solid);
            p.drawEllipse(QPointF(0, 0), 0.5, 0.5);
            break;
        case AccentKind::ring: {
            QPainterPath ring;
            ring.addEllipse(QPointF(0, 0), 0.36, 0.36);
            stroke(ring, 0.28, solid);
            break;
        }
        case AccentKind::tile:
            AppShape::all(0.3).fill(p, QRectF(-0.5, -0.5, 1, 1), faint);
            break;
        case AccentKind::plus: {
            QPainterPath plus;
            plus.moveTo(-0.37, 0);
            plus.lineTo(0.37, 0);
            plus.moveTo(0, -0.37);
            plus.lineTo(0, 0.37);
            stroke(plus, 0.26, solid);
            break;
        }
        case AccentKind::dash: {
            QPainterPath dash;
            dash.moveTo(-0.38, 0);
            dash.lineTo(0.38, 0);
            stroke(dash, 0.24, faint);
            break;
        }
        case AccentKind::wave:
            stroke(wavePath(), 0.2, faint);
            break;
        }
        p.restore();
    }
    p.restore();
}

} // namespace IllustrationArt

double illustrationDimensionOf(QWidget* context)
{
    return MediaQuery::of(context).size.height() >= 560 ? 160.0 : 120.0;
}

bool skipsEntrance(QWidget* context)
{
    return MediaQuery::of(context).disableAnimations || !MotionPolicy::instance().animationsEnabled() ||
           isRouteArriving(context);
}

SwitchVisual fadeSlideEnter(double t)
{
    // Both parts clamp t, so values outside the run give the start or end pose. Over the 300 ms of
    // an EnterItem, full opacity comes at 75 ms while the rise goes on.
    const double c = Curves::emphasizedDecelerate()->transform(std::clamp(t, 0.0, 1.0));
    return {std::clamp(t / 0.25, 0.0, 1.0), 1.0, 12.0 * (1.0 - c)};
}

namespace {
// Empty means that the global generator is in use.
std::optional<QRandomGenerator>& seededChoices()
{
    static std::optional<QRandomGenerator> generator;
    return generator;
}
} // namespace

void EmptyIllustration::seedChoices(std::optional<quint32> seed)
{
    // Seeding again restarts the sequence, even with the same seed. Illustrations already made
    // keep their choices.
    if (seed)
        seededChoices().emplace(*seed);
    else
        seededChoices().reset();
}

EmptyIllustration::EmptyIllustration(const Illustration& illustration, double dimension, QWidget* parent)
    : KitWidget(parent), m_illustration(&illustration), m_dimension(dimension)
{
    // One process-wide, unseeded generator for every illustration, unless pictures seeded one.
    QRandomGenerator* random = seededChoices() ? &*seededChoices() : QRandomGenerator::global();
    // The order of these three draws is part of what a seed produces: swapping them or adding one
    // between them changes all seeded pictures. The bounds are exclusive and must match the number
    // of entrances, shapes and accent sets.
    m_entrance = IllustrationArt::Entrance(random->bounded(3));
    m_shape = int(random->bounded(IllustrationArt::kShapeCount));
    m_accents = int(random->bounded(8));
    m_controller = std::make_unique<AnimationController>(Duration(900ms), nullptr, 0.0, 1.0, 1.0);
    connect(m_controller.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

EmptyIllustration::~EmptyIllustration() = default;

void EmptyIllustration::setIllustration(const Illustration& illustration)
{
    // Only the address is kept, so the subject must outlive this widget. Shape, accents and
    // entrance stay as chosen.
    m_illustration = &illustration;
    update();
}

// Shape and accents are clamped into range, the entrance is taken as given. A running entrance is
// not restarted; it goes on from its current progress in the new variant.
void EmptyIllustration::choose(IllustrationArt::Entrance entrance, int shape, int accents)
{
    m_entrance = entrance;
    m_shape = std::clamp(shape, 0, IllustrationArt::kShapeCount - 1);
    m_accents = std::clamp(accents, 0, 7);
    update();
}

QSize EmptyIllustration::sizeHint() const
{
    // Rounded up so that a fractional dimension is not cut off.
    const int d = int(std::ceil(m_dimension));
    return {d, d};
}

void EmptyIllustration::showEvent(QShowEvent*)
{
    // Hiding and showing again neither replays the entrance nor asks again whether to skip it.
    // When it is skipped, the controller is not started and painting uses the value it was
    // constructed with.
    if (m_decided)
        return;
    m_decided = true;
    if (!skipsEntrance(this))
        m_controller->forward(0.0);
}

void EmptyIllustration::paintEvent(QPaintEvent*)
{
    const ColorScheme s = scheme();
    const Color color = m_illustration->isError() ? s.error : s.primary;
    QPainter p(this);
    // The dimension given at construction is an upper limit: a smaller widget shrinks the picture,
    // a larger one leaves a margin around it.
    const double d = std::min({m_dimension, double(width()), double(height())});
    IllustrationArt::paint(p, QRectF((width() - d) / 2, (height() - d) / 2, d, d), m_shape, m_illustration->glyph(),
                           color, m_accents, m_entrance, m_controller->value());
}

EnterItem::EnterItem(Duration delay, QWidget* child, QWidget* parent) : KitWidget(parent), m_delay(delay), m_child(child)
{
    m_child->setParent(this);
    // The delay is the leading part of a single run instead of a separate timer; animationValue()
    // cuts it off again.
    m_controller = std::make_unique<AnimationController>(delay + Duration(300ms));
    connect(m_controller.get(), &Animation::valueChanged, this, &EnterItem::apply);
    m_effect = new SwitchEffect(this);
    setGraphicsEffect(m_effect);
    // The start pose is set at once, invisible and 12 pixels low, so the child cannot flash in its
    // final place before the entrance begins.
    m_effect->setVisual(SwitchVisual{0.0, 1.0, 12.0});
    setSizePolicy(child->sizePolicy());
}

EnterItem::~EnterItem() = default;

double EnterItem::animationValue() const
{
    if (m_skip.value_or(false))
        return 1.0;
    const double t = m_controller->value();
    if (m_delay <= Duration::zero())
        return t;
    // The delay's share of the run. With a delay of 60 ms it is 60 / 360, about 0.167, so a
    // controller value of 0.5 becomes (0.5 - 0.167) / 0.833 = 0.4. During the delay the clamp
    // holds the result at 0.
    const double start = double(m_delay.count()) / double((m_delay + Duration(300ms)).count());
    return std::clamp((t - start) / (1 - start), 0.0, 1.0);
}

void EnterItem::apply()
{
    const SwitchVisual v = m_skip.value_or(false) ? SwitchVisual{} : fadeSlideEnter(animationValue());
    m_effect->setVisual(v);
    // A disabled effect lets the child paint directly, without the detour through the effect once
    // it has settled.
    m_effect->setEnabled(!v.isIdentity());
}

void EnterItem::showEvent(QShowEvent*)
{
    // m_skip is empty until the first show and then keeps its answer, so a later show does not
    // start the entrance again.
    if (m_skip)
        return;
    m_skip = skipsEntrance(this);
    if (!*m_skip)
        m_controller->forward(0.0);
    // Needed above all when skipping: the controller then does not run to trigger apply(), and the
    // child would stay in the invisible start pose.
    apply();
}

QSize EnterItem::sizeHint() const
{
    return m_child->sizeHint();
}

// The item has no layout of its own, so it passes the child's height for width on; otherwise the
// column could not give wrapped text the height it needs.
bool EnterItem::hasHeightForWidth() const
{
    return m_child->hasHeightForWidth();
}

int EnterItem::heightForWidth(int w) const
{
    return m_child->heightForWidth(w);
}

void EnterItem::resizeEvent(QResizeEvent*)
{
    m_child->setGeometry(rect());
}

namespace {
// Places the column in the page: at most 320 wide, 40 % of the free height above it.
class NullStatusPage final : public QWidget {
public:
    explicit NullStatusPage(QWidget* column) : m_column(column) { column->setParent(this); }
    // Wrapping content is measured at the given width; the size hint serves only when height does
    // not depend on width.
    int columnHeight(int width) const
    {
        return m_column->hasHeightForWidth() ? m_column->heightForWidth(width) : m_column->sizeHint().height();
    }
    // Keeps 32 free on either side: a page 300 wide gives 236, one 400 wide gives the full 320,
    // and one below 64 gives 0 instead of a negative width.
    int columnWidth() const { return std::max(0, std::min(320, width() - 64)); }
    // The minimum height reserves 24 above and below the column. What the page has beyond that is
    // split 40 to 60: at height 600 with a column of 252, 300 are free and the column starts at 24
    // + 120 = 144. If nothing is free, it starts at 24.
    void place()
    {
        const int w = columnWidth();
        const int h = columnHeight(w);
        setMinimumHeight(h + 48);
        const int free = std::max(0, height() - 48 - h);
        m_column->setGeometry((width() - w) / 2, 24 + int(std::lround(free * 0.4)), w, h);
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    QWidget* m_column;
};
} // namespace

NullStatus::NullStatus(const Illustration& illustration, std::optional<QString> title, std::optional<QString> message,
                       QWidget* action, QWidget* parent)
    : KitWidget(parent), m_illustrationSubject(&illustration), m_title(std::move(title)), m_message(std::move(message)),
      m_action(action)
{
    m_column = new QWidget();
    m_page = new NullStatusPage(m_column);
    m_scroll = makeScrollArea();
    m_scroll->setParent(this);
    // setWidget() takes ownership of the page and switches its background filling on, so the reset
    // below has to come after it.
    m_scroll->setWidget(m_page);
    // The empty state stands on whatever surface holds it (the scroll area would fill its page).
    m_page->setAutoFillBackground(false);
    build();
}

// Runs once, from the constructor. Sizes and colours set here are provisional, as showEvent()
// reads them again. It relies on the order of m_items and m_gaps made here: the illustration
// first, and the title and its gap right behind it when there is a title.
void NullStatus::build()
{
    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const double h = MediaQuery::of(this).size.height();
    m_illustration = new EmptyIllustration(*m_illustrationSubject, illustrationDimensionOf(this));
    auto add = [&](Duration delay, QWidget* w) {
        auto* item = new EnterItem(delay, w);
        m_items.push_back(item);
        layout->addWidget(item, 0, Qt::AlignHCenter);
    };
    auto gap = [&](int px) {
        auto* g = new QWidget();
        g->setFixedHeight(px);
        m_gaps.push_back(g);
        layout->addWidget(g);
    };
    // The title and the message: centred, wrapping as far as they need.
    auto text = [&](Duration delay, const QString& text, AppTextStyle style, const Color& color) {
        auto* t = new TextLabel(text, textStyleOf(style, this).withColor(color));
        t->setMaxLines(1000);
        t->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        add(delay, t);
    };
    add(Duration::zero(), m_illustration);
    if (m_title) {
        gap(h >= 560 ? 16 : 12);
        text(60ms, *m_title, AppTextStyle::headline, scheme().onSurface);
    }
    if (m_message) {
        gap(8);
        text(120ms, *m_message, AppTextStyle::subheadline, scheme().onSurfaceVariant);
    }
    if (m_action) {
        gap(24);
        // The action gets a host of its own so that showEvent() can install a changed theme on it
        // without touching the rest of the column.
        auto* host = new LayerWidget(nullptr, "NullStatusAction");
        host->setChild(m_action);
        host->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Without a message the action takes over the message's delay, so no empty beat is left in
        // the sequence. A missing title does not move the later delays.
        add(m_message ? 180ms : 120ms, host);
    }
}

void NullStatus::showEvent(QShowEvent*)
{
    // The view's height and theme are known only now: size the illustration and the first gap,
    // recolour the texts, and give the action the standard density.
    const double h = MediaQuery::of(this).size.height();
    const ColorScheme s = scheme();
    int index = 0;
    for (EnterItem* item : m_items) {
        if (auto* ill = qobject_cast<EmptyIllustration*>(item->child())) {
            ill->setFixedSize(int(illustrationDimensionOf(this)), int(illustrationDimensionOf(this)));
        } else if (auto* label = qobject_cast<TextLabel*>(item->child())) {
            // The text alone cannot tell the title from a message with the same wording, and index
            // 1 alone would match the message when there is no title, so both are checked.
            const bool isTitle = m_title && label->text() == *m_title && index == 1;
            label->setStyle(textStyleOf(isTitle ? AppTextStyle::headline : AppTextStyle::subheadline, this)
                                .withColor(isTitle ? s.onSurface : s.onSurfaceVariant));
        } else if (auto* host = qobject_cast<LayerWidget*>(item->child())) {
            Theme::install(host, Theme::of(this)->copyWith({.visualDensity = VisualDensity::standard()}));
        }
        ++index;
    }
    // The front gap belongs to the title only if there is one; otherwise it is the fixed gap
    // before the message or the action and must keep its height.
    if (m_title && !m_gaps.empty())
        m_gaps.front()->setFixedHeight(h >= 560 ? 16 : 12);
    // New styles and sizes can change the column's height without a resize of the page, so it is
    // placed again here.
    static_cast<NullStatusPage*>(m_page)->place();
}

void NullStatus::resizeEvent(QResizeEvent*)
{
    m_scroll->setGeometry(rect());
    static_cast<NullStatusPage*>(m_page)->place();
}

} // namespace vantor_ui
