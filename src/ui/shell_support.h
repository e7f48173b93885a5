#pragma once

#include "l10n/l10n_labels.h"

#include <QObject>
#include <QWidget>

#include <functional>

namespace kolven::reactive {
class ProviderContainer;
} // namespace kolven::reactive

namespace kolven::ui {

// The sidebar's "Contact support" entry. Live support lives with the panel screens, above the
// shell, so they install how it opens; the home offers the entry only while one is installed.
// UI thread only.
struct ShellSupportEntry {
    // Whether the entry is offered now: a signed-in account whose panel names a support desk.
    std::function<bool(reactive::ProviderContainer&)> offered;
    // Opens support from the page shown now, so that its side form stands on that page.
    std::function<void(reactive::ProviderContainer&, QWidget* page)> open;
    // Whether a support form of the current account stands open on that page.
    std::function<bool(reactive::ProviderContainer&, l10n::PageLabel)> openOn;
    // Calls `changed` whenever any of the three may answer differently, for as long as the
    // returned object lives (the home owns it).
    std::function<QObject*(reactive::ProviderContainer&, std::function<void()> changed)> watch;

    [[nodiscard]] bool installed() const { return offered && open && openOn && watch; }
};

// Installs the entry (an empty one takes it away); homes built afterwards show it.
void setShellSupportEntry(ShellSupportEntry entry);
[[nodiscard]] const ShellSupportEntry& shellSupportEntry();

} // namespace kolven::ui
