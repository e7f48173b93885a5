#pragma once

#include "platform/runtime/scheduler.h"
#include "vantor_ui/surfaces/switchers.h"

#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

class ArrivalHold;

enum class NullStatusSlot { loading, empty, noResults, content };
[[nodiscard]] QString nullStatusSlotName(NullStatusSlot slot); // "_NullStatusSlot.loading"

// What list screens put in place of their content: the loading view while fetching (after
// 400 ms), the empty state, the no-results state of a search, or the content, cross-faded
// (in over 300 ms growing from 92 %, out over 150 ms). Once loaded it stays loaded. It holds
// the page's arrival until the data is there. UI thread only.
class NullStatusSwitcher final : public KitWidget {
    Q_OBJECT
public:
    struct State {
        bool loading = false;
        bool isEmpty = false;
        bool isFiltered = false;
    };
    using Factory = std::function<QWidget*()>;

    NullStatusSwitcher(State state, Factory loadingStatus, Factory emptyStatus, QWidget* content,
                       bool holdArrival = true, QWidget* parent = nullptr);
    ~NullStatusSwitcher() override;

    void setState(State state);
    [[nodiscard]] bool loaded() const { return m_loaded; }
    // None while the area is still blank.
    [[nodiscard]] std::optional<NullStatusSlot> slot() const { return m_slot; }
    [[nodiscard]] AnimatedSwitcher* switcher() const { return m_switcher; }
    [[nodiscard]] bool holdingArrival() const;
    [[nodiscard]] QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    class Switcher;
    void rebuild();
    State m_state;
    Factory m_loadingStatus;
    Factory m_emptyStatus;
    QWidget* m_content;
    bool m_holdArrival;
    bool m_loaded;
    bool m_showsLoadingStatus;
    kolven::runtime::Timer m_timer;
    std::optional<NullStatusSlot> m_slot;
    AnimatedSwitcher* m_switcher = nullptr;
    std::unique_ptr<ArrivalHold> m_hold;
};

} // namespace vantor_ui
