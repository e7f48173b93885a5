/*
 * Shows one profile as a card and runs the actions of its secondary-click menu. The constructor
 * sets up the provider listeners and calls rebuild, which discards the whole card and builds it
 * anew from the members. The profile and the current id are set only at construction, so a changed
 * profile or selection needs a new ProfileItem. A menu starts as plain data in profileMenuEntries,
 * gets labels, glyphs and handlers in menuItems, and is shown by openMenu. The slower actions run
 * as coroutines on a copy of the profile; export and delete also tie their waits to m_scope.
 */
#include "views/profiles/profile_item.h"

#include "l10n/app_localizations.h"
#include "l10n/shown_count.h"
#include "manager/app_path.h"
#include "providers/busy_state.h"
#include "providers/global_state.h"
#include "providers/profile_action.h"
#include "providers/state_tags.h"
#include "providers/stored_lists.h"
#include "ui/dialogs.h"
#include "ui/display_pieces.h"
#include "ui/picker.h"
#include "ui/shell_glyphs.h"
#include "util/format.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/theme/app_text_style.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_openers.h"
#include "views/dashboard/profile_preview_page.h"
#include "views/profiles/edit_profile_view.h"
#include "views/profiles/extend_view.h"
#include "views/profiles/profile_rename.h"
#include "views/profiles/profile_texts.h"
#include "views/profiles/profiles_glyphs.h"
#include "views/proxies/proxies_glyphs.h"
#include "views/proxies/proxy_selection.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace kolven::views::profiles {

using models::Profile;
using models::ProfileType;

// Gives only the structure; menuItems walks it in the same order, so a change of order here moves
// the entry on screen. An action added to the enum needs a case in the switch there as well.
std::vector<ProfileMenuEntry> profileMenuEntries(ProfileType type)
{
    using A = ProfileMenuAction;
    if (type == ProfileType::custom)
        return {{A::edit, {}}, {A::rename, {}}, {A::runtimeConfig, {}}, {A::del, {}}};
    std::vector<ProfileMenuEntry> out{{A::edit, {}}, {A::extend, {}}};
    if (type == ProfileType::url) {
        out.push_back({A::sync, {}});
        out.push_back({A::more, {{A::runtimeConfig, {}}, {A::copyLink, {}}, {A::qrcode, {}}, {A::exportFile, {}}}});
    } else {
        // File profiles land here: they have no link, so Sync, Copy link and QR code are left out.
        out.push_back({A::more, {{A::runtimeConfig, {}}, {A::exportFile, {}}}});
    }
    out.push_back({A::del, {}});
    return out;
}

// The 4 is the column spacing and the 20 the card padding (10 above, 10 below) that rebuild sets,
// so the numbers must change together. With a headline line of 22 and a footnote line of 16 the
// height is 22 + 4 + 16 + 20 = 62.
double profileItemHeight(QWidget* context)
{
    const auto headline = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::headline, context);
    const auto footnote = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, context);
    return dashboard::lineHeightOf(context, headline) + 4 + dashboard::lineHeightOf(context, footnote) + 20;
}

ProfileItem::ProfileItem(reactive::ProviderContainer& container, Profile profile, std::optional<qint64> currentId,
                         std::function<void(qint64)> onSelect, QWidget* parent)
    : KitWidget(parent), m_container(container), m_profile(std::move(profile)), m_currentId(currentId),
      m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("profile-card"));
    setAccessibleName(m_profile.realLabel());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Read once up front so that the first rebuild already shows the right state. The listener
    // then rebuilds only on a real change, since each rebuild replaces every widget of the card.
    m_busy = container.read(providers::isUpdatingProvider(m_profile.updatingKey()));
    container.listen(this, providers::isUpdatingProvider(m_profile.updatingKey()), [this](bool busy) {
        if (busy == m_busy)
            return;
        m_busy = busy;
        rebuild();
    });
    // Only custom profiles show a group count, so the others don't subscribe to it. While the
    // provider holds no value, next is empty and the card shows no count.
    if (m_profile.type == ProfileType::custom) {
        container.listen(this, providers::profileGroupsCountProvider(m_profile.id),
                         [this](const reactive::AsyncValue<std::int64_t>& count) {
                             const auto* n = count.valueOrNull();
                             const std::optional<std::int64_t> next = n ? std::optional<std::int64_t>(*n) : std::nullopt;
                             if (next == m_groupsCount)
                                 return;
                             m_groupsCount = next;
                             rebuild();
                         }, true);
    }
    // Needed for every type: the listeners rebuild only on a change, and a card without one would
    // otherwise stay empty.
    rebuild();
}

QString ProfileItem::titleText() const
{
    return m_profile.realLabel();
}

QString ProfileItem::subtitleText() const
{
    return profileSubtitle(m_profile, l10n::currentAppLocalizations());
}

// Must run after the constructor has set the layout, because the last line casts layout() to the
// QVBoxLayout made there. Nothing is updated in place: busy state, group count and selection are
// all read again from the members.
void ProfileItem::rebuild()
{
    // m_card is null on the first call, and deleting null does nothing. Later calls destroy the
    // old card with its children, and Qt takes a destroyed widget out of the layout.
    delete m_card;
    const auto t = l10n::currentAppLocalizations();
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* title = new QWidget;
    auto* column = new QVBoxLayout(title);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    ui::ChipTitle::Args chip;
    chip.title = titleText();
    chip.expiry = profileExpiry(m_profile);
    column->addWidget(new ui::ChipTitle(chip));
    auto* subtitle = new vantor_ui::TextLabel(subtitleText());
    subtitle->setRole(vantor_ui::AppTextStyle::footnote);
    subtitle->setColorRole([](const vantor_ui::ColorScheme& s) { return vantor_ui::ColorExtension::opacity60(s.onSurface); });
    subtitle->setObjectName(QStringLiteral("profile-subtitle"));
    column->addWidget(subtitle);
    row->addWidget(title, 1);

    // The old trailing widget went with the old card, so the pointer is cleared before a branch
    // may set it. It stays null for a custom profile whose count isn't known yet.
    m_trailing = nullptr;
    if (m_profile.type == ProfileType::custom) {
        // Tests whether a count is present, not its value: a count of 0 still gets a chip.
        if (m_groupsCount) {
            const QString text = l10n::compactCount(*m_groupsCount).text;
            const auto sch = scheme();
            auto* groups = new vantor_ui::TonalChip(text, vantor_ui::ColorExtension::opacity15(sch.primary), sch.primary);
            vantor_ui::Tooltip::attach(groups, t.proxyGroupsCount(*m_groupsCount, text));
            groups->setObjectName(QStringLiteral("profile-groups-count"));
            m_trailing = groups;
        }
    } else if (m_busy) {
        // Takes the place of the update time while the profile updates. A custom profile never
        // reaches this branch, though its menu is withheld while busy all the same.
        m_trailing = new vantor_ui::ActivityIndicator(24.0);
        m_trailing->setObjectName(QStringLiteral("profile-updating"));
    } else {
        auto* when = new ui::LastUpdateTimeText(m_profile.lastUpdateDate, true);
        when->setObjectName(QStringLiteral("profile-last-update"));
        m_trailing = when;
    }
    if (m_trailing)
        row->addWidget(m_trailing, 0, Qt::AlignVCenter | Qt::AlignRight);
    // An empty current id equals no profile id, so without a current profile no card carries the
    // badge.
    if (isSelected()) {
        auto* badge = new vantor_ui::SelectionBadge(24, vantor_ui::Glyphs::check(), false);
        badge->setObjectName(QStringLiteral("profile-selected"));
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }

    vantor_ui::Card::Options options;
    options.selected = isSelected();
    options.radius = 24;
    // 10 above and below: the fixed card height holds the two lines and this padding.
    options.padding = QMarginsF(16, 10, 16, 10);
    // The handler gets its own copy of the id. A press only reports it through m_onSelect, which
    // may be empty; the card doesn't mark itself as selected.
    const qint64 id = m_profile.id;
    options.onPressed = [this, id] {
        if (m_onSelect)
            m_onSelect(id);
    };
    m_card = new vantor_ui::Card(options, content, this);
    m_card->setAccessibleName(titleText());
    static_cast<QVBoxLayout*>(layout())->addWidget(m_card);
}

// Built afresh on each call, so the labels follow the current language and the entries the current
// busy state. An empty result is how openMenu learns that there is nothing to show.
std::vector<vantor_ui::PopupMenuItemRef> ProfileItem::menuItems()
{
    if (m_busy)
        return {};
    using vantor_ui::PopupMenuItem;
    using A = ProfileMenuAction;
    const auto t = l10n::currentAppLocalizations();
    // A menu can still be open when its card is destroyed. The handlers hold a QPointer, which
    // turns null then, so a late click does nothing instead of calling into a dead card.
    QPointer<ProfileItem> self(this);
    auto run = [self](void (ProfileItem::*fn)()) {
        return [self, fn] {
            if (self)
                (self->*fn)();
        };
    };
    const bool customEditor = bool(dashboard::dashboardOpeners().customProfileSheet);
    // Declared before it is assigned so that the lambda can call itself for the More submenu. It
    // captures locals by reference, which holds because it is used only within this call; the
    // handlers that outlive the call capture self and fn by value.
    std::function<std::vector<vantor_ui::PopupMenuItemRef>(const std::vector<ProfileMenuEntry>&)> build;
    build = [&](const std::vector<ProfileMenuEntry>& entries) {
        std::vector<vantor_ui::PopupMenuItemRef> out;
        for (const ProfileMenuEntry& e : entries) {
            PopupMenuItem item;
            switch (e.action) {
            // The continue skips the rest of the loop's turn, including the push_back below, so no
            // blank item is added.
            case A::edit:
                // A custom profile's editor is a screen of its own; without it there is no Edit.
                if (m_profile.type == ProfileType::custom && !customEditor)
                    continue;
                item = {.label = t.edit(), .glyph = &proxies::pencilGlyph(), .onPressed = run(&ProfileItem::edit)};
                break;
            case A::rename: item = {.label = t.rename(), .onPressed = run(&ProfileItem::rename)}; break;
            case A::runtimeConfig:
                item = {.label = t.runtimeConfig(), .glyph = &proxies::eyeGlyph(), .onPressed = run(&ProfileItem::previewConfig)};
                break;
            case A::extend:
                item = {.label = t.extend(), .glyph = &puzzleGlyph(), .onPressed = run(&ProfileItem::extend)};
                break;
            case A::sync: item = {.label = t.sync(), .glyph = &proxies::syncGlyph(), .onPressed = run(&ProfileItem::sync)}; break;
            // The submenu goes through the same build, so its entries get the same handlers and
            // guards as those of the top level.
            case A::more: item = {.label = t.more(), .glyph = &moreGlyph(), .children = build(e.children)}; break;
            case A::copyLink: item = {.label = t.copyLink(), .glyph = &linkGlyph(), .onPressed = run(&ProfileItem::copyLink)}; break;
            case A::qrcode: item = {.label = t.qrcode(), .glyph = &qrCodeGlyph(), .onPressed = run(&ProfileItem::showQrCode)}; break;
            case A::exportFile:
                item = {.label = t.exportFile(), .glyph = &proxies::uploadGlyph(), .onPressed = run(&ProfileItem::exportFile)};
                break;
            case A::del:
                item = {.label = t.delete_(), .glyph = &ui::deleteGlyph(), .onPressed = run(&ProfileItem::deleteProfile),
                        .destructive = true};
                break;
            }
            out.push_back(PopupMenuItem::make(std::move(item)));
        }
        return out;
    };
    return build(profileMenuEntries(m_profile.type));
}

void ProfileItem::openMenu(QPointF at)
{
    auto items = menuItems();
    if (items.empty())
        return;
    (void)vantor_ui::showPopupMenuAt(this, at, std::move(items));
}

// The position is relative to this widget, which openMenu passes on together with the card. The
// event is accepted even when no menu opens, so a click on an updating card isn't handed on to the
// parent widget.
void ProfileItem::contextMenuEvent(QContextMenuEvent* e)
{
    openMenu(e->pos());
    e->accept();
}

// A custom profile opens in its page if that opener is set, else in the sheet; with neither set
// nothing happens. The other types share EditProfileView.
void ProfileItem::edit()
{
    if (m_profile.type == ProfileType::custom) {
        if (dashboard::dashboardOpeners().customProfilePage)
            dashboard::dashboardOpeners().customProfilePage(this, m_profile.id, false);
        else if (dashboard::dashboardOpeners().customProfileSheet)
            dashboard::dashboardOpeners().customProfileSheet(this, m_profile.id);
        return;
    }
    EditProfileView::open(this, m_container, m_profile);
}

// The menu has no Extend for custom profiles; the test keeps the same rule for direct callers of
// this public method.
void ProfileItem::extend()
{
    if (m_profile.type != ProfileType::custom)
        ExtendView::open(this, m_container, m_profile.id);
}

// The task gets the container and a copy of the profile, not the card, so it can finish after the
// card is gone.
void ProfileItem::rename()
{
    proxies::runProxiesTask(renameProfile(m_container, m_profile), QStringLiteral("renameProfile"));
}

// A registered opener takes precedence; the built-in page is the fallback.
void ProfileItem::previewConfig()
{
    if (dashboard::dashboardOpeners().previewProfile)
        dashboard::dashboardOpeners().previewProfile(this, m_profile);
    else
        dashboard::ProfilePreviewPage::open(this, m_container, m_profile);
}

void ProfileItem::sync()
{
    if (m_profile.type != ProfileType::url)
        return;
    // The lambda captures nothing and takes its data as parameters: a coroutine copies its
    // parameters into its frame, while captures would die with the temporary lambda at the first
    // suspension. The card isn't passed in, so the update doesn't depend on it, but the container
    // must outlive the task.
    proxies::runProxiesTask([](reactive::ProviderContainer* c, Profile profile) -> QCoro::Task<void> {
        providers::LoadingRunOptions options;
        options.title = l10n::currentAppLocalizations().tip();
        (void)co_await providers::globalState().loadingRun(
            [c, profile]() { return c->read(providers::profilesActionProvider.notifier())->updateProfile(profile, true); },
            providers::LoadingTag::profiles, options);
    }(&m_container, m_profile), QStringLiteral("syncProfile"));
}

void ProfileItem::copyLink()
{
    QGuiApplication::clipboard()->setText(m_profile.url);
    ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().copySuccess(), vantor_ui::BannerLevel::success);
}

void ProfileItem::showQrCode()
{
    const auto t = l10n::currentAppLocalizations();
    proxies::runProxiesTask(ui::Dialogs::instance().showQrCode(m_profile.url, t.shareQrcodeTip(), m_profile.realLabel()),
                            QStringLiteral("profileQrCode"));
}

void ProfileItem::exportFile()
{
    // Data comes in as parameters for the same reason as in sync. The file is found by the
    // profile's id but offered for saving under exportFileName().
    [](runtime::ScopeRef scope, Profile profile) -> QCoro::Task<void> {
        providers::SafeRunOptions options;
        options.title = l10n::currentAppLocalizations().tip();
        options.silence = true;
        const auto saved = co_await scope.guard(providers::globalState().safeRun([profile]() -> QCoro::Task<bool> {
            const QString path = co_await manager::appPath().getProfilePath(QString::number(profile.id));
            QFile file(path);
            // Filled before the picker opens, so the whole file is held in memory while the user
            // chooses a place. It is read without text mode, which leaves line endings as they
            // are.
            QByteArray bytes;
            // A missing file exports as an empty one.
            if (file.exists()) {
                // A file that exists but can't be opened is an error, unlike a missing one; the
                // exception leaves the inner task for safeRun before the picker is shown.
                if (!file.open(QIODevice::ReadOnly))
                    throw std::runtime_error(file.errorString().toStdString());
                bytes = file.readAll();
            }
            const auto where = co_await ui::Picker::instance().saveFile(profile.exportFileName(), bytes);
            co_return where.has_value();
        }, options));
        // The banner needs both a result and a true one; when the picker returns no place the
        // inner task gives false and nothing is announced.
        if (saved && *saved)
            ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().exportSuccess(), vantor_ui::BannerLevel::success);
    }(m_scope.ref(), m_profile);
}

// Looks up which profiles use this one, asks for confirmation, then deletes. Both waits before the
// deletion go through the scope guard.
void ProfileItem::deleteProfile()
{
    [](runtime::ScopeRef scope, ProfileItem* self, reactive::ProviderContainer* c, Profile profile) -> QCoro::Task<void> {
        const auto action = c->read(providers::profilesActionProvider.notifier());
        const auto users = co_await scope.guard(action->providerUsers(profile));
        const auto t = l10n::currentAppLocalizations();
        QString text = t.deleteProfileTip();
        // Being in use doesn't block the deletion, it only changes the question: with users Home
        // and Work the text names "Home, Work".
        if (!users.empty()) {
            QStringList names;
            for (const Profile& u : users)
                names << u.realLabel();
            text = t.providerInUse(profile.realLabel(), names.join(QStringLiteral(", ")));
        }
        ui::DialogMessageOptions options;
        options.title = t.tip();
        options.confirmText = t.delete_();
        options.destructive = true;
        const auto answer = co_await scope.guard(ui::Dialogs::instance().showMessage(text, options));
        // A dialog closed without an answer counts as a refusal.
        if (!answer || !*answer)
            co_return;
        // Awaited without the guard, so once confirmed the deletion isn't tied to the card's
        // lifetime.
        co_await action->deleteProfile(profile.id);
    }(m_scope.ref(), this, &m_container, m_profile);
}

} // namespace kolven::views::profiles
