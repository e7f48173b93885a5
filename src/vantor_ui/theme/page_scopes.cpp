/*
 * Publishes sheet data and the kit's own texts to widget subtrees through scopes. Label lookup
 * ends in a built-in English set, so UiLocalizations::of never returns null.
 */
#include "vantor_ui/theme/page_scopes.h"

#include "vantor_ui/runtime/scope_install.h"

#include <QDebug>

namespace vantor_ui {

SheetProvider::ScopeType* SheetProvider::install(QWidget* host, SheetScopeData data)
{
    return installScope<ScopeType>(host, std::move(data));
}

std::optional<SheetScopeData> SheetProvider::of(QWidget* context, bool listen)
{
    return ScopeType::maybeOf(context, listen);
}

UiLocalizations::ScopeType* UiLocalizations::install(QWidget* host, Ref labels)
{
    return installScope<ScopeType>(host, std::move(labels));
}

namespace {
UiLocalizations::Ref& uiLocalizationsFallback()
{
    // Starts null and is built on first use, so setFallback works at any point of start-up.
    static UiLocalizations::Ref fallback;
    return fallback;
}
} // namespace

void UiLocalizations::setFallback(Ref labels)
{
    uiLocalizationsFallback() = std::move(labels);
}

UiLocalizations::Ref UiLocalizations::of(QWidget* context)
{
    // A scope may hold a null Ref; it is then passed over as if absent.
    if (auto labels = ScopeType::maybeOf(context); labels && *labels)
        return *labels;
    if (const Ref& fallback = uiLocalizationsFallback())
        return fallback;
    qWarning() << "UiLocalizations.of without a localisation scope";
    // One shared instance, though the warning repeats on each such call.
    static const Ref english = std::make_shared<const UiLocalizations>();
    return english;
}

} // namespace vantor_ui
