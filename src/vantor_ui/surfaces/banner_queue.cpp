/*
 * Decides which banners are on screen and for how long, using a deque of waiting messages and an
 * entry list that is replaced, not edited. show() merges a repeat or queues the message, and
 * processQueue() moves waiting messages to the front of the list while there is room. Leaving
 * takes two steps: hide() marks the entry invisible and stops its timers, then remove() drops it
 * once its exit is over. Each list change goes out through store(), and a drag holds back timers
 * and new entries until it ends.
 */
#include "vantor_ui/surfaces/banner_queue.h"

#include "vantor_ui/runtime/enum_name.h"

#include <algorithm>

namespace vantor_ui {

using kolven::runtime::Millis;
using kolven::runtime::Timer;

QString bannerLevelName(BannerLevel level)
{
    static const char* const names[] = {"info", "success", "warning", "error"};
    return enumName(level, names, QLatin1String("BannerLevel."));
}

std::optional<Color> bannerFillOf(BannerLevel level, const ColorScheme& s)
{
    switch (level) {
    case BannerLevel::info:
        return std::nullopt;
    case BannerLevel::success:
        return ColorSchemeExtension::successContainer(s);
    case BannerLevel::warning:
        return ColorSchemeExtension::warningContainer(s);
    case BannerLevel::error:
        return s.errorContainer;
    }
    // Reached only by a value outside the enumerators, since each level returns above.
    return std::nullopt;
}

Color bannerContentOf(BannerLevel level, const ColorScheme& s)
{
    switch (level) {
    case BannerLevel::info:
        return s.onSurface;
    case BannerLevel::success:
        return ColorSchemeExtension::onSuccessContainer(s);
    case BannerLevel::warning:
        return ColorSchemeExtension::onWarningContainer(s);
    case BannerLevel::error:
        return s.onErrorContainer;
    }
    return s.onSurface;
}

Millis BannerMessage::duration() const
{
    Millis base{3000};
    if (level == BannerLevel::warning)
        base = Millis(5000);
    else if (level == BannerLevel::error)
        base = Millis(6000);
    // An action lifts 3000 or 5000 to 6000, leaving time to tap; an error already has 6000.
    if (onTap && base < Millis(6000))
        return Millis(6000);
    return base;
}

BannerPlacement bannerPlacement(double maxWidth, double topPadding, double topOffset)
{
    const double top = std::max(topPadding + topOffset, 8.0);
    // A layer 400 wide gives width 384 and left 8; 800 gives 556 and 122. Below 16 the width stops
    // at 0 instead of going negative.
    const double width = std::clamp(maxWidth - 16.0, 0.0, 556.0);
    return {top, width, (maxWidth - width) / 2.0};
}

BannerQueue::BannerQueue(bool stacked, QObject* parent)
    : QObject(parent), m_stacked(stacked), m_entries(std::make_shared<const std::vector<BannerEntry>>())
{
}

BannerQueue::~BannerQueue()
{
    // Set first, so that a banner reporting its removal during teardown finds remove() inert.
    m_tearingDown = true;
    cancelTimers();
    m_pending.clear();
}

std::vector<BannerEntry> BannerQueue::visibleEntries() const
{
    std::vector<BannerEntry> out;
    for (const BannerEntry& e : *m_entries)
        if (e.visible)
            out.push_back(e);
    return out;
}

void BannerQueue::store(std::vector<BannerEntry> entries)
{
    // Holders of the old pointer keep an unchanged list. References into *m_entries may dangle
    // from here on, so callers finish with them before calling.
    m_entries = std::make_shared<const std::vector<BannerEntry>>(std::move(entries));
    emit entriesChanged();
}

void BannerQueue::show(const QString& text, BannerLevel level, std::function<void()> onTap)
{
    if (text.isEmpty())
        return;
    BannerMessage message{m_nextId++, text, level, std::move(onTap)};
    if (merge(message))
        return;
    m_pending.push_back(std::move(message));
    trimBuffer();
    processQueue();
}

// True means the message needs no queueing. Only visible entries can take a repeat; one that is
// already leaving does not come back, so the message queues as new.
bool BannerQueue::merge(const BannerMessage& message)
{
    const auto& list = *m_entries;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].visible || !list[i].message.repeats(message))
            continue;
        // The shown banner takes the new action and starts its times again, in place.
        BannerMessage copy = message;
        // The old id stays, so the views and timers keyed by it still match; the id drawn in
        // show() goes unused.
        copy.id = list[i].message.id;
        std::vector<BannerEntry> next = list;
        next[i] = BannerEntry{copy, true};
        store(std::move(next));
        startTimers(copy);
        return true;
    }
    // A repeat of a waiting message is dropped together with its action, and the waiting one keeps
    // its place.
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const BannerMessage& m) { return m.repeats(message); });
}

void BannerQueue::trimBuffer()
{
    while (int(m_pending.size()) > kMaxPending) {
        // The oldest message that is not an error goes first, which can be the one just added:
        // with eight errors waiting, a new info is dropped at once. If all are errors, the oldest
        // goes.
        auto it = std::find_if(m_pending.begin(), m_pending.end(),
                               [](const BannerMessage& m) { return m.level != BannerLevel::error; });
        m_pending.erase(it != m_pending.end() ? it : m_pending.begin());
    }
}

void BannerQueue::processQueue()
{
    if (m_draggingId)
        return;
    while (!m_pending.empty()) {
        const int limit = m_stacked ? 3 : 1;
        const std::vector<BannerEntry> visible = visibleEntries();
        if (int(visible.size()) >= limit) {
            // Entries run newest first, so the last visible one is the oldest. It gives way only
            // after its hold and without an action.
            const BannerEntry& oldest = visible.back();
            if (!isReplaceable(oldest.message.id) || oldest.message.onTap)
                return;
            // hide() calls processQueue() itself, so the queue may have moved on when it returns;
            // the loop therefore reads everything afresh.
            hide(oldest.message.id);
            continue;
        }
        // Unstacked, a leaving banner still blocks the next one until remove(). Stacked, only
        // visible entries count, so a new one can enter during an exit.
        if (!m_stacked && !m_entries->empty())
            return;
        auto it = std::find_if(m_pending.begin(), m_pending.end(),
                               [](const BannerMessage& m) { return m.level == BannerLevel::error; });
        if (it == m_pending.end())
            it = m_pending.begin();
        // Copied because the erase destroys the element.
        const BannerMessage chosen = *it;
        m_pending.erase(it);
        std::vector<BannerEntry> next;
        next.reserve(m_entries->size() + 1);
        next.push_back(BannerEntry{chosen, true});
        next.insert(next.end(), m_entries->begin(), m_entries->end());
        store(std::move(next));
        startTimers(chosen);
    }
}

void BannerQueue::startTimers(const BannerMessage& message)
{
    const int id = message.id;
    // Also clears the replaceable mark, so a merged banner earns a full hold again. During a drag
    // nothing is started; resumeTimers() does that later.
    cancelTimersOf(id);
    if (m_draggingId)
        return;
    auto hold = std::make_unique<Timer>();
    // Info and success banners without an action leave at 3000, before this 3150 hold ends, so it
    // matters for warnings (5000) and errors (6000).
    hold->start(kHold, [this, id] {
        // The scheduler holds this callback apart from the timer, so the timer may go now.
        m_holdTimers.erase(id);
        m_replaceable.insert(id);
        processQueue();
    });
    m_holdTimers[id] = std::move(hold);
    auto dismiss = std::make_unique<Timer>();
    dismiss->start(message.duration(), [this, id] { hide(id); });
    m_dismissTimers[id] = std::move(dismiss);
}

void BannerQueue::cancelTimersOf(int id)
{
    m_dismissTimers.erase(id);
    m_holdTimers.erase(id);
    m_replaceable.erase(id);
}

void BannerQueue::cancelTimers()
{
    m_dismissTimers.clear();
    m_holdTimers.clear();
    m_replaceable.clear();
}

void BannerQueue::resumeTimers()
{
    // Times start again in full, not from where the drag stopped them. Leaving entries get none.
    for (const BannerEntry& e : visibleEntries())
        startTimers(e.message);
}

void BannerQueue::hide(int id)
{
    const auto& list = *m_entries;
    auto it = std::find_if(list.begin(), list.end(), [&](const BannerEntry& e) { return e.message.id == id; });
    // An unknown or already leaving id is ignored, so a late second call cannot publish another
    // change.
    if (it == list.end() || !it->visible)
        return;
    cancelTimersOf(id);
    std::vector<BannerEntry> next = list;
    next[std::size_t(it - list.begin())].visible = false;
    store(std::move(next));
    processQueue();
}

void BannerQueue::remove(int id)
{
    if (m_tearingDown)
        return;
    // Timers are not touched here: hide() is expected to have stopped them first.
    const auto& list = *m_entries;
    auto it = std::find_if(list.begin(), list.end(), [&](const BannerEntry& e) { return e.message.id == id; });
    if (it == list.end())
        return;
    std::vector<BannerEntry> next = list;
    next.erase(next.begin() + (it - list.begin()));
    store(std::move(next));
    processQueue();
}

void BannerQueue::dismiss(int id)
{
    // The drag must end before hide(), or processQueue() would return early. The timers resumed
    // for this banner are cancelled again by hide().
    if (m_draggingId == id) {
        m_draggingId.reset();
        resumeTimers();
    }
    std::erase_if(m_pending, [&](const BannerMessage& m) { return m.id == id; });
    hide(id);
}

void BannerQueue::setDragging(int id, bool dragging)
{
    if (dragging) {
        // Repeated reports from the same banner change nothing, and a different id takes over the
        // drag. The end is then accepted only from the current id.
        if (m_draggingId != id) {
            m_draggingId = id;
            cancelTimers();
        }
        return;
    }
    if (m_draggingId == id) {
        m_draggingId.reset();
        resumeTimers();
        processQueue();
    }
}

} // namespace vantor_ui
