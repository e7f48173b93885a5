/*
 * Asks the app's questions, shows its banners and detail pages, and hands links to the desktop.
 * For inputs and the failure details, context picks the navigator to open over, working from the
 * focused widget outwards; banners go to the root navigator. showAlert, showMessage and
 * showSaveChanges all end in showMessageImpl, and the callers that act on an answer go on only
 * when it is true. The focus context falls back on is recorded from the first use of instance that
 * finds an application.
 */
#include "ui/dialogs.h"

#include "l10n/app_localizations.h"
#include "platform/prefs/preferences.h"
#include "ui/qr_code_view.h"
#include "ui/scaffold.h"
#include "platform/runtime/common_print.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/surfaces/banner.h"
#include "vantor_ui/surfaces/text_label.h"
#include "util/string_extension.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/controls/selectable_text.h"

#include <QApplication>
#include <algorithm>
#include <QDesktopServices>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::ui {

namespace {
std::function<void(const QUrl&)>& dialogsUrlLauncher()
{
    static std::function<void(const QUrl&)> launcher;
    return launcher;
}

// The widget that held the focus last. A pressed button that turns itself off drops the focus;
// the question it then asks still belongs to the route the button stands in.
QPointer<QWidget>& lastFocus()
{
    static QPointer<QWidget> widget;
    return widget;
}

// Runs on every call of instance but connects once. Without an application object tracking stays
// unset, so a later call tries again. The current focus is stored first because the signal reports
// only later changes.
void trackFocus()
{
    static bool tracking = false;
    if (tracking || !qApp)
        return;
    tracking = true;
    lastFocus() = QApplication::focusWidget();
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
        // A null now means no widget took the focus; the previous one is kept, since that is the
        // case lastFocus serves.
        if (now)
            lastFocus() = now;
    });
}
} // namespace

Dialogs& Dialogs::instance()
{
    static Dialogs dialogs;
    trackFocus();
    return dialogs;
}

// Say the focus is on a page whose navigator is nested in an alert host. The first step finds the
// page's plain route and moves to the parent of its navigator; the second finds the AlertHostRoute
// and returns that route's navigator. With no such host on the way out the answer is the root
// navigator, which may be null, so callers test it.
QWidget* Dialogs::context() const
{
    QWidget* element = QApplication::focusWidget();
    // A last-focused widget that is hidden is passed over, as its route may no longer be on
    // screen.
    if (!element && lastFocus() && lastFocus()->isVisible())
        element = lastFocus();
    // Bounded: every step leaves one navigator outwards.
    for (int depth = 0; element && depth < 64; ++depth) {
        vantor_ui::Route* route = vantor_ui::Route::of(element);
        if (!route || !route->navigator())
            break;
        if (dynamic_cast<vantor_ui::AlertHostRoute*>(route))
            return route->navigator();
        element = route->navigator()->parentWidget();
    }
    return vantor_ui::rootNavigator();
}

QWidget* Dialogs::messageContent(const QString& text)
{
    // Messages often carry what the user needs elsewhere (an error, an address): they can be
    // selected and copied.
    auto* content = new vantor_ui::SelectableText(text);
    content->setObjectName(QStringLiteral("AlertMessage"));
    content->setAccessibleName(text);
    return content;
}

// Text of spaces alone counts as empty, so "  " is refused.
std::optional<QString> Dialogs::ageSecretKeyIssue(const QString& text)
{
    if (text.trimmed().isEmpty())
        return l10n::currentAppLocalizations().ageSecretKeyEmpty();
    return std::nullopt;
}

// accepts replaces the built-in URL check rather than adding to it. Empty text is answered first,
// so accepts is never asked about "".
std::optional<QString> Dialogs::urlIssue(const QString& text, const std::function<bool(const QString&)>& accepts)
{
    const auto l10n = l10n::currentAppLocalizations();
    // The messages name the field by its own label, URL.
    if (text.isEmpty())
        return l10n.urlEmpty();
    const bool accepted = accepts ? accepts(text) : util::isUrl(text);
    if (!accepted)
        return l10n.urlInvalidTip();
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> Dialogs::showAgeSecretKeyInput()
{
    // The host is looked up before anything is awaited, while the focus is still where the caller
    // left it.
    QWidget* on = context();
    if (!on)
        co_return std::nullopt;
    const auto l10n = l10n::currentAppLocalizations();
    co_return co_await vantor_ui::InputDialog::show({.title = l10n.ageEncryptedProfile(),
                                                     .labelText = l10n.ageSecretKey(),
                                                     .validator = [](const QString& text) { return ageSecretKeyIssue(text); },
                                                     .autovalidateMode = vantor_ui::AutovalidateMode::onUserInteraction,
                                                     .obscureText = true,
                                                     .selectAll = false},
                                                    on);
}

QCoro::Task<std::optional<QString>> Dialogs::showUrlInput(QString title, std::function<bool(const QString&)> accepts,
                                                          QString value)
{
    QWidget* on = context();
    if (!on)
        co_return std::nullopt;
    constexpr int kMaxUrlLength = 2048;
    co_return co_await vantor_ui::InputDialog::show(
        {.title = std::move(title),
         .value = std::move(value),
         .labelText = l10n::currentAppLocalizations().url(),
         .validator = [accepts = std::move(accepts)](const QString& text) { return urlIssue(text, accepts); },
         .autovalidateMode = vantor_ui::AutovalidateMode::onUserInteraction,
         .inputFormatters = {vantor_ui::lengthLimitingFormatter(kMaxUrlLength)},
         .selectAll = false},
        on);
}

// Cancel answers false and the confirm button true; when cancelable is false only the confirm
// button is built. Empty title and button texts fall back to the localised defaults, so callers
// set only what differs.
QCoro::Task<std::optional<bool>> Dialogs::showMessageImpl(bool cancelable, bool dismissible, QString content,
                                                          MessageOptions options)
{
    const auto l10n = l10n::currentAppLocalizations();
    std::vector<QWidget*> actions;
    if (cancelable)
        actions.push_back(vantor_ui::AlertDialog::popAction(
            options.cancelText.isEmpty() ? l10n.cancel() : options.cancelText, false));
    actions.push_back(vantor_ui::AlertDialog::popAction(
        options.confirmText.isEmpty() ? l10n.confirm() : options.confirmText, true));
    auto* dialog = new vantor_ui::AlertDialog({.title = options.title.isEmpty() ? l10n.tip() : options.title,
                                               .trailing = options.trailing,
                                               .content = messageContent(content),
                                               .actions = std::move(actions),
                                               .destructive = options.destructive});
    co_return co_await showCommonDialog<bool>(dialog, options.context, dismissible);
}

QCoro::Task<std::optional<bool>> Dialogs::showAlert(QString content, QString title, bool dismissible)
{
    co_return co_await showMessageImpl(false, dismissible, std::move(content), {.title = std::move(title)});
}

QCoro::Task<std::optional<bool>> Dialogs::showMessage(QString content, MessageOptions options)
{
    co_return co_await showMessageImpl(true, true, std::move(content), std::move(options));
}

QCoro::Task<std::optional<bool>> Dialogs::showSaveChanges(QString title)
{
    co_return co_await showMessage(l10n::currentAppLocalizations().saveChanges(), {.title = std::move(title)});
}

// A recorded consent answers true at once, without a question. A refusal is not recorded, so the
// next call asks again.
QCoro::Task<bool> Dialogs::confirmTunAuthorization()
{
    auto& prefs = prefs::Preferences::instance();
    if (co_await prefs.hasConfirmedTunAuthorization())
        co_return true;
    // A guarded pointer, because showing and raising the window can run event handlers in which
    // the navigator goes away; hence the second test after them.
    QPointer<vantor_ui::Navigator> root = vantor_ui::rootNavigator();
    if (!root)
        co_return false;
    if (QWidget* window = root->window()) {
        window->show();
        window->raise();
    }
    // A question nobody could see is not asked and counts as not confirmed.
    if (!root || !root->isVisible())
        co_return false;
    const auto l10n = l10n::currentAppLocalizations();
    const QString content = l10n.tunAuthorizationMacosMessage() + QStringLiteral("\n\n") + l10n.tunAuthorizationPrompt();
    const auto answer = co_await showMessage(
        content, {.title = l10n.tunAuthorizationTitle(), .confirmText = l10n.tunAuthorizationContinue()});
    // An optional without a value also differs from true, so no answer refuses just as Cancel
    // does.
    if (answer != true)
        co_return false;
    // A failure to store the consent is only logged: the user has just agreed, so this call still
    // answers true.
    try {
        co_await prefs.confirmTunAuthorization();
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("tun authorization not recorded: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return true;
}

// The text is logged before the host is looked up, so it is kept even when there is no banner host
// to show it; onTap is then dropped.
void Dialogs::showBanner(const QString& text, vantor_ui::BannerLevel level, std::function<void()> onTap)
{
    if (text.isEmpty())
        return;
    runtime::logInfo(QStringLiteral("banner: ") + text);
    vantor_ui::Navigator* root = vantor_ui::rootNavigator();
    vantor_ui::BannerHost* host = root ? vantor_ui::BannerHost::maybeOf(root) : nullptr;
    if (host)
        host->show(text, level, std::move(onTap));
}

// One failure is told in full, with its label and message. From two on the banner gives the count
// and a tap opens the details; the list is copied into the tap handler because the banner outlives
// this call.
void Dialogs::showFailures(const std::vector<models::UpdatingMessage>& failures)
{
    if (failures.empty())
        return;
    const auto l10n = l10n::currentAppLocalizations();
    if (failures.size() == 1) {
        showBanner(l10n.failedItem(failures.front().label, failures.front().message), vantor_ui::BannerLevel::error);
        return;
    }
    showBanner(l10n.failedCount(static_cast<qint64>(failures.size())), vantor_ui::BannerLevel::error,
               [this, failures] { showFailureDetails(failures); });
}

// Groups keep the order in which their messages first appear: A "timeout", B "refused", C
// "timeout" become timeout with A and C, then refused with B. Messages must match exactly to share
// a group.
std::vector<std::pair<QString, QStringList>> Dialogs::groupFailures(const std::vector<models::UpdatingMessage>& failures)
{
    std::vector<std::pair<QString, QStringList>> groups;
    for (const auto& failure : failures) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == failure.message; });
        if (it == groups.end())
            groups.push_back({failure.message, {failure.label}});
        else
            it->second.push_back(failure.label);
    }
    return groups;
}

QCoro::Task<void> Dialogs::showFailureDetails(std::vector<models::UpdatingMessage> failures)
{
    QWidget* on = context();
    if (!on)
        co_return;
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 8, 16, 20);
    layout->setSpacing(0);
    for (const auto& [message, labels] : groupFailures(failures)) {
        std::vector<QWidget*> rows;
        for (const QString& label : labels)
            rows.push_back(new vantor_ui::DecorationListItem(label));
        layout->addWidget(vantor_ui::generateSection(rows, {}, message));
    }
    // Takes up the spare height, so a few sections stay at the top.
    layout->addStretch(1);
    QScrollArea* scroll = vantor_ui::makeScrollArea();
    scroll->setWidget(column);
    // QScrollArea::setWidget turns the widget's background fill on, so this has to come after it;
    // set earlier, it would be undone.
    column->setAutoFillBackground(false);
    auto* page = new Scaffold(l10n::currentAppLocalizations().errorDetails(), scroll);
    co_await vantor_ui::BaseNavigator::pushPage(on, page);
}

// Data that does not fit a code gets a text saying so in its place, and the hint is left out with
// it. The title is passed as given, without the default that showMessageImpl supplies.
QCoro::Task<void> Dialogs::showQrCode(QString data, QString hint, QString title, QWidget* context)
{
    const auto l10n = l10n::currentAppLocalizations();
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto centred = [](const QString& text) {
        auto* label = new vantor_ui::TextLabel(text);
        label->setMaxLines(1000);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        return label;
    };
    if (QrCodeView::fits(data)) {
        layout->addWidget(new QrCodeView(data, 240), 0, Qt::AlignHCenter);
        if (!hint.isEmpty())
            layout->addWidget(centred(hint));
    } else {
        layout->addWidget(centred(l10n.qrcodeTooLongTip()));
    }
    auto* dialog = new vantor_ui::AlertDialog(
        {.title = title, .content = content, .actions = {vantor_ui::AlertDialog::popAction(l10n.close())}});
    co_await showCommonDialog<bool>(dialog, context);
}

// The address itself is the message, so the user sees it before agreeing. url is taken by value
// because it is read again after the wait, when the caller's string may be gone.
QCoro::Task<void> Dialogs::openUrl(QString url, QString title)
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto answer = co_await showMessage(
        url, {.title = title.isEmpty() ? l10n.externalLink() : title, .confirmText = l10n.go()});
    if (answer != true)
        co_return;
    const QUrl parsed(url);
    if (!parsed.isValid())
        co_return;
    (void)launchExternal(parsed);
}

// With a launcher set the answer is true whatever the launcher did; otherwise it tells whether the
// desktop took the URL.
bool Dialogs::launchExternal(const QUrl& url)
{
    if (dialogsUrlLauncher()) {
        dialogsUrlLauncher()(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

// An empty function restores the desktop's handler.
void Dialogs::setUrlLauncherForTesting(std::function<void(const QUrl&)> launcher)
{
    dialogsUrlLauncher() = std::move(launcher);
}

} // namespace kolven::ui
