/*
 * Turns elapsed time into the SearchFrame values that draw the search opening and closing.
 * SearchMotion runs a controller whose value is the time since the current SearchMove began, and
 * frame() asks that move for its values at that time. A move blends from the frame it was given,
 * with a spring for the growth and timed ramps for the rest. moveTo hands the present frame,
 * growth and speed to the next move, so a search can be reversed midway.
 */
#include "ui/search_motion.h"

#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/curves.h"

#include <algorithm>
#include <cmath>

namespace kolven::ui {

namespace {

using vantor_ui::CurveRef;
namespace Curves = vantor_ui::Curves;

// 0 until a and 1 from a + d on, so d must not be 0. With a = 0.02 and d = 0.06, time 0.05 gives
// 0.5.
double searchRamp(double t, double a, double d)
{
    return std::clamp((t - a) / d, 0.0, 1.0);
}

// from to v over (a, d), linear unless a curve is given.
double searchTo(double from, double v, double t, double a, double d, const CurveRef& curve = Curves::linear())
{
    return from + (v - from) * curve->transform(searchRamp(t, a, d));
}

// A single pulse that peaks at exactly 1 when u is 1 and then decays; a larger n makes it
// narrower. The guard also keeps pow from a negative base.
double searchBump(double n, double u)
{
    if (u <= 0)
        return 0;
    return std::pow(u, n) * std::exp(n * (1 - u));
}

// The kit's droplet spring from 0 to 1 at rest, at time t.
double searchDroplet(double t)
{
    static const vantor_ui::SpringSimulation droplet(vantor_ui::dropletSpring(), 0, 1, 0);
    return droplet.x(std::max(0.0, t));
}

// Time, running at speed 1 until the move is done.
class SearchClock final : public vantor_ui::Simulation {
public:
    explicit SearchClock(std::shared_ptr<const SearchMove> move)
        : vantor_ui::Simulation(vantor_ui::Tolerance{0.001, 0.001, 0.001})
        , m_move(std::move(move))
    {
    }
    double x(double time) const override { return time; }
    double dx(double) const override { return 1; }
    // The clock follows the move's own end, since the growth spring may outlast the fixed ramps.
    bool isDone(double time) const override { return m_move->isDoneAt(time); }

private:
    std::shared_ptr<const SearchMove> m_move;
};

} // namespace

// These values must equal the ends of the ramps in openingAt, because at() switches to this frame
// when the move is done and a difference would show as a jump.
SearchFrame SearchFrame::openRest()
{
    SearchFrame f;
    f.growth = 1;
    f.departure = 1;
    f.layerOpacity = 1;
    f.titleOpacity = 0;
    f.actionsOpacity = 0;
    f.flankOpacity = 1;
    f.fieldOpacity = 1;
    f.buttonGlyphOpacity = 0;
    f.leadingOpacity = 0;
    f.leadOpacity = 0;
    return f;
}

namespace SearchSprings {
const vantor_ui::SpringDescription& open()
{
    static const vantor_ui::SpringDescription s{1, 390, 29.622626487197245};
    return s;
}
const vantor_ui::SpringDescription& morph()
{
    static const vantor_ui::SpringDescription s{1, 241, 23.907229032240437};
    return s;
}
const vantor_ui::SpringDescription& close()
{
    static const vantor_ui::SpringDescription s{1, 600, 36.742346141747674};
    return s;
}
} // namespace SearchSprings

const vantor_ui::CurveRef& searchCurve()
{
    static const CurveRef curve = std::make_shared<vantor_ui::SpringCurve>(SearchSprings::open(), 0.45);
    return curve;
}

SearchMove::SearchMove(bool open, SearchReturn style, SearchFrame start,
                       std::shared_ptr<const vantor_ui::SpringSimulation> growth, double delay)
    : m_open(open)
    , m_style(style)
    , m_start(start)
    , m_growth(std::move(growth))
    , m_delay(delay)
{
}

double SearchMove::minimumDuration() const
{
    if (m_open)
        return 0.29;
    switch (m_style) {
    case SearchReturn::group:
        return 0.55;
    case SearchReturn::morph:
        return 0.75;
    case SearchReturn::droplet:
        return 0.8;
    case SearchReturn::pinch:
        return 0.7;
    }
    return 0.55;
}

// Without a spring the growth sits at the move's end value. With one, it holds the spring's start
// value until the delay has passed.
double SearchMove::growthAt(double t) const
{
    if (!m_growth)
        return m_open ? 1 : 0;
    return m_growth->x(std::max(0.0, t - m_delay));
}

double SearchMove::growthVelocityAt(double t) const
{
    if (!m_growth || t < m_delay)
        return 0;
    return m_growth->dx(t - m_delay);
}

bool SearchMove::growthSettledAt(double t) const
{
    return !m_growth || m_growth->isDone(std::max(0.0, t - m_delay));
}

bool SearchMove::isDoneAt(double t) const
{
    return t >= minimumDuration() && growthSettledAt(t);
}

SearchFrame SearchMove::at(double t) const
{
    if (isDoneAt(t))
        return m_open ? SearchFrame::openRest() : SearchFrame::closedRest();
    return m_open ? openingAt(t) : closingAt(t);
}

// Each ramp starts from the value in m_start, so opening during a close continues from what is on
// screen.
SearchFrame SearchMove::openingAt(double t) const
{
    const SearchFrame& s = m_start;
    SearchFrame f;
    f.growth = growthAt(t);
    f.departure = searchTo(s.departure, 1, t, 0, 0.08, Curves::easeOut());
    f.layerOpacity = searchTo(s.layerOpacity, 1, t, 0, 0.05);
    f.titleOpacity = searchTo(s.titleOpacity, 0, t, 0, 0.08);
    f.actionsOpacity = searchTo(s.actionsOpacity, 0, t, 0.02, 0.06);
    f.flankOpacity = searchTo(s.flankOpacity, 1, t, 0.08, 0.12);
    f.fieldOpacity = searchTo(s.fieldOpacity, 1, t, 0.07, 0.15);
    f.buttonGlyphOpacity = searchTo(s.buttonGlyphOpacity, 0, t, 0, 0.03);
    f.actionsSwell = searchTo(s.actionsSwell, 0, t, 0, 0.1);
    f.leadingOpacity = searchTo(s.leadingOpacity, 0, t, 0, 0.02);
    f.leadingPull = searchTo(s.leadingPull, 0, t, 0, 0.08);
    // The inner ramp lifts the swell to 1 by 0.12, and the outer one takes that result as its
    // start and brings it to 0 between 0.16 and 0.29.
    f.swell = searchTo(searchTo(s.swell, 1, t, 0.02, 0.1, Curves::easeOut()), 0, t, 0.16, 0.13, Curves::easeInOut());
    f.leadOpacity = searchTo(s.leadOpacity, 0, t, 0.02, 0.06);
    f.pillGlyphOpacity = searchTo(s.pillGlyphOpacity, 0, t, 0, 0.03);
    f.pillSwell = searchTo(s.pillSwell, 0, t, 0, 0.1);
    f.swellTravel = searchTo(s.swellTravel, 0, t, 0, 0.05);
    f.swellScale = searchTo(s.swellScale, 1, t, 0, 0.05);
    f.flankScale = searchTo(s.flankScale, 1, t, 0, 0.05);
    return f;
}

SearchFrame SearchMove::closingAt(double t) const
{
    const SearchFrame& s = m_start;
    const auto style = m_style;
    const bool group = style == SearchReturn::group;
    const bool morph = style == SearchReturn::morph;
    const bool droplet = style == SearchReturn::droplet;
    const bool pinch = style == SearchReturn::pinch;

    SearchFrame f;
    f.growth = growthAt(t);
    f.departure = searchTo(s.departure, 0, t, 0.17, 0.16, Curves::easeInOut());
    // The morph keeps its layer until 0.62, the moment leadOpacity reaches 1 below, so the search
    // button is fully there before the layer fades.
    if (morph)
        f.layerOpacity = searchTo(s.layerOpacity, 0, t, 0.62, 0.08);
    else if (droplet)
        f.layerOpacity = searchTo(s.layerOpacity, 0, t, 0.02, 0.1);
    else
        f.layerOpacity = searchTo(s.layerOpacity, 0, t, 0.19, 0.1);
    f.titleOpacity = searchTo(s.titleOpacity, 1, t, 0.08, 0.11);
    f.actionsOpacity = searchTo(s.actionsOpacity, 1, t, 0.18, 0.08);
    f.flankOpacity = (group || morph) ? searchTo(s.flankOpacity, 0, t, 0.11, 0.09)
                                      : searchTo(s.flankOpacity, 0, t, 0, 0.03);
    f.fieldOpacity = searchTo(s.fieldOpacity, 0, t, 0, 0.04);
    if (group)
        f.buttonGlyphOpacity = searchTo(s.buttonGlyphOpacity, 1, t, 0.3, 0.16);
    else if (morph)
        f.buttonGlyphOpacity = searchTo(s.buttonGlyphOpacity, 1, t, 0, 0.02);
    else if (droplet)
        f.buttonGlyphOpacity = searchTo(s.buttonGlyphOpacity, 1, t, 0.3, 0.2);
    else
        f.buttonGlyphOpacity = searchTo(s.buttonGlyphOpacity, 1, t, 0.14, 0.16);
    // The group swells to 1 by 0.36 and is back at 0 by 0.55. In the morph the pulse starts at
    // 0.25 and peaks at 0.8 when t is 0.25 + 0.26 = 0.51.
    if (group)
        f.actionsSwell = searchTo(searchTo(s.actionsSwell, 1, t, 0.27, 0.09, Curves::easeOut()), 0, t, 0.36, 0.19,
                                  Curves::easeInOut());
    else if (morph)
        f.actionsSwell = searchTo(s.actionsSwell, 0, t, 0, 0.1) + 0.8 * searchBump(18, (t - 0.25) / 0.26);
    else
        f.actionsSwell = searchTo(s.actionsSwell, 0, t, 0, 0.1);
    f.leadingOpacity = searchTo(s.leadingOpacity, 1, t, 0.16, 0.03);
    // The pull is let go almost in one step at 0.4. In the styles other than morph layerOpacity
    // has reached 0 by 0.29, before this happens.
    f.leadingPull = searchTo(searchTo(s.leadingPull, 1, t, 0, 0.08), 0, t, 0.4, 0.01);
    if (group || pinch)
        f.swell = searchTo(searchTo(s.swell, 1, t, 0.06, 0.1, Curves::easeOut()), 0, t, 0.21, 0.11, Curves::easeInOut());
    else
        f.swell = searchTo(s.swell, 0, t, 0, 0.1);
    // In the group style the search button uses the start and ramp of actionsOpacity, so it fades
    // in together with the rest of its group.
    if (group)
        f.leadOpacity = searchTo(s.actionsOpacity, 1, t, 0.18, 0.08);
    else if (morph)
        f.leadOpacity = searchTo(s.leadOpacity, 1, t, 0.61, 0.01);
    else
        f.leadOpacity = searchTo(s.leadOpacity, 1, t, 0, 0.02);
    f.pillGlyphOpacity = morph ? searchTo(s.pillGlyphOpacity, 1, t, 0.33, 0.12) : searchTo(s.pillGlyphOpacity, 0, t, 0, 0.03);
    // Reads actionsSwell, so it must come after that value is set; in the morph the pill and the
    // actions swell as one.
    f.pillSwell = morph ? f.actionsSwell : searchTo(s.pillSwell, 0, t, 0, 0.1);
    // Pinch and droplet follow t alone, not m_start: travel begins at 0.46 or 0.25 and ends near 0
    // as the droplet spring settles. The droplet's extra pulse is strongest at 0.19.
    if (pinch)
        f.swellTravel = (1 - searchDroplet(t)) * 0.46;
    else if (droplet)
        f.swellTravel = (1 - searchDroplet(t) - 0.71 * searchBump(5.7, t / 0.19)) * 0.25;
    else
        f.swellTravel = searchTo(s.swellTravel, 0, t, 0, 0.05);
    if (pinch)
        f.swellScale = searchDroplet(t);
    else if (droplet)
        f.swellScale = 0.25 + 0.75 * searchDroplet(std::max(0.0, t - 0.31));
    else
        f.swellScale = searchTo(s.swellScale, 1, t, 0, 0.05);
    f.flankScale = (group || morph) ? searchTo(s.flankScale, 1, t, 0, 0.05) : searchTo(s.flankScale, 0, t, 0, 0.05);
    return f;
}

// Starts with a closed move that has no spring, so frame() has a move to ask before the first
// moveTo.
SearchMotion::SearchMotion(QObject* parent)
    : QObject(parent)
    , m_controller(vantor_ui::AnimationController::unbounded(0.0))
    , m_move(std::make_shared<SearchMove>(false, SearchReturn::group, SearchFrame::closedRest(), nullptr, 0.0))
{
}

SearchMotion::~SearchMotion() = default;

const SearchFrame& SearchMotion::frame() const
{
    const double v = m_controller->value();
    // The frame is computed again only when the move or the time changed. The reference returned
    // is to the cache, so a caller that needs the values past the next change must copy them.
    if (m_cachedMove != m_move || m_cachedValue != v) {
        m_cached = m_move->at(v);
        m_cachedMove = m_move;
        m_cachedValue = v;
    }
    return m_cached;
}

bool SearchMotion::isAnimating() const
{
    return m_controller->isRunning();
}

void SearchMotion::moveTo(bool open, SearchReturn style)
{
    const double v = m_controller->value();
    const SearchFrame start = frame();
    const auto& spring = [&]() -> const vantor_ui::SpringDescription& {
        if (open)
            return SearchSprings::open();
        switch (style) {
        case SearchReturn::morph:
            return SearchSprings::morph();
        case SearchReturn::droplet:
            return vantor_ui::dropletSpring();
        case SearchReturn::group:
        case SearchReturn::pinch:
            break;
        }
        return SearchSprings::close();
    }();
    // Growth goes on from its present position and speed, read from the old move before m_move is
    // replaced. Closing at growth 0.6 springs from 0.6 toward 0.
    auto growth = std::make_shared<vantor_ui::SpringSimulation>(spring, m_move->growthAt(v), open ? 1.0 : 0.0,
                                                                m_move->growthVelocityAt(v), vantor_ui::Tolerance{},
                                                                true);
    double delay = 0;
    // Only a growth at rest may wait. A delay in mid-flight would freeze the pill, since growthAt
    // holds its start value until the delay is over.
    if (m_move->growthSettledAt(v)) {
        if (open)
            delay = 0.05;
        else if (style == SearchReturn::group || style == SearchReturn::pinch)
            delay = 0.04;
    }
    m_move = std::make_shared<SearchMove>(open, style, start, std::move(growth), delay);
    m_controller->stop();
    // The value is the new move's time, so it must restart at 0; left as it was, the move would
    // begin partway through or count as done.
    m_controller->setValue(0);
    m_controller->animateWith(std::make_shared<SearchClock>(m_move));
}

void SearchMotion::jumpTo(bool open)
{
    // No animation runs here. The time stays 0, where the ramps return their start values, so the
    // rest frame given as the start is what frame() shows.
    m_move = std::make_shared<SearchMove>(open, SearchReturn::group,
                                          open ? SearchFrame::openRest() : SearchFrame::closedRest(), nullptr, 0.0);
    m_controller->stop();
    m_controller->setValue(0);
}

} // namespace kolven::ui
