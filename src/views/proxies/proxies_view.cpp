#include "views/proxies/proxies_view.h"

#include "l10n/app_localizations.h"
#include "providers/busy_state.h"
#include "providers/delay_state.h"
#include "providers/settings_state.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "views/proxies/proxies_glyphs.h"
#include "views/proxies/proxies_list_view.h"
#include "views/proxies/proxies_tab_view.h"

#include <QHBoxLayout>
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
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* barHost = new QWidget(this);
    barHost->setFixedHeight(64);
    m_bar = new QHBoxLayout(barHost);
    m_bar->setContentsMargins(20, 10, 16, 10);
    m_bar->setSpacing(8);
    m_title = new vantor_ui::TextLabel(l10n::AppLocalizations().nodeList(),
                                       vantor_ui::textStyleOf(vantor_ui::AppTextStyle::pageTitle, this, true), barHost);
    m_title->setMaxLines(1);
    vantor_ui::SearchField::Args search;
    search.onChanged = [this](const QString& text) { onSearch(text); };
    search.height = 40;
    search.hintText = l10n::AppLocalizations().search();
    m_search = new vantor_ui::SearchField(search, barHost);
    m_search->setMaximumWidth(320);
    m_busy = new vantor_ui::ActivityIndicator(20.0, std::nullopt, false, barHost);
    m_busy->hide();
    column->addWidget(barHost);
    auto* bodyHost = new QWidget(this);
    m_body = new QStackedLayout(bodyHost);
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bodyHost, 1);

    // The presentation follows the style's type; the actions follow whether it is tabs.
    m_isTab = m_container.read(proxiesStyleSettingProvider).type == models::ProxiesType::tab;
    m_container.listen(this, proxiesStyleSettingProvider.select([](const ProxiesStyleProps& s) {
        return s.type == models::ProxiesType::tab;
    }), [this](bool isTab) {
        if (isTab == m_isTab)
            return;
        m_isTab = isTab;
        rebuildBody();
        rebuildBar();
    });
    m_container.listen(this, currentGroupDelayTestingProvider, [this](bool testing) {
        m_testing = testing;
        rebuildBar();
    });
    m_container.listen(this, loadingProvider(LoadingTag::proxies), [this](bool loading) {
        m_loading = loading;
        m_busy->setVisible(loading);
    });
    m_testing = m_container.read(currentGroupDelayTestingProvider);
    m_loading = m_container.read(loadingProvider(LoadingTag::proxies));
    m_busy->setVisible(m_loading);
    rebuildBody();
    rebuildBar();
}

ProxiesView::~ProxiesView() = default;

void ProxiesView::restyleTitle()
{
    // The title takes the text colour of the theme it is shown in.
    vantor_ui::TextStyle style = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::pageTitle, this, true);
    style.color = scheme().onSurface;
    m_title->setStyle(style);
}

void ProxiesView::scopeChanged(const QByteArray& key)
{
    restyleTitle();
    KitWidget::scopeChanged(key);
}

void ProxiesView::showEvent(QShowEvent* e)
{
    KitWidget::showEvent(e);
    restyleTitle();
}

void ProxiesView::onSearch(const QString& text)
{
    m_container.read(queryProvider(QueryTag::proxies).notifier())->setState(text);
}

void ProxiesView::updateStyle(const std::function<ProxiesStyleProps(const ProxiesStyleProps&)>& update)
{
    m_container.read(proxiesStyleSettingProvider.notifier())->update(update);
}

void ProxiesView::rebuildBody()
{
    const bool list = !m_isTab;
    if (list) {
        // A new list each time it is shown; the tab view lives as long as the screen.
        delete m_listView;
        m_listView = new ProxiesListView(m_container, m_groupName);
        m_body->addWidget(m_listView);
        m_body->setCurrentWidget(m_listView);
    } else {
        if (!m_tabView) {
            m_tabView = new ProxiesTabView(m_container);
            m_body->addWidget(m_tabView);
        }
        m_body->setCurrentWidget(m_tabView);
        delete m_listView;
    }
}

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

void ProxiesView::rebuildBar()
{
    for (auto& b : m_barButtons)
        delete b;
    m_barButtons.clear();
    while (m_bar->count() > 0)
        m_bar->takeAt(0);
    m_bar->addWidget(m_title, 1);
    m_bar->addWidget(m_busy);
    m_bar->addWidget(m_search, 1);
    QWidget* host = m_title->parentWidget();
    const l10n::AppLocalizations t;
    auto add = [&](const vantor_ui::Glyph* glyph, QString tooltip, std::function<void()> onPressed, bool loading) {
        QWidget* w = nullptr;
        if (loading) {
            w = new vantor_ui::ActivityIndicator(20.0, std::nullopt, false, host);
            w->setFixedSize(40, 40);
            w->setToolTip(tooltip);
        } else {
            vantor_ui::IconButton::Args a;
            a.glyph = glyph;
            a.tooltip = std::move(tooltip);
            a.onPressed = std::move(onPressed);
            w = new vantor_ui::IconButton(a, host);
        }
        m_bar->addWidget(w);
        m_barButtons.emplace_back(w);
    };
    if (m_leading)
        add(m_leading->glyph, m_leading->tooltip, m_leading->onPressed, false);
    if (m_isTab)
        add(&boltGlyph(), t.delayTest(), [this] { pressDelayTest(); }, m_testing);
    if (m_isTab && !m_compact)
        add(&crosshairGlyph(), t.scrollToSelected(), [this] { pressScrollToSelected(); }, false);
    if (!m_compact)
        add(&moreGlyph(), QString(), [this] { openMenu(); }, false);
}

std::vector<vantor_ui::PopupMenuItemRef> ProxiesView::menuItems() const
{
    if (m_compact)
        return {};
    const l10n::AppLocalizations t;
    const ProxiesStyleProps style = m_container.read(proxiesStyleSettingProvider);
    auto* self = const_cast<ProxiesView*>(this);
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

void ProxiesView::openMenu()
{
    if (m_barButtons.empty() || !m_barButtons.back())
        return;
    QWidget* anchor = m_barButtons.back();
    vantor_ui::showPopupMenuAt(anchor, QPointF(anchor->width(), anchor->height()), menuItems(),
                               QRectF(QPointF(0, 0), QSizeF(anchor->size())));
}

} // namespace kolven::views::proxies
