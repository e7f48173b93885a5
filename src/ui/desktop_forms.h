#pragma once

#include "l10n/l10n_labels.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kolven::ui {

// The desktop forms that are open, oldest first, so that the navigation can tie a form to the
// page that opened it: a tap on a destination while the selected page's form is open closes the
// form instead of navigating. The list is replaced on every change. UI thread only.
class DesktopForms final : public QObject {
    Q_OBJECT
public:
    struct Entry {
        std::uint64_t id = 0;
        std::optional<l10n::PageLabel> pageLabel;
        // Whether the form's route is the current one of its navigator, and its dismissal.
        std::function<bool()> isCurrent;
        std::function<void()> dismiss;
        // Popped, its closing motion still playing: it stays listed but lets taps through.
        std::function<bool()> isClosing;
    };

    [[nodiscard]] static DesktopForms& instance();
    [[nodiscard]] const std::vector<Entry>& open() const { return m_open; }
    // Adds a form; its id is what remove takes.
    std::uint64_t add(std::optional<l10n::PageLabel> pageLabel, std::function<bool()> isCurrent,
                      std::function<void()> dismiss, std::function<bool()> isClosing = {});
    void remove(std::uint64_t id);
    // A listed form started its closing motion: readers of the list look again.
    void closingChanged();
    // The newest form of the page that is not already closing, if any.
    [[nodiscard]] std::optional<Entry> openFormOf(l10n::PageLabel page) const;
    // A destination tap while selected is shown: true when the newest form of that page that is
    // not already closing takes the tap (it is dismissed when it is the current route), so the
    // navigation stays put.
    bool takeDestinationTap(l10n::PageLabel selected);

signals:
    void changed();

private:
    DesktopForms() = default;
    std::vector<Entry> m_open;
    std::uint64_t m_next = 1;
};

} // namespace kolven::ui
