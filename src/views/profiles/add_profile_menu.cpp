/*
 * Builds the add menu and carries each choice to the profiles action. The QR code and file entries
 * call the action directly, while the link entry first shows a form and then hands over its
 * entries, one by one call or several as a batch. The custom entry creates its profile first and
 * then opens an editor on the new id. The callbacks keep a plain pointer to the container, which
 * must therefore outlive the menu and the tasks it starts; the widget is held weakly.
 */
#include "views/profiles/add_profile_menu.h"

#include "l10n/app_localizations.h"
#include "providers/profile_action.h"
#include "providers/stored_lists.h"
#include "views/dashboard/dashboard_openers.h"
#include "views/profiles/profile_texts.h"
#include "views/profiles/profiles_glyphs.h"
#include "views/proxies/proxy_selection.h"

#include <QPointer>
#include <QWidget>

namespace kolven::views::profiles {

namespace {

QSet<QString> knownUrls(reactive::ProviderContainer& container)
{
    QSet<QString> urls;
    // Profiles without a link are skipped, so an empty string is not counted as known; two
    // profiles with the same link give one entry.
    for (const auto& p : container.read(providers::profilesProvider))
        if (!p.url.isEmpty())
            urls.insert(p.url);
    return urls;
}

} // namespace

ui::NamedUrlForm::Args importFromLinkArgs(const QSet<QString>& knownUrls)
{
    const auto t = l10n::currentAppLocalizations();
    ui::NamedUrlForm::Args args;
    args.title = t.importFromLink();
    args.urlLabel = t.link();
    args.batchTip = t.batchLinkInputTip();
    // Fetches the texts at each check instead of capturing t, so a message follows the language in
    // use at that moment.
    args.urlValidator = [](const QString& text) { return validateProfileLink(l10n::currentAppLocalizations(), text); };
    args.existingUrls = knownUrls;
    args.withAgeSecretKey = true;
    return args;
}

QCoro::Task<void> addProfilesFromText(reactive::ProviderContainer& container, QString text)
{
    // Known links are passed in so that the parser can take them into account. When it returns no
    // link, the task ends without calling the action.
    const QStringList links = profileLinksOf(text, knownUrls(container));
    const auto action = container.read(providers::profilesActionProvider.notifier());
    if (links.size() == 1)
        co_await action->addProfileFromLink(links.front());
    else if (links.size() > 1)
        co_await action->addProfilesFromLinks(links);
}

QCoro::Task<void> addProfilesFromEntries(reactive::ProviderContainer& container, std::vector<ui::NamedUrl> entries)
{
    const auto action = container.read(providers::profilesActionProvider.notifier());
    if (entries.size() == 1) {
        const ui::NamedUrl& entry = entries.front();
        co_await action->addProfileFromLink(entry.url, entry.label, entry.ageSecretKey);
    } else if (entries.size() > 1) {
        // The batch call takes links alone, so labels and age keys are used only for a single
        // entry. Three entries become a list of three links in the same order.
        QStringList links;
        for (const ui::NamedUrl& entry : entries)
            links.push_back(entry.url);
        co_await action->addProfilesFromLinks(links);
    }
}

QCoro::Task<void> importFromLink(QWidget* context, reactive::ProviderContainer& container)
{
    // The known links are a snapshot taken as the form opens. A form closed without a result adds
    // nothing.
    auto entries = co_await ui::showNamedUrlsForm(context, importFromLinkArgs(knownUrls(container)));
    if (!entries)
        co_return;
    co_await addProfilesFromEntries(container, std::move(*entries));
}

std::vector<vantor_ui::PopupMenuItemRef> addProfileMenuItems(reactive::ProviderContainer& container, QWidget* context)
{
    using vantor_ui::PopupMenuItem;
    const auto t = l10n::currentAppLocalizations();
    auto* c = &container;
    // The menu callbacks can run after the widget is destroyed, hence the weak pointer.
    QPointer<QWidget> anchor(context);
    std::vector<vantor_ui::PopupMenuItemRef> items;
    items.push_back(PopupMenuItem::make({.label = t.qrcode(), .glyph = &qrCodeGlyph(), .onPressed = [c] {
        proxies::runProxiesTask(c->read(providers::profilesActionProvider.notifier())->addProfileFormQrCode(),
                                QStringLiteral("addProfileFormQrCode"));
    }}));
    items.push_back(PopupMenuItem::make({.label = t.file(), .glyph = &fileUploadGlyph(), .onPressed = [c] {
        proxies::runProxiesTask(c->read(providers::profilesActionProvider.notifier())->addProfileFormFile(),
                                QStringLiteral("addProfileFormFile"));
    }}));
    items.push_back(PopupMenuItem::make({.label = t.link(), .glyph = &cloudDownloadGlyph(), .onPressed = [c, anchor] {
        proxies::runProxiesTask(importFromLink(anchor, *c), QStringLiteral("importFromLink"));
    }}));
    // A custom profile is made to be edited: without its editor there is nothing to add.
    if (dashboard::dashboardOpeners().customProfileSheet) {
        items.push_back(PopupMenuItem::make({.label = t.customProfile(), .glyph = &gridPlusGlyph(), .onPressed = [c, anchor] {
            // The profile is created before any editor opens, because the openers identify it by
            // id. The openers are looked up again on press, and the page wins over the sheet when
            // both are set.
            const qint64 id = c->read(providers::profilesActionProvider.notifier())->addCustomProfile(
                l10n::currentAppLocalizations().unnamed());
            // Pushed as a new profile: leaving it untouched deletes it again.
            if (anchor && dashboard::dashboardOpeners().customProfilePage)
                dashboard::dashboardOpeners().customProfilePage(anchor, id, true);
            else if (anchor && dashboard::dashboardOpeners().customProfileSheet)
                dashboard::dashboardOpeners().customProfileSheet(anchor, id);
        }, .section = vantor_ui::PopupMenuSection{}}));
    }
    return items;
}

// The anchor must not be null. The menu point is its bottom right corner in its own coordinates:
// (40, 30) for a widget of 40 by 30.
void openAddProfileMenu(reactive::ProviderContainer& container, QWidget* anchor)
{
    (void)vantor_ui::showPopupMenuAt(anchor, QPointF(anchor->width(), anchor->height()),
                                     addProfileMenuItems(container, anchor));
}

} // namespace kolven::views::profiles
