#pragma once

#include "platform/runtime/scheduler.h"
#include "vantor_ui/color/color_scheme.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vantor_ui {

enum class BannerLevel { info, success, warning, error };
[[nodiscard]] QString bannerLevelName(BannerLevel level); // "BannerLevel.info"
// The banner fill; none for info (the surface level's colour stands in).
[[nodiscard]] std::optional<Color> bannerFillOf(BannerLevel level, const ColorScheme& scheme);
[[nodiscard]] Color bannerContentOf(BannerLevel level, const ColorScheme& scheme);

// One request to show a banner.
struct BannerMessage {
    int id = 0;
    QString text;
    BannerLevel level = BannerLevel::info;
    std::function<void()> onTap;

    // The level's display time, at least 6 s with a tap action.
    [[nodiscard]] kolven::runtime::Millis duration() const;
    // Same text at the same level; the action is not compared.
    [[nodiscard]] bool repeats(const BannerMessage& other) const { return text == other.text && level == other.level; }
};

// A banner on screen; visible turns false when it starts leaving.
struct BannerEntry {
    BannerMessage message;
    bool visible = true;
};

// Where the banners go in a layer of a width: at least 8 from the top, 8 free on each side,
// never wider than 556.
struct BannerPlacement {
    double top;
    double width;
    double left;
};
[[nodiscard]] BannerPlacement bannerPlacement(double maxWidth, double topPadding, double topOffset);

// The queue and timing of the banner host: which banners are shown, for how long, in which order
// and what happens when more arrive than fit (up to 3 stacked, else one at a time; at most 8
// waiting; errors first; a shown banner with an action is never pushed out). Timers run on the
// scheduler; a drag of any banner stops them all. UI thread only.
class BannerQueue final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPending = 8;
    static constexpr kolven::runtime::Millis kHold{3150};

    explicit BannerQueue(bool stacked = false, QObject* parent = nullptr);
    ~BannerQueue() override;

    void setStacked(bool stacked) { m_stacked = stacked; }
    [[nodiscard]] bool stacked() const { return m_stacked; }

    // Queues a banner; an empty text is ignored.
    void show(const QString& text, BannerLevel level = BannerLevel::info, std::function<void()> onTap = {});

    // Newest first, leaving entries included. A new list on every change.
    [[nodiscard]] const std::shared_ptr<const std::vector<BannerEntry>>& entries() const { return m_entries; }
    [[nodiscard]] std::vector<BannerEntry> visibleEntries() const;
    [[nodiscard]] const std::deque<BannerMessage>& pending() const { return m_pending; }
    [[nodiscard]] bool isReplaceable(int id) const { return m_replaceable.count(id) != 0; }
    [[nodiscard]] bool hasTimers(int id) const { return m_dismissTimers.count(id) || m_holdTimers.count(id); }
    [[nodiscard]] std::optional<int> draggingId() const { return m_draggingId; }
    [[nodiscard]] int nextId() const { return m_nextId; }

    // Reports of the banners.
    void hide(int id);
    // The exit has finished.
    void remove(int id);
    // Dragged away, or tapped while it has an action.
    void dismiss(int id);
    void setDragging(int id, bool dragging);

signals:
    void entriesChanged();

private:
    bool merge(const BannerMessage& message);
    void trimBuffer();
    void processQueue();
    void startTimers(const BannerMessage& message);
    void cancelTimersOf(int id);
    void cancelTimers();
    void resumeTimers();
    void store(std::vector<BannerEntry> entries);

    bool m_stacked;
    std::shared_ptr<const std::vector<BannerEntry>> m_entries;
    std::deque<BannerMessage> m_pending;
    std::map<int, std::unique_ptr<kolven::runtime::Timer>> m_dismissTimers;
    std::map<int, std::unique_ptr<kolven::runtime::Timer>> m_holdTimers;
    std::set<int> m_replaceable;
    int m_nextId = 0;
    std::optional<int> m_draggingId;
    bool m_tearingDown = false; // a removal while the queue goes changes nothing
};

} // namespace vantor_ui
