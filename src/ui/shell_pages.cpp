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

NavigationItem shellPageItem(const vantor_ui::Glyph& glyph, l10n::PageLabel label, const char* path,
                             std::vector<NavigationItemMode> modes = {NavigationItemMode::mobile, NavigationItemMode::desktop})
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
    item.path = QString::fromLatin1(path);
    item.modes = std::move(modes);
    return item;
}

} // namespace

void setShellPageContent(l10n::PageLabel label, std::function<QWidget*(QWidget* parent)> build)
{
    shellPageBuilders()[label] = PageBuilder(std::move(build));
}

std::vector<NavigationItem> shellNavigationItems()
{
    return {
        shellPageItem(dashboardGlyph(), l10n::PageLabel::dashboard, "/dashboard"),
        shellPageItem(proxiesGlyph(), l10n::PageLabel::proxies, "/proxies"),
        // The mobile bar keeps its four captions whole.
        shellPageItem(profilesGlyph(), l10n::PageLabel::profiles, "/profiles", {NavigationItemMode::desktop}),
        shellPageItem(shopGlyph(), l10n::PageLabel::xboardShop, "/shop"),
        shellPageItem(accountGlyph(), l10n::PageLabel::xboardAccount, "/account"),
    };
}

void installShellNavigationItems()
{
    providers::installNavigationItems(shellNavigationItems());
}

} // namespace kolven::ui
