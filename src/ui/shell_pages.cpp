#include "ui/shell_pages.h"

#include "l10n/l10n_labels.h"
#include "providers/shell_state.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"

namespace kolven::ui {

using providers::NavigationItem;
using providers::NavigationItemMode;
using providers::PageBuilder;

namespace {

NavigationItem shellEmptyPageItem(const vantor_ui::Glyph& glyph, l10n::PageLabel label, const char* path)
{
    NavigationItem item;
    item.glyph = &glyph;
    item.label = label;
    item.builder = PageBuilder([label, &glyph](QWidget* parent) -> QWidget* {
        return new EmptyPageFrame(l10n::pageLabel(label), glyph, parent);
    });
    item.path = QString::fromLatin1(path);
    item.modes = {NavigationItemMode::mobile, NavigationItemMode::desktop};
    return item;
}

} // namespace

std::vector<NavigationItem> shellNavigationItems()
{
    // Built once: the builders compare by identity, so a second list equals the first.
    static const std::vector<NavigationItem> items{
        shellEmptyPageItem(dashboardGlyph(), l10n::PageLabel::dashboard, "/dashboard"),
        shellEmptyPageItem(proxiesGlyph(), l10n::PageLabel::proxies, "/proxies"),
        shellEmptyPageItem(shopGlyph(), l10n::PageLabel::xboardShop, "/shop"),
        shellEmptyPageItem(accountGlyph(), l10n::PageLabel::xboardAccount, "/account"),
    };
    return items;
}

void installShellNavigationItems()
{
    providers::installNavigationItems(shellNavigationItems());
}

} // namespace kolven::ui
