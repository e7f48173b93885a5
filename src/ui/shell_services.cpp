/*
 * Carries requests from the provider and database layers to the shell's dialogs, picker, desktop
 * opener and root navigator. The service classes hold no state of their own: they forward to
 * shared instances, and the two replaceable openers live in function-local statics. Questions to
 * the user are coroutines that resume with the answer, where an empty optional stands for none.
 * Start-up calls installShellServices to put the application services and the database banner in
 * place.
 */
#include "ui/shell_services.h"

#include "ui/shell_pages.h"
#include "vantor_ui/routes/base_navigator.h"

#include "l10n/app_localizations.h"
#include "l10n/user_facing_error.h"
#include "manager/link_manager.h"
#include "providers/profile_action_qr.h"
#include "providers/global_state.h"
#include "ui/dialogs.h"
#include "ui/picker.h"
#include "platform/runtime/common_print.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"

#include <QDesktopServices>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace kolven::ui {

namespace {

// Empty until the dashboard sets it, so callers test it before the call.
std::function<void()>& updatePopoverOpener()
{
    static std::function<void()> opener;
    return opener;
}

// Starts out with the desktop's own opener and is never left empty, because the test setter puts
// that default back when given an empty function.
std::function<bool(const QUrl&)>& desktopOpener()
{
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// The offer's body: the version in the title-2 style, then the notes in the body style.
class UpdateOfferContent final : public QWidget {
public:
    UpdateOfferContent(const QString& version, const QString& notes)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        m_version = new vantor_ui::TextLabel(version);
        column->addWidget(m_version);
        // Without notes no label is added, which avoids a blank row and its 12 units of spacing;
        // m_notes then stays null.
        if (!notes.isEmpty()) {
            m_notes = new vantor_ui::TextLabel(notes);
            column->addWidget(m_notes);
        }
    }

protected:
    // The text styles are looked up from this widget, which has no parent yet in the constructor.
    // They are therefore set when it gets a parent and again whenever it is shown.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) {
            m_version->setStyle(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::title2, this));
            if (m_notes)
                m_notes->setStyle(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::body, this));
        }
        return QWidget::event(e);
    }

private:
    vantor_ui::TextLabel* m_version = nullptr;
    vantor_ui::TextLabel* m_notes = nullptr;
};

} // namespace

void ShellAppServices::showErrorBanner(const QString& message)
{
    ui::Dialogs::instance().showBanner(message, vantor_ui::BannerLevel::error);
}

// The dialogs take the message first and the title second, the reverse of this signature. The
// strings come by value so that they live in the coroutine's frame.
QCoro::Task<void> ShellAppServices::showAlert(QString title, QString message)
{
    (void)co_await ui::Dialogs::instance().showAlert(std::move(message), std::move(title));
}

void ShellAppServices::showFailures(const std::vector<models::UpdatingMessage>& failures)
{
    ui::Dialogs::instance().showFailures(failures);
}

QString ShellAppServices::userMessage(const std::exception_ptr& error)
{
    return l10n::userFacingErrorMessage(error, l10n::currentAppLocalizations());
}

QString ShellAppServices::tipTitle()
{
    return l10n::currentAppLocalizations().tip();
}

// The text is looked up here, at the moment of the failure, so the database layer needs to know
// just the key and the English wording.
void ShellFailureBanner::showError(const QString& messageKey, const QString& englishText)
{
    ui::Dialogs::instance().showBanner(l10n::AppLocalizations::message(messageKey, englishText),
                                       vantor_ui::BannerLevel::error);
}

// Answers true for the update button and false for the other one; closing by the cross, or having
// no window to show on, gives no answer. The automatic flag changes only the label of the false
// button, skip or cancel, so the caller has to tell the two meanings apart.
QCoro::Task<std::optional<bool>> ShellUpdateShell::showOffer(providers::AppUpdateRelease release, bool automatic)
{
    const l10n::AppLocalizations l10n = l10n::currentAppLocalizations();
    ui::Dialogs& dialogs = ui::Dialogs::instance();
    // Checked before any widget is made, since the button and content below have no owner until
    // the dialog takes them.
    QWidget* context = dialogs.context();
    if (!context)
        co_return std::nullopt;
    const QString notes = release.releaseNotes.value_or(QString()).trimmed();
    // The cross closes the dialog without an answer.
    auto holder = std::make_shared<QPointer<QWidget>>();
    // The handler needs the button that is still being built, so it captures a shared holder that
    // is filled right afterwards. From the button it finds the route it stands on and pops that
    // one, not whichever is on top; the empty value means no answer.
    auto* close = new vantor_ui::IconButton({.glyph = &vantor_ui::Glyphs::cross(),
                                             .onPressed =
                                                 [holder] {
                                                     vantor_ui::Route* route = vantor_ui::Route::of(holder->data());
                                                     if (route && route->navigator())
                                                         route->navigator()->popRoute(route, std::any{});
                                                 },
                                             .tooltip = l10n.close(),
                                             .iconSize = 18.0});
    *holder = close;
    std::vector<QWidget*> actions;
    actions.push_back(vantor_ui::AlertDialog::popAction(automatic ? l10n.skipUpdateVersion() : l10n.cancel(), false));
    actions.push_back(vantor_ui::AlertDialog::popAction(l10n.update(), true));
    auto* dialog = new vantor_ui::AlertDialog({.title = l10n.discoverNewVersion(),
                                               .trailing = close,
                                               .content = new UpdateOfferContent(release.version.trimmed(), notes),
                                               .actions = std::move(actions)});
    co_return co_await dialogs.showCommonDialog<bool>(dialog, context);
}

QCoro::Task<void> ShellUpdateShell::showAlert(QString title, QString message)
{
    (void)co_await ui::Dialogs::instance().showAlert(std::move(message), std::move(title));
}

void ShellUpdateShell::showInfoBanner(const QString& text)
{
    ui::Dialogs::instance().showBanner(text, vantor_ui::BannerLevel::info);
}

// True only when the user chose to go to the download.
QCoro::Task<bool> ShellUpdateShell::showFailure(QString message)
{
    const l10n::AppLocalizations l10n = l10n::currentAppLocalizations();
    const std::optional<bool> answer = co_await ui::Dialogs::instance().showMessage(
        std::move(message), {.title = l10n.updateFailed(), .confirmText = l10n.goDownload()});
    // An empty optional compares unequal to true, so a dismissed dialog counts as a no.
    co_return answer == true;
}

bool ShellUpdateShell::openExternal(const QUrl& url)
{
    const bool opened = desktopOpener()(url);
    // The query is left out of the log because it may carry tokens; toDisplayString drops a
    // password as well.
    if (!opened)
        runtime::logWarning(QStringLiteral("no application opened ") + url.toDisplayString(QUrl::RemoveQuery));
    return opened;
}

void ShellUpdateShell::showUpdatePopover()
{
    if (updatePopoverOpener())
        updatePopoverOpener()();
}

void ShellUpdateShell::setUpdatePopoverOpener(std::function<void()> opener)
{
    updatePopoverOpener() = std::move(opener);
}

void ShellUpdateShell::setOpenerForTesting(std::function<bool(const QUrl&)> opener)
{
    desktopOpener() = opener ? std::move(opener) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QCoro::Task<std::optional<providers::PickedFile>> ShellProfileShell::pickFile()
{
    const std::optional<ui::PickedFile> picked = co_await ui::Picker::instance().pickerFile();
    if (!picked)
        co_return std::nullopt;
    // Copied into the provider layer's own type, so that layer does not depend on the picker's.
    co_return providers::PickedFile{picked->name, picked->bytes};
}

QCoro::Task<std::optional<QString>> ShellProfileShell::pickConfigQrCode()
{
    // The picker supplies the image, and the callback decides which of its codes counts as a
    // profile link.
    co_return co_await ui::Picker::instance().pickerConfigQRCode(
        [](const QImage& image) { return providers::pickConfigQrCodeFromImage(image, manager::profileUrlFromQrCodes); });
}

QCoro::Task<std::optional<QString>> ShellProfileShell::askAgeSecretKey()
{
    std::optional<QString> key = co_await ui::Dialogs::instance().showAgeSecretKeyInput();
    // A cancelled dialog stays empty, while an input of blanks becomes an empty string; callers
    // can tell them apart.
    if (key)
        key = key->trimmed();
    co_return key;
}

namespace {

// The profiles screen names itself so; the shell cannot see its class.
bool holdsProfilesScreen(const vantor_ui::Route* route)
{
    // Accepts a null route, which lets callers pass the result of frontRoute unchecked.
    const QWidget* page = route ? route->page() : nullptr;
    if (!page)
        return false;
    const QString name = QStringLiteral("profiles-view");
    // The named widget may be the page itself or lie anywhere below it.
    return page->objectName() == name || page->findChild<QWidget*>(name) != nullptr;
}

// The route in front: the top one not already popped (a form still sliding out is passed over).
vantor_ui::Route* frontRoute(vantor_ui::Navigator* navigator)
{
    // The list runs from the first route to the top one, hence the reverse walk.
    const std::vector<vantor_ui::Route*> routes = navigator->routes();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it)
        if (!(*it)->wasPopped())
            return *it;
    return nullptr;
}

} // namespace

// Pops from the top until the first route or the profiles screen is in front. With home, profiles
// and a form on the stack, the form goes and profiles stays; with home and two other pages, both
// go. Three routes allow at most two rounds.
void ShellProfileShell::popToFirstRoute()
{
    vantor_ui::Navigator* root = vantor_ui::rootNavigator();
    if (!root)
        return;
    // Bounded: every round takes one route away.
    for (std::size_t guard = root->routes().size(); guard > 1; --guard) {
        // Looked up anew each round, because a popped route can stay in the list while it slides
        // out and must not be popped twice.
        vantor_ui::Route* top = frontRoute(root);
        if (!top || top == root->routes().front() || holdsProfilesScreen(top))
            break;
        root->popRoute(top);
    }
}

// Does nothing if the profiles screen is already in front, so repeated calls do not stack copies
// of it.
void ShellProfileShell::showProfilesPage()
{
    vantor_ui::Navigator* root = vantor_ui::rootNavigator();
    if (!root || root->routes().empty() || holdsProfilesScreen(frontRoute(root)))
        return;
    // The application registers this screen through setShellPageContent; until it has, the request
    // is silently dropped.
    if (auto build = shellPageContent(l10n::PageLabel::profiles))
        (void)vantor_ui::BaseNavigator::pushPage(root, build(nullptr));
}

void installShellServices()
{
    providers::globalState().setServices(std::make_shared<ShellAppServices>());
    // From the start, so dialogs know where the focus was when a press dropped it.
    (void)ui::Dialogs::instance();
    // Installed by address, so it is static and stays valid until the program exits.
    static ShellFailureBanner banner;
    database::FailureBanner::install(&banner);
}

} // namespace kolven::ui
