/*
 * Builds dashboard cards that show settings held in providers and write the user's choices back to
 * them. A press or a toggle only changes the provider; a listener on the same value then updates
 * the buttons, switches and texts, so a change made elsewhere reaches the card by the same path.
 * The constructors create their widgets before they register listeners, because the listeners
 * reach into those widgets. Callbacks hold the container by reference, so it has to outlive the
 * cards.
 */
#include "views/dashboard/mode_cards.h"

#include "l10n/app_localizations.h"
#include "providers/core_config_state.h"
#include "providers/patch_setting.h"
#include "providers/settings_state.h"
#include "providers/setup_action.h"
#include "views/dashboard/dashboard_density.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/dashboard_card_header.h"
#include "views/dashboard/dashboard_switch_row.h"
#include "views/dashboard/dashboard_connected_buttons.h"
#include "vantor_ui/surfaces/shape_badge.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/outbound_mode_help.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/shapes/material_shapes.h"
#include "vantor_ui/theme/context.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kolven::views::dashboard {

using models::Mode;
namespace Shapes = vantor_ui::shapes::MaterialShapes;

// The mode goes through the setup action's changeMode() instead of a direct write to the config,
// as the TUN switch below does. The early return keeps a press on the selected button from
// starting that action again.
void changeDashboardMode(reactive::ProviderContainer& container, Mode mode)
{
    if (container.read(providers::patchClashConfigProvider).mode == mode)
        return;
    container.read(providers::setupActionProvider.notifier())->changeMode(mode);
}

// One item list drives both the buttons and the listener at the end: m_buttons[i] belongs to
// items[i], so the two must keep the same order and length.
OutboundModeCard::OutboundModeCard(reactive::ProviderContainer& container, bool withHelp, QWidget* parent)
    : KitWidget(parent)
{
    const auto t = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = dashboardCardColumn(body);
    column->addWidget(new DashboardCardHeader(DashboardGlyphs::mode(), t.outboundMode()));
    auto* group = new DashboardConnectedGroup;
    // An empty mode marks a button that is no choice: it is never selected and its press opens the
    // help.
    struct Item {
        const vantor_ui::Glyph* glyph;
        QString label;
        std::optional<Mode> mode;
    };
    std::vector<Item> items {{&DashboardGlyphs::rule(), t.ruleMode(), Mode::rule},
                             {&DashboardGlyphs::globe(), t.global(), Mode::global}};
    // In the help form direct has no button, so while the stored mode is direct none of the three
    // is selected.
    if (withHelp)
        items.push_back({&DashboardGlyphs::help(), t.xboardOutboundHelp(), std::nullopt});
    else
        items.push_back({&DashboardGlyphs::direct(), t.direct(), Mode::direct});
    const Mode current = container.read(providers::patchClashConfigProvider).mode;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item item = items[i];
        DashboardConnectedButton::Args args;
        if (item.mode)
            args.selected = *item.mode == current;
        // With three items, index 0 is first, index 2 is last (2 + 1 == 3) and index 1 is neither.
        args.isFirst = i == 0;
        args.isLast = i + 1 == items.size();
        args.glyph = item.glyph;
        args.label = item.label;
        // The mode is copied into the callback because item lives only for this turn of the loop.
        if (item.mode)
            args.onPressed = [&container, mode = *item.mode] { changeDashboardMode(container, mode); };
        else
            args.onPressed = [&container, this] {
                // The setting is read at the press, not while the card is built, so the help gets
                // the value current at that moment.
                showOutboundModeHelp(container, this, container.read(providers::unifiedProxyControlProvider));
            };
        auto* button = new DashboardConnectedButton(std::move(args));
        group->addButton(button);
        m_buttons.push_back(button);
    }
    column->addWidget(group);
    // The listener keeps its own copy of the items, since the constructor's list is gone when it
    // runs. On a change from rule to global, button 0 gets false and button 1 gets true; a help
    // button is skipped.
    container.listen(this, providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mode; }),
                     [this, items](Mode mode) {
                         for (std::size_t i = 0; i < items.size(); ++i)
                             if (items[i].mode)
                                 m_buttons[i]->setSelected(*items[i].mode == mode);
                     });
    fillWithCard(this, new DashboardCard({.semanticLabel = t.outboundMode()}, body));
}

// ---------------------------------------------------------------------------------------------

VpnCard::VpnCard(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent)
{
    const auto t = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_badge = new vantor_ui::ShapeBadge(&Shapes::circle(), {}, 48, &DashboardGlyphs::shield(), {}, 22);
    // The look is worked out from m_value on each call, so the listener below sets m_value before
    // it asks the badge to update.
    m_badge->setLook([this](QWidget* c) {
        const auto sch = vantor_ui::BuildContextExtension::colorScheme(c);
        return vantor_ui::ShapeBadge::Look {m_value ? &Shapes::cookie6Sided() : &Shapes::circle(),
                                 m_value ? sch.primary : DashboardColors::of(c).block,
                                 m_value ? sch.onPrimary : sch.onSurfaceVariant};
    });
    row->addWidget(m_badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addStretch();
    auto* title = new vantor_ui::TextLabel(QStringLiteral("VPN"));
    title->setRole(AppTextStyle::callout, true);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    texts->addWidget(title);
    auto* state = new vantor_ui::TextLabel(t.disabled());
    state->setRole(AppTextStyle::footnote);
    state->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    state->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_state = state;
    texts->addWidget(state);
    texts->addStretch();
    row->addLayout(texts, 1);
    // Shared by the switch and the tap on the card. It changes only the enable field of the
    // current settings and leaves the others as they are.
    auto set = [&container](bool on) {
        container.read(providers::vpnSettingProvider.notifier())->update([on](models::VpnProps v) {
            v.enable = on;
            return v;
        });
    };
    // The false here matches m_value's initial value; the listener at the end brings both to the
    // stored setting.
    auto* sw = new vantor_ui::Switch(false, set);
    sw->setLabel(QStringLiteral("VPN"));
    row->addWidget(sw, 0, Qt::AlignVCenter);
    // The sides keep the mobile density's insets; just the top and bottom are replaced.
    QMarginsF insets = dashboardCardInsets(DashboardDensity::mobile);
    insets.setTop(16);
    insets.setBottom(16);
    // The tap negates m_value, which changes only in the listener, so it toggles the last value
    // reported by the provider and not the switch's own position.
    m_card = new DashboardCard({.insets = insets, .onTap = [this, set] { set(!m_value); }, .semanticLabel = QStringLiteral("VPN")},
                               body);
    fillWithCard(this, m_card);
    container.listen(this, providers::vpnSettingProvider.select([](const models::VpnProps& v) { return v.enable; }),
                     [this, sw, state](bool on) {
                         // While the switch is hidden, as during construction or under a hidden
                         // parent, it takes the jumpTo() path; once visible it goes through
                         // setValue().
                         m_value = on;
                         if (sw->isVisible())
                             sw->setValue(on);
                         else
                             sw->jumpTo(on);
                         // The texts are fetched again on each change and not captured from the
                         // constructor. The label is captured with its own type because m_state is
                         // a plain QWidget pointer without setText().
                         const auto tt = l10n::currentAppLocalizations();
                         state->setText(on ? tt.enabled() : tt.disabled());
                         m_badge->update();
                     }, true);
}

// ---------------------------------------------------------------------------------------------

NetworkTakeoverCard::NetworkTakeoverCard(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent)
{
    // Slot 0 is the system proxy and slot 1 is TUN. row() casts TakeoverSwitch to an index, so
    // this order must match the enum.
    const auto t = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = dashboardCardColumn(body, 0);
    column->addWidget(new DashboardCardHeader(DashboardGlyphs::takeover(), t.networkTakeover()));
    column->addSpacing(12);
    const DashboardSwitchRow::Metrics metrics;
    m_rows[0] = new DashboardSwitchRow(DashboardGlyphs::takeover(), t.systemProxy(), metrics, [&container](bool on) {
        container.read(providers::networkSettingProvider.notifier())->update([on](models::NetworkProps n) {
            n.systemProxy = on;
            return n;
        });
    });
    // TUN is stored in the clash config, while the system proxy above is stored in the network
    // settings.
    m_rows[1] = new DashboardSwitchRow(DashboardGlyphs::shield(), t.tun(), metrics, [&container](bool on) {
        container.read(providers::patchClashConfigProvider.notifier())->update([on](models::PatchClashConfig c) {
            c.tun.enable = on;
            return c;
        });
    });
    column->addWidget(m_rows[0]);
    column->addSpacing(8);
    column->addWidget(m_rows[1]);
    fillWithCard(this, new DashboardCard({.semanticLabel = t.networkTakeover()}, body));

    struct ProxyLine {
        bool on;
        qint64 port;
        bool operator==(const ProxyLine&) const = default;
    };
    // The proxy row's text depends on two providers, so both are read here whichever of them
    // changed. On with port 7890 shows the port text for "7890"; off shows the disabled text
    // whatever the port.
    auto refreshProxy = [this, &container] {
        const bool on = container.read(providers::networkSettingProvider).systemProxy;
        const qint64 port = container.read(providers::patchClashConfigProvider).mixedPort;
        const auto tt = l10n::currentAppLocalizations();
        m_rows[0]->setValue(on, on ? tt.portValue(QString::number(port)) : tt.disabled());
    };
    container.listen(this, providers::networkSettingProvider.select([](const models::NetworkProps& n) { return n.systemProxy; }),
                     [refreshProxy](bool) { refreshProxy(); });
    // Without this second listener the row would go on showing the old port after a port change
    // while the proxy is on.
    container.listen(this, providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mixedPort; }),
                     [refreshProxy](qint64) { refreshProxy(); });
    container.listen(this, providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.tun.enable; }),
                     [this](bool on) {
                         const auto tt = l10n::currentAppLocalizations();
                         m_rows[1]->setValue(on, on ? tt.enabled() : tt.disabled());
                     }, true);
    // Gives the proxy row its first value; it needs m_rows to be filled by then.
    refreshProxy();
}

// Both titles go into one measurement, so the two rows show or hide their icons together and stay
// aligned. The default metrics here are the ones the rows were built with.
void NetworkTakeoverCard::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    const auto t = l10n::currentAppLocalizations();
    const DashboardSwitchRow::Metrics metrics;
    // A row that has no width yet is estimated from the card: a new width of 300 gives 300 - 52 =
    // 248.
    const double width = m_rows[0]->width() > 0 ? m_rows[0]->width() : e->size().width() - 52;
    const bool fits = DashboardSwitchRow::iconFits(this, metrics.padding, {t.systemProxy(), t.tun()}, metrics.iconSize, width);
    for (auto* row : m_rows)
        row->setShowIcon(fits);
}

} // namespace kolven::views::dashboard
