/*
 * Shows the sign-in form, the registration form and the password reset as one widget whose shape
 * follows its mode, and sends their requests through an XBoardController. build() replaces the
 * whole body when the shape or the texts change, while refresh() writes the current state into the
 * widgets that exist. The text controllers belong to the page and not to the body, so typed text
 * outlives a rebuild. Signing in, sending a code and forgetting a stored login raise flags that
 * keep them from overlapping. The login page opens the other two modes in a sheet, and a reset
 * hands its email back as the sheet's result.
 */
#include "views/xboard/xboard_auth_page.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "platform/runtime/lifetime_scope.h"
#include "providers/settings_state.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/display_pieces.h"
#include "ui/scaffold.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/support/live_support_page.h"
#include "views/xboard/xboard_pieces.h"
#include "views/xboard/xboard_texts.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/checkbox.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/text_label.h"
#include "xboard/controller.h"
#include "xboard/support_session.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace kolven::views::xboard {

using kolven::xboard::XBoardController;
using kolven::xboard::XBoardFailure;

namespace {

// The start value of m_countdown, which tick() lowers once a second; until it is back at 0 no
// further code can be requested.
constexpr int kResendSeconds = 60;
// The width of the fields alone. The form adds its side margins of 24 each, so its content may
// grow to 400 + 48 = 448.
constexpr int kMaxFormWidth = 400;

// Checks the shape alone: one @, no white space, and a dot inside the domain with at least one
// character on either side. A domain of "b.c" passes and a bare "b" does not. Callers trim the
// text first, since a space at either end would fail it.
bool validAddressShape(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)"));
    return pattern.match(address).hasMatch();
}

// Without the Unicode option \d matches ASCII digits only, the same set digitsOnly() lets into the
// field, so what can still fail here is the count.
bool sixDigits(const QString& code)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{6}$)"));
    return pattern.match(code).hasMatch();
}

// A code field keeps digits only, six at most.
vantor_ui::TextEditingValue digitsOnly(const vantor_ui::TextEditingValue& before, const vantor_ui::TextEditingValue& after)
{
    QString digits;
    // isDigit() also accepts the digits of other scripts; the bound of 128 keeps 0 to 9.
    for (QChar c : after.text)
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    // Text that is already in order goes back untouched, which keeps the caret and selection where
    // the edit left them.
    if (digits == after.text && digits.size() <= 6)
        return after;
    // A seventh digit refuses the whole edit instead of cutting it: pasting "1234567" leaves the
    // field as it was.
    if (digits.size() > 6)
        return before;
    // Something was filtered out, so the old caret position may no longer fit; it moves to the
    // end. "12 34" becomes "1234" with the caret at 4.
    return {digits, vantor_ui::TextSelection::collapsed(int(digits.size())), false};
}

// The links under the form stand side by side while both fit whole, one above the other when
// they do not, so neither is cut.
class LinksFlow final : public QObject {
public:
    // The row is the parent of this object, so build() keeps no pointer to it and it is deleted
    // together with the row it watches.
    LinksFlow(QWidget* row, QBoxLayout* links, QWidget* divider)
        : QObject(row), m_row(row), m_links(links), m_divider(divider)
    {
        row->installEventFilter(this);
    }

protected:
    // A resize changes the room there is, and a layout request can mean that a link's text changed
    // its width. Returning false lets the row handle the event as usual.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)
            place();
        return false;
    }

private:
    // Adds up the widths the links ask for and compares the sum with the row. Links of 120 and 90
    // with a divider of 16 and a spacing of 6 want 120 + 90 + 16 + 12 = 238: a row of 240 keeps
    // them side by side, one of 230 stacks them.
    void place()
    {
        int wanted = 0;
        // The stretches at both ends are layout items without a widget, so the null test skips
        // them.
        for (int i = 0; i < m_links->count(); ++i)
            if (QWidget* w = m_links->itemAt(i)->widget(); w && w != m_divider)
                wanted += w->sizeHint().width();
        // The divider counts even while it is hidden. The sum is therefore the same in both
        // directions, and the links switch back at the width at which they switched over.
        if (m_divider)
            wanted += m_divider->sizeHint().width() + 2 * m_links->spacing();
        const bool side = wanted <= m_row->width();
        const auto direction = side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // The changes below invalidate the layout, which posts another layout request to the row
        // and leads back here. Leaving when the direction already fits ends that circle.
        if (m_links->direction() == direction)
            return;
        m_links->setDirection(direction);
        if (m_divider)
            m_divider->setVisible(side);
        // Stacked links need centring of their own; side by side the stretches at the ends do it,
        // so the alignment is cleared again.
        for (int i = 0; i < m_links->count(); ++i)
            if (QWidget* w = m_links->itemAt(i)->widget(); w && w != m_divider)
                m_links->setAlignment(w, side ? Qt::Alignment() : Qt::AlignHCenter);
    }

    QWidget* m_row;
    QBoxLayout* m_links;
    // Null when no website is configured; the forgotten-password link then stands alone.
    QWidget* m_divider;
};

} // namespace

// The email handed over is put into its controller before the signals are connected, so it does
// not count as an edit by the user. The page shares ownership of the XBoardController but keeps
// only a reference to the container, which must outlive it.
XBoardAuthPage::XBoardAuthPage(reactive::ProviderContainer& container, std::shared_ptr<XBoardController> controller,
                               Mode mode, QString email, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_controller(std::move(controller))
    , m_mode(mode)
    , m_email(new vantor_ui::TextEditingController(email, this))
    , m_password(new vantor_ui::TextEditingController(this))
    , m_confirm(new vantor_ui::TextEditingController(this))
    , m_code(new vantor_ui::TextEditingController(this))
    , m_invite(new vantor_ui::TextEditingController(this))
{
    setObjectName(mode == Mode::login ? QStringLiteral("xboard-auth-login") : QStringLiteral("xboard-auth-form"));
    connect(m_controller.get(), &XBoardController::changed, this, [this] { refresh(); });
    // m_rewriting marks the page's own changes to the field, so that they are not read as a domain
    // the user typed. m_edited records that the user has begun to type, which keeps a remembered
    // login that arrives late from replacing the text.
    connect(m_email, &vantor_ui::TextEditingController::changed, this, [this] {
        if (!m_rewriting && m_suffix)
            readSuffixFromText();
        if (!m_email->text().isEmpty() || !m_password->text().isEmpty())
            m_edited = true;
    });
    connect(m_password, &vantor_ui::TextEditingController::changed, this, [this] {
        if (!m_email->text().isEmpty() || !m_password->text().isEmpty())
            m_edited = true;
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_column = outer;
    // Support is there before signing in, where the panel names a desk.
    if (m_mode == Mode::login && kolven::xboard::XBoardSupportSession::settingsOf(m_controller->config()).offersSupport()) {
        // This bar goes into the outer column and not into m_body, so a rebuild of the form leaves
        // it standing.
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(12, 12, 12, 0);
        bar->addStretch(1);
        auto* contact = new vantor_ui::IconButton(
            {.glyph = &support::headsetGlyph(),
             .onPressed = [this] { support::showLiveSupport(m_container, m_controller, this); },
             .tooltip = textsOf(this).xboardSupport()},
            this);
        contact->setObjectName(QStringLiteral("xboard-contact-support"));
        contact->setAccessibleName(textsOf(this).xboardSupport());
        bar->addWidget(contact);
        outer->addLayout(bar);
    }
    // The load has to start before build(): loadSettings() raises m_settingsLoading before it
    // waits, and that gives the form its spinner as the first shape. The login form needs no
    // settings and is complete at once.
    if (m_mode == Mode::login)
        loadRemembered();
    else
        loadSettings();
    build();
}

XBoardAuthPage::~XBoardAuthPage() = default;

// The common gate of submit(), sendCode(), openForm() and setTermsAccepted(), which refresh() also
// uses to take the handlers off the buttons. A base URL of nothing but white space counts as
// empty. Reading the remembered login does not block: a user who types faster can sign in
// meanwhile.
bool XBoardAuthPage::blocked() const
{
    return m_submitting || m_forgetting || m_controller->busy() || m_controller->initializing()
        || m_controller->config().baseUrl.trimmed().isEmpty();
}

QString XBoardAuthPage::failureText(const std::exception_ptr& error) const
{
    const auto t = textsOf(this);
    return xboardFailureText(t, error, t.xboardNetworkError());
}

// Completes the text with the chosen suffix unless it already has an @. With the suffix "b.c" the
// text "ann" gets an @ and "b.c" appended; a full address is returned as typed, and localCheck()
// then decides whether its domain is allowed.
QString XBoardAuthPage::addressInUse() const
{
    const QString text = m_email->text().trimmed();
    if (m_suffix && !text.contains(QLatin1Char('@')))
        return text + QLatin1Char('@') + *m_suffix;
    return text;
}

// Returns the text for the first check that fails, or nothing when the form may be sent. It looks
// at the fields and the loaded settings and asks the panel nothing.
std::optional<QString> XBoardAuthPage::localCheck() const
{
    const auto t = textsOf(this);
    const QString address = addressInUse();
    bool valid = validAddressShape(address);
    // The domain after the last @ is lowered before the lookup, but the lookup itself is
    // case-sensitive, so the entries of emailSuffixes match in lower case only. Without a chosen
    // suffix, as in a reset, every domain passes.
    if (valid && m_suffix && m_settings) {
        const QString domain = address.mid(address.lastIndexOf(QLatin1Char('@')) + 1).toLower();
        valid = m_settings->emailSuffixes.contains(domain);
    }
    if (!valid)
        return t.xboardInvalidEmail();
    // The password is not trimmed, here or when it is sent, because spaces may be part of it.
    const QString password = m_password->text();
    if (password.isEmpty())
        return t.passwordEmpty();
    // Signing in stops here: the length rule and the repetition concern new passwords, and an
    // existing shorter one must still be accepted.
    if (m_mode == Mode::login)
        return std::nullopt;
    if (password.size() < 8)
        return t.xboardPasswordLength();
    if (password != m_confirm->text())
        return t.xboardPasswordMismatch();
    // The same condition under which build() creates the code field: always for a reset, for a
    // registration when the settings ask for email verification. The two must change together, or
    // the check would demand a code that cannot be entered.
    const bool needsCode = m_mode == Mode::reset || (m_settings && m_settings->emailVerify);
    if (needsCode && !sixDigits(m_code->text().trimmed()))
        return t.xboardInvalidCode();
    if (m_mode == Mode::registration && m_settings && m_settings->inviteForce && m_invite->text().trimmed().isEmpty())
        return t.xboardInviteCodeEmpty();
    if (m_mode == Mode::registration && m_settings && m_settings->termsUrl && !m_terms)
        return t.xboardAcceptTerms();
    return std::nullopt;
}

void XBoardAuthPage::setError(std::optional<QString> text)
{
    m_error = std::move(text);
    refresh();
}

void XBoardAuthPage::setInfo(std::optional<QString> text)
{
    m_info = std::move(text);
    refresh();
}

// Fills the login form from the stored login. This runs while the form is already usable, so the
// result is applied only if nothing was typed in the meantime.
void XBoardAuthPage::loadRemembered()
{
    m_rememberedLoading = true;
    m_edited = false;
    // The coroutine lambda captures nothing and takes all it needs as parameters. Parameters are
    // kept in the coroutine's frame, whereas captures would live in the lambda object, which is
    // gone at the end of this statement while the coroutine may still be waiting. The other
    // requests on this page follow the same rule.
    [](runtime::ScopeRef scope, XBoardAuthPage* self, std::shared_ptr<XBoardController> controller) -> QCoro::Task<void> {
        std::exception_ptr failure;
        std::optional<kolven::xboard::XBoardRememberedLogin> remembered;
        try {
            remembered = co_await scope.guard(controller->readRememberedLogin());
        } catch (...) {
            failure = std::current_exception();
        }
        if (remembered) {
            // Noted even when the fields are left alone: toggleRemember() needs to know that a
            // stored login exists.
            self->m_rememberedFound = true;
            if (!self->m_edited) {
                self->m_email->setText(remembered->email);
                self->m_password->setText(remembered->password);
                self->m_remember = true;
            }
        }
        // An error already on the page stays; a failed read is less important than, say, a refused
        // sign-in.
        if (failure && !self->m_error)
            self->m_error = self->failureText(failure);
        // Until here the remember box is locked, so its tick cannot be changed and then
        // overwritten by the stored login.
        self->m_rememberedLoading = false;
        self->refresh();
    }(m_scope.ref(), this, m_controller);
}

// Fetches the rules of the form: suffixes, verification, invitation, terms and captcha. It runs
// once at a time and clears the last failure, so it serves for a retry too. It does not draw the
// waiting state; the caller follows it with build().
void XBoardAuthPage::loadSettings()
{
    if (m_settingsLoading)
        return;
    m_settingsLoading = true;
    m_settingsFailed = false;
    m_error.reset();
    [](runtime::ScopeRef scope, XBoardAuthPage* self, std::shared_ptr<XBoardController> controller) -> QCoro::Task<void> {
        std::exception_ptr failure;
        std::optional<kolven::xboard::XBoardAuthSettings> settings;
        try {
            settings = co_await scope.guard(controller->authSettings());
        } catch (...) {
            failure = std::current_exception();
        }
        self->m_settingsLoading = false;
        if (settings) {
            self->m_settings = settings;
            // Only a registration gets a suffix; a reset leaves m_suffix empty and takes the
            // address as typed. The first suffix is set as the default, then the email brought
            // over from the login page is read, which may put its own domain in place of the
            // default.
            if (self->m_mode == Mode::registration && !settings->emailSuffixes.isEmpty()) {
                self->m_suffix = settings->emailSuffixes.front();
                self->readSuffixFromText();
            }
        } else {
            self->m_settingsFailed = true;
            self->m_error = self->failureText(failure);
        }
        // The spinner gives way to a different set of widgets, so refresh() would not be enough.
        self->build();
    }(m_scope.ref(), this, m_controller);
}

// Moves a domain from the text into the suffix button. If "b.c" is on the list, typing "ann", an @
// and "B.C" leaves "ann" in the field and "b.c" on the button. A text without exactly one @, or
// with a domain that is not listed, stays as it is.
void XBoardAuthPage::readSuffixFromText()
{
    if (!m_settings)
        return;
    const QStringList parts = m_email->text().trimmed().split(QLatin1Char('@'));
    if (parts.size() != 2 || !m_settings->emailSuffixes.contains(parts[1].toLower()))
        return;
    m_suffix = parts[1].toLower();
    m_rewriting = true;
    m_email->setText(parts[0]);
    m_rewriting = false;
    refresh();
}

// Keeps what stands before the first @, or the whole text if there is none, so the new suffix
// replaces a typed domain. The domain comes from the menu of allowed suffixes and is not checked
// again here.
void XBoardAuthPage::chooseSuffix(const QString& domain)
{
    m_suffix = domain;
    m_rewriting = true;
    m_email->setText(m_email->text().trimmed().section(QLatin1Char('@'), 0, 0));
    m_rewriting = false;
    refresh();
}

void XBoardAuthPage::setTermsAccepted(bool accepted)
{
    if (blocked())
        return;
    m_terms = accepted;
    refresh();
}

// Requests the email code. It checks the address but does not call localCheck(), since the
// password fields may still be empty at this point and the code certainly is.
void XBoardAuthPage::sendCode()
{
    if (blocked() || m_countdown > 0 || !m_settings || m_settings->captcha)
        return;
    const auto t = textsOf(this);
    const QString address = addressInUse();
    bool valid = validAddressShape(address);
    if (valid && m_suffix)
        valid = m_settings->emailSuffixes.contains(address.mid(address.lastIndexOf(QLatin1Char('@')) + 1).toLower());
    if (!valid) {
        setError(t.xboardInvalidEmail());
        return;
    }
    // The flag is shared with submit(), so a code request and a submission cannot run at the same
    // time.
    m_submitting = true;
    m_error.reset();
    m_info.reset();
    refresh();
    [](runtime::ScopeRef scope, XBoardAuthPage* self, std::shared_ptr<XBoardController> controller, QString address) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await scope.guard(controller->sendEmailCode(address));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            // The wait starts only after a code was sent. After a failure the countdown stays at 0
            // and the user can try again at once.
            self->m_countdown = kResendSeconds;
            self->m_info = textsOf(self).xboardCodeSent();
            // The timer is the page's own: it stops with the page.
            self->m_countdownTimer.startPeriodic(std::chrono::milliseconds(1000), [self] { self->tick(); });
        } else {
            self->m_error = self->failureText(failure);
        }
        self->m_submitting = false;
        self->refresh();
    }(m_scope.ref(), this, m_controller, address);
}

// Runs once a second, so 60 calls take the countdown from 60 to 0. The last one stops the timer,
// and refresh() then turns the button's label back from the remaining seconds to plain sending.
void XBoardAuthPage::tick()
{
    m_countdown = std::max(0, m_countdown - 1);
    if (m_countdown == 0)
        m_countdownTimer.cancel();
    refresh();
}

// Also reached from the Enter key in the last field, which does not pass through the button. The
// checks therefore stand here and do not rely on refresh() having taken the button's handler away.
void XBoardAuthPage::submit()
{
    if (blocked())
        return;
    // Without the settings the rules of the form are unknown, and with a captcha the form is not
    // offered at all.
    if (m_mode != Mode::login && (!m_settings || m_settings->captcha))
        return;
    if (const auto failed = localCheck()) {
        setError(*failed);
        return;
    }
    m_submitting = true;
    m_error.reset();
    m_info.reset();
    refresh();
    // The fields are copied as the request starts, so typing during the wait does not change what
    // is sent. The call at the end passes the email twice: as typed for login and reset, and
    // completed with the suffix for a registration.
    [](runtime::ScopeRef scope, XBoardAuthPage* self, std::shared_ptr<XBoardController> controller, Mode mode, QString email,
       QString address, QString password, QString code, QString invite, bool remember) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            if (mode == Mode::login)
                co_await scope.guard(controller->login(email, password, remember));
            else if (mode == Mode::registration)
                co_await scope.guard(controller->registerAccount(address, code, invite, password));
            else
                co_await scope.guard(controller->resetPassword(email, code, password));
        } catch (...) {
            failure = std::current_exception();
        }
        // Lowered before anything is shown, so that the refresh() below finds the page unblocked
        // and gives the buttons their handlers back.
        self->m_submitting = false;
        if (failure) {
            self->setError(self->failureText(failure));
            co_return;
        }
        // A reset does not sign in, so it leaves before the session check. The email it closes the
        // sheet with is what openForm() on the login page waits for.
        if (mode == Mode::reset) {
            self->refresh();
            vantor_ui::popSheet(self, std::any(email.trimmed()));
            co_return;
        }
        // The controller can return without throwing and still have no session. The text is then
        // its own message if that is not empty, otherwise the label of its failure, and wrong
        // credentials if it names none.
        if (!controller->session()) {
            const auto t = textsOf(self);
            if (controller->errorMessage() && !controller->errorMessage()->isEmpty())
                self->m_error = *controller->errorMessage();
            else
                self->m_error = kolven::xboard::xboardFailureLabel(t, controller->error().value_or(XBoardFailure::credentials));
            self->refresh();
            co_return;
        }
        // Once signed in, the passwords are removed from the controllers, which would otherwise
        // hold them for as long as the page exists.
        self->m_password->clear();
        self->m_confirm->clear();
        self->refresh();
        // The empty result tells the login page that there is no email to take over.
        if (mode == Mode::registration)
            vantor_ui::popSheet(self, std::any());
    }(m_scope.ref(), this, m_controller, m_mode, m_email->text(), addressInUse(), m_password->text(), m_code->text().trimmed(),
      m_invite->text().trimmed(), m_remember);
}

// Ticking only sets the flag, which submit() passes on with the login. Unticking goes further and
// forgets the stored login straight away, without waiting for a sign-in.
void XBoardAuthPage::toggleRemember()
{
    if (m_submitting || m_rememberedLoading || m_forgetting)
        return;
    m_remember = !m_remember;
    if (m_remember) {
        refresh();
        return;
    }
    // Through blocked() this holds back a sign-in, which could otherwise store a login while the
    // old one is being removed.
    m_forgetting = true;
    refresh();
    [](runtime::ScopeRef scope, XBoardAuthPage* self, std::shared_ptr<XBoardController> controller) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await scope.guard(controller->forgetRememberedLogin());
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The stored login could not be removed, so the tick comes back if there was one. This
            // has to read m_rememberedFound before it is cleared below.
            self->m_remember = self->m_rememberedFound;
            self->m_error = self->failureText(failure);
        }
        self->m_rememberedFound = false;
        self->m_forgetting = false;
        self->refresh();
    }(m_scope.ref(), this, m_controller);
}

// Opens the registration or the reset in a sheet with the trimmed email filled in. The mode check
// means that a page already in a sheet does not open another.
void XBoardAuthPage::openForm(Mode mode)
{
    if (blocked() || m_mode != Mode::login)
        return;
    reactive::ProviderContainer* container = &m_container;
    auto controller = m_controller;
    const QString email = m_email->text().trimmed();
    [](runtime::ScopeRef scope, XBoardAuthPage* self, reactive::ProviderContainer* container, std::shared_ptr<XBoardController> controller,
       Mode mode, QString email) -> QCoro::Task<void> {
        // The sheet's page is made from the copied pointer, controller and email, not from members
        // of this page. The coroutine waits here until the sheet has closed.
        const std::optional<QString> result = co_await scope.guard(vantor_ui::showFormSheet<QString>(
            [container, controller, mode, email](QWidget*) -> QWidget* {
                return new XBoardAuthPage(*container, controller, mode, email);
            },
            self));
        // Only a reset closes with an email; after a registration or a dismissed sheet the login
        // form stays as it was.
        if (!result)
            co_return;
        // The address may have been changed in the sheet, so it is taken over, and a password
        // typed before the reset is out of date.
        self->m_email->setText(*result);
        self->m_password->clear();
        self->m_error.reset();
        self->m_info = textsOf(self).xboardPasswordResetDone();
        self->refresh();
    }(m_scope.ref(), this, container, controller, mode, email);
}

// Most labels get their text in build() and not in refresh(), so a new parent calls for a full
// rebuild. Typed text survives it in the controllers.
bool XBoardAuthPage::event(QEvent* e)
{
    // Texts follow the scope the page stands under once placed.
    if (e->type() == QEvent::ParentChange && m_body)
        build();
    return KitWidget::event(e);
}

// The scrolled content has a translucent background, so for the login page this fill is what shows
// behind the form. The other modes paint nothing here.
void XBoardAuthPage::paintEvent(QPaintEvent*)
{
    if (m_mode != Mode::login)
        return;
    QPainter p(this);
    p.fillRect(rect(), scheme().surface.toQColor());
}

// Discards the old body and makes a new one for the current shape. State such as the error, the
// ticks and the countdown lives in members, and the refresh() at the end puts it into the new
// widgets.
void XBoardAuthPage::build()
{
    const auto t = textsOf(this);
    QString shape = QStringLiteral("login");
    if (m_mode != Mode::login) {
        // Loading is tested first because m_settings is also missing while the request runs, which
        // would otherwise read as a failure.
        if (m_settingsLoading)
            shape = QStringLiteral("loading");
        else if (m_settingsFailed || !m_settings)
            shape = QStringLiteral("failed");
        else if (m_settings->captcha)
            shape = QStringLiteral("captcha");
        else
            shape = QStringLiteral("form");
    }
    m_shape = shape;
    // Deleted later and not at once, because build() can be called from a button inside this body,
    // the retry for one, whose handler is then still running.
    if (m_body)
        m_body->deleteLater();
    // These point into the old body. Each shape sets only the ones it has, and refresh() skips
    // those that stay null, so a widget added to build() and used in refresh() needs its reset
    // here.
    m_errorLabel = nullptr;
    m_errorBox = nullptr;
    m_infoLabel = nullptr;
    m_formContent = nullptr;
    m_submit = m_register = m_forgot = m_sendCode = m_suffixButton = nullptr;
    m_submitBusy = nullptr;
    m_rememberBox = m_termsBox = nullptr;
    m_initializing = m_unavailable = nullptr;

    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(14);
    const bool login = m_mode == Mode::login;
    column->setContentsMargins(24, 40, 24, 24);
    if (!login)
        ui::padBelowBar(content, column, 4);

    if (login) {
        auto* head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(new ui::AppLogo(48, content));
        auto* name = new vantor_ui::TextLabel(m_controller->config().name, {}, content);
        name->setRole(vantor_ui::AppTextStyle::largeTitle, true);
        name->setMaxLines(2);
        head->addWidget(name, 1);
        column->addLayout(head);
        column->addSpacing(8);
    }
    // The feedback block: the error banner, then the info text.
    auto banner = makeErrorBanner(content);
    m_errorBox = banner.box;
    m_errorLabel = banner.label;
    column->addWidget(m_errorBox);
    // Made for all shapes but placed by the branches below: above the fields when signing in,
    // above the main button in the sheet's form.
    m_infoLabel = new vantor_ui::TextLabel(QString(), {}, content);
    m_infoLabel->setRole(vantor_ui::AppTextStyle::footnote);
    m_infoLabel->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    m_infoLabel->setMaxLines(4);
    m_infoLabel->setAlignment(login ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);

    // This helper and the next capture the locals of build() by reference, so they must not be
    // stored or called after it returns.
    const auto field = [&](vantor_ui::TextEditingController* controller, const QString& label,
                           vantor_ui::TextInputAction action, std::function<void(const QString&)> submitted,
                           std::optional<vantor_ui::KeyboardType> keyboard, QStringList hints, const char* key) {
        vantor_ui::TextFormField::FormOptions options;
        options.controller = controller;
        options.decoration.hintText = label;
        options.keyboardType = keyboard;
        options.autocorrect = false;
        options.enableSuggestions = false;
        options.textInputAction = action;
        options.onFieldSubmitted = std::move(submitted);
        options.autofillHints = hints;
        auto* w = new vantor_ui::TextFormField(std::move(options), content);
        w->setObjectName(QString::fromLatin1(key));
        w->setAccessibleName(label);
        return w;
    };
    const auto secret = [&](vantor_ui::TextEditingController* controller, const QString& label,
                            vantor_ui::TextInputAction action, std::function<void(const QString&)> submitted, const char* key) {
        vantor_ui::SecretTextFormField::Args args;
        args.controller = controller;
        args.decoration.hintText = label;
        args.textInputAction = action;
        args.onFieldSubmitted = std::move(submitted);
        auto* w = new vantor_ui::SecretTextFormField(std::move(args), content);
        w->setObjectName(QString::fromLatin1(key));
        w->setAccessibleName(label);
        return w;
    };
    // Given to the last field of each form: the password when signing in, the repetition in a
    // reset, the invitation code in a registration.
    const auto submitNow = [this](const QString&) { submit(); };

    if (login) {
        column->addWidget(m_infoLabel);
        column->addWidget(field(m_email, t.xboardEmail(), vantor_ui::TextInputAction::next, {},
                                vantor_ui::KeyboardType::email, {QStringLiteral("username")}, "auth-email"));
        column->addWidget(secret(m_password, t.password(), vantor_ui::TextInputAction::done, submitNow, "auth-password"));
        auto* row = new QHBoxLayout;
        // The value the box reports is ignored. toggleRemember() flips m_remember, and refresh()
        // writes the outcome back into the box.
        m_rememberBox = new vantor_ui::Checkbox(m_remember, [this](bool) { toggleRemember(); }, false, content);
        m_rememberBox->setObjectName(QStringLiteral("auth-remember-password"));
        m_rememberBox->setAccessibleName(t.xboardRememberPassword());
        row->addWidget(m_rememberBox);
        auto* rememberText = new vantor_ui::TextLabel(t.xboardRememberPassword(), {}, content);
        rememberText->setRole(vantor_ui::AppTextStyle::subheadline);
        // A narrow window wraps the words rather than cutting them.
        rememberText->setMaxLines(2);
        row->addWidget(rememberText, 1);
        row->addWidget(makeLanguageMenu(m_container, content));
        column->addLayout(row);
        // This indicator, the unavailable banner and the busy indicator are made in any case;
        // refresh() decides which of them is visible.
        m_initializing = new vantor_ui::ActivityIndicator(std::nullopt, std::nullopt, false, content);
        column->addWidget(m_initializing, 0, Qt::AlignHCenter);
        auto unavailable = makeErrorBanner(content);
        unavailable.label->setText(t.xboardServiceUnavailable());
        m_unavailable = unavailable.box;
        m_unavailable->setObjectName(QStringLiteral("xboard-service-unavailable"));
        column->addWidget(m_unavailable);
        m_submit = xboardMainButton(t.xboardLogin(), [this] { submit(); }, "auth-submit", content);
        m_submit->setAccessibleName(t.xboardLogin());
        column->addWidget(m_submit);
        m_submitBusy = new vantor_ui::ActivityIndicator(std::nullopt, std::nullopt, false, content);
        column->addWidget(m_submitBusy, 0, Qt::AlignHCenter);
        m_register = new vantor_ui::OutlinedButton(
            {.label = t.xboardRegister(), .onPressed = [this] { openForm(Mode::registration); }}, content);
        m_register->setAccessibleName(t.xboardRegister());
        m_register->setMinimumHeight(48);
        column->addWidget(m_register);
        auto* linksRow = new QWidget(content);
        auto* links = new QHBoxLayout(linksRow);
        links->setContentsMargins(0, 0, 0, 0);
        links->addStretch();
        m_forgot = new vantor_ui::TextButton({.label = t.xboardForgotPassword(), .onPressed = [this] { openForm(Mode::reset); }},
                                             content);
        m_forgot->setAccessibleName(t.xboardForgotPassword());
        links->addWidget(m_forgot);
        const QString website = m_controller->config().website;
        QWidget* divider = nullptr;
        if (!website.isEmpty()) {
            divider = new vantor_ui::Divider(16, 0, content);
            links->addWidget(divider);
            auto* site = new vantor_ui::TextButton(
                {.label = t.xboardWebsite(), .onPressed = [website, title = t.xboardGoToWebsite()] {
                     (void)ui::Dialogs::instance().openUrl(website, title);
                 }},
                content);
            site->setObjectName(QStringLiteral("auth-website"));
            links->addWidget(site);
        }
        links->addStretch();
        new LinksFlow(linksRow, links, divider);
        column->addWidget(linksRow);
    } else if (shape == QLatin1String("loading")) {
        column->addWidget(new vantor_ui::ActivityIndicator(std::nullopt, std::nullopt, false, content), 0, Qt::AlignHCenter);
    } else if (shape == QLatin1String("failed")) {
        column->addWidget(new vantor_ui::TextButton(
                              {.label = t.retry(), .onPressed = [this] {
                                   // The order counts: loadSettings() clears the failure and
                                   // raises the loading flag, and build() then shows the spinner.
                                   // The other way round it would draw the failed shape again.
                                   loadSettings();
                                   build();
                               }},
                              content),
                          0, Qt::AlignHCenter);
    } else if (shape == QLatin1String("captcha")) {
        // With a captcha the account has to be handled on the website, so there are no fields and
        // no main button, and the link appears only if a website is configured.
        auto* text = new vantor_ui::TextLabel(t.xboardCaptchaWebsite(), {}, content);
        text->setRole(vantor_ui::AppTextStyle::body);
        text->setMaxLines(6);
        column->addWidget(text);
        const QString website = m_controller->config().website;
        if (!website.isEmpty())
            column->addWidget(new vantor_ui::FilledButton(
                {.label = t.xboardWebsite(), .onPressed = [website, title = t.xboardGoToWebsite()] {
                     (void)ui::Dialogs::instance().openUrl(website, title);
                 }},
                content));
    } else {
        const bool registration = m_mode == Mode::registration;
        auto* emailRow = new QHBoxLayout;
        emailRow->addWidget(field(m_email, t.xboardEmail(), vantor_ui::TextInputAction::next, {},
                                  vantor_ui::KeyboardType::email, {QStringLiteral("username")}, "auth-email"),
                            1);
        // True for a registration whose settings list suffixes. The list is copied into the menu's
        // function, which thus does not depend on m_settings.
        if (m_suffix) {
            QStringList domains = m_settings->emailSuffixes;
            auto* menu = new vantor_ui::PopupAnchor(
                [this](std::function<void()> open) -> QWidget* {
                    m_suffixButton = new vantor_ui::TextButton(
                        {.label = QLatin1Char('@') + m_suffix.value_or(QString()), .icon = &vantor_ui::Glyphs::chevronDown(),
                         .onPressed = open});
                    m_suffixButton->setObjectName(QStringLiteral("auth-email-suffix"));
                    return m_suffixButton;
                },
                [this, domains](QWidget*) -> QWidget* {
                    // The items are made from the m_suffix of that moment, so the check mark
                    // stands at the suffix in use.
                    std::vector<vantor_ui::PopupMenuItemRef> items;
                    for (const QString& domain : domains)
                        items.push_back(vantor_ui::PopupMenuItem::make(
                            {.label = QLatin1Char('@') + domain, .onPressed = [this, domain] { chooseSuffix(domain); },
                             .checked = m_suffix == domain}));
                    return new vantor_ui::PopupMenu(std::move(items));
                },
                vantor_ui::PopupPlacement::overAnchorEnd, false);
            emailRow->addWidget(menu);
        }
        column->addLayout(emailRow);
        if (!registration || m_settings->emailVerify) {
            auto* codeRow = new QHBoxLayout;
            vantor_ui::TextFormField::FormOptions options;
            options.controller = m_code;
            options.decoration.hintText = t.xboardEmailCode();
            options.keyboardType = vantor_ui::KeyboardType::number;
            // Filters while typing, so pasted blanks or letters do not reach localCheck().
            options.inputFormatters = {digitsOnly};
            options.autocorrect = false;
            options.textInputAction = vantor_ui::TextInputAction::next;
            auto* code = new vantor_ui::TextFormField(std::move(options), content);
            code->setObjectName(QStringLiteral("auth-code"));
            code->setAccessibleName(t.xboardEmailCode());
            codeRow->addWidget(code, 1);
            m_sendCode = new vantor_ui::OutlinedButton({.label = t.send(), .onPressed = [this] { sendCode(); }}, content);
            m_sendCode->setObjectName(QStringLiteral("auth-send-code"));
            codeRow->addWidget(m_sendCode);
            column->addLayout(codeRow);
        }
        column->addWidget(secret(m_password, registration ? t.password() : t.xboardNewPassword(),
                                 vantor_ui::TextInputAction::next, {}, "auth-password"));
        // In a reset this is the last field, so Enter sends the form; a registration goes on to
        // the invitation code.
        column->addWidget(secret(m_confirm, t.xboardConfirmPassword(),
                                 registration ? vantor_ui::TextInputAction::next : vantor_ui::TextInputAction::done,
                                 registration ? std::function<void(const QString&)>() : submitNow, "auth-confirm"));
        if (registration) {
            auto* invite = field(m_invite, t.xboardInviteCode() + QStringLiteral(" (")
                                     + (m_settings->inviteForce ? t.xboardRequiredField() : t.xboardOptional())
                                     + QLatin1Char(')'),
                                 vantor_ui::TextInputAction::done, submitNow, std::nullopt, {}, "auth-invite");
            column->addWidget(invite);
            // The box and the link are separate widgets: opening the terms does not accept them.
            // Without terms there is no box, and localCheck() does not ask for one.
            if (const auto terms = m_settings->termsUrl) {
                auto* row = new QHBoxLayout;
                m_termsBox = new vantor_ui::Checkbox(m_terms, [this](bool on) { setTermsAccepted(on); }, false, content);
                row->addWidget(m_termsBox);
                const QString address = *terms;
                row->addWidget(new vantor_ui::TextButton(
                                   {.label = t.xboardAcceptTerms(), .onPressed = [address, title = t.externalLink()] {
                                        (void)ui::Dialogs::instance().openUrl(address, title);
                                    }},
                                   content),
                               1, Qt::AlignLeft);
                column->addLayout(row);
            }
        }
        column->addWidget(m_infoLabel);
        const QString title = registration ? t.xboardRegister() : t.xboardResetPassword();
        m_submit = xboardMainButton(title, [this] { submit(); }, "auth-submit", content);
        m_submit->setAccessibleName(title);
        column->addWidget(m_submit);
    }
    column->addStretch(1);

    QScrollArea* scroll = vantor_ui::makeScrollArea();
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    // The weights 1, 100 and 1 give the form nearly all the width until it reaches its maximum,
    // and the sides share the rest. A width of 408 leaves it about 400; at 1000 it stays at 448
    // with 276 on either side.
    centre->addStretch(1);
    content->setMaximumWidth(kMaxFormWidth + 48);
    centre->addWidget(content, 100);
    centre->addStretch(1);
    scroll->setWidget(holder);
    // The scroll area fills its widget with the window colour; the page's own surface shows instead.
    holder->setAutoFillBackground(false);
    scroll->setWidgetResizable(true);
    // The login page fills its place with the scroll area itself; the others get a titled bar
    // around it. m_formContent is set for those alone, because it is what heightForWidth()
    // measures.
    if (login) {
        m_body = scroll;
    } else {
        auto* page = new ui::Scaffold(m_mode == Mode::registration ? t.xboardRegister() : t.xboardResetPassword(), scroll);
        m_body = page;
        m_formContent = content;
    }
    m_column->addWidget(m_body);
    refresh();
}

// Asks for the form's full width of 448 and the height it needs at that width, which lets a sheet
// fit itself to the form.
QSize XBoardAuthPage::sizeHint() const
{
    if (!hasHeightForWidth())
        return QWidget::sizeHint();
    const int width = kMaxFormWidth + 48;
    return {width, heightForWidth(width)};
}

int XBoardAuthPage::heightForWidth(int width) const
{
    if (!hasHeightForWidth() || !m_formContent || !m_formContent->layout())
        return QWidget::heightForWidth(width);
    // The column pads itself below the bar it scrolls under, so its height is the form's.
    QLayout* column = m_formContent->layout();
    // The form does not grow past its maximum, so a page 600 wide is measured at 448. Measuring at
    // 600 would wrap the texts less and give too small a height.
    const int w = std::min(width, m_formContent->maximumWidth());
    // The total variants include the margins of the column, and with them the padding below the
    // bar.
    const int h = column->hasHeightForWidth() ? column->totalHeightForWidth(w) : column->totalSizeHint().height();
    return std::max(h, column->totalMinimumSize().height());
}

// Brings the widgets of the current body into line with the state and creates none, so it can be
// called after any change, as often as needed. Before the first build() it does nothing.
void XBoardAuthPage::refresh()
{
    if (!m_body)
        return;
    const auto t = textsOf(this);
    const bool isBlocked = blocked();
    // The page's own error comes first. The controller's is shown on the login page alone, and not
    // while it is busy, so an old failure disappears when a new attempt starts.
    std::optional<QString> shownError = m_error;
    if (!shownError && m_mode == Mode::login && !m_controller->busy() && m_controller->error())
        shownError = kolven::xboard::xboardFailureLabel(t, *m_controller->error());
    if (m_errorBox) {
        m_errorBox->setVisible(shownError.has_value());
        m_errorLabel->setText(shownError.value_or(QString()));
        m_errorBox->setAccessibleName(shownError.value_or(QString()));
    }
    if (m_infoLabel) {
        m_infoLabel->setVisible(m_info.has_value());
        m_infoLabel->setText(m_info.value_or(QString()));
        m_infoLabel->setAccessibleName(m_info.value_or(QString()));
    }
    if (m_initializing)
        m_initializing->setVisible(m_controller->initializing());
    if (m_unavailable)
        m_unavailable->setVisible(m_controller->config().baseUrl.trimmed().isEmpty());
    if (m_submit) {
        // While the page is blocked the buttons get an empty handler, and the next refresh() after
        // the block ends gives them theirs back. Every change to what blocked() reads must
        // therefore be followed by a refresh().
        m_submit->setOnPressed(isBlocked ? std::function<void()>() : [this] { submit(); });
        // When signing in, the busy indicator takes the button's place. The sheet's forms have no
        // such indicator and keep the button visible.
        m_submit->setVisible(!(m_mode == Mode::login && m_submitting));
    }
    if (m_submitBusy)
        m_submitBusy->setVisible(m_submitting);
    if (m_register)
        m_register->setOnPressed(isBlocked ? std::function<void()>() : [this] { openForm(Mode::registration); });
    if (m_forgot)
        m_forgot->setOnPressed(isBlocked ? std::function<void()>() : [this] { openForm(Mode::reset); });
    if (m_sendCode) {
        m_sendCode->setLabel(m_countdown > 0 ? t.xboardResendCode(m_countdown) : t.send());
        // Needs a test of its own, since the countdown goes on after the request has ended and
        // blocked() does not cover it.
        m_sendCode->setOnPressed(isBlocked || m_countdown > 0 ? std::function<void()>() : [this] { sendCode(); });
    }
    if (m_suffixButton && m_suffix)
        m_suffixButton->setLabel(QLatin1Char('@') + *m_suffix);
    if (m_rememberBox) {
        m_rememberBox->setValue(m_remember);
        // The same three flags as in toggleRemember(), not blocked(): the box waits for the
        // remembered login, but a busy controller does not lock it.
        const bool locked = m_submitting || m_rememberedLoading || m_forgetting;
        m_rememberBox->setOnChanged(locked ? std::function<void(bool)>() : [this](bool) { toggleRemember(); });
    }
    if (m_termsBox) {
        m_termsBox->setValue(m_terms);
        m_termsBox->setOnChanged(isBlocked ? std::function<void(bool)>() : [this](bool on) { setTermsAccepted(on); });
    }
    // The banner or the info text came or went: a sheet sized to the form follows it.
    if (hasHeightForWidth())
        updateGeometry();
}

} // namespace kolven::views::xboard
