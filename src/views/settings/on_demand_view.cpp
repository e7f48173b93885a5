/*
 * Builds the page that edits the excluded Wi-Fi names, shows the current network's name and asks
 * for the location permission. List edits pass through updateList to the provider, whose listener
 * calls refresh; that prunes the selection, rebuilds the header buttons and copies the list into
 * m_shown, from which the row delegate draws. The selection belongs to the page alone, so the
 * methods that change it call refresh themselves. Dialogs, the permission request and the network
 * query are coroutines tied to m_scope, which the destructor drops.
 */
#include "l10n/app_localizations.h"
#include "views/settings/on_demand_view.h"

#include "manager/integration/wifi_ssid_manager.h"
#include "platform/runtime/error.h"
#include "providers/ip_quality_state.h"
#include "providers/settings_state.h"
#include "ui/page_lists.h"
#include "ui/dialogs.h"
#include "ui/forms/form_page.h"
#include "ui/list_item.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "platform/runtime/common_print.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/settings/settings_glyphs.h"
#include "views/settings/settings_page_body.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/theme/app_text_style.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::settings {

namespace {

using providers::WifiSsidPermission;

// Built on first use and kept until the program ends, so the returned reference outlives each
// page.
const vantor_ui::Illustration& wifiIllustration()
{
    static const vantor_ui::GlyphIllustration i(wifiGlyph());
    return i;
}

} // namespace

std::optional<QString> ssidIssue(const QString& text, const QStringList& list, const std::optional<QString>& editing,
                                 const l10n::AppLocalizations& l10n)
{
    if (text.isEmpty())
        return l10n.ssidEmpty();
    // With Home and Work listed and Home being edited, Home passes and Work is refused. When a
    // name is being added, editing is null and differs from any text, so each listed name is
    // refused.
    if (list.contains(text) && text != editing)
        return l10n.ssidExists();
    return std::nullopt;
}

QStringList withSsid(const QStringList& list, const std::optional<QString>& editing, const QString& answer)
{
    // Editing B to D in [A, B, C] gives [A, C, D], so an edited name loses its place. With a null
    // editing nothing is taken out except repeats. The answer is appended without a comparison
    // with the kept names; the dialog has ssidIssue check that beforehand.
    QStringList out;
    for (const QString& s : list)
        if (!out.contains(s) && s != editing)
            out << s;
    out << answer;
    return out;
}

QStringList reorderedSsids(QStringList list, int from, int to)
{
    // QList::move needs both indexes in range, so a bad pair returns the list unchanged. The
    // target is the final position: moving 0 to 2 in [A, B, C] gives [B, C, A].
    if (from < 0 || from >= list.size() || to < 0 || to >= list.size())
        return list;
    list.move(from, to);
    return list;
}

QString networkNameText(const NetworkNameState& state, const l10n::AppLocalizations& l10n)
{
    // Without a default case the compiler can warn when a kind is added; the return after the
    // switch serves only values outside the enumerators.
    switch (state.kind) {
    case NetworkNameState::Kind::reading:
        return {};
    case NetworkNameState::Kind::connected:
        return state.ssid;
    case NetworkNameState::Kind::disconnected:
        return l10n.disconnected();
    case NetworkNameState::Kind::unavailable:
        return l10n.serviceUnavailable();
    }
    return {};
}

// One grouped row per excluded name: the name and its check box. A tap edits the name, or
// toggles it while the page selects.
class OnDemandView::Rows final : public vantor_ui::ListDelegate {
public:
    static constexpr int kSsidRow = 1;
    explicit Rows(OnDemandView& view) : m_view(view) {}

    // Counts the copy taken by refresh, not the provider's list, so count, keys and bound names
    // all describe the same state.
    int count() const override { return static_cast<int>(m_view.m_shown.size()); }
    // Stored names are unique, so each is its row's key.
    vantor_ui::RowKey keyOf(int index) const override { return m_view.m_shown[index]; }
    double estimateExtent(std::optional<int>, double) const override { return ui::ListItem::kMinHeight; }
    int kindOf(int) const override { return kSsidRow; }
    // Builds the row without a name or callbacks. Whatever depends on the index belongs in
    // bindRow, so that a row widget can be bound again to another name.
    QWidget* createRow(int) override
    {
        auto* item = new vantor_ui::DecorationListItem();
        item->row()->setTrailing(new vantor_ui::Checkbox(false));
        return item;
    }
    void bindRow(QWidget* row, int index) override
    {
        auto* item = static_cast<vantor_ui::DecorationListItem*>(row);
        // The callbacks capture the name rather than the index, so a tap still concerns this name
        // after the list has been reordered.
        const QString ssid = m_view.m_shown[index];
        const bool selected = m_view.m_selection.contains(ssid);
        item->row()->setTitleText(ssid);
        vantor_ui::Tooltip::set(item, ssid);
        // The callbacks are stored in the row widget; this pointer turns null when the page is
        // destroyed, and they then do nothing.
        QPointer<OnDemandView> view(&m_view);
        if (auto* check = item->findChild<vantor_ui::Checkbox*>()) {
            check->setValue(selected);
            check->setOnChanged([view, ssid](bool) {
                if (view)
                    view->toggleSelected(ssid);
            });
        }
        // The position depends on the count as well as the index: adding or removing a name can
        // change how a neighbouring row is drawn, even though its own name is the same.
        item->setPosition(vantor_ui::itemPositionInGroup(count(), index));
        item->setOptions({.selected = selected, .onTap = [view, ssid] {
                              if (!view)
                                  return;
                              // The check box starts a selection. From then on a tap on the row
                              // toggles too, until the last name is deselected and taps open the
                              // editor again.
                              if (!view->m_selection.isEmpty())
                                  view->toggleSelected(ssid);
                              else
                                  (void)view->addOrUpdate(ssid);
                          }});
    }

private:
    // The page owns this delegate through m_rows, so the reference stays valid for the delegate's
    // whole life.
    OnDemandView& m_view;
};

// Rows only stores the reference it is given, so it can be created here while the page is still
// under construction.
OnDemandView::OnDemandView(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container), m_rows(std::make_unique<Rows>(*this))
{
    setObjectName(QStringLiteral("OnDemandView"));
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<OnDemandView> self(this);

    m_authorize = new vantor_ui::FilledButton(
        {.label = l10n.tapToAuthorize(), .onPressed = [self] { if (self) (void)self->requestLocationPermission(); }});
    m_authorize->setObjectName(QStringLiteral("on-demand-authorize"));
    QWidget* permission = ui::ListItem::plain({.title = l10n.locationPermission(), .trailing = m_authorize, .grouped = true});
    m_networkLabel = new vantor_ui::TextLabel(QString());
    m_networkLabel->setObjectName(QStringLiteral("on-demand-network-name"));
    m_networkLabel->setRole(vantor_ui::AppTextStyle::subheadline);
    m_networkLabel->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    m_networkLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QWidget* network = ui::ListItem::plain({.title = l10n.networkName(), .trailing = m_networkLabel, .grouped = true});
    QWidget* prerequisites =
        vantor_ui::generateSection({permission, network}, l10n.prerequisites(), l10n.locationPermissionDesc());

    // Starts without buttons; refresh supplies them according to the selection.
    m_header = new vantor_ui::ListHeader(l10n.excludeSsids());
    auto* listHolder = new QWidget;
    listHolder->setAttribute(Qt::WA_TranslucentBackground);
    // Holds both the empty state and the list; refresh makes exactly one of them visible.
    m_listColumn = new QVBoxLayout(listHolder);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_empty = new vantor_ui::NullStatus(wifiIllustration(), l10n.ssidsEmpty());
    // In a scrolling column there is no height to fill: the empty state takes a block of its own.
    m_empty->setMinimumHeight(260);
    m_listColumn->addWidget(m_empty);
    // The names drag from anywhere on their rows; the page scrolls, so the list is as tall as its rows.
    m_list = ui::fittedList(m_rows.get(), this, [this](int from, int to) { reorder(from, to); });
    m_list->setDragFromAnywhere(true);
    m_listColumn->addWidget(m_list);
    auto* footer = new vantor_ui::ListFooter(l10n.excludeSsidsDesc());

    // There is no save button because each edit goes to the provider as it is made.
    m_page = new ui::FormPage({.title = l10n.onDemand(),
                               .actions = {{.glyph = &helpGlyph(),
                                            .onPressed = [self] { if (self) self->showHelp(); },
                                            .tooltip = l10n.onDemandHelpTitle()}},
                               .showSave = false,
                               .children = {prerequisites, m_header, listHolder, footer}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    // The listeners and the first refreshes come after all widgets exist, since refresh and
    // refreshPermission use the header, list, empty state and button without null checks. The
    // network name is read without being awaited, so the constructor does not wait for it.
    container.listen(this, providers::excludeSSIDsProvider, [this](const QStringList&) { refresh(); });
    container.listen(this, providers::locationPermissionsProvider, [this](WifiSsidPermission) { refreshPermission(); });
    refresh();
    refreshPermission();
    (void)readNetworkName();
}

QCoro::Task<void> OnDemandView::readNetworkName()
{
    // Unavailable is the starting value so that a caught error simply leaves it standing. A query
    // that succeeds without a name means disconnected, which is a different answer from a failed
    // query.
    NetworkNameState state{.kind = NetworkNameState::Kind::unavailable};
    try {
        // The code after this wait writes members and the label, so the wait is bound to the
        // page's scope.
        const std::optional<QString> ssid = co_await m_scope.guard(manager::integration::wifiSsidManager().getSsid());
        state = ssid ? NetworkNameState{.kind = NetworkNameState::Kind::connected, .ssid = *ssid}
                     : NetworkNameState{.kind = NetworkNameState::Kind::disconnected};
    } catch (const runtime::Error& e) {
        // No system bus or no NetworkManager: the name cannot be known, which the row says.
        runtime::logWarning(QStringLiteral("Unable to read the Wi-Fi SSID: ") + runtime::errorText(e));
    }
    // Success and caught failure both arrive here, so the stored state, the label and its tooltip
    // are updated together.
    m_networkName = state;
    const QString text = networkNameText(state, l10n::currentAppLocalizations());
    m_networkLabel->setText(text);
    vantor_ui::Tooltip::set(m_networkLabel, text);
}

OnDemandView::~OnDemandView()
{
    // Done in the destructor's body, while every member still exists, rather than left to member
    // destruction.
    m_scope.dropAll(); // no dialog's answer lands while the page goes
}

QStringList OnDemandView::ssids()
{
    return m_container.read(providers::excludeSSIDsProvider);
}

// Takes a function from list to list instead of a finished list. An edit that follows a dialog is
// thus worked out on the list the notifier passes in, not on a copy read before the dialog opened.
void OnDemandView::updateList(std::function<QStringList(QStringList)> fn)
{
    m_container.read(providers::excludeSSIDsProvider.notifier())->update(std::move(fn));
}

// Brings the whole page in line with the provider's list and the selection. The selection is
// pruned before the buttons are chosen: if its last name has left the list, the header must go
// back to the add button.
void OnDemandView::refresh()
{
    const auto l10n = l10n::currentAppLocalizations();
    const QStringList list = ssids();
    // Names no longer listed leave the selection.
    for (auto it = m_selection.begin(); it != m_selection.end();)
        it = list.contains(*it) ? std::next(it) : m_selection.erase(it);

    QPointer<OnDemandView> self(this);
    // A selection offers delete and select all; without one there is only add. The buttons are
    // made anew on each call.
    std::vector<QWidget*> actions;
    if (!m_selection.isEmpty()) {
        actions.push_back(new vantor_ui::IconButton(
            {.glyph = &ui::deleteGlyph(), .onPressed = [self] { if (self) self->deleteSelected(); }, .tooltip = l10n.delete_()}));
        actions.push_back(new vantor_ui::IconButton(
            {.glyph = &vantor_ui::Glyphs::selectAll(), .onPressed = [self] { if (self) self->selectAll(); }, .tooltip = l10n.selectAll()}));
    } else {
        actions.push_back(new vantor_ui::IconButton(
            {.glyph = &ui::addCircleGlyph(), .onPressed = [self] { if (self) (void)self->addOrUpdate(std::nullopt); }, .tooltip = l10n.add()}));
    }
    // Named as their tooltips say, so a reader of the window finds them.
    for (QWidget* button : actions)
        if (auto* b = qobject_cast<vantor_ui::IconButton*>(button); b && b->tooltipObject())
            b->setAccessibleName(b->tooltipObject()->message());
    m_header->setActions(std::move(actions));

    m_empty->setVisible(list.isEmpty());
    m_list->setVisible(!list.isEmpty());
    // Must be replaced before the calls below, because the delegate answers keys and count from
    // it. The whole range is then reported as changed, since selection marks and group positions
    // can alter on rows whose names did not. The height is fitted last, to the new rows.
    m_shown = list;
    m_list->applyKeys();
    m_list->rowsChanged(0, m_rows->count());
    ui::fitListHeight(m_list);
}

void OnDemandView::refreshPermission()
{
    const auto l10n = l10n::currentAppLocalizations();
    // Any state other than granted, whether merely denied or permanently so, shows the request
    // label in the error colours.
    const bool granted = m_container.read(providers::locationPermissionsProvider) == WifiSsidPermission::granted;
    m_authorize->setLabel(granted ? l10n.authorized() : l10n.tapToAuthorize());
    const auto sch = scheme();
    // When granted, an empty optional is passed, so none of the custom colours, size or padding
    // apply.
    m_authorize->setStyle(granted ? std::optional<vantor_ui::ButtonStyle>()
                                  : std::optional<vantor_ui::ButtonStyle>(vantor_ui::ButtonStyle::from(
                                        {.backgroundColor = sch.errorContainer, .foregroundColor = sch.onErrorContainer,
                                         .minimumSize = QSizeF(80, 40), .padding = QMarginsF(12, 0, 12, 0)})));
}

// A null ssid adds a name; otherwise that name is edited and fills the field at the start. The
// dialog's result passes through withSsid in both cases.
QCoro::Task<void> OnDemandView::addOrUpdate(std::optional<QString> ssid)
{
    const auto l10n = l10n::currentAppLocalizations();
    const QStringList list = ssids();
    const std::optional<QString> answer = co_await m_scope.guard(ui::Dialogs::instance().showCommonDialog<QString>(new vantor_ui::InputDialog(
        {.title = ssid ? l10n.editSsid() : l10n.addSsid(),
         .value = ssid.value_or(QString()),
         .validator = [list, ssid, l10n](const QString& text) { return ssidIssue(text, list, ssid, l10n); },
         .autovalidateMode = vantor_ui::AutovalidateMode::onUserInteraction,
         .inputFormatters = {vantor_ui::lengthLimitingFormatter(kSsidMaxLength)},
         .keyboardType = vantor_ui::KeyboardType::text,
         // The field takes the focus, so the name can be typed at once.
         .selectAll = true})));
    // Ends on a dialog without an answer and on an unchanged name. The second case matters for
    // order: withSsid would move even an unchanged name to the end.
    if (!answer || answer == ssid)
        co_return;
    const QString value = *answer;
    updateList([ssid, value](const QStringList& current) { return withSsid(current, ssid, value); });
}

void OnDemandView::reorder(int from, int to)
{
    // The indexes are checked in reorderedSsids against the list being updated, so a drop that no
    // longer fits it changes nothing.
    updateList([from, to](QStringList current) { return reorderedSsids(std::move(current), from, to); });
}

void OnDemandView::toggleSelected(const QString& ssid)
{
    // QSet::remove reports whether the name was present, so false means it was not selected and
    // has to be added.
    if (!m_selection.remove(ssid))
        m_selection.insert(ssid);
    refresh();
}

void OnDemandView::selectAll()
{
    const QStringList list = ssids();
    const QSet<QString> all(list.begin(), list.end());
    // Works as a toggle: with [A, B] listed and only A selected, the first call selects both and
    // the next clears the selection.
    m_selection = m_selection.contains(all) ? QSet<QString>() : all;
    refresh();
}

void OnDemandView::deleteSelected()
{
    // The filter needs the names after the selection is cleared, hence the copy. Clearing comes
    // before the update so that a refresh set off by the provider already finds no selection. The
    // remaining names keep their order.
    const QSet<QString> selected = m_selection;
    m_selection.clear();
    updateList([selected](const QStringList& current) {
        QStringList out;
        for (const QString& s : current)
            if (!selected.contains(s))
                out << s;
        return out;
    });
    refresh();
}

// Does not touch the button itself: its label and colours follow when the permission provider's
// listener calls refreshPermission.
QCoro::Task<void> OnDemandView::requestLocationPermission()
{
    const WifiSsidPermission now = m_container.read(providers::locationPermissionsProvider);
    if (now == WifiSsidPermission::granted)
        co_return;
    // A permanent denial is not requested again; the guide is shown instead.
    if (now == WifiSsidPermission::permanentlyDenied) {
        co_await m_scope.guard(showPermanentlyDenied());
        co_return;
    }
    std::optional<WifiSsidPermission> answer;
    try {
        answer = co_await m_scope.guard(m_container.read(providers::locationPermissionsProvider.notifier())->request());
    } catch (const runtime::Error& e) {
        // A failed request is logged and ends here without a dialog.
        runtime::logWarning(QStringLiteral("requestPermission error ") + runtime::errorText(e));
        co_return;
    }
    if (!answer || *answer == WifiSsidPermission::granted)
        co_return;
    // Only denied and the states beyond it get this far: denied leads to the message with a
    // confirm button, the rest to the guide.
    if (*answer == WifiSsidPermission::denied)
        co_await m_scope.guard(promptLocationSettings());
    else
        co_await m_scope.guard(showPermanentlyDenied());
}

QCoro::Task<void> OnDemandView::promptLocationSettings()
{
    const auto l10n = l10n::currentAppLocalizations();
    // Confirming opens nothing here: this platform has no location privacy page to go to.
    (void)co_await ui::Dialogs::instance().showMessage(
        l10n.locationPermissionDeniedMessage(),
        {.title = l10n.locationPermissionRequired(), .confirmText = l10n.go()});
}

// Waits without a guard of its own, as promptLocationSettings does; requestLocationPermission
// guards both tasks as a whole.
QCoro::Task<void> OnDemandView::showPermanentlyDenied()
{
    const auto l10n = l10n::currentAppLocalizations();
    (void)co_await ui::Dialogs::instance().showAlert(l10n.locationPermissionGuide(QStringLiteral("KOLVEN")),
                                                     l10n.locationPermissionRequired());
}

void OnDemandView::showHelp()
{
    const auto l10n = l10n::currentAppLocalizations();
    // The builder captures the texts by value, so it does not rely on this function's locals. The
    // card helper captures by reference, which is enough because it is used only inside the
    // builder.
    showHelpSheet(this, l10n.onDemandHelpTitle(), 520, -1, [l10n](QVBoxLayout* column) {
        const auto card = [&](const vantor_ui::Glyph& glyph, const QString& title, const QString& text) {
            column->addWidget(vantor_ui::generateSection({ui::ListItem::plain(
                {.leading = new vantor_ui::GlyphIcon(glyph), .title = title, .subtitle = text, .grouped = true})}));
        };
        card(wifiGlyph(), l10n.onDemandHelpSetupTitle(), l10n.onDemandHelpSetupDetail());
        card(dashboard::DashboardGlyphs::refresh(), l10n.onDemandHelpExampleTitle(), l10n.onDemandHelpExampleDetail());
    });
}

} // namespace kolven::views::settings
