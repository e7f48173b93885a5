/*
 * Lays out the home of the application, a navigation control beside, below or over a page area,
 * and switches between pages. Provider listeners copy their values into members and then call
 * rebuild, relayout or toPage, which work mainly from those copies. A tap on a destination shows
 * no page itself: it writes the current page label, and the listener for that label calls toPage.
 * Pages are made when first shown and afterwards only hidden, so they keep their state. relayout
 * can be repeated freely and is the one place that picks the navigation style and sizes
 * everything.
 */
#include "ui/home_page.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/shell_state.h"
#include "manager/integration/system_action.h"
#include "platform/runtime/scheduler.h"
#include "ui/desktop_forms.h"
#include "ui/page_activity_scope.h"
#include "ui/shell_glyphs.h"
#include "ui/shell_support.h"
#include "vantor_ui/routes/keyboard_inset_hold.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/edit_menu.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/focus/page_focus.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/controls/sidebar.h"
#include "vantor_ui/controls/bar_item_presence.h"
#include "vantor_ui/controls/navigation_dock.h"
#include "vantor_ui/controls/navigation_bar.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>

namespace kolven::ui {

using l10n::PageLabel;
using providers::NavigationItem;
using Style = HomeNavigation::Style;

// Makes no control yet; the first setItems does, because m_control is still null then.
HomeNavigation::HomeNavigation(Style style, QWidget* parent)
    : KitWidget(parent)
    , m_style(style)
{
    setAccessibleName(QStringLiteral("Navigation"));
    // The dock lies over the pages, so whatever it leaves unpainted has to let them show through.
    if (style == Style::dock)
        setAttribute(Qt::WA_TranslucentBackground);
    // Under the barrier the sidebar takes no focus: Tab out of the form stays in the form.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!m_barrier || !now || !m_control || !m_control->isAncestorOf(now))
            return;
        // Focus that came from outside the sidebar goes back there; if there is no such widget,
        // the sidebar's child merely loses it.
        QPointer<QWidget> back = old && !m_control->isAncestorOf(old) ? old : nullptr;
        QPointer<QWidget> taken = now;
        // Moving the focus inside focusChanged would raise the signal again in the middle of its
        // own handling, so it waits for the microtask. Either widget may be gone by then, hence
        // the guarded pointers.
        runtime::Scheduler::instance().microtask([back, taken] {
            if (back && back->isVisible())
                back->setFocus(Qt::OtherFocusReason);
            else if (taken)
                taken->clearFocus();
        });
    });
}

// The children go after this body, and the focus leaving a dying child still reaches the watch:
// by then this is no navigation any more.
HomeNavigation::~HomeNavigation()
{
    disconnect(m_focusWatch);
}

void HomeNavigation::setItems(std::vector<NavigationItem> items, int selected, bool support)
{
    std::vector<PageLabel> labels;
    for (const auto& item : items)
        labels.push_back(item.label);
    // Only new labels, a changed support entry or another language need a new control; a mere
    // change of selection updates the present one. The language is noticed by its effect: the
    // translated dashboard label differs from the one kept at the last build.
    const bool same = m_control && labels == m_labels && support == m_support
        && m_locale == l10n::pageLabel(PageLabel::dashboard);
    // Stored before the rebuild. rebuildControl reads them, and its extentChanged makes HomePage
    // lay out again and run syncNavigation, which compares against these values and would call
    // setItems once more if they were old.
    m_items = std::move(items);
    m_selected = selected;
    m_support = support;
    if (!same) {
        m_labels = std::move(labels);
        m_locale = l10n::pageLabel(PageLabel::dashboard);
        rebuildControl();
        return;
    }
    if (auto* bar = qobject_cast<vantor_ui::NavigationBar*>(m_control))
        bar->setSelectedIndex(selected);
    else if (auto* dock = qobject_cast<vantor_ui::NavigationDock*>(m_control))
        dock->setSelectedIndex(selected);
    else if (auto* side = qobject_cast<vantor_ui::NavigationSidebar*>(m_control))
        side->setSelectedIndex(selected);
}

// For a new sidebar relayout calls this before the first setItems, when there is no control. The
// values are kept so that rebuildControl can pass them on.
void HomeNavigation::setSidebarExtension(bool expanded, std::function<void()> onToggle)
{
    m_expanded = expanded;
    m_onToggle = std::move(onToggle);
    if (auto* sidebar = qobject_cast<vantor_ui::NavigationSidebar*>(m_control)) {
        sidebar->setOnToggle(m_onToggle);
        sidebar->setExpanded(expanded);
    }
}

std::vector<vantor_ui::GlyphDestination> HomeNavigation::glyphDestinations() const
{
    std::vector<vantor_ui::GlyphDestination> destinations;
    for (const auto& item : m_items)
        destinations.push_back({item.glyph, l10n::pageLabel(item.label)});
    // Support comes last, so its index equals the number of items: with five pages they are 0 to 4
    // and support is 5. HomePage recognises the entry by that index.
    if (m_support && m_style == Style::sidebar)
        destinations.push_back({&supportGlyph(), l10n::currentAppLocalizations().xboardSupport()});
    return destinations;
}

// m_frame is the widget that gets the geometry, either the control itself or the holder around the
// dock. Deleting it therefore takes the control along, and both pointers are cleared together.
void HomeNavigation::rebuildControl()
{
    delete m_frame;
    m_frame = nullptr;
    m_control = nullptr;
    QPointer<HomeNavigation> self(this);
    auto choose = [self](int index) {
        if (self)
            emit self->chosen(index);
    };
    switch (m_style) {
    case Style::sidebar: {
        auto* sidebar = new vantor_ui::NavigationSidebar(
            {.destinations = glyphDestinations(),
             .selectedIndex = m_selected,
             .expanded = m_expanded,
             .onDestinationSelected = choose,
             .onToggle = m_onToggle},
            this);
        m_control = sidebar;
        break;
    }
    case Style::bar: {
        std::vector<vantor_ui::NavigationDestination> destinations;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const auto* glyph = m_items[i].glyph;
            const bool selected = int(i) == m_selected;
            destinations.push_back({[glyph, selected]() -> QWidget* {
                                        return glyph ? new vantor_ui::AnimatedGlyph(*glyph, selected) : nullptr;
                                    },
                                    l10n::pageLabel(m_items[i].label)});
        }
        m_control = new vantor_ui::NavigationBar(std::move(destinations), m_selected, choose, this);
        break;
    }
    case Style::dock: {
        m_control = new vantor_ui::NavigationDock(glyphDestinations(), m_selected, choose);
        // The floating dock stays put while a covering page moves in over the home.
        m_frame = new vantor_ui::BarItemPresence(vantor_ui::PresenceKind::held, m_control, this);
        break;
    }
    }
    // From here on m_frame is set for each style, so resizing and deleting need not tell them
    // apart.
    if (!m_frame)
        m_frame = m_control;
    m_frame->setGeometry(rect());
    m_frame->show();
    // The new control was created above an existing barrier, which has to cover it again.
    if (m_barrier)
        m_barrier->raise();
    emit extentChanged();
}

bool HomeNavigation::event(QEvent* event)
{
    // The sidebar's pane grows in place: the page area follows its width on every step.
    if (event->type() == QEvent::LayoutRequest && m_style == Style::sidebar) {
        // Queued, so the base class has dealt with the request before HomePage reads the new
        // width.
        QPointer<HomeNavigation> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    emit self->extentChanged();
            },
            Qt::QueuedConnection);
    }
    return KitWidget::event(event);
}

// An empty function takes the barrier away. With a barrier already up only the function is
// exchanged, because the barrier looks up m_onBarrierTap at the time of the tap.
void HomeNavigation::setBarrier(std::function<void()> onTap)
{
    m_onBarrierTap = std::move(onTap);
    if (!m_onBarrierTap) {
        delete m_barrier.data();
        return;
    }
    if (m_barrier)
        return;
    // The toolkit's plain modal barrier: no colour of its own (the form's scrim dims the page
    // only) and no label, so it is not announced as something to dismiss.
    m_barrier = new vantor_ui::ModalBarrier(
        std::nullopt, true, QString(),
        [self = QPointer<HomeNavigation>(this)] {
            // A copy: the tap may take the barrier away.
            if (self && self->m_onBarrierTap)
                std::function<void()>(self->m_onBarrierTap)();
        },
        this);
    m_barrier->setObjectName(QStringLiteral("SidebarBarrier"));
    m_barrier->setGeometry(rect());
    m_barrier->show();
    m_barrier->raise();
}

// The size the navigation takes from the window across its edge: a width for the sidebar, a height
// for bar and dock, and 0 as long as there is no control.
double HomeNavigation::extent() const
{
    if (!m_control)
        return 0;
    switch (m_style) {
    case Style::sidebar: return m_control->sizeHint().width();
    case Style::bar: return m_control->sizeHint().height();
    case Style::dock: return m_control->sizeHint().height();
    }
    return 0;
}

// Pages run on beneath the dock, so relayout hands this value to them as a bottom inset instead of
// shortening the page area. It follows the text scale.
double HomeNavigation::dockInset()
{
    const auto media = vantor_ui::MediaQuery::of(this, false);
    return vantor_ui::DockGeometry::insetOf(media.textScale, 0);
}

void HomeNavigation::resizeEvent(QResizeEvent*)
{
    if (m_frame)
        m_frame->setGeometry(rect());
    if (m_barrier)
        m_barrier->setGeometry(rect());
}

// Paints the outgoing and the incoming page from snapshots while a mobile switch runs.
class HomePage::PageTransition final : public QWidget {
public:
    explicit PageTransition(QWidget* parent)
        : QWidget(parent)
        , m_controller(std::make_unique<vantor_ui::AnimationController>())
    {
        // The incoming page is already in place beneath the snapshots and receives the mouse while
        // they move.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
        connect(m_controller.get(), &vantor_ui::Animation::valueChanged, this, [this] { update(); });
    }

    [[nodiscard]] bool running() const { return m_controller->isRunning(); }

    vantor_ui::TickerFuture run(QPixmap from, QPixmap to, bool forward, bool fade)
    {
        m_from = std::move(from);
        m_to = std::move(to);
        m_forward = forward;
        m_fade = fade;
        setGeometry(parentWidget()->rect());
        raise();
        show();
        // The last run may have ended at 1, and the motion starts from the value the controller
        // holds.
        m_controller->setValue(0);
        using namespace std::chrono_literals;
        return fade ? m_controller->animateTo(1, 220ms, vantor_ui::Curves::easeInOut())
                    : m_controller->animateTo(1, 300ms, vantor_ui::Curves::easeOut());
    }

    // May be called with nothing running, as toPage does before each switch. Dropping the pixmaps
    // frees two images of the size of the page area.
    void finish()
    {
        m_controller->stop();
        m_from = QPixmap();
        m_to = QPixmap();
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const double t = m_controller->value();
        if (m_fade) {
            p.setOpacity(1 - t);
            p.drawPixmap(0, 0, m_from);
            p.setOpacity(t);
            p.drawPixmap(0, 0, m_to);
            return;
        }
        // The two pages move side by side. At a width of 400 and t = 0.25 a forward switch draws
        // the old page at -100 and the new one at 300; a backward switch draws them at 100 and
        // -300.
        const double w = width();
        const double dir = m_forward ? 1 : -1;
        p.drawPixmap(QPointF(-dir * t * w, 0), m_from);
        p.drawPixmap(QPointF(dir * (1 - t) * w, 0), m_to);
    }

private:
    std::unique_ptr<vantor_ui::AnimationController> m_controller;
    QPixmap m_from;
    QPixmap m_to;
    bool m_forward = true;
    bool m_fade = false;
};

HomePage::HomePage(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("home"));
    PageActivityScope::registerWithKit();
    m_pageArea = new QWidget(this);
    // relayout looks this scope up from the page area to set the dock's inset, so it must exist
    // before the first rebuild.
    new vantor_ui::BottomInsetScope(m_pageArea, 0.0);
    // A child of the page area, so the moving snapshots never cover a sidebar or a bar.
    m_transition = new PageTransition(m_pageArea);

    using namespace providers;
    // Listeners keep the values they are handed: reading a provider inside its own
    // notification would be a circular read.
    m_nav = std::make_unique<NavigationState>(m_container.read(navigationStateProvider));
    m_floating = m_container.read(appSettingProvider).floatingNavigationBar;
    m_fade = m_container.read(appSettingProvider).tabAnimation == models::TabAnimation::fade;
    m_shown = m_container.read(shownPageLabelProvider);
    // Only whether the view has a size matters here, so the listener is called when that answer
    // flips and not for each new size.
    const auto hasSize = [](const QSizeF& size) { return size.width() > 0 && size.height() > 0; };
    m_hasViewSize = hasSize(m_container.read(viewSizeProvider));
    m_subscriptions.push_back(m_container.listen(viewSizeProvider.select(hasSize), [this](bool has) {
        m_hasViewSize = has;
        relayout();
    }));
    m_subscriptions.push_back(m_container.listen(currentNavigationItemsStateProvider,
                                                 [this](const NavigationItemsState& items) { rebuild(items.value); }));
    m_subscriptions.push_back(m_container.listen(navigationStateProvider, [this](const NavigationState& nav) {
        *m_nav = nav;
        relayout();
    }));
    m_sidebarExpanded = m_container.read(appSettingProvider).sidebarExpanded;
    // Each settings change arrives here, so the sidebar and the layout are touched only if their
    // own value differs. The fade flag is merely kept for the next page switch.
    m_subscriptions.push_back(m_container.listen(appSettingProvider, [this](const models::AppSettingProps& settings) {
        m_fade = settings.tabAnimation == models::TabAnimation::fade;
        if (settings.sidebarExpanded != m_sidebarExpanded) {
            m_sidebarExpanded = settings.sidebarExpanded;
            updateSidebar();
        }
        if (settings.floatingNavigationBar != m_floating) {
            m_floating = settings.floatingNavigationBar;
            relayout();
        }
    }));
    m_blur = m_container.read(windowBlurProvider);
    // The blur affects painting alone, so no layout is needed.
    m_subscriptions.push_back(m_container.listen(windowBlurProvider, [this](const std::optional<double>& blur) {
        m_blur = blur;
        update();
    }));
    m_subscriptions.push_back(m_container.listen(currentPageLabelProvider, [this](PageLabel label) {
        toPage(label, false);
    }));
    // showOnly ends in updateActivity as well, so the activity comes out the same whichever of
    // this listener and the one for the current page runs first.
    m_subscriptions.push_back(m_container.listen(shownPageLabelProvider, [this](PageLabel shown) {
        m_shown = shown;
        updateActivity();
    }));
    if (const ShellSupportEntry& support = shellSupportEntry(); support.installed()) {
        // Stays null when no support is installed, which supportOffered and openSupport check
        // first. The watch, if there is one, becomes a child of the home and ends with it.
        m_supportEntry = std::make_unique<ShellSupportEntry>(support);
        QPointer<HomePage> self(this);
        if (QObject* watch = support.watch(m_container, [self] {
                if (self)
                    self->syncNavigation();
            }))
            watch->setParent(this);
    }
    m_formsWatch = connect(&DesktopForms::instance(), &DesktopForms::changed, this, [this] { updateFormBarrier(); });
    // Comes last because it lays out and shows the first page, which needs the values read above.
    rebuild(m_container.read(currentNavigationItemsStateProvider).value);
}

// A form closing as the pages go must not reach a home page already half destroyed.
HomePage::~HomePage()
{
    disconnect(m_formsWatch);
}

// Looks up without building: null means the page has not been shown yet. Indexing the map instead
// would add an empty slot.
QWidget* HomePage::builtPage(PageLabel label) const
{
    const auto it = m_pages.find(label);
    return it == m_pages.end() ? nullptr : it->second.page;
}

bool HomePage::isTransitioning() const
{
    return m_transition->running();
}

void HomePage::handleToPage(PageLabel label)
{
    // Noted before the label is written, because the switch hides and shows pages and can move the
    // focus.
    QPointer<QWidget> focused = QApplication::focusWidget();
    const bool inSidebar = focused && m_chrome == Chrome::sidebar && m_navigation && m_navigation->isAncestorOf(focused);
    m_container.read(providers::currentPageLabelProvider.notifier())->setState(label);
    // A keyboard choice in the sidebar keeps the focus there for the next arrow key.
    if (inSidebar) {
        runtime::Scheduler::instance().afterFrame([focused] {
            if (focused && focused->isVisible() && focused->isEnabled() && focused->focusPolicy() != Qt::NoFocus)
                focused->setFocus(Qt::OtherFocusReason);
        });
    }
}

vantor_ui::KeyboardInsetHold* HomePage::insetHold(PageLabel label) const
{
    const auto it = m_pages.find(label);
    return it == m_pages.end() ? nullptr : it->second.hold;
}

vantor_ui::Navigator* HomePage::pageNavigator(PageLabel label) const
{
    const auto it = m_pages.find(label);
    return it == m_pages.end() ? nullptr : it->second.navigator.data();
}

// Tries three things in turn: pop a page pushed over the shown one, call the close function if one
// is set, and otherwise hand over to the application's close action. Each path returns false, as
// the back request has been dealt with here.
QCoro::Task<bool> HomePage::handleBack()
{
    const PageLabel shown = m_container.read(providers::shownPageLabelProvider);
    QWidget* page = builtPage(shown);
    // On mobile a page has no navigator of its own, so the search goes on to the one around the
    // home. A page not built yet is replaced by the home as the starting point.
    vantor_ui::Navigator* navigator = vantor_ui::Navigator::maybeOf(page ? page : static_cast<QWidget*>(this));
    if (navigator && navigator->canPop()) {
        navigator->pop();
        co_return false;
    }
    if (m_close) {
        m_close();
        co_return false;
    }
    m_container.read(manager::integration::systemActionProvider.notifier())->handleClose();
    co_return false;
}

void HomePage::updateSidebar()
{
    if (!m_navigation || m_navigation->style() != Style::sidebar)
        return;
    // Only the desktop view mode docks an extended sidebar; its toggle flips the setting.
    const bool desktop = m_nav->viewMode == providers::ViewMode::desktop;
    std::function<void()> toggle;
    if (desktop) {
        // Reads the settings at the time of the tap and writes them back with the flag flipped.
        // The sidebar itself changes only when the settings listener calls updateSidebar again.
        toggle = [self = QPointer<HomePage>(this)] {
            if (!self)
                return;
            auto settings = self->m_container.read(providers::appSettingProvider);
            settings.sidebarExpanded = !settings.sidebarExpanded;
            self->m_container.read(providers::appSettingProvider.notifier())->setState(settings);
        };
    }
    m_navigation->setSidebarExtension(desktop && m_sidebarExpanded, std::move(toggle));
}

void HomePage::syncNavigation()
{
    if (!m_navigation)
        return;
    const bool support = supportOffered();
    const int selected = navigationSelection();
    // relayout comes here on each resize, so setItems is called only when something differs. The
    // barrier is updated in any case, since it depends on the current page and its open form.
    if (m_navigation->items() != m_items || m_navigation->selected() != selected
        || m_navigation->supportShown() != support)
        m_navigation->setItems(m_items, selected, support);
    updateFormBarrier();
}

void HomePage::updateFormBarrier()
{
    if (!m_navigation || m_navigation->style() != Style::sidebar)
        return;
    const int count = static_cast<int>(m_items.size());
    // rebuild exchanges m_items and lays out before toPage renews m_current, so for a moment the
    // index can lie beyond a shortened list.
    const bool open = m_current >= 0 && m_current < count
        && DesktopForms::instance().openFormOf(m_items[static_cast<std::size_t>(m_current)].label);
    if (!open) {
        m_navigation->setBarrier(nullptr);
        return;
    }
    // A tap closes the form of the page current at the time of the tap, when it is the top route.
    m_navigation->setBarrier([self = QPointer<HomePage>(this)] {
        if (!self || self->m_current < 0 || self->m_current >= static_cast<int>(self->m_items.size()))
            return;
        (void)DesktopForms::instance().takeDestinationTap(self->m_items[static_cast<std::size_t>(self->m_current)].label);
    });
}

// Support needs an installed entry, the sidebar, the account page among the items and the entry's
// own consent.
bool HomePage::supportOffered() const
{
    if (!m_supportEntry || m_chrome != Chrome::sidebar)
        return false;
    const bool account = std::any_of(m_items.begin(), m_items.end(),
                                     [](const NavigationItem& item) { return item.label == PageLabel::xboardAccount; });
    return account && m_supportEntry->offered(m_container);
}

// Gives the index to mark in the control, not the page index. With five pages and page 2 current
// the result is 2, or 5 while support is pending or open there. Before any page is shown it is 0.
int HomePage::navigationSelection() const
{
    const int current = m_current < 0 ? 0 : m_current;
    if (m_current < 0 || m_current >= static_cast<int>(m_items.size()) || !supportOffered())
        return current;
    // The entry stands selected while support is asked for, or open, on the page shown now.
    const PageLabel label = m_items[static_cast<std::size_t>(m_current)].label;
    const bool pending = m_pendingSupport && m_pendingSupport->first == label;
    return pending || m_supportEntry->openOn(m_container, label) ? static_cast<int>(m_items.size()) : current;
}

void HomePage::openSupport()
{
    if (!m_supportEntry || !m_supportEntry->offered(m_container))
        return;
    const PageLabel shown = m_shown;
    if (QWidget* page = builtPage(shown)) {
        m_supportEntry->open(m_container, page);
        return;
    }
    // Pages are made the first time they are shown, so the shown page's widget can still be
    // missing in this turn: the entry shows as chosen at once and support opens from the page
    // after the frame, unless the page or the request changed meanwhile.
    if (m_pendingSupport && m_pendingSupport->first == shown)
        return;
    // The token ties the later call to this request. If support is asked for on page A (1) and
    // then on page B (2) before the frame ends, the first call finds token 2 pending and does
    // nothing.
    const int token = ++m_supportRequests;
    m_pendingSupport = std::pair{shown, token};
    syncNavigation();
    runtime::Scheduler::instance().afterFrame([self = QPointer<HomePage>(this), shown, token] {
        if (!self || !self->m_pendingSupport || self->m_pendingSupport->second != token)
            return;
        // Cleared before support opens, so that the entry's mark depends from now on only on
        // whether support is really open. If the page has changed meanwhile nothing opens, and the
        // final syncNavigation takes the mark away.
        self->m_pendingSupport.reset();
        QWidget* page = self->m_shown == shown ? self->builtPage(shown) : nullptr;
        if (page && self->m_supportEntry->offered(self->m_container))
            self->m_supportEntry->open(self->m_container, page);
        self->syncNavigation();
    });
}

// relayout can run inside a provider's notification, so the state is written after the frame, from
// the widths as they are then. A home 1200 wide with pages 1000 wide reports 200; with a bar, a
// dock or a hidden page area the result is 0.
void HomePage::reportSideWidth()
{
    runtime::Scheduler::instance().afterFrame([self = QPointer<HomePage>(this)] {
        if (!self)
            return;
        const int pages = self->m_pageArea->isVisibleTo(self) ? self->m_pageArea->width() : self->width();
        const double side = std::max(0, self->width() - pages);
        self->m_container.read(providers::sideWidthProvider.notifier())->setState(side);
    });
}

// The label is first mapped to the one shown for it among the present items, so the result may be
// the index of another label. A result of -1 makes toPage keep the page it has.
int HomePage::indexOf(PageLabel label) const
{
    const PageLabel shown = providers::shownPageLabelOf(label, m_items);
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        if (m_items[static_cast<std::size_t>(i)].label == shown)
            return i;
    return -1;
}

HomePage::PageSlot& HomePage::ensurePage(int index)
{
    const NavigationItem& item = m_items[static_cast<std::size_t>(index)];
    // Indexing creates an empty slot for a new label, and the null host below marks it as not
    // built. The widgets nest as host, hold, body, focus scope and page, with the page's navigator
    // between body and focus scope when it has one.
    PageSlot& slot = m_pages[item.label];
    if (!slot.host) {
        slot.host = new QWidget(m_pageArea);
        slot.host->setObjectName(QStringLiteral("page_") + l10n::pageLabel(item.label));
        // A page starts inactive and hidden; showOnly and updateActivity change that once it is
        // really shown.
        PageActivityScope::install(slot.host, false);
        slot.body = new QWidget;
        slot.hold = new vantor_ui::KeyboardInsetHold(slot.body, slot.host);
        slot.hold->setGeometry(slot.host->rect());
        slot.focus = new vantor_ui::PageFocusScope(slot.body);
        slot.page = item.builder ? item.builder(slot.focus) : new QWidget(slot.focus);
        slot.page->setParent(slot.focus);
        slot.host->setGeometry(m_pageArea->rect());
        slot.hold->setGeometry(slot.host->rect());
        slot.focus->setGeometry(slot.body->rect());
        slot.host->hide();
        placePage(item.label, slot);
        // From here on the hold follows the view's insets and the page's activity.
        slot.hold->refresh();
    }
    return slot;
}

// Called for each built page on each relayout, but does something only when the view mode has
// crossed between mobile and the others.
void HomePage::placePage(PageLabel label, PageSlot& slot)
{
    // Beside the sidebar a page has a navigator of its own, so pages it pushes stay in the page
    // area; on mobile its pushes go to the root navigator and cover the bar.
    const bool nested = m_nav->viewMode != providers::ViewMode::mobile;
    if (nested && !slot.navigator) {
        auto* navigator = new vantor_ui::Navigator(slot.body);
        navigator->setObjectName(QStringLiteral("page_navigator_%1").arg(static_cast<int>(label)));
        navigator->setGeometry(slot.body->rect());
        navigator->addRoute(new vantor_ui::RootPageRoute(slot.focus));
        navigator->show();
        slot.navigator = navigator;
    } else if (!nested && slot.navigator) {
        // Pages pushed beside the sidebar go with their navigator; the page itself stays.
        slot.focus->setParent(slot.body);
        slot.focus->setGeometry(slot.body->rect());
        slot.focus->show();
        delete slot.navigator.data();
    }
}

void HomePage::rebuild(std::vector<NavigationItem> items)
{
    const auto labels = [](const std::vector<NavigationItem>& list) {
        std::vector<PageLabel> out;
        for (const auto& i : list)
            out.push_back(i.label);
        return out;
    };
    // Compared before m_items is replaced. Only the labels and their order count; new items with
    // the same labels cause a layout but no page switch.
    const bool changed = labels(items) != labels(m_items);
    m_items = std::move(items);
    relayout();
    if (changed || m_current < 0) {
        // After a change of the list the old index may stand for another page, so the target is
        // looked up anew and shown without motion.
        m_transition->finish();
        toPage(m_container.read(providers::currentPageLabelProvider), true);
    }
}

void HomePage::relayout()
{
    const auto& nav = *m_nav;
    const bool floating = m_floating;
    // Until the view has a size and there are items, neither navigation nor page area is shown.
    Chrome chrome = Chrome::none;
    if (m_hasViewSize && !m_items.empty()) {
        if (nav.viewMode != providers::ViewMode::mobile)
            chrome = Chrome::sidebar;
        else
            chrome = floating ? Chrome::dock : Chrome::bar;
    }
    if (chrome != m_chrome) {
        delete m_navigation;
        m_navigation = nullptr;
        m_chrome = chrome;
        if (chrome != Chrome::none) {
            const Style style = chrome == Chrome::sidebar ? Style::sidebar
                : chrome == Chrome::bar                  ? Style::bar
                                                         : Style::dock;
            m_navigation = new HomeNavigation(style, this);
            connect(m_navigation, &HomeNavigation::chosen, this, [this](int index) {
                const int count = static_cast<int>(m_items.size());
                // The index just past the pages is the support entry, and it counts only if the
                // control really shows it.
                const bool support = index == count && m_navigation->supportShown();
                if (index < 0 || (index >= count && !support))
                    return;
                // The selected page's open form takes the tap: it closes and the page stays.
                if (m_chrome == Chrome::sidebar && m_current >= 0 && m_current < count
                    && DesktopForms::instance().takeDestinationTap(m_items[static_cast<std::size_t>(m_current)].label)) {
                    // Called directly, because syncNavigation would find the stored values
                    // unchanged and skip the call, while the control may already have marked the
                    // tapped entry.
                    m_navigation->setItems(m_items, navigationSelection(), supportOffered());
                    return;
                }
                if (support)
                    openSupport();
                else
                    handleToPage(m_items[static_cast<std::size_t>(index)].label);
            });
            connect(m_navigation, &HomeNavigation::extentChanged, this, [this] { relayout(); });
            updateSidebar();
            m_navigation->show();
        }
    } else if (m_chrome == Chrome::sidebar) {
        updateSidebar();
    }
    // Must come before the extents are read: a new navigation gets its control only through
    // setItems and reports 0 until then.
    syncNavigation();

    const int w = width();
    const int h = height();
    QRect pages(0, 0, w, h);
    double inset = 0;
    // Sidebar and bar take their size from the pages, the dock does not. At a height of 800 a bar
    // of 60 leaves the pages 740, while beside a dock of 60 they keep 800 and get an inset
    // instead.
    switch (m_chrome) {
    case Chrome::none: break;
    case Chrome::sidebar: {
        const int side = static_cast<int>(m_navigation->extent());
        m_navigation->setGeometry(0, 0, side, h);
        pages = QRect(side, 0, std::max(0, w - side), h);
        break;
    }
    case Chrome::bar: {
        const int bar = static_cast<int>(m_navigation->extent());
        m_navigation->setGeometry(0, h - bar, w, bar);
        pages = QRect(0, 0, w, std::max(0, h - bar));
        break;
    }
    case Chrome::dock: {
        const int dock = static_cast<int>(m_navigation->extent());
        m_navigation->setGeometry(0, h - dock, w, dock);
        inset = m_navigation->dockInset();
        break;
    }
    }
    m_pageArea->setGeometry(pages);
    m_pageArea->setVisible(m_chrome != Chrome::none);
    vantor_ui::BottomInsetScope::nearestOf(m_pageArea)->setValue(inset);
    // Hidden pages are sized too, from the outside inwards, so that each already fits when it is
    // next shown.
    for (auto& [label, slot] : m_pages) {
        placePage(label, slot);
        slot.host->setGeometry(m_pageArea->rect());
        slot.hold->setGeometry(slot.host->rect());
        // The hold sizes the body only once it is shown, after this: size it now, so the page
        // below it does not keep a first, default size.
        slot.body->setGeometry(slot.hold->rect());
        if (slot.navigator)
            slot.navigator->setGeometry(slot.body->rect());
        else
            slot.focus->setGeometry(slot.body->rect());
        for (QWidget* page : slot.focus->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            page->setGeometry(slot.focus->rect());
    }
    // The dock overlaps the page area and has to stay above it.
    if (m_navigation)
        m_navigation->raise();
    reportSideWidth();
    update();
}

void HomePage::showOnly(int index)
{
    // Set first, because the relayout below reads it for the marked destination and the form
    // barrier. The page is built before that relayout too, so it is sized before it becomes
    // visible.
    m_current = index;
    PageSlot& shown = ensurePage(index);
    relayout();
    for (auto& [label, slot] : m_pages) {
        const bool visible = slot.host == shown.host;
        // A menu left open on the page it was opened from goes with the page instead of standing
        // there again on return.
        if (!visible && slot.navigator)
            for (vantor_ui::Route* route : slot.navigator->routes())
                if (qobject_cast<vantor_ui::AnchoredPopupRoute*>(route) || qobject_cast<vantor_ui::EditMenuRoute*>(route))
                    slot.navigator->removeRoute(route);
        slot.host->setVisible(visible);
    }
    updateActivity();
}

// A page is active only if its label is the shown one and its host is visible within the page
// area. Visibility is asked relative to that area, so a hidden window alone does not make the page
// inactive.
void HomePage::updateActivity()
{
    for (auto& [label, slot] : m_pages)
        PageActivityScope::install(slot.host, label == m_shown && slot.host->isVisibleTo(m_pageArea));
}

void HomePage::toPage(PageLabel label, bool immediate)
{
    const int target = indexOf(label);
    if (target < 0)
        return;
    // Counted up before the running transition is stopped, so that the completion of an older
    // switch no longer matches and cannot end a newer one.
    const int request = ++m_requests;
    const int current = m_current;
    m_transition->finish();
    const bool mobile = m_nav->viewMode == providers::ViewMode::mobile;
    // Only a switch between two different pages of a visible mobile home is animated. An equal
    // index still goes through showOnly, since after a change of the list it can stand for another
    // page.
    if (current < 0 || current == target || !mobile || immediate || !isVisible()) {
        showOnly(target);
        return;
    }
    const bool fade = m_fade;
    // Only the two pages take part, however far apart they are.
    const QPixmap from = ensurePage(current).host->grab();
    // The old page was captured above, before this call hides it. The new one is laid out and
    // shown first and captured afterwards, then stays in place beneath the snapshots.
    showOnly(target);
    const QPixmap to = ensurePage(target).host->grab();
    // The order of the items sets the direction: going from index 1 to 3 moves forward, so the new
    // page enters from the right.
    const auto done = m_transition->run(from, to, target > current, fade);
    done.whenDone(this, [self = QPointer<HomePage>(this), request](bool) {
        if (self && self->m_requests == request)
            self->m_transition->finish();
    });
}

void HomePage::resizeEvent(QResizeEvent*)
{
    // The window's content is the view: its size decides the layout.
    m_container.read(providers::viewSizeProvider.notifier())->setState(QSizeF(size()));
    // Needed although the size was just written: the listener for it reacts only when the view
    // gains or loses a size altogether.
    relayout();
}

void HomePage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto s = scheme();
    // A blurred window shows through the whole row; the sidebar keeps its chrome at the blur's
    // opacity.
    if (!m_blur)
        p.fillRect(rect(), vantor_ui::colorOf(vantor_ui::SurfaceLevel::page, s).toQColor());
    if (m_chrome != Chrome::sidebar || !m_navigation)
        return;
    const QRect side = m_navigation->geometry();
    const vantor_ui::Color chrome = vantor_ui::chromeSurface(s);
    p.fillRect(side, (m_blur ? chrome.withAlpha(*m_blur) : chrome).toQColor());
    // The divider on the sidebar's trailing edge, one device pixel wide.
    p.setPen(QPen(vantor_ui::Divider::colorOf(this).toQColor(), 0));
    // QRect::right() is the last pixel inside, so a sidebar 200 wide starting at 0 gives 199.5,
    // the centre of that pixel. bottom() counts in the same way, hence the 1 added to it below.
    const double x = layoutDirection() == Qt::RightToLeft ? side.left() + 0.5 : side.right() + 0.5;
    p.drawLine(QPointF(x, side.top()), QPointF(x, side.bottom() + 1));
}

// Sends back requests to handleBack. The pointer is guarded because a request can arrive when the
// home is already gone, and it is then answered with false.
QWidget* homeBackScopeContainer(HomePage* home)
{
    QPointer<HomePage> guarded(home);
    return new vantor_ui::PopGuard(home, [guarded](QWidget*) -> QCoro::Task<bool> {
        if (!guarded)
            co_return false;
        co_return co_await guarded->handleBack();
    });
}

} // namespace kolven::ui
