#pragma once

#include "models/managed_resources.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/surfaces/banner_queue.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::ui {

// The labels and place of a message dialog; empty texts take the defaults.
struct DialogMessageOptions {
    QString title;
    QString cancelText;
    QString confirmText;
    QWidget* context = nullptr;
    bool destructive = false;
    QWidget* trailing = nullptr;
};

// The one way the application talks to the user outside a screen's own layout: alerts,
// confirmations, QR codes, the external-link check, banners and batch failure reports. Holds no
// state; actions without a screen can call it, it finds the widget to open on itself. Nothing
// here throws; dismissing a dialog answers none, never false. UI thread only.
class Dialogs final {
public:
    [[nodiscard]] static Dialogs& instance();

    // Where dialogs open: around the focused widget (the one that had the focus last, when a press
    // dropped it), leaving nested navigators outwards, on the navigator of the first route that
    // hosts alerts; else the root navigator (none before it).
    [[nodiscard]] QWidget* context() const;

    template <class T>
    QCoro::Task<std::optional<T>> showCommonDialog(QWidget* child, QWidget* context = nullptr, bool dismissible = true)
    {
        QWidget* on = context ? context : this->context();
        if (!on) {
            delete child;
            co_return std::nullopt;
        }
        co_return co_await vantor_ui::showFloatingDialog<T>(child, on, dismissible);
    }

    using MessageOptions = DialogMessageOptions;
    // Confirm only: true when confirmed, none when dismissed.
    QCoro::Task<std::optional<bool>> showAlert(QString content, QString title = {}, bool dismissible = true);
    // Cancel and confirm: true, false or none (dismissed). Act only on true.
    QCoro::Task<std::optional<bool>> showMessage(QString content, MessageOptions options = {});
    QCoro::Task<std::optional<bool>> showSaveChanges(QString title = {});
    // The key of an age-encrypted profile, masked; none when dismissed.
    QCoro::Task<std::optional<QString>> showAgeSecretKeyInput();
    // A web address of at most 2048 characters; accepts, when given, decides instead of the
    // address check. None when dismissed.
    QCoro::Task<std::optional<QString>> showUrlInput(QString title, std::function<bool(const QString&)> accepts = {},
                                                     QString value = {});
    // The checks of the two inputs above: the message for a text, none when accepted.
    [[nodiscard]] static std::optional<QString> ageSecretKeyIssue(const QString& text);
    [[nodiscard]] static std::optional<QString> urlIssue(const QString& text,
                                                         const std::function<bool(const QString&)>& accepts);
    // Explains once per installation what the administrator prompt of TUN mode is for.
    QCoro::Task<bool> confirmTunAuthorization();

    void showBanner(const QString& text, vantor_ui::BannerLevel level = vantor_ui::BannerLevel::info,
                    std::function<void()> onTap = {});
    void showFailures(const std::vector<models::UpdatingMessage>& failures);
    // The failures grouped by message, in the order each message first occurs.
    [[nodiscard]] static std::vector<std::pair<QString, QStringList>>
    groupFailures(const std::vector<models::UpdatingMessage>& failures);
    QCoro::Task<void> showFailureDetails(std::vector<models::UpdatingMessage> failures);

    QCoro::Task<void> showQrCode(QString data, QString hint, QString title, QWidget* context = nullptr);
    // Opens the address in the system browser only after the user confirmed it.
    QCoro::Task<void> openUrl(QString url, QString title = {});

    // Opens an address in the system browser at once (the caller has checked it); false when the
    // system refused.
    static bool launchExternal(const QUrl& url);
    // Tests replace the system browser.
    static void setUrlLauncherForTesting(std::function<void(const QUrl&)> launcher);

    // The dialog content of a message: plain text that can be selected and copied, wrapping,
    // aligned to the start.
    [[nodiscard]] static QWidget* messageContent(const QString& text);

private:
    Dialogs() = default;
    QCoro::Task<std::optional<bool>> showMessageImpl(bool cancelable, bool dismissible, QString content,
                                                     MessageOptions options);
};

} // namespace kolven::ui
