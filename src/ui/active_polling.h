#pragma once

#include "platform/runtime/scheduler.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace vantor_ui {
class Navigator;
} // namespace vantor_ui

namespace kolven::ui {

// Polls for a view only while it is alive, the application is in front (resumed: visible and
// focused) and the view's home page is the active one, and while the view is onstage: not under a
// covering route nor a muted navigator. One poll runs at a time; the next is
// scheduled an interval after the previous one ended; a poll overtaken by a stop or restart
// sees itself as no longer current, so its host drops the result and it schedules nothing.
// Owned by (a child of) its host widget. UI thread only.
class ActivePolling final : public QObject {
    Q_OBJECT
public:
    using IsCurrent = std::function<bool()>;
    using Poll = std::function<QCoro::Task<void>(IsCurrent isCurrent)>;

    struct Options {
        // Between the end of one poll and the start of the next; read at every scheduling.
        std::function<runtime::Millis()> interval;
        // Poll at once on start, or only after one interval (the tick builder).
        bool pollAtStart = true;
        // The state's type name for the log line "<name> poll error: <error>".
        QString name;
        // An own condition on top of the mixin's (for example "no detail sheet open").
        std::function<bool()> extraCondition;
    };

    ActivePolling(QWidget* host, Options options, Poll poll);
    ~ActivePolling() override;

    [[nodiscard]] bool canPoll() const;
    [[nodiscard]] bool isPolling() const { return m_state->polling; }
    [[nodiscard]] bool isForeground() const { return m_state->foreground; }
    [[nodiscard]] bool isPageActive() const { return m_state->pageActive; }
    [[nodiscard]] int generation() const { return m_state->generation; }

    void startPolling();
    void stopPolling();
    // Stop then sync: a fresh poll runs at once when the conditions hold.
    void restartPolling();
    // Start or stop to match the conditions (call after the own condition changed).
    void syncPolling();
    // Ends polling for good; later timers and awaited polls do nothing.
    void dispose();

signals:
    // After a change of the foreground flag (old, new): the tick builder refreshes on return.
    void foregroundChanged(bool wasAllowed, bool allowed);
    // After the view's page became active or inactive (or the view went onstage or offstage).
    void pageActiveChanged(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct State {
        runtime::Timer pending;
        bool foreground = false;
        bool pageActive = true;
        bool polling = false;
        int generation = 0;
        bool mounted = true;
    };

    void readPageActivity();
    void watchNavigators();
    void onLifecycleChanged();
    [[nodiscard]] bool isCurrentPoll(int generation) const;
    void schedulePoll(int generation);
    static QCoro::Task<void> runPoll(QPointer<ActivePolling> self, std::shared_ptr<State> state, int generation);

    QPointer<QWidget> m_host;
    Options m_options;
    Poll m_poll;
    std::shared_ptr<State> m_state;
    std::vector<QPointer<vantor_ui::Navigator>> m_navigators;
    std::vector<QMetaObject::Connection> m_navigatorLinks;
};

// Rebuilds its content at a fixed interval while its page is shown and the application is in
// front: the builder is called with the tick count (0 at first). On returning to the front it
// ticks at once, so an aged text is fresh straight away; when its page becomes active again it
// rebuilds with the same count (the next tick still comes an interval later), so a text that
// aged while the page was away is fresh on arrival. UI thread only.
class TickBuilder final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    using Builder = std::function<void(QWidget* self, int tick)>;
    TickBuilder(runtime::Millis interval, Builder builder, QWidget* parent = nullptr);

    [[nodiscard]] int tick() const { return m_tick; }
    void setInterval(runtime::Millis interval) { m_interval = interval; }
    [[nodiscard]] ActivePolling& polling() { return *m_polling; }

private:
    void advance();

    runtime::Millis m_interval;
    Builder m_builder;
    int m_tick = 0;
    ActivePolling* m_polling = nullptr;
};

} // namespace kolven::ui
