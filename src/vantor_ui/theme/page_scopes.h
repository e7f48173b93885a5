#pragma once

#include "vantor_ui/runtime/scope.h"

#include <QMarginsF>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>

namespace vantor_ui {

// The kind of sheet a page sits in.
enum class SheetType { page, bottomSheet, formSheet, sideSheet };

// Published by a sheet around its pages; a nested paged sheet also offers to pop its own page.
struct SheetScopeData {
    SheetType type = SheetType::page;
    std::function<void(std::any)> popPage;
    // Steps back one page of a nested paged sheet, or closes it on its first page.
    std::function<void()> stepBack;
    bool operator==(const SheetScopeData& o) const
    {
        return type == o.type && !popPage == !o.popPage && !stepBack == !o.stepBack;
    }
};

class SheetProvider final {
public:
    using ScopeType = Scope<SheetScopeData>;
    static ScopeType* install(QWidget* host, SheetScopeData data);
    [[nodiscard]] static std::optional<SheetScopeData> of(QWidget* context, bool listen = true);
};

// Insets published by page frames and the floating navigation bar; none when absent.
struct TopInsetTag {};
struct FloatingBarTag {};
struct BottomInsetTag {};
using TopInsetScope = Scope<double, TopInsetTag>;
using FloatingBarScope = Scope<double, FloatingBarTag>;
using BottomInsetScope = Scope<double, BottomInsetTag>;

// Marks the dragged proxy of a reorder and its progress, from which rows take their radius.
struct ProxyDecoration {
    bool isProxy = false;
    double progress = 0.0;
    bool operator==(const ProxyDecoration&) const = default;
};
using ProxyDecoratorProvider = Scope<ProxyDecoration>;

// The kit's scroll behaviour: the scrollbar insets of every scrollable below.
struct BaseScrollBehavior {
    QMarginsF scrollbarInsets;
    bool operator==(const BaseScrollBehavior&) const = default;
};
using ScrollBehaviorScope = Scope<BaseScrollBehavior>;

// The texts the kit shows itself; the application supplies them in its language.
class UiLocalizations {
public:
    virtual ~UiLocalizations() = default;
    [[nodiscard]] virtual QString back() const { return QStringLiteral("Back"); }
    [[nodiscard]] virtual QString cancel() const { return QStringLiteral("Cancel"); }
    [[nodiscard]] virtual QString clearSearch() const { return QStringLiteral("Clear search"); }
    [[nodiscard]] virtual QString close() const { return QStringLiteral("Close"); }
    [[nodiscard]] virtual QString dialog() const { return QStringLiteral("Dialog"); }
    [[nodiscard]] virtual QString hidePassword() const { return QStringLiteral("Hide password"); }
    [[nodiscard]] virtual QString more() const { return QStringLiteral("More"); }
    [[nodiscard]] virtual QString noSearchResults() const { return QStringLiteral("No search results"); }
    [[nodiscard]] virtual QString reset() const { return QStringLiteral("Reset"); }
    [[nodiscard]] virtual QString search() const { return QStringLiteral("Search"); }
    [[nodiscard]] virtual QString select() const { return QStringLiteral("Select"); }
    [[nodiscard]] virtual QString showLess() const { return QStringLiteral("Collapse"); }
    [[nodiscard]] virtual QString showMore() const { return QStringLiteral("Expand"); }
    [[nodiscard]] virtual QString showPassword() const { return QStringLiteral("Show password"); }
    [[nodiscard]] virtual QString sort() const { return QStringLiteral("Sort"); }
    [[nodiscard]] virtual QString submit() const { return QStringLiteral("Submit"); }

    using Ref = std::shared_ptr<const UiLocalizations>;
    using ScopeType = Scope<Ref, UiLocalizations>;
    static ScopeType* install(QWidget* host, Ref labels);
    // The labels above the context; else the process-wide ones; else English (with a warning).
    [[nodiscard]] static Ref of(QWidget* context);
    // Labels for widgets built before they are placed under a scope (dialogs, tooltips).
    static void setFallback(Ref labels);
};

} // namespace vantor_ui
