#pragma once

#include "models/core_results.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/lifetime_scope.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

namespace kolven::ui {
class ActivePolling;
}

namespace kolven::views::dashboard {

// One reading of the memory the application and the core hold.
struct MemorySnapshot {
    qint64 appBytes = 0;
    qint64 coreBytes = 0;
    std::optional<models::CoreMemoryStats> core;

    [[nodiscard]] qint64 total() const { return appBytes + coreBytes; }
    // The core's resident bytes not covered by its four reported parts; never below 0.
    [[nodiscard]] qint64 coreOther() const;
    [[nodiscard]] static MemorySnapshot resolve(std::optional<models::CoreMemoryStats> stats, qint64 appBytes);
    friend bool operator==(const MemorySnapshot&, const MemorySnapshot&) = default;
};

// The resident set of this process, 0 when the platform does not say.
[[nodiscard]] qint64 processResidentBytes();
// A part's share of a total as "12.5%"; "0%" for an empty total.
[[nodiscard]] QString memoryShareText(qint64 bytes, qint64 total);
// Whole percentages of the positive parts, for the bar's segments.
[[nodiscard]] std::vector<int> memorySegmentShares(const std::vector<qint64>& parts);
// Reads a snapshot; the core is asked only while connected. Fails when the core call fails.
[[nodiscard]] QCoro::Task<MemorySnapshot> readMemorySnapshot(reactive::ProviderContainer& container);
// The same, logging a failure and giving none.
[[nodiscard]] QCoro::Task<std::optional<MemorySnapshot>> readMemory(reactive::ProviderContainer& container);

// The total with a bar of the two shares; a tap opens the detail sheet.
class MemoryInfo final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    MemoryInfo(reactive::ProviderContainer& container, QWidget* parent = nullptr);
    ~MemoryInfo() override;
    [[nodiscard]] const MemorySnapshot& snapshot() const { return m_snapshot; }
    [[nodiscard]] QString totalText() const;
    [[nodiscard]] ui::ActivePolling* polling() const { return m_polling; }
    [[nodiscard]] bool sheetOpen() const { return m_sheetOpen; }
    void showDetail();
    // Shows a reading without polling (previews).
    void showSnapshot(const MemorySnapshot& snapshot);

private:
    class Summary;
    reactive::ProviderContainer& m_container;
    MemorySnapshot m_snapshot;
    Summary* m_summary;
    ui::ActivePolling* m_polling;
    bool m_sheetOpen = false;
};

// The detail page: the total, the application's memory and the core's parts, and a release action.
class MemoryDetailSheet final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    MemoryDetailSheet(reactive::ProviderContainer& container, MemorySnapshot snapshot, QWidget* parent = nullptr);
    ~MemoryDetailSheet() override;
    [[nodiscard]] const MemorySnapshot& snapshot() const { return m_snapshot; }
    [[nodiscard]] bool releasing() const { return m_releasing; }
    // The "Release memory" action: one release at a time, at least 500 ms busy.
    void handleRelease();
    QSize sizeHint() const override;

signals:
    // A release started or ended: the bar's action shows its busy state meanwhile.
    void releasingChanged(bool releasing);

private:
    class Body;
    void setSnapshot(MemorySnapshot snapshot);
    reactive::ProviderContainer& m_container;
    MemorySnapshot m_snapshot;
    Body* m_body;
    ui::ActivePolling* m_polling;
    bool m_releasing = false;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::views::dashboard
