#include "ui/home_page.h"

#include "l10n/l10n_labels.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "providers/shell_state.h"
#include "ui/page_activity_scope.h"
#include "vantor_ui/focus/page_focus.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/page_scopes.h"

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

HomeNavigation::HomeNavigation(Style style, QWidget* parent)
    : KitWidget(parent)
    , m_style(style)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Navigation"));
    if (style == Style::dock)
        setAttribute(Qt::WA_TranslucentBackground);
}

void HomeNavigation::setItems(std::vector<NavigationItem> items, int selected)
{
    m_items = std::move(items);
    m_selected = selected;
    update();
}

QRectF HomeNavigation::dockRect() const
{
    const double n = std::max<std::size_t>(m_items.size(), 1);
    const double w = std::min(width() - 2 * kDockMargin, std::max(240.0, n * 100.0));
    return QRectF((width() - w) / 2, height() - kDockMargin - kDockHeight, w, kDockHeight);
}

QRectF HomeNavigation::itemRect(int i) const
{
    const double n = std::max<std::size_t>(m_items.size(), 1);
    switch (m_style) {
    case Style::sidebar: return QRectF(4, 24 + i * 84.0, width() - 8, 76);
    case Style::bar: {
        const double w = width() / n;
        return QRectF(i * w, 0, w, kBarHeight);
    }
    case Style::dock: {
        const QRectF dock = dockRect().adjusted(6, 6, -6, -6);
        const double w = dock.width() / n;
        return QRectF(dock.left() + i * w, dock.top(), w, dock.height());
    }
    }
    return {};
}

int HomeNavigation::itemAt(const QPointF& pos) const
{
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        if (itemRect(i).contains(pos))
            return i;
    return -1;
}

void HomeNavigation::mousePressEvent(QMouseEvent* e)
{
    m_pressed = itemAt(e->position());
    update();
}

void HomeNavigation::mouseReleaseEvent(QMouseEvent* e)
{
    const int at = itemAt(e->position());
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    if (at >= 0 && at == pressed)
        emit chosen(at);
}

void HomeNavigation::mouseMoveEvent(QMouseEvent* e)
{
    const int at = itemAt(e->position());
    if (at != m_hovered) {
        m_hovered = at;
        update();
    }
}

void HomeNavigation::leaveEvent(QEvent*)
{
    m_hovered = -1;
    update();
}

void HomeNavigation::keyPressEvent(QKeyEvent* e)
{
    const int n = static_cast<int>(m_items.size());
    const bool vertical = m_style == Style::sidebar;
    const int forward = vertical ? Qt::Key_Down : Qt::Key_Right;
    const int backward = vertical ? Qt::Key_Up : Qt::Key_Left;
    if (n > 0 && e->key() == forward)
        emit chosen((m_selected + 1) % n);
    else if (n > 0 && e->key() == backward)
        emit chosen((m_selected + n - 1) % n);
    else
        KitWidget::keyPressEvent(e);
}

void HomeNavigation::paintEvent(QPaintEvent*)
{
    const auto& s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = s.brightness == vantor_ui::Brightness::dark;

    switch (m_style) {
    case Style::sidebar:
        p.fillRect(rect(), s.surfaceContainerLow.toQColor());
        p.fillRect(QRectF(width() - 1, 0, 1, height()), s.onSurface.withAlpha(0.08).toQColor());
        break;
    case Style::bar:
        p.fillRect(rect(), s.surfaceContainer.toQColor());
        p.fillRect(QRectF(0, 0, width(), 1), s.onSurface.withAlpha(0.08).toQColor());
        break;
    case Style::dock: {
        const QRectF dock = dockRect();
        QPainterPath pill;
        pill.addRoundedRect(dock, dock.height() / 2, dock.height() / 2);
        for (int i = 3; i >= 1; --i) { // a soft shadow under the floating pill
            QPainterPath shadow;
            const QRectF r = dock.adjusted(-i * 1.5, -i + 3, i * 1.5, i * 2.0 + 3);
            shadow.addRoundedRect(r, r.height() / 2, r.height() / 2);
            p.fillPath(shadow, QColor(0, 0, 0, dark ? 40 : 14));
        }
        p.fillPath(pill, s.surfaceContainerHigh.toQColor());
        p.setPen(QPen(s.onSurface.withAlpha(dark ? 0.12 : 0.06).toQColor(), 1));
        p.drawPath(pill);
        break;
    }
    }

    const auto labelStyle = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::caption1, this, true);
    const QFont labelFont = labelStyle.toFont();
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        const QRectF r = itemRect(i);
        const bool selected = i == m_selected;
        const QRectF indicator(r.center().x() - 28, r.top() + (m_style == Style::dock ? 4 : 8), 56, 30);
        if (selected || i == m_hovered || i == m_pressed) {
            QPainterPath path;
            path.addRoundedRect(indicator, 15, 15);
            vantor_ui::Color fill = selected ? s.secondaryContainer : s.onSurface.withAlpha(i == m_pressed ? 0.10 : 0.05);
            p.fillPath(path, fill.toQColor());
        }
        if (const auto* glyph = m_items[static_cast<std::size_t>(i)].glyph) {
            const QRectF box(indicator.center().x() - 11, indicator.center().y() - 11, 22, 22);
            vantor_ui::paintGlyph(p, *glyph, box, selected ? s.onSecondaryContainer : s.onSurfaceVariant,
                                  selected ? 1.0 : 0.0);
        }
        p.setFont(labelFont);
        p.setPen((selected ? s.onSurface : s.onSurfaceVariant).toQColor());
        const QString label = l10n::pageLabel(m_items[static_cast<std::size_t>(i)].label);
        if (m_style == Style::sidebar) {
            // The rail is narrow: a long label takes a second line before it is cut.
            const QRectF labelBox(r.left(), indicator.bottom() + 3, r.width(), 32);
            p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, label);
        } else {
            const QRectF labelBox(r.left() + 2, indicator.bottom() + 2, r.width() - 4, 18);
            p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(label, Qt::ElideRight, static_cast<int>(labelBox.width())));
        }
    }
}

// Paints the outgoing and the incoming page from snapshots while a mobile switch runs.
class HomePage::PageTransition final : public QWidget {
public:
    explicit PageTransition(QWidget* parent)
        : QWidget(parent)
        , m_controller(std::make_unique<vantor_ui::AnimationController>())
    {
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
        m_controller->setValue(0);
        using namespace std::chrono_literals;
        return fade ? m_controller->animateTo(1, 220ms, vantor_ui::Curves::easeInOut())
                    : m_controller->animateTo(1, 300ms, vantor_ui::Curves::easeOut());
    }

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
    new vantor_ui::BottomInsetScope(m_pageArea, 0.0);
    m_transition = new PageTransition(m_pageArea);

    using namespace providers;
    // Listeners keep the values they are handed: reading a provider inside its own
    // notification would be a circular read.
    m_nav = std::make_unique<NavigationState>(m_container.read(navigationStateProvider));
    m_floating = m_container.read(appSettingProvider).floatingNavigationBar;
    m_fade = m_container.read(appSettingProvider).tabAnimation == models::TabAnimation::fade;
    m_shown = m_container.read(shownPageLabelProvider);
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
    m_subscriptions.push_back(m_container.listen(appSettingProvider, [this](const models::AppSettingProps& settings) {
        m_fade = settings.tabAnimation == models::TabAnimation::fade;
        if (settings.floatingNavigationBar != m_floating) {
            m_floating = settings.floatingNavigationBar;
            relayout();
        }
    }));
    m_subscriptions.push_back(m_container.listen(currentPageLabelProvider, [this](PageLabel label) {
        toPage(label, false);
    }));
    m_subscriptions.push_back(m_container.listen(shownPageLabelProvider, [this](PageLabel shown) {
        m_shown = shown;
        updateActivity();
    }));
    rebuild(m_container.read(currentNavigationItemsStateProvider).value);
}

HomePage::~HomePage() = default;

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
    m_container.read(providers::currentPageLabelProvider.notifier())->setState(label);
}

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
    PageSlot& slot = m_pages[item.label];
    if (!slot.host) {
        slot.host = new QWidget(m_pageArea);
        slot.host->setObjectName(QStringLiteral("page_") + l10n::pageLabel(item.label));
        PageActivityScope::install(slot.host, false);
        auto* focus = new vantor_ui::PageFocusScope(slot.host);
        slot.page = item.builder ? item.builder(focus) : new QWidget(focus);
        slot.page->setParent(focus);
        focus->setGeometry(m_pageArea->rect());
        slot.host->setGeometry(m_pageArea->rect());
        slot.host->hide();
    }
    return slot;
}

void HomePage::rebuild(std::vector<NavigationItem> items)
{
    const auto labels = [](const std::vector<NavigationItem>& list) {
        std::vector<PageLabel> out;
        for (const auto& i : list)
            out.push_back(i.label);
        return out;
    };
    const bool changed = labels(items) != labels(m_items);
    m_items = std::move(items);
    relayout();
    if (changed || m_current < 0) {
        m_transition->finish();
        toPage(m_container.read(providers::currentPageLabelProvider), true);
    }
}

void HomePage::relayout()
{
    const auto& nav = *m_nav;
    const bool floating = m_floating;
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
                if (index >= 0 && index < static_cast<int>(m_items.size()))
                    handleToPage(m_items[static_cast<std::size_t>(index)].label);
            });
            m_navigation->show();
        }
    }
    if (m_navigation)
        m_navigation->setItems(m_items, m_current < 0 ? 0 : m_current);

    const int w = width();
    const int h = height();
    QRect pages(0, 0, w, h);
    double inset = 0;
    switch (m_chrome) {
    case Chrome::none: break;
    case Chrome::sidebar: {
        const int side = static_cast<int>(HomeNavigation::kSidebarWidth);
        m_navigation->setGeometry(0, 0, side, h);
        pages = QRect(side, 0, std::max(0, w - side), h);
        break;
    }
    case Chrome::bar: {
        const int bar = static_cast<int>(HomeNavigation::kBarHeight);
        m_navigation->setGeometry(0, h - bar, w, bar);
        pages = QRect(0, 0, w, std::max(0, h - bar));
        break;
    }
    case Chrome::dock: {
        const int dock = static_cast<int>(HomeNavigation::dockInset() + 12);
        m_navigation->setGeometry(0, h - dock, w, dock);
        inset = HomeNavigation::dockInset();
        break;
    }
    }
    m_pageArea->setGeometry(pages);
    m_pageArea->setVisible(m_chrome != Chrome::none);
    vantor_ui::BottomInsetScope::nearestOf(m_pageArea)->setValue(inset);
    for (auto& [label, slot] : m_pages) {
        slot.host->setGeometry(m_pageArea->rect());
        for (QWidget* child : slot.host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->setGeometry(slot.host->rect());
            if (auto* focus = qobject_cast<vantor_ui::PageFocusScope*>(child))
                for (QWidget* page : focus->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    page->setGeometry(focus->rect());
        }
    }
    if (m_navigation)
        m_navigation->raise();
    update();
}

void HomePage::showOnly(int index)
{
    m_current = index;
    PageSlot& shown = ensurePage(index);
    relayout();
    for (auto& [label, slot] : m_pages)
        slot.host->setVisible(slot.host == shown.host);
    updateActivity();
}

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
    const int request = ++m_requests;
    const int current = m_current;
    m_transition->finish();
    const bool mobile = m_nav->viewMode == providers::ViewMode::mobile;
    if (current < 0 || current == target || !mobile || immediate || !isVisible()) {
        showOnly(target);
        return;
    }
    const bool fade = m_fade;
    // Only the two pages take part, however far apart they are.
    const QPixmap from = ensurePage(current).host->grab();
    showOnly(target);
    const QPixmap to = ensurePage(target).host->grab();
    const auto done = m_transition->run(from, to, target > current, fade);
    done.whenDone([self = QPointer<HomePage>(this), request](bool) {
        if (self && self->m_requests == request)
            self->m_transition->finish();
    });
}

void HomePage::resizeEvent(QResizeEvent*)
{
    // The window's content is the view: its size decides the layout.
    m_container.read(providers::viewSizeProvider.notifier())->setState(QSizeF(size()));
    relayout();
}

void HomePage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), scheme().surface.toQColor());
}

} // namespace kolven::ui
