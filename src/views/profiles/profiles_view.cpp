/*
 * Shows the stored profiles as a grid of cards, or an add button when there are none. Changes to
 * the list or the current id reach refresh(), which copies both into the view, switches between
 * empty state and grid, and rebuilds the bar when the list becomes empty or stops being so. A
 * tapped card goes the other way: it looks for the view among its parents, and select() writes the
 * id to the provider, whose listener leads back to refresh(). Updating the subscriptions runs in a
 * coroutine that can outlast the view.
 */
#include "views/profiles/profiles_view.h"

#include "l10n/app_localizations.h"
#include "providers/busy_state.h"
#include "providers/global_state.h"
#include "providers/profile_action.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/state_tags.h"
#include "providers/stored_lists.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/page_activity_scope.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/null_status_switcher.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/profiles/add_profile_menu.h"
#include "views/profiles/profile_item.h"
#include "views/profiles/profile_texts.h"
#include "views/profiles/reorderable_profiles_sheet.h"
#include "views/proxies/proxies_geometry.h"
#include "views/proxies/proxies_glyphs.h"

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kolven::views::profiles {

using models::Profile;
using models::ProfileType;

namespace {

constexpr double kSideInset = 16;
// The bar floats over the page: the first row starts below it and scrolls under it.
// Below the page bar's real bottom edge (the window buttons' strip adds to it on the desktop).
constexpr double kBelowBar = 16;

const vantor_ui::Illustration& profileIllustration()
{
    static const vantor_ui::GlyphIllustration i(dashboard::DashboardGlyphs::profile());
    return i;
}

} // namespace

// ---- the grid ------------------------------------------------------------------------------

ProfilesGrid::ProfilesGrid(reactive::ProviderContainer& container, bool reveal, QWidget* parent)
    : QScrollArea(parent), m_container(container), m_reveal(reveal), m_content(new QWidget)
{
    setObjectName(QStringLiteral("profiles-grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // relayout() sizes the content itself; a resizable widget would be stretched by the scroll
    // area to fit the viewport instead.
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    vantor_ui::installScrollbar(this);
    m_content->setAutoFillBackground(false);
    setWidget(m_content);
    // setWidget fills the content with the palette; the page colour must show through.
    m_content->setAutoFillBackground(false);
    // The top inset is part of each card's position and of the content height, so a new one needs
    // a full relayout. With no cards yet this only sizes the content.
    ui::followContentTop(this, int(kBelowBar), [this](int top) {
        m_top = top;
        relayout();
    });
}

double ProfilesGrid::spacing() const
{
    const auto mode = m_container.read(providers::viewModeProvider);
    return proxies::cardSpacing(int(mode), vantor_ui::adaptiveScaleOf(const_cast<ProfilesGrid*>(this)));
}

int ProfilesGrid::columns() const
{
    // The 32 in the column rule is twice kSideInset, which relayout() takes off again for the cell
    // width; change them together. At width 1000, spacing 16 and scale 1 it gives 984 / 316, so 3
    // columns.
    return profilesColumnsFor(viewport()->width(), spacing(), vantor_ui::adaptiveScaleOf(const_cast<ProfilesGrid*>(this)));
}

void ProfilesGrid::setProfiles(const std::vector<Profile>& profiles, std::optional<qint64> currentId)
{
    // Both listeners of the view end up here, so a call that brings nothing new must not rebuild
    // the cards. Any difference, even in the current id alone, replaces them all.
    if (profiles == m_profiles && currentId == m_currentId && !m_items.empty())
        return;
    m_profiles = profiles;
    m_currentId = currentId;
    // The cards are children of m_content, and deleting one also takes it out of that parent. The
    // list is cleared right after, before relayout() can read the old pointers.
    for (ProfileItem* item : m_items)
        delete item;
    m_items.clear();
    for (const Profile& p : m_profiles) {
        auto* item = new ProfileItem(m_container, p, m_currentId, [this](qint64 id) {
            // The grid sits inside the switcher and scaffold, not directly in the view, so the
            // view is searched for at tap time. Without one above the grid, the tap does nothing.
            for (QWidget* w = parentWidget(); w; w = w->parentWidget())
                if (auto* v = qobject_cast<ProfilesView*>(w)) {
                    v->select(id);
                    return;
                }
        }, m_content);
        // Qt leaves a child hidden when it is added to a parent that is already visible, which is
        // the case on a later rebuild.
        item->show();
        m_items.push_back(item);
    }
    relayout();
}

void ProfilesGrid::relayout()
{
    const int cols = columns();
    const double gap = spacing();
    const double height = profileItemHeight(this);
    const double width = viewport()->width();
    // What remains after the side insets and the gaps is split evenly: width 1000 with 3 columns
    // and gap 16 gives (1000 - 32 - 32) / 3 = 312. A viewport too narrow for that gives 0 rather
    // than a negative width.
    const double cell = std::max(0.0, (width - 2 * kSideInset - (cols - 1) * gap) / cols);
    // Division rounded up, so a partly filled last row counts: 7 cards in 3 columns give (7 + 2) /
    // 3 = 3 rows.
    const int rows = int((m_items.size() + std::size_t(cols) - 1) / std::size_t(cols));
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const int r = int(i) / cols;
        const int c = int(i) % cols;
        // With cells of 312 and a gap of 16, the card at index 4 of 3 columns lands in row 1,
        // column 1, at x = 16 + 328 = 344.
        m_items[i]->setGeometry(int(kSideInset + c * (cell + gap)), int(m_top + r * (height + gap)), int(cell),
                                int(height));
    }
    // Gaps lie only between rows, so 3 rows have 2. The side inset doubles as the bottom margin,
    // and the height is rounded up so that the last fraction stays reachable.
    const double total = m_top + (rows > 0 ? rows * height + (rows - 1) * gap : 0) + kSideInset;
    m_content->resize(int(width), int(std::ceil(total)));
}

void ProfilesGrid::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    relayout();
}

void ProfilesGrid::showEvent(QShowEvent* e)
{
    QScrollArea::showEvent(e);
    // A show while the page is not active leaves m_revealed false, so a later show can still do
    // the reveal. Once it is set, the user's own scroll position is left alone.
    if (!m_reveal || m_revealed || !ui::PageActivityScope::isActiveOf(this))
        return;
    m_revealed = true;
    QPointer<ProfilesGrid> self(this);
    // After the frame: the grid has its size by then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->revealSelected();
    });
}

void ProfilesGrid::revealSelected()
{
    // An id is compared with an optional here: with no current profile nothing matches, and the
    // grid stays where it is.
    const auto it = std::find_if(m_profiles.begin(), m_profiles.end(), [&](const Profile& p) { return p.id == m_currentId; });
    if (it == m_profiles.end())
        return;
    RevealGeometry g;
    g.index = int(it - m_profiles.begin());
    g.columns = columns();
    g.spacing = spacing();
    g.itemHeight = profileItemHeight(this);
    // Must equal what relayout() adds above and below the rows, or the target offset would be
    // wrong.
    g.insets = m_top + kSideInset;
    g.viewportHeight = viewport()->height();
    g.offset = verticalScrollBar()->value();
    g.minExtent = verticalScrollBar()->minimum();
    g.maxExtent = verticalScrollBar()->maximum();
    if (const auto to = revealOffset(g))
        verticalScrollBar()->setValue(int(*to));
}

// ---- the page ------------------------------------------------------------------------------

ProfilesView::ProfilesView(reactive::ProviderContainer& container, bool sheetMode, QWidget* parent)
    : KitWidget(parent), m_container(container), m_sheetMode(sheetMode)
{
    setObjectName(QStringLiteral("profiles-view"));
    const auto t = l10n::currentAppLocalizations();
    // Only the page scrolls to the current profile; in sheet mode the grid opens at the top.
    m_grid = new ProfilesGrid(container, !sheetMode);
    m_switcher = new vantor_ui::NullStatusSwitcher(
        {}, [] { return new QWidget(); },
        [this]() -> QWidget* {
            const auto t = l10n::currentAppLocalizations();
            auto* host = new QWidget;
            auto* hostLayout = new QHBoxLayout(host);
            hostLayout->setContentsMargins(0, 0, 0, 0);
            // The press handler holds weak pointers, as the button and the view may be destroyed
            // independently of it. The button itself is the anchor, which makes openAddMenu() open
            // the menu at it and not at the bar.
            QPointer<ProfilesView> self(this);
            auto* button = new vantor_ui::FilledButton({.label = t.addProfile(), .icon = &dashboard::DashboardGlyphs::plus()});
            button->setObjectName(QStringLiteral("profiles-empty-add"));
            button->setAccessibleName(t.addProfile());
            QPointer<QWidget> anchor(button);
            button->setOnPressed([self, anchor] {
                if (self)
                    self->openAddMenu(anchor);
            });
            hostLayout->addWidget(button);
            vantor_ui::TonalButtonTheme::install(host, vantor_ui::TonalButtonSize::bar);
            m_emptyAdd = button;
            return new vantor_ui::NullStatus(profileIllustration(), t.noProfilesYet(), t.nullProfileDesc(), host);
        },
        m_grid, false);
    m_scaffold = new ui::Scaffold(t.profiles(), m_switcher);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    container.listen(this, providers::profilesProvider, [this](const std::vector<Profile>&) { refresh(); });
    container.listen(this, providers::currentProfileIdProvider, [this](const std::optional<qint64>&) { refresh(); });
    container.listen(this, providers::loadingProvider(providers::LoadingTag::profiles),
                     [this](bool loading) { m_scaffold->setLoading(loading); }, true);
    // First fill. It comes last because refresh() uses the grid, the switcher and the scaffold.
    refresh();
}

ProfilesView::~ProfilesView() = default;

void ProfilesView::refresh()
{
    const auto& list = m_container.read(providers::profilesProvider);
    const auto current = m_container.read(providers::currentProfileIdProvider);
    // Both flags have to be taken before m_profiles is overwritten. Going from 0 to 3 profiles
    // rebuilds the bar, going from 3 to 2 does not.
    const bool wasEmpty = m_profiles.empty();
    const bool first = !m_grid->items().size() && m_profiles.empty();
    m_profiles = list;
    m_currentId = current;
    if (!m_profiles.empty())
        m_emptyAdd = nullptr;
    m_switcher->setState({.loading = false, .isEmpty = m_profiles.empty(), .isFiltered = false});
    m_grid->setProfiles(m_profiles, m_currentId);
    if (first || wasEmpty != m_profiles.empty())
        rebuildBar();
}

void ProfilesView::rebuildBar()
{
    if (m_sheetMode || m_profiles.empty()) {
        m_scaffold->setActions({});
        return;
    }
    const auto t = l10n::currentAppLocalizations();
    QPointer<ProfilesView> self(this);
    std::vector<ui::IconButtonData> actions;
    actions.push_back({.glyph = &proxies::syncGlyph(), .onPressed = [self] { if (self) self->updateProfiles(); },
                       .tooltip = t.update()});
    actions.push_back({.glyph = &ui::scaffoldSortGlyph(), .onPressed = [self] { if (self) self->openSortSheet(); },
                       .tooltip = t.profilesSort()});
    actions.push_back({.glyph = &ui::addCircleGlyph(), .onPressed = [self] { if (self) self->openAddMenu(); },
                       .tooltip = t.addProfile()});
    m_scaffold->setActions(std::move(actions));
}

void ProfilesView::select(qint64 id)
{
    // The same id changes nothing; a new one makes the setup of that profile follow.
    if (m_container.read(providers::currentProfileIdProvider) == id)
        return;
    m_container.read(providers::currentProfileIdProvider.notifier())->setState(id);
}

void ProfilesView::openAddMenu(QWidget* anchor)
{
    if (anchor) {
        openAddProfileMenu(m_container, anchor);
        return;
    }
    // The bar's add button: the menu opens under the bar's end.
    (void)vantor_ui::showPopupMenuAt(m_scaffold, QPointF(m_scaffold->width() - 16, ui::Scaffold::kBarHeight - 12),
                                     addProfileMenuItems(m_container, m_scaffold));
}

void ProfilesView::openSortSheet()
{
    ReorderableProfilesSheet::open(this, m_container, m_profiles);
}

void ProfilesView::updateProfiles()
{
    // Held until all updates have ended, so further presses in the meantime are ignored.
    if (m_updatingAll)
        return;
    m_updatingAll = true;
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's frame, while the closure is gone after this statement. Dropping the returned
    // task does not stop a QCoro coroutine.
    [](runtime::ScopeRef scope, ProfilesView* self, reactive::ProviderContainer* c,
       std::vector<Profile> list) -> QCoro::Task<void> {
        const auto action = c->read(providers::profilesActionProvider.notifier());
        auto failures = std::make_shared<std::vector<models::UpdatingMessage>>();
        auto one = [](std::shared_ptr<providers::ProfilesAction> action, Profile p,
                      std::shared_ptr<std::vector<models::UpdatingMessage>> failures) -> QCoro::Task<void> {
            // Caught per profile, so a failure ends neither the waiting loop nor the other
            // updates. Messages are collected in the order the updates fail, not in list order.
            std::exception_ptr failure;
            try {
                co_await action->updateProfile(p, true);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                failures->push_back({p.realLabel(), providers::globalState().services().userMessage(failure)});
        };
        // Every subscription at once; the others go on when one fails.
        std::vector<QCoro::Task<void>> running;
        // A QCoro task starts running when it is called, so this loop launches the updates and the
        // next one only waits for them. Awaiting here would run them one after another.
        for (const Profile& p : list)
            if (p.type == ProfileType::url)
                running.push_back(one(action, p, failures));
        for (auto& task : running)
            co_await std::move(task);
        // Stands before the scope check because it does not touch the view: failures are reported
        // even if the page has been closed.
        providers::globalState().services().showFailures(*failures);
        // The view may have been destroyed during the waits; self must not be used before this
        // check.
        if (scope.isGone())
            co_return;
        self->m_updatingAll = false;
    }(m_scope.ref(), this, &m_container, m_profiles);
}

} // namespace kolven::views::profiles
