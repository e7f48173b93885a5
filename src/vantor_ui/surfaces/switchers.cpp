/*
 * Switches between child widgets with animated transitions: one live child sits in a wrapper under
 * a graphics effect, while replaced ones go on as snapshots painted by the switcher. A child set
 * under a new key freezes the current entry, starts its leave and builds a new entry with its own
 * animations. Their value changes trigger a refresh, which updates the live effect and repaints
 * the snapshots. When an entry's leaving animation ends, the entry is dropped and its destruction
 * put off until the signal has returned. Subclasses supply the animations, the way out and the
 * mapping from animation to opacity and scale.
 */
#include "vantor_ui/surfaces/switchers.h"

#include "platform/runtime/scheduler.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/runtime/assign.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

using namespace std::chrono_literals;

void SwitchEffect::setVisual(const SwitchVisual& v)
{
    if (!assignIfChanged(m_visual, v))
        return;
    // The bounds depend on scale and shift, so Qt must learn of the change before repainting, or
    // it would clip to the old area.
    updateBoundingRect();
    update();
}

QRectF SwitchEffect::boundingRectFor(const QRectF& rect) const
{
    // A shrunken picture still gets the full rectangle. For 100 by 40 at scale 1.2 and shift -5
    // the sides grow by 10, and top and bottom by 4 + 5 = 9. Growing both ends by the absolute
    // shift keeps the centre in place, which draw() relies on.
    const double grow = std::max(m_visual.scale, 1.0);
    const double dx = rect.width() * (grow - 1.0) / 2.0;
    const double dy = rect.height() * (grow - 1.0) / 2.0 + std::abs(m_visual.dy);
    return rect.adjusted(-dx, -dy, dx, dy);
}

void SwitchEffect::draw(QPainter* painter)
{
    // At rest the widget is drawn directly, without the detour through a pixmap.
    if (m_visual.isIdentity()) {
        drawSource(painter);
        return;
    }
    if (m_visual.opacity <= 0.0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    const QRectF bounds = boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates));
    const QPointF centre = bounds.center();
    painter->save();
    painter->setOpacity(painter->opacity() * std::clamp(m_visual.opacity, 0.0, 1.0));
    // Transforms apply to the picture in reverse order: centre to origin, scale, then back with
    // the shift added. The shift lies outside the scale and so stays in plain logical pixels.
    painter->translate(centre + QPointF(0, m_visual.dy));
    painter->scale(m_visual.scale, m_visual.scale);
    painter->translate(-centre);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

namespace FadeThrough {

double fadeInOpacity(double t)
{
    // The weights split the time 30 to 70. Up to 0.3 the incoming content is invisible, and in
    // fadeOutOpacity() the outgoing content is gone by 0.3, so the two do not overlap.
    static const TweenSequence s({{Tween{0.0, 0.0, nullptr}, 0.3}, {Tween{0.0, 1.0, Curves::legacyDecelerate()}, 0.7}});
    return s.transform(t);
}
double scaleIn(double t)
{
    // Holds 0.92 for as long as the content is invisible, so the growth starts together with the
    // fade.
    static const TweenSequence s({{Tween{0.92, 0.92, nullptr}, 0.3}, {Tween{0.92, 1.0, Curves::legacyDecelerate()}, 0.7}});
    return s.transform(t);
}
double fadeOutOpacity(double t)
{
    static const TweenSequence s({{Tween{1.0, 0.0, Curves::legacyAccelerate()}, 0.3}, {Tween{0.0, 0.0, nullptr}, 0.7}});
    return s.transform(t);
}

namespace {
SwitchVisual zoomedFadeInFadeOut(double v, AnimationStatus status)
{
    // On the way in the second factor is fadeOutOpacity(0), which is 1 and changes nothing. On the
    // way out, or when completed, the value is mirrored: v = 1 gives full opacity at scale 1, and
    // v = 0.7 is already transparent.
    if (status == AnimationStatus::forward || status == AnimationStatus::dismissed)
        return {fadeInOpacity(v) * fadeOutOpacity(0.0), scaleIn(v)};
    return {fadeOutOpacity(1.0 - v), 1.0};
}
} // namespace

SwitchVisual visualOf(const Animation& primary, const Animation& secondary)
{
    const SwitchVisual inner = zoomedFadeInFadeOut(primary.value(), primary.status());
    // The secondary animation is turned round, value and status, so that its run from 0 to 1
    // counts as a way out. Multiplying both parts lets an entry that is replaced while still
    // fading in continue without losing its first fade.
    const SwitchVisual outer = zoomedFadeInFadeOut(1.0 - secondary.value(), reversed(secondary.status()));
    return {inner.opacity * outer.opacity, inner.scale * outer.scale};
}

} // namespace FadeThrough

SwitcherBase::Entry::~Entry()
{
    // Null for entries that have left, as add() hands their wrapper to deleteLater(). For the live
    // one this runs before the animations are destroyed, so content that was given the curved
    // animation goes first.
    delete wrapper;
}

SwitcherBase::SwitcherBase(QWidget* parent) : KitWidget(parent) {}

QWidget* SwitcherBase::currentChild() const
{
    return m_current ? m_current->widget.data() : nullptr;
}

QVariant SwitcherBase::currentKey() const
{
    return m_current ? m_current->key : QVariant();
}

SwitchVisual SwitcherBase::visualAt(int index) const
{
    // The index is not checked: it must lie between 0 and entryCount() - 1.
    return visualOf(*m_entries[std::size_t(index)]);
}

void SwitcherBase::setAlignment(Qt::Alignment a)
{
    m_alignment = a;
    layoutLive();
}

void SwitcherBase::setStretch(bool stretch)
{
    m_stretch = stretch;
    layoutLive();
}

void SwitcherBase::setChild(QWidget* child, const QVariant& key)
{
    // Calls that leave out the key compare equal too, so they replace the content in place. A
    // transition in progress simply runs on with the new content.
    if (m_current && m_current->key == key && m_current->wrapper) {
        // Same key: the content changes in place, nothing animates.
        auto* layer = static_cast<LayerWidget*>(m_current->wrapper);
        if (layer->child() != child)
            layer->setChild(child);
        m_current->widget = child;
        layoutLive();
        updateGeometry();
        return;
    }
    // The first child appears at once; with entries already present the change is animated.
    add(child, key, !m_entries.empty());
}

void SwitcherBase::add(QWidget* child, const QVariant& key, bool animated)
{
    QWidget* focusTarget = nullptr;
    if (m_current) {
        Entry& old = *m_current;
        // Focus has to be looked up before the wrapper is hidden, because hiding takes it away
        // from the content.
        QWidget* focus = QApplication::focusWidget();
        const bool hadFocus = focus && old.wrapper && old.wrapper->isAncestorOf(focus);
        if (old.wrapper) {
            // Removing the effect also deletes it, hence the pointer is cleared. The snapshot is
            // then taken at full opacity and size, and paintEvent() applies the visual to it.
            old.wrapper->setGraphicsEffect(nullptr);
            old.effect = nullptr;
            old.geometry = old.wrapper->geometry();
            // The content only, without the window background behind it. A slot not laid out yet
            // has nothing to show while it leaves.
            if (!old.wrapper->size().isEmpty()) {
                const qreal dpr = old.wrapper->devicePixelRatioF();
                old.snapshot = QPixmap((QSizeF(old.wrapper->size()) * dpr).toSize());
                old.snapshot.setDevicePixelRatio(dpr);
                old.snapshot.fill(Qt::transparent);
                old.wrapper->render(&old.snapshot, QPoint(), QRegion(), QWidget::DrawChildren);
            }
            // Moved out of the wrapper before that is deleted, otherwise a child kept by its owner
            // would be deleted along with it.
            if (old.widget && keepsChild(old.widget)) {
                old.widget->hide();
                old.widget->setParent(this);
            }
            old.wrapper->hide();
            // Deferred because the switch may have been set off by a signal from inside this
            // content, whose code is then still running.
            old.wrapper->deleteLater();
            old.wrapper = nullptr;
        }
        old.widget = nullptr;
        // Cleared before the leave starts, as drop() refuses the current entry. An animation that
        // ends at once may drop the entry inside startLeaving(), so old must not be used after
        // that call.
        m_current = nullptr;
        startLeaving(old);
        if (hadFocus)
            focusTarget = this;
    }
    auto e = std::make_unique<Entry>();
    auto* wrapper = new LayerWidget(this, "SwitcherSlot");
    wrapper->setChild(child);
    if (child)
        child->show();
    e->wrapper = wrapper;
    e->widget = child;
    e->key = key;
    // Comes before wrapLive(), which may hand out the curved animation created here.
    makeAnimations(*e, animated);
    wrapLive(*e);
    e->effect = new SwitchEffect(wrapper);
    wrapper->setGraphicsEffect(e->effect);
    m_current = e.get();
    // Appending keeps the entries in order of age with the live one last.
    m_entries.push_back(std::move(e));
    layoutLive();
    wrapper->show();
    // The animation was started before its signals were connected, so the effect gets its first
    // visual from this call.
    refresh();
    updateGeometry();
    // Focus that stood in the leaving content moves to the new content.
    if (focusTarget && child) {
        // The child itself is preferred, then the first descendant that accepts Tab focus. If
        // neither exists, focus is not set.
        QWidget* next = child->focusPolicy() != Qt::NoFocus ? child : nullptr;
        if (!next)
            for (QWidget* w : child->findChildren<QWidget*>())
                if (w->focusPolicy() & Qt::TabFocus) {
                    next = w;
                    break;
                }
        if (next)
            next->setFocus(Qt::OtherFocusReason);
    }
}

void SwitcherBase::watch(Entry& e, Animation* a, std::function<bool()> done)
{
    // The raw pointer stays valid when the vector grows, since the entries are held by unique_ptr
    // and do not move. drop() disconnects the animations before the entry goes.
    Entry* raw = &e;
    connect(a, &Animation::valueChanged, this, &SwitcherBase::refresh);
    connect(a, &Animation::statusChanged, this, [this, raw, done] {
        if (done())
            drop(raw);
    });
}

void SwitcherBase::enter(Entry& e, bool animated)
{
    if (animated)
        e.primary->forward(0.0);
    else
        e.primary->setValue(1.0);
    Entry* raw = &e;
    // Connected after the start, so signals sent while starting do not reach an entry that is
    // still being built.
    watch(e, e.primary.get(), [raw] { return raw->primary->isDismissed(); });
}

void SwitcherBase::drop(Entry* e)
{
    if (e == m_current)
        return;
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& p) { return p.get() == e; });
    if (it == m_entries.end())
        return;
    // Its own animation is reporting right now: let it go once that returns.
    std::shared_ptr<Entry> gone(it->release());
    m_entries.erase(it);
    // Secondary is null in switchers that run a single animation per entry.
    for (Animation* a : {static_cast<Animation*>(gone->primary.get()), static_cast<Animation*>(gone->secondary.get())})
        if (a)
            disconnect(a, nullptr, this, nullptr);
    // The lambda holds the last reference, so the entry dies when the scheduler lets go of it. It
    // has no wrapper any more and does not need the switcher to be alive by then.
    kolven::runtime::Scheduler::instance().microtask([gone] {});
    update();
    updateGeometry();
}

void SwitcherBase::refresh()
{
    if (m_current && m_current->effect) {
        const SwitchVisual v = visualOf(*m_current);
        m_current->effect->setVisual(v);
        // Disabled at rest, so a settled child is painted without the effect. The update below is
        // for the snapshots, which the switcher paints itself.
        m_current->effect->setEnabled(!v.isIdentity());
    }
    update();
}

QRect SwitcherBase::placeOf(const QSize& hint) const
{
    if (m_stretch)
        return rect();
    // A child never gets more than the switcher has. In a 100 by 40 switcher a centred 30 by 20
    // child lands at 35, 10; left and right swap in right-to-left layouts.
    const QSize s = hint.boundedTo(size()).expandedTo(QSize(0, 0));
    return QStyle::alignedRect(layoutDirection(), m_alignment, s, rect());
}

namespace {
// What a child asks for: its hint, or its fixed size when it has no hint.
QSize wantedSize(const QWidget* w)
{
    QSize hint = w->sizeHint();
    if (!hint.isValid())
        hint = w->minimumSize();
    // The maximum is applied last and wins over both hint and minimum.
    return hint.expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}
} // namespace

void SwitcherBase::layoutLive()
{
    if (m_current && m_current->wrapper)
        m_current->wrapper->setGeometry(
            placeOf(m_current->widget ? wantedSize(m_current->widget) : m_current->wrapper->sizeHint()));
}

void SwitcherBase::resizeEvent(QResizeEvent*)
{
    layoutLive();
}

QSize SwitcherBase::sizeHint() const
{
    QSize s(0, 0);
    // The largest width and height among the entries: a leaving 120 by 30 and a live 80 by 40 ask
    // for 120 by 40. The hint can shrink again once the leaving entry is dropped.
    for (const auto& e : m_entries)
        s = s.expandedTo(e->wrapper ? e->wrapper->sizeHint() : e->geometry.size());
    return s;
}

QSize SwitcherBase::minimumSizeHint() const
{
    return m_current && m_current->wrapper ? m_current->wrapper->minimumSizeHint() : QSize(0, 0);
}

void SwitcherBase::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& e : m_entries) {
        // The live child paints itself above this as a child widget. A replaced one that had no
        // size yet has no snapshot and is skipped.
        if (e->wrapper || e->snapshot.isNull())
            continue;
        const SwitchVisual v = visualOf(*e);
        if (v.opacity <= 0.0)
            continue;
        p.save();
        p.setOpacity(std::clamp(v.opacity, 0.0, 1.0));
        const QPointF c = QRectF(e->geometry).center();
        p.translate(c + QPointF(0, v.dy));
        p.scale(v.scale, v.scale);
        p.translate(-c);
        p.drawPixmap(e->geometry, e->snapshot);
        p.restore();
    }
}

PageTransitionSwitcher::PageTransitionSwitcher(Duration duration, Transition transition, QWidget* parent)
    : SwitcherBase(parent), m_duration(duration), m_transition(std::move(transition))
{
}

void PageTransitionSwitcher::makeAnimations(Entry& e, bool animated)
{
    e.primary = std::make_unique<AnimationController>(m_duration);
    e.secondary = std::make_unique<AnimationController>(m_duration);
    enter(e, animated);
    Entry* raw = &e;
    // The secondary rests at 0 until the entry is replaced, and its completion is what removes the
    // entry. The primary is never reversed here.
    watch(e, e.secondary.get(), [raw] { return raw->secondary->isCompleted(); });
}

void PageTransitionSwitcher::startLeaving(Entry& e)
{
    e.secondary->forward();
}

SwitchVisual PageTransitionSwitcher::visualOf(const Entry& e) const
{
    return m_transition(*e.primary, *e.secondary);
}

AnimatedSwitcher::AnimatedSwitcher(Settings settings, QWidget* parent)
    : SwitcherBase(parent), m_settings(std::move(settings))
{
}

void AnimatedSwitcher::makeAnimations(Entry& e, bool animated)
{
    e.primary = std::make_unique<AnimationController>(m_settings.duration);
    e.primary->setReverseDuration(m_settings.reverseDuration);
    e.curved = std::make_unique<CurvedAnimation>(e.primary.get(), m_settings.switchIn, m_settings.switchOut);
    enter(e, animated);
}

void AnimatedSwitcher::startLeaving(Entry& e)
{
    // Runs back from wherever the entry stands, so one replaced at 0.4 fades out from there
    // without a jump to full.
    e.primary->reverse();
}

SwitchVisual AnimatedSwitcher::visualOf(const Entry& e) const
{
    return m_settings.transition(e.curved->value());
}

void AnimatedSwitcher::wrapLive(Entry& e)
{
    // Each wrapper gets its own entry's animation, which lives in that entry and outlasts the live
    // wrapper.
    if (m_settings.presence)
        ActivityPresence::install(e.wrapper, e.curved.get());
}

FadeThroughBox::FadeThroughBox(QWidget* parent, Qt::Alignment alignment)
    : PageTransitionSwitcher(motionDuration(300ms), &FadeThrough::visualOf, parent)
{
    setAlignment(alignment);
}

FadeBox::FadeBox(QWidget* parent, Qt::Alignment alignment)
    : AnimatedSwitcher({motionDuration(300ms), motionDuration(300ms), Curves::easeOut(), Curves::easeIn(),
                        [](double a) { return SwitchVisual{std::clamp(a, 0.0, 1.0), 1.0}; }, true},
                       parent)
{
    setAlignment(alignment);
}

FadeScaleBox::FadeScaleBox(QWidget* parent)
    : AnimatedSwitcher({Duration(300ms), Duration(300ms), Curves::easeInBack(), Curves::easeOutBack(),
                        [](double a) { return SwitchVisual{std::clamp(a, 0.0, 1.0), 0.4 + 0.6 * a}; }, false},
                       parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace vantor_ui
