/*
 * Computes where a bottom sheet sits and how it moves between its stops. One activity value,
 * either rest, settle or hold, decides the height, while the stops are worked out afresh from
 * detents, viewport, keyboard and content cap on each request. Drags turn the activity into a
 * hold, a release picks a stop or closes, and the ticker then steps a spring until the sheet
 * rests. A layout pass must call beginLayout first, since it stores the sizes the other geometry
 * reads, and endLayout last, to publish the lift, open state and corners.
 */
#include "vantor_ui/sheets/sheet_model.h"

#include "vantor_ui/runtime/animation.h"
#include "vantor_ui/runtime/frame_clock.h"
#include "vantor_ui/runtime/assign.h"

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {

constexpr double kEps = 1e-10;
constexpr double kTopGap = 10.0;       // the highest a sheet reaches: 10 px below the viewport's top
// Serves twice: as the widest knee in top(), and as the keyboard height at which the sheet has
// stopped floating.
constexpr double kKeyboardKnee = 120.0;
constexpr double kStretchLimit = 100.0;
constexpr double kRubberFactor = 0.55;
constexpr double kFloatInset = 16.0;
constexpr double kProjection = 0.099; // 0.99 / (1 - 0.99) / 1000: the fling's projected distance

// x, softly floored at 0 over a knee of c on both sides (plain max(x, 0) for c = 0).
double sheetSoft(double x, double c)
{
    // The curve meets both straight parts in value and slope, so nothing jumps as x passes
    // through. With c = 4, x = 0 gives 16 / 16 = 1, x = 4 gives 4 and x = -4 gives 0.
    if (c <= 0)
        return std::max(x, 0.0);
    if (x >= c)
        return x;
    if (x <= -c)
        return 0.0;
    return (x + c) * (x + c) / (4.0 * c);
}

} // namespace

double sheetSpringOmega()
{
    static const double omega = std::sqrt(1000.0 / 3.0);
    return omega;
}

SheetSpring::SheetSpring(double end, double damping, double startDisplacement, double startVelocity,
                         Tolerance tolerance)
    : Simulation(tolerance), m_end(end), m_damping(damping), m_x0(startDisplacement), m_v0(startVelocity)
{
    // Only an underdamped spring oscillates. At ratio 0.8 the root is 0.6, so the damped frequency
    // is 0.6 of the natural one; from 1 upwards it stays 0 and must not be divided by.
    if (m_damping < 1.0)
        m_omegaD = sheetSpringOmega() * std::sqrt(1.0 - m_damping * m_damping);
}

double SheetSpring::displacement(double t) const
{
    const double w = sheetSpringOmega();
    // Ratios above 1 share the critically damped formula, which has no division by m_omegaD.
    if (m_damping >= 1.0)
        return (m_x0 + (m_v0 + w * m_x0) * t) * std::exp(-w * t);
    const double b = (m_v0 + m_damping * w * m_x0) / m_omegaD;
    return std::exp(-m_damping * w * t) * (m_x0 * std::cos(m_omegaD * t) + b * std::sin(m_omegaD * t));
}

double SheetSpring::velocity(double t) const
{
    const double w = sheetSpringOmega();
    if (m_damping >= 1.0) {
        const double a = m_v0 + w * m_x0;
        return (a - w * (m_x0 + a * t)) * std::exp(-w * t);
    }
    const double z = m_damping * w;
    const double b = (m_v0 + z * m_x0) / m_omegaD;
    const double c = std::cos(m_omegaD * t);
    const double s = std::sin(m_omegaD * t);
    return std::exp(-z * t) * (-z * (m_x0 * c + b * s) + (-m_x0 * m_omegaD * s + b * m_omegaD * c));
}

bool SheetSpring::isDone(double t) const
{
    // Both must be small: a bouncing spring passes through its end at speed and is not done there.
    return std::abs(displacement(t)) < tolerance().distance && std::abs(velocity(t)) < tolerance().velocity;
}

double SheetSpring::x(double t) const
{
    // Once done, the exact end is returned, so no leftover fraction remains.
    return isDone(t) ? m_end : m_end + displacement(t);
}

std::pair<double, double> sheetLaunch(bool bounce, double distance, double velocity)
{
    // A zero distance would also divide by zero below.
    if (distance == 0 || velocity == 0 || (distance > 0) != (velocity > 0))
        return {1.0, 0.0};
    const double w = sheetSpringOmega();
    // The release speed relative to the spring's own scale. For distance 100 and velocity 1000, r
    // is about 0.55: with bounce, damping reaches 0.8 and the velocity is kept. At 3000, r is
    // about 1.64 and the start velocity is cut to 0.75 of the scale, about 1369.
    const double r = std::abs(velocity) / (w * std::abs(distance));
    const double sign = velocity > 0 ? 1.0 : -1.0;
    if (bounce)
        return {1.0 - 0.2 * std::min(r / 0.3, 1.0), sign * std::min(r, 0.75) * w * std::abs(distance)};
    // A cap of 1 lets a critical spring start just fast enough to glide in without overshooting.
    return {1.0, sign * std::min(r, 1.0) * w * std::abs(distance)};
}

// ---------------------------------------------------------------------------------------------

SheetModel::SheetModel(Config config, SheetPresentation* presentation, Animation* animation, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_presentation(presentation), m_animation(animation),
      m_liftValue(new SheetOverhang(this))
{
    if (m_config.detents.empty())
        m_config.detents = {0.5625, 0.9};
    // Everything below relies on ascending order: front() is the lowest detent, back() the
    // highest, and an activity's index counts from the lowest.
    std::sort(m_config.detents.begin(), m_config.detents.end());
    m_activity = SheetRest{m_config.initiallyExpanded ? int(m_config.detents.size()) - 1 : 0};
    m_ticker = std::make_unique<Ticker>([this](Duration) { tick(); });
    if (m_animation)
        connect(m_animation, &Animation::valueChanged, this, &SheetModel::syncLift);
}

SheetModel::~SheetModel()
{
    dispose();
}

void SheetModel::dispose()
{
    // Runs once, although the destructor calls it again after an explicit dispose. The flag is set
    // first so that gesture and publishing calls arriving later return early.
    if (m_disposed)
        return;
    m_disposed = true;
    m_scope.dropAll();
    m_openSync.cancel();
    m_cornersSync.cancel();
    if (m_animation)
        disconnect(m_animation, nullptr, this, nullptr);
    m_ticker.reset();
    m_presentation = nullptr;
}

double SheetModel::presentation() const
{
    // Without a presentation the sheet counts as fully presented.
    return m_presentation ? m_presentation->presentationValue() : 1.0;
}

bool SheetModel::closing() const
{
    return m_presentation && m_presentation->isClosing();
}

double SheetModel::frameTime() const
{
    return seconds(FrameClock::instance().currentFrameTimeStamp());
}

// -- geometry ----------------------------------------------------------------------------------

double SheetModel::top() const
{
    // The top edge measured from the viewport's bottom, keyboard included. For height 1000 and top
    // detent 0.9, room is 90: no keyboard gives 900, a keyboard of 90 gives 967.5, and from 180 on
    // it stays at 990.
    const double a = std::max(m_viewHeight - kTopGap, 0.0);
    const double room = a - m_config.detents.back() * m_viewHeight;
    const double c = std::clamp(room, 0.0, kKeyboardKnee);
    return a - sheetSoft(room - m_keyboard, c);
}

std::vector<double> SheetModel::stops() const
{
    const double h = m_viewHeight;
    const double k = m_keyboard;
    const double firstH = m_config.detents.front() * h;
    const double t = top();
    std::vector<double> out;
    out.reserve(m_config.detents.size());
    for (double d : m_config.detents) {
        // Content shorter than the first detent puts every stop at that detent; otherwise the cap
        // trims only the taller ones. A cap of 700 in a 1000 high viewport turns 562.5 and 900
        // into 562.5 and 700. Stops may therefore coincide, but there is still one per detent.
        const double u = m_contentCap < firstH ? firstH : std::min(d * h, m_contentCap);
        // Empty space below short content. The keyboard covers this first and lifts the sheet only
        // by what exceeds it, softened around that point.
        const double s = u - std::min(m_contentCap, u);
        const double f = sheetSoft(k - s, s / 2.0);
        // Stops are heights above the keyboard and never negative. With height 1000, keyboard 300
        // and uncapped content, the detents 0.5625 and 0.9 give 562.5 and 690, the latter limited
        // by top().
        out.push_back(std::max(std::min(u + f, t), k) - k);
    }
    return out;
}

double SheetModel::minHeight() const
{
    return stops().front();
}

double SheetModel::stretchExtent(double topStop) const
{
    return std::clamp(std::max(m_viewHeight - kTopGap, 0.0) - m_keyboard - topStop, 0.0, kStretchLimit);
}

double SheetModel::rubber(double stretch) const
{
    const double e = stretchExtent(stops().back());
    // Starts at 0.55 of the raw stretch and approaches e without reaching it: for e = 100, a
    // stretch of 100 shows as about 35.5.
    if (stretch > 0 && e > 0)
        return (1.0 - 1.0 / (stretch * kRubberFactor / e + 1.0)) * e;
    return 0.0;
}

double SheetModel::height() const
{
    const auto s = stops();
    if (const auto* r = std::get_if<SheetRest>(&m_activity))
        return s[std::size_t(r->index)];
    if (const auto* st = std::get_if<SheetSettle>(&m_activity))
        return s[std::size_t(st->index)] + st->offset;
    const auto& h = std::get<SheetHold>(m_activity);
    // The extent is clamped again because the stops can move during a hold; the inner max keeps
    // the clamp's bounds in order.
    return std::clamp(h.extent, s.front(), std::max(s.front(), s.back())) + rubber(h.stretch);
}

double SheetModel::reach() const
{
    const double first = m_config.detents.front() * m_viewHeight;
    const double span = (m_config.detents.back() - m_config.detents.front()) * m_viewHeight;
    const double y = height();
    // Measured against the raw detents, not the fitted stops, so a sheet held low by short content
    // still counts as low. With a single detent there is no span, and only being at the top stop
    // counts.
    if (span >= kEps) {
        const double r = (y - first) / span;
        if (std::isnan(r))
            return 1.0;
        return std::clamp(r, 0.0, 1.0);
    }
    return y >= stops().back() - kEps ? 1.0 : 0.0;
}

double SheetModel::floatDegree() const
{
    // Full at the lowest detent without a keyboard; a keyboard of 60 halves it.
    return (1.0 - reach()) * (1.0 - std::clamp(m_keyboard / kKeyboardKnee, 0.0, 1.0));
}

double SheetModel::currentDragScale() const
{
    if (m_viewWidth <= 0)
        return 1.0;
    // A fully floating sheet in a 400 wide view gives 1 - 16 / 400 = 0.96.
    return 1.0 - kFloatInset * floatDegree() / m_viewWidth;
}

double SheetModel::targetHeight() const
{
    const auto s = stops();
    if (const auto* r = std::get_if<SheetRest>(&m_activity))
        return s[std::size_t(r->index)];
    if (const auto* st = std::get_if<SheetSettle>(&m_activity))
        return s[std::size_t(st->index)];
    return std::get<SheetHold>(m_activity).extent;
}

bool SheetModel::isOpen() const
{
    // Uses the target, so the open state flips when a settle starts rather than when it lands.
    return targetHeight() >= stops().back() - kEps;
}

double SheetModel::tallestRoom() const
{
    return std::min(m_config.detents.back() * m_viewHeight, top() - m_keyboard);
}

// -- motion ------------------------------------------------------------------------------------

void SheetModel::setMoving(bool moving)
{
    if (assignIfChanged(m_moving, moving))
        emit movingChanged(moving);
}

void SheetModel::stopTicker()
{
    if (m_ticker && m_ticker->isActive())
        m_ticker->stop(true);
    // Forgetting the time keeps an idle pause from counting as one huge step.
    m_lastTick.reset();
    setMoving(false);
}

void SheetModel::tick()
{
    auto* settle = std::get_if<SheetSettle>(&m_activity);
    if (!settle) {
        stopTicker();
        return;
    }
    const double now = frameTime();
    const double dt = m_lastTick ? now - *m_lastTick : 0.0;
    m_lastTick = now;
    // The spring is rebuilt each frame from the current offset and velocity and advanced only by
    // dt. This lets refit change the target or offset mid-flight without tracking a start time.
    const SheetSpring spring(0.0, settle->damping, settle->offset, settle->velocity, Tolerance{0.5, 0.001, 10.0});
    if (spring.isDone(dt)) {
        rest(settle->index);
        return;
    }
    settle->offset = spring.x(dt);
    settle->velocity = spring.dx(dt);
    notifyChanged();
}

void SheetModel::rest(int index)
{
    stopTicker();
    m_activity = SheetRest{index};
    notifyChanged();
}

void SheetModel::notifyChanged()
{
    if (m_disposed)
        return;
    emit changed();
    syncOpen();
}

void SheetModel::stop()
{
    if (!isSettling())
        return;
    // Freezes the sheet at its present height, between stops if need be.
    hold(false);
    notifyChanged();
}

void SheetModel::settleTo(int index, double velocity)
{
    if (m_disposed)
        return;
    index = std::clamp(index, 0, int(m_config.detents.size()) - 1);
    // Measured while the old activity still defines the height, so the new motion starts where the
    // sheet is seen.
    const double a = height() - stops()[std::size_t(index)];
    if (std::abs(a) < 0.5 && std::abs(velocity) < 10.0) {
        rest(index);
        return;
    }
    // The offset points from the stop to the sheet, so the distance to cover is its negative.
    const auto [damping, v] = sheetLaunch(true, -a, velocity);
    m_activity = SheetSettle{index, a, v, damping};
    measureBeforeMoving();
    setMoving(true);
    // A ticker already running keeps its last time, so redirecting a settle loses no frame.
    if (m_ticker && !m_ticker->isActive()) {
        m_lastTick = frameTime();
        m_ticker->start();
    }
    notifyChanged();
}

void SheetModel::settleTowards(double direction)
{
    if (direction == 0)
        return;
    const double y = height();
    const auto s = stops();
    int chosen = 0;
    // Takes the nearest stop strictly beyond the current height, or the outermost one when none is
    // left. Only the sign of direction matters.
    if (direction > 0) {
        chosen = int(s.size()) - 1;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] > y + kEps) {
                chosen = int(i);
                break;
            }
        }
    } else {
        chosen = 0;
        for (std::size_t i = s.size(); i-- > 0;) {
            if (s[i] < y - kEps) {
                chosen = int(i);
                break;
            }
        }
    }
    int current = -1;
    if (const auto* r = std::get_if<SheetRest>(&m_activity))
        current = r->index;
    else if (const auto* st = std::get_if<SheetSettle>(&m_activity))
        current = st->index;
    // Compares heights, not indexes, since stops can coincide. It also leaves a settle already
    // heading there undisturbed.
    if (current >= 0 && s[std::size_t(current)] == s[std::size_t(chosen)])
        return;
    settleTo(chosen, 0.0);
}

void SheetModel::hold(bool dragging)
{
    if (const auto* h = std::get_if<SheetHold>(&m_activity); h && h->dragging == dragging)
        return;
    // Read before the activity is replaced, then split into extent and stretch so that the sheet
    // does not jump.
    const double y = height();
    stopTicker();
    const double last = stops().back();
    const double extent = std::min(y, last);
    double o = y - last;
    const double e = stretchExtent(last);
    double stretch = 0.0;
    if (o > 0 && e > 0) {
        // Inverts rubber(): with e = 100, a visible overshoot of 50 becomes a stretch of about
        // 182, which shows as 50 again. The 0.99 cap keeps the divisor above zero when a bounce
        // reaches e.
        o = std::min(o, 0.99 * e);
        stretch = (e / kRubberFactor) * o / (e - o);
    }
    m_activity = SheetHold{extent, stretch, dragging};
    if (dragging)
        measureBeforeMoving();
}

double SheetModel::fingerDown()
{
    // Captured once per gesture, so the finger's ratio stays fixed while the float degree changes
    // under it.
    m_dragScale = currentDragScale();
    return *m_dragScale;
}

double SheetModel::dragBy(double delta, bool stretches)
{
    if (m_disposed)
        return delta;
    const double scale = m_dragScale.value_or(currentDragScale());
    const double x = scale * delta;
    // While closing, the whole delta is reported as taken, leaving no remainder for the caller.
    if (closing())
        return delta;
    hold(true);
    auto s = stops();
    auto& h = std::get<SheetHold>(m_activity);
    h.extent = std::clamp(h.extent, s.front(), std::max(s.front(), s.back()));
    // The full visible height at the lowest stop, keyboard included; it converts pixels to
    // presentation fractions.
    const double b = s.front() + m_keyboard;
    double r = 0.0;
    // Upwards, the delta first completes the presentation, then raises the extent, then stretches.
    // With b = 562.5, p = 0.9 and x = 100, the presentation uses 56.25 and 43.75 goes on.
    if (x > 0) {
        const double p = presentation();
        r = x;
        if (p < 1 && b > 0) {
            const double d = std::min(x / b, 1.0 - p);
            if (m_presentation)
                m_presentation->dragPresentation(p + d);
            r = x - d * b;
        }
        auto& hh = std::get<SheetHold>(m_activity);
        const double e = std::min(r, std::max(s.back() - hh.extent, 0.0));
        hh.extent += e;
        r -= e;
        if (stretches && stretchExtent(s.back()) > 0) {
            hh.stretch += r;
            r = 0;
        }
    } else if (x < 0) {
        auto& hh = std::get<SheetHold>(m_activity);
        // Downwards the order is reversed: stretch is released first, then the extent sinks to the
        // lowest stop, and the rest pulls the presentation down.
        const double e = std::max(x, -hh.stretch);
        hh.stretch += e;
        r = x - e;
        const double g = std::max(r, std::min(s.front() - hh.extent, 0.0));
        hh.extent += g;
        r -= g;
        if (r < 0 && b > 0) {
            m_pulledBelow = true;
            if (m_presentation)
                m_presentation->dragPresentation(std::max(presentation() + r / b, 0.0));
            r = 0;
        }
    }
    notifyChanged();
    const double scale2 = currentDragScale();
    // What is left is in sheet units; dividing by the scale after the move returns it to the
    // caller's units.
    return delta - r / scale2;
}

void SheetModel::dragEnd(double velocity)
{
    if (m_disposed)
        return;
    const double scale = m_dragScale.value_or(currentDragScale());
    const double v = scale * velocity;
    const auto* h = std::get_if<SheetHold>(&m_activity);
    if (!h || !h->dragging)
        return;
    if (closing()) {
        // The route is already leaving, so the drag ends without choosing a stop.
        hold(false);
        return;
    }
    const double p = presentation();
    const auto s = stops();
    const double b = s.front() + m_keyboard;
    const double y = p >= 1 ? height() + m_keyboard : b * p;
    // Position plus projected fling decides. From 562.5 at -3000 it lands at 265.5, which is
    // nearer to 0 than to 562.5, so the sheet closes. A tie goes to the lower choice, since a stop
    // must be strictly nearer.
    const double projected = y + kProjection * v;
    int best = -1; // closed
    double bestDistance = std::abs(projected);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double d = std::abs(s[i] + m_keyboard - projected);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    if (best < 0) {
        closeAt(v, b);
    } else if (p >= 1) {
        settleTo(best, v);
    } else {
        // A partly pulled-down sheet returns to its lowest stop whichever stop was nearest; the
        // presentation carries the motion, with velocity in fractions per second.
        rest(0);
        if (m_presentation)
            m_presentation->restorePresentation(b > 0 ? v / b : 0.0);
    }
}

void SheetModel::closeAt(double v, double b)
{
    // A sheet still above its lowest stop sinks to it while the presentation closes.
    if (presentation() >= 1 && height() > minHeight() + kEps)
        settleTo(0, 0.0);
    else
        rest(0);
    if (m_presentation)
        m_presentation->closePresentation(b > 0 ? v / b : 0.0);
}

double SheetModel::toContent(double delta) const
{
    const double captured = m_dragScale.value_or(currentDragScale());
    // Rescales a delta from the gesture's captured scale to the present one.
    return delta * captured / currentDragScale();
}

// -- content fitting ---------------------------------------------------------------------------

double SheetModel::beginLayout(double h, double w, double keyboard)
{
    // Stored first, because height() and stops() below depend on them.
    m_viewHeight = h;
    m_viewWidth = w;
    m_keyboard = keyboard;
    const double y = height();
    const auto s = stops();
    // Set only when the sheet is at its top stop or at rest; a settle or hold below the top has no
    // stop of its own.
    std::optional<int> j;
    if (y >= s.back() - kEps)
        j = int(s.size()) - 1;
    else if (const auto* r = std::get_if<SheetRest>(&m_activity))
        j = r->index;
    double r = 0.0;
    if (j && m_config.fitsContent)
        r = std::max(y, std::min(m_config.detents[std::size_t(*j)] * h, top() - keyboard));
    else
        r = std::max(y, s.front());
    m_requestedLimit = r;
    // Content shorter than both the old and new limit is not constrained by either, so the old
    // limit stays and releaseLimit decides later.
    if (m_config.fitsContent && m_contentHeight < std::min(r, m_layoutLimit) - kEps)
        return m_layoutLimit;
    m_layoutLimit = r;
    return r;
}

bool SheetModel::releaseLimit()
{
    if (m_layoutLimit == m_requestedLimit)
        return false;
    // Content that has grown to the smaller limit is constrained after all, so the requested one
    // takes over; true reports the change.
    if (m_contentHeight >= std::min(m_layoutLimit, m_requestedLimit) - kEps) {
        m_layoutLimit = m_requestedLimit;
        return true;
    }
    return false;
}

bool SheetModel::fitContent()
{
    double cap = std::numeric_limits<double>::infinity();
    // Content below the limit reveals its real height. Content filling it reveals nothing, so a
    // cap at or above the limit is kept (700 at limit 562.5), while a lower one is outdated and
    // dropped to infinity.
    if (m_contentHeight < m_layoutLimit - kEps)
        cap = m_contentHeight;
    else if (m_contentCap >= m_layoutLimit - kEps)
        cap = m_contentCap;
    return refit(cap);
}

bool SheetModel::refit(double cap)
{
    if (cap == m_contentCap)
        return false;
    m_measuredRoom = 0.0;
    // Taken before the cap changes, since the stops move with it; a running settle then continues
    // from the same height.
    const double y = height();
    m_contentCap = cap;
    keepSettlingFrom(y);
    return true;
}

void SheetModel::keepSettlingFrom(double y)
{
    auto* st = std::get_if<SheetSettle>(&m_activity);
    if (!st)
        return;
    const double x = y - stops()[std::size_t(st->index)];
    const auto [damping, v] = sheetLaunch(true, -x, st->velocity);
    *st = SheetSettle{st->index, x, v, damping};
}

void SheetModel::measureBeforeMoving()
{
    const double room = tallestRoom();
    // Uncapped content laid out in less than the tallest room has an unknown full height, so a
    // measurement is requested. m_measuredRoom prevents repeating one that already filled that
    // room.
    if (m_config.fitsContent && std::isinf(m_contentCap) && m_layoutLimit < room - kEps && m_measuredRoom < room - kEps)
        m_pendingMeasure = room;
}

void SheetModel::measured(double childHeight, double room)
{
    const bool filled = childHeight >= room - kEps;
    refit(filled ? std::numeric_limits<double>::infinity() : childHeight);
    // Must follow refit, which resets this value when the cap changes.
    if (filled)
        m_measuredRoom = room;
}

double SheetModel::slackFor(double limit) const
{
    // The setting decides whether the keyboard also reduces the slack.
    const double a = m_config.resizeContentForKeyboard ? floatDegree() : 1.0 - reach();
    const double c = m_viewWidth <= 0 ? 1.0 : 1.0 - kFloatInset * a / m_viewWidth;
    // For a = 1, width 400 and limit 562.5 this is (22.5 - 8) / 0.96, about 15.1; small limits
    // would go negative and give 0.
    return std::max((limit * (1.0 - c) - 8.0 * a) / c, 0.0);
}

// -- publishing --------------------------------------------------------------------------------

void SheetModel::syncOpen()
{
    if (m_disposed)
        return;
    // Outside a frame the change is announced at once; during one it waits for publishOpen.
    if (FrameClock::instance().phase() != FrameClock::Phase::midFrame) {
        if (m_opened != isOpen()) {
            m_opened = isOpen();
            emit openedChanged(m_opened);
        }
        return;
    }
    if (m_opened != isOpen())
        m_openSync.request();
}

void SheetModel::publishOpen()
{
    if (m_disposed)
        return;
    // Compared again, because the state may have changed back before the call runs.
    if (m_opened != isOpen()) {
        m_opened = isOpen();
        emit openedChanged(m_opened);
    }
}

void SheetModel::syncLift()
{
    // While closing, the lift keeps its last value.
    if (m_disposed || closing())
        return;
    const double p = presentation();
    // Stays 0 until a drag has pulled the sheet below its lowest stop, so the entrance itself
    // lifts nothing. At p = 0.8 and a visible height of 562.5 the lift is 112.5.
    m_lift = m_pulledBelow ? (1.0 - p) * (stops().front() + m_keyboard) : 0.0;
    m_liftValue->setValue(m_lift);
}

void SheetModel::syncCorners(const std::optional<SheetCorners>& displayRadii)
{
    // Kept for publishCorners, which computes the radius again after the frame with the float
    // degree of that moment.
    m_displayRadii = displayRadii;
    if (floatingSheetRadius(displayRadii, floatDegree()) != m_corners)
        m_cornersSync.request();
}

void SheetModel::publishCorners()
{
    if (m_disposed)
        return;
    const SheetCorners now = floatingSheetRadius(m_displayRadii, floatDegree());
    if (assignIfChanged(m_corners, now))
        emit cornersChanged();
}

void SheetModel::endLayout(const std::optional<SheetCorners>& displayRadii)
{
    syncLift();
    syncOpen();
    syncCorners(displayRadii);
}

} // namespace vantor_ui
