/*
 * Builds the account page of the panel, the sheet with the account's facts, the sign-out control
 * and the password form, all around one shared XBoardController. The account page follows the
 * controller through its follower and a provider listener, and rebuilds its whole body when the
 * controller or the kind of state changes; smaller changes just update the notice and the loading
 * mark. The details sheet is built once and then refilled from the controller's changed signal.
 * Sign-out and password change run as coroutines that remember the session they began with and
 * compare it again after each wait, so an answer that comes late does not act on another account.
 * In both, a busy flag is set before the first wait and turns away a second press.
 */
#include "views/xboard/xboard_account_page.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "ui/dialogs.h"
#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "ui/forms/form_row_text_field.h"
#include "ui/list_item.h"
#include "ui/scaffold.h"
#include "platform/runtime/common_print.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/item_position.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/sheets/paged_sheet.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/sheets/sheet_navigator.h"
#include "vantor_ui/sheets/snap_sheet.h"
#include "vantor_ui/surfaces/banner_queue.h"
#include "vantor_ui/surfaces/press_machine.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/settings/appearance_view.h"
#include "views/settings/language_item.h"
#include "views/settings/settings_glyphs.h"
#include "views/settings/settings_openers.h"
#include "views/support/live_support_page.h"
#include "views/xboard/xboard_commerce.h"
#include "views/xboard/xboard_glyphs.h"
#include "views/xboard/xboard_pages.h"
#include "views/xboard/xboard_pieces.h"
#include "views/xboard/xboard_plan_sheets.h"
#include "views/xboard/xboard_startup_page.h"
#include "views/xboard/xboard_texts.h"
#include "xboard/controller.h"
#include "xboard/support_session.h"
#include "xboard/xboard_config.h"
#include "xboard/xboard_providers.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace kolven::views::xboard {

using kolven::xboard::XBoardController;
using kolven::xboard::XBoardException;
using kolven::xboard::XBoardFailure;
using kolven::xboard::XBoardSession;
using kolven::xboard::XBoardSubscriptionStatus;
using kolven::xboard::xboardControllerProvider;
namespace CSX = vantor_ui::ColorSchemeExtension;

namespace account_detail {

QWidget* glyphIcon(const vantor_ui::Glyph& glyph)
{
    return new vantor_ui::GlyphIcon(glyph);
}

// A grouped row with a leading glyph and a chevron that opens something.
QWidget* openRow(const vantor_ui::Glyph& glyph, const QString& title, const char* key, std::function<void()> onTap)
{
    // The glyph widgets are made anew for each row. The row is grouped, so its caller has to put
    // it into a section, which the pages here do with generateSection().
    QWidget* row = ui::ListItem::plain({.leading = glyphIcon(glyph),
                                        .title = title,
                                        .trailing = new vantor_ui::GlyphIcon(vantor_ui::Glyphs::chevronRight()),
                                        .onTap = std::move(onTap),
                                        .grouped = true});
    // The key becomes the object name, a fixed handle that does not change with the language,
    // unlike the title used for the accessible name.
    row->setObjectName(QString::fromLatin1(key));
    row->setAccessibleName(title);
    return row;
}

// The page column of the account's lists: the content scrolls, at most the panel column wide.
QScrollArea* accountColumn(QVBoxLayout*& column)
{
    // The column comes back through the reference parameter: callers pass a null pointer, then add
    // their sections to it and use its parent widget as the parent of the notice.
    QScrollArea* scroll = centredColumn(column);
    column->setSpacing(0);
    return scroll;
}

// Takes the focus out of a widget's subtree (a field being typed in).
void dropFocusWithin(QWidget* root)
{
    // isAncestorOf() is false for the widget itself, so the root is compared separately. With no
    // focused widget the root is not touched at all.
    QWidget* focused = QApplication::focusWidget();
    if (focused && (focused == root || root->isAncestorOf(focused)))
        focused->clearFocus();
}

} // namespace account_detail

using namespace account_detail;

// ---- the account's sheets ------------------------------------------------------------------

vantor_ui::RouteFuture showXBoardAccountSheet(QWidget* context, std::function<QWidget*()> page)
{
    // Without a context, a navigator or a page builder there is nothing to push. The caller then
    // gets a future that is already completed with no value, so waiting on it cannot hang.
    vantor_ui::Navigator* navigator = context ? vantor_ui::sheetNavigatorOf(context) : nullptr;
    if (!navigator || !page) {
        vantor_ui::RouteFuture none;
        none.complete(std::nullopt);
        return none;
    }
    vantor_ui::SnapSheetOptions options;
    options.detents = {0.9};
    // The colour is worked out here, while the context is at hand, and goes into the route as a
    // plain value; the route's builder does not use the context.
    const auto scrim = CSX::alertScrim(vantor_ui::BuildContextExtension::colorScheme(context));
    auto* route = new vantor_ui::SnapSheetRoute(
        l10n::currentAppLocalizations().close(),
        [page = std::move(page)](QWidget*, std::shared_ptr<vantor_ui::PageScrollController>) -> QWidget* {
            // The inner builder takes its own copy of the page function, because it can be called
            // after this lambda has returned.
            vantor_ui::NestedPagedSheet::Args args;
            args.builder = [page](QWidget*) -> QWidget* { return page(); };
            return new vantor_ui::NestedPagedSheet(std::move(args));
        },
        scrim, options);
    // The future belongs to the pushed route. The account page discards it, since it expects no
    // result from these sheets.
    return navigator->pushRoute(route);
}

// ---- sign-out ------------------------------------------------------------------------------

XBoardLogoutItem::XBoardLogoutItem(std::shared_ptr<XBoardController> controller, bool compact,
                                   std::function<void()> beforeLogout, QWidget* parent)
    : KitWidget(parent), m_controller(std::move(controller)), m_compact(compact), m_beforeLogout(std::move(beforeLogout))
{
    // The item takes one of two forms for its whole life: a pill in the bar, or a centred row in a
    // list. Both lead to the same logout(), and refresh() switches either one on and off.
    setObjectName(QStringLiteral("xboard-account-sign-out"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString label = l10n::currentAppLocalizations().xboardLogout();
    setAccessibleName(label);
    if (m_compact) {
        // A pill in the raised surface colour with a hairline in the divider colour; the glyph and
        // text in the destructive colour while it can be pressed.
        vantor_ui::ButtonStyle style;
        // The style callbacks ask for the scheme when they are called instead of capturing a
        // colour here, so a change of theme is picked up the next time they run. A disabled pill
        // uses the surface's text colour at 0.38 opacity, the same as the disabled row in
        // refresh().
        style.foregroundColor = [this](const vantor_ui::InteractionStates& states) -> std::optional<vantor_ui::Color> {
            const auto s = scheme();
            if (states.count(vantor_ui::WidgetState::disabled))
                return s.onSurface.withAlpha(0.38);
            return CSX::destructive(s);
        };
        style.backgroundColor = [this](const vantor_ui::InteractionStates&) -> std::optional<vantor_ui::Color> {
            return vantor_ui::colorOf(vantor_ui::SurfaceScope::raisedOf(this), scheme());
        };
        style.side = [this](const vantor_ui::InteractionStates&) -> std::optional<vantor_ui::BorderSide> {
            return vantor_ui::BorderSide::solid(scheme().outlineVariant);
        };
        style.shape = vantor_ui::AppShape::all(999);
        style.minimumSize = QSizeF(0, 36);
        style.padding = QMarginsF(12, 0, 14, 0);
        style.iconSize = 16;
        style.textStyle = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, this, true);
        // The handler given here is provisional: refresh() at the end of the constructor replaces
        // it with one that fits the controller's state.
        m_pill = new vantor_ui::OutlinedButton(
            {.label = label, .icon = &XBoardGlyphs::signOut(), .onPressed = [this] { logout(); }, .style = style}, this);
        m_pill->setAccessibleName(label);
        layout->addWidget(m_pill);
    } else {
        auto* item = new vantor_ui::DecorationListItem();
        // Without a colour of its own the label takes the role's.
        vantor_ui::TextStyle style = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::body, this);
        style.color.reset();
        m_rowText = new vantor_ui::TextLabel(label, style);
        m_rowText->setAlignment(Qt::AlignCenter);
        m_rowText->setColorRole([](const vantor_ui::ColorScheme& s) { return CSX::destructive(s); });
        item->row()->setTitle(m_rowText);
        // Exactly one of m_pill and m_row is created, and refresh() tells the forms apart by
        // m_pill. A third form would need its own branch there, as the code after that test uses
        // m_row and m_rowText unchecked.
        m_row = item;
        layout->addWidget(item);
    }
    // A null controller is accepted: there is nothing to follow, enabledNow() stays false and the
    // item shows as disabled. The account page's bar relies on this when its weak pointer has
    // expired.
    if (m_controller)
        connect(m_controller.get(), &XBoardController::changed, this, [this] { refresh(); });
    // Sets the first state by hand, as the signal reports later changes and not the present one.
    refresh();
}

XBoardLogoutItem::~XBoardLogoutItem() = default;

// Covers both this item's own run, from the question to the end of sign-out, and any other work of
// the controller. A missing session is not tested here; logout() does that itself.
bool XBoardLogoutItem::enabledNow() const
{
    return !m_busy && m_controller && !m_controller->busy();
}

// Runs on each change of the controller and whenever m_busy changes. An item that may not be
// pressed gets an empty handler, not one that ignores the press.
void XBoardLogoutItem::refresh()
{
    const bool enabled = enabledNow();
    if (m_pill) {
        m_pill->setOnPressed(enabled ? std::function<void()>([this] { logout(); }) : std::function<void()>());
        return;
    }
    // The present options are read, changed in one field and written back, so that whatever else
    // the row was set up with is kept.
    vantor_ui::DecorationListItem::Options options = m_row->options();
    options.onTap = enabled ? std::function<void()>([this] { logout(); }) : std::function<void()>();
    m_row->setOptions(std::move(options));
    // The state is captured by value while the scheme comes in as an argument, so the role gives
    // the right colour for a theme chosen later.
    m_rowText->setColorRole([enabled](const vantor_ui::ColorScheme& s) {
        return enabled ? CSX::destructive(s) : s.onSurface.withAlpha(0.38);
    });
}

// Asks first, then signs out, and keeps m_busy set over both steps. The method itself returns at
// the first wait; the rest runs in the coroutine.
void XBoardLogoutItem::logout()
{
    // The conditions are tested again even though a disabled item has no handler, because the
    // enabled state does not take the session into account.
    if (m_busy || !m_controller || m_controller->busy() || !m_controller->session())
        return;
    // The session is compared by pointer, so a new sign-in to the same account also counts as a
    // different session. Holding the shared pointer keeps the old object alive, which means its
    // address cannot be reused by a new one during the wait.
    const auto session = m_controller->session();
    // Set before the question opens, so that a second press cannot put up a second question.
    m_busy = true;
    refresh();
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement. As self is a bare pointer used after the waits, each wait goes through the
    // scope's guard.
    [](runtime::ScopeRef scope, XBoardLogoutItem* self, std::shared_ptr<XBoardController> controller,
       std::shared_ptr<const XBoardSession> session) -> QCoro::Task<void> {
        const auto t = l10n::currentAppLocalizations();
        ui::DialogMessageOptions options;
        options.title = t.xboardLogout();
        options.cancelText = t.cancel();
        options.confirmText = t.confirm();
        options.destructive = true;
        // No context of its own: the question opens where every dialog does, over the whole
        // window, not on the pages beside the sidebar.
        const std::optional<bool> confirmed
            = co_await scope.guard(ui::Dialogs::instance().showMessage(t.xboardLogoutConfirm(), options));
        // Nothing happens when the answer is no, or the controller got busy or another account
        // signed in while the question stood.
        if (confirmed && *confirmed && !controller->busy() && controller->session() == session) {
            // Runs after the yes and before the session is dropped. The details page uses it to
            // close its sheet while the account is still there.
            if (self->m_beforeLogout)
                self->m_beforeLogout();
            // The outcome is read from the controller afterwards, by whether it still holds the
            // session, and not from a return value.
            co_await scope.guard(controller->logout());
            // A session still held is one that could not be forgotten: say why.
            if (controller->session() == session) {
                const auto t = l10n::currentAppLocalizations();
                // The controller's own message comes first if it has any text. Otherwise the label
                // of its error is shown, and without an error that of a storage failure, so the
                // banner is not blank for want of a message.
                ui::Dialogs::instance().showBanner(
                    controller->errorMessage() && !controller->errorMessage()->isEmpty()
                        ? *controller->errorMessage()
                        : kolven::xboard::xboardFailureLabel(t, controller->error().value_or(XBoardFailure::storage)),
                    vantor_ui::BannerLevel::error);
            }
        }
        // Reached after a no as well as after an attempt, so the item can be pressed again if the
        // session is still there.
        self->m_busy = false;
        self->refresh();
    }(m_scope.ref(), this, m_controller, session);
}

// ---- password change -----------------------------------------------------------------------

XBoardChangePasswordForm::XBoardChangePasswordForm(std::shared_ptr<XBoardController> controller,
                                                   std::shared_ptr<const XBoardSession> session, QWidget* parent)
    : FormHost(parent)
    , m_controller(std::move(controller))
    , m_session(std::move(session))
    , m_current(new vantor_ui::TextEditingController(this))
    , m_next(new vantor_ui::TextEditingController(this))
    , m_confirm(new vantor_ui::TextEditingController(this))
{
    // The form is tied to the session it was opened for. submit() compares it with the
    // controller's before sending, so a form left open across a change of account cannot change
    // the other account's password.
    setObjectName(QStringLiteral("xboard-password-change"));
    const auto t = l10n::currentAppLocalizations();
    // Builds one password row. The key is the field's object name, and the submitted handler may
    // be empty, as it is for the first two fields; the last one submits the form.
    const auto secretRow = [](vantor_ui::TextEditingController* controller, const QString& label, const char* key,
                              vantor_ui::TextInputAction action, std::function<void(const QString&)> submitted) {
        auto* field = new ui::FormRowSecretTextField(
            {.controller = controller, .textInputAction = action, .onFieldSubmitted = std::move(submitted)});
        field->setObjectName(QString::fromLatin1(key));
        field->setAccessibleName(label);
        // The row's press handler outlives this call and could run when the field is already gone.
        // The guarded pointer is null by then and the press does nothing.
        QPointer<ui::FormRowSecretTextField> held(field);
        // A press on the row's title types into its field.
        return new ui::FormRow({.title = label, .trailing = field, .onPressed = [held] {
                                    if (held)
                                        if (auto* edit = held->findChild<QLineEdit*>())
                                            edit->setFocus(Qt::MouseFocusReason);
                                }});
    };
    QWidget* current = secretRow(m_current, t.xboardOldPassword(), "xboard-old-password",
                                 vantor_ui::TextInputAction::next, {});
    QWidget* next = secretRow(m_next, t.xboardNewPassword(), "xboard-new-password", vantor_ui::TextInputAction::next, {});
    QWidget* confirm = secretRow(m_confirm, t.xboardConfirmPassword(), "xboard-confirm-password",
                                 vantor_ui::TextInputAction::done, [this](const QString&) { submit(); });
    // The page's own save button is turned off below, so this one and the last field's done action
    // are the two ways into submit(). The pointer is kept for setBusy().
    m_save = xboardMainButton(t.xboardSavePasswordChange(), [this] { submit(); }, "xboard-password-save");
    m_save->setAccessibleName(t.xboardSavePasswordChange());
    auto* page = new ui::FormPage({.title = t.xboardChangePassword(),
                                   .showSave = false,
                                   .children = {vantor_ui::generateSection({current}),
                                                vantor_ui::generateSection({next, confirm}, {}, t.xboardPasswordLength())},
                                   .bottomButton = m_save});
    // Neither back, Escape nor the barrier closes the sheet while the change runs.
    setPage(page, new vantor_ui::PopGuard(page, [this](QWidget*) -> QCoro::Task<bool> { co_return !m_busy; }));
}


// Passing no value clears the message; submit() does so before each attempt, so an old error does
// not stand beside a running change.
void XBoardChangePasswordForm::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    page()->setError(m_error);
}

// The flag and the button have to change together: the flag holds back submit() and the pop guard,
// while the empty handler disables the button.
void XBoardChangePasswordForm::setBusy(bool busy)
{
    m_busy = busy;
    m_save->setOnPressed(busy ? std::function<void()>() : std::function<void()>([this] { submit(); }));
}

// Closes the sheet with an optional result; no result becomes an empty std::any. If another route
// lies on top, or the form is not in a navigator, nothing is popped, so this cannot close
// something else.
void XBoardChangePasswordForm::closeForm(std::optional<bool> result)
{
    vantor_ui::Route* route = vantor_ui::Route::of(this);
    if (!route || !route->isCurrent() || !route->navigator())
        return;
    route->navigator()->popRoute(route, result ? std::any(*result) : std::any());
}

// The checks run in a fixed order and the first that fails is the one reported: current password
// missing, new one too short, then the two entries not equal. Nothing is sent until all three
// pass.
void XBoardChangePasswordForm::submit()
{
    if (m_busy)
        return;
    // The account changed or signed out under the form. It closes without a result, and so the
    // details page shows no success banner.
    if (!m_controller || m_controller->session() != m_session) {
        closeForm(std::nullopt);
        return;
    }
    const auto t = l10n::currentAppLocalizations();
    const QString current = m_current->text();
    const QString next = m_next->text();
    // Neither password is trimmed; the length counts characters, not UTF-16 units.
    if (current.isEmpty())
        return setError(t.xboardOldPasswordRequired());
    // Counted in code points: eight letters pass, while four emoji outside the basic plane are 8
    // UTF-16 units but 4 code points and are refused.
    if (next.toUcs4().size() < 8)
        return setError(t.xboardPasswordLength());
    // An exact comparison, so a difference in case or a trailing space counts as a mismatch.
    if (next != m_confirm->text())
        return setError(t.xboardPasswordMismatch());
    // Takes the focus from the field being typed in before the form goes busy.
    dropFocusWithin(this);
    setError(std::nullopt);
    setBusy(true);
    // Both passwords are passed by value, so typing in the fields during the wait does not alter
    // what is sent. Mind the order: the new password comes before the current one, here and in
    // changePassword().
    [](runtime::ScopeRef scope, XBoardChangePasswordForm* self, std::shared_ptr<XBoardController> controller,
       std::shared_ptr<const XBoardSession> session, QString next, QString current) -> QCoro::Task<void> {
        // The exception is kept and sorted out later, so that the busy state ends in one place for
        // success and failure alike.
        std::exception_ptr failure;
        try {
            co_await scope.guard(controller->changePassword(next, current));
        } catch (...) {
            failure = std::current_exception();
        }
        // This has to come before closeForm(), because the pop guard refuses to let the sheet go
        // while m_busy is set.
        self->setBusy(false);
        if (!failure) {
            // The value true is what changePassword() on the details page waits for before it
            // reports success.
            self->closeForm(true);
            co_return;
        }
        const auto t = l10n::currentAppLocalizations();
        try {
            // Thrown again just to sort it by type: panel errors get a text to suit their kind,
            // other standard exceptions are logged and shown as a general failure.
            std::rethrow_exception(failure);
        } catch (const XBoardException& e) {
            // Another account now, or none: the details page reports it once the form is gone.
            if (controller->session() != session) {
                // The error itself is dropped here, since it concerns a session that is no longer
                // the current one.
                self->closeForm(std::nullopt);
                co_return;
            }
            // An uncertain result has its own text, as the password may or may not have changed.
            // Refused credentials and a bad response share one message, and the remaining kinds
            // use the general label.
            switch (e.failure()) {
            case XBoardFailure::uncertain:
                self->setError(t.xboardPasswordChangeUncertain());
                break;
            case XBoardFailure::credentials:
            case XBoardFailure::response:
                self->setError(t.xboardPasswordChangeFailed());
                break;
            default:
                self->setError(kolven::xboard::xboardFailureLabel(t, e.failure()));
                break;
            }
        } catch (const std::exception& e) {
            // The controller reports every failure as a panel error; anything else is a fault.
            runtime::logWarning(QStringLiteral("Password change failed: %1").arg(QString::fromUtf8(e.what())));
            self->setError(t.xboardPasswordChangeFailed());
        }
    }(m_scope.ref(), this, m_controller, m_session, next, current);
}

// ---- account details -----------------------------------------------------------------------

XBoardAccountDetailsPage::XBoardAccountDetailsPage(reactive::ProviderContainer& container,
                                                   std::shared_ptr<XBoardController> controller, QWidget* parent)
    : KitWidget(parent), m_container(container), m_controller(std::move(controller)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("xboard-account-details-sheet"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Connecting before rebuild() does no harm: refresh() returns at once until the scaffold
    // exists.
    if (m_controller)
        connect(m_controller.get(), &XBoardController::changed, this, [this] { refresh(); });
    rebuild();
}

XBoardAccountDetailsPage::~XBoardAccountDetailsPage() = default;

// Does nothing if a page or dialog has been opened above this sheet, so the wrong route is not
// closed.
void XBoardAccountDetailsPage::closeSheet()
{
    vantor_ui::Route* route = vantor_ui::Route::of(this);
    if (route && route->isCurrent())
        vantor_ui::popSheet(this);
}

// Lays out the widgets once, with no values in them. What depends on the controller is filled in
// by refresh(), which this calls last.
void XBoardAccountDetailsPage::rebuild()
{
    const auto t = l10n::currentAppLocalizations();
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = accountColumn(column);
    QWidget* content = column->parentWidget();
    m_notice = new XBoardRefreshNotice(content);
    column->addWidget(m_notice);

    // The glyphs, titles and keys are parallel arrays, and values() returns its strings in the
    // same order: account, plan, traffic, expiry, time remaining, next reset. A new fact needs an
    // entry in all four places and a higher loop bound.
    const vantor_ui::Glyph* glyphs[] = {&XBoardGlyphs::person(),   &XBoardGlyphs::plan(),      &XBoardGlyphs::traffic(),
                                       &XBoardGlyphs::calendar(), &XBoardGlyphs::hourglass(), &SettingsGlyphs::circularArrows()};
    const QString titles[] = {t.account(),       t.xboardPlan(),          t.xboardTraffic(),
                              t.xboardExpires(), t.xboardTimeRemaining(), t.xboardNextTrafficReset()};
    const char* keys[] = {"account", "plan", "traffic", "expires", "remaining", "reset"};
    std::vector<QWidget*> facts;
    for (int i = 0; i < 6; ++i) {
        // The blank subtitle holds the place of the value until refresh() writes it.
        QWidget* row = ui::ListItem::plain(
            {.leading = glyphIcon(*glyphs[i]), .title = titles[i], .subtitle = QStringLiteral(" "), .grouped = true});
        row->setObjectName(QStringLiteral("xboard-account-") + QString::fromLatin1(keys[i]));
        facts.push_back(row);
    }
    m_rows = facts;
    column->addWidget(vantor_ui::generateSection(facts));

    // Renewal and the traffic-reset package open as pages of this sheet.
    reactive::ProviderContainer* c = &m_container;
    // Returns a press handler with its own copy of the arguments, so each press can open a fresh
    // purchase page. The container is captured as a pointer because it is to be shared, not
    // copied.
    const auto purchase = [this, c](kolven::views::xboard::XBoardPlanPurchaseSheet::Args args) {
        return [this, c, args] {
            (void)vantor_ui::BaseNavigator::pushPage(this, new XBoardPlanPurchaseSheet(*c, args));
        };
    };
    // Kept as a member because refresh() changes its position in the section as the row below it
    // comes and goes.
    QWidget* renew = m_renewRow = openRow(XBoardGlyphs::plan(), t.xboardRenewPlan(), "xboard-account-renew",
                             purchase({.controller = m_controller, .shopWhenUnavailable = true, .skipExpiredRenewal = true}));
    m_resetRow = openRow(XBoardGlyphs::traffic(), t.xboardResetTraffic(), "xboard-account-reset-traffic",
                         purchase({.controller = m_controller, .reset = true}));
    column->addWidget(vantor_ui::generateSection({renew, m_resetRow}));

    QWidget* password = openRow(XBoardGlyphs::padlock(), t.xboardChangePassword(), "xboard-account-password",
                                [this] { changePassword(); });
    // Signing out from here closes the sheet first; the pill on the account page has no such step,
    // as it does not sit in a sheet.
    auto* logout = new XBoardLogoutItem(m_controller, false, [this] { closeSheet(); });
    column->addWidget(vantor_ui::generateSection({password, logout}));
    // The row lies inside the item, so the section cannot see it: it is the section's last.
    logout->listItem()->setPosition(vantor_ui::itemPositionInGroup(2, 1));
    column->addStretch(1);

    m_scaffold = new ui::Scaffold(t.xboardMyAccount(), scroll);
    m_layout->addWidget(m_scaffold);
    // Has to follow the assignment of m_scaffold, without which refresh() would return and leave
    // the rows blank.
    refresh();
}

// Brings the notice, the update action, the six facts and the reset offer in line with the
// controller, without making any row anew.
void XBoardAccountDetailsPage::refresh()
{
    if (!m_scaffold)
        return;
    const auto t = l10n::currentAppLocalizations();
    m_notice->update(m_controller);
    const bool busy = m_controller && m_controller->busy();
    // Stays empty while the controller is busy or absent, which leaves the action without a
    // handler; the same busy flag drives its loading mark.
    std::function<void()> update;
    if (m_controller && !busy)
        update = [controller = m_controller] { (void)controller->refresh(); };
    m_scaffold->setActions({{.glyph = &SettingsGlyphs::circularArrows(),
                             .onPressed = std::move(update),
                             .tooltip = t.xboardUpdateNodeInfo(),
                             .isLoading = busy}});
    const QStringList shown = values();
    // Bounded by both lists, so a difference in length leaves rows unchanged instead of reading
    // past the end.
    for (int i = 0; i < int(m_rows.size()) && i < shown.size(); ++i) {
        auto* item = qobject_cast<vantor_ui::DecorationListItem*>(m_rows[std::size_t(i)]);
        if (item)
            item->row()->setSubtitleText(shown[i]);
        m_rows[std::size_t(i)]->setAccessibleName(shown[i]);
    }
    const auto subscription = m_controller ? m_controller->subscription() : std::nullopt;
    const bool reset = shouldShowXBoardTrafficReset(subscription);
    // The row is hidden, not removed, and so can come back on a later change. With it shown,
    // renewal is item 0 of 2; without it, item 0 of 1.
    m_resetRow->setVisible(reset);
    // Renewal stands alone in its section while no reset is offered.
    if (auto* renew = qobject_cast<vantor_ui::DecorationListItem*>(m_renewRow))
        renew->setPosition(vantor_ui::itemPositionInGroup(reset ? 2 : 1, 0));
}

// Gives one string for each row of rebuild(), in the same order, and has to return six on every
// path.
QStringList XBoardAccountDetailsPage::values() const
{
    const auto t = l10n::currentAppLocalizations();
    const auto session = m_controller ? m_controller->session() : nullptr;
    const auto subscription = m_controller ? m_controller->subscription() : std::nullopt;
    const QString none = t.noData();
    // Signed out, the first string is empty. Without a subscription the email and five
    // placeholders still make six.
    QStringList out{session ? session->email : QString()};
    if (!subscription)
        return out << none << none << none << none << none;
    out << (subscription->planName && !subscription->planName->isEmpty() ? *subscription->planName : none);
    // Traffic used is upload plus download, set against the allowance: 2 GB up and 3 GB down of
    // 100 GB shows the amount for 5 GB, then that for 100 GB.
    out << xboardAccountBytes(subscription->upload + subscription->download) + QStringLiteral(" / ")
               + xboardAccountBytes(subscription->transferEnable);
    out << (subscription->expiresAtMs ? xboardDateText(*subscription->expiresAtMs) : t.xboardNoExpiry());
    // One reading of the clock serves both questions below. statusAt() gets it in milliseconds and
    // remainingDaysAt() multiplied by 1000, so in microseconds: 1,500 ms becomes 1,500,000.
    const std::int64_t now = nowMs();
    // The case without a plan is tested first, because otherwise a missing day count would be
    // shown as a subscription that does not expire.
    if (subscription->statusAt(now) == XBoardSubscriptionStatus::noPlan)
        out << none;
    else if (const auto days = subscription->remainingDaysAt(now * 1000))
        out << xboardDaysText(t, *days);
    else
        out << t.xboardNoExpiry();
    out << (subscription->nextResetAtMs ? xboardDateText(*subscription->nextResetAtMs) : t.xboardResetNotScheduled());
    return out;
}

bool XBoardAccountDetailsPage::offersReset() const
{
    // Asks isHidden() and not isVisible(): the latter is also false while the sheet around the row
    // is not on screen, whereas this reflects what refresh() decided.
    return m_resetRow && !m_resetRow->isHidden();
}

void XBoardAccountDetailsPage::changePassword()
{
    // The session is taken once and serves twice: the form is bound to it, and the result is
    // measured against it when the form has closed.
    const auto session = m_controller ? m_controller->session() : nullptr;
    if (!session)
        return;
    [](runtime::ScopeRef scope, XBoardAccountDetailsPage* self, std::shared_ptr<XBoardController> controller,
       std::shared_ptr<const XBoardSession> session) -> QCoro::Task<void> {
        const std::optional<bool> changed = co_await scope.guard(vantor_ui::showFormSheet<bool>(
            [controller, session](QWidget*) -> QWidget* { return new XBoardChangePasswordForm(controller, session); },
            self, vantor_ui::FormSheetLayout::centered, {.detents = {0.5625, 0.9}}));
        const auto t = l10n::currentAppLocalizations();
        // Looked at before the form's answer, since a lost session matters however the form was
        // closed. The sheet shows an account that is gone, so it closes too.
        if (!controller->session()) {
            // Cleared while the form was open (the panel no longer knows the session).
            self->closeSheet();
            ui::Dialogs::instance().showBanner(t.xboardSessionExpired(), vantor_ui::BannerLevel::error);
            co_return;
        }
        // A dismissed form gives no value and stays silent. Success is also not announced if a
        // different session has taken over in the meantime.
        if (changed && *changed && controller->session() == session)
            ui::Dialogs::instance().showBanner(t.xboardPasswordChanged(), vantor_ui::BannerLevel::success);
    }(m_scope.ref(), this, m_controller, session);
}

// ---- the account page ----------------------------------------------------------------------

XBoardAccountPage::XBoardAccountPage(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_layout(new QVBoxLayout(this))
    , m_follower(new XBoardFollower(container, [this] { refresh(); }, this))
{
    setObjectName(QStringLiteral("xboard-account"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The follower's callback is joined by a listener on the provider itself, because refresh()
    // also shows whether the provider has failed, which can be so while there is no controller to
    // follow.
    container.listen(this, xboardControllerProvider,
                     [this](const reactive::AsyncValue<std::shared_ptr<XBoardController>>&) { refresh(); });
    refresh();
}

// Decides between updating in place and building anew. It can be called as often as wanted: with
// the same controller and state it touches just the notice and the loading mark.
void XBoardAccountPage::refresh()
{
    const auto controller = m_follower->controller();
    // Four states: without a controller the page is failed or loading, by the provider's error;
    // with one it is the account or signed out, by whether there is a session.
    const Shown shown = !controller ? (m_container.read(xboardControllerProvider).hasError() ? Shown::failed : Shown::loading)
                                    : (controller->session() ? Shown::account : Shown::signedOut);
    // A new controller, or another state of it (failed, a session that came or went), makes the
    // page anew.
    if (!m_body || controller != m_built || shown != m_shown) {
        // Recorded before building; rebuild() itself records the controller in m_built. Together
        // they are what the next call compares with.
        m_shown = shown;
        rebuild();
        return;
    }
    // The notice exists in the account state alone, so the other three have nothing to update.
    if (!m_notice)
        return;
    m_notice->update(controller);
    m_scaffold->setLoading(controller->busy());
}

void XBoardAccountPage::rebuild()
{
    const auto t = l10n::currentAppLocalizations();
    const QString title = l10n::pageLabel(l10n::PageLabel::xboardAccount);
    // The old body is deleted later, from the event loop, since a rebuild may be reached from a
    // handler of a widget inside it, such as the sign-out pill.
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->deleteLater();
    }
    // The scaffold and notice lay inside the old body, so their pointers are cleared with it. Not
    // all of the branches below set them again.
    m_body = nullptr;
    m_scaffold = nullptr;
    m_notice = nullptr;
    const auto controller = m_follower->controller();
    m_built = controller;
    if (!controller) {
        const auto value = m_container.read(xboardControllerProvider);
        if (value.hasError()) {
            auto* message = textLine(nullptr, vantor_ui::AppTextStyle::body, false, 4, true);
            message->setText(t.xboardStorageError());
            message->setAlignment(Qt::AlignCenter);
            m_scaffold = new ui::Scaffold(title, message);
            m_body = m_scaffold;
        } else {
            m_body = new XBoardStartupPage;
        }
        m_layout->addWidget(m_body);
        return;
    }
    if (!controller->session()) {
        // The gate's sign-in page stands in front of the window; nothing of the account is left here.
        m_scaffold = new ui::Scaffold(title, new QWidget);
        m_body = m_scaffold;
        m_layout->addWidget(m_body);
        return;
    }

    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = accountColumn(column);
    QWidget* content = column->parentWidget();
    m_notice = new XBoardRefreshNotice(content);
    column->addWidget(m_notice);

    // The handlers call methods of this page, which look up what they need at the time of the
    // press.
    std::vector<QWidget*> account{
        openRow(XBoardGlyphs::person(), t.xboardMyAccount(), "xboard-account-details", [this] { openDetails(); }),
        openRow(XBoardGlyphs::receipt(), t.xboardOrders(), "xboard-account-orders", [this] { openOrders(); }),
        openRow(XBoardGlyphs::gift(), t.xboardInvite(), "xboard-account-invite", [this] { openInvite(); })};
    // Live support, where the panel names a support desk.
    if (kolven::xboard::XBoardSupportSession::settingsOf(controller->config()).offersSupport()) {
        account.push_back(openRow(support::headsetGlyph(), t.xboardSupport(), "xboard-account-support", [this] {
            support::showLiveSupport(m_container, m_follower->controller(), this);
        }));
    }
    column->addWidget(vantor_ui::generateSection(account));

    std::vector<QWidget*> settingsRows{settings::settingsLanguageItem(m_container), settings::settingsThemeItem(m_container),
                                       settings::settingsGeneralItem(m_container)};
    // The panel's community and web links, where its configuration names them; each address is
    // shown for confirmation before the browser opens it.
    const auto link = [&](const QString& address, const vantor_ui::Glyph& glyph, const QString& title,
                          const QString& dialogTitle, const char* key) {
        // An address that is not configured gives no row.
        if (address.isEmpty())
            return;
        // The address goes through secureUri() before a row is made, and the resulting text is
        // what the press hands to the dialog. If it throws, the row is left out and the rest of
        // the page is still built.
        QString text;
        try {
            text = kolven::xboard::XBoardConfig::secureUri(address).toString();
        } catch (const std::exception&) {
            return; // the configuration refuses such addresses when it is read
        }
        // Captures the text and title by value: this runs on a press, long after the locals of
        // rebuild() are gone.
        settingsRows.push_back(openRow(glyph, title, key, [text, dialogTitle] {
            (void)ui::Dialogs::instance().openUrl(text, dialogTitle);
        }));
    };
    link(controller->config().telegramGroup, XBoardGlyphs::paperPlane(), t.xboardTelegramGroup(), t.xboardTelegramGroup(),
         "xboard-account-telegram");
    link(controller->config().website, dashboard::DashboardGlyphs::globe(), t.xboardWebsite(), t.xboardGoToWebsite(),
         "xboard-account-website");
    column->addWidget(vantor_ui::generateSection(settingsRows));
    column->addStretch(1);

    // The bar's builder stays with the scaffold, so it holds the controller weakly and does not
    // prolong its life. If the controller is gone, lock() gives null and the sign-out pill is made
    // disabled.
    std::weak_ptr<XBoardController> weak = controller;
    m_scaffold = new ui::Scaffold({.title = title,
                                   .body = scroll,
                                   .barWidget = [weak]() -> QWidget* { return new XBoardLogoutItem(weak.lock(), true); },
                                   .isLoading = controller->busy()});
    m_body = m_scaffold;
    m_layout->addWidget(m_body);
    // Needed here because refresh() returns straight after a rebuild, without its own update of
    // the notice.
    m_notice->update(controller);
}

void XBoardAccountPage::openDetails()
{
    // The sheet keeps the controller it was opened with, even if the page later follows another
    // one. Without a session there are no details to show and the press does nothing.
    const auto controller = m_follower->controller();
    if (!controller || !controller->session())
        return;
    reactive::ProviderContainer* c = &m_container;
    (void)showXBoardAccountSheet(this, [c, controller]() -> QWidget* { return new XBoardAccountDetailsPage(*c, controller); });
}

void XBoardAccountPage::openOrders()
{
    // The builder gets a pointer to the container and not this page, so it does not depend on the
    // page when it runs.
    reactive::ProviderContainer* c = &m_container;
    (void)showXBoardAccountSheet(this, [c]() -> QWidget* { return new XBoardOrdersPage(*c); });
}

void XBoardAccountPage::openInvite()
{
    reactive::ProviderContainer* c = &m_container;
    (void)showXBoardAccountSheet(this, [c]() -> QWidget* { return new XBoardInvitePage(*c); });
}

} // namespace kolven::views::xboard
