#include "tray_menu.h"

#include "tray_menu_item_view.h"

#include <QActionGroup>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <optional>

namespace kolven::host {

using engine::Value;
using engine::ValueList;

namespace {

QString itemMapText(const Value& map, const char* key)
{
    const Value* v = map.find(QString::fromLatin1(key));
    return v && v->isString() ? v->toString() : QString();
}

// An action's text reads "&" as a mnemonic marker; names from outside stay as they are.
QString plainActionText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

// The shown text of an action's text: "&&" is one "&", a lone "&" marks a mnemonic.
QString shownActionText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

TrayMenuItemView::Content contentOf(const QStyleOptionMenuItem& opt)
{
    TrayMenuItemView::Content c;
    const qsizetype tab = opt.text.indexOf(QLatin1Char('\t'));
    c.label = shownActionText(tab < 0 ? opt.text : opt.text.left(tab));
    if (tab >= 0 && tab + 1 < opt.text.size())
        c.detail = shownActionText(opt.text.mid(tab + 1));
    c.checked = opt.checkType != QStyleOptionMenuItem::NotCheckable && opt.checked;
    c.exclusive = opt.checkType == QStyleOptionMenuItem::Exclusive;
    c.enabled = opt.state.testFlag(QStyle::State_Enabled);
    c.hasSubmenu = opt.menuItemType == QStyleOptionMenuItem::SubMenu;
    return c;
}

// The card's outline as a window mask: a window cannot be see-through on every desktop.
QRegion cardRegion(const QRect& bounds)
{
    const double radius = TrayMenuItemView::metrics().menuRadius();
    QPainterPath card;
    card.addRoundedRect(QRectF(bounds), radius, radius);
    return QRegion(card.toFillPolygon().toPolygon());
}

// Hands the status-bar menu's drawing to TrayMenuItemView; everything else stays the desktop's.
class TrayMenuStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        case PM_MenuPanelWidth:
        case PM_MenuHMargin:
            return 0;
        case PM_MenuVMargin:
            return TrayMenuItemView::metrics().menuMargin;
        case PM_SubMenuOverlap:
            return TrayMenuItemView::metrics().submenuGap;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const TrayMenuItemView::Metrics& m = TrayMenuItemView::metrics();
        if (item->menuItemType == QStyleOptionMenuItem::Separator)
            return {m.textX + m.trailingInset, m.separatorHeight};
        // The menu adds its widest detail once for all rows; a row with one keeps the gap
        // (and a pixel for the menu's whole-pixel measure of the detail).
        TrayMenuItemView::Content c = contentOf(*item);
        const bool detail = c.detail.has_value();
        c.detail.reset();
        QSize s = TrayMenuItemView::sizeOf(c, item->font);
        if (detail)
            s.rwidth() += m.detailGap + 1;
        return s;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuEmptyArea)
            return;
        if (element != CE_MenuItem || !item) {
            QProxyStyle::drawControl(element, option, p, widget);
            return;
        }
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            TrayMenuItemView::paintSeparator(*p, item->rect, item->palette);
            return;
        }
        TrayMenuItemView::paint(*p, item->rect, contentOf(*item), item->state.testFlag(State_Selected), item->palette,
                                item->font);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                       const QWidget* widget) const override
    {
        if (element == PE_PanelMenu) {
            TrayMenuItemView::paintCard(*p, option->rect, option->palette);
            return;
        }
        if (element == PE_FrameMenu)
            return;
        QProxyStyle::drawPrimitive(element, option, p, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Menu_Mask) {
            // Only a window needs cutting; drawn inside another widget the corners show it.
            auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData);
            if (!mask || !option || !widget || !widget->isWindow())
                return 0;
            mask->region = cardRegion(option->rect);
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* trayMenuStyle()
{
    static QPointer<TrayMenuStyle> style;
    if (!style) {
        style = new TrayMenuStyle;
        style->setParent(qApp);
    }
    return style;
}

void addTrayEntries(TrayMenu* menu, const ValueList& items, const std::function<void(qint64)>& onSelect)
{
    // Neighbouring choices form one exclusive group, drawn with a dot for the chosen one.
    QActionGroup* choices = nullptr;
    for (const Value& item : items) {
        if (!item.isMap())
            continue;
        const QString type = itemMapText(item, "type");
        const Value* exclusive = item.find(QStringLiteral("exclusive"));
        const bool choice = type == QLatin1String("checkbox") && exclusive && exclusive->isBool() && exclusive->toBool();
        if (!choice)
            choices = nullptr;
        if (type == QLatin1String("separator")) {
            menu->addSeparator();
            continue;
        }
        const Value* idValue = item.find(QStringLiteral("id"));
        const qint64 id = idValue && idValue->isInt() ? idValue->toInt() : 0;
        const Value* enabledValue = item.find(QStringLiteral("enabled"));
        const bool enabled = enabledValue && enabledValue->isBool() ? enabledValue->toBool() : true;
        QString text = plainActionText(itemMapText(item, "label"));
        const QString detail = itemMapText(item, "detail");
        // A status-notifier host shows the label as it is: the detail follows a tab, which this
        // menu and Qt-drawn hosts set right-aligned and GTK-drawn ones at a tab stop. (The model's
        // own shortcut property is not drawn by every host, and a hint there would vanish.)
        if (!detail.isEmpty())
            text += QLatin1Char('\t') + plainActionText(detail);
        if (type == QLatin1String("submenu")) {
            const Value* children = item.find(QStringLiteral("items"));
            auto* sub = new TrayMenu(children && children->isList() ? children->toList() : ValueList{}, onSelect, menu);
            sub->setTitle(text);
            QAction* entry = menu->addMenu(sub);
            entry->setEnabled(enabled);
            entry->setData(id);
            continue;
        }
        QAction* action = menu->addAction(text);
        action->setData(id);
        action->setEnabled(enabled);
        if (type == QLatin1String("checkbox")) {
            const Value* checked = item.find(QStringLiteral("checked"));
            action->setCheckable(true);
            action->setChecked(checked && checked->isBool() && checked->toBool());
            if (choice) {
                if (!choices) {
                    choices = new QActionGroup(menu);
                    choices->setExclusive(true);
                }
                choices->addAction(action);
            }
        }
        QObject::connect(action, &QAction::triggered, menu, [onSelect, id] { onSelect(id); });
    }
}

} // namespace

TrayMenu::TrayMenu(const ValueList& items, std::function<void(qint64)> onSelect, QWidget* parent)
    : QMenu(parent), m_onSelect(std::move(onSelect))
{
    setStyle(trayMenuStyle());
    adoptApplicationLook();
    connect(this, &QMenu::aboutToShow, this, &TrayMenu::adoptApplicationLook);
    addTrayEntries(this, items, m_onSelect);
}

void TrayMenu::rebuild(const ValueList& items)
{
    // The entries go before the submenus and groups they name, so the exported model drops
    // them first; the menu object itself stays, and with it what a host listens to.
    clear();
    qDeleteAll(findChildren<TrayMenu*>(Qt::FindDirectChildrenOnly));
    qDeleteAll(findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    addTrayEntries(this, items, m_onSelect);
    adoptApplicationLook();
}

void TrayMenu::adoptApplicationLook()
{
    setPalette(QApplication::palette(this));
    setFont(QApplication::font(this));
    for (TrayMenu* sub : findChildren<TrayMenu*>(Qt::FindDirectChildrenOnly))
        sub->adoptApplicationLook();
}

} // namespace kolven::host
