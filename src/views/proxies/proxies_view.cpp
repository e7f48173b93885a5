/*
 * Hosts the proxies screen: a scaffold whose bar holds search, actions and an options menu, over a
 * body that shows either the tab view or the list view. The style setting decides which. Menu
 * choices are written to that provider, and its listeners then swap the body and rebuild the bar,
 * so the widgets follow the stored setting and not the click. m_isTab, m_testing and m_loading
 * mirror provider values, and the bar is built from them, the leading action and the compact flag.
 * Search text goes into a query provider, where the body views read it.
 */
#include "views/proxies/proxies_view.h"

#include "l10n/app_localizations.h"
#include "providers/busy_state.h"
#include "providers/delay_state.h"
#include "providers/settings_state.h"
#include "vantor_ui/controls/scaffold.h"
#include "views/proxies/proxies_glyphs.h"
#include "views/proxies/proxies_list_view.h"
#include "views/proxies/proxies_tab_view.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace kolven::views::proxies {

using namespace kolven::providers;
using models::ProxiesStyleProps;

ProxiesView::ProxiesView(reactive::ProviderContainer& container, std::optional<QString> groupName,
                         std::optional<ui::IconButtonData> leadingAction, bool compact, QWidget* parent)
    : KitWidget(parent), m_container(container), m_groupName(std::move(groupName)), m_leading(std::move(leadingAction)),
      m_compact(compact)
{
    auto* bodyHost = new QWidget;
    m_body = new QStackedLayout(bodyHost);
    m_body->setContentsMargins(0, 0, 0, 0);

    // The presentation follows the style's type; the actions follow whether it is tabs.
    m_isTab = m_container.read(proxiesStyleSettingProvider).type == models::ProxiesType::tab;
    m_testing = m_container.read(currentGroupDelayTestingProvider);
    m_loading = m_container.read(loadingProvider(LoadingTag::proxies));
    // Chooses the body by m_isTab, which must be read before this.
    rebuildBody();

    // The page frame: its bar (title, search, actions, More) floats over the body, which keeps
    // below it; in narrow bars the search is a button that opens the field over the bar.
    ui::Scaffold::Args args;
    args.title = l10n::AppLocalizations().nodeList();
    args.body = new vantor_ui::AppBarClearance(bodyHost);
    args.searchState = ui::AppBarSearchState{.onSearch = [this](const QString& text) { onSearch(text); }};
    args.groupLeadingActions = !m_leading;
    args.isLoading = m_loading;
    m_scaffold = new ui::Scaffold(std::move(args));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_scaffold);

    m_container.listen(this, proxiesStyleSettingProvider.select([](const ProxiesStyleProps& s) {
        return s.type == models::ProxiesType::tab;
    }), [this](bool isTab) {
        // A repeated value must stop here: in list mode rebuildBody deletes the list and makes a
        // new one, which would lose its scroll position.
        if (isTab == m_isTab)
            return;
        m_isTab = isTab;
        rebuildBody();
        rebuildBar();
    });
    // The options menu marks the current style.
    m_container.listen(this, proxiesStyleSettingProvider, [this](const ProxiesStyleProps&) { rebuildBar(); });
    m_container.listen(this, currentGroupDelayTestingProvider, [this](bool testing) {
        m_testing = testing;
        rebuildBar();
    });
    m_container.listen(this, loadingProvider(LoadingTag::proxies), [this](bool loading) {
        // Loading goes straight to the scaffold, as it changes nothing in the bar's actions or
        // menu.
        m_loading = loading;
        m_scaffold->setLoading(loading);
    });
    // Comes after the scaffold is made, since rebuildBar writes to m_scaffold.
    rebuildBar();
}

ProxiesView::~ProxiesView() = default;

void ProxiesView::onSearch(const QString& text)
{
    m_container.read(queryProvider(QueryTag::proxies).notifier())->setState(text);
}

void ProxiesView::updateStyle(const std::function<ProxiesStyleProps(const ProxiesStyleProps&)>& update)
{
    // Passes a function from the old style to the new one, so a change of one field starts from
    // the provider's current value and keeps the others.
    m_container.read(proxiesStyleSettingProvider.notifier())->update(update);
}

void ProxiesView::rebuildBody()
{
    const bool list = !m_isTab;
    if (list) {
        // A new list each time it is shown; the tab view lives as long as the screen.
        delete m_listView;
        // m_groupName is passed on without being used up, so each new list jumps to that group
        // again when it is first shown.
        m_listView = new ProxiesListView(m_container, m_groupName);
        m_body->addWidget(m_listView);
        m_body->setCurrentWidget(m_listView);
    } else {
        // Made on the first switch to tabs and then reused, so the chosen tab and the grid survive
        // a visit to the list.
        if (!m_tabView) {
            m_tabView = new ProxiesTabView(m_container);
            m_body->addWidget(m_tabView);
        }
        // The tab view becomes current before the list is deleted, so the stack does not have to
        // pick a replacement itself.
        m_body->setCurrentWidget(m_tabView);
        delete m_listView;
    }
}

// Describes the bar's buttons in order: the label, whether it is the primary one, and whether it
// is busy. With a leading action, tabs and no compact mode, the result is the leading action, the
// delay test and scroll-to-selected; a list without a leading action gives none. rebuildBar
// decides the same cases separately, so change both together.
std::vector<ProxiesView::BarAction> ProxiesView::barActions() const
{
    const l10n::AppLocalizations t;
    std::vector<BarAction> out;
    if (m_leading)
        out.push_back({m_leading->tooltip, true, false});
    else if (m_isTab)
        out.push_back({t.delayTest(), true, m_testing});
    if (m_leading && m_isTab)
        out.push_back({t.delayTest(), false, m_testing});
    if (m_isTab && !m_compact)
        out.push_back({t.scrollToSelected(), false, false});
    return out;
}

void ProxiesView::setLeadingAction(std::optional<ui::IconButtonData> action)
{
    // Replaces an existing leading action but does not add or remove one; the scaffold's
    // groupLeadingActions was fixed at construction by whether there was one. An equal action is
    // stored without rebuilding the bar.
    if (!m_leading || !action || *action == *m_leading) {
        if (m_leading && action)
            m_leading = std::move(action);
        return;
    }
    m_leading = std::move(action);
    rebuildBar();
}

void ProxiesView::pressDelayTest()
{
    // The action refuses a second test of a group under test; the button is disabled meanwhile.
    if (m_testing || !m_tabView)
        return;
    m_tabView->delayTestCurrentGroup();
}

void ProxiesView::pressScrollToSelected()
{
    if (m_tabView)
        m_tabView->scrollToGroupSelected();
}

std::optional<ui::IconButtonData> ProxiesView::delayTestAction() const
{
    if (!m_isTab)
        return std::nullopt;
    // The method is const, but the callback starts a test through a non-const method when the
    // button is pressed.
    auto* self = const_cast<ProxiesView*>(this);
    return ui::IconButtonData{.glyph = &boltGlyph(),
                              .onPressed = [self] { self->pressDelayTest(); },
                              .tooltip = l10n::AppLocalizations().delayTest(),
                              .isLoading = m_testing};
}

void ProxiesView::rebuildBar()
{
    const auto delayTest = delayTestAction();
    // A leading action takes the primary place and pushes the delay test into the actions below.
    // Without one the delay test is primary, and in list mode there is then no primary at all.
    const std::optional<ui::IconButtonData> primary = m_leading ? m_leading : delayTest;
    std::vector<ui::IconButtonData> actions;
    if (m_leading && delayTest)
        actions.push_back(*delayTest);
    if (m_isTab && !m_compact)
        actions.push_back({.glyph = &crosshairGlyph(),
                           .onPressed = [this] { pressScrollToSelected(); },
                           .tooltip = l10n::AppLocalizations().scrollToSelected()});
    std::vector<ui::IconButtonData> kept;
    if (primary)
        kept.push_back(*primary);
    m_scaffold->setBar(primary, std::move(actions), menuItems(), std::move(kept));
}

std::vector<vantor_ui::PopupMenuItemRef> ProxiesView::menuItems() const
{
    if (m_compact)
        return {};
    const l10n::AppLocalizations t;
    const ProxiesStyleProps style = m_container.read(proxiesStyleSettingProvider);
    auto* self = const_cast<ProxiesView*>(this);
    // Turns a setter for one field into a menu callback. The setter works on a copy of the style
    // the provider holds when the item is chosen, not on the style read above, so a menu built
    // earlier does not write back stale fields.
    auto set = [self](auto apply) {
        return [self, apply](auto value) {
            self->updateStyle([apply, value](const ProxiesStyleProps& old) {
                ProxiesStyleProps next = old;
                apply(next, value);
                return next;
            });
        };
    };
    using models::ProxiesIconStyle;
    using models::ProxiesLayout;
    using models::ProxiesSortType;
    using models::ProxiesType;
    using models::ProxyCardType;
    std::vector<vantor_ui::PopupMenuItemRef> items;
    items.push_back(optionsMenuItem<ProxiesType>(
        styleGlyph(), t.style(), set([](ProxiesStyleProps& s, ProxiesType v) { s.type = v; }),
        {ProxiesType::tab, ProxiesType::list},
        [t](ProxiesType v) { return v == ProxiesType::tab ? t.tab() : t.list(); }, style.type,
        vantor_ui::PopupMenuSection{}));
    items.push_back(optionsMenuItem<ProxiesSortType>(
        sortGlyph(), t.sort(), set([](ProxiesStyleProps& s, ProxiesSortType v) { s.sortType = v; }),
        {ProxiesSortType::none, ProxiesSortType::delay, ProxiesSortType::name},
        [t](ProxiesSortType v) {
            // The last branch takes every value not tested before it, so a new sort type would be
            // labelled as name until it gets its own case. The layout, size and icon style labels
            // below work the same way.
            return v == ProxiesSortType::none ? t.defaultText() : v == ProxiesSortType::delay ? t.delay() : t.name();
        },
        style.sortType));
    items.push_back(optionsMenuItem<ProxiesLayout>(
        layoutGlyph(), t.layout(), set([](ProxiesStyleProps& s, ProxiesLayout v) { s.layout = v; }),
        {ProxiesLayout::loose, ProxiesLayout::standard, ProxiesLayout::tight},
        [t](ProxiesLayout v) {
            return v == ProxiesLayout::loose ? t.loose() : v == ProxiesLayout::standard ? t.standard() : t.tight();
        },
        style.layout));
    items.push_back(optionsMenuItem<ProxyCardType>(
        sizeGlyph(), t.size(), set([](ProxiesStyleProps& s, ProxyCardType v) { s.cardType = v; }),
        {ProxyCardType::loose, ProxyCardType::standard, ProxyCardType::compact},
        [t](ProxyCardType v) {
            return v == ProxyCardType::loose ? t.loose() : v == ProxyCardType::standard ? t.standard() : t.compact();
        },
        style.cardType));
    // Offered for the list only. The listener on the whole style rebuilds the bar, so this item
    // comes and goes as the type changes.
    if (style.type == ProxiesType::list)
        items.push_back(optionsMenuItem<ProxiesIconStyle>(
            iconStyleGlyph(), t.iconStyle(), set([](ProxiesStyleProps& s, ProxiesIconStyle v) { s.iconStyle = v; }),
            {ProxiesIconStyle::filled, ProxiesIconStyle::plain, ProxiesIconStyle::hidden},
            [t](ProxiesIconStyle v) {
                return v == ProxiesIconStyle::filled  ? t.iconStyleFilled()
                       : v == ProxiesIconStyle::plain ? t.iconStylePlain()
                                                      : t.iconStyleHidden();
            },
            style.iconStyle));
    return items;
}

} // namespace kolven::views::proxies
