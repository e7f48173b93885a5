#pragma once

#include "l10n/l10n_labels.h"
#include "models/view_states.h"
#include "providers/state_tags.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

// Named by identity only: the state keeps which glyph, the kit paints it.
namespace vantor_ui {
class Glyph;
}

namespace kolven::providers {

// The layouts a navigation item is offered in.
enum class NavigationItemMode { mobile, desktop };
[[nodiscard]] QString toString(NavigationItemMode mode);

// Builds the page of a navigation item under parent. Copies share one function and compare
// by its identity, so an item list rebuilt with the same builders is equal.
class PageBuilder final {
public:
    PageBuilder() = default;
    explicit PageBuilder(std::function<QWidget*(QWidget* parent)> build)
        : m_build(std::make_shared<const std::function<QWidget*(QWidget*)>>(std::move(build)))
    {
    }
    [[nodiscard]] explicit operator bool() const { return m_build && *m_build; }
    QWidget* operator()(QWidget* parent) const { return (*m_build)(parent); }
    friend bool operator==(const PageBuilder& a, const PageBuilder& b) { return a.m_build == b.m_build; }

private:
    std::shared_ptr<const std::function<QWidget*(QWidget*)>> m_build;
};

// One page the navigation offers; the glyph is a constant compared by identity.
struct NavigationItem {
    const vantor_ui::Glyph* glyph = nullptr;
    l10n::PageLabel label = l10n::PageLabel::dashboard;
    PageBuilder builder;
    std::optional<QString> path;
    std::vector<NavigationItemMode> modes;
    bool operator==(const NavigationItem&) const = default;
};

struct NavigationItemsState {
    std::vector<NavigationItem> value;
    bool operator==(const NavigationItemsState&) const = default;
};

// What the navigation shows. currentIndex is derived: the index of the last item labelled with
// the shown page, 0 when no item is.
struct NavigationState {
    NavigationState(l10n::PageLabel pageLabel, std::vector<NavigationItem> navigationItems, ViewMode viewMode,
                    std::optional<QString> locale);

    l10n::PageLabel pageLabel;
    std::vector<NavigationItem> navigationItems;
    ViewMode viewMode;
    std::optional<QString> locale;
    int currentIndex = 0;

    bool operator==(const NavigationState&) const = default;
};

} // namespace kolven::providers
