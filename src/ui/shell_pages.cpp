#include "ui/shell_pages.h"

#include "l10n/l10n_labels.h"
#include "providers/shell_state.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"

#include <map>

namespace kolven::ui {

using providers::NavigationItem;
using providers::NavigationItemMode;
using providers::PageBuilder;

namespace {

// One builder per label, kept so that item lists built twice compare equal.
std::map<l10n::PageLabel, PageBuilder>& shellPageBuilders()
{
    static std::map<l10n::PageLabel, PageBuilder> builders;
    return builders;
}

// The screens given by the application, apart from the empty frames made for the rest.
std::map<l10n::PageLabel, PageBuilder>& givenPageContent()
{
    static std::map<l10n::PageLabel, PageBuilder> given;
    return given;
}

NavigationItem shellPageItem(const vantor_ui::Glyph& glyph, l10n::PageLabel label)
{
    NavigationItem item;
    item.glyph = &glyph;
    item.label = label;
    auto& builder = shellPageBuilders()[label];
    if (!builder) {
        builder = PageBuilder([label, &glyph](QWidget* parent) -> QWidget* {
            return new EmptyPageFrame(l10n::pageLabel(label), glyph, parent);
        });
    }
    item.builder = builder;
    item.modes = {NavigationItemMode::mobile, NavigationItemMode::desktop};
    return item;
}

} // namespace

void setShellPageContent(l10n::PageLabel label, std::function<QWidget*(QWidget* parent)> build)
{
    shellPageBuilders()[label] = PageBuilder(std::move(build));
    givenPageContent()[label] = shellPageBuilders()[label];
}

std::function<QWidget*(QWidget* parent)> shellPageContent(l10n::PageLabel label)
{
    const auto it = givenPageContent().find(label);
    if (it == givenPageContent().end() || !it->second)
        return {};
    return [builder = it->second](QWidget* parent) { return builder(parent); };
}

std::vector<NavigationItem> shellNavigationItems()
{
    // The panel's four destinations; the profiles screen opens from the system settings.
    return {
        shellPageItem(dashboardGlyph(), l10n::PageLabel::dashboard),
        shellPageItem(proxiesGlyph(), l10n::PageLabel::proxies),
        shellPageItem(shopGlyph(), l10n::PageLabel::xboardShop),
        shellPageItem(accountGlyph(), l10n::PageLabel::xboardAccount),
    };
}

void installShellNavigationItems()
{
    providers::installNavigationItems(shellNavigationItems());
}

} // namespace kolven::ui
