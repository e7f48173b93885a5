/*
 * Ages the busy keys on a periodic timer and stops the core-scoped ones that stay too long, and
 * also copies the brightness and the view size into their providers after a frame. The key set
 * drives the timer: a non-empty set starts it, an empty one cancels it, and each sweep adds one
 * period to the ages it keeps.
 */
#include "providers/updating_action.h"

#include "providers/busy_state.h"
#include "platform/runtime/common_print.h"
#include "util/debouncer.h"

#include <QGuiApplication>
#include <QPalette>

namespace kolven::providers {

ActionState UpdatingAction::build(reactive::Ref& ref)
{
    ref.onDispose([this] { m_sweepTimer.cancel(); });
    ref.listen(updatingKeysProvider, [this](const QSet<QString>*, const QSet<QString>& keys) { keysChanged(keys); });
    return {};
}

void UpdatingAction::keysChanged(const QSet<QString>& keys)
{
    // A key that left loses its age, so it counts from zero if it turns busy again.
    std::erase_if(m_ages, [&keys](const auto& entry) { return !keys.contains(entry.first); });
    if (keys.isEmpty()) {
        m_sweepTimer.cancel();
        return;
    }
    // A running timer is left alone, so changes of the set never delay the next sweep.
    if (!m_sweepTimer.isActive())
        m_sweepTimer.startPeriodic(kSweep, [this] { sweep(); });
}

void UpdatingAction::sweep()
{
    if (!mounted())
        return;
    auto keys = container().read(updatingKeysProvider.notifier());
    QStringList stale;
    QStringList sorted = keys->state().values();
    sorted.sort();
    for (const QString& key : sorted) {
        if (keys->scopeOf(key) != UpdatingScope::core)
            continue;
        // Age is counted in sweeps, not measured: the sixth sweep reaches 180 s. A key that joined
        // just before a sweep is credited the full 30 s, so it is stopped after little more than
        // 150 s.
        const runtime::Millis age = m_ages[key] + kSweep;
        m_ages[key] = age;
        if (age >= kStale)
            stale.push_back(key);
    }
    if (stale.isEmpty())
        return;
    runtime::logWarning(QStringLiteral("discard stale updating state: ") + stale.join(QStringLiteral(", ")));
    // The ages are not erased here; that is left to keysChanged.
    keys->stopKeys(stale);
}

namespace {
ThemeAction::BrightnessSource& themeBrightnessSource()
{
    static ThemeAction::BrightnessSource source = [] {
        const QPalette palette = QGuiApplication::palette();
        // Lightness runs from 0 to 255, so a window colour of 127 reads as dark and 128 as light.
        return palette.window().color().lightness() < 128 ? util::Brightness::dark : util::Brightness::light;
    };
    return source;
}
} // namespace

void ThemeAction::setBrightnessSource(BrightnessSource source)
{
    themeBrightnessSource() = std::move(source);
}

void ThemeAction::updateBrightness()
{
    auto* c = &container();
    util::runAfterFrame([c] { c->read(systemBrightnessProvider.notifier())->setState(themeBrightnessSource()()); });
}

void ThemeAction::updateViewSize(QSizeF size)
{
    auto* c = &container();
    runtime::Scheduler::instance().afterFrame([c, size] { c->read(viewSizeProvider.notifier())->setState(size); });
}

} // namespace kolven::providers
