#include "ui/desktop_forms.h"

#include <algorithm>

namespace kolven::ui {

DesktopForms& DesktopForms::instance()
{
    static DesktopForms* forms = new DesktopForms; // lives as long as the process: forms close late
    return *forms;
}

std::uint64_t DesktopForms::add(std::optional<l10n::PageLabel> pageLabel, std::function<bool()> isCurrent,
                                std::function<void()> dismiss, std::function<bool()> isClosing)
{
    const std::uint64_t id = m_next++;
    std::vector<Entry> next = m_open;
    next.push_back({id, pageLabel, std::move(isCurrent), std::move(dismiss), std::move(isClosing)});
    m_open = std::move(next);
    emit changed();
    return id;
}

void DesktopForms::remove(std::uint64_t id)
{
    std::vector<Entry> next;
    for (const auto& entry : m_open)
        if (entry.id != id)
            next.push_back(entry);
    if (next.size() == m_open.size())
        return;
    m_open = std::move(next);
    emit changed();
}

void DesktopForms::closingChanged()
{
    emit changed();
}

std::optional<DesktopForms::Entry> DesktopForms::openFormOf(l10n::PageLabel page) const
{
    // A form already on its way out was closed by the user: the next tap is theirs to navigate.
    const auto it = std::find_if(m_open.rbegin(), m_open.rend(), [page](const Entry& e) {
        return e.pageLabel == page && !(e.isClosing && e.isClosing());
    });
    if (it == m_open.rend())
        return std::nullopt;
    return *it;
}

bool DesktopForms::takeDestinationTap(l10n::PageLabel selected)
{
    // A copy: dismissing may change the list.
    const std::optional<Entry> entry = openFormOf(selected);
    if (!entry)
        return false;
    if (entry->isCurrent && entry->isCurrent() && entry->dismiss)
        entry->dismiss();
    return true;
}

} // namespace kolven::ui
