/*
 * Runs a host's poll function again and again while the conditions hold, and builds a ticking
 * widget on top of that. Lifecycle, page and navigator changes all lead to syncPolling, which
 * starts or stops the cycle; runPoll awaits one poll and then has schedulePoll arm the timer for
 * the next. Each start and stop raises the generation in the shared state, so a timer or an
 * awaited poll holding an older number finds itself out of date.
 */
#include "ui/active_polling.h"

#include "ui/page_activity_scope.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/theme/media.h"

#include <QEvent>

namespace kolven::ui {

using vantor_ui::AppLifecycleState;
using vantor_ui::PlatformDispatcher;

namespace {

// A widget under a covering route (its route's host hidden) or a navigator whose tickers are muted
// is offstage, whatever its page says.
bool isOnstage(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // Both attributes are needed: Qt also marks a widget hidden when it has merely not been
        // shown yet, and only an explicit hide should count as offstage.
        if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden))
            return false;
        if (const auto* navigator = qobject_cast<const vantor_ui::Navigator*>(w); navigator && !navigator->tickerEnabled())
            return false;
        // The window itself has been checked by now; a parent window beyond it has no say.
        if (w->isWindow())
            break;
    }
    return true;
}

} // namespace

ActivePolling::ActivePolling(QWidget* host, Options options, Poll poll)
    : QObject(host)
    , m_host(host)
    , m_options(std::move(options))
    , m_poll(std::move(poll))
    , m_state(std::make_shared<State>())
{
    // The dispatcher starts resumed until the platform reports otherwise.
    m_state->foreground = PlatformDispatcher::instance().lifecycleState() == AppLifecycleState::resumed;
    connect(&PlatformDispatcher::instance(), &PlatformDispatcher::changed, this, &ActivePolling::onLifecycleChanged);
    if (host)
        host->installEventFilter(this);
    // The page flag starts out true, so this first reading can only turn it off. It never starts a
    // poll by itself.
    readPageActivity();
    // No poll inside construction: the first one starts after the next frame.
    runtime::Scheduler::instance().afterFrame([self = QPointer<ActivePolling>(this)] {
        if (self && self->m_state->mounted)
            self->syncPolling();
    });
}

ActivePolling::~ActivePolling()
{
    dispose();
}

bool ActivePolling::canPoll() const
{
    if (!m_state->mounted || !m_host || !m_state->foreground || !m_state->pageActive)
        return false;
    // Asked last, so the host's own condition is not called once another one has failed.
    return !m_options.extraCondition || m_options.extraCondition();
}

void ActivePolling::startPolling()
{
    if (!canPoll() || m_state->polling)
        return;
    m_state->polling = true;
    // Raised on start as well as on stop: a first start gives 1, a stop 2 and the next start 3, so
    // a poll still waiting from generation 1 can never pass for the current one.
    const int generation = ++m_state->generation;
    if (m_options.pollAtStart)
        runPoll(this, m_state, generation);
    else
        schedulePoll(generation);
}

void ActivePolling::stopPolling()
{
    // This does not interrupt a poll that is already awaiting something. It only makes it
    // outdated, so after a restart the old poll may still be finishing while the new one runs.
    m_state->polling = false;
    ++m_state->generation;
    m_state->pending.cancel();
}

void ActivePolling::restartPolling()
{
    stopPolling();
    syncPolling();
}

void ActivePolling::syncPolling()
{
    if (canPoll())
        startPolling();
    else
        stopPolling();
}

void ActivePolling::dispose()
{
    // Makes a second call harmless, as happens when the host disposes early and the destructor
    // follows.
    if (!m_state->mounted)
        return;
    disconnect(&PlatformDispatcher::instance(), nullptr, this, nullptr);
    m_state->foreground = false;
    stopPolling();
    m_state->mounted = false;
}

bool ActivePolling::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host
        && (event->type() == vantor_ui::ScopeChangedEvent::eventType() || event->type() == QEvent::ParentChange
            || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        readPageActivity();
    return QObject::eventFilter(watched, event);
}

void ActivePolling::readPageActivity()
{
    if (!m_state->mounted)
        return;
    // Done before the comparison below, because a move in the widget tree can change the
    // navigators above while the activity stays the same.
    watchNavigators();
    const bool active = PageActivityScope::isActiveOf(m_host) && isOnstage(m_host);
    if (active == m_state->pageActive)
        return;
    m_state->pageActive = active;
    // Polling is brought in line before the signal, so listeners already see the new state.
    syncPolling();
    emit pageActiveChanged(active);
}

void ActivePolling::watchNavigators()
{
    // Muting a navigator sends nothing to the widgets under it; its own signal tells.
    std::vector<QPointer<vantor_ui::Navigator>> found;
    // Walks from the host up to and including its window, the same stretch isOnstage examines.
    for (QWidget* w = m_host; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* navigator = qobject_cast<vantor_ui::Navigator*>(w))
            found.emplace_back(navigator);
    if (found == m_navigators)
        return;
    // The old links must go first, or a navigator that is still above would trigger a reading
    // twice.
    for (const QMetaObject::Connection& c : m_navigatorLinks)
        disconnect(c);
    m_navigatorLinks.clear();
    m_navigators = std::move(found);
    for (const auto& navigator : m_navigators)
        m_navigatorLinks.push_back(connect(navigator, &vantor_ui::Navigator::tickerModeChanged, this,
                                           [this](bool) { readPageActivity(); }));
}

void ActivePolling::onLifecycleChanged()
{
    if (!m_state->mounted)
        return;
    const bool foreground = PlatformDispatcher::instance().lifecycleState() == AppLifecycleState::resumed;
    if (foreground == m_state->foreground)
        return;
    // Taken before the flag changes; it covers every condition, so the signal tells whether
    // polling was allowed and not merely whether the application was in front.
    const bool wasAllowed = canPoll();
    m_state->foreground = foreground;
    syncPolling();
    emit foregroundChanged(wasAllowed, canPoll());
}

bool ActivePolling::isCurrentPoll(int generation) const
{
    return canPoll() && m_state->polling && generation == m_state->generation;
}

void ActivePolling::schedulePoll(int generation)
{
    const runtime::Millis interval = m_options.interval ? m_options.interval() : runtime::Millis(1000);
    m_state->pending.start(interval, [self = QPointer<ActivePolling>(this), state = m_state, generation] {
        if (self && self->isCurrentPoll(generation))
            runPoll(self, state, generation);
    });
}

// Static, with its arguments by value, so they live in the coroutine's frame and stay valid if the
// object is destroyed during the wait.
QCoro::Task<void> ActivePolling::runPoll(QPointer<ActivePolling> self, std::shared_ptr<State> state, int generation)
{
    // The name and the poll function are copied before the wait, as self may be null afterwards.
    const QString name = self->m_options.name;
    try {
        auto poll = self->m_poll;
        co_await poll([self, generation] { return self && self->isCurrentPoll(generation); });
    } catch (...) {
        runtime::logWarning(QStringLiteral("%1 poll error: %2").arg(name, runtime::errorText(std::current_exception())));
    }
    // Reached after an error too, so a failed poll is logged and the next one still follows after
    // the interval.
    if (self && state->mounted && self->isCurrentPoll(generation))
        self->schedulePoll(generation);
}

TickBuilder::TickBuilder(runtime::Millis interval, Builder builder, QWidget* parent)
    : KitWidget(parent)
    , m_interval(interval)
    , m_builder(std::move(builder))
{
    ActivePolling::Options options;
    // Read when the next wait is armed, so a new interval from setInterval does not shorten or
    // lengthen the wait already running.
    options.interval = [this] { return m_interval; };
    options.pollAtStart = false;
    options.name = QStringLiteral("_TickBuilderState");
    m_polling = new ActivePolling(
        this, std::move(options), [this](ActivePolling::IsCurrent) -> QCoro::Task<void> {
            advance();
            co_return;
        });
    connect(m_polling, &ActivePolling::foregroundChanged, this, [this](bool wasAllowed, bool allowed) {
        // Ticks only when polling went from barred to allowed; returning to the front with the
        // page inactive does nothing here.
        if (!wasAllowed && allowed)
            advance();
    });
    connect(m_polling, &ActivePolling::pageActiveChanged, this, [this](bool active) {
        if (active && m_builder) {
            m_builder(this, m_tick);
            update();
        }
    });
    // Builds the first content with count 0. The timer's first tick then passes 1, since advance
    // raises the count before calling the builder.
    if (m_builder)
        m_builder(this, m_tick);
}

void TickBuilder::advance()
{
    ++m_tick;
    if (m_builder)
        m_builder(this, m_tick);
    update();
}

} // namespace kolven::ui
